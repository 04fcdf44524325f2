/*
 * Turns received and sent friend requests into records, leaving the nested user to
 * ImFriend::fromJson; the two readers differ in that user's key and in the status, which is read
 * only for sent requests.
 */
#include "features/im/data/im_friend_requests.h"

#include "core/json/json_reader.h"

namespace velmora::im {

ImFriendRequestItem ImFriendRequestItem::fromJson(const QJsonObject &object)
{
    const json::ObjectReader r(object);
    ImFriendRequestItem request;
    request.id = r.int64("id");
    // The fallback spares callers an optional: without a usable user they see id 0 and empty
    // texts.
    request.fromUser = r.object("from_user", &ImFriend::fromJson).value_or(ImFriend());
    request.remark = r.text("remark");
    request.createdAt = r.int64("created_at");
    return request;
}

ImSentFriendRequestItem ImSentFriendRequestItem::fromJson(const QJsonObject &object)
{
    const json::ObjectReader r(object);
    ImSentFriendRequestItem request;
    request.id = r.int64("id");
    request.toUser = r.object("to_user", &ImFriend::fromJson).value_or(ImFriend());
    request.remark = r.text("remark");
    request.createdAt = r.int64("created_at");
    request.status = r.text("status", QStringLiteral("pending"));
    return request;
}

} // namespace velmora::im
