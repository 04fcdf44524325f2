/*
 * Connects route names to the finance pages by handing the registry one factory per name. A
 * factory builds its page on the heap without a parent, so whoever calls it must take ownership.
 * The lambdas capture nothing and thus stay valid after registration returns.
 */
#include "features/workspace/finance/finance_pages.h"

#include "features/workspace/finance/contract_fin_analysis_page.h"
#include "features/workspace/finance/finance_dashboard_page.h"
#include "features/workspace/finance/finance_side_pages.h"

#include "core/navigation/page_registry.h"
#include "core/navigation/route_args/workspace_route_args.h"

namespace velmora::workspace {

void registerFinancePages(navigation::PageRegistry &registry)
{
    registry.add(QStringLiteral("financeDashboard"), [](const navigation::RouteMatch &, state::ProviderContainer &container) {
        return new FinanceDashboardPage(container);
    });
    registry.add(QStringLiteral("financeContractAnalysis"),
                 [](const navigation::RouteMatch &match, state::ProviderContainer &container) {
                     // The pointer form of any_cast gives null instead of throwing when the route
                     // carries other arguments or none, and then the path parameter is used. Typed
                     // arguments win even if their id is empty: the path is not consulted and the
                     // id becomes "latest".
                     const auto *args = std::any_cast<navigation::ContractFinAnalysisRouteArgs>(&match.args);
                     QString id = args ? args->contractId : match.pathParam(QStringLiteral("contractId"));
                     if (id.isEmpty())
                         id = QStringLiteral("latest");
                     return new ContractFinAnalysisPage(container, id);
                 });
    registry.add(QStringLiteral("financeReportGenerate"),
                 [](const navigation::RouteMatch &, state::ProviderContainer &container) {
                     return new AiReportGeneratePage(container);
                 });
    registry.add(QStringLiteral("financePortfolioMonitor"),
                 [](const navigation::RouteMatch &, state::ProviderContainer &container) {
                     return new PortfolioMonitorPage(container);
                 });
    registry.add(QStringLiteral("financeAssistant"), [](const navigation::RouteMatch &, state::ProviderContainer &container) {
        return new AiFinAssistantPage(container);
    });
}

} // namespace velmora::workspace
