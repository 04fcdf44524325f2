// The page base: subscriptions end with the page, owner guards, the retranslate hook.

#include "core/async/delay.h"
#include "core/async/fire_and_forget.h"
#include "core/navigation/page.h"
#include "core/state/providers.h"
#include "support/manual_time_source.h"

#include <QCoreApplication>
#include <QEvent>

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using namespace velmora;

namespace {

const auto counterProvider = state::StateProvider<int>([](state::Ref) { return 0; });

class CountingPage : public navigation::Page
{
public:
    explicit CountingPage(state::ProviderContainer &container)
        : Page(container)
    {
        scope().listen(counterProvider, [this](const int &value) { seen.push_back(value); });
    }

    void retranslate() override { ++retranslations; }

    // Waits a second, then touches the page unless it closed meanwhile.
    QCoro::Task<> reloadLater(bool &touched)
    {
        auto self = navigation::ownerGuard(this);
        co_await async::delay(1s);
        if (!self)
            co_return;
        touched = true;
    }

    std::vector<int> seen;
    int retranslations = 0;
};

TEST(PageTest, ClosingEndsSubscriptionsAndTurnsGuardsFalse)
{
    velmora::testing::ManualTimeSource time;
    async::ScopedTimeSource useTime(time);
    state::ProviderContainer container;
    CountingPage page(container);
    container.read(counterProvider); // built
    container.set(counterProvider, 1);
    EXPECT_EQ(page.seen, std::vector<int>({1}));

    bool touched = false;
    async::fireAndForget(page.reloadLater(touched), "test");
    int closedSignals = 0;
    QObject::connect(&page, &navigation::Page::closed, [&] { ++closedSignals; });
    page.closePage();
    page.closePage();
    EXPECT_EQ(closedSignals, 1);
    EXPECT_FALSE(page.isOpen());

    container.set(counterProvider, 2);
    EXPECT_EQ(page.seen, std::vector<int>({1})) << "a closed page hears nothing";
    time.advance(1s);
    EXPECT_FALSE(touched) << "the coroutine stopped at the guard";
}

TEST(PageTest, GuardTurnsFalseWhenThePageIsDestroyed)
{
    velmora::testing::ManualTimeSource time;
    async::ScopedTimeSource useTime(time);
    state::ProviderContainer container;
    auto *page = new CountingPage(container);
    bool touched = false;
    async::fireAndForget(page->reloadLater(touched), "test");
    delete page;
    time.advance(1s);
    EXPECT_FALSE(touched);

    CountingPage open(container);
    async::fireAndForget(open.reloadLater(touched), "test");
    time.advance(1s);
    EXPECT_TRUE(touched);
}

TEST(PageTest, LanguageChangeCallsRetranslateWhileOpen)
{
    state::ProviderContainer container;
    CountingPage page(container);
    QEvent change(QEvent::LanguageChange);
    QCoreApplication::sendEvent(&page, &change);
    EXPECT_EQ(page.retranslations, 1);
    page.closePage();
    QCoreApplication::sendEvent(&page, &change);
    EXPECT_EQ(page.retranslations, 1);
}

} // namespace
