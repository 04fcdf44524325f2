/*
 * Holds the groundwork for the messaging calls: the error replies, the checks on who may reach a
 * conversation, and the way messages and events go out. A change is written to the store first and
 * then announced through emitEvent, which hands the event and its recipients to a sink. The
 * membership checks return either a record or null with a refusal filled in, so a caller must test
 * the pointer before it touches the conversation.
 */
#include "im_state.h"

#include "im_seed.h"
#include "service_state.h"

#include <QJsonDocument>

namespace velmora::testservice {

HttpReply imForbidden(const QString &message)
{
    return errorReply(403, QStringLiteral("forbidden"), message);
}

HttpReply imNotFound(const QString &message)
{
    return errorReply(404, QStringLiteral("not_found"), message);
}

HttpReply imConflict(const QString &message)
{
    return errorReply(409, QStringLiteral("conflict"), message);
}

HttpReply imInvalid(const QString &message)
{
    return errorReply(422, QStringLiteral("invalid_body"), message);
}

ImState::ImState(ServiceState &accounts)
    : m_accounts(accounts)
{
    reset();
}

// The store must be emptied before seeding, which only adds to it. The sink is left in place.
void ImState::reset()
{
    m_store.clear();
    seedImWorkspace(m_store, m_accounts);
}

// Joins the user's friends with the active members of their undissolved conversations, naming
// nobody twice and leaving out the user. In the seeded data Carol hears of Dave this way: they
// share a group but are not friends.
QList<qint64> ImState::presenceWatchers(qint64 userId) const
{
    QList<qint64> watchers = m_store.friends.value(userId).keys();
    for (const auto &[id, conversation] : m_store.conversations) {
        if (conversation.dissolved || !conversation.isActiveMember(userId))
            continue;
        for (qint64 member : conversation.activeMemberIds()) {
            if (member != userId && !watchers.contains(member))
                watchers.append(member);
        }
    }
    return watchers;
}

qint64 ImState::now() const
{
    return m_accounts.now();
}

// Without a sink the event is dropped. Ids of 0 or less and repeats are filtered out, so {1001, 0,
// 1002, 1001} becomes {1001, 1002} and callers may join lists freely.
void ImState::emitEvent(const QString &name, const QJsonObject &data, const QList<qint64> &recipients)
{
    if (!m_sink)
        return;
    ImEvent event{name, data, {}};
    for (qint64 userId : recipients) {
        if (userId > 0 && !event.recipients.contains(userId))
            event.recipients.append(userId);
    }
    m_sink(event);
}

// Someone who never belonged gets the same 404 as for an unknown or dissolved conversation, while
// a former member, whose record remains, gets a 403. `refusal` must not be null and is written
// only when null is returned.
ImConversationRecord *ImState::memberConversation(qint64 viewer, qint64 conversationId, HttpReply *refusal)
{
    ImConversationRecord *conversation = m_store.conversation(conversationId);
    if (!conversation || conversation->dissolved || !conversation->member(viewer)) {
        *refusal = imNotFound(QStringLiteral("会话不存在"));
        return nullptr;
    }
    if (!conversation->isActiveMember(viewer)) {
        *refusal = imForbidden(QStringLiteral("你已不在该群聊中"));
        return nullptr;
    }
    return conversation;
}

const ImConversationRecord *ImState::memberConversation(qint64 viewer, qint64 conversationId,
                                                        HttpReply *refusal) const
{
    // Reuses the checks above; the result turns const again on return.
    return const_cast<ImState *>(this)->memberConversation(viewer, conversationId, refusal);
}

ImConversationRecord *ImState::memberGroup(qint64 viewer, qint64 conversationId, HttpReply *refusal)
{
    ImConversationRecord *conversation = memberConversation(viewer, conversationId, refusal);
    if (conversation && !conversation->isGroup()) {
        *refusal = imNotFound(QStringLiteral("群聊不存在"));
        return nullptr;
    }
    return conversation;
}

QString ImState::displayName(qint64 userId) const
{
    const User *user = m_accounts.user(userId);
    if (!user)
        return QString();
    // A full name of nothing but spaces counts as absent, and the user name takes its place.
    return user->fullName.trimmed().isEmpty() ? user->userName : user->fullName;
}

QJsonObject ImState::memberJson(const User &user) const
{
    return QJsonObject{{"user_id", user.id}, {"name", displayName(user.id)}};
}

// Appends, then copies over the fields that append() takes no argument for. The event comes last
// because toJson() must see them. The `conversation` argument decides where the message goes, not
// message.conversationId.
const ImStoredMessage &ImState::post(ImConversationRecord &conversation, ImStoredMessage message)
{
    ImStoredMessage &stored = m_store.append(conversation, message.senderId, message.contentType, message.content,
                                             message.createdAt);
    stored.clientMsgId = message.clientMsgId;
    stored.mentionedUserIds = message.mentionedUserIds;
    stored.mentionAll = message.mentionAll;
    stored.replyToMessageId = message.replyToMessageId;
    // A hidden conversation comes back to the list with its next message; the sender has read their own.
    for (auto it = conversation.marks.begin(); it != conversation.marks.end(); ++it)
        it->hiddenThrough.reset();
    // A sender id of 0 gets no mark, since operator[] would create one for a user who does not
    // exist.
    if (message.senderId > 0)
        conversation.marks[message.senderId].readThrough = stored.id;
    emitEvent(QStringLiteral("message_created"), stored.toJson(), conversation.activeMemberIds());
    return stored;
}

void ImState::postGroupEvent(ImConversationRecord &conversation, qint64 actorId, const QJsonObject &event)
{
    ImStoredMessage message;
    message.conversationId = conversation.id;
    message.senderId = actorId;
    message.contentType = QStringLiteral("group_event");
    message.content = QString::fromUtf8(QJsonDocument(event).toJson(QJsonDocument::Compact));
    message.createdAt = now();
    // Going through post() means a group event also brings hidden conversations back and counts as
    // read for its actor.
    post(conversation, std::move(message));
}

// The event carries only the id. `alsoTell` reaches people outside the active members, such as
// someone just removed; overlaps are dropped in emitEvent.
void ImState::groupUpdated(const ImConversationRecord &conversation, const QList<qint64> &alsoTell)
{
    emitEvent(QStringLiteral("group_updated"), QJsonObject{{"conversation_id", conversation.id}},
              conversation.activeMemberIds() + alsoTell);
}

} // namespace velmora::testservice
