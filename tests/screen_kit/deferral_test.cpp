// A screen's deferred actions: dropped once the page that owns them has closed, not only when it goes.

#include "screen_kit/deferral.h"

#include "core/navigation/page.h"
#include "core/state/provider_container.h"

#include <QCoreApplication>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace velmora::kit::deferral_test {
namespace {

TEST(DeferralTest, RunWhileNoWindowIsShown)
{
    QWidget hidden;
    hidden.hide();
    bool ran = false;
    defer(&hidden, [&] { ran = true; });
    QCoreApplication::processEvents();
    EXPECT_TRUE(ran);
}

// Each owner form of a screen, ended between the request and the next turn: the action does not run; left
// alone, it does. (An owner destroyed is core's deferral, tested there.)
TEST(DeferralTest, AnActionWhoseOwnerEndedMeanwhileDoesNotRun)
{
    struct Case
    {
        const char *owner;
        std::function<void(bool &ran, bool end)> request;
    };
    const std::vector<Case> cases = {
        {"page closed",
         [](bool &ran, bool end) {
             state::ProviderContainer container;
             navigation::Page page(container);
             defer(&page, [&ran] { ran = true; });
             if (end)
                 page.closePage();
             QCoreApplication::processEvents();
         }},
        {"page of a widget closed",
         [](bool &ran, bool end) {
             state::ProviderContainer container;
             navigation::Page page(container);
             auto *inside = new QWidget(&page);
             defer(inside, [&ran] { ran = true; });
             if (end)
                 page.closePage();
             QCoreApplication::processEvents();
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.owner);
        bool ranAlive = false;
        c.request(ranAlive, false);
        EXPECT_TRUE(ranAlive);
        bool ranEnded = false;
        c.request(ranEnded, true);
        EXPECT_FALSE(ranEnded);
    }
}

} // namespace
} // namespace velmora::kit::deferral_test
