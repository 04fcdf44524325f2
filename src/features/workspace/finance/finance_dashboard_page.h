#pragma once

#include "features/workspace/data/finance_records.h"
#include "features/workspace/kit/workspace_page.h"

class QVBoxLayout;

namespace velmora::design {
class AppSwitch;
class SegmentedButton;
class ThemeButton;
}

namespace velmora::workspace {

// "/finance": the finance area's entry. KPI tiles, the live market panel (three tabs and a follow
// toggle), the macro board, the risk alerts with a high-only filter, the AI briefings and four quick
// actions, all from financeDashboardProvider. The three switches live as long as the page; changing
// one rebuilds only what shows it. Object names: "financeRefresh", "financeFollow", "financeTabs",
// "financeQuote:<label>" (with "financeQuoteChange"), "financeHighOnly", "financeRiskRow:<message>",
// "financeRiskEmpty", "financeBriefing:<title>", "financeQuickActions".
class FinanceDashboardPage : public WorkspacePage
{
    Q_OBJECT
public:
    explicit FinanceDashboardPage(state::ProviderContainer &container, QWidget *parent = nullptr);

    int selectedTab() const { return m_tab; }
    bool isFollowing() const { return m_following; }
    bool isHighRiskOnly() const { return m_highOnly; }

private:
    void showQuotes();
    void showRisks();
    void showFollowing();

    FinanceDashboardData m_data;
    int m_tab = 0;
    bool m_following = false;
    bool m_highOnly = false;
    design::ThemeButton *m_follow = nullptr;
    design::SegmentedButton *m_tabs = nullptr;
    design::AppSwitch *m_highSwitch = nullptr;
    QVBoxLayout *m_quotes = nullptr;
    QVBoxLayout *m_risks = nullptr;
};

} // namespace velmora::workspace
