#pragma once

// The chats open on screen as the realtime dispatcher reaches them: each open chat registers what it
// does when its conversation changes, and the dispatcher, the one consumer of the event socket, calls
// it. The chat itself never listens to the socket.

#include "core/state/providers.h"

#include <QList>
#include <QString>

#include <memory>

namespace velmora::im {

// What an open chat offers the dispatcher. Every call returns at once; the chat coalesces the work.
class ImOpenChat
{
public:
    virtual ~ImOpenChat() = default;

    virtual qint64 conversationId() const = 0;
    // Its messages changed on the service (a new message, a recall, a read mark of another member...):
    // load them again.
    virtual void reloadMessages() = 0;
    // Another member's message was created in it: load it, and mark it read if it is being read.
    virtual void incomingMessage() = 0;
    // This user's message was created in it, from this client or another: load it unless this chat
    // sent it itself (its own send loads the page once the service has taken it).
    virtual void ownMessage(const QString &clientMsgId) = 0;
    // Another member has read the conversation through `readThroughMsgId` (0 when unknown): load again
    // when that moves the read label.
    virtual void readByOtherMember(qint64 readThroughMsgId) = 0;
    // The socket (re)connected: load again and send what is due now.
    virtual void reconnected() = 0;
};

// The open chats, in the order they were opened (a chat pushed over another comes later).
class ImOpenChats
{
public:
    void add(ImOpenChat *chat);
    void remove(ImOpenChat *chat);
    // The open chats of the conversation (usually one; two when the same chat was pushed twice).
    QList<ImOpenChat *> of(qint64 conversationId) const;
    const QList<ImOpenChat *> &all() const { return m_chats; }

private:
    QList<ImOpenChat *> m_chats;
};

// One registry per container.
extern const state::Provider<std::shared_ptr<ImOpenChats>> imOpenChatsProvider;

} // namespace velmora::im
