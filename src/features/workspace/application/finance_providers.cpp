/*
 * Feeds the finance pages from the records' demo() functions; no callback uses its Ref, so no
 * value depends on another provider.
 */
#include "features/workspace/application/finance_providers.h"

namespace velmora::workspace {

const state::Provider<FinanceDashboardData> financeDashboardProvider([](state::Ref) {
    return FinanceDashboardData::demo();
});

const state::Provider<PortfolioData> financePortfolioProvider([](state::Ref) { return PortfolioData::demo(); });

const state::Family<QString, state::Provider<ContractAnalysisData>>
    financeContractAnalysisProvider([](const QString &contractId) {
        // The inner callback can run after this call returns, so it captures the id by value.
        return state::Provider<ContractAnalysisData>(
            [contractId](state::Ref) { return ContractAnalysisData::demo(contractId); });
    });

} // namespace velmora::workspace
