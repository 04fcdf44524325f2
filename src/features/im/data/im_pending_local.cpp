/*
 * Converts outbox entries between their record and JSON forms and makes changed copies for
 * retries. Reading normalises the texts and drops unusable mention ids, while writing leaves out
 * optional fields that carry nothing. The keys in both directions have to stay in step, or a
 * stored entry loses data when read back.
 */
#include "features/im/data/im_pending_local.h"

#include "core/json/json_reader.h"

namespace velmora::im {
namespace {

// Trims only a text that is present, so an absent one stays distinct from an empty one.
std::optional<QString> trimmed(std::optional<QString> text)
{
    if (text)
        *text = text->trimmed();
    return text;
}

} // namespace

ImPendingLocal ImPendingLocal::fromJson(const QJsonObject &object)
{
    const json::ObjectReader r(object);
    ImPendingLocal entry;
    entry.clientMsgId = r.text("client_msg_id");
    entry.content = r.text("content");
    // Trimmed before the test, so a type of only spaces also becomes "text"; the status below is
    // kept untrimmed.
    const QString type = r.text("content_type").trimmed();
    entry.contentType = type.isEmpty() ? QStringLiteral("text") : type;
    entry.createdAt = r.int64("created_at");
    entry.status = r.text("status", QStringLiteral("pending"));
    entry.retryCount = r.int64("retry_count");
    entry.nextRetryAt = r.int64("next_retry_at");
    entry.quotedMessageId = r.optionalInt64("quoted_message_id");
    entry.quotedSenderId = r.optionalInt64("quoted_sender_id");
    entry.quotedContentType = trimmed(r.optionalText("quoted_content_type"));
    entry.quotedPreview = trimmed(r.optionalText("quoted_preview"));
    // Nulls are left out by the optional reader; anything but a number or null fails.
    for (qint64 id : r.list("mentioned_user_ids", &json::readOptionalInt64)) {
        // Ids of 0 or less are skipped, while order and duplicates stay: 5, 0, 5 gives 5, 5.
        if (id > 0)
            entry.mentionedUserIds.append(id);
    }
    entry.mentionAll = r.flag("mention_all");
    return entry;
}

json::OrderedJsonObject ImPendingLocal::toJson() const
{
    json::OrderedJsonObject object;
    object.insert("client_msg_id", clientMsgId)
        .insert("content", content)
        .insert("content_type", contentType)
        .insert("created_at", createdAt)
        .insert("status", status)
        .insert("retry_count", retryCount)
        .insert("next_retry_at", nextRetryAt);
    // Quoted ids are written whenever present, even 0, whereas the quoted texts below must also be
    // non-empty.
    if (quotedMessageId)
        object.insert("quoted_message_id", *quotedMessageId);
    if (quotedSenderId)
        object.insert("quoted_sender_id", *quotedSenderId);
    if (quotedContentType && !quotedContentType->isEmpty())
        object.insert("quoted_content_type", *quotedContentType);
    if (quotedPreview && !quotedPreview->isEmpty())
        object.insert("quoted_preview", *quotedPreview);
    if (!mentionedUserIds.isEmpty())
        object.insert("mentioned_user_ids", json::arrayOf(mentionedUserIds));
    if (mentionAll)
        object.insert("mention_all", true);
    return object;
}

ImPendingLocal ImPendingLocal::copyWith(qint64 newNextRetryAt, QString newStatus, std::optional<qint64> newRetryCount) const
{
    // Starts from the whole entry, so the client message id, content, quote and mentions carry
    // over and this object stays unchanged.
    ImPendingLocal copy = *this;
    copy.nextRetryAt = newNextRetryAt;
    copy.status = std::move(newStatus);
    // No count keeps the old one, while an explicit 0 resets it: from 3, nullopt leaves 3 and 0
    // gives 0.
    if (newRetryCount)
        copy.retryCount = *newRetryCount;
    return copy;
}

} // namespace velmora::im
