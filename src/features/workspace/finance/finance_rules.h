#pragma once

#include "features/workspace/kit/text_pair.h"

#include <QColor>

namespace velmora::workspace {

// A risk alert's level as the dashboard shows it: "high" gives "高"/"High" in #EF4444, "medium"
// "中"/"Medium" in #F59E0B, and every other level (compared exactly) "低"/"Low" in #10B981.
TextPair financeRiskLabel(const QString &level);
QColor financeRiskColor(const QString &level);

// The colour of a market quote's change: green (#388E3C) when it begins with "+", red (#D32F2F)
// otherwise ("flat" and "-2bp" included).
QColor financeQuoteChangeColor(const QString &change);

// The contract analysis's scenarios: 0 base, 1 stress, 2 optimistic (any other value counts as base).
struct ContractAnalysisMetrics
{
    double expectedRoi = 0;   // percent
    double breachCost = 0;    // dollars
    double cashPressure = 0;  // limited to 10..95
    QString expectedRoiText;  // two decimals and "%": "8.45%"
    QString breachCostText;   // "$" and the whole number, no grouping: "$120000"
    QString cashPressureText; // the whole number and "/100": "67/100"
};

// The three metrics of a scenario at an FX volatility threshold and a discount rate (both in percent),
// rounded with formatFixedHalfUp.
ContractAnalysisMetrics contractAnalysisMetrics(int scenario, double threshold, double discountRate);

// The threshold and rate texts: one decimal ("±3.0%", "8.0%" follow from these).
QString financePercentOneDecimal(double value);

} // namespace velmora::workspace
