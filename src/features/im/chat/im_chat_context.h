#pragma once

// What every part of one open conversation works for: the state container, the conversation (its id,
// and the route's id text, title and anchor), and whether the chat is open. ImChatSession owns it and
// opens and closes it; its parts (the timeline, the read marks, the draft, the operations) only read it.

#include "features/im/data/im_conversation.h"

#include "core/state/provider_container.h"

#include <QString>

#include <optional>

namespace velmora::im {

class ImChatContext
{
public:
    // `conversationIdText` is the route's text, parsed as a number (0 when it is not one); a chat for
    // an id below 1 loads, stores and sends nothing. An anchor below 1 is none.
    ImChatContext(state::ProviderContainer &container, QString conversationIdText, QString title,
                  std::optional<qint64> anchor);

    state::ProviderContainer &container() const { return m_container; }
    qint64 conversationId() const { return m_conversationId; }
    // An id of 1 or more: only then is there a conversation to load, store and send for.
    bool hasConversation() const { return m_conversationId >= 1; }
    // The route's id text and title, as the pages the chat opens are given them.
    const QString &conversationIdText() const { return m_conversationIdText; }
    const QString &title() const { return m_title; }
    // The message the chat opens at: it follows the window around it instead of the newest page.
    const std::optional<qint64> &anchor() const { return m_anchor; }

    // Open: its screen shows it, from open() until close(); a closed chat never opens again.
    bool isOpen() const { return m_opened && !m_closed; }
    bool wasOpened() const { return m_opened; }
    bool isClosed() const { return m_closed; }
    void open() { m_opened = !m_closed; }
    void close() { m_closed = true; }

    // The conversation as the list holds it now; none while the list has not loaded or lacks it.
    std::optional<ImConversation> listedConversation() const;

private:
    state::ProviderContainer &m_container;
    QString m_conversationIdText;
    QString m_title;
    std::optional<qint64> m_anchor;
    qint64 m_conversationId;
    bool m_opened = false;
    bool m_closed = false;
};

} // namespace velmora::im
