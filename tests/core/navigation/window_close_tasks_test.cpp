// The work that is done before the window closes: every registered task runs once, side by side, the close
// waits until the slowest has finished however long it takes, and a task that hangs holds it only until the
// safety limit.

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

TEST(WindowCloseTasksTest, TheCloseWaitsForTheSlowestTaskAndAHangingOneHoldsItUntilTheSafetyLimitOnly)
{
    testing::ManualTimeSource clock;
    async::ScopedTimeSource scoped(clock);
    auto tasks = std::make_shared<WindowCloseTasks>();
    EXPECT_TRUE(tasks->isEmpty());

    QStringList started;
    auto slow = std::make_shared<async::OneShotResult<bool>>();
    auto hang = std::make_shared<async::OneShotResult<bool>>();
    realtime::Registration quick = tasks->add([&started]() -> QCoro::Task<> {
        started.append(QStringLiteral("quick"));
        co_return;
    });
    realtime::Registration slowOne = tasks->add([&started, slow]() -> QCoro::Task<> {
        started.append(QStringLiteral("slow"));
        auto waiting = async::OneShotResult<bool>::wait(slow);
        co_await waiting;
    });
    realtime::Registration gone = tasks->add([&started]() -> QCoro::Task<> {
        started.append(QStringLiteral("gone"));
        co_return;
    });
    gone.cancel();

    const auto runAll = [](std::shared_ptr<WindowCloseTasks> all, bool &done) -> QCoro::Task<> {
        co_await all->runAll();
        done = true;
    };
    // A task that takes its time (a meeting's media release on a loaded machine) is waited for to its end.
    bool finished = false;
    auto running = runAll(tasks, finished);
    EXPECT_EQ(started, (QStringList{QStringLiteral("quick"), QStringLiteral("slow")}));
    clock.advance(WindowCloseTasks::kSafetyLimit / 2);
    ASSERT_TRUE(testing::runQueuedTurns());
    EXPECT_FALSE(finished);
    slow->complete(true);
    EXPECT_TRUE(QTest::qWaitFor([&] { return finished; }, 2000));
    slowOne.cancel();

    // One that never ends holds the close until the safety limit, not for good.
    realtime::Registration hanging = tasks->add([&started, hang]() -> QCoro::Task<> {
        started.append(QStringLiteral("hanging"));
        auto waiting = async::OneShotResult<bool>::wait(hang);
        co_await waiting;
    });
    bool released = false;
    auto holding = runAll(tasks, released);
    EXPECT_EQ(started.last(), QStringLiteral("hanging"));
    clock.advance(WindowCloseTasks::kSafetyLimit - 1ms);
    ASSERT_TRUE(testing::runQueuedTurns());
    EXPECT_FALSE(released);
    clock.advance(1ms);
    EXPECT_TRUE(QTest::qWaitFor([&] { return released; }, 2000));

    hang->complete(true);
    ASSERT_TRUE(testing::runQueuedTurns());
    quick.cancel();
    hanging.cancel();
    EXPECT_TRUE(tasks->isEmpty());
}

} // namespace
} // namespace velmora::navigation
