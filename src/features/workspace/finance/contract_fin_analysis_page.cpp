/*
 * Shows a contract's fixed analysis texts beside a small simulation whose metrics follow three
 * inputs. `m_inputs` is the single source: the scenario buttons and sliders write to it, then
 * `showInputs` redraws controls, texts and metrics from it. The parameter sheet edits a separate
 * copy and returns it through `setInputs` when saved. Both the sheet and the write-back dialog are
 * coroutines that may outlive the page, so they check a guard after waiting.
 */
#include "features/workspace/finance/contract_fin_analysis_page.h"

#include "design_system/components/app_confirm_dialog.h"
#include "design_system/components/app_snack_bar.h"
#include "design_system/components/chart_placeholders.h"
#include "design_system/components/icon_button.h"
#include "design_system/components/modal_host.h"
#include "design_system/components/selection_controls.h"
#include "design_system/components/styled_label.h"
#include "design_system/components/theme_button.h"
#include "design_system/components/value_slider.h"
#include "design_system/components/wrap_layout.h"
#include "design_system/theme/app_theme.h"
#include "core/async/fire_and_forget.h"
#include "features/workspace/application/finance_providers.h"
#include "features/workspace/finance/finance_rules.h"
#include "features/workspace/kit/fixed_format.h"
#include "features/workspace/kit/label_value_tile.h"
#include "features/workspace/kit/workspace_card.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QSlider>
#include <QVBoxLayout>

#include <cmath>

using namespace Qt::StringLiterals;

namespace velmora::workspace {

// Sliders count whole steps, and these functions map them to values in halves. With the page's 14
// steps the threshold runs from 1.0 to 8.0; with 18 steps the rate runs from 5.0 to 14.0.
double analysisThresholdAt(int step) { return 1.0 + 0.5 * step; }
double analysisRateAt(int step) { return 5.0 + 0.5 * step; }
// Rounds to the nearest step, so a value between steps still finds a slider position: 3.2 gives
// 4.4, hence step 4, which stands for 3.0. A value made by `analysisThresholdAt` comes back as the
// same step, because halves are exact in a double.
int analysisThresholdStep(double threshold) { return int(std::lround((threshold - 1.0) / 0.5)); }
int analysisRateStep(double rate) { return int(std::lround((rate - 5.0) / 0.5)); }

namespace {

const QList<TextPair> &scenarioLabels()
{
    // The position is the scenario number kept in `m_inputs.scenario` and passed to
    // `contractAnalysisMetrics`, so reordering the labels would attach them to other results.
    static const QList<TextPair> labels = {{u"基准情景"_s, u"Base case"_s},
                                           {u"压力情景"_s, u"Stress case"_s},
                                           {u"乐观情景"_s, u"Optimistic case"_s}};
    return labels;
}

// Resolves the labels at the moment of the call, so it has to be called again after a language
// change.
QStringList pickedScenarioLabels()
{
    QStringList labels;
    for (const TextPair &label : scenarioLabels())
        labels.append(label.text());
    return labels;
}

const TextPair kThresholdName(u"汇率波动阈值"_s, u"FX volatility threshold"_s);
const TextPair kRateName(u"折现率"_s, u"Discount rate"_s);

QString thresholdText(double threshold) { return kThresholdName.text() + u": ±"_s + financePercentOneDecimal(threshold); }
QString rateText(double rate) { return kRateName.text() + u": "_s + financePercentOneDecimal(rate); }

// A slider over `steps` steps at `at`; with `valueAt`, its value label is that value with one decimal.
design::ValueSlider *stepSlider(int steps, int at, const QString &objectName, double (*valueAt)(int) = nullptr)
{
    auto *slider = new design::ValueSlider(steps);
    slider->setObjectName(objectName);
    // Set before the caller connects `valueChanged`, so placing the slider at its start is not
    // taken for an input.
    slider->setValue(at);
    // The sheet's sliders pass no `valueAt` and keep the text label above them as their reading.
    // On the page, step 4 of the threshold is labelled "3.0".
    if (valueAt)
        slider->setValueLabel([valueAt](int step) { return formatFixedHalfUp(valueAt(step), 1); });
    return slider;
}

// A card with 10 below it and 12 inside: the bold title, 8, then the content.
WorkspaceCard *section(TranslatedTexts &texts, const TextPair &title, const QList<QWidget *> &content)
{
    const design::AppTheme &theme = design::currentTheme();
    CardLook look;
    look.padding = QMargins(12, 12, 12, 12);
    look.outer = QMargins(0, 0, 0, 10);
    auto *card = new WorkspaceCard(look);
    card->contentLayout()->addWidget(texts.label(title, theme.text.titleSmall.withWeight(700).withColor(theme.colors.onSurface), card));
    card->contentLayout()->addSpacing(8);
    for (QWidget *widget : content) {
        // A null entry stands for a gap of 8, which lets callers write the spacing inline with the
        // content.
        if (widget)
            card->contentLayout()->addWidget(widget);
        else
            card->contentLayout()->addSpacing(8);
    }
    return card;
}

design::StyledLabel *body(const QString &text)
{
    const design::AppTheme &theme = design::currentTheme();
    return new design::StyledLabel(text, theme.text.bodyMedium.withColor(theme.colors.onSurface));
}

} // namespace

ContractFinAnalysisPage::ContractFinAnalysisPage(state::ProviderContainer &container, const QString &contractId,
                                                 QWidget *parent)
    : WorkspacePage(container, parent)
    , m_contractId(contractId)
{
    setObjectName(u"ContractFinAnalysisPage"_s);
    const design::AppTheme &theme = design::currentTheme();
    // Read once into a local: the texts below are filled from it here and not refreshed
    // afterwards.
    const ContractAnalysisData data = scope().read(financeContractAnalysisProvider(contractId));

    auto *tune = new design::IconButton(design::Icon::tune, theme.colors.onSurface);
    tune->setObjectName(u"analysisTune"_s);
    connect(tune, &QAbstractButton::clicked, this, [this] { async::fireAndForget(_openParamSheet(), "finance"); });
    // The bottom bar and the tune button come first because the frame takes both when it is set
    // up.
    auto *bottom = new QWidget;
    auto *bottomRow = new QVBoxLayout(bottom);
    bottomRow->setContentsMargins(12, 12, 12, 12);
    auto *writeBack = new design::ThemeButton(design::ButtonVariant::filled, QString(), bottom);
    writeBack->setObjectName(u"analysisWriteBack"_s);
    texts().bind([writeBack] { writeBack->setText(TextPair(u"回写合同条款"_s, u"Write back to contract"_s).text()); });
    connect(writeBack, &QAbstractButton::clicked, this, [this] { async::fireAndForget(_confirmWriteBack(), "finance"); });
    bottomRow->addWidget(writeBack);
    QVBoxLayout *column = setUpFrame(settingsStyleFrame({u"合同金融分析"_s, u"Contract finance analysis"_s}, {tune}, bottom)).column;

    // The snapshot: the id as given.
    auto *snapshot = new WorkspaceCard;
    snapshot->setObjectName(u"analysisSnapshot"_s);
    snapshot->contentLayout()->addWidget(texts().label({u"合同快照"_s, u"Contract snapshot"_s},
                                                       theme.text.titleSmall.withWeight(700).withColor(theme.colors.onSurface)));
    snapshot->contentLayout()->addSpacing(4);
    // Joined piece by piece: an id or amount holding "%1" stays as it is.
    const QString line = u"ID: "_s + data.contractId + u"  |  "_s + data.amount + u"  |  "_s
                         + QString::number(data.termDays) + u" days"_s;
    auto *snapshotLine = new design::StyledLabel(line, theme.text.bodySmall.withColor(design::onSurfaceVariant()));
    snapshotLine->setObjectName(u"analysisSnapshotLine"_s);
    snapshot->contentLayout()->addWidget(snapshotLine);
    column->addWidget(snapshot);
    column->addSpacing(8);

    // The handler stores the index and redraws, so the metrics change at once with the scenario.
    m_scenario = new design::SegmentedButton(pickedScenarioLabels(), m_inputs.scenario, [this](int index) {
        m_inputs.scenario = index;
        showInputs();
    });
    m_scenario->setObjectName(u"analysisScenario"_s);
    // The segmented control holds plain strings, so a language change replaces its labels; the
    // selection stays in `m_inputs`.
    texts().bind([this] { m_scenario->setLabels(pickedScenarioLabels()); });
    column->addWidget(m_scenario);
    column->addSpacing(8);

    auto *valuationChart = new design::FinanceLineChartPlaceholder;
    valuationChart->setFixedHeight(86);
    column->addWidget(section(texts(), {u"AI 估值分析"_s, u"AI valuation"_s},
                              {body(data.valuationSummary), nullptr, valuationChart}));
    auto *riskChart = new design::FinanceBarChartPlaceholder;
    riskChart->setFixedHeight(88);
    column->addWidget(section(texts(), {u"履约风险分析"_s, u"Performance risk analysis"_s},
                              {body(data.riskSummary), nullptr, riskChart}));

    // The simulation: the sliders set the inputs, the metrics follow.
    m_thresholdText = new design::StyledLabel(QString(), theme.text.bodyMedium.withColor(theme.colors.onSurface));
    m_thresholdText->setObjectName(u"analysisThresholdText"_s);
    // The step count here and the one in the parameter sheet must agree, or a value saved there
    // could lie outside this slider.
    m_threshold = stepSlider(14, analysisThresholdStep(m_inputs.threshold), u"analysisThreshold"_s, analysisThresholdAt);
    connect(m_threshold, &QSlider::valueChanged, this, [this](int step) {
        m_inputs.threshold = analysisThresholdAt(step);
        showInputs();
    });
    m_rateText = new design::StyledLabel(QString(), theme.text.bodyMedium.withColor(theme.colors.onSurface));
    m_rateText->setObjectName(u"analysisRateText"_s);
    m_rate = stepSlider(18, analysisRateStep(m_inputs.discountRate), u"analysisRate"_s, analysisRateAt);
    // Step 6 stores a rate of 8.0, and `showInputs` then maps it back to step 6, so the redraw
    // does not move the slider under the user's hand.
    connect(m_rate, &QSlider::valueChanged, this, [this](int step) {
        m_inputs.discountRate = analysisRateAt(step);
        showInputs();
    });
    auto *chips = new QWidget;
    auto *chipWrap = new design::WrapLayout(chips, 8, 8);
    chipWrap->setContentsMargins(0, 6, 0, 0);
    // The tiles start with empty values. Their value views are kept as members so that
    // `showInputs` can rewrite the numbers alone, while the captions go through `texts()`.
    auto *roi = new LabelValueTile(texts(), {u"预期 ROI"_s, u"Expected ROI"_s}, QString());
    auto *breach = new LabelValueTile(texts(), {u"违约成本"_s, u"Breach cost"_s}, QString());
    auto *pressure = new LabelValueTile(texts(), {u"现金流压力指数"_s, u"Cash pressure index"_s}, QString());
    m_roi = roi->valueView();
    m_breach = breach->valueView();
    m_pressure = pressure->valueView();
    m_roi->setObjectName(u"analysisRoi"_s);
    m_breach->setObjectName(u"analysisBreachCost"_s);
    m_pressure->setObjectName(u"analysisCashPressure"_s);
    chipWrap->addWidget(roi);
    chipWrap->addWidget(breach);
    chipWrap->addWidget(pressure);
    auto *recalculate = new design::ThemeButton(design::ButtonVariant::outlined, QString());
    recalculate->setObjectName(u"analysisRecalculate"_s);
    texts().bind([recalculate] { recalculate->setText(TextPair(u"重新测算"_s, u"Recalculate"_s).text()); });
    // The metrics always follow the inputs, so a recalculation shows the same values.
    connect(recalculate, &QAbstractButton::clicked, this, [this] { showInputs(); });
    column->addWidget(section(texts(), {u"现金流测算"_s, u"Cashflow simulation"_s},
                              {m_thresholdText, m_threshold, m_rateText, m_rate, chips, nullptr, recalculate}));
    column->addWidget(section(texts(), {u"跨境影响分析"_s, u"Cross-border impact"_s}, {body(data.crossBorderSummary)}));
    column->addStretch(1);

    // Registered last because `showInputs` uses the scenario control, both sliders and all the
    // value labels created above. The threshold and rate texts contain translated names, so they
    // have to be composed again when the language changes.
    texts().bind([this] { showInputs(); });
}

// Replaces all three inputs together and redraws once, so no mixture of old and new values is
// shown.
void ContractFinAnalysisPage::setInputs(const ContractAnalysisInputs &inputs)
{
    m_inputs = inputs;
    showInputs();
}

void ContractFinAnalysisPage::showInputs()
{
    m_scenario->setSelected(m_inputs.scenario);
    // Without the blockers, `setValue` would run the `valueChanged` handlers, which write the
    // stepped value back into `m_inputs` and call this method again. A threshold of 3.2 would turn
    // into 3.0 just by being shown. They last until the method returns.
    const QSignalBlocker thresholdQuiet(m_threshold);
    const QSignalBlocker rateQuiet(m_rate);
    m_threshold->setValue(analysisThresholdStep(m_inputs.threshold));
    m_rate->setValue(analysisRateStep(m_inputs.discountRate));
    m_thresholdText->setText(thresholdText(m_inputs.threshold));
    m_rateText->setText(rateText(m_inputs.discountRate));
    // Computed from the stored inputs and not from slider positions, so the metrics and the texts
    // above describe the same values.
    const ContractAnalysisMetrics metrics = contractAnalysisMetrics(m_inputs.scenario, m_inputs.threshold, m_inputs.discountRate);
    m_roi->setText(metrics.expectedRoiText);
    m_breach->setText(metrics.breachCostText);
    m_pressure->setText(metrics.cashPressureText);
}

QCoro::Task<> ContractFinAnalysisPage::_openParamSheet()
{
    // Taken before the sheet opens, since the page may be gone by the time the wait ends.
    auto self = navigation::ownerGuard(this);
    design::ModalHost *host = design::ModalHost::of(this);
    // Leaves before any widget is created, so there is no unowned sheet to clean up.
    if (!host)
        co_return;
    const design::AppTheme &theme = design::currentTheme();
    // The sheet works on its own copy; only Save hands it back.
    auto sheetInputs = std::make_shared<ContractAnalysisInputs>(m_inputs);
    auto *sheet = new QWidget;
    sheet->setObjectName(u"analysisSheet"_s);
    auto *column = new QVBoxLayout(sheet);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(0);
    column->addWidget(new design::StyledLabel(TextPair(u"重新测算"_s, u"Recalculate"_s).text(),
                                              theme.text.titleMedium.withWeight(700).withColor(theme.colors.onSurface), sheet));
    column->addSpacing(12);
    // The choice changes the sheet's copy alone; the page's metrics stay as they are until Save.
    auto *scenario = new design::SegmentedButton(pickedScenarioLabels(), sheetInputs->scenario,
                                                 [sheetInputs](int index) { sheetInputs->scenario = index; }, sheet);
    scenario->setObjectName(u"analysisSheetScenario"_s);
    column->addWidget(scenario);
    column->addSpacing(10);
    auto *thresholdLabel = new design::StyledLabel(thresholdText(sheetInputs->threshold), theme.text.bodyMedium, sheet);
    column->addWidget(thresholdLabel);
    QSlider *threshold = stepSlider(14, analysisThresholdStep(sheetInputs->threshold), u"analysisSheetThreshold"_s);
    column->addWidget(threshold);
    auto *rateLabel = new design::StyledLabel(rateText(sheetInputs->discountRate), theme.text.bodyMedium, sheet);
    column->addWidget(rateLabel);
    QSlider *rate = stepSlider(18, analysisRateStep(sheetInputs->discountRate), u"analysisSheetRate"_s);
    column->addWidget(rate);
    column->addSpacing(8);
    auto *save = new design::ThemeButton(design::ButtonVariant::filled, TextPair(u"保存"_s, u"Save"_s).text(), sheet);
    save->setObjectName(u"analysisSheetSave"_s);
    column->addWidget(save);

    // With `sheet` as the context object the connection ends when the sheet is destroyed, so the
    // handler cannot reach a deleted label. The slider was positioned before this, so an input
    // between steps keeps its exact value unless the user moves the slider.
    QObject::connect(threshold, &QSlider::valueChanged, sheet, [sheetInputs, thresholdLabel](int step) {
        sheetInputs->threshold = analysisThresholdAt(step);
        thresholdLabel->setText(thresholdText(sheetInputs->threshold));
    });
    QObject::connect(rate, &QSlider::valueChanged, sheet, [sheetInputs, rateLabel](int step) {
        sheetInputs->discountRate = analysisRateAt(step);
        rateLabel->setText(rateText(sheetInputs->discountRate));
    });
    // Hands over the values as they stand at the click, and the type passed here is the one the
    // cast after the wait asks for.
    QObject::connect(save, &QAbstractButton::clicked, sheet,
                     [sheet, sheetInputs] { design::ModalHost::finish(sheet, *sheetInputs); });

    const std::any result = co_await host->showSheet(sheet, {.maxHeightFraction = 0.9});
    // Checked before the result is used, because applying it touches the page's widgets.
    if (!self)
        co_return;
    // The pointer form of `any_cast` gives null for an empty result or another type instead of
    // throwing, so a sheet closed without saved inputs leaves the page unchanged.
    if (const auto *saved = std::any_cast<ContractAnalysisInputs>(&result))
        self->setInputs(*saved);
}

// Asks for confirmation and then reports completion in a snack bar. No contract data is changed,
// and the analysis values are not passed on.
QCoro::Task<> ContractFinAnalysisPage::_confirmWriteBack()
{
    auto self = navigation::ownerGuard(this);
    design::AppConfirmDialogOptions options;
    options.confirmLabel = TextPair(u"保存"_s, u"Save"_s).text();
    const bool confirmed = co_await design::AppConfirmDialog::show(
        this, TextPair(u"回写合同"_s, u"Write back to contract"_s).text(),
        TextPair(u"分析结果将追加到合同条款与审计备注中。"_s,
                 u"Analysis outputs will be appended into contract clauses and audit notes."_s)
            .text(),
        options);
    // Declining the dialog and losing the page during the wait both end here, before the page is
    // used as the snack bar's anchor.
    if (!confirmed || !self)
        co_return;
    design::AppSnackBar::show(self.get(), TextPair(u"已完成回写（演示）。"_s, u"Write-back completed (demo)."_s).text());
}

} // namespace velmora::workspace
