#include "app/app_pages.h"
#include "app/app_routes.h"
#include "app/main_shell_navigation.h"
#include "core/async/fire_and_forget.h"
#include "core/navigation/app_router.h"
#include "core/navigation/navigator_view.h"
#include "core/navigation/page_registry.h"
#include "core/state/provider_container.h"
#include "design_system/components/app_bottom_nav_bar.h"
#include "design_system/components/pull_to_refresh.h"
#include "features/im/application/im_conversations_notifier.h"
#include "features/workspace/home/finance_candles.h"
#include "features/workspace/home/home_finance_kline_preview.h"
#include "features/workspace/home/home_page.h"
#include "features/workspace/home/home_pages.h"
#include "features/workspace/home/home_sections.h"
#include "design_system/components/styled_label.h"
#include "l10n/active_localization.h"
#include "l10n/app_locale.h"
#include "l10n/app_localizations.h"
#include "support/run_queued_turns.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>

using namespace Qt::StringLiterals;

namespace velmora::workspace {
namespace {

// ---- the candles and their geometry -------------------------------------------------------------

// The first and last close of the seeded walk (the generator is fixed by the standard).
constexpr double kFirstClose = 100.68437327909089;
constexpr double kLastClose = 101.73817135865269;

TEST(HomeFinanceCandlesTest, KeepTheWalkInvariants)
{
    const QList<FinanceCandle> candles = demoFinanceCandles();
    ASSERT_EQ(candles.size(), 40);
    EXPECT_EQ(candles.first().open, 100);
    bool rising = false;
    bool falling = false;
    for (int i = 0; i < candles.size(); ++i) {
        const FinanceCandle &c = candles.at(i);
        SCOPED_TRACE(i);
        EXPECT_GE(c.close, 86);
        EXPECT_LE(c.close, 118);
        EXPECT_GE(c.high, std::max(c.open, c.close));
        EXPECT_LT(c.high, std::max(c.open, c.close) + 1.8);
        EXPECT_LE(c.low, std::min(c.open, c.close));
        EXPECT_GT(c.low, std::min(c.open, c.close) - 1.8);
        EXPECT_LE(std::abs(c.close - c.open), 0.53 * 2.4 + 1e-12); // one step of the walk at most
        if (i > 0) {
            EXPECT_EQ(c.open, candles.at(i - 1).close);
        }
        rising = rising || c.close >= c.open;
        falling = falling || c.close < c.open;
    }
    EXPECT_TRUE(rising && falling);
}

TEST(HomeFinanceCandlesTest, AreTheSameOnEveryCallAndEveryStart)
{
    const QList<FinanceCandle> candles = demoFinanceCandles();
    EXPECT_EQ(candles, demoFinanceCandles());
    EXPECT_EQ(candles, sharedDemoFinanceCandles());
    EXPECT_EQ(&sharedDemoFinanceCandles(), &sharedDemoFinanceCandles());
    // Every process draws these.
    EXPECT_NEAR(candles.first().close, kFirstClose, 1e-9);
    EXPECT_NEAR(candles.last().close, kLastClose, 1e-9);
}

TEST(HomeCandlestickGeometryTest, DrawsNothingOnATooSmallArea)
{
    const QList<FinanceCandle> one = {{100, 101, 99, 100}};
    const struct
    {
        QList<FinanceCandle> candles;
        QSizeF size;
        bool empty;
    } cases[] = {
        {{}, {300, 128}, true},   {one, {8, 128}, true},    {one, {7, 128}, true},  {one, {300, 12}, true},
        {one, {300, 0}, true},    {one, {-5, -5}, true},    {one, {8.5, 128}, false}, {one, {300, 12.5}, false},
    };
    for (const auto &c : cases) {
        const CandlestickGeometry geometry = candlestickGeometry(c.candles, c.size);
        EXPECT_EQ(geometry.isEmpty(), c.empty) << c.size.width() << "x" << c.size.height();
        if (!c.empty) {
            EXPECT_EQ(geometry.gridLines.size(), 3);
            EXPECT_EQ(geometry.candles.size(), c.candles.size());
        }
    }
}

TEST(HomeCandlestickGeometryTest, PlacesGridWicksAndBodies)
{
    // One unchanged day in a 108 x 112 area: plot 4..104 across, 6..106 down (h = 100), prices 99..101.
    CandlestickGeometry flat = candlestickGeometry({{100, 101, 99, 100}}, {108, 112});
    ASSERT_EQ(flat.candles.size(), 1);
    EXPECT_EQ(flat.gridLines, (QList<QLineF>{QLineF(4, 31, 104, 31), QLineF(4, 56, 104, 56), QLineF(4, 81, 104, 81)}));
    EXPECT_EQ(flat.candles[0].color, QColor(0xFFEF4444)); // unchanged counts as rising: red
    EXPECT_EQ(flat.candles[0].wick, QLineF(54, 6, 54, 106));
    EXPECT_EQ(flat.candles[0].body, QRectF(54 - 29, 56, 58, 1.2)); // 0.58 of the slot, at least 1.2 high

    // A rising and a falling day: red and green, bodies from open to close.
    CandlestickGeometry two = candlestickGeometry({{100, 104, 100, 104}, {104, 104, 100, 100}}, {108, 112});
    ASSERT_EQ(two.candles.size(), 2);
    EXPECT_EQ(two.candles[0].color, QColor(0xFFEF4444));
    EXPECT_EQ(two.candles[1].color, QColor(0xFF16A34A));
    EXPECT_EQ(two.candles[0].body, QRectF(29 - 14.5, 6, 29, 100));
    EXPECT_EQ(two.candles[1].body, QRectF(79 - 14.5, 6, 29, 100));

    // Forty days in 48 px: slots of 1, bodies of the 2-pixel minimum.
    CandlestickGeometry narrow = candlestickGeometry(demoFinanceCandles(), {48, 128});
    ASSERT_EQ(narrow.candles.size(), 40);
    EXPECT_DOUBLE_EQ(narrow.candles[0].body.width(), 2);
    EXPECT_DOUBLE_EQ(narrow.candles[39].wick.x1(), 4 + 39.5);

    // No range at all: counted as 1, everything at the bottom of the plot.
    CandlestickGeometry level = candlestickGeometry({{50, 50, 50, 50}}, {108, 112});
    EXPECT_EQ(level.candles[0].body, QRectF(25, 106, 58, 1.2));
}

// ---- the page ------------------------------------------------------------------------------------

// A conversation list that the test sets by hand.
class ScriptedConversations : public im::ImConversationsNotifier
{
public:
    QCoro::Task<QList<im::ImConversation>> build() override { co_return QList<im::ImConversation>{}; }
    void set(state::AsyncValue<QList<im::ImConversation>> value) { setState(std::move(value)); }
};

QList<im::ImConversation> conversationsWithUnread(std::initializer_list<qint64> counts)
{
    QList<im::ImConversation> list;
    qint64 id = 100;
    for (qint64 count : counts) {
        im::ImConversation conversation;
        conversation.id = ++id;
        conversation.unreadCount = count;
        list.append(conversation);
    }
    return list;
}

// The application's route table (signed in) with the home dashboard and stand-ins for the rest.
class HomeDashboardTest : public ::testing::Test
{
protected:
    HomeDashboardTest()
        : router(app::makeAppRouteResolver([] { return app::SessionState::signedIn; }), "/")
    {
        container.overrideWith(im::imConversationsProvider, state::AsyncNotifierProvider<im::ImConversationsNotifier>(
                                                                [] { return std::make_unique<ScriptedConversations>(); }));
        auto registry = std::make_shared<navigation::PageRegistry>();
        registerHomePages(*registry, &app::MainShellNavigation::push);
        view = std::make_unique<navigation::NavigatorView>(router, app::makeAppPageFactory(container, registry));
        view->resize(414, 736);
        view->show();
        settle();
    }

    HomePage *home() const { return qobject_cast<HomePage *>(view->currentPage()); }

    QStringList paths() const
    {
        QStringList result;
        for (const auto *entry : router.entries())
            result.append(entry->location);
        return result;
    }

    void setConversations(state::AsyncValue<QList<im::ImConversation>> value)
    {
        static_cast<ScriptedConversations &>(container.notifier(im::imConversationsProvider)).set(std::move(value));
    }

    // Lets the deferred badge step run, and whatever else a change or a click queued.
    static void settle() { ASSERT_TRUE(velmora::testing::runQueuedTurns()); }

    state::ProviderContainer container;
    navigation::AppRouter router;
    std::unique_ptr<navigation::NavigatorView> view;
};

TEST_F(HomeDashboardTest, EveryCardAndRowPushesItsLocation)
{
    const struct
    {
        const char *control;
        const char *location;
    } targets[] = {
        {"homeProfile", "/profile"},
        {"homeBell", "/messages"},
        {"homeKline", "/finance"},
        {"homeNewsDashboard", "/finance"},
        {"homeNews:1", "/finance"},
        {"homeNews:2", "/finance"},
        {"homeNews:3", "/finance"},
        {"homeNews:4", "/finance"},
        {"homeShortcut:1", "/finance"},
        {"homeShortcut:2", "/finance/contract/latest"},
        {"homeShortcut:3", "/finance/report"},
        {"homeShortcut:4", "/finance/portfolio"},
        {"homeMeetingBanner", "/meeting"},
        {"homeOverview:1", "/contracts"},
        {"homeOverview:2", "/meeting"},
        {"homeOverview:3", "/messages"},
        {"homeOverview:4", "/evidence"},
        {"homeNegotiationsViewAll", "/negotiations"},
        {"homeContractProgress", "/contracts"},
    };
    for (const auto &target : targets) {
        SCOPED_TRACE(target.control);
        HomePage *page = home();
        ASSERT_NE(page, nullptr);
        auto *control = page->findChild<QWidget *>(QString::fromLatin1(target.control));
        ASSERT_NE(control, nullptr);
        page->scrollArea()->ensureWidgetVisible(control);
        QTest::mouseClick(control, Qt::LeftButton, {}, control->rect().center());
        ASSERT_TRUE(QTest::qWaitFor([&] { return paths().size() == 2; }, 2000));
        EXPECT_EQ(paths(), (QStringList{u"/"_s, QString::fromLatin1(target.location)}));
        router.pop();
        ASSERT_TRUE(QTest::qWaitFor([&] { return paths() == QStringList{u"/"_s} && home(); }, 2000));
    }
}

// The bar shows the place that is shown: home when the home page is, before and after a tap on another
// place and after the user comes back from it, whichever place that was.
TEST_F(HomeDashboardTest, TheBottomNavigationOpensTheMainPlacesAndShowsHomeOnTheHomePage)
{
    const char *places[] = {"/", "/matching", "/im", "/meeting", "/evidence"};
    // The places the bar marks selected, as it paints them: the indicator behind the filled icon.
    const auto selected = [&] {
        QList<int> marked;
        design::AppBottomNavBar *bar = home()->bottomNav();
        for (int index = 0; index < design::AppBottomNavBar::kDestinationCount; ++index) {
            const design::AppBottomNavBar::Destination shown = bar->destination(index);
            if (shown.indicator || !shown.outlined)
                marked.append(index);
        }
        return marked;
    };
    EXPECT_EQ(selected(), QList<int>{0});
    for (int index = 0; index < 5; ++index) {
        SCOPED_TRACE(index);
        design::AppBottomNavBar *bar = home()->bottomNav();
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->destinationRect(index).center());
        if (index == 0) {
            settle();
            EXPECT_EQ(paths(), QStringList{u"/"_s}); // home opens nothing
        } else {
            ASSERT_TRUE(QTest::qWaitFor([&] { return paths().size() == 2; }, 2000));
            EXPECT_EQ(paths().last(), QString::fromLatin1(places[index]));
            router.pop();
            ASSERT_TRUE(QTest::qWaitFor([&] { return paths().size() == 1; }, 2000));
        }
        settle();
        EXPECT_EQ(selected(), QList<int>{0}) << "back on the home page";
    }
}

TEST_F(HomeDashboardTest, TheBadgeSumsTheUnreadCountsOfTheList)
{
    using Value = state::AsyncValue<QList<im::ImConversation>>;
    const struct
    {
        const char *name;
        Value value;
        int total;
        const char *badge;
    } cases[] = {
        {"some unread", Value::data(conversationsWithUnread({3, 4})), 7, "7"},
        {"loading", Value::loading(), 0, ""},
        {"ninety-nine", Value::data(conversationsWithUnread({90, 9})), 99, "99"},
        {"failed", Value::error(std::make_exception_ptr(std::runtime_error("down"))), 0, ""},
        {"a hundred", Value::data(conversationsWithUnread({60, 40})), 100, "99+"},
        {"empty", Value::data({}), 0, ""},
        {"negative counts as zero", Value::data(conversationsWithUnread({-5, 7, 0})), 7, "7"},
        {"failed after a list", Value::error(std::make_exception_ptr(std::runtime_error("down")),
                                             conversationsWithUnread({9})), 0, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        setConversations(c.value);
        ASSERT_TRUE(QTest::qWaitFor([&] { return home()->unreadTotal() == c.total; }, 2000));
        EXPECT_EQ(home()->bottomNav()->imUnreadCount(), c.total);
        EXPECT_EQ(home()->bottomNav()->imBadgeText(), QString::fromLatin1(c.badge));
    }
}

TEST_F(HomeDashboardTest, AnUnchangedSumDoesNotRebuildTheBar)
{
    setConversations(state::AsyncValue<QList<im::ImConversation>>::data(conversationsWithUnread({50, 49})));
    ASSERT_TRUE(QTest::qWaitFor([&] { return home()->unreadTotal() == 99; }, 2000));
    const QPointer<design::AppBottomNavBar> bar = home()->bottomNav();
    setConversations(state::AsyncValue<QList<im::ImConversation>>::data(conversationsWithUnread({49, 50, 0})));
    settle();
    EXPECT_EQ(home()->bottomNav(), bar.data());
    EXPECT_TRUE(bar);
    setConversations(state::AsyncValue<QList<im::ImConversation>>::data(conversationsWithUnread({49, 51})));
    ASSERT_TRUE(QTest::qWaitFor([&] { return home()->unreadTotal() == 100; }, 2000));
    EXPECT_NE(home()->bottomNav(), bar.data());
}

TEST_F(HomeDashboardTest, APageClosedBeforeTheDeferredStepIgnoresIt)
{
    HomePage *page = home();
    setConversations(state::AsyncValue<QList<im::ImConversation>>::data(conversationsWithUnread({5})));
    page->closePage(); // before the deferred step runs
    settle();
    EXPECT_EQ(page->unreadTotal(), 0);
    EXPECT_EQ(page->bottomNav()->imUnreadCount(), 0);
}

TEST_F(HomeDashboardTest, PullToRefreshSpinsForAMomentAndKeepsTheContent)
{
    HomePage *page = home();
    QWidget *content = page->scrollArea()->widget();
    QElapsedTimer elapsed;
    elapsed.start();
    async::fireAndForget(page->pullToRefresh()->refresh(), "test");
    EXPECT_TRUE(page->pullToRefresh()->isRefreshing());
    ASSERT_TRUE(QTest::qWaitFor([page] { return !page->pullToRefresh()->isRefreshing(); }, 3000));
    EXPECT_GE(elapsed.elapsed(), 390);
    EXPECT_EQ(page->scrollArea()->widget(), content);
}

TEST_F(HomeDashboardTest, AShortWindowStillScrollsTheLastSectionIntoView)
{
    view->resize(414, 320);
    settle();
    QScrollArea *scroll = home()->scrollArea();
    QScrollBar *bar = scroll->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    bar->setValue(bar->maximum());
    settle();
    auto *footer = home()->findChild<QWidget *>(u"homeAttestationFooter"_s);
    ASSERT_NE(footer, nullptr);
    const QRect inViewport(footer->mapTo(scroll->viewport(), QPoint(0, 0)), footer->size());
    EXPECT_TRUE(scroll->viewport()->rect().contains(inViewport));
}

TEST_F(HomeDashboardTest, AChangeOfLanguageSetsTheTextsAgainInPlace)
{
    const auto language = [](const char *tag) {
        return &l10n::setActiveLocalizations(l10n::lookupAppLocalizations(l10n::AppLocale::parse(QString::fromLatin1(tag))));
    };
    const l10n::AppLocalizations *before = language("zh");
    auto labels = [this] {
        QStringList texts;
        for (auto *label : home()->findChildren<design::StyledLabel *>())
            texts.append(label->text());
        return texts;
    };
    home()->retranslate();
    EXPECT_TRUE(labels().contains(u"K 线行情预览"_s));
    const QPointer<QWidget> content = home()->scrollArea()->widget();
    home()->scrollArea()->verticalScrollBar()->setValue(200);

    language("en");
    home()->retranslate();
    EXPECT_TRUE(labels().contains(u"Candlestick preview"_s));
    EXPECT_TRUE(labels().contains(u"VERITRACE POWERED"_s));
    EXPECT_FALSE(labels().contains(u"K 线行情预览"_s));
    EXPECT_EQ(home()->scrollArea()->widget(), content.data()); // nothing rebuilt
    EXPECT_EQ(home()->scrollArea()->verticalScrollBar()->value(), 200);
    l10n::setActiveLocalizations(*before);
}

TEST_F(HomeDashboardTest, TheMarketPreviewDrawsTheSharedCandles)
{
    FinanceCandlestickChart *chart = home()->klinePreview()->chart();
    EXPECT_EQ(chart->height(), 128);
    ASSERT_EQ(chart->geometry().candles.size(), 40);
    EXPECT_EQ(chart->geometry().candles, candlestickGeometry(sharedDemoFinanceCandles(), chart->size()).candles);
}

} // namespace
} // namespace velmora::workspace
