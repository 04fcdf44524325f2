// The coroutine helpers and the injectable time source.

#include "core/async/delay.h"
#include "core/async/fire_and_forget.h"
#include "core/log/log.h"
#include "support/manual_time_source.h"

#include <QCoreApplication>
#include <QPointer>

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using namespace velmora::async;

namespace {

TEST(AsyncTest, DelayOfSecondsRunsInNoTimeUnderAManualTimeSource)
{
    velmora::testing::ManualTimeSource time;
    ScopedTimeSource scope(time);
    std::vector<int> done;
    auto after = [&](std::chrono::milliseconds wait, int tag) -> QCoro::Task<> {
        co_await delay(wait);
        done.push_back(tag);
    };
    fireAndForget(after(45s, 45), "test");
    fireAndForget(after(2s, 2), "test");
    fireAndForget(after(20s, 20), "test");
    time.advance(19s);
    EXPECT_EQ(done, std::vector<int>({2}));
    const qint64 wallBefore = time.wallMs();
    time.advance(30s);
    EXPECT_EQ(done, std::vector<int>({2, 20, 45}));
    EXPECT_EQ(time.monotonicMs(), 49'000);
    EXPECT_EQ(time.wallMs() - wallBefore, 30'000);
}

TEST(AsyncTest, AManualTimerOutlivingItsSourceStartsAndNeverFires)
{
    std::unique_ptr<Timer> timer;
    {
        velmora::testing::ManualTimeSource time;
        time.advance(5s);
        timer = time.createTimer();
    }
    // As a request of a client that has ended does when its reply comes in after the test's clock.
    int fired = 0;
    QObject::connect(timer.get(), &Timer::timeout, [&fired] { ++fired; });
    timer->setSingleShot(true);
    timer->start(0ms);
    EXPECT_TRUE(timer->isActive());
    QCoreApplication::processEvents();
    EXPECT_EQ(fired, 0);
    timer->stop();
}

TEST(AsyncTest, FireAndForgetLogsWhatTheCoroutineThrows)
{
    velmora::testing::ManualTimeSource time;
    ScopedTimeSource scope(time);
    QStringList lines;
    velmora::log::resetThrottle();
    velmora::log::setSink([&](const QString &line) { lines.append(line); });
    auto failing = []() -> QCoro::Task<int> {
        co_await delay(1s);
        throw std::runtime_error("socket closed");
    };
    fireAndForget(failing(), "im_socket");
    time.advance(1s);
    velmora::log::setSink({});
    ASSERT_EQ(lines.size(), 1);
    EXPECT_EQ(lines.first(), QStringLiteral("[velmorax] [async] task failed area=im_socket error=socket closed"));
}

TEST(AsyncTest, OwnerGuardStopsACoroutineWhoseOwnerIsGone)
{
    velmora::testing::ManualTimeSource time;
    ScopedTimeSource scope(time);
    auto *owner = new QObject;
    bool touchedOwner = false;
    auto work = [&](QObject *page) -> QCoro::Task<> {
        QPointer<QObject> self(page);
        co_await delay(1s);
        if (!self)
            co_return;
        touchedOwner = true;
    };
    fireAndForget(work(owner), "test");
    delete owner;
    time.advance(1s);
    EXPECT_FALSE(touchedOwner);
}

} // namespace
