// The one event-socket loop under the two configurations the client runs: the IM socket and the
// meeting room socket differ only in their settings, and each setting shows on the wire (the ping's
// interval and whether one due while connecting is held, the frame limit, the reconnect wait, the
// session check and the log lines). Against a small WebSocket server of the test's own.

#include "features/im/application/realtime/im_event_socket.h"
#include "features/meeting/application/meeting_room_event_socket.h"

#include "core/async/time_source.h"
#include "core/log/log.h"
#include "core/realtime/event_socket_loop.h"
#include "design_system/widget_test_helpers.h"
#include "support/event_socket_under_test.h"
#include "support/frame_server.h"
#include "support/manual_time_source.h"
#include "support/wait_for.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace velmora;
namespace vt = velmora::testing;
using namespace std::chrono_literals;

namespace {

void settle(int ms = 50)
{
    vt::waitUntil([] { return false; }, ms);
}

struct Configuration
{
    const char *name;
    realtime::EventSocketSettings settings;
    std::chrono::milliseconds pingInterval;
    bool pingHeldWhileConnecting;
    bool twoMiBFrameIsAnEvent;
    int sessionChecksAfterThreeEmptyAttempts;
    int connectLinesInFourAttempts;
};

std::vector<Configuration> configurations()
{
    return {
        {"the IM socket", im::imEventSocketSettings(), 20s, true, true, 1, 1},
        {"the meeting room socket", meeting::meetingRoomEventSocketSettings(), 25s, false, false, 0, 4},
    };
}

// A loop of the configuration against the test's server.
struct Loop : vt::EventSocketUnderTest
{
    Loop(const vt::FrameServer &server, const realtime::EventSocketSettings &settings)
        : EventSocketUnderTest(QUrl(server.baseUrl().replace(u"http"_s, u"ws"_s) + u"/ws?token=t0k3n"_s), settings)
    {
    }
};

class EventSocketLoopTest : public ::testing::Test
{
protected:
    void SetUp() override { log::setSink([this](const QString &line) { logged.append(line); }); }
    void TearDown() override { log::setSink({}); }

    vt::ManualTimeSource clock;
    async::ScopedTimeSource useClock{clock};
    QStringList logged;
};

TEST_F(EventSocketLoopTest, TheImAndMeetingConfigurationsDifferOnlyWhereTheirSettingsSay)
{
    for (const Configuration &c : configurations()) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.settings.pingInterval, c.pingInterval);
        EXPECT_EQ(c.settings.reconnectDelay, 2s);

        // The ping: one due while the handshake waits is held for the opening, or dropped; the next
        // one follows an interval later either way.
        {
            vt::FrameServer server;
            server.server.pauseAccepting();
            Loop socket(server, c.settings);
            settle(100);
            clock.advance(c.pingInterval);
            server.server.resumeAccepting();
            ASSERT_TRUE(vt::waitUntil([&] { return server.openCount() == 1; }));
            const int held = c.pingHeldWhileConnecting ? 1 : 0;
            vt::waitUntil([&] { return server.received.size() == held && held > 0; }, 1000);
            settle();
            EXPECT_EQ(server.received.size(), held);
            clock.advance(c.pingInterval - 1ms);
            settle();
            EXPECT_EQ(server.received.size(), held);
            clock.advance(1ms);
            ASSERT_TRUE(vt::waitUntil([&] { return server.received.size() == held + 1; }));
            EXPECT_EQ(server.received.constLast(), u"ping"_s);
            EXPECT_EQ(server.accepted, 1);
        }

        // The frame limit: a 2 MiB event is one event for a socket whose limit is above it; above the
        // limit it ends the attempt instead, and the next one follows the reconnect wait.
        {
            vt::FrameServer server;
            Loop socket(server, c.settings);
            ASSERT_TRUE(vt::waitUntil([&] { return server.openCount() == 1; }));
            const QString big = u"{\"event\":\"big\",\"data\":\""_s + QString(2 * 1024 * 1024, u'x') + u"\"}"_s;
            server.latest()->sendTextMessage(big);
            if (c.twoMiBFrameIsAnEvent) {
                ASSERT_TRUE(vt::waitUntil([&] { return socket.events.size() == 1; }));
                EXPECT_EQ(server.openCount(), 1);
            } else {
                ASSERT_TRUE(vt::waitUntil([&] { return server.openCount() == 0; }));
                settle();
                EXPECT_TRUE(socket.events.isEmpty());
                ASSERT_TRUE(vt::waitUntil([&] {
                    clock.advance(c.settings.reconnectDelay);
                    return server.accepted == 2;
                }));
            }
        }

        // Attempts that end without a frame: the session check, and a "connect" line per attempt or for
        // the first alone.
        {
            logged.clear();
            vt::FrameServer server;
            Loop socket(server, c.settings);
            for (int round = 1; round <= 3; ++round) {
                ASSERT_TRUE(vt::waitUntil([&] { return server.openCount() == 1 && server.accepted == round; }));
                server.latest()->close();
                ASSERT_TRUE(vt::waitUntil([&] {
                    clock.advance(c.settings.reconnectDelay);
                    return server.accepted == round + 1;
                }));
            }
            ASSERT_TRUE(vt::waitUntil([&] { return server.accepted == 4 && server.openCount() == 1; }));
            EXPECT_EQ(socket.sessionChecks, c.sessionChecksAfterThreeEmptyAttempts);
            const QString area = u"["_s + c.settings.logArea + u"] connect"_s;
            EXPECT_EQ(logged.filter(area).size(), c.connectLinesInFourAttempts);
            for (const QString &line : std::as_const(logged))
                EXPECT_FALSE(line.contains(u"t0k3n"_s)) << line.toStdString();
        }
    }
}

} // namespace
