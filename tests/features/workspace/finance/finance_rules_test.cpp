#include "core/state/provider_container.h"
#include "features/workspace/application/finance_providers.h"
#include "features/workspace/finance/contract_fin_analysis_page.h"
#include "features/workspace/finance/finance_rules.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace velmora::workspace {
namespace {

TEST(FinanceProvidersTest, HandOutTheDemonstrationValues)
{
    state::ProviderContainer container;
    const FinanceDashboardData dashboard = container.read(financeDashboardProvider);
    EXPECT_EQ(dashboard.kpis, (OrderedTexts{{u"VaR (95%)"_s, u"CNY 102K"_s},
                                            {u"Exposure"_s, u"CNY 540K"_s},
                                            {u"Expected Return"_s, u"+8.2%"_s}}));
    ASSERT_EQ(dashboard.rateQuotes.size(), 3);
    EXPECT_EQ(dashboard.rateQuotes[2], (MarketQuote{u"SOFR"_s, u"5.31%"_s, u"flat"_s}));
    EXPECT_EQ(dashboard.fxQuotes[1], (MarketQuote{u"EUR/USD"_s, u"1.0829"_s, u"-0.18%"_s}));
    EXPECT_EQ(dashboard.commodityQuotes[0], (MarketQuote{u"Brent"_s, u"82.14"_s, u"+1.12%"_s}));
    EXPECT_EQ(std::count_if(dashboard.riskAlerts.begin(), dashboard.riskAlerts.end(),
                            [](const FinanceRiskAlert &alert) { return alert.level == u"high"; }),
              1);
    EXPECT_EQ(dashboard.briefings.size(), 2);

    const PortfolioData portfolio = container.read(financePortfolioProvider);
    EXPECT_EQ(portfolio.summary.size(), 8);
    // Each page has its own key: capital R on the dashboard, small r in the portfolio.
    EXPECT_EQ(orderedValue(dashboard.kpis, u"Expected Return"_s), u"+8.2%");
    EXPECT_EQ(orderedValue(portfolio.summary, u"Expected return"_s), u"+8.2%");
    EXPECT_EQ(orderedValue(portfolio.summary, u"Expected Return"_s, u"--"_s), u"--");
    EXPECT_EQ(portfolio.contracts.size(), 2);
}

TEST(FinanceProvidersTest, GiveARecordForAnyContractId)
{
    state::ProviderContainer container;
    for (const QString &id : {u"latest"_s, QString(), u"A-8821/x?y"_s}) {
        const ContractAnalysisData data = container.read(financeContractAnalysisProvider(id));
        EXPECT_EQ(data.contractId, id);
        EXPECT_EQ(data.amount, u"USD 1,000,000");
        EXPECT_EQ(data.termDays, 90);
        EXPECT_EQ(data.riskSummary, u"Credit: Medium  |  FX: High  |  Policy: Medium");
    }
    EXPECT_EQ(&financeContractAnalysisProvider(u"latest"_s), &financeContractAnalysisProvider(u"latest"_s));
}

TEST(FinanceRulesTest, RiskLevelsAndChangeColours)
{
    const struct
    {
        const char *level;
        const char16_t *zh;
        const char16_t *en;
        QRgb color;
    } levels[] = {
        {"high", u"高", u"High", 0xFFEF4444},  {"medium", u"中", u"Medium", 0xFFF59E0B},
        {"low", u"低", u"Low", 0xFF10B981},    {"critical", u"低", u"Low", 0xFF10B981},
        {"HIGH", u"低", u"Low", 0xFF10B981},   {"", u"低", u"Low", 0xFF10B981},
    };
    for (const auto &c : levels) {
        const QString level = QString::fromLatin1(c.level);
        EXPECT_EQ(financeRiskLabel(level), TextPair(QString::fromUtf16(c.zh), QString::fromUtf16(c.en))) << c.level;
        EXPECT_EQ(financeRiskColor(level), QColor::fromRgba(c.color)) << c.level;
    }
    const struct
    {
        const char *change;
        QRgb color;
    } changes[] = {{"+0.32%", 0xFF388E3C}, {"+7bp", 0xFF388E3C}, {"-2bp", 0xFFD32F2F}, {"flat", 0xFFD32F2F}, {"", 0xFFD32F2F}};
    for (const auto &c : changes)
        EXPECT_EQ(financeQuoteChangeColor(QString::fromLatin1(c.change)), QColor::fromRgba(c.color)) << c.change;
}

TEST(FinanceRulesTest, AnalysisMetricsRoundHalfUp)
{
    const struct
    {
        int scenario;
        double threshold;
        double rate;
        const char *roi;
        const char *breach;
        const char *pressure;
    } cases[] = {
        {0, 3.0, 8.0, "8.45%", "$120000", "67/100"},    // the initial values
        {1, 3.0, 8.0, "5.80%", "$120000", "67/100"},    // stress
        {2, 3.0, 8.0, "11.50%", "$120000", "67/100"},   // optimistic
        {0, 8.0, 14.0, "7.70%", "$560000", "94/100"},
        {0, 1.0, 5.0, "8.75%", "$25000", "55/100"},
        {0, 1.5, 5.0, "8.68%", "$37500", "57/100"},     // 56.5 before rounding
        {1, 8.0, 8.0, "4.80%", "$320000", "82/100"},    // the lowest ROI in range
        {2, 1.0, 8.0, "11.70%", "$40000", "61/100"},    // the highest
        {7, 3.0, 8.0, "8.45%", "$120000", "67/100"},    // an unknown scenario is the base
    };
    for (const auto &c : cases) {
        const ContractAnalysisMetrics metrics = contractAnalysisMetrics(c.scenario, c.threshold, c.rate);
        SCOPED_TRACE(QStringLiteral("%1 %2 %3").arg(c.scenario).arg(c.threshold).arg(c.rate).toStdString());
        EXPECT_EQ(metrics.expectedRoiText, QString::fromLatin1(c.roi));
        EXPECT_EQ(metrics.breachCostText, QString::fromLatin1(c.breach));
        EXPECT_EQ(metrics.cashPressureText, QString::fromLatin1(c.pressure));
    }
    EXPECT_EQ(financePercentOneDecimal(3.0), u"3.0%");
    EXPECT_EQ(analysisThresholdAt(0), 1.0);
    EXPECT_EQ(analysisThresholdAt(14), 8.0);
    EXPECT_EQ(analysisRateAt(18), 14.0);
    EXPECT_EQ(analysisThresholdStep(3.0), 4);
    EXPECT_EQ(analysisRateStep(8.0), 6);
}

} // namespace
} // namespace velmora::workspace
