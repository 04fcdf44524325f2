// The lifecycle layer of the root view against tools/testservice: each return from the background
// reconnects the event socket, reloads the conversation list and clears the shown notifications 120 ms
// later, two quick resumes leave one live socket, and focus changes leave the socket alone.

#include "app/im_realtime_lifecycle_observer.h"

#include "features/im/application/im_conversations_notifier.h"
#include "features/im/application/im_state_test_context.h"
#include "features/im/application/realtime/im_realtime_hooks.h"
#include "features/im/application/realtime/im_realtime_provider.h"

#include "core/async/time_source.h"
#include "support/manual_time_source.h"

#include <QJsonObject>
#include <QSet>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace velmora;
using namespace std::chrono_literals;
namespace vt = velmora::testing;
using platform::AppLifecycleState;

namespace {

constexpr auto kResumeDelay = app::ImRealtimeLifecycleObserver::kResumeDelay;

class ImRealtimeLifecycleTest : public vt::ImStateSuite
{
protected:
    void SetUp() override
    {
        ImStateSuite::SetUp();
        im::ImRealtimeHooks hooks;
        hooks.cancelRecordedLocalNotifications = [this](state::ProviderContainer &) -> QCoro::Task<> {
            ++cancelled;
            co_return;
        };
        hooks.drainPendingCallInvite = [this](state::ProviderContainer &) -> QCoro::Task<> {
            ++drained;
            co_return;
        };
        hooks.scheduleTokenRefreshAfterResume = [this](state::ProviderContainer &) { ++tokenRefreshes; };
        hooks.ensureForegroundKeepAliveRunning = [this](state::ProviderContainer &) { ++keepAlives; };
        container().set(im::imRealtimeHooksProvider, hooks);
        signIn(vt::kAlice);
        socket = container().listen(im::imRealtimeProvider, [this](const state::AsyncValue<QJsonObject> &value) {
            if (value.isLoading() || !value.hasValue())
                return;
            const QJsonObject &event = *value.value();
            if (event.value("event") == u"connected"_s)
                ++connected;
            const QJsonObject data = event.value("data").toObject();
            if (event.value("event") == u"call_signal"_s && data.value("kind") == u"invite"_s)
                invitedCalls.insert(data.value("call_id").toString());
        });
        list = container().listen(im::imConversationsProvider, [](const auto &) {});
        ASSERT_TRUE(vt::eventually([&] { return connected == 1; }));
        observer = std::make_unique<app::ImRealtimeLifecycleObserver>(container());
        observer->show();
        ASSERT_TRUE(vt::eventually([&] { return drained == 1; })); // once after the first frame
        // The first list load lands before the log is cleared.
        ASSERT_TRUE(vt::eventually([&] { return container().read(im::imConversationsProvider).hasValue(); }));
        vt::waitFor(service->clearRequests());
    }
    void TearDown() override
    {
        observer.reset();
        socket.cancel();
        list.cancel();
        ImStateSuite::TearDown();
    }

    int listLoads() { return int(requestsTo(u"/im/conversations"_s, "GET").size()); }
    // Waits until alice has exactly one event socket open on the service.
    static bool oneLiveSocket()
    {
        return vt::eventually([] { return vt::waitFor(service->openImSockets(vt::kAlice.id)) == 1; });
    }

    // Resumes after `before` and lets the 120 ms pass. The steps of a resume run from its timer, which
    // clock.advance() fires before it returns, and they call the token refresh hook at once: its count
    // tells without waiting whether they have run.
    void resumeFrom(AppLifecycleState before)
    {
        const int refreshesBefore = tokenRefreshes;
        observer->handleLifecycleState(before);
        observer->handleLifecycleState(AppLifecycleState::resumed);
        clock.advance(119ms);
        EXPECT_EQ(tokenRefreshes, refreshesBefore) << "the steps ran before the delay";
        clock.advance(1ms);
        EXPECT_EQ(tokenRefreshes, refreshesBefore + 1);
    }

    vt::ManualTimeSource clock;
    async::ScopedTimeSource useClock{clock};
    std::unique_ptr<app::ImRealtimeLifecycleObserver> observer;
    state::Subscription socket;
    state::Subscription list;
    int connected = 0;
    QSet<QString> invitedCalls;
    int connectedBefore = 1;
    int cancelled = 0;
    int drained = 0;
    int tokenRefreshes = 0;
    int keepAlives = 0;
};

TEST_F(ImRealtimeLifecycleTest, AResumeAfterHidingReconnectsReloadsAndClearsNotifications)
{
    resumeFrom(AppLifecycleState::hidden);
    ASSERT_TRUE(vt::eventually([&] { return connected == 2 && listLoads() >= 1; }));
    EXPECT_EQ(cancelled, 1);
    EXPECT_EQ(drained, 2);
    EXPECT_EQ(tokenRefreshes, 1);
    EXPECT_EQ(keepAlives, 1);
    EXPECT_EQ(container().read(platform::appLifecycleStateProvider), AppLifecycleState::resumed);
    EXPECT_TRUE(oneLiveSocket()); // the old socket is gone
}

TEST_F(ImRealtimeLifecycleTest, FocusChangesKeepTheSocketAndDeliverEveryInvite)
{
    // Two windows side by side: the focus goes back and forth while bob calls.
    const QString bobToken = vt::waitFor(service->login(u"bob"_s, u"bob-password"_s));
    constexpr int kFocusChanges = 50;
    for (int i = 0; i < kFocusChanges; ++i) {
        observer->handleLifecycleState(AppLifecycleState::inactive);
        observer->handleLifecycleState(AppLifecycleState::resumed);
        clock.advance(kResumeDelay);
        const QString callId = u"focus-%1"_s.arg(i);
        QJsonObject signal;
        signal.insert("conversation_id", vt::kAliceBobChat);
        signal.insert("call_id", callId);
        signal.insert("kind", "invite");
        signal.insert("payload", QJsonObject{{"sfu", true}, {"video", false}});
        signal.insert("target_user_id", vt::kAlice.id);
        vt::waitFor(service->callAs(bobToken, "POST", u"/im/calls/signal"_s, signal));
        ASSERT_TRUE(vt::eventually([&] { return invitedCalls.contains(callId); }, 2000)) << "invite " << i << " was lost";
    }
    // A resume's steps would have run inside clock.advance() (see resumeFrom): none did, so no socket
    // was asked for.
    EXPECT_EQ(tokenRefreshes, 0);
    EXPECT_EQ(connected, 1);
    EXPECT_TRUE(requestsTo(u"/im/ws"_s).isEmpty()); // no socket was opened
    EXPECT_EQ(listLoads(), 0);
    EXPECT_EQ(vt::waitFor(service->openImSockets(vt::kAlice.id)), 1);
    EXPECT_EQ(cancelled, 0);
    EXPECT_EQ(container().read(platform::appLifecycleStateProvider), AppLifecycleState::resumed);
}

TEST_F(ImRealtimeLifecycleTest, RestoringAMinimisedWindowReconnectsOnce)
{
    // Minimised, then restored: the window's own state and the application's both say so.
    resumeFrom(AppLifecycleState::hidden);
    observer->handleLifecycleState(AppLifecycleState::resumed);
    clock.advance(kResumeDelay);
    EXPECT_EQ(tokenRefreshes, 1) << "the second resume ran the steps again";
    ASSERT_TRUE(vt::eventually([&] { return connected == 2; }));
    EXPECT_EQ(requestsTo(u"/im/ws"_s).size(), 1);
    EXPECT_EQ(cancelled, 1);
    EXPECT_TRUE(oneLiveSocket());
}

TEST_F(ImRealtimeLifecycleTest, TwoResumesWithinTheDelayLeaveOneLiveSocket)
{
    observer->handleLifecycleState(AppLifecycleState::paused);
    observer->handleLifecycleState(AppLifecycleState::resumed);
    clock.advance(60ms);
    observer->handleLifecycleState(AppLifecycleState::resumed);
    clock.advance(60ms);
    ASSERT_TRUE(vt::runQueuedTurns());
    clock.advance(60ms);
    EXPECT_EQ(tokenRefreshes, 1); // only the first resume followed a stay in the background
    EXPECT_EQ(cancelled, 1);
    ASSERT_TRUE(vt::eventually([&] { return connected >= 2; }));
    EXPECT_TRUE(oneLiveSocket());
}

TEST_F(ImRealtimeLifecycleTest, AResumeWhoseDelayEndsAfterTheLayerWentDoesNothing)
{
    observer->handleLifecycleState(AppLifecycleState::hidden);
    observer->handleLifecycleState(AppLifecycleState::resumed);
    observer.reset();
    clock.advance(1s);
    // The steps would have run inside clock.advance() (see resumeFrom).
    EXPECT_EQ(tokenRefreshes, 0);
    EXPECT_EQ(cancelled, 0);
    EXPECT_EQ(connected, 1);
}

} // namespace
