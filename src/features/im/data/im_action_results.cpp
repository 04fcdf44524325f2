/*
 * Reads the JSON answers of attachment upload, opening a direct conversation and group creation
 * into small records. Each fromJson wraps the object in a reader and lets its type errors pass to
 * the caller.
 */
#include "features/im/data/im_action_results.h"

#include "core/json/json_reader.h"

namespace velmora::im {

ImAttachmentUploadResult ImAttachmentUploadResult::fromJson(const QJsonObject &object)
{
    const json::ObjectReader r(object);
    ImAttachmentUploadResult result;
    result.url = r.text("url").trimmed();
    // Only a missing name leaves the optional empty; a blank one becomes a present, empty text,
    // which imFileContentJson treats like a missing name.
    if (auto name = r.optionalText("name"))
        result.name = name->trimmed();
    return result;
}

ImOpenDirectConversationResult ImOpenDirectConversationResult::fromJson(const QJsonObject &object)
{
    const json::ObjectReader r(object);
    ImOpenDirectConversationResult result;
    result.conversationId = r.int64("conversation_id");
    // The results are dropped on purpose: the reads are there for their type checks.
    r.text("title");
    r.int64("peer_user_id");
    return result;
}

ImCreateGroupResult ImCreateGroupResult::fromJson(const QJsonObject &object)
{
    const json::ObjectReader r(object);
    ImCreateGroupResult result;
    result.groupNo = r.text({"group_no", "groupNo"}).trimmed();
    r.int64("group_id");
    r.text("name");
    return result;
}

} // namespace velmora::im
