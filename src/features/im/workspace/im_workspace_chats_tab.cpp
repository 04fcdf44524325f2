/*
 * Shows the conversation list under a friend-request entry and runs the actions of a
 * conversation's sheet. Three provider subscriptions each store their latest value and call
 * rebuild, which picks the layout, recomputes the sections and hands the virtual list a flat set
 * of row descriptions. The row factory creates and fills widgets from a parallel array of items
 * that point into m_sections, so sections and items have to be replaced together. Actions call the
 * repository and then ask for the conversation list again, and the new value comes back through
 * the same subscriptions.
 */
#include "features/im/workspace/im_workspace_chats_tab.h"

#include "features/im/application/im_conversation_local_data.h"
#include "features/im/application/im_list_refresh.h"

#include "features/im/screens/im_list_parts.h"
#include "features/im/workspace/im_workspace_conversation_row.h"

#include "core/async/fire_and_forget.h"
#include "core/navigation/page.h"
#include "core/state/container_deferral.h"
#include "design_system/components/app_confirm_dialog.h"
#include "design_system/components/icon_view.h"
#include "design_system/components/styled_label.h"
#include "design_system/components/theme_button.h"
#include "design_system/components/virtual_list_view.h"
#include "design_system/theme/app_theme.h"
#include "design_system/tokens/design_tokens.h"
#include "design_system/utils/icons.h"
#include "design_system/utils/painting.h"
#include "features/im/application/im_conversations_notifier.h"
#include "features/im/application/im_state_providers.h"
#include "features/im/data/im_repository.h"
#include "screen_kit/action_sheet.h"
#include "screen_kit/confirmed_action.h"
#include "screen_kit/failure_texts.h"
#include "screen_kit/load_error_view.h"
#include "screen_kit/notices.h"
#include "screen_kit/push_location.h"
#include "screen_kit/tile.h"

#include <QPainter>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace velmora::im {
namespace {

// The kinds of row in the flat list. rebuild stores the value as an int in each VirtualListRow and
// createRow casts it back, so a new kind needs a case there, and a branch in bindRow if its
// content varies.
enum RowKind {
    kEntry,
    kHeaderDirect,
    kHeaderGroups,
    kConversation,
    kEmptyDirect,
    kEmptyGroups,
    kGap,
    kSkeleton,
    kLoadingText,
};

constexpr int kBottomRoom = 88; // the workspace's add button floats there

// An indeterminate 2-pixel bar; it moves only while shown.
class LinearProgress : public QWidget
{
public:
    explicit LinearProgress(QWidget *parent)
        : QWidget(parent)
        , m_timer(new QTimer(this))
    {
        setFixedHeight(2);
        setObjectName(u"conversationsProgress"_s);
        m_timer->setInterval(16);
        connect(m_timer, &QTimer::timeout, this, [this] {
            // 90 steps of 16 ms make one pass last about 1.44 seconds.
            m_phase = (m_phase + 1) % 90;
            update();
        });
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        const QColor primary = design::currentTheme().colors.primary;
        painter.fillRect(rect(), design::withAlpha(primary, 0.2));
        const qreal span = width() * 0.35;
        // The bar enters from beyond the left edge and leaves past the right one. At width 100 the
        // span is 35, so x is -35 at phase 0, 10 at phase 30 and 98.5 at phase 89, after which it
        // wraps to the start.
        const qreal x = (width() + span) * m_phase / 90.0 - span;
        painter.fillRect(QRectF(x, 0, span, height()), primary);
    }
    void showEvent(QShowEvent *) override { m_timer->start(); }
    void hideEvent(QHideEvent *) override { m_timer->stop(); }

private:
    QTimer *m_timer;
    int m_phase = 0;
};

// A grey circle and three grey bars where a conversation's avatar, title, time and preview go.
class SkeletonRow : public QWidget
{
public:
    using QWidget::QWidget;
    // Takes the height of a real conversation row, so loaded rows replace the skeletons without a
    // change of row height.
    QSize sizeHint() const override { return QSize(320, ImWorkspaceConversationRow::kHeight); }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int) const override { return ImWorkspaceConversationRow::kHeight; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0xFFE5E7EB));
        const int side = ImWorkspaceConversationRow::kAvatar;
        const int top = (height() - side) / 2;
        painter.drawEllipse(QRect(16, top, side, side));
        const qreal left = 16 + side + 12;
        // The title and preview bars grow with the width, while the time bar keeps 40 pixels and
        // stays 16 from the right edge.
        painter.drawRoundedRect(QRectF(left, top + 8, width() * 0.35, 12), 4, 4);
        painter.drawRoundedRect(QRectF(width() - 16 - 40, top + 8, 40, 10), 4, 4);
        painter.drawRoundedRect(QRectF(left, top + 34, width() * 0.55, 10), 4, 4);
    }
};

// A fixed block of space, the width of the list.
class GapRow : public QWidget
{
public:
    explicit GapRow(int height)
        : m_height(height)
    {
    }
    QSize sizeHint() const override { return QSize(0, m_height); }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int) const override { return m_height; }

private:
    int m_height;
};

// The layout makes the child belong to the box. The box itself has no parent yet and is the
// caller's to place.
QWidget *padded(QWidget *child, QMargins margins)
{
    auto *box = new QWidget;
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(margins);
    layout->addWidget(child);
    return box;
}

// Below 1 the entry keeps its resting text; 3 pending requests give 待处理 3 条.
QString entrySubtitle(int pending)
{
    return pending < 1 ? u"好友申请与发出的申请"_s : u"待处理 "_s + QString::number(pending) + u" 条"_s;
}

// Serves both the pull-to-refresh and the button of the error view. It holds the container and not
// the tab, so a reload may outlast the tab but not the container.
QCoro::Task<> reloadConversations(state::ProviderContainer *container)
{
    co_await container->notifier(imConversationsProvider).reloadFromNetwork();
}

// A digest of what a row draws, given to the list as the row's revision. A field that the row
// starts to show has to be added here, or a change in it may not reach the screen. The raw time of
// the last message stands for the time label, which is not part of the model.
quint64 revisionOf(const ImWorkspaceChatRowModel &row)
{
    const ImConversation &c = row.conversation;
    return qHashMulti(0, row.title, row.preview, c.lastMessageAt, row.unreadCount, row.avatarUrl, row.avatarLetter,
                      row.isGroup, row.peerOnline, c.pinned, c.id);
}

} // namespace

// The list's rows: what each row is, and the widgets that show them.
class ImChatsListRows : public design::VirtualListRowFactory
{
public:
    // One entry for each list row, at the same index as the VirtualListRow that is appended with
    // it.
    struct Item
    {
        RowKind kind;
        const ImWorkspaceChatRowModel *row = nullptr; // kConversation: into the tab's sections
    };

    ImChatsListRows(ImWorkspaceChatsTab *tab, std::function<void(const ImWorkspaceChatRowModel &)> onTap,
                    std::function<void(const ImWorkspaceChatRowModel &)> onLongPress, std::function<void()> onEntry)
        : m_tab(tab)
        , m_onTap(std::move(onTap))
        , m_onLongPress(std::move(onLongPress))
        , m_onEntry(std::move(onEntry))
    {
    }

    // Builds a widget from the kind alone, without knowing the index. Conversation data arrives
    // later through bindRow, while the headers, notes, gaps and skeletons must be complete here
    // because bindRow leaves them untouched.
    QWidget *createRow(int kind) override
    {
        switch (RowKind(kind)) {
        case kEntry: {
            auto *tile = new kit::Tile({.icon = design::Icon::notifications,
                                     .iconBox = kit::tintColor(),
                                     .title = u"通知与好友申请"_s,
                                     .boldTitle = true,
                                     .subtitle = entrySubtitle(0),
                                     .chevron = true,
                                     .onTap = m_onEntry});
            tile->setObjectName(u"notificationEntry"_s);
            return padded(imWhiteCard({tile}, false), QMargins(12, 10, 12, 4));
        }
        case kHeaderDirect:
            return new ImSectionLabel(u"单聊"_s, design::Icon::person);
        case kHeaderGroups:
            return new ImSectionLabel(u"群聊"_s, design::Icon::groups);
        case kConversation:
            return new ImWorkspaceConversationRow(m_onTap, m_onLongPress);
        case kEmptyDirect:
            return padded(imGreyText(u"暂无单聊会话"_s), QMargins(16, 8, 16, 8));
        case kEmptyGroups:
            return padded(imGreyText(u"暂无群聊，可在「通讯录」发起群聊"_s), QMargins(16, 8, 16, 8));
        case kGap:
            return new GapRow(12);
        case kSkeleton:
            return new SkeletonRow;
        case kLoadingText:
            return padded(imGreyText(u"正在加载会话…"_s, true), QMargins(16, 16, 16, 16));
        }
        // Reached only by a value outside the enum; the list still gets a widget to place.
        return new QWidget;
    }

    // The index is a position in items, so items has to match the rows that the list currently
    // holds.
    void bindRow(QWidget *widget, int index) override
    {
        const Item &item = items[size_t(index)];
        if (item.kind == kConversation) {
            // The cast relies on createRow having made this widget for the same kind.
            static_cast<ImWorkspaceConversationRow *>(widget)->setModel(*item.row);
        } else if (item.kind == kEntry) {
            // The tile sits inside a card and a padding box, so it is looked up by the object name
            // set in createRow.
            auto *tile = widget->findChild<kit::Tile *>(u"notificationEntry"_s);
            const int pending = m_tab->pendingRequestCount();
            tile->setSubtitle(entrySubtitle(pending));
            // The badge is capped and the subtitle is not: 120 pending requests read 99+ in the
            // badge and 待处理 120 条 below the title.
            tile->setBadge(imUnreadBadgeLabel(pending));
        }
    }

    // Replaced as a whole by rebuild. The row pointers in it hold only until m_sections is
    // assigned again.
    std::vector<Item> items;

private:
    // Not owned. The tab owns this factory through m_rows and therefore outlives it.
    ImWorkspaceChatsTab *m_tab;
    std::function<void(const ImWorkspaceChatRowModel &)> m_onTap;
    std::function<void(const ImWorkspaceChatRowModel &)> m_onLongPress;
    std::function<void()> m_onEntry;
};

ImWorkspaceChatsTab::ImWorkspaceChatsTab(state::ProviderContainer &container, ImOpenChatAction openChat,
                                         QWidget *parent)
    : QWidget(parent)
    , m_container(container)
    , m_openChat(std::move(openChat))
    , m_scope(container)
{
    setObjectName(u"imWorkspaceChatsTab"_s);
    // Made before the list, which is given a raw pointer to it and does not share the ownership.
    m_rows = std::make_unique<ImChatsListRows>(
        this, [this](const ImWorkspaceChatRowModel &row) { openRow(row); },
        [this](const ImWorkspaceChatRowModel &row) {
            async::fireAndForget(showConversationActions(row.conversation, row.title), "im_workspace");
        },
        [this] { kit::pushLocation(this, u"/im/notifications"_s); });

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_progress = new LinearProgress(this);
    m_progress->hide();
    column->addWidget(m_progress);
    m_stack = new QStackedWidget(this);
    column->addWidget(m_stack, 1);

    m_list = new design::VirtualListView(m_rows.get(), m_stack);
    m_list->setObjectName(u"conversationList"_s);
    m_list->setPadding(0, kBottomRoom);
    m_list->setRefreshAction([container = &m_container] { return reloadConversations(container); });
    m_stack->addWidget(m_list);

    // The error layout.
    m_error = new kit::LoadErrorView(u"会话列表加载失败"_s, u"请检查网络或登录状态后重试"_s, u"reloadConversations"_s,
                                  [container = &m_container] { return reloadConversations(container); }, m_stack);
    m_error->setObjectName(u"conversationsLoadError"_s);
    m_stack->addWidget(m_error);

    // The subscriptions come after the whole layout is built. They are asked to fire immediately,
    // so rebuild can already run inside this constructor and needs the list, the stack, the
    // progress bar and the error view.
    m_scope.listen(
        imConversationsProvider,
        [this](const state::AsyncValue<QList<ImConversation>> &value) {
            m_conversations = value;
            rebuild();
        },
        {.fireImmediately = true});
    m_scope.listen(
        imFriendRequestsProvider,
        [this](const state::AsyncValue<QList<ImFriendRequestItem>> &value) {
            m_requests = value;
            rebuild();
        },
        {.fireImmediately = true});
    m_scope.listen(
        imFriendsProvider,
        [this](const state::AsyncValue<QList<ImFriend>> &value) {
            m_friends = value;
            rebuild();
        },
        {.fireImmediately = true});
}

// Left to the default order, m_rows would be freed with the members before QWidget deletes its
// children, and the list would outlive the factory it points to.
ImWorkspaceChatsTab::~ImWorkspaceChatsTab()
{
    // The list goes before the rows that fill it.
    delete m_list;
    // rebuild tests this pointer, so a provider value that arrives during the rest of the teardown
    // is ignored.
    m_list = nullptr;
}

// Derives the whole screen from the three stored values on every change of any of them, so the
// order in which conversations, requests and friends arrive does not matter. Friends still missing
// count as an empty list, and the titles are worked out again once they come.
void ImWorkspaceChatsTab::rebuild()
{
    if (!m_list)
        return;
    const QList<ImConversation> conversations = m_conversations.valueOrDefault();
    m_pendingRequests = int(m_requests.valueOrDefault().size());
    const bool loading = m_conversations.isLoading();
    // Failure and loading take over only when there is nothing to show. With five known
    // conversations a failed reload stays in the list layout, and a running one merely adds the
    // progress bar. The error is tested first, so a value that is both failed and loading keeps
    // the error page.
    if (m_conversations.hasError() && conversations.isEmpty())
        m_layout = Layout::error;
    else if (loading && conversations.isEmpty())
        m_layout = Layout::loading;
    else
        m_layout = Layout::list;

    m_progress->setVisible(loading && m_layout != Layout::error);
    m_stack->setCurrentWidget(m_layout == Layout::error ? m_error : static_cast<QWidget *>(m_list));
    // The earlier sections and items stay untouched behind the error page and still match each
    // other.
    if (m_layout == Layout::error)
        return;

    // Assigning m_sections frees the row models that the old items point to. No row may be bound
    // between this line and the replacement of the items at the end.
    m_sections = m_layout == Layout::list ? imWorkspaceChatSections(conversations, m_friends.valueOrDefault())
                                          : ImWorkspaceChatSections();
    std::vector<ImChatsListRows::Item> items;
    QList<design::VirtualListRow> rows;
    const int count = int(m_sections.direct.size() + m_sections.groups.size());
    // The list layout adds at most six fixed rows, so this reserve covers it. The ten rows of the
    // loading layout just let the vectors grow.
    items.reserve(size_t(count) + 8);
    rows.reserve(count + 8);
    // Appends to both lists at once, which keeps items[i] describing rows[i]. Rows must be added
    // only through this lambda.
    const auto add = [&](RowKind kind, const QString &key, quint64 revision, qreal height,
                         const ImWorkspaceChatRowModel *row = nullptr) {
        items.push_back({kind, row});
        rows.append({key, int(kind), revision, height});
    };
    // The pending count doubles as the revision, so this row counts as changed exactly when the
    // number differs.
    add(kEntry, u"entry"_s, quint64(m_pendingRequests), 76);
    add(kHeaderDirect, u"header:direct"_s, 0, 40);
    if (m_layout == Layout::loading) {
        for (int i = 0; i < 3; ++i)
            add(kSkeleton, u"skeleton:direct:"_s + QString::number(i), 0, ImWorkspaceConversationRow::kHeight);
        add(kGap, u"gap"_s, 0, 12);
        add(kHeaderGroups, u"header:groups"_s, 0, 40);
        for (int i = 0; i < 2; ++i)
            add(kSkeleton, u"skeleton:groups:"_s + QString::number(i), 0, ImWorkspaceConversationRow::kHeight);
        add(kLoadingText, u"loadingText"_s, 0, 52);
    } else {
        // The loop variable has to be a reference, because its address is kept in the item and a
        // copy would be gone after the iteration. The key is made from the conversation id, so a
        // row keeps its key when the order changes.
        for (const ImWorkspaceChatRowModel &row : m_sections.direct)
            add(kConversation, u"c:"_s + QString::number(row.conversation.id), revisionOf(row),
                ImWorkspaceConversationRow::kHeight, &row);
        if (m_sections.direct.isEmpty())
            add(kEmptyDirect, u"empty:direct"_s, 0, 40);
        add(kGap, u"gap"_s, 0, 12);
        add(kHeaderGroups, u"header:groups"_s, 0, 40);
        for (const ImWorkspaceChatRowModel &row : m_sections.groups)
            add(kConversation, u"c:"_s + QString::number(row.conversation.id), revisionOf(row),
                ImWorkspaceConversationRow::kHeight, &row);
        if (m_sections.groups.isEmpty())
            add(kEmptyGroups, u"empty:groups"_s, 0, 40);
    }
    // The items go in before setRows, since the list may bind rows during that call and bindRow
    // reads items by index.
    m_rows->items = std::move(items);
    m_list->setRows(std::move(rows));
}

// Does nothing when no opener was given.
void ImWorkspaceChatsTab::openRow(const ImWorkspaceChatRowModel &row)
{
    if (m_openChat)
        m_openChat(QString::number(row.conversation.id), row.title);
}

// Conversation and title are taken by value, because the sheet stays open across a suspension
// while rebuild may replace the row model they were read from.
QCoro::Task<> ImWorkspaceChatsTab::showConversationActions(ImConversation conversation, QString title)
{
    const QColor error = design::currentTheme().colors.error;
    // The position in this list is the number that the switch below tests, so entries and cases
    // have to be reordered together. Marking as read is enabled only from one unread message up.
    const QList<kit::SheetEntry> entries = {
        {.tile = {.icon = design::Icon::doneAll, .title = u"标为已读"_s}, .enabled = conversation.unreadCount >= 1},
        {.tile = {.icon = design::Icon::pushPin,
                  .iconColor = conversation.pinned ? QColor() : QColor(design::tokens::kMuted),
                  .title = conversation.pinned ? u"取消置顶"_s : u"置顶聊天"_s}},
        {.tile = {.icon = design::Icon::trash,
                  .iconColor = error,
                  .title = u"删除聊天"_s,
                  .titleColor = error,
                  .subtitle = u"仅从「聊天」列表移除；有新消息时会再出现。不会删好友或退群。"_s,
                  .subtitleLines = 3}},
        {.tile = {.icon = design::Icon::cleaningServices, .iconColor = error, .title = u"清空聊天记录"_s, .titleColor = error}},
        {.tile = {.icon = design::Icon::search, .title = u"查找聊天内容"_s}},
    };
    // Taken before the wait and tested after it, because the tab may have gone by the time the
    // sheet closes.
    const auto self = navigation::ownerGuard(this);
    const int choice = co_await kit::showActionSheet(this, entries, u"取消"_s);
    if (!self)
        co_return;
    switch (choice) {
    case 0:
        co_await markRead(conversation);
        break;
    case 1:
        co_await togglePin(conversation);
        break;
    case 2:
        co_await removeFromList(conversation);
        break;
    case 3:
        co_await clearHistory(conversation);
        break;
    case 4:
        if (self)
            kit::pushLocation(this, imChatSearchLocation(conversation.id, title));
        break;
    // A result outside 0 to 4 leaves the conversation as it is.
    default:
        break;
    }
}

QCoro::Task<> ImWorkspaceChatsTab::markRead(ImConversation conversation)
{
    const auto self = navigation::ownerGuard(this);
    // Two lifetimes matter after the request. The guard decides whether the tab can show a notice,
    // and the window decides whether the list is still worth reloading, so a tab that has gone
    // does not stop the refresh. The container is held as a local reference so that neither path
    // has to go through this.
    QPointer<QWidget> window(this->window());
    state::ProviderContainer &container = m_container;
    try {
        const ImRepository repository = container.read(imRepositoryProvider);
        co_await repository.markConversationRead(conversation.id);
        // Success brings no notice of its own; the reloaded list shows the result.
        if (window)
            state::defer(container, [](state::ProviderContainer &c) { imReloadConversationList(c); });
    } catch (...) {
        // After a failure the list is not reloaded, and the notice needs a tab that is still
        // there.
        if (self)
            kit::showPlainNotice(self.get(), u"标为已读失败，请稍后重试"_s);
    }
}

// Sends the opposite of the pinned state the sheet was opened with, so the request matches the
// label that was tapped even if the list has changed in the meantime.
QCoro::Task<> ImWorkspaceChatsTab::togglePin(ImConversation conversation)
{
    const auto self = navigation::ownerGuard(this);
    QPointer<QWidget> window(this->window());
    state::ProviderContainer &container = m_container;
    try {
        const ImRepository repository = container.read(imRepositoryProvider);
        co_await repository.setConversationPinned(conversation.id, !conversation.pinned);
        // Nothing is reordered locally. The new order comes with the reloaded list, which rebuild
        // sorts again.
        if (window)
            state::defer(container, [](state::ProviderContainer &c) { imReloadConversationList(c); });
    } catch (...) {
        if (self)
            kit::showPlainNotice(self.get(), u"置顶操作失败，请稍后重试"_s);
    }
}

// Only describes the action: the question, the request, the refresh and the two notices go to
// runConfirmedAction as one value.
QCoro::Task<> ImWorkspaceChatsTab::removeFromList(ImConversation conversation)
{
    kit::ConfirmedAction action;
    action.title = u"删除聊天"_s;
    action.text = u"从「聊天」会话列表中移除本会话。对方仍可发消息；有新消息时本会话会重新出现在列表顶部。\n\n"
                  u"此操作不会删除好友、不会退出群聊，也不会清空聊天记录。"_s;
    action.confirmLabel = u"删除"_s;
    const ImRepository repository = m_container.read(imRepositoryProvider);
    // Repository and id are captured by value, so the request uses nothing of the tab.
    action.call = [repository, id = conversation.id] { return repository.hideConversationFromList(id); };
    action.refresh = [](state::ProviderContainer &c) { imReloadConversationList(c); };
    action.successNotice = u"已从会话列表移除"_s;
    action.failureNotice = [](std::exception_ptr failure) {
        return kit::serviceTextOr(failure, u"移除失败："_s, u"移除失败，请稍后重试"_s);
    };
    auto running = kit::runConfirmedAction(this, m_container, std::move(action));
    co_await running;
}

namespace {

// The service's history of the conversation, then this user's message cache and outbox of it, so
// that opening the chat again shows none of the cleared messages, sent or unsent.
QCoro::Task<> clearHistoryEverywhere(ImRepository repository, state::ProviderContainer &container, qint64 id)
{
    // The service goes first. If it fails, the exception leaves here and the local messages stay,
    // so the device does not lose what the service still keeps.
    auto clearing = repository.clearConversationHistory(id);
    co_await clearing;
    // Reached only once the service has cleared its side. The container is held by reference and
    // has to outlive both waits.
    auto clearingLocal = imClearConversationLocalData(container, id);
    co_await clearingLocal;
}

} // namespace

QCoro::Task<> ImWorkspaceChatsTab::clearHistory(ImConversation conversation)
{
    kit::ConfirmedAction action;
    action.title = u"清空聊天记录"_s;
    action.text = u"仅清空你在本会话中的展示记录，对方/群成员不受影响。清空后无法恢复在本端的查看。"_s;
    action.confirmLabel = u"清空"_s;
    const ImRepository repository = m_container.read(imRepositoryProvider);
    const qint64 id = conversation.id;
    // A local name for the container, so the lambda below captures the container itself and not
    // this.
    state::ProviderContainer &container = m_container;
    action.call = [repository, id, &container] { return clearHistoryEverywhere(repository, container, id); };
    // The list is reloaded because its preview may still show a cleared message. The messages of
    // this conversation are invalidated too, so a chat that reads them gets them afresh.
    action.refresh = [id](state::ProviderContainer &c) {
        imReloadConversationList(c);
        c.invalidate(imMessagesProvider(id));
    };
    action.successNotice = u"已清空聊天记录"_s;
    action.failureNotice = [](std::exception_ptr failure) {
        return kit::serviceTextOr(failure, u"清空失败："_s, u"清空失败，请稍后重试"_s);
    };
    auto running = kit::runConfirmedAction(this, m_container, std::move(action));
    co_await running;
}

} // namespace velmora::im
