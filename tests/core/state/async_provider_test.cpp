// Asynchronous providers: loading, data kept while reloading and after errors, stale loads, futures,
// streams.

#include "core/async/delay.h"
#include "core/state/providers.h"
#include "support/manual_time_source.h"
#include "support/wait_for.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using namespace velmora::state;
using velmora::async::delay;

namespace {

// Each load takes 1 s and returns the next number; a load can be told to fail.
struct Backend
{
    // Numbers go up by one per load, so a value tells which load produced it: 1 is the first, 2
    // the second. That is how the tests below tell a stale result from a fresh one.
    int nextValue = 1;
    bool failNext = false;
    int loads = 0;
};
// Global because the provider below is global too. It outlives each test's container, so SetUp has
// to put it back.
Backend g_backend;

// The number and the failure flag are taken before the wait, so they belong to the load that
// starts, whichever load ends first. A failing load uses up its number as well.
const auto numberProvider = FutureProvider<int>([](Ref) -> QCoro::Task<int> {
    ++g_backend.loads;
    const int value = g_backend.nextValue++;
    // Reading the flag clears it, so exactly one load fails. It must be set before that load
    // starts; setting it during the wait affects the next one.
    const bool fail = std::exchange(g_backend.failNext, false);
    co_await delay(1s);
    if (fail)
        throw std::runtime_error("load failed");
    co_return value;
});

int g_plusTenBuilds = 0;
const auto numberPlusTenProvider = FutureProvider<int>([](Ref ref) -> QCoro::Task<int> {
    // Counted before the wait, so a build that is started again shows up even if it never
    // completes.
    ++g_plusTenBuilds;
    const int number = co_await ref.watchFuture(numberProvider);
    co_return number + 10;
});

const auto immediateProvider = FutureProvider<QString>([](Ref) -> QCoro::Task<QString> {
    co_return QStringLiteral("ready");
});

void processEvents()
{
    // Several passes, since what one pass runs may post more work for the next.
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

class AsyncProviderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        g_backend = {};
        g_plusTenBuilds = 0;
    }
    // Fires the timers that fall due, then lets the event loop run what they caused. Tests that
    // care about the order of the two call time.advance() and processEvents() themselves.
    void advance(std::chrono::milliseconds by)
    {
        time.advance(by);
        processEvents();
    }

    // The order of these members matters: they are destroyed in reverse, so the container ends
    // while the manual clock is still in place, and the scope ends before the clock it refers to.
    velmora::testing::ManualTimeSource time;
    velmora::async::ScopedTimeSource timeScope{time};
    ProviderContainer container;
};

TEST_F(AsyncProviderTest, LoadsThenHoldsData)
{
    Subscription keep = container.listen(numberProvider, [](const AsyncValue<int> &) {});
    EXPECT_TRUE(container.read(numberProvider).isLoading());
    EXPECT_FALSE(container.read(numberProvider).hasValue());
    advance(1s);
    const AsyncValue<int> value = container.read(numberProvider);
    EXPECT_EQ(value.kind(), AsyncValue<int>::Kind::Data);
    EXPECT_EQ(value.requireValue(), 1);
}

TEST_F(AsyncProviderTest, ReloadAndFailureKeepThePreviousData)
{
    std::vector<AsyncValue<int>::Kind> kinds;
    // Without fireImmediately the first Loading is not reported, so the recorded list begins with
    // the Data of the first load.
    Subscription keep = container.listen(numberProvider, [&](const AsyncValue<int> &v) { kinds.push_back(v.kind()); });
    advance(1s);

    container.invalidate(numberProvider);
    processEvents();
    AsyncValue<int> reloading = container.read(numberProvider);
    EXPECT_TRUE(reloading.isLoading());
    ASSERT_TRUE(reloading.hasValue());
    EXPECT_EQ(*reloading.value(), 1);

    // The second load is already under way and has read its flag, so this one waits for the third.
    g_backend.failNext = true;
    advance(1s); // the second load (value 2) succeeds
    container.invalidate(numberProvider);
    processEvents();
    advance(1s); // the third load fails
    const AsyncValue<int> failed = container.read(numberProvider);
    EXPECT_TRUE(failed.hasError());
    ASSERT_TRUE(failed.hasValue());
    EXPECT_EQ(*failed.value(), 2);
    // After a failed reload value() still gives the old 2, while requireValue() throws the error:
    // the error takes precedence over the kept data.
    EXPECT_THROW(failed.requireValue(), std::runtime_error);

    using K = AsyncValue<int>::Kind;
    EXPECT_EQ(kinds, std::vector<K>({K::Data, K::Loading, K::Data, K::Loading, K::Error}));
}

TEST_F(AsyncProviderTest, LoadSupersededByInvalidationNeverReplacesTheNewerValue)
{
    Subscription keep = container.listen(numberProvider, [](const AsyncValue<int> &) {});
    // On the clock: load 1 starts at 0 ms and is due at 1000, load 2 starts at 500 and is due at
    // 1500. At 1000 the provider must still be loading without a value, and at 1500 it holds 2,
    // never 1.
    time.advance(500ms); // first load (value 1) is half-way
    container.invalidate(numberProvider);
    processEvents(); // second load (value 2) starts, due 1 s from now
    time.advance(500ms); // the first load completes now: it must be dropped
    processEvents();
    EXPECT_TRUE(container.read(numberProvider).isLoading());
    EXPECT_FALSE(container.read(numberProvider).hasValue());
    advance(500ms);
    EXPECT_EQ(container.read(numberProvider).requireValue(), 2);
}

TEST_F(AsyncProviderTest, FutureWaitsForTheFirstSettledValue)
{
    auto task = container.future(numberProvider);
    // The load's delay runs on the manual clock, so the clock is moved before the test waits for
    // the task.
    time.advance(1s);
    EXPECT_EQ(velmora::testing::waitFor(std::move(task)), 1);
}

TEST_F(AsyncProviderTest, FutureRethrowsTheFailure)
{
    g_backend.failNext = true;
    auto task = container.future(numberProvider);
    time.advance(1s);
    EXPECT_THROW(velmora::testing::waitFor(std::move(task)), std::runtime_error);
}

TEST_F(AsyncProviderTest, FutureFailsWhenTheContainerEnds)
{
    auto local = std::make_unique<ProviderContainer>();
    auto task = local->future(numberProvider);
    // The load is still pending here. The waiting task has to end with an error, or whoever awaits
    // it would hang.
    local.reset();
    EXPECT_THROW(velmora::testing::waitFor(std::move(task)), ProviderDisposedError);
    // The load of the ended container finishes into nothing.
    advance(1s);
}

TEST_F(AsyncProviderTest, ImmediateBuildIsDataAtOnce)
{
    // The coroutine never suspends, so a plain read gets the data with no turn of the event loop
    // and no loading state in between.
    EXPECT_EQ(container.read(immediateProvider).requireValue(), QStringLiteral("ready"));
}

// The dependent gives 1 + 10 = 11, then 2 + 10 = 12 after the reload. Two builds in all means that
// the dependency going to loading and then to data costs one rebuild, not two.
TEST_F(AsyncProviderTest, WatchFutureReloadsTheDependentWhenTheDependencyReloads)
{
    Subscription keep = container.listen(numberPlusTenProvider, [](const AsyncValue<int> &) {});
    advance(1s);
    EXPECT_EQ(container.read(numberPlusTenProvider).requireValue(), 11);
    EXPECT_EQ(g_plusTenBuilds, 1) << "the load it waited for completing is no reason to build again";
    container.invalidate(numberProvider);
    processEvents();
    EXPECT_TRUE(container.read(numberPlusTenProvider).isLoading());
    advance(1s);
    EXPECT_EQ(container.read(numberPlusTenProvider).requireValue(), 12);
    EXPECT_EQ(g_plusTenBuilds, 2);
}

TEST_F(AsyncProviderTest, StreamDeliversEveryEventAndDropsThoseOfAnEndedBuild)
{
    std::function<void(int)> push;
    int disconnects = 0;
    const auto events = StreamProvider<int>([&](Ref ref, StreamSink<int> sink) {
        // Each build replaces push with one bound to its own sink. The copy taken below therefore
        // stays tied to the first build.
        push = [sink](int value) { sink.add(value); };
        ref.onDispose([&] { ++disconnects; });
    });
    // The descriptor and what its build captured are locals: a container of this test's own ends first.
    ProviderContainer streams;
    std::vector<int> seen;
    Subscription keep = streams.listen(events, [&](const AsyncValue<int> &value) {
        if (!value.isLoading())
            seen.push_back(value.requireValue());
    });
    EXPECT_TRUE(streams.read(events).isLoading());
    auto stalePush = push;
    push(5);
    // Equal events in a row are both delivered, unlike equal values set on a StateProvider, which
    // are no change.
    push(5);
    push(6);
    EXPECT_EQ(seen, std::vector<int>({5, 5, 6}));

    streams.invalidate(events);
    // The dispose callback has run inside invalidate(); the new build, which sets push again,
    // comes only with the turn below.
    EXPECT_EQ(disconnects, 1);
    processEvents();
    // This goes to the sink of the ended build, so 99 must not appear; the 7 goes through the new
    // build's sink.
    stalePush(99);
    push(7);
    EXPECT_EQ(seen, std::vector<int>({5, 5, 6, 7}));
}

TEST_F(AsyncProviderTest, StreamFutureGivesTheFirstEvent)
{
    std::function<void(QString)> push;
    const auto events = StreamProvider<QString>([&](Ref, StreamSink<QString> sink) {
        push = [sink](QString value) { sink.add(std::move(value)); };
    });
    ProviderContainer streams; // ends before the locals its provider captured
    auto task = streams.future(events);
    push(QStringLiteral("connected"));
    EXPECT_EQ(velmora::testing::waitFor(std::move(task)), QStringLiteral("connected"));
}

} // namespace
