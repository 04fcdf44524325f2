/*
 * Holds conversations, messages and friendships in memory and works out what a given user sees of
 * them. Numbers for conversations, messages and groups come from counters that clear() sets, so it
 * has to run before anything is created. Writers such as newGroup and append hand back references
 * into the stored data for the caller to complete. On the reading side, conversationRow takes the
 * viewer's marks, filters the messages through visibleMessages and visibleTo, and passes the last
 * one left to imMessagePreview.
 */
#include "im_store.h"

#include "service_state.h"

#include <QJsonDocument>

namespace velmora::testservice {
namespace {

// Gives an empty string when the content is not a JSON object, the key is missing or its value is
// not a string, so callers need just one test before using a fallback label.
QString contentText(const QString &content, const char *key)
{
    const QJsonDocument document = QJsonDocument::fromJson(content.toUtf8());
    return document.isObject() ? document.object().value(QLatin1StringView(key)).toString().trimmed() : QString();
}

} // namespace

QJsonObject ImStoredMessage::toJson() const
{
    QJsonObject object{
        {"id", id},
        {"conversation_id", conversationId},
        {"sender_id", senderId},
        {"client_msg_id", clientMsgId},
        {"content", content},
        {"content_type", contentType},
        {"created_at", createdAt},
    };
    // The optional fields are left out, not sent empty. Message ids start at 10001 after clear(),
    // so a reply id of 0 can stand for no reply.
    if (!mentionedUserIds.isEmpty()) {
        QJsonArray ids;
        for (qint64 userId : mentionedUserIds)
            ids.append(userId);
        object.insert("mentioned_user_ids", ids);
    }
    if (mentionAll)
        object.insert("mention_all", true);
    if (replyToMessageId > 0)
        object.insert("reply_to_message_id", replyToMessageId);
    return object;
}

// Finds former members too, so callers must check active themselves. The pointer leads into the
// members list and may dangle once a member is appended.
ImMember *ImConversationRecord::member(qint64 userId)
{
    for (ImMember &member : members) {
        if (member.userId == userId)
            return &member;
    }
    return nullptr;
}

const ImMember *ImConversationRecord::member(qint64 userId) const
{
    return const_cast<ImConversationRecord *>(this)->member(userId);
}

// False for everyone once the group is dissolved, whereas activeMemberIds ignores that flag.
bool ImConversationRecord::isActiveMember(qint64 userId) const
{
    const ImMember *found = member(userId);
    return found && found->active && !dissolved;
}

QList<qint64> ImConversationRecord::activeMemberIds() const
{
    QList<qint64> ids;
    for (const ImMember &member : members) {
        if (member.active)
            ids.append(member.userId);
    }
    return ids;
}

// Returns the first member with another id, which means the peer only in a direct conversation.
// The result is 0 when there is no such member.
qint64 ImConversationRecord::peerOf(qint64 userId) const
{
    for (const ImMember &member : members) {
        if (member.userId != userId)
            return member.userId;
    }
    return 0;
}

// The counters are 0 in a new store. A first message with id 0 would count as cleared for
// everybody, because clearedThrough is 0 by default and visibleTo hides ids up to and including
// it. Clearing also invalidates pointers to conversations.
void ImStore::clear()
{
    conversations.clear();
    friends.clear();
    blocks.clear();
    friendRequests.clear();
    nextConversationId = 101;
    nextMessageId = 10001;
    nextRequestId = 501;
    nextGroupNo = 20260001;
}

ImConversationRecord *ImStore::conversation(qint64 id)
{
    const auto it = conversations.find(id);
    return it == conversations.end() ? nullptr : &it->second;
}

const ImConversationRecord *ImStore::conversation(qint64 id) const
{
    const auto it = conversations.find(id);
    return it == conversations.end() ? nullptr : &it->second;
}

// The order of the two users does not matter, but they must differ: with a equal to b, any direct
// conversation of that user would match.
ImConversationRecord *ImStore::directBetween(qint64 a, qint64 b)
{
    for (auto &[id, conversation] : conversations) {
        if (!conversation.isGroup() && conversation.member(a) && conversation.member(b))
            return &conversation;
    }
    return nullptr;
}

// Does not look for an existing conversation, so directBetween has to be asked first if a pair is
// to share just one.
ImConversationRecord &ImStore::newDirect(qint64 a, qint64 b, qint64 now)
{
    // The lookup creates the record under the current number, and only the next line advances it,
    // so key and id agree: the first is stored under 101 and the counter moves to 102.
    ImConversationRecord &conversation = conversations[nextConversationId];
    conversation.id = nextConversationId++;
    conversation.type = QStringLiteral("direct");
    conversation.createdAt = now;
    conversation.members = {ImMember{a, QStringLiteral("member"), false, true, now},
                            ImMember{b, QStringLiteral("member"), false, true, now}};
    return conversation;
}

ImConversationRecord &ImStore::newGroup(qint64 ownerId, const QString &name, const QList<qint64> &memberIds, qint64 now)
{
    ImConversationRecord &conversation = conversations[nextConversationId];
    conversation.id = nextConversationId++;
    conversation.type = QStringLiteral("group");
    conversation.createdAt = now;
    conversation.name = name;
    conversation.groupNo = QString::number(nextGroupNo++);
    conversation.ownerUserId = ownerId;
    conversation.members.append(ImMember{ownerId, QStringLiteral("owner"), false, true, now});
    // The owner is already in the list, so an owner id or a repeated id in memberIds is skipped
    // and keeps its first role.
    for (qint64 userId : memberIds) {
        if (!conversation.member(userId))
            conversation.members.append(ImMember{userId, QStringLiteral("member"), false, true, now});
    }
    return conversation;
}

// The id comes from one counter for the whole store, so ids ascend within a conversation but may
// have gaps. The reference is good only until the next append to the same conversation. Client id,
// mentions and reply target keep their defaults for the caller to fill in.
ImStoredMessage &ImStore::append(ImConversationRecord &conversation, qint64 senderId, const QString &contentType,
                                 const QString &content, qint64 createdAt)
{
    ImStoredMessage message;
    message.id = nextMessageId++;
    message.conversationId = conversation.id;
    message.senderId = senderId;
    message.contentType = contentType;
    message.content = content;
    message.createdAt = createdAt;
    conversation.messages.append(std::move(message));
    return conversation.messages.last();
}

// areFriends reads one direction only, so both entries are needed. Existing entries are left
// alone, which preserves their remarks.
void ImStore::makeFriends(qint64 a, qint64 b)
{
    if (!friends[a].contains(b))
        friends[a].insert(b, QString());
    if (!friends[b].contains(a))
        friends[b].insert(a, QString());
}

bool ImStore::visibleTo(const ImConversationRecord &conversation, const ImStoredMessage &message, qint64 viewer,
                        qint64 now) const
{
    // A viewer without marks gets default ones, where clearedThrough is 0 and hides nothing.
    if (message.id <= conversation.marks.value(viewer).clearedThrough)
        return false;
    // With creation at 1000 and a time-to-live of 60, the message is visible at 1059 and gone at
    // 1060. Zero or less means no expiry.
    return conversation.messageTtlSeconds <= 0 || message.createdAt + conversation.messageTtlSeconds > now;
}

// The pointers lead into conversation.messages and must not be kept across an append.
QList<const ImStoredMessage *> ImStore::visibleMessages(const ImConversationRecord &conversation, qint64 viewer,
                                                        qint64 now) const
{
    QList<const ImStoredMessage *> visible;
    for (const ImStoredMessage &message : conversation.messages) {
        if (visibleTo(conversation, message, viewer, now))
            visible.append(&message);
    }
    return visible;
}

QJsonObject ImStore::conversationRow(const ImConversationRecord &conversation, qint64 viewer,
                                     const ServiceState &accounts, qint64 now, bool peerOnline) const
{
    const ImUserMarks marks = conversation.marks.value(viewer);
    const QList<const ImStoredMessage *> visible = visibleMessages(conversation, viewer, now);
    int unread = 0;
    for (const ImStoredMessage *message : visible) {
        // The viewer's own messages and recalled ones do not count. With readThrough at 10005,
        // another user's 10006, the viewer's 10007 and a recalled 10008 give 1 unread.
        if (message->senderId != viewer && message->id > marks.readThrough && message->contentType != u"recall")
            ++unread;
    }
    QJsonObject row{{"id", conversation.id}, {"type", conversation.type}};
    if (conversation.isGroup()) {
        row.insert("title", conversation.name);
        row.insert("avatar_url", conversation.avatarUrl);
    } else {
        const User *peer = accounts.user(conversation.peerOf(viewer));
        row.insert("title", peer ? peer->fullName : QString());
        row.insert("avatar_url", peer ? peer->avatarUrl : QString());
    }
    row.insert("last_message", visible.isEmpty() ? QString() : imMessagePreview(*visible.constLast()));
    // Falls back to the creation time when everything is cleared or expired, so the row still has
    // a time.
    row.insert("last_message_at", visible.isEmpty() ? conversation.createdAt : visible.constLast()->createdAt);
    row.insert("unread_count", unread);
    if (!conversation.isGroup()) {
        row.insert("peer_user_id", conversation.peerOf(viewer));
        row.insert("peer_online", peerOnline);
    }
    row.insert("pinned", marks.pinned);
    // Reports 0 for an unpinned row even if the marks still hold an earlier time.
    row.insert("pinned_at", marks.pinned ? marks.pinnedAt : 0);
    row.insert("message_ttl_seconds", conversation.messageTtlSeconds);
    if (conversation.isGroup())
        row.insert("group_no", conversation.groupNo);
    return row;
}

QJsonObject imUserJson(const User &user, const QString &remark)
{
    return QJsonObject{
        {"id", user.id},
        {"login_id", user.userName},
        {"full_name", user.fullName},
        {"avatar_url", user.avatarUrl},
        {"friend_remark", remark},
        {"public_user_no", user.publicUserNo},
    };
}

// Kinds are matched without regard to case or outer spaces, and one not listed here shows its
// content unchanged.
QString imMessagePreview(const ImStoredMessage &message)
{
    const QString kind = message.contentType.trimmed().toLower();
    if (kind == u"image")
        return QStringLiteral("[图片]");
    if (kind == u"file")
        return QStringLiteral("[文件]");
    if (kind == u"audio")
        return QStringLiteral("[语音]");
    if (kind == u"video")
        return QStringLiteral("[视频]");
    if (kind == u"location")
        return QStringLiteral("[位置]");
    if (kind == u"contact_card")
        return QStringLiteral("[名片]");
    if (kind == u"group_call")
        return QStringLiteral("[群通话]");
    if (kind == u"call_log")
        return QStringLiteral("[通话]");
    if (kind == u"reply") {
        const QString body = contentText(message.content, "body");
        return body.isEmpty() ? QStringLiteral("[回复]") : body;
    }
    // Non-blank content of a recalled message is shown as it is, so whatever recalls a message
    // must also replace its content.
    if (kind == u"recall")
        return message.content.trimmed().isEmpty() ? QStringLiteral("[已撤回]") : message.content;
    if (kind == u"group_event" || kind == u"group_notice") {
        const QString text = contentText(message.content, "text");
        return text.isEmpty() ? QStringLiteral("[群动态]") : text;
    }
    return message.content;
}

} // namespace velmora::testservice
