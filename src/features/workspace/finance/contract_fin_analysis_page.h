#pragma once

#include "features/workspace/kit/workspace_page.h"

#include <QCoro/QCoroTask>

class QSlider;

namespace velmora::design {
class SegmentedButton;
class StyledLabel;
}

namespace velmora::workspace {

// The analysis inputs: scenario 0 base, 1 stress, 2 optimistic; the FX volatility threshold (1 to 8
// in steps of 0.5) and the discount rate (5 to 14 in steps of 0.5), both in percent.
struct ContractAnalysisInputs
{
    int scenario = 0;
    double threshold = 3.0;
    double discountRate = 8.0;
    friend bool operator==(const ContractAnalysisInputs &, const ContractAnalysisInputs &) = default;
};

// "/finance/contract/:contractId": the contract snapshot from financeContractAnalysisProvider, the
// scenario, the valuation and risk summaries with chart placeholders, the cash-flow simulation whose
// three metrics follow the sliders and the scenario, the cross-border impact, the parameter sheet
// (the tune action: Save applies its three values at once, any other close nothing) and the write-back
// confirmation. Object names: "analysisSnapshot", "analysisScenario", "analysisThreshold",
// "analysisRate", "analysisThresholdText", "analysisRateText", "analysisRoi", "analysisBreachCost",
// "analysisCashPressure", "analysisRecalculate", "analysisTune", "analysisWriteBack", and in the sheet
// "analysisSheet" with "analysisSheetScenario", "analysisSheetThreshold", "analysisSheetRate",
// "analysisSheetSave".
class ContractFinAnalysisPage : public WorkspacePage
{
    Q_OBJECT
public:
    ContractFinAnalysisPage(state::ProviderContainer &container, const QString &contractId, QWidget *parent = nullptr);

    QString contractId() const { return m_contractId; }
    const ContractAnalysisInputs &inputs() const { return m_inputs; }
    void setInputs(const ContractAnalysisInputs &inputs);

    QCoro::Task<> _openParamSheet();
    QCoro::Task<> _confirmWriteBack();

private:
    void showInputs();

    QString m_contractId;
    ContractAnalysisInputs m_inputs;
    design::SegmentedButton *m_scenario = nullptr;
    QSlider *m_threshold = nullptr;
    QSlider *m_rate = nullptr;
    design::StyledLabel *m_thresholdText = nullptr;
    design::StyledLabel *m_rateText = nullptr;
    design::StyledLabel *m_roi = nullptr;
    design::StyledLabel *m_breach = nullptr;
    design::StyledLabel *m_pressure = nullptr;
};

// A slider position and its value: threshold = 1 + 0.5 × step (14 steps), rate = 5 + 0.5 × step (18).
double analysisThresholdAt(int step);
double analysisRateAt(int step);
int analysisThresholdStep(double threshold);
int analysisRateStep(double rate);

} // namespace velmora::workspace
