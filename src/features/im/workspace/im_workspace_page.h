#pragma once

#include "core/navigation/page.h"

#include <QCoro/QCoroTask>

namespace velmora::im {

class ImWorkspaceChatsTab;
class ImWorkspaceContactsTab;
class ImWorkspaceMineTab;
class ImWorkspaceTabBar;
class ImWorkspaceTabView;

// "/im": the messenger's home. Four tabs (chats, contacts, discover, mine) under the title bar with the
// scanner and a demonstration "more" button; the add button, on the first two tabs only, opens the
// quick sheet. Tabs switch by a click on their label, the arrow keys on the focused tab bar,
// Ctrl+Tab and Ctrl+Shift+Tab, or a horizontal swipe.
class ImWorkspacePage : public navigation::Page
{
    Q_OBJECT
public:
    static constexpr int kTabCount = 4;

    explicit ImWorkspacePage(state::ProviderContainer &container, QWidget *parent = nullptr);

    int selectedIndex() const { return m_selected; }
    void animateToTab(int index);

    QWidget *addButton() const { return m_addButton; }
    ImWorkspaceTabBar *tabBar() const { return m_tabBar; }
    ImWorkspaceTabView *tabView() const { return m_tabView; }
    ImWorkspaceChatsTab *chatsTab() const { return m_chats; }
    ImWorkspaceContactsTab *contactsTab() const { return m_contacts; }
    ImWorkspaceMineTab *mineTab() const { return m_mine; }

    // Pushes the chat of a conversation (id in decimal) with its title as the query.
    void openChat(const QString &conversationId, const QString &title);
    // The add button's sheet: add a friend, scan, start a group chat.
    QCoro::Task<> showQuickActions();

private:
    void onIndexChanged(int index);

    int m_selected = 0;
    QWidget *m_addButton = nullptr;
    ImWorkspaceTabBar *m_tabBar = nullptr;
    ImWorkspaceTabView *m_tabView = nullptr;
    ImWorkspaceChatsTab *m_chats = nullptr;
    ImWorkspaceContactsTab *m_contacts = nullptr;
    ImWorkspaceMineTab *m_mine = nullptr;
};

} // namespace velmora::im
