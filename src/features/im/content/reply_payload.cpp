/*
 * Converts replies to and from their JSON content. The encoder normalises what it writes: mention
 * ids are filtered, sorted and made unique, the quoted type is lower-cased and the preview is
 * clipped. The parser is more lenient, accepting alternative key names and a missing quoted type,
 * but it requires a body and a quoted message id. A mistyped field that makes the reader throw
 * ends as an empty result.
 */
#include "features/im/content/reply_payload.h"

#include "core/json/json_read_error.h"
#include "core/json/json_reader.h"
#include "core/json/ordered_json.h"
#include "features/im/content/content_object.h"
#include "features/im/content/text_cuts.h"

#include <QJsonArray>

#include <algorithm>

namespace velmora::im {

QString imEncodeReplyPayload(const QString &body, bool mentionAll, const QList<qint64> &mentionedUserIds,
                             const QString &quotedContentType, const QString &quotedPreview, qint64 replySenderId,
                             qint64 replyToMessageId)
{
    QList<qint64> ids;
    for (qint64 id : mentionedUserIds) {
        if (id > 0)
            ids.append(id);
    }
    // std::unique only drops neighbouring duplicates, so the sort must come first: {5, 0, 3, 5} is
    // filtered to {5, 3, 5}, sorted to {3, 5, 5} and reduced to {3, 5}.
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());

    json::OrderedJsonObject object;
    object.insert("body", body)
        .insert("reply_to_message_id", replyToMessageId)
        .insert("reply_sender_id", replySenderId)
        .insert("reply_content_type", quotedContentType.trimmed().toLower())
        .insert("reply_preview", imClipToCodePoints(quotedPreview, kReplyPreviewMaxCodePoints));
    // Mentioning everyone takes precedence: the individual ids are then left out of the object.
    if (mentionAll) {
        object.insert("mention_all", true);
    } else if (!ids.isEmpty()) {
        json::OrderedJsonArray array;
        // as_const keeps the loop from detaching the implicitly shared list.
        for (qint64 id : std::as_const(ids))
            array.append(id);
        object.insert("mentioned_user_ids", array);
    }
    return QString::fromUtf8(object.toJson());
}

std::optional<ImReplyParsed> imTryParseReplyPayload(const QString &content, const QString &contentType)
{
    if (contentType.trimmed().toLower() != QLatin1String("reply"))
        return std::nullopt;
    const auto object = imContentObject(content);
    if (!object)
        return std::nullopt;
    try {
        const json::ObjectReader r(*object);
        ImReplyParsed reply;
        reply.body = r.text("body").trimmed();
        reply.replyToMessageId = r.int64("reply_to_message_id");
        reply.replySenderId = r.int64("reply_sender_id");
        reply.replyContentType = r.text("reply_content_type", QStringLiteral("text")).trimmed().toLower();
        // The default above covers a missing key; this test covers a value that is present but
        // blank, so replyContentType does not end up empty.
        if (reply.replyContentType.isEmpty())
            reply.replyContentType = QStringLiteral("text");
        reply.replyPreview = r.text("reply_preview").trimmed();
        // Zero is also the field's default, so this rejects replies without a usable message id.
        // The sender id is not a condition for success.
        if (reply.body.isEmpty() || reply.replyToMessageId <= 0)
            return std::nullopt;
        reply.mentionAll = r.anyFlag({"mention_all", "at_all"});
        const QJsonValue ids = r.value({"mentioned_user_ids", "mention_user_ids"});
        // Mentions are optional: a value that is not an array leaves the list empty and the reply
        // valid.
        if (ids.isArray()) {
            for (const QJsonValue &element : ids.toArray()) {
                const std::optional<qint64> id = json::readOptionalInt64(element);
                // Ids of 0 or less are skipped. Order and duplicates stay as received, unlike in
                // the encoder.
                if (id && *id > 0)
                    reply.mentionedUserIds.append(*id);
            }
        }
        return reply;
    } catch (const json::JsonReadError &) {
        return std::nullopt;
    }
}

} // namespace velmora::im
