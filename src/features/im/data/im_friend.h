#pragma once

#include <QJsonObject>
#include <QString>

namespace velmora::im {

// A friend; also the user inside friend requests, blocked entries and contact pickers. The default
// record (every field at its default) stands in for a missing nested user.
struct ImFriend
{
    qint64 id = 0;       // "id": the friend's user id
    QString loginId;     // "login_id"
    QString fullName;    // "full_name"
    QString avatarUrl;   // "avatar_url"
    QString remark;      // "friend_remark", trimmed: the viewer's private name for the friend
    qint64 publicUserNo = 0; // "public_user_no": 0 when the user has none

    // Throws json::JsonReadError when a number or text field holds another JSON type.
    static ImFriend fromJson(const QJsonObject &object);

    // The remark, else the trimmed full name, else the trimmed login id (possibly empty).
    QString displayTitle() const;
    // "ID <number>" when the user has a public number; otherwise, with a remark, the non-empty ones of
    // the full name and the login id joined by " · "; without one, the login id, else the full name.
    QString contactsSubtitleLine() const;

    friend bool operator==(const ImFriend &, const ImFriend &) = default;
};

} // namespace velmora::im
