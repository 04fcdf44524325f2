#include "features/im/data/im_message.h"

#include "core/json/json_reader.h"

namespace velmora::im {
namespace {

// "mentioned_user_ids" (else "mention_user_ids") when it is a list of numbers and nulls; otherwise the
// "user_id" (else "userId") of each object in "mentions". Only ids above 0 are kept.
QList<qint64> readMentionedUserIds(const json::ObjectReader &r)
{
    QList<qint64> ids;
    const json::Keys idListKeys{"mentioned_user_ids", "mention_user_ids"};
    if (r.value(idListKeys).isArray()) {
        // Nulls are left out by the optional reader; anything but a number or null fails.
        for (qint64 id : r.list(idListKeys, &json::readOptionalInt64)) {
            if (id > 0)
                ids.append(id);
        }
        return ids;
    }
    if (const auto mentions = r.array("mentions")) {
        for (const QJsonValue &mention : *mentions) {
            if (!mention.isObject())
                continue;
            const qint64 id = json::ObjectReader(mention.toObject()).int64({"user_id", "userId"});
            if (id > 0)
                ids.append(id);
        }
    }
    return ids;
}

} // namespace

ImMessage ImMessage::fromJson(const QJsonObject &object)
{
    const json::ObjectReader r(object);
    ImMessage message;
    message.id = r.int64("id");
    message.conversationId = r.int64("conversation_id");
    message.senderId = r.int64("sender_id");
    message.clientMsgId = r.text("client_msg_id");
    message.content = r.text("content");
    message.contentType = r.text("content_type", QStringLiteral("text"));
    message.createdAt = r.int64("created_at");
    message.mentionedUserIds = readMentionedUserIds(r);
    message.mentionAll = r.anyFlag({"mention_all", "at_all", "is_at_all"});
    return message;
}

json::OrderedJsonObject ImMessage::toJson() const
{
    json::OrderedJsonObject object;
    object.insert("id", id)
        .insert("conversation_id", conversationId)
        .insert("sender_id", senderId)
        .insert("client_msg_id", clientMsgId)
        .insert("content", content)
        .insert("content_type", contentType)
        .insert("created_at", createdAt);
    if (!mentionedUserIds.isEmpty())
        object.insert("mentioned_user_ids", json::arrayOf(mentionedUserIds));
    if (mentionAll)
        object.insert("mention_all", true);
    return object;
}

} // namespace velmora::im
