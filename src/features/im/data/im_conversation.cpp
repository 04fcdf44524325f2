/*
 * Reads conversation rows from JSON and answers how to show them. isGroupConversation interprets
 * the raw type, and the display title depends on it to decide whether a friend's name may replace
 * the row's own title. copyWith returns an updated copy and leaves the original unchanged.
 */
#include "features/im/data/im_conversation.h"

#include "core/json/json_reader.h"

namespace velmora::im {

ImConversation ImConversation::fromJson(const QJsonObject &object)
{
    const json::ObjectReader r(object);
    ImConversation conversation;
    conversation.id = r.int64("id");
    // The default is for a missing type; other values are stored as they come and normalised only
    // when isGroupConversation compares them.
    conversation.type = r.text("type", QStringLiteral("direct"));
    conversation.title = r.text("title");
    conversation.avatarUrl = r.text("avatar_url");
    conversation.lastMessage = r.text("last_message");
    conversation.lastMessageAt = r.int64("last_message_at");
    conversation.unreadCount = r.int64("unread_count");
    // Stays empty when there is no peer, which imConversationDisplayTitle tests before using the
    // id.
    conversation.peerUserId = r.optionalInt64("peer_user_id");
    conversation.peerOnline = r.optionalFlag("peer_online");
    conversation.pinned = r.flag("pinned");
    conversation.pinnedAt = r.int64("pinned_at");
    conversation.messageTtlSeconds = r.int64("message_ttl_seconds");
    conversation.groupNo = r.text({"group_no", "groupNo"}).trimmed();
    return conversation;
}

bool ImConversation::isGroupConversation() const
{
    const QString kind = type.trimmed().toLower();
    return kind == QLatin1StringView("group") || kind == QLatin1StringView("supergroup")
           || kind == QLatin1StringView("channel");
}

ImConversation ImConversation::copyWith(QString newLastMessage, qint64 newLastMessageAt, qint64 newUnreadCount) const
{
    // Starting from a full copy carries over the fields that are not replaced, including ones
    // added later.
    ImConversation copy = *this;
    copy.lastMessage = std::move(newLastMessage);
    copy.lastMessageAt = newLastMessageAt;
    copy.unreadCount = newUnreadCount;
    return copy;
}

QString imConversationDisplayTitle(const ImConversation &conversation, const QList<ImFriend> &friends)
{
    // The order matters: peerUserId is dereferenced only after it is known to hold a value. An id
    // of 0 or less counts as no peer.
    if (conversation.isGroupConversation() || !conversation.peerUserId || *conversation.peerUserId <= 0)
        return conversation.title;
    // A linear search by id; the friend's title is computed at each call, so the result follows
    // the list passed in.
    for (const ImFriend &user : friends) {
        if (user.id == *conversation.peerUserId)
            return user.displayTitle();
    }
    return conversation.title;
}

} // namespace velmora::im
