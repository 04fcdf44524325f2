#pragma once

#include "features/workspace/kit/workspace_page.h"

class QVBoxLayout;

namespace velmora::workspace {

// The filter of the contract centre's list, in the order of its labels.
enum class ContractListFilter { all, pending, completed, expired };

// Which sample cards a filter shows: card A (pending) under all and pending, card B (active) under all
// and completed, neither under expired.
struct ContractCentreCards
{
    bool pendingCard = false;
    bool activeCard = false;
    friend bool operator==(const ContractCentreCards &, const ContractCentreCards &) = default;
};
ContractCentreCards contractCentreCards(ContractListFilter filter);
// The label of a filter ("全部"/"All", ...).
TextPair contractListFilterLabel(ContractListFilter filter);

// "/contracts": the feature-list frame with the archive action and the "新建"/"New" button, the filter
// row and the sample contracts it lets through. The filter starts at all with every new page.
// Object names: "contractArchiveAction", "contractNew", "contractFilters", "contractCardA" (its action
// "contractOpen"), "contractCardB", "contractExpired".
class ContractCenterPage : public WorkspacePage
{
    Q_OBJECT
public:
    explicit ContractCenterPage(state::ProviderContainer &container, QWidget *parent = nullptr);

    ContractListFilter filter() const { return m_filter; }
    void retranslate() override;

private:
    void _setFilter(ContractListFilter filter, const QString &label);
    void rebuildList();

    ContractListFilter m_filter = ContractListFilter::all;
    QVBoxLayout *m_list = nullptr;
};

} // namespace velmora::workspace
