// The coroutine helpers and the injectable time source.

#include "core/async/coalesced_runner.h"
#include "core/async/delay.h"
#include "core/async/fire_and_forget.h"
#include "core/async/run_on_worker.h"
#include "core/log/log.h"
#include "support/manual_time_source.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTest>
#include <QThread>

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

namespace {

// A run that waits until the test lets it end.
struct HeldRuns
{
    int started = 0;
    bool release = false;

    QCoro::Task<> run()
    {
        ++started;
        while (!release)
            co_await delay(5ms);
        release = false;
    }
};

TEST(CoalescedRunnerTest, ALoneRequestRunsOnTheNextTurnAndABurstDuringARunCostsOneMore)
{
    HeldRuns held;
    CoalescedRunner runner([&held] { return held.run(); }, 50ms, "test");

    runner.request();
    runner.request();
    EXPECT_EQ(held.started, 0) << "never synchronously";
    QCoreApplication::processEvents();
    EXPECT_EQ(held.started, 1) << "requests of one turn merge, and a lone one waits for nothing";

    // Requests while the run is under way: one more run, a pause after it ends.
    for (int i = 0; i < 100; ++i)
        runner.request();
    held.release = true;
    ASSERT_TRUE(QTest::qWaitFor([&] { return held.started == 2; }, 2000));
    EXPECT_FALSE(runner.isIdle());
    held.release = true;
    ASSERT_TRUE(QTest::qWaitFor([&] { return runner.isIdle(); }, 2000));
    // A third run, were one wrongly queued, would start the 50 ms spacing (on the real clock) after the
    // second ended; nothing marks a run that does not come, and twice the spacing covers it.
    QTest::qWait(100);
    EXPECT_EQ(held.started, 2);
    EXPECT_EQ(runner.runs(), 2);

    // Idle again: the next request runs at once.
    runner.request();
    QCoreApplication::processEvents();
    EXPECT_EQ(held.started, 3);
    held.release = true;
    ASSERT_TRUE(QTest::qWaitFor([&] { return runner.isIdle(); }, 2000));
}

// Large results are built on one thread, one after the other, so that each finds the memory the last
// one freed; what a result leaves behind is let go of there too, after the work under way.
TEST(AsyncTest, TheBulkWorkerRunsEveryPieceOfWorkOnOneThreadInTurn)
{
    std::vector<QFuture<int>> futures;
    std::vector<QThread *> threads(3, nullptr);
    for (int i = 0; i < 3; ++i) {
        futures.push_back(runOnBulkWorker<int>([i, &threads] {
            QThread::msleep(i == 0 ? 30 : 0); // the first one is still running when the others are started
            threads[size_t(i)] = QThread::currentThread();
            return i;
        }));
    }
    QThread *releasedOn = nullptr;
    releaseOnBulkWorker(std::shared_ptr<int>(new int(0), [&releasedOn](int *value) {
        releasedOn = QThread::currentThread();
        delete value;
    }));
    QFuture<int> last = runOnBulkWorker<int>([] { return 3; });
    last.waitForFinished();
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(futures[size_t(i)].isFinished()) << i;
        EXPECT_EQ(futures[size_t(i)].result(), i);
    }
    EXPECT_NE(threads[0], QThread::currentThread());
    EXPECT_EQ(threads[1], threads[0]);
    EXPECT_EQ(threads[2], threads[0]);
    EXPECT_EQ(releasedOn, threads[0]);
}

} // namespace
