/*
 * Keeps open chats as plain pointers it does not own, so a chat must be removed before it is
 * destroyed.
 */
#include "features/im/application/im_open_chats.h"

namespace velmora::im {

void ImOpenChats::add(ImOpenChat *chat)
{
    // Adding a chat twice keeps one entry, at its first place.
    if (chat && !m_chats.contains(chat))
        m_chats.append(chat);
}

void ImOpenChats::remove(ImOpenChat *chat)
{
    m_chats.removeAll(chat);
}

QList<ImOpenChat *> ImOpenChats::of(qint64 conversationId) const
{
    QList<ImOpenChat *> found;
    for (ImOpenChat *chat : m_chats) {
        if (chat->conversationId() == conversationId)
            found.append(chat);
    }
    return found;
}

const state::Provider<std::shared_ptr<ImOpenChats>> imOpenChatsProvider(
    [](state::Ref) { return std::make_shared<ImOpenChats>(); });

} // namespace velmora::im
