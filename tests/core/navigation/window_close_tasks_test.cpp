// The work that goes out before the window closes: every registered task runs once, side by side, and a
// task that hangs holds the close for at most the limit.

#include "core/navigation/window_close_tasks.h"

#include "core/async/one_shot_result.h"
#include "core/async/time_source.h"
#include "support/manual_time_source.h"
#include "support/run_queued_turns.h"

#include <QTest>

#include <gtest/gtest.h>

namespace velmora::navigation {
namespace {

using namespace std::chrono_literals;

TEST(WindowCloseTasksTest, RegisteredTasksRunSideBySideAndAHangingOneHoldsTheCloseForTheLimitOnly)
{
    testing::ManualTimeSource clock;
    async::ScopedTimeSource scoped(clock);
    auto tasks = std::make_shared<WindowCloseTasks>();
    EXPECT_TRUE(tasks->isEmpty());

    QStringList started;
    auto hang = std::make_shared<async::OneShotResult<bool>>();
    realtime::Registration quick = tasks->add([&started]() -> QCoro::Task<> {
        started.append(QStringLiteral("quick"));
        co_return;
    });
    realtime::Registration hanging = tasks->add([&started, hang]() -> QCoro::Task<> {
        started.append(QStringLiteral("hanging"));
        auto waiting = async::OneShotResult<bool>::wait(hang);
        co_await waiting;
    });
    realtime::Registration gone = tasks->add([&started]() -> QCoro::Task<> {
        started.append(QStringLiteral("gone"));
        co_return;
    });
    gone.cancel();

    bool finished = false;
    auto running = [](std::shared_ptr<WindowCloseTasks> all, bool &done) -> QCoro::Task<> {
        co_await all->runAll();
        done = true;
    }(tasks, finished);
    EXPECT_EQ(started, (QStringList{QStringLiteral("quick"), QStringLiteral("hanging")}));
    // The run ends through queued turns once every task has or the limit on the manual clock has passed.
    ASSERT_TRUE(velmora::testing::runQueuedTurns());
    EXPECT_FALSE(finished);
    clock.advance(WindowCloseTasks::kLimit - 1ms);
    ASSERT_TRUE(velmora::testing::runQueuedTurns());
    EXPECT_FALSE(finished);
    clock.advance(1ms);
    EXPECT_TRUE(QTest::qWaitFor([&] { return finished; }, 2000));

    hang->complete(true);
    ASSERT_TRUE(velmora::testing::runQueuedTurns()); // the hanging task ends
    quick.cancel();
    hanging.cancel();
    EXPECT_TRUE(tasks->isEmpty());
}

} // namespace
} // namespace velmora::navigation
