/*
 * Builds the finance entry page once in the constructor and afterwards redraws small parts of it
 * in place. The tab, follow and high-only handlers first store the new choice in a member and then
 * call the matching show function, which reads that member back. Quote and risk rows come from
 * m_data, the copy taken at construction, and their columns are emptied before being refilled.
 * Text bindings set the translated labels and also run showFollowing and showRisks, so the widgets
 * those functions use must exist before the binding is made.
 */
#include "features/workspace/finance/finance_dashboard_page.h"

#include "design_system/components/app_snack_bar.h"
#include "design_system/components/chart_placeholders.h"
#include "design_system/components/demo_ui_feedback.h"
#include "design_system/components/finance_blocks.h"
#include "design_system/components/icon_button.h"
#include "design_system/components/selection_controls.h"
#include "design_system/components/styled_label.h"
#include "design_system/components/theme_button.h"
#include "design_system/components/wrap_layout.h"
#include "design_system/theme/app_theme.h"
#include "features/workspace/application/finance_providers.h"
#include "features/workspace/finance/finance_rules.h"
#include "features/workspace/kit/chip_row.h"
#include "screen_kit/push_location.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace velmora::workspace {
namespace {

// Removes and deletes what a column shows (after the current event, as a tap may come from inside).
void clearColumn(QVBoxLayout *column)
{
    // takeAt gives up ownership of the layout item and returns null once the column is empty,
    // which ends the loop. An item without a widget, such as spacing, is simply deleted.
    while (QLayoutItem *item = column->takeAt(0)) {
        if (QWidget *widget = item->widget()) {
            // Deletion waits for the event loop, and until then the old row is still a child of
            // the card. Hiding it now keeps it from being painted along with the rows that replace
            // it.
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
}

// Builds one market row without a parent; adding it to the laid-out column gives it one, and with
// it an owner. The label takes the spare width, which pushes value and change to the right edge.
QWidget *quoteRow(const MarketQuote &quote)
{
    const design::AppTheme &theme = design::currentTheme();
    auto *row = new QWidget;
    row->setObjectName(u"financeQuote:"_s + quote.label);
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 8);
    line->setSpacing(0);
    auto *label = new design::StyledLabel(quote.label, theme.text.bodyMedium.withColor(theme.colors.onSurface), row);
    line->addWidget(label, 1);
    line->addWidget(new design::StyledLabel(quote.value, theme.text.bodyMedium.withColor(theme.colors.onSurface), row));
    line->addSpacing(10);
    auto *change = new design::StyledLabel(
        quote.change, theme.text.bodyMedium.withWeight(700).withColor(financeQuoteChangeColor(quote.change)), row);
    change->setObjectName(u"financeQuoteChange"_s);
    line->addWidget(change);
    return row;
}

} // namespace

// m_data is filled before the body runs and is not assigned again in this class, so a tab or
// filter change redraws from the same snapshot and does not read the provider.
FinanceDashboardPage::FinanceDashboardPage(state::ProviderContainer &container, QWidget *parent)
    : WorkspacePage(container, parent)
    , m_data(scope().read(financeDashboardProvider))
{
    setObjectName(u"FinanceDashboardPage"_s);
    const design::AppTheme &theme = design::currentTheme();

    auto *refresh = new design::IconButton(design::Icon::refresh, theme.colors.onSurface);
    refresh->setObjectName(u"financeRefresh"_s);
    texts().bind([refresh] { refresh->setToolTip(TextPair(u"刷新"_s, u"Refresh"_s).text()); });
    connect(refresh, &QAbstractButton::clicked, this,
            [this] { design::AppSnackBar::show(this, TextPair(u"刚刚更新"_s, u"Updated just now"_s).text()); });
    QVBoxLayout *column = setUpFrame(settingsStyleFrame({u"AI 金融仪表盘"_s, u"AI finance dashboard"_s}, {refresh})).column;

    // KPI tiles: the keys as they are in both languages.
    auto *kpis = new QWidget;
    auto *kpiWrap = new design::WrapLayout(kpis, 8, 8);
    kpiWrap->setContentsMargins(0, 0, 0, 0);
    for (const auto &[name, value] : m_data.kpis)
        kpiWrap->addWidget(new design::FinanceMetricTile(name, value, 156));
    column->addWidget(kpis);
    column->addSpacing(10);

    // The live market panel.
    m_follow = new design::ThemeButton(design::ButtonVariant::text, QString());
    m_follow->setObjectName(u"financeFollow"_s);
    // Flip the flag before redrawing, because showFollowing derives the button text from
    // m_following.
    connect(m_follow, &QAbstractButton::clicked, this, [this] {
        m_following = !m_following;
        showFollowing();
    });
    texts().bind([this] { showFollowing(); });
    auto *market = new QWidget;
    auto *marketColumn = new QVBoxLayout(market);
    marketColumn->setContentsMargins(0, 0, 0, 0);
    marketColumn->setSpacing(0);
    // The labels start empty and are set by the binding below. The callback must not run until
    // m_quotes is assigned further down, since showQuotes empties that layout without a null
    // check.
    m_tabs = new design::SegmentedButton({}, m_tab, [this](int index) {
        m_tab = index;
        showQuotes();
    });
    m_tabs->setObjectName(u"financeTabs"_s);
    texts().bind([this] {
        m_tabs->setLabels({TextPair(u"汇率"_s, u"FX"_s).text(), TextPair(u"大宗商品"_s, u"Commodities"_s).text(),
                           TextPair(u"利率"_s, u"Rates"_s).text()});
    });
    marketColumn->addWidget(m_tabs);
    marketColumn->addSpacing(10);
    marketColumn->addWidget(new design::FinanceSparklineCard(u"Intraday trend"_s, 88,
                                                             std::make_shared<design::FinanceMiniLinePainter>()));
    marketColumn->addSpacing(8);
    // Kept as a layout of its own so that showQuotes can clear the rows without touching the tabs
    // and the sparkline in the same card.
    m_quotes = new QVBoxLayout;
    m_quotes->setSpacing(0);
    marketColumn->addLayout(m_quotes);
    auto *marketCard = new design::FinanceSectionCard(QString(), market, m_follow);
    texts().bind(marketCard->titleLabel(), {u"实时行情面板"_s, u"Live market panel"_s});
    column->addWidget(marketCard);
    // The first fill is a direct call, not a binding: quote rows show their strings as stored in
    // m_data, so there is no translated text to refresh.
    showQuotes();

    // The macro board: fixed rows.
    auto *macro = new QWidget;
    auto *macroColumn = new QVBoxLayout(macro);
    macroColumn->setContentsMargins(0, 0, 0, 0);
    macroColumn->setSpacing(0);
    // These figures are literals, so a change in financeDashboardProvider does not reach them.
    macroColumn->addWidget(new design::FinanceKpiDeltaRow(u"CPI"_s, u"2.1%"_s, u"+0.2%"_s));
    macroColumn->addWidget(new design::FinanceKpiDeltaRow(u"PMI"_s, u"49.8"_s, u"-0.3"_s));
    macroColumn->addWidget(new design::FinanceKpiDeltaRow(u"Base Rate"_s, u"5.25%"_s, u"0"_s));
    auto *macroCard = new design::FinanceSectionCard(QString(), macro);
    texts().bind(macroCard->titleLabel(), {u"宏观看板"_s, u"Macro board"_s});
    column->addWidget(macroCard);

    // Risk alerts with the high-only switch.
    auto *filter = new QWidget;
    auto *filterRow = new QHBoxLayout(filter);
    filterRow->setContentsMargins(0, 0, 0, 0);
    filterRow->setSpacing(6);
    filterRow->addWidget(texts().label({u"高"_s, u"High"_s}, theme.text.labelMedium.withColor(design::onSurfaceVariant()), filter), 0,
                         Qt::AlignVCenter);
    m_highSwitch = new design::AppSwitch(filter);
    m_highSwitch->setObjectName(u"financeHighOnly"_s);
    connect(m_highSwitch, &QAbstractButton::toggled, this, [this](bool on) {
        m_highOnly = on;
        showRisks();
    });
    filterRow->addWidget(m_highSwitch);
    auto *risks = new QWidget;
    m_risks = new QVBoxLayout(risks);
    m_risks->setContentsMargins(0, 0, 0, 0);
    m_risks->setSpacing(0);
    auto *riskCard = new design::FinanceSectionCard(QString(), risks, filter);
    texts().bind(riskCard->titleLabel(), {u"风险预警"_s, u"Risk alerts"_s});
    column->addWidget(riskCard);
    // The constructor has no direct call to showRisks, so the first fill comes through this
    // binding as well. It has to stay after m_risks is created.
    texts().bind([this] { showRisks(); }); // the rows hold nothing but texts

    // AI briefing.
    auto *briefings = new QWidget;
    auto *briefingColumn = new QVBoxLayout(briefings);
    briefingColumn->setContentsMargins(0, 0, 0, 0);
    briefingColumn->setSpacing(0);
    for (const FinanceBriefing &briefing : m_data.briefings) {
        // The title is copied into the callback, which runs long after the loop variable is gone.
        auto *tile = new design::FinanceBriefingTile(briefing.title, briefing.updatedLabel,
                                                     [this, title = briefing.title] { design::DemoUiFeedback::recorded(this, title); });
        tile->setObjectName(u"financeBriefing:"_s + briefing.title);
        briefingColumn->addWidget(tile);
    }
    auto *briefingCard = new design::FinanceSectionCard(QString(), briefings);
    texts().bind(briefingCard->titleLabel(), {u"AI 快讯"_s, u"AI briefing"_s});
    column->addWidget(briefingCard);

    // Quick actions: each pushes its page, so back returns here.
    column->addSpacing(10);
    column->addWidget(texts().label({u"快捷入口"_s, u"Quick actions"_s},
                                    theme.text.titleMedium.withWeight(700).withColor(theme.colors.onSurface)));
    column->addSpacing(8);
    // Static, so the callbacks below can use the list without capturing it and after the
    // constructor has returned. Position links a chip to its path: index 2 is the portfolio
    // monitor and pushes "/finance/portfolio".
    static const QList<QPair<TextPair, QString>> actions = {
        {{u"合同分析"_s, u"Contract analysis"_s}, u"/finance/contract/latest"_s},
        {{u"研报生成"_s, u"Generate report"_s}, u"/finance/report"_s},
        {{u"组合监控"_s, u"Portfolio monitor"_s}, u"/finance/portfolio"_s},
        {{u"AI 助手"_s, u"AI assistant"_s}, u"/finance/assistant"_s},
    };
    // The four empty strings stand for the four entries of actions and get their text from the
    // binding below. Adding an action means adding a string here, as the index goes straight into
    // actions.at().
    auto *chips = new ChipRow({QString(), QString(), QString(), QString()}, -1, [this](int index) {
        kit::pushLocation(this, actions.at(index).second);
    });
    chips->setObjectName(u"financeQuickActions"_s);
    texts().bind([chips] {
        QStringList labels;
        for (const auto &action : actions)
            labels.append(action.first.text());
        chips->setLabels(labels);
    });
    column->addWidget(chips);
    // Takes up leftover height, so the sections stay packed at the top of a tall window.
    column->addStretch(1);
}

// Serves both the click and the text binding, so the button follows the state and the language
// alike. The two texts differ in width, hence updateGeometry to have the layout ask for the size
// again.
void FinanceDashboardPage::showFollowing()
{
    m_follow->setText(m_following ? TextPair(u"已关注"_s, u"Following"_s).text() : TextPair(u"关注"_s, u"Follow"_s).text());
    m_follow->updateGeometry();
}

void FinanceDashboardPage::showQuotes()
{
    clearColumn(m_quotes);
    // Tab 1 is commodities, 2 is rates, and any other index falls back to FX. The three operands
    // are lists of one type, so this binds to the list in m_data without copying it.
    const QList<MarketQuote> &quotes = m_tab == 1 ? m_data.commodityQuotes : m_tab == 2 ? m_data.rateQuotes : m_data.fxQuotes;
    for (const MarketQuote &quote : quotes)
        m_quotes->addWidget(quoteRow(quote));
}

// Rebuilds the alert list in the current language and filter. For alerts of level high, medium and
// low, the switch leaves one row when on and three when off.
void FinanceDashboardPage::showRisks()
{
    clearColumn(m_risks);
    const design::AppTheme &theme = design::currentTheme();
    int shown = 0;
    for (const FinanceRiskAlert &alert : m_data.riskAlerts) {
        // The match is exact, so a level spelled "High" is filtered out too.
        if (m_highOnly && alert.level != u"high")
            continue;
        ++shown;
        // The callback keeps the pair, not the finished string, so its message is picked in the
        // language in use at the click.
        const TextPair action(u"查看详情"_s, u"Open detail"_s);
        auto *row = new design::FinanceRiskRow({.levelLabel = financeRiskLabel(alert.level).text(),
                                                .message = alert.message,
                                                .levelColor = financeRiskColor(alert.level),
                                                .actionLabel = action.text(),
                                                .onAction = [this, action] { design::DemoUiFeedback::recorded(this, action.text()); }});
        row->setObjectName(u"financeRiskRow:"_s + alert.message);
        m_risks->addWidget(row);
    }
    // Counts rows shown rather than alerts held, so the line appears when the filter removes
    // everything and also when there are no alerts at all.
    if (shown == 0) {
        auto *none = new design::StyledLabel(TextPair(u"当前暂无高危风险。"_s, u"No critical risk at the moment."_s).text(),
                                             theme.text.bodyMedium.withColor(design::onSurfaceVariant()));
        none->setObjectName(u"financeRiskEmpty"_s);
        m_risks->addWidget(none);
    }
}

} // namespace velmora::workspace
