/*
 * Builds the invite payload by inserting keys in their output order; initiatorUserId is ignored
 * for a one-to-one call.
 */
#include "features/im/data/im_call_invite_payload.h"

namespace velmora::im {

json::OrderedJsonObject imCallInvitePayload(bool isVideo, bool isGroup, qint64 initiatorUserId)
{
    json::OrderedJsonObject payload;
    payload.insert("sfu", true);
    payload.insert("is_video", isVideo);
    payload.insert("is_group", isGroup);
    if (isGroup)
        payload.insert("initiator_user_id", initiatorUserId);
    return payload;
}

} // namespace velmora::im
