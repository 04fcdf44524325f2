// Synchronous providers: caching, dependencies, listeners, invalidation, disposal, overrides, families.

#include "core/state/consumer_scope.h"
#include "core/state/family.h"
#include "core/state/providers.h"

#include <QCoreApplication>
#include <QWidget>

#include <gtest/gtest.h>

using namespace velmora::state;

namespace {

int g_baseBuilds = 0;
int g_doubledBuilds = 0;
int g_disposeCalls = 0;

const auto counterProvider = StateProvider<int>([](Ref) { return 1; });
const auto doubledProvider = Provider<int>([](Ref ref) {
    ++g_doubledBuilds;
    return ref.watch(counterProvider) * 2;
});
const auto quadrupledProvider = Provider<int>([](Ref ref) { return ref.watch(doubledProvider) * 2; });
const auto parityProvider = Provider<QString>([](Ref ref) {
    return ref.watch(counterProvider) % 2 == 0 ? QStringLiteral("even") : QStringLiteral("odd");
});
const auto baseProvider = Provider<int>([](Ref ref) {
    ++g_baseBuilds;
    ref.onDispose([] { ++g_disposeCalls; });
    return 42;
});
const auto autoBaseProvider = Provider<int>([](Ref ref) {
    ++g_baseBuilds;
    ref.onDispose([] { ++g_disposeCalls; });
    return 7;
}).autoDispose();
const auto autoDependentProvider = Provider<int>([](Ref ref) { return ref.watch(autoBaseProvider) + 1; }).autoDispose();
const auto failingProvider = Provider<int>([](Ref) -> int { throw std::runtime_error("no value"); });

extern const Provider<int> cycleAProvider;
const Provider<int> cycleBProvider([](Ref ref) { return ref.watch(cycleAProvider); });
const Provider<int> cycleAProvider([](Ref ref) { return ref.watch(cycleBProvider); });

const Family<int, Provider<QString>> labelFamily([](const int &key) {
    return Provider<QString>([key](Ref) { return QStringLiteral("item %1").arg(key); });
});

void processEvents()
{
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

class ContainerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        g_baseBuilds = 0;
        g_doubledBuilds = 0;
        g_disposeCalls = 0;
    }
    ProviderContainer container;
};

TEST_F(ContainerTest, ReadBuildsOnceAndCaches)
{
    EXPECT_EQ(container.read(baseProvider), 42);
    EXPECT_EQ(container.read(baseProvider), 42);
    EXPECT_EQ(g_baseBuilds, 1);
}

TEST_F(ContainerTest, EachContainerHasItsOwnState)
{
    ProviderContainer other;
    container.set(counterProvider, 5);
    EXPECT_EQ(container.read(counterProvider), 5);
    EXPECT_EQ(other.read(counterProvider), 1);
}

TEST_F(ContainerTest, WatchRebuildsTheDependentWhenTheDependencyChanges)
{
    EXPECT_EQ(container.read(doubledProvider), 2);
    container.set(counterProvider, 3);
    EXPECT_EQ(container.read(doubledProvider), 6);
    EXPECT_EQ(g_doubledBuilds, 2);
}

TEST_F(ContainerTest, ReadThroughAChainSeesAChangeAtOnce)
{
    EXPECT_EQ(container.read(quadrupledProvider), 4);
    container.set(counterProvider, 3);
    EXPECT_EQ(container.read(quadrupledProvider), 12) << "the middle provider must not hide the change";
    container.invalidate(counterProvider); // back to its initial value
    EXPECT_EQ(container.read(quadrupledProvider), 4);
}

TEST_F(ContainerTest, ListenersOfADependentHearAboutChangesOnTheNextTurn)
{
    std::vector<int> seen;
    Subscription subscription = container.listen(doubledProvider, [&](int value) { seen.push_back(value); });
    container.set(counterProvider, 2);
    container.set(counterProvider, 3);
    EXPECT_TRUE(seen.empty()) << "the dependent is rebuilt after the turn, not inside set()";
    processEvents();
    EXPECT_EQ(seen, std::vector<int>({6}));
    EXPECT_EQ(g_doubledBuilds, 2) << "two changes in one turn cause one rebuild";
}

TEST_F(ContainerTest, ListenersAreToldOnlyWhenTheValueChanges)
{
    std::vector<int> seen;
    Subscription subscription = container.listen(counterProvider, [&](int value) { seen.push_back(value); },
                                                 {.fireImmediately = true});
    container.set(counterProvider, 1);
    container.set(counterProvider, 4);
    container.set(counterProvider, 4);
    EXPECT_EQ(seen, std::vector<int>({1, 4}));

    std::vector<QString> parities;
    Subscription paritySubscription = container.listen(parityProvider, [&](const QString &p) { parities.push_back(p); });
    container.set(counterProvider, 6); // still even
    processEvents();
    EXPECT_TRUE(parities.empty());
    container.set(counterProvider, 7);
    processEvents();
    EXPECT_EQ(parities, std::vector<QString>({QStringLiteral("odd")}));
}

TEST_F(ContainerTest, CancelledSubscriptionHearsNothing)
{
    int calls = 0;
    Subscription subscription = container.listen(counterProvider, [&](int) { ++calls; });
    subscription.cancel();
    container.set(counterProvider, 9);
    EXPECT_EQ(calls, 0);
}

TEST_F(ContainerTest, InvalidateRebuildsOnNextReadAndRunsDisposeCallbacks)
{
    container.read(baseProvider);
    container.invalidate(baseProvider);
    EXPECT_EQ(g_disposeCalls, 1);
    EXPECT_EQ(g_baseBuilds, 1) << "nobody listens, so nothing is rebuilt before the next read";
    EXPECT_EQ(container.refresh(baseProvider), 42);
    EXPECT_EQ(g_baseBuilds, 2);
}

TEST_F(ContainerTest, InvalidatedObservedProviderIsRebuiltOnceOnTheNextTurn)
{
    Subscription subscription = container.listen(baseProvider, [](int) {});
    container.invalidate(baseProvider);
    container.invalidate(baseProvider);
    EXPECT_EQ(g_baseBuilds, 1);
    processEvents();
    EXPECT_EQ(g_baseBuilds, 2);
}

TEST_F(ContainerTest, AutoDisposeProviderIsDisposedWhenNobodyListensAndRebuiltOnRead)
{
    {
        Subscription subscription = container.listen(autoBaseProvider, [](int) {});
        processEvents();
        EXPECT_TRUE(container.isAlive(autoBaseProvider)) << "alive while listened to";
    }
    EXPECT_TRUE(container.isAlive(autoBaseProvider)) << "disposal waits for the next turn";
    processEvents();
    EXPECT_FALSE(container.isAlive(autoBaseProvider));
    EXPECT_EQ(g_disposeCalls, 1);
    EXPECT_EQ(container.read(autoBaseProvider), 7);
    EXPECT_EQ(g_baseBuilds, 2);
}

TEST_F(ContainerTest, AutoDisposeSurvivesAListenerThatComesBackInTheSameTurn)
{
    Subscription first = container.listen(autoBaseProvider, [](int) {});
    first.cancel();
    Subscription second = container.listen(autoBaseProvider, [](int) {});
    processEvents();
    EXPECT_TRUE(container.isAlive(autoBaseProvider));
    EXPECT_EQ(g_baseBuilds, 1);
}

TEST_F(ContainerTest, AutoDisposeDependencyLivesAsLongAsItsDependent)
{
    Subscription subscription = container.listen(autoDependentProvider, [](int) {});
    processEvents();
    EXPECT_TRUE(container.isAlive(autoBaseProvider));
    subscription.cancel();
    processEvents();
    processEvents();
    EXPECT_FALSE(container.isAlive(autoDependentProvider));
    EXPECT_FALSE(container.isAlive(autoBaseProvider));
}

TEST_F(ContainerTest, ReadOfAnAutoDisposeProviderWithoutListenersDisposesItAfterTheTurn)
{
    container.read(autoBaseProvider);
    processEvents();
    EXPECT_FALSE(container.isAlive(autoBaseProvider));
}

TEST_F(ContainerTest, KeptProviderStaysWithoutListeners)
{
    {
        Subscription subscription = container.listen(baseProvider, [](int) {});
    }
    processEvents();
    EXPECT_TRUE(container.isAlive(baseProvider));
}

TEST_F(ContainerTest, BuildFailureIsRethrownOnRead)
{
    EXPECT_THROW(container.read(failingProvider), std::runtime_error);
}

TEST_F(ContainerTest, CycleIsReportedInsteadOfRecursingForever)
{
    EXPECT_THROW(container.read(cycleAProvider), CyclicDependencyError);
}

TEST_F(ContainerTest, OverrideReplacesTheBuild)
{
    container.overrideWith(counterProvider, StateProvider<int>([](Ref) { return 100; }));
    EXPECT_EQ(container.read(doubledProvider), 200);
}

TEST_F(ContainerTest, FamilyGivesOneProviderPerKey)
{
    EXPECT_EQ(&labelFamily(1), &labelFamily(1));
    EXPECT_NE(&labelFamily(1), &labelFamily(2));
    EXPECT_EQ(container.read(labelFamily(1)), QStringLiteral("item 1"));
    EXPECT_EQ(container.read(labelFamily(2)), QStringLiteral("item 2"));
}

TEST_F(ContainerTest, ListenerThatInvalidatesDuringNotificationNeitherCrashesNorLoops)
{
    int builds = 0;
    const auto ticking = StateProvider<int>([&](Ref) {
        ++builds;
        return 0;
    });
    int notifications = 0;
    Subscription subscription = container.listen(ticking, [&](int) {
        ++notifications;
        container.invalidate(ticking);
        container.invalidate(ticking);
    });
    container.set(ticking, 1);
    EXPECT_EQ(notifications, 1);
    for (int i = 0; i < 10; ++i)
        processEvents();
    // The rebuild gives 0 (a change from 1), which notifies and invalidates once more; the next rebuild
    // gives 0 again, which is no change, so it settles.
    EXPECT_EQ(notifications, 2);
    EXPECT_EQ(builds, 3);
}

TEST_F(ContainerTest, ListenerMayRemoveAnotherListenerDuringNotification)
{
    int secondCalls = 0;
    Subscription second;
    Subscription first = container.listen(counterProvider, [&](int) { second.cancel(); });
    second = container.listen(counterProvider, [&](int) { ++secondCalls; });
    container.set(counterProvider, 2);
    EXPECT_EQ(secondCalls, 0);
}

TEST_F(ContainerTest, NestedSetDuringNotificationLeavesEveryListenerWithTheNewestValue)
{
    int lastSeenByLate = 0;
    Subscription early = container.listen(counterProvider, [&](int value) {
        if (value == 2)
            container.set(counterProvider, 3);
    });
    Subscription late = container.listen(counterProvider, [&](int value) { lastSeenByLate = value; });
    container.set(counterProvider, 2);
    EXPECT_EQ(lastSeenByLate, 3);
}

TEST_F(ContainerTest, ConsumerScopeEndsItsSubscriptionsWithItsWidget)
{
    class Page : public QWidget
    {
    public:
        Page(ProviderContainer &container, int &calls)
            : m_scope(container)
        {
            m_scope.listen(counterProvider, [&calls](int) { ++calls; });
        }

    private:
        ConsumerScope m_scope;
    };
    int calls = 0;
    auto *page = new Page(container, calls);
    container.set(counterProvider, 2);
    delete page;
    container.set(counterProvider, 3);
    EXPECT_EQ(calls, 1);
}

TEST_F(ContainerTest, ReadAfterTheContainerIsGoneIsHarmlessForSubscriptions)
{
    auto local = std::make_unique<ProviderContainer>();
    Subscription subscription = local->listen(counterProvider, [](int) {});
    local.reset();
    subscription.cancel(); // must not touch the destroyed container
    SUCCEED();
}

} // namespace
