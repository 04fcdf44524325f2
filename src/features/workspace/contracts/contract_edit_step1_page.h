#pragma once

#include "design_system/utils/icons.h"
#include "features/workspace/contracts/contract_page.h"

#include <QColor>

namespace velmora::workspace {

// "/contracts/edit": the overview of one demonstration service agreement (general terms, payment
// milestones, the AI risk audit, the clause watchlist, recent activity) and the way on to the clause
// editor. Object names: "editSave", "editTitleField", "editScope", "editAddMilestone", "editReviewRisks",
// "editSuggestAlternative", "watchRow:<index>", "editContinue", "editFooterHash", "sectionTrailing:<index>".
class ContractEditStep1Page : public ContractPage
{
    Q_OBJECT
public:
    explicit ContractEditStep1Page(state::ProviderContainer &container, QWidget *parent = nullptr);

private:
    QWidget *_sectionCard(QWidget *content, const TextPair &title, QWidget *trailing);
    QWidget *_milestoneRow(const QString &amount, const TextPair &due, int number, const TextPair &share,
                           const TextPair &title);
    QWidget *_watchRow(QWidget *action, const TextPair &note, design::Icon icon, const QColor &colour,
                       const QColor &tint, const TextPair &title);
    QWidget *_activityLine(design::Icon icon, const TextPair &time, const TextPair &text, bool accentBorder);
    QWidget *_aiRiskCard();
    QWidget *_watchlistCard();
    QWidget *_recentActivity();
    QWidget *_attestationFooter();
};

} // namespace velmora::workspace
