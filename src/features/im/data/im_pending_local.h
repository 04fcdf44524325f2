#pragma once

#include "core/json/ordered_json.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

namespace velmora::im {

// One outgoing message that the service has not accepted yet, as the outbox keeps it.
struct ImPendingLocal
{
    QString clientMsgId;  // "client_msg_id": the sender's id for the message; the store drops empty ones
    QString content;      // "content": for a reply, the reply's own text
    QString contentType = QStringLiteral("text"); // "content_type", trimmed; "text" when missing or blank
    qint64 createdAt = 0; // "created_at", epoch seconds when the message was made
    QString status = QStringLiteral("pending"); // "status": "pending" (being sent or waiting) or "failed"
    qint64 retryCount = 0;  // "retry_count": failed attempts so far
    qint64 nextRetryAt = 0; // "next_retry_at": epoch seconds when an automatic retry is due; 0 for none
    std::optional<qint64> quotedMessageId;    // "quoted_message_id", replies only
    std::optional<qint64> quotedSenderId;     // "quoted_sender_id"
    std::optional<QString> quotedContentType; // "quoted_content_type", trimmed
    std::optional<QString> quotedPreview;     // "quoted_preview", trimmed
    QList<qint64> mentionedUserIds;           // "mentioned_user_ids": ids above 0
    bool mentionAll = false;                  // "mention_all"

    // Throws json::JsonReadError when a number or text field holds another JSON type, or when the
    // mentioned id list holds an element that is neither a number nor null.
    static ImPendingLocal fromJson(const QJsonObject &object);

    // The first seven fields always; the quoted ids when present, the quoted texts when present and
    // not empty, the mentions when there are any and "mention_all" when set.
    json::OrderedJsonObject toJson() const;

    // A copy with the new retry time and status, and the new retry count when one is given.
    ImPendingLocal copyWith(qint64 nextRetryAt, QString status, std::optional<qint64> retryCount = std::nullopt) const;

    friend bool operator==(const ImPendingLocal &, const ImPendingLocal &) = default;
};

} // namespace velmora::im
