// The single-shot timer: one pending call, replaced by a restart, forgotten by a stop, and safe to restart, stop or
// destroy from inside its own call.

#include "core/async/single_shot_timer.h"

#include "support/manual_time_source.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <memory>

namespace velmora::async::single_shot_timer_test {
namespace {

using namespace std::chrono_literals;

class SingleShotTimerTest : public ::testing::Test
{
protected:
    // Declared before the scope that refers to it, so it is destroyed after that scope.
    testing::ManualTimeSource clock;
    ScopedTimeSource scoped{clock};
};

TEST_F(SingleShotTimerTest, FiresOnceAfterItsDelayAndARestartReplacesThePendingCall)
{
    SingleShotTimer timer;
    QStringList fired;
    timer.start(1000ms, [&] { fired << u"first"_qs; });
    clock.advance(600ms);
    timer.start(1000ms, [&] { fired << u"second"_qs; });
    clock.advance(600ms);
    // 1200 ms have passed, so the first call, due at 1000 ms, would have fired by now. The restart
    // came at 600 ms, which makes the second due at 1600 ms, reached by the next 400 ms.
    EXPECT_TRUE(fired.isEmpty());
    EXPECT_TRUE(timer.isActive());
    clock.advance(400ms);
    EXPECT_EQ(fired, QStringList{u"second"_qs});
    EXPECT_FALSE(timer.isActive());
    clock.advance(5000ms);
    EXPECT_EQ(fired.size(), 1);
}

TEST_F(SingleShotTimerTest, AStopForgetsThePendingCall)
{
    SingleShotTimer timer;
    bool fired = false;
    timer.start(1000ms, [&] { fired = true; });
    timer.stop();
    clock.advance(2000ms);
    EXPECT_FALSE(fired);
    // The clock holds no timer any more, so the stop withdrew the call instead of only ignoring it
    // when due.
    EXPECT_EQ(clock.activeTimerCount(), 0);
}

TEST_F(SingleShotTimerTest, ItsCallMayRestartItAsARepeatingStep)
{
    SingleShotTimer timer;
    int fired = 0;
    // Captures itself by reference in order to pass itself to start() again. The third call starts
    // nothing, which leaves the timer inactive.
    std::function<void()> step = [&] {
        if (++fired < 3)
            timer.start(100ms, step);
    };
    timer.start(100ms, step);
    clock.advance(1000ms);
    QCoreApplication::processEvents();
    EXPECT_EQ(fired, 3);
    EXPECT_FALSE(timer.isActive());
}

TEST_F(SingleShotTimerTest, ItsCallMayDestroyIt)
{
    auto timer = std::make_unique<SingleShotTimer>();
    bool fired = false;
    timer->start(100ms, [&] {
        // Destroys the timer whose call is still running. The write to `fired` after it goes
        // through the lambda's captures, so the callable has to outlive the timer.
        timer.reset();
        fired = true;
    });
    clock.advance(200ms);
    QCoreApplication::processEvents();
    EXPECT_TRUE(fired);
    EXPECT_FALSE(timer);
}

TEST_F(SingleShotTimerTest, NothingFiresAfterItIsDestroyed)
{
    bool fired = false;
    {
        // The inner block ends the timer while its call is still pending, before the clock moves.
        SingleShotTimer timer;
        timer.start(100ms, [&] { fired = true; });
    }
    clock.advance(200ms);
    QCoreApplication::processEvents();
    EXPECT_FALSE(fired);
}

} // namespace
} // namespace velmora::async::single_shot_timer_test
