/*
 * Builds three finance pages, each wholly in its constructor: it sets up the page frame, takes the
 * column that setUpFrame returns and appends widgets to it from top to bottom. Placeholders,
 * option names and button captions are set by functions bound to texts(), which must still reach
 * their TextPair after the constructor has returned. The portfolio page reads its provider once
 * and turns the data into tiles and rows. The report page keeps pointers to its selector and check
 * boxes, so that its getters read the widgets themselves. The assistant page keeps nothing and
 * builds its question field before the frame, which takes the field as an argument.
 */
#include "features/workspace/finance/finance_side_pages.h"

#include "design_system/components/demo_ui_feedback.h"
#include "design_system/components/icon_view.h"
#include "design_system/components/outline_field_frame.h"
#include "design_system/components/selection_controls.h"
#include "design_system/components/styled_label.h"
#include "design_system/components/text_inputs.h"
#include "design_system/components/theme_button.h"
#include "design_system/components/wrap_layout.h"
#include "design_system/theme/app_theme.h"
#include "design_system/utils/painting.h"
#include "features/workspace/application/finance_providers.h"
#include "features/workspace/kit/label_value_tile.h"
#include "features/workspace/kit/workspace_card.h"
#include "features/workspace/kit/workspace_list_row.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace velmora::workspace {

// ---- portfolio monitor ---------------------------------------------------------------------------

const QList<QPair<QString, TextPair>> &PortfolioMonitorPage::metricKeys()
{
    // The first string is the lookup key in the summary and part of the tile's object name; the
    // pair is what the user sees. The key has the same words as the English label but must not be
    // reworded along with it: a key that no longer matches the summary shows "--" instead of its
    // value.
    static const QList<QPair<QString, TextPair>> keys = {
        {u"Contracts"_s, {u"合同总数"_s, u"Contracts"_s}},
        {u"Notional"_s, {u"总金额"_s, u"Notional"_s}},
        {u"Avg risk"_s, {u"平均风险"_s, u"Avg risk"_s}},
        {u"Risk exposure"_s, {u"风险敞口"_s, u"Risk exposure"_s}},
        {u"Expected return"_s, {u"预期收益"_s, u"Expected return"_s}},
        {u"VaR (95%)"_s, {u"VaR（95%）"_s, u"VaR (95%)"_s}},
        {u"Max drawdown"_s, {u"最大回撤"_s, u"Max drawdown"_s}},
        {u"Sharpe ratio"_s, {u"夏普比率"_s, u"Sharpe ratio"_s}},
    };
    return keys;
}

PortfolioMonitorPage::PortfolioMonitorPage(state::ProviderContainer &container, QWidget *parent)
    : WorkspacePage(container, parent)
{
    setObjectName(u"PortfolioMonitorPage"_s);
    const design::AppTheme &theme = design::currentTheme();
    // A single read with no listener: the tiles and rows keep the values the provider had when the
    // page was built.
    const PortfolioData data = scope().read(financePortfolioProvider);
    QVBoxLayout *column = setUpFrame(settingsStyleFrame({u"资产组合监控"_s, u"Portfolio monitor"_s})).column;

    auto *search = new design::SearchInput(QString(), {});
    search->setObjectName(u"portfolioSearch"_s);
    // The bound function below reaches the editor through m_search, so the member is set before
    // the binding is made.
    m_search = search->lineEdit();
    texts().bind([this] {
        m_search->setPlaceholderText(
            TextPair(u"搜索合同名称、归档编号、签约方…"_s, u"Search contract name, archive ID, party..."_s).text());
    });
    column->addWidget(search);
    column->addSpacing(10);

    CardLook metricLook;
    metricLook.radius = 8;
    metricLook.padding = QMargins(10, 10, 10, 10);
    metricLook.border = design::withAlpha(theme.colors.outline, 0.28);
    auto *metrics = new QWidget;
    auto *wrap = new design::WrapLayout(metrics, 8, 8);
    wrap->setContentsMargins(0, 0, 0, 0);
    for (const auto &[key, label] : metricKeys()) {
        auto *metric = new LabelValueTile(texts(), label, orderedValue(data.summary, key, u"--"_s), metricLook);
        // Named after the key rather than the label, so the name is the same in both languages:
        // the tile labelled 总金额 is still "portfolioMetric:Notional".
        metric->setObjectName(u"portfolioMetric:"_s + key);
        // One width for every tile makes the wrapped rows line up as columns, however long a label
        // or value is.
        metric->setFixedWidth(160);
        metric->valueView()->setStyle(theme.text.titleMedium.withColor(theme.colors.onSurface));
        wrap->addWidget(metric);
    }
    column->addWidget(metrics);
    column->addSpacing(10);

    for (const PortfolioContractItem &item : data.contracts) {
        auto *row = new WorkspaceListRow(texts(), {.icon = design::Icon::description,
                                                   .title = TextPair(item.title),
                                                   .subtitle = TextPair(item.note),
                                                   .chevron = false,
                                                   .bordered = true});
        // The name carries the contract's title, so two contracts with the same title share a
        // name.
        row->setObjectName(u"portfolioContract:"_s + item.title);
        row->setOuterMargins(QMargins(0, 0, 0, 8));
        column->addWidget(row);
    }
    // The stretch takes the spare height; without it a tall window would spread the rows apart.
    column->addStretch(1);
}

// ---- report generation ---------------------------------------------------------------------------

AiReportGeneratePage::AiReportGeneratePage(state::ProviderContainer &container, QWidget *parent)
    : WorkspacePage(container, parent)
{
    setObjectName(u"AiReportGeneratePage"_s);
    QVBoxLayout *column = setUpFrame(settingsStyleFrame({u"AI 研报生成"_s, u"AI report generation"_s})).column;

    CardLook look;
    look.padding = QMargins(12, 12, 12, 12);
    look.outer = QMargins(0, 0, 0, 10);
    auto *typeCard = new WorkspaceCard(look);
    // Static because the bound function below uses the list without capturing it and can run after
    // the constructor has returned. The order matters too: a position here is the number that
    // reportType() gives.
    static const QList<TextPair> types = {{u"合同交易分析报告"_s, u"Contract transaction report"_s},
                                          {u"标的估值报告"_s, u"Valuation report"_s},
                                          {u"风险评估报告"_s, u"Risk assessment report"_s}};
    // Starts with no labels and index 0 selected; the bound function supplies the whole label list
    // at once.
    m_type = new design::SegmentedButton({}, 0, {}, typeCard);
    m_type->setObjectName(u"reportType"_s);
    texts().bind([this] {
        QStringList labels;
        for (const TextPair &type : types)
            labels.append(type.text());
        m_type->setLabels(labels);
    });
    typeCard->contentLayout()->addWidget(m_type);
    column->addWidget(typeCard);

    auto *optionsCard = new WorkspaceCard(look);
    // The position of an option is its number in the object name and its index in options().
    // Before the user changes anything, options() therefore returns true, true, false, true.
    const QList<QPair<TextPair, bool>> options = {{{u"包含宏观分析"_s, u"Include macro analysis"_s}, true},
                                                  {{u"包含舆情分析"_s, u"Include sentiment analysis"_s}, true},
                                                  {{u"包含测算过程"_s, u"Include calculation details"_s}, false},
                                                  {{u"包含合规提示"_s, u"Include compliance notes"_s}, true}};
    for (int i = 0; i < options.size(); ++i) {
        auto *box = new design::AppCheckBox(QString(), optionsCard);
        box->setObjectName(u"reportOption:%1"_s.arg(i));
        box->setChecked(options.at(i).second);
        // The label is copied into the function because the options list is local and is gone when
        // the constructor ends.
        texts().bind([box, label = options.at(i).first] { box->setText(label.text()); });
        optionsCard->contentLayout()->addWidget(box);
        m_options.append(box);
    }
    column->addWidget(optionsCard);

    const struct
    {
        const char *name;
        TextPair label;
        design::ButtonVariant variant;
    } buttons[] = {
        {"reportPreview", {u"生成预览"_s, u"Generate preview"_s}, design::ButtonVariant::filled},
        {"reportPdf", {u"下载 PDF"_s, u"Download PDF"_s}, design::ButtonVariant::outlined},
        {"reportShare", {u"分享报告"_s, u"Share report"_s}, design::ButtonVariant::outlined},
        {"reportAnchor", {u"维证存证"_s, u"Anchor to Veritrace"_s}, design::ButtonVariant::outlined},
    };
    for (const auto &button : buttons) {
        auto *widget = new design::ThemeButton(button.variant, QString());
        widget->setObjectName(QString::fromLatin1(button.name));
        texts().bind([widget, label = button.label] { widget->setText(label.text()); });
        // The page is the connection's context, so the connection ends with the page. The caption
        // is resolved at the click, not here, which lets the notice use the wording current at
        // that moment.
        connect(widget, &QAbstractButton::clicked, this,
                [this, label = button.label] { design::DemoUiFeedback::recorded(this, label.text()); });
        column->addWidget(widget);
        column->addSpacing(8);
    }
    column->addStretch(1);
}

// An index into the constructor's list of types: 0 for the transaction report, 1 for valuation, 2
// for risk assessment.
int AiReportGeneratePage::reportType() const { return m_type->selected(); }

QList<bool> AiReportGeneratePage::options() const
{
    // Read from the boxes on each call, in the order they were created; no copy of the state is
    // kept that could fall behind.
    QList<bool> values;
    for (const design::AppCheckBox *box : m_options)
        values.append(box->isChecked());
    return values;
}

// ---- assistant -----------------------------------------------------------------------------------

AiFinAssistantPage::AiFinAssistantPage(state::ProviderContainer &container, QWidget *parent)
    : WorkspacePage(container, parent)
{
    setObjectName(u"AiFinAssistantPage"_s);
    const design::AppTheme &theme = design::currentTheme();

    // The question field under the list: decoration only.
    auto *field = new QWidget;
    auto *fieldColumn = new QVBoxLayout(field);
    fieldColumn->setContentsMargins(16, 8, 16, 12);
    auto *question = new QLineEdit;
    question->setObjectName(u"assistantQuestion"_s);
    design::styleFieldEditor(question, theme.text.bodyMedium, design::onSurfaceVariant());
    texts().bind([question] {
        question->setPlaceholderText(TextPair(u"输入你的合同金融问题…"_s, u"Ask any contract finance question..."_s).text());
    });
    auto *frame = new design::OutlineFieldFrame(question, design::FieldLook::fromTheme());
    auto *send = new design::IconView(design::Icon::send, design::onSurfaceVariant(), 22);
    send->setObjectName(u"assistantSend"_s);
    frame->setTrailingView(send);
    fieldColumn->addWidget(frame);

    // The finished field is handed over here, which places it outside the column that the bubbles
    // go into.
    QVBoxLayout *column = setUpFrame(settingsStyleFrame({u"AI 金融助手"_s, u"AI finance assistant"_s}, {}, field)).column;
    const QList<TextPair> bubbles = {
        {u"100 万美元 3 个月后付款的汇率风险有多大？"_s, u"How much FX risk for 1M USD in 3 months?"_s},
        {u"如何优化付款条款降低现金流压力？"_s, u"Optimize payment terms for lower cash pressure."_s},
        {u"生成税务与合规检查清单。"_s, u"Generate tax and compliance checklist."_s},
    };
    for (const TextPair &text : bubbles) {
        CardLook look;
        look.radius = 10;
        look.padding = QMargins(10, 10, 10, 10);
        look.outer = QMargins(0, 0, 0, 8);
        // Fill, border and text colour are fixed values rather than theme colours. They belong
        // together: the dark text is readable because the fill is white, so a themed fill would
        // need a themed text colour as well.
        look.fill = Qt::white;
        look.border = QColor(0xFFE5E7EB);
        auto *bubble = new WorkspaceCard(look);
        // The three bubbles share this name, so looking up a single child by it gives just one of
        // them.
        bubble->setObjectName(u"assistantBubble"_s);
        bubble->setMaximumWidth(320);
        bubble->contentLayout()->addWidget(texts().label(text, theme.text.bodyMedium.withColor(QColor(0xFF1A1A1A)), bubble));
        // Left-aligned in a row of its own, so that its height follows the width it gets there: a column
        // that aligns it would give it the height of its text wrapped to the column's whole width.
        auto *row = new QHBoxLayout;
        row->setContentsMargins(0, 0, 0, 0);
        row->addWidget(bubble);
        row->addStretch(1);
        column->addLayout(row);
    }
    column->addStretch(1);
}

} // namespace velmora::workspace
