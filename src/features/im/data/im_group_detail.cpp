/*
 * Reads a group's details, accepting several spellings for many keys, and answers what the viewer
 * may do in it. The permission checks build on each other: owner implies admin, and admin implies
 * being able to invite.
 */
#include "features/im/data/im_group_detail.h"

#include "core/json/json_reader.h"

namespace velmora::im {

ImGroupDetail ImGroupDetail::fromJson(const QJsonObject &object)
{
    const json::ObjectReader r(object);
    ImGroupDetail group;
    group.name = r.text({"name", "title"});
    group.groupNo = r.text({"group_no", "groupNo"}).trimmed();
    // Unknown or missing roles become "member", so an unexpected text grants no extra rights.
    group.myRole = imCanonicalGroupRole(r.text({"my_role", "myRole"}));
    group.ownerUserId = r.int64({"owner_user_id", "ownerUserId"});
    group.members = r.objectList({"members", "items"}, &ImGroupMember::fromJson);
    group.announcement = r.text({"announcement", "notice", "bulletin"}).trimmed();
    group.muteAll = r.anyFlag({"mute_all", "mute_all_members", "all_muted"});
    group.announcementUpdatedAt = r.int64("announcement_updated_at");
    group.allowMemberInvite = r.flagUnlessFalse("allow_member_invite");
    group.allowViewMemberContact = r.flagUnlessFalse("allow_view_member_contact");
    group.avatarUrl = r.text({"avatar_url", "avatarUrl"}).trimmed();
    group.albumCoverUrl = r.text({"album_cover_url", "albumCoverUrl"}).trimmed();
    group.messageTtlSeconds = r.int64("message_ttl_seconds");
    return group;
}

bool ImGroupDetail::viewerIsOwner(qint64 viewerUserId) const
{
    // Both ids must be above 0, because 0 is also the default owner id; otherwise viewer 0 would
    // own a group whose owner is not given.
    if (ownerUserId > 0 && viewerUserId > 0 && ownerUserId == viewerUserId)
        return true;
    // The role decides when the ids do not match. It is made canonical again since myRole can be
    // set directly: " Owner " still counts.
    return imCanonicalGroupRole(myRole) == QLatin1StringView("owner");
}

bool ImGroupDetail::viewerIsAdmin(qint64 viewerUserId) const
{
    return viewerIsOwner(viewerUserId) || imCanonicalGroupRole(myRole) == QLatin1StringView("admin");
}

bool ImGroupDetail::viewerCanInvite(qint64 viewerUserId) const
{
    return viewerIsAdmin(viewerUserId) || allowMemberInvite;
}

} // namespace velmora::im
