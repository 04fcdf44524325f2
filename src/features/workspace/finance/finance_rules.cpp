/*
 * Turns finance values into what the pages display: labels and colours from level or change
 * strings, and contract metrics from three inputs. The functions keep no state, so equal inputs
 * give equal results.
 */
#include "features/workspace/finance/finance_rules.h"

#include "features/workspace/kit/fixed_format.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace velmora::workspace {

TextPair financeRiskLabel(const QString &level)
{
    if (level == u"high")
        return {u"高"_s, u"High"_s};
    if (level == u"medium")
        return {u"中"_s, u"Medium"_s};
    return {u"低"_s, u"Low"_s};
}

QColor financeRiskColor(const QString &level)
{
    if (level == u"high")
        return QColor(0xFFEF4444);
    if (level == u"medium")
        return QColor(0xFFF59E0B);
    return QColor(0xFF10B981);
}

QColor financeQuoteChangeColor(const QString &change)
{
    return change.startsWith(QLatin1Char('+')) ? QColor(0xFF388E3C) : QColor(0xFFD32F2F);
}

ContractAnalysisMetrics contractAnalysisMetrics(int scenario, double threshold, double discountRate)
{
    // Base case, kept for any scenario other than 1 or 2. Sensitivity is the ROI lost per point of
    // threshold.
    double baseRoi = 8.9;
    double sensitivity = 0.15;
    if (scenario == 1) {
        baseRoi = 6.4;
        sensitivity = 0.2;
    } else if (scenario == 2) {
        baseRoi = 11.8;
        sensitivity = 0.1;
    }
    ContractAnalysisMetrics metrics;
    // Stress at threshold 4 and rate 10 gives 6.4 - 0.8 = "5.60%", 4 / 3 * 120000 * 1.25 =
    // "$200000" and 12 + 58 + 4 = "74/100".
    metrics.expectedRoi = baseRoi - threshold * sensitivity;
    metrics.breachCost = threshold / 3 * 120000 * (discountRate / 8);
    metrics.cashPressure = std::clamp(threshold * 3 + 58 + (discountRate - 8) * 2, 10.0, 95.0);
    metrics.expectedRoiText = formatFixedHalfUp(metrics.expectedRoi, 2) + u"%"_s;
    metrics.breachCostText = u"$"_s + formatFixedHalfUp(metrics.breachCost, 0);
    metrics.cashPressureText = formatFixedHalfUp(metrics.cashPressure, 0) + u"/100"_s;
    return metrics;
}

QString financePercentOneDecimal(double value) { return formatFixedHalfUp(value, 1) + u"%"_s; }

} // namespace velmora::workspace
