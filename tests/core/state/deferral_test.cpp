// Deferred actions: a turn later, in order, never synchronously, only while their owner lives.

#include "core/async/deferral.h"
#include "core/state/container_deferral.h"

#include "core/log/log.h"
#include "core/state/provider_container.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

namespace velmora::async::deferral_test {
namespace {

TEST(DeferralTest, RunAfterTheCurrentTurnInOrderAndNeverSynchronously)
{
    // The owner stays alive through the whole test, so only the timing and the order of the two
    // actions are in question here.
    QObject owner;
    std::vector<int> order;
    defer(&owner, [&] { order.push_back(1); });
    defer(&owner, [&] { order.push_back(2); });
    // Still in the turn that made the requests. An empty list here shows that defer only queues;
    // the actions run once processEvents turns the loop.
    EXPECT_TRUE(order.empty());
    QCoreApplication::processEvents();
    EXPECT_EQ(order, std::vector<int>({1, 2}));
}

TEST(DeferralTest, AFailingActionIsLoggedAndTheNextStillRuns)
{
    QStringList lines;
    // The sink holds `lines` by reference, so it is cleared again before the assertions: ASSERT_EQ
    // can return early, and a sink left behind would then write to a list that is gone.
    velmora::log::setSink([&](const QString &line) { lines.append(line); });
    QObject owner;
    bool nextRan = false;
    // The throw happens inside processEvents. If it escaped from there, the test would end before
    // nextRan could be checked.
    defer(&owner, [] { throw std::runtime_error("boom"); });
    defer(&owner, [&] { nextRan = true; });
    QCoreApplication::processEvents();
    velmora::log::setSink({});
    EXPECT_TRUE(nextRan);
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines.first().startsWith(QStringLiteral("[velmorax] [state] deferred update failed")));
    EXPECT_TRUE(lines.first().contains(QStringLiteral("error=boom")));
}

// Each owner form, ended between the request and the next turn: the action does not run; left alone, it does.
TEST(DeferralTest, AnActionWhoseOwnerEndedMeanwhileDoesNotRun)
{
    struct Case
    {
        const char *owner;
        // Makes a request for its own kind of owner, ends that owner first if `end` is set, then
        // turns the loop and reports through `ran`.
        std::function<void(bool &ran, bool end)> request;
    };
    const std::vector<Case> cases = {
        {"object destroyed",
         [](bool &ran, bool end) {
             auto owner = std::make_unique<QObject>();
             defer(owner.get(), [&ran] { ran = true; });
             if (end)
                 owner.reset();
             QCoreApplication::processEvents();
         }},
        {"shared owner released",
         [](bool &ran, bool end) {
             auto owner = std::make_shared<int>(0);
             // The weak pointer does not keep the int alive, so the reset below drops the last
             // strong reference while the action is still queued.
             defer(std::weak_ptr<const void>(owner), [&ran] { ran = true; });
             if (end)
                 owner.reset();
             QCoreApplication::processEvents();
         }},
        {"container ended",
         [](bool &ran, bool end) {
             auto container = std::make_unique<state::ProviderContainer>();
             state::ProviderContainer *given = nullptr;
             state::defer(*container, [&ran, &given](state::ProviderContainer &c) {
                 given = &c;
                 ran = true;
             });
             // Taken before the reset, after which get() would give null.
             state::ProviderContainer *expected = container.get();
             if (end)
                 container.reset();
             QCoreApplication::processEvents();
             if (ran) {
                 EXPECT_EQ(given, expected);
             }
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.owner);
        // Each form is tried with a living owner first. Without that, a false in the second half
        // could also come from a request that never works.
        bool ranAlive = false;
        c.request(ranAlive, false);
        EXPECT_TRUE(ranAlive);
        bool ranEnded = false;
        c.request(ranEnded, true);
        EXPECT_FALSE(ranEnded);
    }
}

TEST(DeferralTest, DeferredOnceRunsOnceForABurstAndAgainForALaterRequest)
{
    QObject owner;
    int runs = 0;
    DeferredOnce refresh(&owner, [&] { ++runs; });
    // Five requests in one turn become a single run: `runs` is 0 before the loop turns and 1 after
    // it.
    for (int i = 0; i < 5; ++i)
        refresh.request();
    EXPECT_TRUE(refresh.isPending());
    EXPECT_EQ(runs, 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(runs, 1);
    EXPECT_FALSE(refresh.isPending());
    refresh.request();
    QCoreApplication::processEvents();
    EXPECT_EQ(runs, 2);
}

TEST(DeferralTest, DeferredOnceRequestedWhileRunningRunsOnceMore)
{
    QObject owner;
    int runs = 0;
    // Declared empty first so that the action can capture the pointer by reference and call
    // request() on the object that is running it.
    std::unique_ptr<DeferredOnce> refresh;
    refresh = std::make_unique<DeferredOnce>(&owner, [&] {
        // Only the first run asks again, so the count ends at 2; without the condition each run
        // would queue another.
        if (++runs == 1)
            refresh->request();
    });
    refresh->request();
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(runs, 2);
}

// An owner that ends before it is destroyed (a closed page) drops a queued run.
TEST(DeferralTest, DeferredOnceOfAnOwnerThatEndedDoesNotRun)
{
    QObject owner;
    bool open = true;
    int runs = 0;
    // The QObject itself lives to the end of the test, so only this last callback can stop the
    // run. It must be asked after the request, since `open` turns false only then.
    DeferredOnce refresh(&owner, [&] { ++runs; }, [&] { return open; });
    refresh.request();
    open = false;
    QCoreApplication::processEvents();
    EXPECT_EQ(runs, 0);
}

} // namespace
} // namespace velmora::async::deferral_test
