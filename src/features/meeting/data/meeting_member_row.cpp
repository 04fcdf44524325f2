#include "features/meeting/data/meeting_member_row.h"

#include "core/json/json_reader.h"

namespace velmora::meeting {

MeetingMemberRow MeetingMemberRow::fromJson(const QJsonObject &object)
{
    const json::ObjectReader r(object);
    MeetingMemberRow row;
    row.userId = r.int64("user_id");
    // Nearly every member of a large room has the default role: it keeps the default's text rather than a
    // copy of its own.
    if (QString role = r.text("role", row.role).trimmed(); role != row.role)
        row.role = std::move(role);
    row.loginId = r.text("login_id").trimmed();
    row.fullName = r.text("full_name").trimmed();
    row.handRaised = r.flag("hand_raised");
    row.handRaisedAt = r.int64("hand_raised_at");
    row.micMutedByHost = r.flag("mic_muted_by_host");
    row.camMutedByHost = r.flag("cam_muted_by_host");
    row.chatMutedByHost = r.flag("chat_muted_by_host");
    row.isSelf = r.flag("is_self");
    r.text("avatar_url"); // checked, not kept
    return row;
}

bool MeetingMemberRow::isHostRole() const
{
    // Asked of every member of a large room, and a role of another length is never the host's: no lower-
    // case copy for it.
    return role.size() == 4 && role.toLower() == QLatin1StringView("host");
}

QString MeetingMemberRow::displayName(const QString &fallback) const
{
    if (const QString name = fullName.trimmed(); !name.isEmpty())
        return name;
    if (const QString login = loginId.trimmed(); !login.isEmpty())
        return login;
    return fallback;
}

} // namespace velmora::meeting
