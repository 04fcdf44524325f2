/*
 * Supplies the finance pages' fixed figures as ready-made texts, and a lookup for ordered
 * key-value lists. Each `demo()` builds a fresh value, so a caller may change its copy without
 * touching another's.
 */
#include "features/workspace/data/finance_records.h"

using namespace Qt::StringLiterals;

namespace velmora::workspace {

QString orderedValue(const OrderedTexts &map, const QString &key, const QString &fallback)
{
    // A linear scan with exact, case-sensitive comparison: with duplicate keys the first wins. A
    // key whose value is empty returns that empty text, not the fallback.
    for (const auto &[name, value] : map) {
        if (name == key)
            return value;
    }
    return fallback;
}

FinanceDashboardData FinanceDashboardData::demo()
{
    FinanceDashboardData data;
    data.kpis = {{u"VaR (95%)"_s, u"CNY 102K"_s}, {u"Exposure"_s, u"CNY 540K"_s}, {u"Expected Return"_s, u"+8.2%"_s}};
    data.fxQuotes = {{u"USD/CNY"_s, u"7.2412"_s, u"+0.32%"_s},
                     {u"EUR/USD"_s, u"1.0829"_s, u"-0.18%"_s},
                     {u"USD/JPY"_s, u"154.31"_s, u"+0.51%"_s}};
    data.commodityQuotes = {{u"Brent"_s, u"82.14"_s, u"+1.12%"_s},
                            {u"Gold"_s, u"2366.2"_s, u"-0.33%"_s},
                            {u"Iron Ore"_s, u"111.8"_s, u"+0.21%"_s}};
    // The leading sign drives `isRise()`: "+7bp" is a rise, while "-2bp" and "flat" are not.
    data.rateQuotes = {{u"US 10Y"_s, u"4.28%"_s, u"+7bp"_s},
                       {u"CN 10Y"_s, u"2.31%"_s, u"-2bp"_s},
                       {u"SOFR"_s, u"5.31%"_s, u"flat"_s}};
    data.riskAlerts = {{u"high"_s, u"USD settlement threshold exceeded by 3.4%"_s},
                       {u"medium"_s, u"Counterparty rating changed from A- to BBB"_s},
                       {u"low"_s, u"Commodity volatility returned to baseline"_s}};
    data.briefings = {{u"Fed minutes suggest delayed rate cuts"_s, u"Updated 2m ago"_s},
                      {u"Cross-border tariff consultation opened"_s, u"Updated 8m ago"_s}};
    return data;
}

PortfolioData PortfolioData::demo()
{
    PortfolioData data;
    // "CNY 102K", "CNY 540K" and "+8.2%" also stand in the dashboard's KPIs, there under
    // "Exposure" for the second. The two sets are written separately, so a change to one needs the
    // same change in the other.
    data.summary = {{u"Contracts"_s, u"12"_s},           {u"Notional"_s, u"USD 8.9M"_s},
                    {u"Avg risk"_s, u"Medium"_s},        {u"Risk exposure"_s, u"CNY 540K"_s},
                    {u"Expected return"_s, u"+8.2%"_s},  {u"VaR (95%)"_s, u"CNY 102K"_s},
                    {u"Max drawdown"_s, u"-3.4%"_s},     {u"Sharpe ratio"_s, u"1.67"_s}};
    data.contracts = {{u"Cross-border SLA #A-8821"_s, u"High FX risk · USD/CNY trigger ±3%"_s},
                      {u"Equipment Supply #B-1092"_s, u"Policy watch · tariff update pending"_s}};
    return data;
}

ContractAnalysisData ContractAnalysisData::demo(const QString &contractId)
{
    // The values are matched to the struct's members by position, 90 being `termDays`. Reordering
    // the members would silently swap texts, as most are strings.
    return {contractId,
            u"USD 1,000,000"_s,
            90,
            u"DCF + relative valuation, confidence 0.87, downside buffer 12%."_s,
            u"Credit: Medium  |  FX: High  |  Policy: Medium"_s,
            u"Tax impact +2.1%, FX hedging advised, add force-majeure policy clause."_s};
}

} // namespace velmora::workspace
