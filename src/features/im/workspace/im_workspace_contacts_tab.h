#pragma once

#include "features/im/workspace/im_workspace_chats_tab.h"

#include "core/state/async_value.h"
#include "core/state/consumer_scope.h"
#include "features/im/data/im_conversation.h"
#include "features/im/data/im_friend.h"
#include "features/im/data/im_friend_requests.h"

#include <QCoro/QCoroTask>
#include <QWidget>

class QLineEdit;
class QVBoxLayout;

namespace velmora::design {
class ThemeButton;
}

namespace velmora::kit {
class Tile;
}

namespace velmora::im {

// The second tab of the workspace: the entry to friend requests, the friends (a tap opens the direct
// chat, a long press the friend's actions), the groups (a tap opens the chat), and a card that creates a
// group from a name and the ticked friends.
class ImWorkspaceContactsTab : public QWidget
{
    Q_OBJECT
public:
    ImWorkspaceContactsTab(state::ProviderContainer &container, ImOpenChatAction openChat, QWidget *parent = nullptr);

    QLineEdit *groupNameField() const { return m_groupName; }
    design::ThemeButton *createGroupButton() const { return m_createButton; }
    // The ticked ids, in the order they were ticked.
    QList<qint64> selectedMemberIds() const { return m_selected; }
    void toggleMember(qint64 userId);

    // The "创建群聊" button's flow.
    QCoro::Task<> createGroup();
    // The friend's sheet and what its choice does.
    QCoro::Task<> showFriendManageSheet(ImFriend friendRecord);

private:
    void rebuildNewFriends();
    void rebuildFriends();
    void rebuildGroups();
    void rebuildMembers();
    void tryOpenFriendChat(const ImFriend &friendRecord);
    QCoro::Task<> deleteFriend(ImFriend friendRecord);
    QCoro::Task<> blockFriend(ImFriend friendRecord);

    state::ProviderContainer &m_container;
    ImOpenChatAction m_openChat;
    state::AsyncValue<QList<ImFriend>> m_friends = state::AsyncValue<QList<ImFriend>>::loading();
    state::AsyncValue<QList<ImFriendRequestItem>> m_requests = state::AsyncValue<QList<ImFriendRequestItem>>::loading();
    state::AsyncValue<QList<ImConversation>> m_conversations = state::AsyncValue<QList<ImConversation>>::loading();
    QList<qint64> m_selected;
    bool m_creating = false;

    kit::Tile *m_newFriends = nullptr;
    QVBoxLayout *m_friendsBlock = nullptr;
    QVBoxLayout *m_groupsBlock = nullptr;
    QVBoxLayout *m_membersBlock = nullptr;
    QLineEdit *m_groupName = nullptr;
    design::ThemeButton *m_createButton = nullptr;
    state::ConsumerScope m_scope; // last: ends first
};

} // namespace velmora::im
