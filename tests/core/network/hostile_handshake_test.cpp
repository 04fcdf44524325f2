// The WebSocket opening against a peer that answers the upgrade wrongly or with a header that never
// ends: the connection ends at once, without waiting for the handshake's time limit, and the client
// stops reading at the header's cap.

#include "core/async/time_source.h"
#include "core/network/web_socket_opener.h"
#include "support/hostile_socket_server.h"
#include "support/manual_time_source.h"

#include <QTest>

#include <gtest/gtest.h>

using namespace velmora::network;
namespace vt = velmora::testing;

namespace {

using Hostile = vt::HostileSocketServer::Behaviour;

TEST(HostileHandshakeTest, AFailedUpgradeEndsTheConnectionAtOnce)
{
    // Time stands still: the handshake's time limit never ends anything here.
    vt::ManualTimeSource time;
    velmora::async::ScopedTimeSource scoped(time);
    for (const Hostile behaviour : {Hostile::wrongAccept, Hostile::endlessHeader}) {
        SCOPED_TRACE(int(behaviour));
        vt::HostileSocketServer hostile({behaviour});
        bool opened = false;
        bool ended = false;
        WebSocketConnection::Callbacks callbacks;
        callbacks.opened = [&] { opened = true; };
        callbacks.ended = [&] { ended = true; };
        const std::unique_ptr<WebSocketConnection> connection = openWebSocket(
            QUrl(QStringLiteral("ws://127.0.0.1:%1/im/ws").arg(hostile.port())), {}, std::move(callbacks));
        ASSERT_NE(connection, nullptr);
        ASSERT_TRUE(QTest::qWaitFor([&] { return ended; }, 5000)) << "still open";
        EXPECT_FALSE(opened);
        EXPECT_FALSE(connection->isOpening());
        // Not much past the cap was ever sent: what was under way when the client hung up.
        EXPECT_LT(hostile.headerBytesSent(), 4 * 1024 * 1024);
    }
}

} // namespace
