#pragma once

#include <QJsonObject>
#include <QString>

namespace velmora::im {

// A group role in its canonical form: the text trimmed and lower-cased; "owner" and "admin" stay,
// everything else (the empty text included) is "member".
QString imCanonicalGroupRole(const QString &role);

// One member of a group.
struct ImGroupMember
{
    qint64 userId = 0;       // "user_id" | "id"
    QString displayName;     // "display_name" | "full_name" | "name", as sent
    QString loginId;         // "login_id"
    qint64 publicUserNo = 0; // "public_user_no"
    QString role = QStringLiteral("member"); // "role", canonical
    bool muted = false;      // "muted" or "is_muted" is true, or the mute end time is still ahead
    bool membershipActive = true; // false once the member left, was removed or is marked inactive

    // Throws json::JsonReadError when a number or text field (the status included) has another type.
    // The mute end time ("mute_until", else "muted_until") counts only when it is a number: above
    // 10^12 it is epoch milliseconds, above 10^9 epoch seconds, and otherwise it never mutes; it is
    // compared with the time source's wall clock.
    static ImGroupMember fromJson(const QJsonObject &object);

    // "ID <number>" when the member has a public number, else the trimmed login id.
    QString groupMemberSubtitleLine() const;

    friend bool operator==(const ImGroupMember &, const ImGroupMember &) = default;
};

} // namespace velmora::im
