/*
 * Checks that scheduleSafeProviderUiUpdate queues its action for a later turn of the event loop,
 * keeps the order of requests and does not need a visible window. The tests queue lambdas that
 * capture locals by reference, then call processEvents while those locals still exist. The failure
 * test also collects log lines through the shared log sink.
 */
#include "core/state/deferred_updates.h"
#include "core/log/log.h"

#include <QCoreApplication>
#include <QWidget>

#include <gtest/gtest.h>

using namespace velmora::state;

namespace {

TEST(DeferredUpdatesTest, RunAfterTheCurrentTurnInOrderAndNeverSynchronously)
{
    std::vector<int> order;
    scheduleSafeProviderUiUpdate([&] { order.push_back(1); });
    scheduleSafeProviderUiUpdate([&] { order.push_back(2); });
    EXPECT_TRUE(order.empty());
    QCoreApplication::processEvents();
    EXPECT_EQ(order, std::vector<int>({1, 2}));
}

TEST(DeferredUpdatesTest, RunWhileNoWindowIsShown)
{
    QWidget hidden;
    hidden.hide();
    bool ran = false;
    scheduleSafeProviderUiUpdate([&] { ran = true; });
    QCoreApplication::processEvents();
    EXPECT_TRUE(ran);
}

TEST(DeferredUpdatesTest, AFailingActionIsLoggedAndTheNextStillRuns)
{
    QStringList lines;
    velmora::log::setSink([&](const QString &line) { lines.append(line); });
    bool nextRan = false;
    scheduleSafeProviderUiUpdate([] { throw std::runtime_error("boom"); });
    scheduleSafeProviderUiUpdate([&] { nextRan = true; });
    QCoreApplication::processEvents();
    // Cleared before the assertions, because ASSERT_EQ may return early while the sink still
    // refers to `lines`.
    velmora::log::setSink({});
    EXPECT_TRUE(nextRan);
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines.first().startsWith(QStringLiteral("[velmorax] [state] deferred update failed")));
    EXPECT_TRUE(lines.first().contains(QStringLiteral("error=boom")));
}

} // namespace
