#pragma once

#include "features/im/data/im_friend.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

namespace velmora::im {

// One row of the conversation list.
struct ImConversation
{
    qint64 id = 0;                           // "id"
    QString type = QStringLiteral("direct"); // "type", kept as sent ("direct" when missing)
    QString title;                           // "title"
    QString avatarUrl;                       // "avatar_url"
    QString lastMessage;                     // "last_message": one-line preview of the last message
    qint64 lastMessageAt = 0;                // "last_message_at", epoch seconds of the last activity
    qint64 unreadCount = 0;                  // "unread_count"
    std::optional<qint64> peerUserId;        // "peer_user_id": the other user of a direct conversation
    std::optional<bool> peerOnline;          // "peer_online": none unless a JSON boolean
    bool pinned = false;                     // "pinned"
    qint64 pinnedAt = 0;                     // "pinned_at"
    qint64 messageTtlSeconds = 0;            // "message_ttl_seconds": 0 keeps messages
    QString groupNo;                         // "group_no" | "groupNo", trimmed

    // Throws json::JsonReadError when a number or text field holds another JSON type.
    static ImConversation fromJson(const QJsonObject &object);

    // The type, trimmed and lower-cased, is "group", "supergroup" or "channel"; anything else is a
    // one-to-one conversation.
    bool isGroupConversation() const;

    // A copy with the preview, the last activity time and the unread count replaced.
    ImConversation copyWith(QString lastMessage, qint64 lastMessageAt, qint64 unreadCount) const;

    friend bool operator==(const ImConversation &, const ImConversation &) = default;
};

// The title a conversation is shown under: for a one-to-one conversation with a peer, the display
// title of the first friend with the peer's id; otherwise (and when no friend matches) its own title.
QString imConversationDisplayTitle(const ImConversation &conversation, const QList<ImFriend> &friends);

} // namespace velmora::im
