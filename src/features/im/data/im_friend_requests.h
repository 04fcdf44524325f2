#pragma once

#include "features/im/data/im_friend.h"

#include <QJsonObject>
#include <QString>

namespace velmora::im {

// A friend request that someone sent to the viewer.
struct ImFriendRequestItem
{
    qint64 id = 0;    // "id": the request to accept or reject
    ImFriend fromUser; // "from_user"; the empty friend when it is not an object
    QString remark;   // "remark": the requester's note, as sent
    qint64 createdAt = 0; // "created_at"

    // Throws json::JsonReadError when a number or text field (the nested user's too) has another type.
    static ImFriendRequestItem fromJson(const QJsonObject &object);

    friend bool operator==(const ImFriendRequestItem &, const ImFriendRequestItem &) = default;
};

// A friend request that the viewer sent.
struct ImSentFriendRequestItem
{
    qint64 id = 0;    // "id"
    ImFriend toUser;  // "to_user"; the empty friend when it is not an object
    QString remark;   // "remark"
    qint64 createdAt = 0; // "created_at"
    QString status = QStringLiteral("pending"); // "status", kept as sent ("pending" when missing)

    // Throws json::JsonReadError when a number or text field (the nested user's too) has another type.
    static ImSentFriendRequestItem fromJson(const QJsonObject &object);

    friend bool operator==(const ImSentFriendRequestItem &, const ImSentFriendRequestItem &) = default;
};

} // namespace velmora::im
