#pragma once

#include <QList>
#include <QPair>
#include <QString>

namespace velmora::workspace {

// The finance pages' demonstration records: display-ready English texts (units, signs, "bp" and
// percentages are part of the text; nothing is computed from them), shown as they are in both
// languages.

// A map whose insertion order is its display order.
using OrderedTexts = QList<QPair<QString, QString>>;

// The value under `key`, or `fallback` when there is none.
QString orderedValue(const OrderedTexts &map, const QString &key, const QString &fallback = {});

// One line of the live market panel. A change that begins with "+" counts as a rise; any other text
// ("-0.18%", "flat") as none.
struct MarketQuote
{
    QString label;
    QString value;
    QString change;
    bool isRise() const { return change.startsWith(QLatin1Char('+')); }
    friend bool operator==(const MarketQuote &, const MarketQuote &) = default;
};

struct FinanceRiskAlert
{
    QString level; // "high", "medium" or "low", compared exactly
    QString message;
    friend bool operator==(const FinanceRiskAlert &, const FinanceRiskAlert &) = default;
};

struct FinanceBriefing
{
    QString title;
    QString updatedLabel;
    friend bool operator==(const FinanceBriefing &, const FinanceBriefing &) = default;
};

struct FinanceDashboardData
{
    OrderedTexts kpis;
    QList<MarketQuote> fxQuotes;
    QList<MarketQuote> commodityQuotes;
    QList<MarketQuote> rateQuotes;
    QList<FinanceRiskAlert> riskAlerts;
    QList<FinanceBriefing> briefings;

    // The built-in demonstration values.
    static FinanceDashboardData demo();
    friend bool operator==(const FinanceDashboardData &, const FinanceDashboardData &) = default;
};

struct PortfolioContractItem
{
    QString title;
    QString note;
    friend bool operator==(const PortfolioContractItem &, const PortfolioContractItem &) = default;
};

struct PortfolioData
{
    OrderedTexts summary; // keyed by the English metric names
    QList<PortfolioContractItem> contracts;

    static PortfolioData demo();
    friend bool operator==(const PortfolioData &, const PortfolioData &) = default;
};

struct ContractAnalysisData
{
    QString contractId;
    QString amount;
    int termDays = 0;
    QString valuationSummary;
    QString riskSummary;
    QString crossBorderSummary;

    // The built-in values for any contract id.
    static ContractAnalysisData demo(const QString &contractId);
    friend bool operator==(const ContractAnalysisData &, const ContractAnalysisData &) = default;
};

} // namespace velmora::workspace
