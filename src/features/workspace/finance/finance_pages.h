#pragma once

namespace velmora::navigation {
class PageRegistry;
}

namespace velmora::workspace {

// Registers the finance pages: "financeDashboard", "financeContractAnalysis" (the contract id from the
// route, "latest" when there is none), "financeReportGenerate", "financePortfolioMonitor" and
// "financeAssistant".
void registerFinancePages(navigation::PageRegistry &registry);

} // namespace velmora::workspace
