/*
 * Builds a blocked-list entry by reading one flat object twice, first as a friend and then for the
 * time of blocking.
 */
#include "features/im/data/im_blocked_user.h"

#include "core/json/json_reader.h"

namespace velmora::im {

ImBlockedUser ImBlockedUser::fromJson(const QJsonObject &object)
{
    ImBlockedUser entry;
    entry.friendUser = ImFriend::fromJson(object);
    entry.blockedAt = json::ObjectReader(object).int64("blocked_at");
    return entry;
}

} // namespace velmora::im
