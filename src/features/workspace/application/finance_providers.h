#pragma once

#include "features/workspace/data/finance_records.h"

#include "core/state/family.h"
#include "core/state/providers.h"

namespace velmora::workspace {

// The finance pages read their demonstration values from these providers, never from literals of
// their own, so that a data source can take their place without touching the pages. Each value is made
// on first read and never changes.
extern const state::Provider<FinanceDashboardData> financeDashboardProvider;
extern const state::Provider<PortfolioData> financePortfolioProvider;
// One record per contract id asked for (any id, "latest" and "" included): the id and the fixed values.
extern const state::Family<QString, state::Provider<ContractAnalysisData>> financeContractAnalysisProvider;

} // namespace velmora::workspace
