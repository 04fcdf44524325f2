#pragma once

#include "core/json/ordered_json.h"

#include <QtGlobal>

namespace velmora::im {

// The payload of an "invite" call signal, keys in this order: "sfu" (true), "is_video", "is_group", and
// for a group call "initiator_user_id".
json::OrderedJsonObject imCallInvitePayload(bool isVideo, bool isGroup, qint64 initiatorUserId);

} // namespace velmora::im
