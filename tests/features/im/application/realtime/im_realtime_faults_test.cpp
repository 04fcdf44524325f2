// The event socket dropped 100 times while messages keep coming: after every reconnect Alice's client
// catches up, and at the end her conversation list counts every message exactly once and her message
// page holds each of them once.

#include "features/im/application/realtime/im_event_dispatcher.h"
#include "features/im/application/realtime/im_event_socket.h"
#include "features/im/application/realtime/im_realtime_provider.h"
#include "features/im/application/im_conversations_notifier.h"
#include "features/im/application/im_state_providers.h"
#include "features/im/application/im_state_test_context.h"

#include "core/async/time_source.h"
#include "support/hostile_socket_server.h"
#include "support/manual_time_source.h"

#include <QSet>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace velmora;
using namespace velmora::im;
using namespace std::chrono_literals;
namespace vt = velmora::testing;

namespace {

class ImRealtimeFaultsTest : public vt::ImStateSuite
{
protected:
    std::optional<ImConversation> chatWithBob()
    {
        const auto value = container().read(imConversationsProvider);
        if (value.isLoading() || !value.hasValue())
            return std::nullopt;
        for (const ImConversation &conversation : *value.value())
            if (conversation.id == vt::kAliceBobChat)
                return conversation;
        return std::nullopt;
    }

    vt::ManualTimeSource clock;
    async::ScopedTimeSource useClock{clock};
};

TEST_F(ImRealtimeFaultsTest, HundredDroppedSocketsLoseAndDoubleNoMessage)
{
    signIn(vt::kAlice);
    int connected = 0;
    const state::Subscription counter = container().listen(
        imRealtimeProvider, [&](const state::AsyncValue<QJsonObject> &value) {
            if (!value.isLoading() && value.hasValue() && value.value()->value("event") == u"connected"_s)
                ++connected;
        });
    const state::Subscription dispatcher = container().listen(imRealtimeBootstrapProvider, [](int) {});
    ASSERT_TRUE(vt::eventually([&] { return connected == 1 && chatWithBob(); }));
    const qint64 unreadAtStart = chatWithBob()->unreadCount;

    constexpr int kDrops = 100;
    QStringList sent;
    for (int round = 0; round < kDrops; ++round) {
        // One message while connected, the socket dropped, one while it is away.
        const QJsonObject live = vt::waitFor(service->sendImMessageAs(vt::kBob.id, vt::kAliceBobChat, u"live %1"_s.arg(round)));
        sent.append(live.value("content").toString());
        ASSERT_EQ(vt::waitFor(service->dropImSockets(vt::kAlice.id)), 1) << round;
        const QJsonObject away = vt::waitFor(service->sendImMessageAs(vt::kBob.id, vt::kAliceBobChat, u"away %1"_s.arg(round)));
        sent.append(away.value("content").toString());
        // Once the client has seen the socket close, its reconnect wait is the next timer due; after it,
        // "connected" reloads the list, which brings the missed message.
        const std::chrono::milliseconds reconnectDelay = imEventSocketSettings().reconnectDelay;
        ASSERT_TRUE(vt::eventually([&] { return clock.nextDueIn() == reconnectDelay; })) << round;
        clock.advance(reconnectDelay);
        ASSERT_TRUE(vt::eventually([&] { return connected == round + 2; })) << round;
        ASSERT_TRUE(vt::eventually([&] {
            const auto chat = chatWithBob();
            return chat && chat->unreadCount == unreadAtStart + 2 * (round + 1) && chat->lastMessage == sent.last();
        })) << round << " unread " << (chatWithBob() ? chatWithBob()->unreadCount : -1);
    }

    // The latest page holds the last 50, each once and in order; the list's count is the service's own.
    const state::Subscription page = container().listen(imMessagesProvider(vt::kAliceBobChat), [](const auto &) {});
    ASSERT_TRUE(vt::eventually([&] { return container().read(imMessagesProvider(vt::kAliceBobChat)).hasValue(); }));
    const auto messages = container().read(imMessagesProvider(vt::kAliceBobChat)).value()->items;
    QStringList tail;
    QSet<qint64> ids;
    for (const ImMessage &message : messages) {
        EXPECT_FALSE(ids.contains(message.id));
        ids.insert(message.id);
        tail.append(message.content);
    }
    EXPECT_EQ(tail.mid(tail.size() - 50), sent.mid(sent.size() - 50));
    const qint64 patched = chatWithBob()->unreadCount;
    vt::waitFor(container().notifier(imConversationsProvider).reloadFromNetwork());
    EXPECT_EQ(chatWithBob()->unreadCount, patched);
    EXPECT_EQ(patched, unreadAtStart + 2 * kDrops);
}

// The event socket's first upgrade goes to a peer that never answers it: the client gives it up at the
// handshake's limit, connects again 2 s later, and the message sent meanwhile reaches its list.
TEST_F(ImRealtimeFaultsTest, AHandshakeThatNeverFinishesCostsOneLimitAndLosesNoMessage)
{
    const quint16 servicePort = quint16(QUrl(service->baseUrl()).port());
    vt::HostileSocketServer hostile({vt::HostileSocketServer::Behaviour::silent}, servicePort);
    profileSubscription.cancel();
    context = std::make_unique<vt::AuthTestContext>(hostile.baseUrl());
    profileSubscription = container().listen(auth::authProfileProvider, [](const auto &) {});
    signIn(vt::kAlice);
    int connected = 0;
    const state::Subscription counter = container().listen(
        imRealtimeProvider, [&](const state::AsyncValue<QJsonObject> &value) {
            if (!value.isLoading() && value.hasValue() && value.value()->value("event") == u"connected"_s)
                ++connected;
        });
    const state::Subscription dispatcher = container().listen(imRealtimeBootstrapProvider, [](int) {});
    ASSERT_TRUE(vt::eventually([&] { return hostile.upgradeCount() == 1 && chatWithBob(); }));

    vt::waitFor(service->sendImMessageAs(vt::kBob.id, vt::kAliceBobChat, u"握手时发的"_s));
    clock.advance(imEventSocketSettings().socket.handshakeTimeout);
    // The attempt has been given up and cleaned up; the next one waits on the manual clock, so nothing
    // more can start until the clock moves again.
    ASSERT_TRUE(vt::runQueuedTurns());
    EXPECT_EQ(connected, 0);
    EXPECT_EQ(hostile.upgradeCount(), 1);
    clock.advance(imEventSocketSettings().reconnectDelay);
    ASSERT_TRUE(vt::eventually([&] { return connected == 1; }));
    EXPECT_EQ(hostile.upgradeCount(), 2);
    EXPECT_TRUE(vt::eventually([&] { return chatWithBob() && chatWithBob()->lastMessage == u"握手时发的"_s; }));
}

} // namespace
