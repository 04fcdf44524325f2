/*
 * Shows sample contracts under a row of filters and rebuilds the whole list when the filter or the
 * language changes. A tap on a filter runs the row's callback, which maps the index through
 * kFilters and calls _setFilter; that stores m_filter, has rebuildList make the widgets anew and
 * then reports the label. rebuildList asks contractCentreCards which cards to show and puts a line
 * of text in their place when there are none.
 */
#include "features/workspace/contracts/contract_center_page.h"

#include "design_system/components/app_buttons.h"
#include "design_system/components/contract_card.h"
#include "design_system/components/demo_ui_feedback.h"
#include "design_system/components/filter_button_row.h"
#include "design_system/components/icon_button.h"
#include "design_system/components/styled_label.h"
#include "design_system/components/theme_button.h"
#include "design_system/theme/app_theme.h"
#include "features/workspace/contracts/contract_moves.h"
#include "features/workspace/contracts/contract_palette.h"

#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace velmora::workspace {

namespace {

// The position is the index the filter row reports, while rebuildList passes int(m_filter) as the
// selected index. The order must therefore follow the enumerators' numeric values: completed, at
// position 2, is marked correctly only if int(completed) is 2.
constexpr ContractListFilter kFilters[] = {ContractListFilter::all, ContractListFilter::pending,
                                           ContractListFilter::completed, ContractListFilter::expired};

const TextPair kTitle{u"合同中心"_s, u"Contract Center"_s};
const TextPair kNew{u"新建"_s, u"New"_s};

} // namespace

// "All" shows both cards, pending and completed one each, and expired neither, which leads
// rebuildList to its line of text.
ContractCentreCards contractCentreCards(ContractListFilter filter)
{
    switch (filter) {
    case ContractListFilter::all:
        return {true, true};
    case ContractListFilter::pending:
        return {true, false};
    case ContractListFilter::completed:
        return {false, true};
    case ContractListFilter::expired:
        return {false, false};
    }
    // Reached only by a value outside the four cases. With no default label, a compiler can warn
    // when a new enumerator is not handled.
    return {};
}

TextPair contractListFilterLabel(ContractListFilter filter)
{
    switch (filter) {
    case ContractListFilter::all:
        return {u"全部"_s, u"All"_s};
    case ContractListFilter::pending:
        return {u"待处理"_s, u"Pending"_s};
    case ContractListFilter::completed:
        return {u"已完成"_s, u"Completed"_s};
    case ContractListFilter::expired:
        return {u"已过期"_s, u"Expired"_s};
    }
    return {};
}

ContractCenterPage::ContractCenterPage(state::ProviderContainer &container, QWidget *parent)
    : WorkspacePage(container, parent)
{
    setObjectName(u"ContractCenterPage"_s);
    auto *archive = new design::IconButton(design::Icon::archiveFolder, contract_palette::kNearBlack);
    archive->setObjectName(u"contractArchiveAction"_s);
    // The text is chosen inside the callback, so each run uses the current language; the QPointer
    // makes it do nothing once the button is gone.
    texts().bind([archive = QPointer<QWidget>(archive)] {
        if (archive)
            archive->setToolTip(TextPair(u"归档"_s, u"Archive"_s).text());
    });
    // With the page as context object the connection ends when the page is destroyed, so the
    // captured this is not used after that.
    connect(archive, &QAbstractButton::clicked, this,
            [this] { moveContractFlow(this, ContractMoveKind::push, contract_locations::kArchive); });

    auto *fab = new design::ThemeButton(design::ButtonVariant::filled, kNew.text());
    fab->setObjectName(u"contractNew"_s);
    fab->setLeadingIcon(design::Icon::add);
    texts().bind([fab = QPointer<design::ThemeButton>(fab)] {
        if (fab)
            fab->setText(kNew.text());
    });
    connect(fab, &QAbstractButton::clicked, this,
            [this] { moveContractFlow(this, ContractMoveKind::push, contract_locations::kGenerate); });

    // The list ends 88 below its last card, so that the floating button never covers it.
    const PageFrame frame = setUpFrame(
        {.title = kTitle, .actions = {archive}, .margins = {16, 8, 16, 88}, .spacing = 12, .floatingButton = fab});
    frame.scroll->setObjectName(u"contractScroll"_s);
    // rebuildList works on m_list, so it must not be called before this is set.
    m_list = frame.column;
    rebuildList();
}

void ContractCenterPage::retranslate()
{
    WorkspacePage::retranslate();
    // The list's texts are plain strings chosen when its widgets are made, so only a rebuild
    // brings them into the new language. The chosen filter survives in m_filter.
    rebuildList();
}

// The filter is stored first because rebuildList reads it. This runs inside the callback held by
// the old filter row, which is still alive after the rebuild because its deletion is deferred.
void ContractCenterPage::_setFilter(ContractListFilter filter, const QString &label)
{
    m_filter = filter;
    rebuildList();
    design::DemoUiFeedback::recorded(this, label);
}

void ContractCenterPage::rebuildList()
{
    // The old items may be running the tap that asked for this; they go on the next turn.
    while (QLayoutItem *item = m_list->takeAt(0)) {
        if (QWidget *widget = item->widget()) {
            // Hidden at once, since the old widgets stay children of the content until they are
            // deleted. Until then a search by object name can still find them beside the new ones.
            widget->hide();
            widget->deleteLater();
        }
        // Deleting the item leaves its widget alone. Spacing and stretch items have no widget and
        // end here; left in the layout, they would pile up with each rebuild.
        delete item;
    }
    QWidget *content = m_list->parentWidget();
    const design::AppTheme &theme = design::currentTheme();

    QStringList labels;
    for (ContractListFilter filter : kFilters)
        labels.append(contractListFilterLabel(filter).text());
    auto *filters = new design::FilterOutlineButtonRow(labels, int(m_filter), [this](int index) {
        // Only 0 to 3 are valid positions; others are ignored, so kFilters is not read out of
        // range. Index 2, for example, gives completed, and the rebuilt list holds just
        // "contractCardB" under the filters.
        if (index < 0 || index >= int(std::size(kFilters)))
            return;
        const ContractListFilter filter = kFilters[index];
        _setFilter(filter, contractListFilterLabel(filter).text());
    }, 12, content);
    filters->setObjectName(u"contractFilters"_s);
    m_list->addWidget(filters);

    const ContractCentreCards cards = contractCentreCards(m_filter);
    if (cards.pendingCard) {
        auto *card = new design::ContractCard(
            {.title = TextPair(u"战略合作协议"_s, u"Strategic partnership agreement"_s).text(),
             .subtitle = TextPair(u"签约方：环球物流集团 & Velmora Hub"_s,
                                  u"Parties: Global Logistics Corp & Velmora Hub"_s).text(),
             .statusLabel = TextPair(u"待签署"_s, u"Waiting for signature"_s).text(),
             .statusVariant = design::StatusTagVariant::warning,
             .actionLabel = TextPair(u"打开"_s, u"Open"_s).text(),
             .onAction = [this] { moveContractFlow(this, ContractMoveKind::push, contract_locations::kEdit); }},
            content);
        card->setObjectName(u"contractCardA"_s);
        if (card->actionButton())
            static_cast<QWidget *>(card->actionButton())->setObjectName(u"contractOpen"_s);
        m_list->addWidget(card);
    }
    if (cards.activeCard) {
        auto *card = new design::ContractCard(
            {.title = TextPair(u"主服务协议"_s, u"Master service agreement"_s).text(),
             .subtitle = TextPair(u"签约方：TechNodes 零售 & Velmora Hub"_s,
                                  u"Parties: TechNodes Retail & Velmora Hub"_s).text(),
             .statusLabel = TextPair(u"生效中"_s, u"Active"_s).text(),
             .statusVariant = design::StatusTagVariant::success},
            content);
        card->setObjectName(u"contractCardB"_s);
        m_list->addWidget(card);
    }
    if (!cards.pendingCard && !cards.activeCard) {
        auto *expired = new design::StyledLabel(contractListFilterLabel(ContractListFilter::expired).text(),
                                                theme.text.bodyMedium.withColor(contract_palette::kGrey), content);
        expired->setObjectName(u"contractExpired"_s);
        expired->setAlignment(Qt::AlignHCenter);
        m_list->addSpacing(24);
        m_list->addWidget(expired);
    }
    // Added last, so that the spare height falls below the cards and not between them.
    m_list->addStretch(1);
}

} // namespace velmora::workspace
