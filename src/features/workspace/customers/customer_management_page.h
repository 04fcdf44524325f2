#pragma once

#include "features/workspace/kit/workspace_page.h"

class QVBoxLayout;

namespace velmora::design {
class FilterOutlineButtonRow;
class PartnerCard;
class SearchInput;
}

namespace velmora::workspace {

enum class CustomerFilter { all, negotiation, signed_ }; // "signed" is a keyword

// A customer of the directory (fixed content; the same in both languages).
struct DirectoryCustomer
{
    QString name;
    QString subtitle;
    QList<CustomerFilter> shownFor;
};

// The filters' labels in order, and the customers a filter shows, in order.
QList<TextPair> customerFilterLabels();
QList<DirectoryCustomer> customersShownFor(CustomerFilter filter);

// The customer directory at "/customers": a search field that searches nothing, the three-way filter
// and the customers passing it. Searching, filtering and opening a customer show demonstration
// notices. Opens on "all" every time.
class CustomerManagementPage : public WorkspacePage
{
    Q_OBJECT
public:
    explicit CustomerManagementPage(state::ProviderContainer &container, QWidget *parent = nullptr);

    CustomerFilter filter() const { return m_filter; }
    design::SearchInput *searchField() const { return m_search; }
    design::FilterOutlineButtonRow *filterRow() const { return m_filters; }
    QList<design::PartnerCard *> cards() const { return m_cards; }

    void retranslate() override;

private:
    void _setFilter(CustomerFilter filter, const QString &label);
    void rebuildFilters();
    void rebuildCards();

    CustomerFilter m_filter = CustomerFilter::all;
    design::SearchInput *m_search = nullptr;
    QVBoxLayout *m_filterSlot = nullptr;
    design::FilterOutlineButtonRow *m_filters = nullptr;
    QVBoxLayout *m_list = nullptr;
    QList<design::PartnerCard *> m_cards;
};

} // namespace velmora::workspace
