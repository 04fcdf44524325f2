/*
 * Shows one scrolling page with the entry for new friends, the friends, the groups and a form that
 * creates a group. The constructor lays out the fixed parts and leaves three empty blocks;
 * provider subscriptions then store their value and refill what depends on it, with friends
 * feeding both the friend list and the choice of members. Ticks live in m_selected as user ids,
 * apart from the rows, so they survive a rebuild and createGroup can check them against the
 * current friends. Deleting, blocking and creating end by refreshing providers, which brings the
 * new data back through the same subscriptions.
 */
#include "features/im/workspace/im_workspace_contacts_tab.h"

#include "features/im/application/im_list_refresh.h"

#include "features/im/screens/im_list_parts.h"
#include "features/im/workspace/im_direct_friend_chat.h"

#include "core/async/fire_and_forget.h"
#include "core/navigation/page.h"
#include "core/state/container_deferral.h"
#include "design_system/components/app_confirm_dialog.h"
#include "design_system/components/icon_view.h"
#include "design_system/components/selection_controls.h"
#include "design_system/components/styled_label.h"
#include "design_system/components/theme_button.h"
#include "design_system/theme/app_theme.h"
#include "design_system/tokens/design_tokens.h"
#include "features/im/application/im_conversations_notifier.h"
#include "features/im/application/im_state_providers.h"
#include "features/im/data/im_repository.h"
#include "screen_kit/action_sheet.h"
#include "screen_kit/confirmed_action.h"
#include "screen_kit/notices.h"
#include "screen_kit/push_location.h"
#include "screen_kit/scroll_body.h"
#include "screen_kit/tile.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace velmora::im {
namespace {

constexpr QRgb kFriendsBlue = 0xFF3B82F6;

// The question mark appears only for a friend whose display title is empty.
QString friendAvatarLetter(const ImFriend &friendRecord) { return imAvatarLetter(friendRecord.displayTitle(), u"?"_s); }

// The group name's field: a filled rounded box with an edit icon before a single-line edit.
class FilledField : public QWidget
{
public:
    FilledField(const QString &hint, QWidget *parent)
        : QWidget(parent)
        , m_edit(new QLineEdit(this))
    {
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(12, 6, 12, 6);
        row->setSpacing(8);
        row->addWidget(new design::IconView(design::Icon::edit, QColor(design::tokens::kCaption), 20, this));
        // The field paints the rounded box itself, so the edit gives up its frame here and its
        // background through the transparent base colour below; otherwise it would cover the fill
        // with a rectangle of its own.
        m_edit->setFrame(false);
        m_edit->setPlaceholderText(hint);
        m_edit->setFont(design::currentTheme().text.bodyLarge.font());
        QPalette palette = m_edit->palette();
        palette.setColor(QPalette::Base, Qt::transparent);
        m_edit->setPalette(palette);
        row->addWidget(m_edit, 1);
        setFixedHeight(48);
    }
    QLineEdit *edit() const { return m_edit; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(m_edit->hasFocus() ? QPen(design::currentTheme().colors.primary, 1.5) : Qt::NoPen);
        painter.setBrush(QColor(0xFFF3F4F6));
        // The inset of 1 leaves room for the outer half of the 1.5-pixel outline, 0.75 pixels, so
        // the stroke is not cut off at the widget's edge.
        painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 10, 10);
    }

private:
    QLineEdit *m_edit;
};

// A friend to tick for a new group: the box, then the name over the subtitle. A click anywhere toggles.
class MemberRow : public QWidget
{
public:
    // The checked state is only the one at creation. The row keeps no selection of its own:
    // onToggle asks the tab to flip the friend, and the tab then sets the box through box().
    MemberRow(const ImFriend &friendRecord, bool checked, std::function<void()> onToggle, QWidget *parent)
        : QWidget(parent)
        , m_onToggle(std::move(onToggle))
    {
        const design::AppTheme &theme = design::currentTheme();
        // toggleMember finds the row again by this name, so the two spellings have to stay the
        // same.
        setObjectName(u"member:"_s + QString::number(friendRecord.id));
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(8, 6, 8, 6);
        row->setSpacing(8);
        m_box = new design::AppCheckBox(QString(), this);
        m_box->setCheckable(true);
        m_box->setChecked(checked);
        // The tab decides the state; the box only reports the click.
        connect(m_box, &QAbstractButton::clicked, this, [this] {
            // Qt flips a checkable button before it emits clicked, so this line flips it back and
            // leaves the decision to the tab. For an unticked friend the box goes on with the
            // click, off here, and on again when toggleMember sets it from m_selected.
            m_box->setChecked(!m_box->isChecked());
            m_onToggle();
        });
        row->addWidget(m_box, 0, Qt::AlignTop);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        auto *title = new design::StyledLabel(friendRecord.displayTitle(), theme.text.bodyLarge, this);
        title->setMaxLines(1);
        texts->addWidget(title);
        const QString subtitleLine = friendRecord.contactsSubtitleLine();
        auto *subtitle = new design::StyledLabel(subtitleLine.isEmpty() ? friendRecord.loginId : subtitleLine,
                                                 theme.text.bodySmall.withColor(QColor(design::tokens::kCaption)), this);
        subtitle->setObjectName(u"memberSubtitle"_s);
        subtitle->setMaxLines(2);
        texts->addWidget(subtitle);
        row->addLayout(texts, 1);
        setCursor(Qt::PointingHandCursor);
    }
    design::AppCheckBox *box() const { return m_box; }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // Letting go outside the row cancels the click, as with a button.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            m_onToggle();
    }
    // QWidget ignores a press by default and passes it on to the parent. Accepting it here makes
    // this row receive the matching release, on which the toggle depends.
    void mousePressEvent(QMouseEvent *event) override { event->accept(); }

private:
    std::function<void()> m_onToggle;
    design::AppCheckBox *m_box;
};

} // namespace

ImWorkspaceContactsTab::ImWorkspaceContactsTab(state::ProviderContainer &container, ImOpenChatAction openChat,
                                               QWidget *parent)
    : QWidget(parent)
    , m_container(container)
    , m_openChat(std::move(openChat))
    , m_scope(container)
{
    setObjectName(u"imWorkspaceContactsTab"_s);
    const design::AppTheme &theme = design::currentTheme();

    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(12, 10, 12, 24);
    column->setSpacing(0);

    // 1. New friends.
    m_newFriends = new kit::Tile({.icon = design::Icon::personAdd,
                               .iconColor = Qt::white,
                               .iconBox = QColor(kFriendsBlue),
                               .title = u"新的朋友"_s,
                               .boldTitle = true,
                               .subtitle = u"好友申请与添加"_s,
                               .chevron = true,
                               .onTap = [this] { kit::pushLocation(this, u"/im/notifications"_s); }});
    m_newFriends->setObjectName(u"newFriendsEntry"_s);
    column->addWidget(imWhiteCard({m_newFriends}, false));

    // 2. The friends header with the way to the blocked users.
    auto *blocked = new design::ThemeButton(design::ButtonVariant::text, u"黑名单"_s);
    blocked->setObjectName(u"blockedUsersButton"_s);
    connect(blocked, &QAbstractButton::clicked, this, [this] { kit::pushLocation(this, u"/im/blocked-users"_s); });
    auto *friendsHeader = new ImSectionLabel(u"好友"_s, std::nullopt, blocked);
    column->addWidget(friendsHeader);

    // 3. Friends.
    m_friendsBlock = imAddListBlock(column, u"friendsBlock"_s, 0);

    // 4-5. Groups.
    column->addSpacing(12);
    column->addWidget(new ImSectionLabel(u"群聊"_s, std::nullopt));
    // A block is a layout of its own that the rebuild functions clear and refill, so the headers
    // and cards around it are built once and keep their place.
    m_groupsBlock = imAddListBlock(column, u"groupsBlock"_s, 8);

    // 6. The create-group card.
    column->addSpacing(16);
    auto *card = new QWidget;
    auto *cardColumn = new QVBoxLayout(card);
    cardColumn->setContentsMargins(12, 12, 12, 12);
    cardColumn->setSpacing(10);
    auto *cardHeader = new QHBoxLayout;
    cardHeader->setSpacing(8);
    cardHeader->addWidget(new design::IconView(design::Icon::groups, theme.colors.primary, 22));
    cardHeader->addWidget(new design::StyledLabel(u"发起群聊"_s, theme.text.titleMedium.withWeight(700)), 1);
    cardColumn->addLayout(cardHeader);
    auto *nameField = new FilledField(u"请输入群名称"_s, card);
    // The edit stays a child of the field; the tab keeps this pointer to read the name in
    // createGroup.
    m_groupName = nameField->edit();
    m_groupName->setObjectName(u"groupNameField"_s);
    cardColumn->addWidget(nameField);
    cardColumn->addWidget(new design::StyledLabel(u"选择成员（可多选）"_s,
                                                  theme.text.labelLarge.withColor(QColor(design::tokens::kCaption))));
    m_membersBlock = imAddListBlock(cardColumn, u"membersBlock"_s, 0);
    m_createButton = new design::ThemeButton(design::ButtonVariant::filled, u"创建群聊"_s);
    m_createButton->setObjectName(u"createGroupButton"_s);
    // The click starts the coroutine and does not wait for it. createGroup itself turns away a
    // second run.
    connect(m_createButton, &QAbstractButton::clicked, this,
            [this] { async::fireAndForget(createGroup(), "im_workspace"); });
    cardColumn->addWidget(m_createButton);
    column->addWidget(imWhiteCard({card}, false));
    column->addStretch(1);

    QScrollArea *scroll = kit::scrollBody(content);
    scroll->setObjectName(u"contactsScroll"_s);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scroll);

    // The subscriptions come last because they are asked to fire immediately, and the rebuild
    // functions need the tile and the three blocks to exist.
    m_scope.listen(
        imFriendsProvider,
        [this](const state::AsyncValue<QList<ImFriend>> &value) {
            m_friends = value;
            // One value feeds two blocks that treat loading differently: the friend list gives way
            // to a spinner, while the member choice keeps the friends it knows.
            rebuildFriends();
            rebuildMembers();
        },
        {.fireImmediately = true});
    m_scope.listen(
        imFriendRequestsProvider,
        [this](const state::AsyncValue<QList<ImFriendRequestItem>> &value) {
            m_requests = value;
            rebuildNewFriends();
        },
        {.fireImmediately = true});
    m_scope.listen(
        imConversationsProvider,
        [this](const state::AsyncValue<QList<ImConversation>> &value) {
            m_conversations = value;
            rebuildGroups();
        },
        {.fireImmediately = true});
}

// Without a loaded value the request list defaults to empty, so the entry shows its resting text
// while loading and after a failed first load. The badge has no cap here: 120 requests read 120.
void ImWorkspaceContactsTab::rebuildNewFriends()
{
    const qsizetype pending = m_requests.valueOrDefault().size();
    m_newFriends->setSubtitle(pending < 1 ? u"好友申请与添加"_s : QString::number(pending) + u" 条待处理申请"_s);
    m_newFriends->setBadge(pending < 1 ? QString() : QString::number(pending));
}

// Clears the block and fills it with exactly one of four contents: a spinner, the load failure,
// the note for no friends, or a card of tiles.
void ImWorkspaceContactsTab::rebuildFriends()
{
    imClearLayout(m_friendsBlock);
    if (m_friends.isLoading()) {
        m_friendsBlock->addWidget(imCentredSpinner(32));
        return;
    }
    // An error that comes with an older value does not count here, and those friends go on being
    // shown.
    if (m_friends.hasError() && !m_friends.hasValue()) {
        // Saying "no friends" here would be wrong: the list is unknown.
        auto *failure = new QWidget;
        failure->setObjectName(u"friendsLoadError"_s);
        auto *row = new QVBoxLayout(failure);
        row->setContentsMargins(16, 8, 16, 8);
        row->addWidget(imGreyText(u"好友列表加载失败"_s, true));
        auto *retry = new design::ThemeButton(design::ButtonVariant::text, u"重新加载"_s);
        retry->setObjectName(u"reloadFriends"_s);
        retry->setLeadingIcon(design::Icon::refresh);
        // Invalidating is enough. What the provider delivers next arrives through the subscription
        // and rebuilds this block, the button included.
        connect(retry, &QAbstractButton::clicked, this, [this] { m_container.invalidate(imFriendsProvider); });
        row->addWidget(retry, 0, Qt::AlignHCenter);
        m_friendsBlock->addWidget(failure);
        return;
    }
    const QList<ImFriend> friends = m_friends.valueOrDefault();
    if (friends.isEmpty()) {
        auto *empty = imGreyText(u"暂无好友，可通过「通知」添加"_s);
        empty->setObjectName(u"friendsEmpty"_s);
        auto *box = new QWidget;
        auto *padding = new QVBoxLayout(box);
        padding->setContentsMargins(16, 8, 16, 8);
        padding->addWidget(empty);
        m_friendsBlock->addWidget(box);
        return;
    }
    QList<QWidget *> rows;
    for (const ImFriend &friendRecord : friends) {
        // Both handlers keep their own copy of the record, because they may run long after this
        // local list has gone.
        auto *tile = new kit::Tile({.letter = friendAvatarLetter(friendRecord),
                                 .title = friendRecord.displayTitle(),
                                 .boldTitle = true,
                                 .subtitle = friendRecord.contactsSubtitleLine(),
                                 .subtitleLines = 2,
                                 .chevron = true,
                                 .onTap = [this, friendRecord] { tryOpenFriendChat(friendRecord); },
                                 .onLongPress =
                                     [this, friendRecord] {
                                         async::fireAndForget(showFriendManageSheet(friendRecord), "im_workspace");
                                     }});
        tile->setObjectName(u"friend:"_s + QString::number(friendRecord.id));
        rows.append(tile);
    }
    // All friends share one card, whereas each group gets a card to itself.
    m_friendsBlock->addWidget(imWhiteCard(rows, true));
}

void ImWorkspaceContactsTab::rebuildGroups()
{
    imClearLayout(m_groupsBlock);
    QList<ImConversation> groups;
    for (const ImConversation &conversation : m_conversations.valueOrDefault()) {
        if (conversation.isGroupConversation())
            groups.append(conversation);
    }
    // The same comparison as in the chats tab, so groups stand in the same order in both places.
    // The sort is stable, so equal ones keep the order of the loaded list.
    std::stable_sort(groups.begin(), groups.end(), [](const ImConversation &a, const ImConversation &b) {
        return ImConversationsNotifier::comparePinnedThenRecency(a, b) < 0;
    });
    // The spinner appears only when no group is known; during a reload the known groups stay in
    // view.
    if (groups.isEmpty()) {
        if (m_conversations.isLoading()) {
            m_groupsBlock->addWidget(imCentredSpinner(20));
        } else {
            auto *empty = imGreyText(u"暂无群聊；可通过下方「发起群聊」创建"_s);
            empty->setObjectName(u"groupsEmpty"_s);
            auto *box = new QWidget;
            auto *padding = new QVBoxLayout(box);
            padding->setContentsMargins(16, 8, 16, 8);
            padding->addWidget(empty);
            m_groupsBlock->addWidget(box);
        }
        return;
    }
    for (const ImConversation &group : groups) {
        const QString id = QString::number(group.id);
        // Handed to the opener unchanged, even when it is empty. Only the tile replaces an empty
        // title with 群聊.
        const QString title = group.title;
        // The letter is taken from the trimmed title: "  Team" gives T and not a space, and a
        // title of spaces alone gives 群.
        auto *tile = new kit::Tile({.letter = imAvatarLetter(title.trimmed(), u"群"_s),
                                 .title = title.isEmpty() ? u"群聊"_s : title,
                                 .boldTitle = true,
                                 .subtitle = group.lastMessage,
                                 .chevron = true,
                                 .onTap =
                                     [this, id, title] {
                                         if (m_openChat)
                                             m_openChat(id, title);
                                     }});
        tile->setObjectName(u"group:"_s + id);
        m_groupsBlock->addWidget(imWhiteCard({tile}, false));
    }
}

// The rows are made anew each time, so their ticks are restored from m_selected. The id of someone
// who is no longer a friend stays in m_selected without a row, and createGroup leaves it out of
// the request.
void ImWorkspaceContactsTab::rebuildMembers()
{
    // The last loaded friends, also while a reload runs.
    imClearLayout(m_membersBlock);
    for (const ImFriend &friendRecord : m_friends.valueOrDefault()) {
        const qint64 id = friendRecord.id;
        m_membersBlock->addWidget(new MemberRow(friendRecord, m_selected.contains(id), [this, id] { toggleMember(id); }, nullptr));
    }
}

void ImWorkspaceContactsTab::toggleMember(qint64 userId)
{
    // removeOne reports whether it found the id, so one call both tests and removes. With 4 and 9
    // selected, toggling 9 leaves 4, and toggling 7 instead gives 4, 9, 7.
    if (!m_selected.removeOne(userId))
        m_selected.append(userId);
    // Updates the one box in place and does not rebuild the block, so the other rows keep their
    // widgets. An item that is not a MemberRow, or that holds no widget, gives a null pointer from
    // the cast and is skipped.
    for (int i = 0; i < m_membersBlock->count(); ++i) {
        if (auto *row = dynamic_cast<MemberRow *>(m_membersBlock->itemAt(i)->widget())) {
            if (row->objectName() == u"member:"_s + QString::number(userId))
                row->box()->setChecked(m_selected.contains(userId));
        }
    }
}

// Shared by the tap on a friend and the first entry of the sheet. Friends do not go through
// m_openChat as groups do, because their conversation may first have to be found or created.
// Nothing waits for the result, since the opened task reports its own failures.
void ImWorkspaceContactsTab::tryOpenFriendChat(const ImFriend &friendRecord)
{
    async::fireAndForget(openImDirectFriendChat(m_container, this, friendRecord), "im_workspace");
}

QCoro::Task<> ImWorkspaceContactsTab::createGroup()
{
    // Covers every way into this method, while the disabled button below stops only clicks.
    if (m_creating)
        co_return;
    // Trimming serves the test alone; the request gets the name as typed.
    const QString name = m_groupName->text();
    if (name.trimmed().isEmpty()) {
        kit::showNotice(this, u"请先输入群名称"_s);
        co_return;
    }
    // Only those still friends: a friend deleted or blocked since being ticked would fail the request.
    const QList<ImFriend> friends = m_friends.valueOrDefault();
    // Keeps the order of ticking. With 4, 9 and 7 ticked and 9 no longer a friend, 4 and 7 are
    // sent. An empty list goes out as well, since nothing here demands a member.
    QList<qint64> memberIds;
    for (qint64 id : std::as_const(m_selected)) {
        if (std::any_of(friends.cbegin(), friends.cend(), [id](const ImFriend &f) { return f.id == id; }))
            memberIds.append(id);
    }
    // The guard covers the tab's own members and the notice. The window alone decides about the
    // refresh, so the lists are reloaded even if the tab has gone while its window remains.
    const auto self = navigation::ownerGuard(this);
    QPointer<QWidget> window(this->window());
    state::ProviderContainer &container = m_container;
    // Set before the first suspension, so no second call can pass the check at the top while the
    // request runs.
    m_creating = true;
    m_createButton->setEnabled(false);
    // Filled by the success and the failure path alike and shown once at the end, after the guard
    // has been tested.
    QString notice;
    try {
        const ImRepository repository = container.read(imRepositoryProvider);
        const ImCreateGroupResult created = co_await repository.createGroup(memberIds, name);
        if (window)
            state::defer(container, [](state::ProviderContainer &c) { imReloadConversationList(c); });
        if (window)
            container.invalidate(imFriendsProvider);
        // A group number made of blanks counts as none and is left out of the notice.
        const QString groupNo = created.groupNo.trimmed();
        notice = groupNo.isEmpty() ? u"建群成功"_s : u"建群成功，群号："_s + groupNo;
    } catch (...) {
        notice = u"建群失败"_s;
    }
    // From here on members of the tab are used, so the coroutine has to end if the tab has gone.
    if (!self)
        co_return;
    // Placed after the catch, so the form can be used again after a failure as well as after a
    // success.
    m_creating = false;
    m_createButton->setEnabled(true);
    if (self)
        kit::showNotice(this, notice);
}

// The record is taken by value because it is needed again after the sheet has closed, when the
// tile that started this may have been rebuilt.
QCoro::Task<> ImWorkspaceContactsTab::showFriendManageSheet(ImFriend friendRecord)
{
    const QColor error = design::currentTheme().colors.error;
    // The position of an entry is the number tested by the switch below: 0 writes, 1 shows the
    // profile, 2 deletes and 3 blocks.
    const QList<kit::SheetEntry> entries = {
        {.tile = {.icon = design::Icon::chat, .title = u"发消息"_s}},
        {.tile = {.icon = design::Icon::person, .title = u"好友资料"_s}},
        {.tile = {.icon = design::Icon::personRemove, .title = u"删除好友"_s}},
        {.tile = {.icon = design::Icon::block, .iconColor = error, .title = u"加入黑名单"_s, .titleColor = error}},
    };
    // The tab may go while the sheet is open, so the guard is taken before the wait and tested
    // before the choice is carried out.
    const auto self = navigation::ownerGuard(this);
    const int choice = co_await kit::showActionSheet(this, entries);
    if (!self)
        co_return;
    switch (choice) {
    case 0:
        // Started without being awaited, unlike deletion and blocking, with which this coroutine
        // stays until they end.
        tryOpenFriendChat(friendRecord);
        break;
    case 1:
        kit::pushLocation(this, u"/im/friend/"_s + QString::number(friendRecord.id));
        break;
    case 2:
        co_await deleteFriend(friendRecord);
        break;
    case 3:
        co_await blockFriend(friendRecord);
        break;
    // A result that matches no entry changes nothing.
    default:
        break;
    }
}

// Fills in a ConfirmedAction and leaves the asking, the request and the notices to
// runConfirmedAction. The question names the friend by display title, while the request uses the
// id.
QCoro::Task<> ImWorkspaceContactsTab::deleteFriend(ImFriend friendRecord)
{
    kit::ConfirmedAction action;
    action.title = u"删除好友"_s;
    action.text = u"将解除与「"_s + friendRecord.displayTitle() + u"」的好友关系（不加入黑名单）。"_s;
    action.confirmLabel = u"删除"_s;
    action.destructive = false;
    const ImRepository repository = m_container.read(imRepositoryProvider);
    // Holds its own repository and id, so the request depends neither on the tab nor on this
    // frame's record.
    action.call = [repository, id = friendRecord.id] { return repository.deleteFriend(id); };
    // The end of a friendship can show in the friends, the conversations and the requests in both
    // directions, so all four are refreshed. The new friends also rebuild the member choice, where
    // the deleted one loses the row.
    action.refresh = [](state::ProviderContainer &c) {
        c.invalidate(imFriendsProvider);
        imReloadConversationList(c);
        c.invalidate(imFriendRequestsProvider);
        c.invalidate(imSentFriendRequestsProvider);
    };
    action.successNotice = u"已删除好友"_s;
    // The exception is not examined; every failure gets the same text.
    action.failureNotice = [](std::exception_ptr) { return u"删除失败，请稍后重试"_s; };
    action.standardNotice = true;
    auto running = kit::runConfirmedAction(this, m_container, std::move(action));
    co_await running;
}

// Built like deleteFriend, but the destructive flag keeps its default here.
QCoro::Task<> ImWorkspaceContactsTab::blockFriend(ImFriend friendRecord)
{
    kit::ConfirmedAction action;
    action.title = u"加入黑名单"_s;
    action.text = u"将删除好友并拉黑「"_s + friendRecord.displayTitle() + u"」，对方无法向你发单聊或好友申请。"_s;
    action.confirmLabel = u"确认拉黑"_s;
    const ImRepository repository = m_container.read(imRepositoryProvider);
    action.call = [repository, id = friendRecord.id] { return repository.blockFriend(id); };
    // Blocking also removes the friend, so this refreshes everything that deletion does and the
    // list of blocked users besides. Leaving one out could keep the person visible in a list that
    // was loaded before.
    action.refresh = [](state::ProviderContainer &c) {
        c.invalidate(imFriendsProvider);
        imReloadConversationList(c);
        c.invalidate(imBlockedFriendsProvider);
        c.invalidate(imFriendRequestsProvider);
        c.invalidate(imSentFriendRequestsProvider);
    };
    action.successNotice = u"已拉黑"_s;
    action.failureNotice = [](std::exception_ptr) { return u"操作失败，请稍后重试"_s; };
    action.standardNotice = true;
    auto running = kit::runConfirmedAction(this, m_container, std::move(action));
    co_await running;
}

} // namespace velmora::im
