#pragma once

#include <QJsonObject>
#include <QString>

namespace velmora::meeting {

// A user found by the invite lookup.
struct MeetingInviteLookupUser
{
    qint64 id = 0;    // "id"
    QString loginId;  // "login_id", trimmed
    QString fullName; // "full_name", trimmed

    // Throws json::JsonReadError when a number or text key (the unused "avatar_url" and
    // "public_user_no" included) holds another JSON type.
    static MeetingInviteLookupUser fromJson(const QJsonObject &object);

    friend bool operator==(const MeetingInviteLookupUser &, const MeetingInviteLookupUser &) = default;
};

} // namespace velmora::meeting
