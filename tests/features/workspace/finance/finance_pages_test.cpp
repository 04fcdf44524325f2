/*
 * Drives the finance pages with clicks, keys and slider moves on widgets found by object name,
 * then reads back label texts, page state and the recorded notices. The fixture's show() puts a
 * page on the canvas and deletes the one before it, and settle() runs queued work before the
 * result is checked. Translated texts are expected in Chinese until a test calls useLanguage,
 * because the fixture starts in zh. Where a test needs other data, it overrides the provider
 * before it builds the page. The route test does without the fixture and reaches the pages through
 * the router, the page factory and the navigator view.
 */
#include "app/app_pages.h"
#include "app/app_routes.h"
#include "core/async/fire_and_forget.h"
#include "core/navigation/app_router.h"
#include "core/navigation/navigator_view.h"
#include "core/navigation/page_registry.h"
#include "features/workspace/finance/finance_pages.h"
#include "design_system/components/finance_blocks.h"
#include "design_system/components/selection_controls.h"
#include "design_system/components/styled_label.h"
#include "design_system/components/theme_button.h"
#include "design_system/components/value_slider.h"
#include "features/workspace/application/finance_providers.h"
#include "features/workspace/finance/contract_fin_analysis_page.h"
#include "features/workspace/finance/finance_dashboard_page.h"
#include "features/workspace/finance/finance_side_pages.h"
#include "features/workspace/kit/label_value_tile.h"
#include "finance_page_fixture.h"

#include <QLineEdit>
#include <QSlider>

using namespace Qt::StringLiterals;

namespace velmora::workspace {
namespace {

// Reads the quote names from the object names of the rows that show: the prefix "financeQuote:"
// has 13 characters, so "financeQuote:SOFR" gives "SOFR". Its colon keeps out the inner
// "financeQuoteChange" labels. isVisibleTo(page) skips rows that are hidden, or sit in something
// hidden, below the page.
QStringList quoteLabels(QWidget *page)
{
    QStringList labels;
    for (QWidget *row : page->findChildren<QWidget *>()) {
        if (row->objectName().startsWith(u"financeQuote:") && row->isVisibleTo(page))
            labels.append(row->objectName().mid(13));
    }
    return labels;
}

// Works like quoteLabels but picks the rows by type, so no prefix test is needed.
// "financeRiskRow:" has 15 characters, and what follows it is the alert's text.
QStringList riskRows(QWidget *page)
{
    QStringList rows;
    for (QWidget *row : page->findChildren<design::FinanceRiskRow *>()) {
        if (row->isVisibleTo(page))
            rows.append(row->objectName().mid(15));
    }
    return rows;
}

class FinanceDashboardPageTest : public FinancePageFixture
{
};

TEST_F(FinanceDashboardPageTest, TabsFollowAndTheHighOnlyFilter)
{
    auto *dashboard = show(std::make_unique<FinanceDashboardPage>(container));
    EXPECT_EQ(quoteLabels(dashboard), (QStringList{u"USD/CNY"_s, u"EUR/USD"_s, u"USD/JPY"_s}));

    auto *tabs = find<design::SegmentedButton>(u"financeTabs"_s);
    // The tabs are one widget, so the position of the click decides the segment; the centre of
    // segment 2 selects the third tab.
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->segmentRect(2).center());
    settle();
    EXPECT_EQ(dashboard->selectedTab(), 2);
    EXPECT_EQ(quoteLabels(dashboard), (QStringList{u"US 10Y"_s, u"CN 10Y"_s, u"SOFR"_s}));
    auto *sofr = find(u"financeQuote:SOFR"_s)->findChild<design::StyledLabel *>(u"financeQuoteChange"_s);
    ASSERT_NE(sofr, nullptr);
    EXPECT_EQ(sofr->text(), u"flat");
    // A change that reads "flat" is expected in the red, not in a neutral colour. QColor made from
    // a plain number ignores the alpha byte, so both expected colours are opaque.
    EXPECT_EQ(sofr->style().color, QColor(0xFFD32F2F));
    auto *tenYear = find(u"financeQuote:US 10Y"_s)->findChild<design::StyledLabel *>(u"financeQuoteChange"_s);
    EXPECT_EQ(tenYear->style().color, QColor(0xFF388E3C));

    auto *follow = find<design::ThemeButton>(u"financeFollow"_s);
    EXPECT_EQ(follow->text(), u"关注");
    QTest::mouseClick(follow, Qt::LeftButton);
    // There is no settle() before this check, so the state and the button's text have to change
    // within the click itself.
    EXPECT_TRUE(dashboard->isFollowing());
    EXPECT_EQ(follow->text(), u"已关注");

    EXPECT_EQ(riskRows(dashboard).size(), 3);
    find<QAbstractButton>(u"financeHighOnly"_s)->click();
    settle();
    EXPECT_TRUE(dashboard->isHighRiskOnly());
    EXPECT_EQ(riskRows(dashboard), QStringList{u"USD settlement threshold exceeded by 3.4%"_s});

    // Refresh only says so: the switches and the values stay.
    find<QAbstractButton>(u"financeRefresh"_s)->click();
    // This is read straight after the click, so the messenger has to make the message current at
    // once; last() needs a list that is not empty.
    EXPECT_EQ(notices.last(), u"刚刚更新");
    EXPECT_EQ(dashboard->selectedTab(), 2);
    EXPECT_TRUE(dashboard->isFollowing());
    EXPECT_TRUE(dashboard->isHighRiskOnly());
    EXPECT_EQ(quoteLabels(dashboard).last(), u"SOFR");

    // A change of language keeps them too.
    useLanguage("en");
    // The pointers follow and tabs are used again below, so retranslate() has to update these
    // widgets in place and not build new ones.
    dashboard->retranslate();
    settle();
    EXPECT_EQ(follow->text(), u"Following");
    EXPECT_EQ(tabs->labels(), (QStringList{u"FX"_s, u"Commodities"_s, u"Rates"_s}));
    EXPECT_EQ(tabs->selected(), 2);
    EXPECT_EQ(riskRows(dashboard).size(), 1);
}

TEST_F(FinanceDashboardPageTest, RiskRowsNoticesAndTheEmptyFilter)
{
    FinanceDashboardData data = FinanceDashboardData::demo();
    // Neither level counts as high: both rows show in the given order without the filter, and none
    // is left with it, which brings up the empty text. The provider's lambda holds its own copy of
    // the data.
    data.riskAlerts = {{u"critical"_s, u"An unknown level"_s}, {u"medium"_s, u"Rating changed"_s}};
    container.overrideWith(financeDashboardProvider, state::Provider<FinanceDashboardData>([data](state::Ref) { return data; }));
    auto *dashboard = show(std::make_unique<FinanceDashboardPage>(container));
    EXPECT_EQ(riskRows(dashboard), (QStringList{u"An unknown level"_s, u"Rating changed"_s}));
    auto *row = find<design::FinanceRiskRow>(u"financeRiskRow:An unknown level"_s);
    row->actionButton()->click();
    EXPECT_EQ(notices.last(), u"查看详情（演示）");

    find<QAbstractButton>(u"financeHighOnly"_s)->click();
    settle();
    EXPECT_TRUE(riskRows(dashboard).isEmpty());
    auto *empty = find<design::StyledLabel>(u"financeRiskEmpty"_s);
    EXPECT_EQ(empty->text(), u"当前暂无高危风险。");

    // Only riskAlerts was replaced, so the briefings are still those of demo(). The notice is the
    // briefing's own title, untranslated, with the Chinese suffix.
    QTest::mouseClick(find(u"financeBriefing:Fed minutes suggest delayed rate cuts"_s), Qt::LeftButton);
    EXPECT_EQ(notices.last(), u"Fed minutes suggest delayed rate cuts（演示）");
}

class ContractFinAnalysisPageTest : public FinancePageFixture
{
protected:
    // Looks the label up in the current page at each call, so it gives the text shown at that
    // moment, also after show() has replaced the page.
    QString metric(const char *name) const { return find<design::StyledLabel>(QString::fromLatin1(name))->text(); }
};

TEST_F(ContractFinAnalysisPageTest, TheMetricsFollowTheSlidersAndTheScenario)
{
    show(std::make_unique<ContractFinAnalysisPage>(container, u"A-8821"_s));
    EXPECT_EQ(find<design::StyledLabel>(u"analysisSnapshotLine"_s)->text(), u"ID: A-8821  |  USD 1,000,000  |  90 days");
    EXPECT_EQ(metric("analysisThresholdText"), u"汇率波动阈值: ±3.0%");
    EXPECT_EQ(metric("analysisRateText"), u"折现率: 8.0%");
    EXPECT_EQ(metric("analysisRoi"), u"8.45%");
    EXPECT_EQ(metric("analysisBreachCost"), u"$120000");
    EXPECT_EQ(metric("analysisCashPressure"), u"67/100");

    // The sliders count whole steps, not values. The numbers here fit a threshold of 1 + 0.5 ×
    // step (1 gives 1.5, 14 gives 8) and a rate of 5 + 0.5 × step (0 gives 5, 18 gives 14).
    find<QSlider>(u"analysisThreshold"_s)->setValue(1); // 1.5
    find<QSlider>(u"analysisRate"_s)->setValue(0);      // 5.0
    EXPECT_EQ(metric("analysisCashPressure"), u"57/100");
    find<QSlider>(u"analysisThreshold"_s)->setValue(14); // 8
    find<QSlider>(u"analysisRate"_s)->setValue(18);      // 14
    EXPECT_EQ(metric("analysisBreachCost"), u"$560000");
    EXPECT_EQ(metric("analysisCashPressure"), u"94/100");
    auto *scenario = find<design::SegmentedButton>(u"analysisScenario"_s);
    // The sliders still stand at 8 and 14, so the 4.80% below belongs to this mix and not to the
    // default inputs.
    QTest::mouseClick(scenario, Qt::LeftButton, {}, scenario->segmentRect(1).center());
    EXPECT_EQ(metric("analysisRoi"), u"4.80%");
    // The metrics have already followed each change, so recalculating must leave the figure as it
    // is.
    find<QAbstractButton>(u"analysisRecalculate"_s)->click();
    EXPECT_EQ(metric("analysisRoi"), u"4.80%");
}

TEST_F(ContractFinAnalysisPageTest, TheSnapshotShowsAnyIdAsGiven)
{
    // With chained QString::arg calls, a "%1" that came in with the id would be filled by a later
    // argument. These ids show that the line takes the id literally, and the expected text is
    // joined with + for the same reason.
    for (const QString id : {u"90%1"_s, u"%1%2%3"_s, u"a b|c"_s}) {
        SCOPED_TRACE(id.toStdString());
        show(std::make_unique<ContractFinAnalysisPage>(container, id));
        EXPECT_EQ(find<design::StyledLabel>(u"analysisSnapshotLine"_s)->text(),
                  u"ID: "_s + id + u"  |  USD 1,000,000  |  90 days"_s);
    }
}

TEST_F(ContractFinAnalysisPageTest, ThePageSlidersLabelTheirValuesAndTheSheetsDoNot)
{
    show(std::make_unique<ContractFinAnalysisPage>(container, u"latest"_s));
    auto *threshold = find<design::ValueSlider>(u"analysisThreshold"_s);
    auto *rate = find<design::ValueSlider>(u"analysisRate"_s);
    // The label gives the value with one decimal and not the slider's step: step 1 reads "1.5" and
    // step 18 of the rate reads "14.0".
    EXPECT_EQ(threshold->valueLabel(), u"3.0"_s);
    EXPECT_EQ(rate->valueLabel(), u"8.0"_s);
    threshold->setValue(1);
    rate->setValue(18);
    EXPECT_EQ(threshold->valueLabel(), u"1.5"_s);
    EXPECT_EQ(rate->valueLabel(), u"14.0"_s);

    // Held, the thumb shows its label above it; let go, the label goes.
    threshold->setSliderDown(true);
    // QAbstractSlider emits this signal by itself when setSliderDown changes the state, so the
    // bubble has to cope with hearing it twice; the same goes for the release below.
    emit threshold->sliderPressed();
    ASSERT_NE(threshold->valueBubble(), nullptr);
    EXPECT_TRUE(threshold->valueBubble()->isVisible());
    // geometry() is relative to the bubble's parent while the slider is mapped to root, so the
    // comparison relies on the bubble being placed in root's coordinates. Its lower edge must lie
    // above the slider's middle line.
    EXPECT_LT(threshold->valueBubble()->geometry().bottom(), threshold->mapTo(&root, QPoint(0, 0)).y() + threshold->height() / 2);
    threshold->setSliderDown(false);
    emit threshold->sliderReleased();
    EXPECT_FALSE(threshold->valueBubble()->isVisible());

    find<QAbstractButton>(u"analysisTune"_s)->click();
    auto *sheetThreshold = inModal<design::ValueSlider>(u"analysisSheetThreshold"_s);
    ASSERT_NE(sheetThreshold, nullptr);
    EXPECT_TRUE(sheetThreshold->valueLabel().isEmpty());
    host->handleBack();
    ASSERT_TRUE(waitForModalsClosed());
}

TEST_F(ContractFinAnalysisPageTest, TheSheetAppliesOnlyOnSave)
{
    auto *analysis = show(std::make_unique<ContractFinAnalysisPage>(container, u"latest"_s));
    const ContractAnalysisInputs initial = analysis->inputs();

    // Moved, then dismissed: nothing changes.
    find<QAbstractButton>(u"analysisTune"_s)->click();
    // inModal waits up to two seconds for the sheet to open. The sheet's sliders have names of
    // their own, so moving them here does not touch the page's sliders directly.
    QSlider *threshold = inModal<QSlider>(u"analysisSheetThreshold"_s);
    ASSERT_NE(threshold, nullptr);
    threshold->setValue(10);
    inModal<QSlider>(u"analysisSheetRate"_s)->setValue(2);
    host->handleBack(); // dismissed as by the back action
    // The first sheet has to be gone before the next one opens: inModal takes the top content as
    // soon as the count is above zero and could otherwise pick the sheet that is closing.
    ASSERT_TRUE(waitForModalsClosed());
    EXPECT_EQ(analysis->inputs(), initial);
    EXPECT_EQ(metric("analysisRoi"), u"8.45%");

    // Moved, then saved: all three at once.
    find<QAbstractButton>(u"analysisTune"_s)->click();
    inModal<QSlider>(u"analysisSheetThreshold"_s)->setValue(1);
    inModal<QSlider>(u"analysisSheetRate"_s)->setValue(0);
    auto *scenario = inModal<design::SegmentedButton>(u"analysisSheetScenario"_s);
    QTest::mouseClick(scenario, Qt::LeftButton, {}, scenario->segmentRect(2).center());
    inModal<QAbstractButton>(u"analysisSheetSave"_s)->click();
    ASSERT_TRUE(waitForModalsClosed());
    settle();
    // Scenario 2, threshold 1.5 (step 1) and rate 5.0 (step 0) arrive together, and the page's own
    // threshold slider has to move to step 1 as well.
    EXPECT_EQ(analysis->inputs(), (ContractAnalysisInputs{2, 1.5, 5.0}));
    EXPECT_EQ(metric("analysisCashPressure"), u"57/100");
    EXPECT_EQ(metric("analysisRoi"), u"11.65%");
    EXPECT_EQ(find<QSlider>(u"analysisThreshold"_s)->value(), 1);
}

TEST_F(ContractFinAnalysisPageTest, WriteBackConfirmsThenShowsTheNotice)
{
    show(std::make_unique<ContractFinAnalysisPage>(container, u"latest"_s));
    // The second field is the total of notices so far, not the number each answer adds, so the
    // order matters: cancel leaves 0, then confirm makes it 1.
    const struct
    {
        const char *answer;
        qsizetype notices;
    } cases[] = {{"confirmDialogCancel", 0}, {"confirmDialogConfirm", 1}};
    for (const auto &c : cases) {
        find<QAbstractButton>(u"analysisWriteBack"_s)->click();
        auto *answer = inModal<QAbstractButton>(QString::fromLatin1(c.answer));
        ASSERT_NE(answer, nullptr);
        answer->click();
        ASSERT_TRUE(waitForModalsClosed());
        settle();
        EXPECT_EQ(notices.size(), c.notices) << c.answer;
    }
    EXPECT_EQ(notices.last(), u"已完成回写（演示）。");

    // The page gone before the answer: nothing is shown.
    find<QAbstractButton>(u"analysisWriteBack"_s)->click();
    auto *confirm = inModal<QAbstractButton>(u"confirmDialogConfirm"_s);
    ASSERT_NE(confirm, nullptr);
    // The dialog belongs to the modal host and outlives the page, so its button can still be
    // clicked. The answer then must not reach the deleted page, and the count stays at the 1 from
    // the confirmed case above.
    page.reset();
    confirm->click();
    ASSERT_TRUE(waitForModalsClosed());
    settle();
    EXPECT_EQ(notices.size(), 1);
}

class FinanceSidePagesTest : public FinancePageFixture
{
};

TEST_F(FinanceSidePagesTest, PortfolioShowsEightMetricsAndDashesForMissingKeys)
{
    // Reads the tiles in the order of metricKeys() and looks them up in the current page, so the
    // same lambda serves the second page below.
    auto values = [this] {
        QStringList shown;
        for (const auto &[key, label] : PortfolioMonitorPage::metricKeys())
            shown.append(find<LabelValueTile>(u"portfolioMetric:"_s + key)->valueView()->text());
        return shown;
    };
    show(std::make_unique<PortfolioMonitorPage>(container));
    EXPECT_EQ(values(), (QStringList{u"12"_s, u"USD 8.9M"_s, u"Medium"_s, u"CNY 540K"_s, u"+8.2%"_s, u"CNY 102K"_s,
                                     u"-3.4%"_s, u"1.67"_s}));
    // Tiles are named by the data's English key, while the label they show is translated.
    EXPECT_EQ(find<LabelValueTile>(u"portfolioMetric:VaR (95%)"_s)->labelView()->text(), u"VaR（95%）");
    QTest::keyClicks(find<QWidget>(u"portfolioSearch"_s)->findChild<QLineEdit *>(), u"SLA"_s);
    EXPECT_EQ(values().first(), u"12"); // typing changes nothing

    PortfolioData data = PortfolioData::demo();
    // With the third entry gone, its tile must stay in place and show "--", so the values after it
    // do not move up.
    data.summary.removeAt(2); // "Avg risk"
    state::ProviderContainer fresh;
    fresh.overrideWith(financePortfolioProvider, state::Provider<PortfolioData>([data](state::Ref) { return data; }));
    show(std::make_unique<PortfolioMonitorPage>(fresh));
    EXPECT_EQ(values(), (QStringList{u"12"_s, u"USD 8.9M"_s, u"--"_s, u"CNY 540K"_s, u"+8.2%"_s, u"CNY 102K"_s,
                                     u"-3.4%"_s, u"1.67"_s}));
    // The page was built on fresh, which is destroyed at the end of this body, before the
    // fixture's destructor would delete the page. The page therefore has to go first.
    page.reset();
}

TEST_F(FinanceSidePagesTest, ReportStartsFromItsDefaultsAndEveryButtonIsADemo)
{
    auto *report = show(std::make_unique<AiReportGeneratePage>(container));
    EXPECT_EQ(report->reportType(), 0);
    EXPECT_EQ(report->options(), (QList<bool>{true, true, false, true}));
    auto *type = find<design::SegmentedButton>(u"reportType"_s);
    QTest::mouseClick(type, Qt::LeftButton, {}, type->segmentRect(2).center());
    // One click on each option turns every default around: true, true, false, true becomes false,
    // false, true, false.
    for (int i = 0; i < 4; ++i)
        find<QAbstractButton>(u"reportOption:%1"_s.arg(i))->click();
    EXPECT_EQ(report->reportType(), 2);
    EXPECT_EQ(report->options(), (QList<bool>{false, false, true, false}));

    const struct
    {
        const char *button;
        const char16_t *zh;
    } buttons[] = {{"reportPreview", u"生成预览（演示）"}, {"reportPdf", u"下载 PDF（演示）"},
                   {"reportShare", u"分享报告（演示）"}, {"reportAnchor", u"维证存证（演示）"}};
    for (const auto &button : buttons) {
        find<QAbstractButton>(QString::fromLatin1(button.button))->click();
        EXPECT_EQ(notices.last(), QString::fromUtf16(button.zh));
    }
    // The page is not retranslated here, so the notice has to take its text from the language
    // active at the moment of the click.
    useLanguage("en");
    find<QAbstractButton>(u"reportPreview"_s)->click();
    EXPECT_EQ(notices.last(), u"Generate preview (demo)");

    // Reopened: the defaults again.
    report = show(std::make_unique<AiReportGeneratePage>(container));
    // From here report points to the new page; show() has deleted the old one along with its
    // changed choices.
    EXPECT_EQ(report->reportType(), 0);
    EXPECT_EQ(report->options(), (QList<bool>{true, true, false, true}));
}

TEST_F(FinanceSidePagesTest, TheAssistantIsInert)
{
    show(std::make_unique<AiFinAssistantPage>(container));
    EXPECT_EQ(page->findChildren<QWidget *>(u"assistantBubble"_s).size(), 3);
    auto *question = find<QLineEdit>(u"assistantQuestion"_s);
    QTest::keyClicks(question, u"FX risk?"_s);
    QTest::keyClick(question, Qt::Key_Return);
    // Runs whatever the Return key may have queued, so a late answer would be counted in the check
    // below.
    settle();
    EXPECT_EQ(page->findChildren<QWidget *>(u"assistantBubble"_s).size(), 3);
    EXPECT_TRUE(notices.isEmpty());
    // The canvas is 414 wide, so the limit of 320 has to come from the bubbles and not from a lack
    // of room.
    for (QWidget *bubble : page->findChildren<QWidget *>(u"assistantBubble"_s))
        EXPECT_LE(bubble->width(), 320);
}

TEST(FinanceRoutesTest, EachFinanceLocationBuildsItsPage)
{
    // Locals are destroyed in reverse order, so the view goes before the registry, the router and
    // the container it was built from.
    state::ProviderContainer container;
    navigation::AppRouter router(app::makeAppRouteResolver([] { return app::SessionState::signedIn; }), "/finance");
    auto registry = std::make_shared<navigation::PageRegistry>();
    registerFinancePages(*registry);
    navigation::NavigatorView view(router, app::makeAppPageFactory(container, registry));
    // inherits() compares with the class name in the meta-object, so the page names have to be
    // written with their namespaces.
    const struct
    {
        const char *location;
        const char *page;
    } routes[] = {{"/finance", "velmora::workspace::FinanceDashboardPage"},
                  {"/finance/contract/latest", "velmora::workspace::ContractFinAnalysisPage"},
                  {"/finance/contract/A%2F1", "velmora::workspace::ContractFinAnalysisPage"},
                  {"/finance/report", "velmora::workspace::AiReportGeneratePage"},
                  {"/finance/portfolio", "velmora::workspace::PortfolioMonitorPage"},
                  {"/finance/assistant", "velmora::workspace::AiFinAssistantPage"}};
    for (const auto &route : routes) {
        router.go(QString::fromLatin1(route.location));
        ASSERT_TRUE(QTest::qWaitFor([&] { return view.currentPage() && view.currentPage()->inherits(route.page); }, 2000))
            << route.location;
    }
    // The encoded slash stays inside one path segment, so the location still matches the contract
    // route, and the page receives the id decoded: "A%2F1" becomes "A/1".
    router.go(u"/finance/contract/A%2F1"_s);
    ASSERT_TRUE(QTest::qWaitFor([&] { return qobject_cast<ContractFinAnalysisPage *>(view.currentPage()); }, 2000));
    EXPECT_EQ(qobject_cast<ContractFinAnalysisPage *>(view.currentPage())->contractId(), u"A/1");
}

// With VELMORA_SCREENSHOT_DIR set, saves the dashboard and the analysis page in both languages.
TEST_F(FinanceSidePagesTest, Screenshots)
{
    const QString dir = qEnvironmentVariable("VELMORA_SCREENSHOT_DIR");
    if (dir.isEmpty())
        GTEST_SKIP() << "VELMORA_SCREENSHOT_DIR is not set";
    // grab() paints root with its children, so root gets a filled background of its own for the
    // places a page leaves bare.
    root.setAutoFillBackground(true);
    QPalette palette = root.palette();
    palette.setColor(QPalette::Window, QColor(0xFFF7F8FA));
    root.setPalette(palette);
    for (const char *language : {"zh", "en"}) {
        // The language is set before the pages are built, so they need no retranslate().
        useLanguage(language);
        show(std::make_unique<FinanceDashboardPage>(container));
        QTest::qWait(50);
        // The two-argument arg() fills both places in one pass, giving for example
        // "finance-dashboard-zh.png" in dir. save() does not create the directory, so it must
        // already exist or the test fails.
        ASSERT_TRUE(root.grab().save(u"%1/finance-dashboard-%2.png"_s.arg(dir, QString::fromLatin1(language))));
        show(std::make_unique<ContractFinAnalysisPage>(container, u"latest"_s));
        QTest::qWait(50);
        ASSERT_TRUE(root.grab().save(u"%1/finance-analysis-%2.png"_s.arg(dir, QString::fromLatin1(language))));
    }
}

} // namespace
} // namespace velmora::workspace
