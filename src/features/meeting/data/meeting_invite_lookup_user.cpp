/*
 * Reads a looked-up user from JSON, trimming both names; two further keys are read only so that a
 * wrong type in them makes the parse fail.
 */
#include "features/meeting/data/meeting_invite_lookup_user.h"

#include "core/json/json_reader.h"

namespace velmora::meeting {

MeetingInviteLookupUser MeetingInviteLookupUser::fromJson(const QJsonObject &object)
{
    const json::ObjectReader r(object);
    MeetingInviteLookupUser user;
    user.id = r.int64("id");
    user.loginId = r.text("login_id").trimmed();
    user.fullName = r.text("full_name").trimmed();
    // Checked, not kept.
    r.text("avatar_url");
    r.int64("public_user_no");
    return user;
}

} // namespace velmora::meeting
