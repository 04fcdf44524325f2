// The lifecycle layer of the root view against tools/testservice: each return to the foreground
// reconnects the event socket and reloads the conversation list 120 ms later, clears the shown
// notifications only after a stay in the background, and two quick resumes leave one live socket.

#include "app/im_realtime_lifecycle_observer.h"

#include "features/im/application/im_conversations_notifier.h"
#include "features/im/application/im_state_test_context.h"
#include "features/im/application/realtime/im_realtime_hooks.h"
#include "features/im/application/realtime/im_realtime_provider.h"

#include "core/async/time_source.h"
#include "support/manual_time_source.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace velmora;
using namespace std::chrono_literals;
namespace vt = velmora::testing;
using platform::AppLifecycleState;

namespace {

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
            if (!value.isLoading() && value.hasValue() && value.value()->value("event") == u"connected"_s)
                ++connected;
        });
        list = container().listen(im::imConversationsProvider, [](const auto &) {});
        ASSERT_TRUE(vt::eventually([&] { return connected == 1; }));
        observer = std::make_unique<app::ImRealtimeLifecycleObserver>(container());
        observer->show();
        ASSERT_TRUE(vt::eventually([&] { return drained == 1; })); // once after the first frame
        vt::settleTurns(100);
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

    // Resumes after `before` and lets the 120 ms pass.
    void resumeFrom(AppLifecycleState before)
    {
        observer->handleLifecycleState(before);
        observer->handleLifecycleState(AppLifecycleState::resumed);
        clock.advance(119ms);
        vt::settleTurns(50);
        EXPECT_EQ(connected, connectedBefore);
        clock.advance(1ms);
    }

    vt::ManualTimeSource clock;
    async::ScopedTimeSource useClock{clock};
    std::unique_ptr<app::ImRealtimeLifecycleObserver> observer;
    state::Subscription socket;
    state::Subscription list;
    int connected = 0;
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
    vt::settleTurns(100);
    EXPECT_EQ(vt::waitFor(service->dropImSockets(vt::kAlice.id)), 1); // the old socket is gone
}

TEST_F(ImRealtimeLifecycleTest, AResumeFromInactiveReconnectsAndReloadsOnly)
{
    resumeFrom(AppLifecycleState::inactive);
    ASSERT_TRUE(vt::eventually([&] { return connected == 2 && listLoads() >= 1; }));
    EXPECT_EQ(cancelled, 0);
    EXPECT_EQ(drained, 2);
}

TEST_F(ImRealtimeLifecycleTest, TwoResumesWithinTheDelayLeaveOneLiveSocket)
{
    observer->handleLifecycleState(AppLifecycleState::paused);
    observer->handleLifecycleState(AppLifecycleState::resumed);
    clock.advance(60ms);
    observer->handleLifecycleState(AppLifecycleState::resumed);
    clock.advance(60ms);
    vt::settleTurns(30);
    clock.advance(60ms);
    ASSERT_TRUE(vt::eventually([&] { return connected >= 2; }));
    vt::settleTurns(200);
    EXPECT_EQ(cancelled, 1); // only the first resume followed a stay in the background
    EXPECT_EQ(vt::waitFor(service->dropImSockets(vt::kAlice.id)), 1);
}

TEST_F(ImRealtimeLifecycleTest, AResumeWhoseDelayEndsAfterTheLayerWentDoesNothing)
{
    observer->handleLifecycleState(AppLifecycleState::hidden);
    observer->handleLifecycleState(AppLifecycleState::resumed);
    observer.reset();
    clock.advance(1s);
    vt::settleTurns(100);
    EXPECT_EQ(connected, 1);
    EXPECT_EQ(cancelled, 0);
    EXPECT_TRUE(requestsTo(u"/im/ws"_s).isEmpty());
}

} // namespace
