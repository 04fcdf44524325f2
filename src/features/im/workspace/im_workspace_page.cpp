/*
 * Assembles the messenger's home from a tab bar, a sliding tab view and a title scaffold, and
 * opens chats and other screens by pushing locations. The bar, the shortcuts, the discover tab and
 * the quick sheet ask for a tab through animateToTab(), which hands the request to the tab view.
 * The view answers with indexChanged, and onIndexChanged() then updates m_selected, the bar and
 * the add button. Swipes start inside the view and join at that signal, so the page's index
 * follows the view's however the change began.
 */
#include "features/im/workspace/im_workspace_page.h"

#include "features/im/workspace/im_workspace_chat_rules.h"
#include "features/im/workspace/im_workspace_chats_tab.h"
#include "features/im/workspace/im_workspace_contacts_tab.h"
#include "features/im/workspace/im_workspace_mine_tab.h"
#include "features/im/workspace/im_workspace_tabs.h"
#include "features/im/screens/im_list_parts.h"

#include "core/async/fire_and_forget.h"
#include "core/navigation/page.h"
#include "design_system/components/icon_button.h"
#include "design_system/components/page_scaffold.h"
#include "design_system/components/styled_label.h"
#include "design_system/theme/app_theme.h"
#include "design_system/tokens/design_tokens.h"
#include "screen_kit/action_sheet.h"
#include "screen_kit/notices.h"
#include "screen_kit/push_location.h"
#include "screen_kit/tile.h"

#include <QPointer>
#include <QScrollArea>
#include <QShortcut>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace velmora::im {
namespace {

// The values are the row positions in the sheet built by showQuickActions(), so both must keep the
// same order: kAddFriend is 0, kScan is 1 and kStartGroup is 2.
enum QuickAction { kAddFriend, kScan, kStartGroup };

// The discover tab: a card of two rows and a grey line.
QWidget *makeDiscoverTab(QWidget *page, std::function<void()> startGroup)
{
    auto *tab = new QWidget;
    tab->setObjectName(u"imWorkspaceDiscoverTab"_s);
    auto *addFriend = new kit::Tile({.icon = design::Icon::personAdd,
                                  .title = u"添加好友"_s,
                                  .subtitle = u"发送申请、处理通知"_s,
                                  .chevron = true,
                                  .onTap = [page] { kit::pushLocation(page, u"/im/notifications"_s); }});
    addFriend->setObjectName(u"discover:addFriend"_s);
    auto *group = new kit::Tile({.icon = design::Icon::groupAdd,
                              .title = u"发起群聊"_s,
                              .subtitle = u"在通讯录中选择好友并建群"_s,
                              .chevron = true,
                              .onTap = std::move(startGroup)});
    group->setObjectName(u"discover:startGroup"_s);
    auto *column = new QVBoxLayout(tab);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(12);
    column->addWidget(imWhiteCard({addFriend, group}, true));
    column->addWidget(imGreyText(u"更多能力开发中"_s, true));
    column->addStretch(1);
    return tab;
}

} // namespace

ImWorkspacePage::ImWorkspacePage(state::ProviderContainer &container, QWidget *parent)
    : Page(container, parent)
{
    setObjectName(u"ImWorkspacePage"_s);
    const design::AppTheme &theme = design::currentTheme();
    // Both list tabs receive the same action, so a chat opened from either one ends in openChat().
    const ImOpenChatAction open = [this](const QString &id, const QString &title) { openChat(id, title); };

    m_chats = new ImWorkspaceChatsTab(container, open);
    m_contacts = new ImWorkspaceContactsTab(container, open);
    // Index 1 is the contacts tab in the list below. The handler needs m_tabView, which is created
    // two statements later, so it must not run during construction.
    QWidget *discover = makeDiscoverTab(this, [this] { animateToTab(1); });
    m_mine = new ImWorkspaceMineTab(container);
    // Pages and labels are tied by position alone: their order must agree, and their number must
    // equal kTabCount, which the shortcuts use to wrap around.
    m_tabView = new ImWorkspaceTabView({m_chats, m_contacts, discover, m_mine});
    m_tabBar = new ImWorkspaceTabBar({u"聊天"_s, u"通讯录"_s, u"发现"_s, u"我的"_s}, [this](int index) { animateToTab(index); });
    // No first update is needed, because the view, the bar and m_selected all start at 0.
    connect(m_tabView, &ImWorkspaceTabView::indexChanged, this, &ImWorkspacePage::onIndexChanged);

    auto *body = new QWidget;
    auto *bodyColumn = new QVBoxLayout(body);
    bodyColumn->setContentsMargins(0, 0, 0, 0);
    bodyColumn->setSpacing(0);
    bodyColumn->addWidget(m_tabBar);
    bodyColumn->addWidget(m_tabView, 1);

    auto *scan = new design::IconButton(design::Icon::qrCodeScanner, theme.colors.onSurface);
    scan->setObjectName(u"scanButton"_s);
    scan->setToolTip(u"扫一扫"_s);
    connect(scan, &QAbstractButton::clicked, this, [this] { kit::pushLocation(this, u"/im/scan"_s); });
    auto *more = new design::IconButton(design::Icon::moreHoriz, theme.colors.onSurface);
    more->setObjectName(u"moreButton"_s);
    connect(more, &QAbstractButton::clicked, this, [this] { kit::showNotice(this, u"更多（演示）"_s); });

    auto *add = new design::IconButton(design::Icon::add, Qt::white);
    add->setObjectName(u"addButton"_s);
    add->setBoxSize(56);
    add->setGlyphSize(28);
    add->setBackground(theme.colors.primary, 6);
    connect(add, &QAbstractButton::clicked, this, [this] { async::fireAndForget(showQuickActions(), "im_workspace"); });
    // Kept as a member because onIndexChanged() shows and hides it; it starts visible, which suits
    // tab 0.
    m_addButton = add;

    auto *scaffold = new design::FeatureListScaffold(u"消息"_s, body, {scan, more}, add, this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scaffold);

    auto *next = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Tab), this);
    // The shortcut works while the focus is on the page or on a widget inside it.
    next->setContext(Qt::WidgetWithChildrenShortcut);
    // The remainder wraps past the end: from tab 3, (3 + 1) % 4 gives 0.
    connect(next, &QShortcut::activated, this, [this] { animateToTab((m_selected + 1) % kTabCount); });
    // Shift+Tab can arrive as Key_Backtab or as Key_Tab with Shift, so going back is bound to both
    // sequences.
    auto *previous = new QShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab), this);
    previous->setContext(Qt::WidgetWithChildrenShortcut);
    // Adding kTabCount first keeps the left side from going negative: from tab 0, (0 + 4 - 1) % 4
    // gives 3.
    connect(previous, &QShortcut::activated, this,
            [this] { animateToTab((m_selected + kTabCount - 1) % kTabCount); });
    auto *previousAlt = new QShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Tab), this);
    previousAlt->setContext(Qt::WidgetWithChildrenShortcut);
    connect(previousAlt, &QShortcut::activated, this,
            [this] { animateToTab((m_selected + kTabCount - 1) % kTabCount); });
}

// Leaves m_selected alone; the view emits indexChanged during this call, before the slide has run,
// and onIndexChanged() does the rest. An index out of range is clamped by the view.
void ImWorkspacePage::animateToTab(int index) { m_tabView->animateTo(index); }

void ImWorkspacePage::onIndexChanged(int index)
{
    if (index == m_selected)
        return;
    // The shortcuts count from this value, so it must follow each change of the view, swipes
    // included.
    m_selected = index;
    m_tabBar->setSelected(index);
    m_addButton->setVisible(index == 0 || index == 1);
}

void ImWorkspacePage::openChat(const QString &conversationId, const QString &title)
{
    kit::pushLocation(this, imChatLocation(conversationId, title));
}

// Runs as a coroutine that is suspended while the sheet is open and acts on the chosen row
// afterwards.
QCoro::Task<> ImWorkspacePage::showQuickActions()
{
    const QList<kit::SheetEntry> entries = {
        {.tile = {.icon = design::Icon::personAdd, .title = u"添加好友"_s, .subtitle = u"好友申请与通知"_s}},
        {.tile = {.icon = design::Icon::qrCodeScanner, .title = u"扫一扫"_s, .subtitle = u"扫个人码加好友、扫群码加群"_s}},
        {.tile = {.icon = design::Icon::groupAdd, .title = u"发起群聊"_s, .subtitle = u"前往通讯录选择成员"_s}},
    };
    // The page may be destroyed while the sheet is open, so the guard is taken before the wait and
    // checked before this is used again.
    const auto self = navigation::ownerGuard(this);
    const int choice = co_await kit::showActionSheet(this, entries);
    if (!self)
        co_return;
    // The choice is a row position; a value that matches no row changes nothing.
    switch (choice) {
    case kAddFriend:
        kit::pushLocation(this, u"/im/notifications"_s);
        break;
    case kScan:
        kit::pushLocation(this, u"/im/scan"_s);
        break;
    case kStartGroup:
        animateToTab(1);
        break;
    default:
        break;
    }
}

} // namespace velmora::im
