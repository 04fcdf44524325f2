#pragma once

#include "design_system/utils/icons.h"
#include "features/workspace/contracts/contract_page.h"

#include <optional>

namespace velmora::workspace {

// "/contracts/edit/clauses": the clauses of one demonstration service level agreement, the second one
// open for editing, and a bottom bar that leads on to verification. Object names: "clauseHistory",
// "clauseRename", "clauseCard:<index>", "clauseSection:<index>", "clausePencil:<index>", "clauseText",
// "clauseDiscard", "clauseSave", "clauseSaveDraft", "clausesProceed", "bulletLine:<index>".
class ContractEditStep2Page : public ContractPage
{
    Q_OBJECT
public:
    explicit ContractEditStep2Page(state::ProviderContainer &container, QWidget *parent = nullptr);

private:
    QWidget *_clauseCard(int index, const TextPair &body, bool editing, const TextPair &sectionLabel,
                         const TextPair &title);
    QWidget *_statTile(const TextPair &label, const TextPair &value, std::optional<design::Icon> icon, bool dot);
    QWidget *_bulletLine(int index, const TextPair &text, const TextPair &time, bool active);
    QWidget *_attestationBanner();
};

} // namespace velmora::workspace
