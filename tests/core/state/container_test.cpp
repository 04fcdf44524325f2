// Synchronous providers: caching, dependencies, listeners, invalidation, disposal, overrides, families.

#include "core/state/consumer_scope.h"
#include "core/state/family.h"
#include "core/state/notifiers.h"
#include "core/state/providers.h"

#include <QCoreApplication>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>

using namespace velmora::state;
using namespace Qt::StringLiterals;

// Readable QStrings in failure messages.
void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace {

// Counters the global providers write to; SetUp clears them so that tests can expect absolute
// numbers. baseProvider, autoBaseProvider and autoFailingProvider all count in g_baseBuilds, so a
// test that checks it should build just one of them.
int g_baseBuilds = 0;
int g_doubledBuilds = 0;
int g_disposeCalls = 0;

const auto counterProvider = StateProvider<int>([](Ref) { return 1; });
const auto doubledProvider = Provider<int>([](Ref ref) {
    ++g_doubledBuilds;
    return ref.watch(counterProvider) * 2;
});
const auto quadrupledProvider = Provider<int>([](Ref ref) { return ref.watch(doubledProvider) * 2; });
// Different counter values can give the same text here, for example 4 and 6. This lets a test tell
// a rebuild from a change of value.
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

// Each of the two names the other, so one has to be declared before it is defined. The lambdas run
// only when a container builds them, by which time both globals exist.
extern const Provider<int> cycleAProvider;
const Provider<int> cycleBProvider([](Ref ref) { return ref.watch(cycleAProvider); });
const Provider<int> cycleAProvider([](Ref ref) { return ref.watch(cycleBProvider); });

// The inner lambda copies the key, because the provider is built later, when the reference passed
// in may be gone.
const Family<int, Provider<QString>> labelFamily([](const int &key) {
    return Provider<QString>([key](Ref) { return QStringLiteral("item %1").arg(key); });
});

void processPendingEvents()
{
    // One pass may not be enough: a rebuild or a disposal can post the next one, as when a
    // dependent goes and only then leaves its dependency unwatched.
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

// No turn of the event loop passes between set() and the second read, and nobody listens. The read
// itself has to find the value out of date and build again.
TEST_F(ContainerTest, WatchRebuildsTheDependentWhenTheDependencyChanges)
{
    EXPECT_EQ(container.read(doubledProvider), 2);
    container.set(counterProvider, 3);
    EXPECT_EQ(container.read(doubledProvider), 6);
    EXPECT_EQ(g_doubledBuilds, 2);
}

// With the counter at 1 the chain gives 1 * 2 * 2 = 4, with 3 it gives 12. The last provider
// watches only the middle one, so its read must look through that one to notice that the counter
// changed.
TEST_F(ContainerTest, ReadThroughAChainSeesAChangeAtOnce)
{
    EXPECT_EQ(container.read(quadrupledProvider), 4);
    container.set(counterProvider, 3);
    EXPECT_EQ(container.read(quadrupledProvider), 12) << "the middle provider must not hide the change";
    container.invalidate(counterProvider); // back to its initial value
    EXPECT_EQ(container.read(quadrupledProvider), 4);
}

// The value 4 for a counter of 2 is never computed: by the time the rebuild runs the counter is 3,
// which gives the single 6. The two builds are the one made by listen() and this one.
TEST_F(ContainerTest, ListenersOfADependentHearAboutChangesOnTheNextTurn)
{
    std::vector<int> seen;
    Subscription subscription = container.listen(doubledProvider, [&](int value) { seen.push_back(value); });
    container.set(counterProvider, 2);
    container.set(counterProvider, 3);
    EXPECT_TRUE(seen.empty()) << "the dependent is rebuilt after the turn, not inside set()";
    processPendingEvents();
    EXPECT_EQ(seen, std::vector<int>({6}));
    EXPECT_EQ(g_doubledBuilds, 2) << "two changes in one turn cause one rebuild";
}

TEST_F(ContainerTest, ListenersAreToldOnlyWhenTheValueChanges)
{
    std::vector<int> seen;
    // The first 1 comes from fireImmediately. Setting 1 again and the second 4 are no change, and
    // the 4 is heard inside set(), without a turn of the event loop.
    Subscription subscription = container.listen(counterProvider, [&](int value) { seen.push_back(value); },
                                                 {.fireImmediately = true});
    container.set(counterProvider, 1);
    container.set(counterProvider, 4);
    container.set(counterProvider, 4);
    EXPECT_EQ(seen, std::vector<int>({1, 4}));

    std::vector<QString> parities;
    // The counter is 4 here, so the starting text is "even". Going to 6 rebuilds the text but
    // leaves it equal, which must not reach the listener; 7 turns it to "odd".
    Subscription paritySubscription = container.listen(parityProvider, [&](const QString &p) { parities.push_back(p); });
    container.set(counterProvider, 6); // still even
    processPendingEvents();
    EXPECT_TRUE(parities.empty());
    container.set(counterProvider, 7);
    processPendingEvents();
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
    // Dispose callbacks run inside invalidate(), not when the provider is built again.
    EXPECT_EQ(g_disposeCalls, 1);
    EXPECT_EQ(g_baseBuilds, 1) << "nobody listens, so nothing is rebuilt before the next read";
    // refresh() on a provider that is already invalidated builds once, so the total is the first
    // read's build plus this one.
    EXPECT_EQ(container.refresh(baseProvider), 42);
    EXPECT_EQ(g_baseBuilds, 2);
}

// With a listener the rebuild comes by itself, without a read. The second invalidation joins the
// rebuild that is already pending, so the count goes from 1 to 2 and not to 3.
TEST_F(ContainerTest, InvalidatedObservedProviderIsRebuiltOnceOnTheNextTurn)
{
    Subscription subscription = container.listen(baseProvider, [](int) {});
    container.invalidate(baseProvider);
    container.invalidate(baseProvider);
    EXPECT_EQ(g_baseBuilds, 1);
    processPendingEvents();
    EXPECT_EQ(g_baseBuilds, 2);
}

TEST_F(ContainerTest, AutoDisposeProviderIsDisposedWhenNobodyListensAndRebuiltOnRead)
{
    {
        // The inner block ends the subscription through its destructor, which counts as leaving
        // just as cancel() does.
        Subscription subscription = container.listen(autoBaseProvider, [](int) {});
        processPendingEvents();
        EXPECT_TRUE(container.isAlive(autoBaseProvider)) << "alive while listened to";
    }
    EXPECT_TRUE(container.isAlive(autoBaseProvider)) << "disposal waits for the next turn";
    processPendingEvents();
    EXPECT_FALSE(container.isAlive(autoBaseProvider));
    EXPECT_EQ(g_disposeCalls, 1);
    EXPECT_EQ(container.read(autoBaseProvider), 7);
    // One build for the listener and one for the read after the disposal: nothing of the old value
    // was kept.
    EXPECT_EQ(g_baseBuilds, 2);
}

// Losing the last listener does not dispose at once; whether anyone listens is decided on the next
// turn. Since the second listener is there by then, the value survives and the count stays at 1.
TEST_F(ContainerTest, AutoDisposeSurvivesAListenerThatComesBackInTheSameTurn)
{
    Subscription first = container.listen(autoBaseProvider, [](int) {});
    first.cancel();
    Subscription second = container.listen(autoBaseProvider, [](int) {});
    processPendingEvents();
    EXPECT_TRUE(container.isAlive(autoBaseProvider));
    EXPECT_EQ(g_baseBuilds, 1);
}

// Nothing listens to autoBaseProvider itself: the watch of its dependent alone keeps it alive.
// After the cancel the dependent goes first, and only then is its dependency free to go.
TEST_F(ContainerTest, AutoDisposeDependencyLivesAsLongAsItsDependent)
{
    Subscription subscription = container.listen(autoDependentProvider, [](int) {});
    processPendingEvents();
    EXPECT_TRUE(container.isAlive(autoBaseProvider));
    subscription.cancel();
    processPendingEvents();
    processPendingEvents();
    EXPECT_FALSE(container.isAlive(autoDependentProvider));
    EXPECT_FALSE(container.isAlive(autoBaseProvider));
}

// A read leaves no listener behind, so the provider lives until the end of the turn and no longer.
TEST_F(ContainerTest, ReadOfAnAutoDisposeProviderWithoutListenersDisposesItAfterTheTurn)
{
    container.read(autoBaseProvider);
    processPendingEvents();
    EXPECT_FALSE(container.isAlive(autoBaseProvider));
}

TEST_F(ContainerTest, KeptProviderStaysWithoutListeners)
{
    {
        Subscription subscription = container.listen(baseProvider, [](int) {});
    }
    processPendingEvents();
    EXPECT_TRUE(container.isAlive(baseProvider));
}

TEST_F(ContainerTest, BuildFailureIsRethrownOnRead)
{
    EXPECT_THROW(container.read(failingProvider), std::runtime_error);
}

// Building A watches B, which watches A while A is still being built. That must end in an error,
// not in a stack overflow.
TEST_F(ContainerTest, CycleIsReportedInsteadOfRecursingForever)
{
    EXPECT_THROW(container.read(cycleAProvider), CyclicDependencyError);
}

TEST_F(ContainerTest, OverrideReplacesTheBuild)
{
    // The override is stored under the original provider, so doubledProvider, which knows only
    // counterProvider, gets 100 and gives 200.
    container.overrideWith(counterProvider, StateProvider<int>([](Ref) { return 100; }));
    EXPECT_EQ(container.read(doubledProvider), 200);
}

// The addresses are compared on purpose: the same key has to give the same provider object, not
// merely an equal one.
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
    // The two invalidations made by the listener only queue a rebuild, so just one notification
    // has been made when set() returns.
    container.set(ticking, 1);
    EXPECT_EQ(notifications, 1);
    // Ten rounds are far more than settling takes, so a loop of rebuilds would show in the counts.
    for (int i = 0; i < 10; ++i)
        processPendingEvents();
    // The rebuild gives 0 (a change from 1), which notifies and invalidates once more; the next rebuild
    // gives 0 again, which is no change, so it settles.
    EXPECT_EQ(notifications, 2);
    // The first build comes from listen(), the second after the first notification and the third
    // after the second one.
    EXPECT_EQ(builds, 3);
}

TEST_F(ContainerTest, ListenerMayRemoveAnotherListenerDuringNotification)
{
    int secondCalls = 0;
    Subscription second;
    // The first listener captures a subscription that is assigned only on the next line; it is in
    // place before set() calls anyone. Listeners are called in the order they were added, so the
    // second is cancelled before its turn comes.
    Subscription first = container.listen(counterProvider, [&](int) { second.cancel(); });
    second = container.listen(counterProvider, [&](int) { ++secondCalls; });
    container.set(counterProvider, 2);
    EXPECT_EQ(secondCalls, 0);
}

// The early listener answers 2 by setting 3 while the late one has not been told of 2 yet. What
// counts is the last value the late one hears: it must not end on the outdated 2. The check for 2
// keeps the early listener from setting again.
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

// The scope is a member of the page, so deleting the page ends the subscription. The one call is
// from setting 2; setting 3 comes after the page is gone.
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

TEST_F(ContainerTest, SubscriptionOutlivingItsContainerHoldsNothingOfIt)
{
    auto local = std::make_unique<ProviderContainer>();
    const auto token = std::make_shared<int>(0);
    Subscription subscription = local->listen(counterProvider, [token](int) {});
    // One reference is the test's own, the other is the copy inside the listener held for the
    // container.
    EXPECT_EQ(token.use_count(), 2);
    local.reset();
    EXPECT_EQ(token.use_count(), 1) << "the container's end released the listener";
    subscription.cancel(); // must not touch the destroyed container (the sanitizer build checks)
}

// A provider that fails for negative input, and dependents that meet its failure in each way code does.
const auto inputProvider = StateProvider<int>([](Ref) { return 1; });
const auto checkedProvider = Provider<int>([](Ref ref) {
    const int input = ref.watch(inputProvider);
    if (input < 0)
        throw std::runtime_error("negative input");
    return input;
});
const auto timesTenProvider = Provider<int>([](Ref ref) { return ref.watch(checkedProvider) * 10; });
const auto timesTenPlusOneProvider = Provider<int>([](Ref ref) { return ref.watch(timesTenProvider) + 1; });
// The build catches what watch() throws and gives 0. The dependency still counts as watched
// although the call threw, which is how this provider gets back to 20 when the input recovers.
const auto timesTenOrZeroProvider = Provider<int>([](Ref ref) {
    try {
        return ref.watch(checkedProvider) * 10;
    } catch (const std::runtime_error &) {
        return 0;
    }
});
// The failure is thrown inside a coroutine, so it arrives as an AsyncValue with an error. Reading
// this provider does not throw, and its listener needs no onError.
const auto asyncTimesTenProvider = FutureProvider<int>([](Ref ref) -> QCoro::Task<int> {
    co_return ref.watch(checkedProvider) * 10;
});
class TimesTenNotifier : public Notifier<int>
{
public:
    int build() override { return ref().watch(checkedProvider) * 10; }
};
const auto timesTenNotifierProvider = NotifierProvider<TimesTenNotifier>();

// What a dependent shows: its value, "error" for a failure; loading is skipped.
struct FailureRow
{
    const char *name;
    // The two functions hide the provider's type, so synchronous and asynchronous providers fit in
    // one table. The container is a parameter because each row runs against two fresh ones.
    std::function<Subscription(ProviderContainer &, std::vector<QString> &)> listen;
    std::function<QString(ProviderContainer &)> read;
    std::vector<QString> seen; // for the input 1, then -1 (a failure), then 2
};

// Makes a row for a provider whose value is a plain int: a failure reaches the listener through
// onError and the reader as an exception, and both become "error". The provider is captured by
// reference, so it must outlive the row, as the globals do.
template<typename P>
FailureRow syncRow(const char *name, const P &provider, std::vector<QString> seen)
{
    return {name,
            [&provider](ProviderContainer &container, std::vector<QString> &out) {
                return container.listen(provider, [&out](int value) { out.push_back(QString::number(value)); },
                                        {.fireImmediately = true,
                                         .onError = [&out](std::exception_ptr) { out.push_back(u"error"_qs); }});
            },
            [&provider](ProviderContainer &container) {
                try {
                    return QString::number(container.read(provider));
                } catch (const std::runtime_error &) {
                    return u"error"_qs;
                }
            },
            std::move(seen)};
}

QString shown(const AsyncValue<int> &value)
{
    // The error is asked for first, because a failed value may still carry the data from before.
    // Loading gives an empty text, which the caller skips.
    if (value.hasError())
        return u"error"_qs;
    return value.isLoading() ? QString() : QString::number(value.requireValue());
}

TEST_F(ContainerTest, AFailedDependencyReachesItsDependentsAndTheirListeners)
{
    const std::vector<QString> failing{u"10"_qs, u"error"_qs, u"20"_qs};
    const FailureRow rows[] = {
        syncRow("computed", timesTenProvider, failing),
        syncRow("two levels down", timesTenPlusOneProvider, {u"11"_qs, u"error"_qs, u"21"_qs}),
        syncRow("handles the failure", timesTenOrZeroProvider, {u"10"_qs, u"0"_qs, u"20"_qs}),
        syncRow("notifier", timesTenNotifierProvider, failing),
        {"future",
         [](ProviderContainer &container, std::vector<QString> &out) {
             return container.listen(
                 asyncTimesTenProvider,
                 [&out](const AsyncValue<int> &value) {
                     if (!shown(value).isEmpty())
                         out.push_back(shown(value));
                 },
                 {.fireImmediately = true});
         },
         [](ProviderContainer &container) { return shown(container.read(asyncTimesTenProvider)); }, failing},
    };
    // Every row goes through the inputs 1, -1 and 2 twice. With a listener the changes must arrive
    // by themselves and exactly once each; without one, each read has to find the change, with no
    // turn of the event loop in between.
    for (const FailureRow &row : rows) {
        SCOPED_TRACE(row.name);
        {
            ProviderContainer observed;
            std::vector<QString> seen;
            Subscription subscription = row.listen(observed, seen);
            observed.set(inputProvider, -1);
            processPendingEvents(); // each level rebuilds on its own turn
            processPendingEvents();
            EXPECT_EQ(row.read(observed), row.seen[1]) << "no stale value after the dependency failed";
            observed.set(inputProvider, 2);
            processPendingEvents();
            processPendingEvents();
            EXPECT_EQ(seen, row.seen);
        }
        {
            ProviderContainer unobserved; // read only: the failure is found on the next read
            EXPECT_EQ(row.read(unobserved), row.seen[0]);
            unobserved.set(inputProvider, -1);
            EXPECT_EQ(row.read(unobserved), row.seen[1]);
            unobserved.set(inputProvider, 2);
            EXPECT_EQ(row.read(unobserved), row.seen[2]) << "the dependent recovers with its dependency";
        }
    }
}

// The first listener hears 10 at once and nothing for the failure. The late one joins while the
// provider is failed, so fireImmediately has no value to give it. With the input 3 both hear 30,
// hence 10, 30, 30.
TEST_F(ContainerTest, ListenerWithoutAnErrorHandlerWaitsForTheNextValue)
{
    std::vector<int> seen;
    Subscription subscription = container.listen(timesTenProvider, [&](int value) { seen.push_back(value); },
                                                 {.fireImmediately = true});
    container.set(inputProvider, -1);
    processPendingEvents();
    Subscription late = container.listen(timesTenProvider, [&](int value) { seen.push_back(value); },
                                         {.fireImmediately = true});
    container.set(inputProvider, 3);
    processPendingEvents();
    EXPECT_EQ(seen, std::vector<int>({10, 30, 30})) << "never the stale value of before the failure";
}

// Read inside the build, so switching it off changes nothing for a failure that is already cached;
// only a new build sees it.
bool g_autoFailureOn = true;
const auto autoFailingProvider = Provider<int>([](Ref) {
    ++g_baseBuilds;
    if (g_autoFailureOn)
        throw std::runtime_error("no value yet");
    return 5;
}).autoDispose();
const auto autoFailingDependentProvider =
    Provider<int>([](Ref ref) { return ref.watch(autoFailingProvider) + 1; }).autoDispose();

TEST_F(ContainerTest, AFailedAutoDisposeProviderIsDisposedOnceNobodyWatchesIt)
{
    // Each way makes the provider fail and leaves it with no listener. In the last one the
    // dependent fails too, yet it still holds its watch until it is disposed itself.
    const std::pair<const char *, std::function<void(ProviderContainer &)>> ways[] = {
        {"read", [](ProviderContainer &c) { EXPECT_THROW(c.read(autoFailingProvider), std::runtime_error); }},
        {"listened to, then left",
         [](ProviderContainer &c) { c.listen(autoFailingProvider, [](int) {}).cancel(); }},
        {"watched by an auto-dispose dependent that goes",
         [](ProviderContainer &c) { EXPECT_THROW(c.read(autoFailingDependentProvider), std::runtime_error); }},
    };
    for (const auto &[name, use] : ways) {
        SCOPED_TRACE(name);
        // SetUp runs once for the whole test, so the loop has to reset what each way changes.
        g_baseBuilds = 0;
        g_autoFailureOn = true;
        ProviderContainer local;
        use(local);
        // The failed provider is still there until the turn ends, just like one that was built
        // with a value.
        EXPECT_TRUE(local.isAlive(autoFailingProvider));
        processPendingEvents(); // a dependent first, then what it watched
        processPendingEvents();
        EXPECT_FALSE(local.isAlive(autoFailingDependentProvider));
        EXPECT_FALSE(local.isAlive(autoFailingProvider));
        g_autoFailureOn = false;
        EXPECT_EQ(local.read(autoFailingProvider), 5) << "built anew, not the cached failure";
        // One build that failed and one that gave 5.
        EXPECT_EQ(g_baseBuilds, 2);
    }
}

std::vector<QString> g_disposed;
constexpr int kChainLength = 24;
// chainFamily(i) watches chainFamily(i + 1).
const Family<int, Provider<int>> chainFamily([](const int &i) {
    return Provider<int>([i](Ref ref) {
        ref.onDispose([i] { g_disposed.push_back(QString::number(i)); });
        return i + 1 == kChainLength ? i : ref.watch(chainFamily(i + 1));
    });
});
// Wraps a build so that its disposal is recorded under the given name. The callback is registered
// before the build runs, and so before anything that build watches.
Provider<int> diamondPart(const char *name, std::function<int(Ref)> build)
{
    return Provider<int>([name, build](Ref ref) {
        ref.onDispose([name] { g_disposed.push_back(QString::fromLatin1(name)); });
        return build(ref);
    });
}
const auto diamondBottom = diamondPart("bottom", [](Ref) { return 1; });
const auto diamondLeft = diamondPart("left", [](Ref ref) { return ref.watch(diamondBottom); });
const auto diamondRight = diamondPart("right", [](Ref ref) { return ref.watch(diamondBottom); });
// Both sides watch the same bottom, so the bottom may only go after the two of them, not after the
// first that is disposed.
const auto diamondTop =
    diamondPart("top", [](Ref ref) { return ref.watch(diamondLeft) + ref.watch(diamondRight); });

TEST_F(ContainerTest, ContainerDisposesDependentsBeforeTheirDependencies)
{
    const auto disposalOrder = [] {
        g_disposed.clear();
        {
            ProviderContainer local;
            local.read(diamondTop);
            local.read(chainFamily(0));
            local.read(diamondRight); // already built: no new element
        }
        // Returned after the inner block, since the disposals are recorded while the container is
        // being destroyed.
        return g_disposed;
    };
    const std::vector<QString> order = disposalOrder();
    // 24 links and 4 diamond parts make 28: each is disposed once, although the bottom is watched
    // twice and the right side is also read on its own.
    ASSERT_EQ(order.size(), size_t(kChainLength + 4));
    // A name that is not in the list gets the position past its end.
    const auto position = [&](const QString &name) { return std::find(order.begin(), order.end(), name) - order.begin(); };
    for (int i = 0; i + 1 < kChainLength; ++i)
        EXPECT_LT(position(QString::number(i)), position(QString::number(i + 1))) << i;
    for (const QString &middle : {u"left"_qs, u"right"_qs}) {
        EXPECT_LT(position(u"top"_qs), position(middle));
        EXPECT_LT(position(middle), position(u"bottom"_qs));
    }
    EXPECT_EQ(disposalOrder(), order) << "the same graph is disposed in the same order every time";
}

} // namespace
