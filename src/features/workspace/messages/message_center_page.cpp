/*
 * Keeps one fixed frame and throws away and rebuilds two parts of it, the tab row and the cards,
 * whenever the selected tab or the language changes. The constructor creates two empty layouts,
 * m_tabSlot in the header and m_list in the page's column, and the two rebuild functions fill
 * them. A tap on a tab stores its index in m_tab and runs both rebuilds, so m_tab alone decides
 * which notifications are listed. A tap on a card either pushes the notification's location or
 * shows a notice.
 */
#include "features/workspace/messages/message_center_page.h"

#include "design_system/components/decorated_box.h"
#include "design_system/components/demo_ui_feedback.h"
#include "design_system/components/icon_button.h"
#include "design_system/components/underline_tab_row.h"
#include "design_system/components/styled_label.h"
#include "design_system/theme/app_theme.h"
#include "design_system/tokens/design_tokens.h"
#include "features/workspace/kit/hairline_divider.h"
#include "features/workspace/kit/pill.h"
#include "features/workspace/messages/message_card.h"
#include "screen_kit/push_location.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace velmora::workspace {
namespace {

// The bell of the bar with its red dot 8 across, 10 in from the button's top and right edges.
QWidget *makeBell(TranslatedTexts &texts, QWidget *page)
{
    auto *bell = new design::IconButton(design::Icon::notificationsNone, design::currentTheme().colors.onSurface);
    bell->setObjectName(u"messageCenterBell"_s);
    // QPointer turns null once the button is deleted, so a callback that runs after that skips the
    // button instead of using a dead pointer.
    texts.bind([bell = QPointer<design::IconButton>(bell)] {
        if (bell)
            bell->setToolTip(TextPair(u"消息中心"_s, u"Messages"_s).text());
    });
    auto *dot = new NoticeDot(8, 0, bell);
    // The dot has no layout, so its place is worked out once from the size hint: a hint 48 wide
    // gives x = 48 - 10 - 8 = 30, and the dot ends 10 short of the right edge.
    dot->move(bell->sizeHint().width() - 10 - 8, 10);
    QObject::connect(bell, &QAbstractButton::clicked, page, [page] { design::DemoUiFeedback::soon(page); });
    return bell;
}

} // namespace

MessageCenterPage::MessageCenterPage(state::ProviderContainer &container, QWidget *parent)
    : WorkspacePage(container, parent)
{
    setObjectName(u"MessageCenterPage"_s);
    const design::AppTheme &theme = design::currentTheme();
    auto *header = new design::DecoratedBox;
    header->setDecoration(design::BoxDecoration{.fill = theme.colors.surface});
    header->setPadding(QMargins(16, 16, 16, 12));
    auto *titleLine = new QHBoxLayout;
    titleLine->setSpacing(12);
    titleLine->addWidget(texts().label({u"消息中心"_s, u"Message center"_s},
                                       theme.text.headlineSmall.withWeight(700).withColor(theme.colors.onSurface), header));
    auto *count = new Pill(u"(060)"_s,
                           Pill::Look{.text = QColor::fromRgba(design::tokens::kBrandBlue),
                                      .background = QColor::fromRgba(design::tokens::kPaleBlue),
                                      .fontSize = 12,
                                      .weight = 600},
                           header);
    count->setObjectName(u"messageCenterCount"_s);
    titleLine->addWidget(count, 0, Qt::AlignVCenter);
    titleLine->addStretch(1);
    header->contentLayout()->addLayout(titleLine);
    header->contentLayout()->addSpacing(16);
    m_tabSlot = new QVBoxLayout;
    m_tabSlot->setContentsMargins(0, 0, 0, 0);
    header->contentLayout()->addLayout(m_tabSlot);
    auto *pinned = new QWidget;
    auto *pinnedColumn = new QVBoxLayout(pinned);
    pinnedColumn->setContentsMargins(0, 0, 0, 0);
    pinnedColumn->setSpacing(0);
    pinnedColumn->addWidget(header);
    pinnedColumn->addWidget(new HairlineDivider(1));

    const PageFrame frame = setUpFrame({.title = TextPair(u"Velmora"_s),
                                        .leading = PageFrameArgs::Leading::back,
                                        .actions = {makeBell(texts(), this)},
                                        .raisedBar = true,
                                        .pinned = pinned});
    m_list = new QVBoxLayout;
    m_list->setSpacing(12);
    frame.column->addLayout(m_list);
    // The stretch takes the height left over, so a short list stays at the top with its cards
    // unstretched.
    frame.column->addStretch(1);

    // These come last because they fill m_tabSlot and m_list, which must exist by now.
    rebuildTabs();
    rebuildCards();
}

// Tab labels are resolved to plain strings when the row is built, so a language change needs a new
// row. m_tab is left alone and the same tab stays selected.
void MessageCenterPage::retranslate()
{
    WorkspacePage::retranslate();
    rebuildTabs();
    rebuildCards();
}

void MessageCenterPage::_selectTab(int tab)
{
    m_tab = tab;
    rebuildTabs();
    rebuildCards();
}

void MessageCenterPage::rebuildTabs()
{
    // Null on the first call, from the constructor, when there is no old row to remove.
    if (m_tabs) {
        // Possibly called from the old row's own tap: it goes after the event.
        m_tabs->hide();
        m_tabs->deleteLater();
    }
    QStringList labels;
    for (const TextPair &tab : messageCenterTabs())
        labels.append(tab.text());
    m_tabs = new design::UnderlineScrollTabRow(labels, m_tab, [this](int tab) { _selectTab(tab); });
    m_tabs->setObjectName(u"messageCenterTabs"_s);
    m_tabSlot->addWidget(m_tabs);
}

void MessageCenterPage::rebuildCards()
{
    for (MessageCard *card : std::as_const(m_cards)) {
        card->hide();
        card->deleteLater();
    }
    // The old cards are deleted later, so the list is emptied now; otherwise cards() would hand
    // out pointers that are about to die.
    m_cards.clear();
    for (const MessageCenterNotice &notice : messageCenterNoticesOn(m_tab)) {
        // Location and title are copied because `notice` refers into a temporary list that is gone
        // after the loop, long before a tap.
        auto onTap = [this, location = notice.location, title = notice.title] {
            if (location.isEmpty())
                design::DemoUiFeedback::recorded(this, title.text());
            else
                kit::pushLocation(this, location);
        };
        auto *card = new MessageCard(notice, std::move(onTap));
        m_list->addWidget(card);
        m_cards.append(card);
    }
}

} // namespace velmora::workspace
