#pragma once

#include "core/json/ordered_json.h"

#include <QJsonObject>
#include <QList>
#include <QString>

namespace velmora::im {

// One chat message, as the service, the realtime events and the local message cache give it.
struct ImMessage
{
    qint64 id = 0;             // "id"
    qint64 conversationId = 0; // "conversation_id"
    qint64 senderId = 0;       // "sender_id"
    QString clientMsgId;       // "client_msg_id": the sender's own id; matches a pending outbox entry
    QString content;           // "content": plain text, or a JSON object as text for the rich kinds
    QString contentType = QStringLiteral("text"); // "content_type", kept as sent ("text" when missing)
    qint64 createdAt = 0;      // "created_at", epoch seconds
    QList<qint64> mentionedUserIds; // ids above 0, in the order sent, duplicates kept
    bool mentionAll = false;   // "mention_all", "at_all" or "is_at_all" holds true

    // Throws json::JsonReadError when a number or text field holds another JSON type, or when the
    // mentioned id list holds an element that is neither a number nor null.
    static ImMessage fromJson(const QJsonObject &object);

    // The seven fields always, then "mentioned_user_ids" when there are any and "mention_all" when set;
    // fromJson reads it back into an equal record.
    json::OrderedJsonObject toJson() const;

    friend bool operator==(const ImMessage &, const ImMessage &) = default;
};

} // namespace velmora::im
