#pragma once

#include <QJsonObject>
#include <QString>

namespace velmora::meeting {

// One member of a meeting room. Texts are trimmed; flags are true only for the JSON true.
struct MeetingMemberRow
{
    qint64 userId = 0;                       // "user_id"
    QString role = QStringLiteral("member"); // "role"
    QString loginId;                         // "login_id"
    QString fullName;                        // "full_name"
    bool handRaised = false;                 // "hand_raised"
    qint64 handRaisedAt = 0;                 // "hand_raised_at": service time, only compared
    bool micMutedByHost = false;             // "mic_muted_by_host"
    bool camMutedByHost = false;             // "cam_muted_by_host"
    bool chatMutedByHost = false;            // "chat_muted_by_host"
    bool isSelf = false;                     // "is_self"

    // Throws json::JsonReadError when a number or text key (the unused "avatar_url" included) holds
    // another JSON type.
    static MeetingMemberRow fromJson(const QJsonObject &object);

    bool isHostRole() const;
    // The full name, else the login id, else `fallback` (the members views pass "#" and the user id).
    QString displayName(const QString &fallback) const;

    friend bool operator==(const MeetingMemberRow &, const MeetingMemberRow &) = default;
};

} // namespace velmora::meeting
