/*
 * Reads message lists and their paging data from reply objects, with each message read by
 * ImMessage::fromJson.
 */
#include "features/im/data/im_messages_page.h"

#include "core/json/json_reader.h"

namespace velmora::im {

ImMessagesPage ImMessagesPage::fromJson(const QJsonObject &object)
{
    const json::ObjectReader r(object);
    // Leaves before the other fields are read, so without a list even a wrongly typed number there
    // does not throw.
    if (!r.value("items").isArray())
        return {};
    ImMessagesPage page;
    page.items = r.objectList("items", &ImMessage::fromJson);
    page.peerReadThroughMsgId = r.int64("peer_read_through_msg_id");
    page.messageTtlSeconds = r.int64("message_ttl_seconds");
    return page;
}

ImSearchMessagesResult ImSearchMessagesResult::fromJson(const QJsonObject &object)
{
    const json::ObjectReader r(object);
    ImSearchMessagesResult result;
    result.items = r.objectList("items", &ImMessage::fromJson);
    result.hasMore = r.flag("has_more");
    result.nextBeforeId = r.optionalInt64("next_before_id");
    // A bound of 0 or less becomes no bound, so callers need only test for presence; hasMore stays
    // as read.
    if (result.nextBeforeId && *result.nextBeforeId < 1)
        result.nextBeforeId.reset();
    return result;
}

} // namespace velmora::im
