#pragma once

#include "features/im/workspace/im_workspace_chat_rules.h"

#include "core/state/async_value.h"
#include "core/state/consumer_scope.h"
#include "features/im/data/im_friend_requests.h"

#include <QCoro/QCoroTask>
#include <QWidget>

#include <functional>
#include <memory>

class QStackedWidget;

namespace velmora::design {
class VirtualListView;
}

namespace velmora::im {

class ImChatsListRows;

// The opener of a conversation that the workspace hands to its tabs: the id in decimal and the title
// to show until the chat screen has its own.
using ImOpenChatAction = std::function<void(const QString &conversationId, const QString &title)>;

// The first tab of the workspace: the entry to friend requests, then the one-to-one and the group
// conversations, each pinned first and then by recency. A tap opens the chat; a long press (or the
// context-menu key, or the right button) opens the conversation's actions; pulling the list reloads it.
// While nothing has loaded it shows skeleton rows, and the failure with a reload when loading failed.
class ImWorkspaceChatsTab : public QWidget
{
    Q_OBJECT
public:
    enum class Layout { error, loading, list };

    ImWorkspaceChatsTab(state::ProviderContainer &container, ImOpenChatAction openChat, QWidget *parent = nullptr);
    ~ImWorkspaceChatsTab() override;

    Layout layoutShown() const { return m_layout; }
    const ImWorkspaceChatSections &sections() const { return m_sections; }
    int pendingRequestCount() const { return m_pendingRequests; }
    design::VirtualListView *list() const { return m_list; }
    QWidget *progressBar() const { return m_progress; }

    // The long-press sheet of one conversation and what its choice does.
    QCoro::Task<> showConversationActions(ImConversation conversation, QString title);

private:
    void rebuild();
    void openRow(const ImWorkspaceChatRowModel &row);
    QCoro::Task<> markRead(ImConversation conversation);
    QCoro::Task<> togglePin(ImConversation conversation);
    QCoro::Task<> removeFromList(ImConversation conversation);
    QCoro::Task<> clearHistory(ImConversation conversation);

    state::ProviderContainer &m_container;
    ImOpenChatAction m_openChat;
    state::AsyncValue<QList<ImConversation>> m_conversations = state::AsyncValue<QList<ImConversation>>::loading();
    state::AsyncValue<QList<ImFriendRequestItem>> m_requests = state::AsyncValue<QList<ImFriendRequestItem>>::loading();
    state::AsyncValue<QList<ImFriend>> m_friends = state::AsyncValue<QList<ImFriend>>::loading();
    ImWorkspaceChatSections m_sections;
    int m_pendingRequests = 0;
    Layout m_layout = Layout::loading;
    std::unique_ptr<ImChatsListRows> m_rows;
    QWidget *m_progress = nullptr;
    QStackedWidget *m_stack = nullptr;
    design::VirtualListView *m_list = nullptr;
    QWidget *m_error = nullptr;
    state::ConsumerScope m_scope; // last: ends first
};

} // namespace velmora::im
