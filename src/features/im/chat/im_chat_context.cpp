/*
 * Holds the route's values for one conversation and looks that conversation up in the shared list
 * on request.
 */
#include "features/im/chat/im_chat_context.h"

#include "features/im/chat/chat_header_rules.h"

#include "features/im/application/im_conversations_notifier.h"

#include <algorithm>

namespace velmora::im {

// The id is parsed from the member, as the parameter has been moved from by then; this relies on
// m_conversationIdText being declared before m_conversationId. An anchor of 0 becomes none.
ImChatContext::ImChatContext(state::ProviderContainer &container, QString conversationIdText, QString title,
                             std::optional<qint64> anchor)
    : m_container(container)
    , m_conversationIdText(std::move(conversationIdText))
    , m_title(std::move(title))
    , m_anchor(anchor && *anchor >= 1 ? anchor : std::nullopt)
    , m_conversationId(imChatConversationIdFromText(m_conversationIdText))
{
}

std::optional<ImConversation> ImChatContext::listedConversation() const
{
    // Kept in a local because `list` points into it; the caller gets a copy of the entry.
    const auto conversations = m_container.read(imConversationsProvider);
    const QList<ImConversation> *list = conversations.valueOrNull();
    if (!list)
        return std::nullopt;
    const auto it = std::find_if(list->cbegin(), list->cend(),
                                 [this](const ImConversation &c) { return c.id == m_conversationId; });
    if (it == list->cend())
        return std::nullopt;
    return *it;
}

} // namespace velmora::im
