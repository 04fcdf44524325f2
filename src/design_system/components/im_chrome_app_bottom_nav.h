#pragma once

#include "core/state/async_value.h"
#include "core/state/consumer_scope.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <algorithm>
#include <climits>
#include <functional>

namespace velmora::design {

class AppBottomNavBar;

// The main shell's bar dressed for the dark call and meeting screens: an AppBottomNavBar in the call
// chrome look on a near-black surface. Its IM badge shows the unread count it is given; a page keeps
// the count current with bindImUnreadBadge.
class ImChromeAppBottomNav : public QWidget
{
    Q_OBJECT
public:
    // Every caller selects the IM place (2).
    explicit ImChromeAppBottomNav(std::function<void(int)> onSelected, int selectedIndex = 2, int unreadCount = 0,
                                  QWidget *parent = nullptr);

    // Rebuilds the bar with a new unread count.
    void setUnreadCount(int unreadCount);
    int unreadCount() const { return m_unread; }
    AppBottomNavBar *bar() const { return m_bar; }

private:
    void rebuild();

    std::function<void(int)> m_onSelected;
    int m_selected;
    int m_unread;
    AppBottomNavBar *m_bar = nullptr;
};

// The badge count of a conversation list: the sum of the conversations' unread counts while the list
// is loaded (also while it reloads with the last list kept); 0 before the first load and after a
// failure. Negative counts from a bad record count as 0, and the sum stops at INT_MAX.
template<typename Conversation>
int imTotalUnread(const state::AsyncValue<QList<Conversation>> &conversations)
{
    if (conversations.hasError() || !conversations.hasValue())
        return 0;
    qint64 total = 0;
    for (const Conversation &conversation : *conversations.value())
        total = std::min<qint64>(total + std::max<qint64>(0, conversation.unreadCount), INT_MAX);
    return int(total);
}

// Keeps the bar's badge on the total unread of a conversation list provider while the scope lives.
template<typename ConversationsProvider>
void bindImUnreadBadge(ImChromeAppBottomNav *bar, state::ConsumerScope &scope,
                       const ConversationsProvider &conversations)
{
    QPointer<ImChromeAppBottomNav> guard(bar);
    scope.listen(
        conversations,
        [guard](const typename ConversationsProvider::Value &value) {
            if (guard)
                guard->setUnreadCount(imTotalUnread(value));
        },
        state::ListenOptions{.fireImmediately = true});
}

} // namespace velmora::design
