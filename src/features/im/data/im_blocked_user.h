#pragma once

#include "features/im/data/im_friend.h"

#include <QJsonObject>

namespace velmora::im {

// An entry of the blocked list: the user is read from the entry itself ("id" is the blocked user's id).
struct ImBlockedUser
{
    ImFriend friendUser;
    qint64 blockedAt = 0; // "blocked_at"

    // Throws json::JsonReadError when a number or text field holds another JSON type.
    static ImBlockedUser fromJson(const QJsonObject &object);

    friend bool operator==(const ImBlockedUser &, const ImBlockedUser &) = default;
};

} // namespace velmora::im
