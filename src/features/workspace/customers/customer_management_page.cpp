/*
 * Builds a customer directory page from a fixed list and narrows it with a three-way filter. A tap
 * on the filter row reaches `_setFilter`, which stores the choice, rebuilds the row and the cards
 * from it, then shows a notice. `m_filter` is the one state both rebuilds read, so it has to be
 * set before either runs. The constructor makes the slot and list layouts first because the
 * rebuilds add into them.
 */
#include "features/workspace/customers/customer_management_page.h"

#include "design_system/components/content_cards.h"
#include "design_system/components/demo_ui_feedback.h"
#include "design_system/components/filter_button_row.h"
#include "design_system/components/text_inputs.h"
#include "design_system/components/styled_label.h"
#include "design_system/theme/app_theme.h"
#include "features/workspace/kit/demo_search_field.h"

#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace velmora::workspace {
namespace {

const QList<DirectoryCustomer> &directoryCustomers()
{
    // Every customer names `all` explicitly, because the filter test is a plain `contains` with no
    // special case for it. An entry without `all` would be missing from the unfiltered list.
    static const QList<DirectoryCustomer> customers = {
        {u"Global Logistics Solutions Ltd."_s, u"Veritrace verified · Active SLA"_s,
         {CustomerFilter::all, CustomerFilter::negotiation}},
        {u"TechNodes Retail"_s, u"Procurement · Pending signature"_s, {CustomerFilter::all, CustomerFilter::signed_}},
    };
    return customers;
}

} // namespace

QList<TextPair> customerFilterLabels()
{
    // The order must match `CustomerFilter`: a tapped index is cast straight to the enum. Index 1
    // is "Negotiation" and becomes `CustomerFilter::negotiation`, which leaves just Global
    // Logistics Solutions Ltd.
    return {{u"全部"_s, u"All"_s}, {u"协商中"_s, u"Negotiation"_s}, {u"已签约"_s, u"Signed"_s}};
}

QList<DirectoryCustomer> customersShownFor(CustomerFilter filter)
{
    QList<DirectoryCustomer> shown;
    for (const DirectoryCustomer &customer : directoryCustomers()) {
        if (customer.shownFor.contains(filter))
            shown.append(customer);
    }
    return shown;
}

CustomerManagementPage::CustomerManagementPage(state::ProviderContainer &container, QWidget *parent)
    : WorkspacePage(container, parent)
{
    setObjectName(u"CustomerManagementPage"_s);
    const design::AppTheme &theme = design::currentTheme();
    const PageFrame frame = setUpFrame({.title = TextPair(u"Velmora"_s)});
    QVBoxLayout *column = frame.column;

    m_search = makeDemoSearchField(texts(), {u"按姓名或编号搜索客户…"_s, u"Search customers by name or ID…"_s}, nullptr);
    m_search->setObjectName(u"customerSearch"_s);
    column->addWidget(m_search);
    column->addSpacing(16);
    // A layout of its own holds the filter row's place, so a rebuilt row lands above the directory
    // heading and not at the end of the column.
    m_filterSlot = new QVBoxLayout;
    m_filterSlot->setContentsMargins(0, 0, 0, 0);
    column->addLayout(m_filterSlot);
    column->addSpacing(24);
    column->addWidget(texts().label({u"客户目录"_s, u"Directory"_s}, theme.text.titleMedium.withWeight(700)));
    column->addSpacing(12);
    m_list = new QVBoxLayout;
    m_list->setSpacing(12);
    column->addLayout(m_list);
    column->addStretch(1);

    rebuildFilters();
    rebuildCards();
}

void CustomerManagementPage::retranslate()
{
    WorkspacePage::retranslate();
    // The row takes plain strings and is made anew for the language. The cards can stay, since
    // customer names and subtitles are the same in both.
    rebuildFilters();
}

void CustomerManagementPage::_setFilter(CustomerFilter filter, const QString &label)
{
    m_filter = filter;
    rebuildFilters();
    rebuildCards();
    design::DemoUiFeedback::recorded(this, label);
}

void CustomerManagementPage::rebuildFilters()
{
    if (m_filters) {
        // Possibly called from the old row's own tap: it goes after the event.
        m_filters->hide();
        m_filters->deleteLater();
    }
    QStringList labels;
    for (const TextPair &label : customerFilterLabels())
        labels.append(label.text());
    // The labels are captured by value, so the notice names the filter in the language the row was
    // built with.
    m_filters = new design::FilterOutlineButtonRow(labels, int(m_filter), [this, labels](int index) {
        _setFilter(CustomerFilter(index), labels.value(index));
    });
    m_filters->setObjectName(u"customerFilters"_s);
    m_filterSlot->addWidget(m_filters);
}

void CustomerManagementPage::rebuildCards()
{
    // `deleteLater` leaves a card in the layout until the event loop runs. Hiding it first keeps
    // old and new cards from showing together.
    for (design::PartnerCard *card : std::as_const(m_cards)) {
        card->hide();
        card->deleteLater();
    }
    m_cards.clear();
    for (const DirectoryCustomer &customer : customersShownFor(m_filter)) {
        // The name is copied into the handler because `customer` belongs to a temporary list that
        // ends with this loop.
        auto *card = new design::PartnerCard(customer.name, customer.subtitle,
                                             [this, name = customer.name] { design::DemoUiFeedback::recorded(this, name); });
        m_list->addWidget(card);
        m_cards.append(card);
    }
}

} // namespace velmora::workspace
