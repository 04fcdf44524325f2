// Groups of ImState: creation, detail, settings, membership and roles, with the group rights:
// - owner or admin: rename, avatar, announcement, the two invite switches, message time-to-live;
// - owner only: mute-all, album cover, dissolve, transfer, role changes;
// - removing or muting: an admin, never the owner, an admin only by the owner;
// - adding: an admin, or any member while members may invite; the same right for a join invite.

#include "im_state.h"

#include "service_state.h"

#include <algorithm>

namespace velmora::testservice {
namespace {

// Equals 31,536,000 seconds. patchGroup accepts this value itself as well as 0, which
// ImStore::visibleTo treats as no expiry.
constexpr qint64 kMaxTtlSeconds = 365LL * 24 * 3600;
// Compared with QString::size(), which counts UTF-16 code units, so a character outside the basic
// plane uses two of the 64.
constexpr int kMaxGroupName = 64;

// Looks at the role alone. A member who leaves or is removed keeps the old role in the record, so
// the active flag has to be tested separately, as joinByInvite does.
bool isManager(const ImMember &member)
{
    return member.role == u"owner" || member.role == u"admin";
}

// allowMemberInvite starts as true in a new record, so plain members may invite until a patch
// turns it off.
bool canInvite(const ImConversationRecord &group, const ImMember &member)
{
    return isManager(member) || group.allowMemberInvite;
}

} // namespace

// All ids and the name are checked before newGroup runs, so a refusal leaves no group behind and
// uses up no group number.
HttpReply ImState::createGroup(qint64 viewer, const QString &name, const QList<qint64> &memberIds)
{
    QList<qint64> members;
    for (qint64 id : memberIds) {
        // Drops the viewer, whom newGroup adds as owner, and repeated ids: viewer 1 with ids 1, 2,
        // 2, 3 leaves 2 and 3.
        if (id == viewer || members.contains(id))
            continue;
        if (!m_accounts.user(id))
            return imNotFound(QStringLiteral("用户不存在"));
        if (!m_store.areFriends(viewer, id))
            return imForbidden(QStringLiteral("只能邀请好友入群"));
        members.append(id);
    }
    // Tested after the filtering, so a request that names only the viewer is refused like an empty
    // one.
    if (members.isEmpty())
        return imInvalid(QStringLiteral("请至少选择一位成员"));
    QString groupName = name.trimmed();
    if (groupName.size() > kMaxGroupName)
        return imInvalid(QStringLiteral("群名称最多 64 个字符"));
    // A blank name is replaced by the viewer's display name and those of the first two members, in
    // request order: viewer A with B, C and D gives "A、B、C".
    if (groupName.isEmpty()) {
        QStringList names{displayName(viewer)};
        for (qsizetype i = 0; i < members.size() && names.size() < 3; ++i)
            names.append(displayName(members.at(i)));
        groupName = names.join(QStringLiteral("、"));
    }
    // The conversations are in a std::map, whose elements do not move, so this reference stays
    // good if other conversations are added later.
    ImConversationRecord &group = m_store.newGroup(viewer, groupName, members, now());
    // Recipients come from the record because the local list lacks the viewer, while newGroup
    // stored the viewer as an active owner.
    emitEvent(QStringLiteral("group_created"), QJsonObject{{"conversation_id", group.id}}, group.activeMemberIds());
    postGroupEvent(group, viewer,
                   QJsonObject{{"event", "group_created"}, {"text", displayName(viewer) + QStringLiteral(" 创建了群聊")}});
    return jsonReply(200, QJsonObject{{"group_id", group.id},
                                      {"conversation_id", group.id},
                                      {"group_no", group.groupNo},
                                      {"name", group.name}});
}

HttpReply ImState::groupDetail(qint64 viewer, qint64 conversationId) const
{
    HttpReply refusal;
    // This method is const and memberGroup is called on a non-const object, hence the cast. The
    // result is held as a pointer to const so that nothing below writes through it. When it is
    // null, the reply to send is in refusal.
    const ImConversationRecord *group = const_cast<ImState *>(this)->memberGroup(viewer, conversationId, &refusal);
    if (!group)
        return refusal;
    // Used without a null test here and in the methods below, which relies on memberGroup
    // returning a group only when the viewer has a member record.
    const ImMember *me = group->member(viewer);
    // Without contact visibility, plain members see no one's login account but their own.
    const bool contactsVisible = group->allowViewMemberContact || isManager(*me);
    QJsonArray members;
    for (const ImMember &member : group->members) {
        // Records of people who left stay in the list, so they are filtered out here, as are ids
        // with no account.
        const User *user = m_accounts.user(member.userId);
        if (!member.active || !user)
            continue;
        // A withheld login_id is sent as an empty string, so the key is present for each member.
        // membership_active can be a constant because inactive members were skipped above.
        members.append(QJsonObject{
            {"user_id", member.userId},
            {"display_name", displayName(member.userId)},
            {"login_id", contactsVisible || member.userId == viewer ? user->userName : QString()},
            {"public_user_no", user->publicUserNo},
            {"role", member.role},
            {"muted", member.muted},
            {"membership_active", true},
        });
    }
    return jsonReply(200, QJsonObject{
                              {"name", group->name},
                              {"group_no", group->groupNo},
                              {"my_role", me->role},
                              {"owner_user_id", group->ownerUserId},
                              {"members", members},
                              {"announcement", group->announcement},
                              {"mute_all", group->muteAll},
                              {"announcement_updated_at", group->announcementUpdatedAt},
                              {"allow_member_invite", group->allowMemberInvite},
                              {"allow_view_member_contact", group->allowViewMemberContact},
                              {"avatar_url", group->avatarUrl},
                              {"album_cover_url", group->albumCoverUrl},
                              {"message_ttl_seconds", group->messageTtlSeconds},
                          });
}

// Fields absent from the patch stay as they are. The manager and owner rights are tested
// separately, so an admin who sends a name together with mute-all is refused and the name stays
// unchanged too.
HttpReply ImState::patchGroup(qint64 viewer, qint64 conversationId, const ImGroupPatch &patch)
{
    HttpReply refusal;
    ImConversationRecord *group = memberGroup(viewer, conversationId, &refusal);
    if (!group)
        return refusal;
    const ImMember *me = group->member(viewer);
    const bool owner = me->role == u"owner";
    const bool manager = isManager(*me);
    // Every value is checked before any is applied, so a refusal changes nothing.
    if ((patch.name || patch.announcement || patch.allowMemberInvite || patch.allowViewMemberContact
         || patch.avatarUrl || patch.messageTtlSeconds)
        && !manager)
        return imForbidden(QStringLiteral("仅群主或管理员可修改群设置"));
    if ((patch.muteAll || patch.albumCoverUrl) && !owner)
        return imForbidden(QStringLiteral("仅群主可修改该设置"));
    // Measured after trimming, just as the name is stored below: a name of only spaces is refused,
    // and outer spaces do not count toward the 64.
    if (patch.name && (patch.name->trimmed().isEmpty() || patch.name->trimmed().size() > kMaxGroupName))
        return imInvalid(QStringLiteral("群名称需为 1 到 64 个字符"));
    if (patch.messageTtlSeconds && (*patch.messageTtlSeconds < 0 || *patch.messageTtlSeconds > kMaxTtlSeconds))
        return imInvalid(QStringLiteral("message_ttl_seconds must be between 0 and one year"));

    if (patch.name)
        group->name = patch.name->trimmed();
    // Blank text is accepted and clears the announcement. The time is stamped in that case as
    // well, and also when the text is the same as before.
    if (patch.announcement) {
        group->announcement = patch.announcement->trimmed();
        group->announcementUpdatedAt = now();
    }
    if (patch.muteAll)
        group->muteAll = *patch.muteAll;
    if (patch.allowMemberInvite)
        group->allowMemberInvite = *patch.allowMemberInvite;
    if (patch.allowViewMemberContact)
        group->allowViewMemberContact = *patch.allowViewMemberContact;
    if (patch.avatarUrl)
        group->avatarUrl = patch.avatarUrl->trimmed();
    if (patch.albumCoverUrl)
        group->albumCoverUrl = patch.albumCoverUrl->trimmed();
    // ImStore::visibleTo weighs each message against the current value, so a change also governs
    // messages stored earlier: going from 0 to 60 hides at once those that are 60 seconds old or
    // more.
    if (patch.messageTtlSeconds) {
        group->messageTtlSeconds = *patch.messageTtlSeconds;
        emitEvent(QStringLiteral("conversation_message_ttl"),
                  QJsonObject{{"conversation_id", group->id}, {"message_ttl_seconds", group->messageTtlSeconds}},
                  group->activeMemberIds());
    }
    // Reached by an empty patch too, since none of the checks above applies to it.
    groupUpdated(*group);
    return jsonReply(200, QJsonObject{{"ok", true}});
}

// An invite is judged when it is used, not when it was sent: the inviter must still be an active
// member and still have the right to invite. Unlike addMembers, this path does not ask whether the
// two users are friends.
HttpReply ImState::joinByInvite(qint64 viewer, qint64 conversationId, qint64 inviterUserId)
{
    ImConversationRecord *group = m_store.conversation(conversationId);
    // A direct conversation or a dissolved group gets the same reply as an unknown id.
    if (!group || !group->isGroup() || group->dissolved)
        return imNotFound(QStringLiteral("群聊不存在"));
    const ImMember *inviter = group->member(inviterUserId);
    if (!inviter || !inviter->active)
        return imForbidden(QStringLiteral("邀请人已不在该群聊中，邀请已失效"));
    if (!canInvite(*group, *inviter))
        return imForbidden(QStringLiteral("邀请已失效：群聊仅允许群主和管理员邀请"));
    // Joining twice succeeds without a second join event or a reset of the marks. The inviter was
    // tested first, so a lapsed invite is refused even for someone already in the group.
    if (group->isActiveMember(viewer))
        return jsonReply(200, QJsonObject{{"ok", true}, {"conversation_id", group->id}});
    // The old record is reused because ImConversationRecord::member returns the first match, so a
    // second entry for the same user would never be found. A former admin returns as a plain,
    // unmuted member.
    if (ImMember *returning = group->member(viewer)) {
        returning->active = true;
        returning->role = QStringLiteral("member");
        returning->muted = false;
        returning->joinedAt = now();
    } else {
        // Appending can move the list's storage, so the inviter pointer must not be used after
        // this. The event below looks the inviter up by id instead.
        group->members.append(ImMember{viewer, QStringLiteral("member"), false, true, now()});
    }
    // A returning member starts with an empty history.
    group->marks[viewer] = ImUserMarks{group->lastMessageId(), group->lastMessageId(), std::nullopt, false, 0};
    // The marks have to be set before this call. Taken afterwards, they would also cover any
    // message it stores and hide that message from the person joining.
    postGroupEvent(*group, viewer,
                   QJsonObject{{"event", "member_join"},
                               {"member", memberJson(*m_accounts.user(viewer))},
                               {"inviter", memberJson(*m_accounts.user(inviterUserId))}});
    groupUpdated(*group);
    return jsonReply(200, QJsonObject{{"ok", true}, {"conversation_id", group->id}});
}

// Leaving only clears the active flag. The member record and its role remain, and a later join
// resets them.
HttpReply ImState::leaveGroup(qint64 viewer, qint64 conversationId)
{
    HttpReply refusal;
    ImConversationRecord *group = memberGroup(viewer, conversationId, &refusal);
    if (!group)
        return refusal;
    ImMember *me = group->member(viewer);
    // An owner with others still in the group must transfer first, so the group is not left
    // without an owner. The count includes the owner, so 1 means they are alone, and leaving then
    // dissolves the group.
    if (me->role == u"owner") {
        if (group->activeMemberIds().size() > 1)
            return imForbidden(QStringLiteral("群主请先转让群主或解散群聊"));
        return dissolveGroup(viewer, conversationId);
    }
    me->active = false;
    postGroupEvent(*group, viewer,
                   QJsonObject{{"event", "member_leave"}, {"text", displayName(viewer) + QStringLiteral(" 退出了群聊")}});
    // activeMemberIds no longer lists the viewer at this point, so the id is handed over
    // separately.
    groupUpdated(*group, {viewer});
    return jsonReply(200, QJsonObject{{"ok", true}});
}

// Sets a flag and deletes nothing: members keep their active flags and messages stay stored. From
// then on isActiveMember is false for everyone and joinByInvite answers not found.
HttpReply ImState::dissolveGroup(qint64 viewer, qint64 conversationId)
{
    HttpReply refusal;
    ImConversationRecord *group = memberGroup(viewer, conversationId, &refusal);
    if (!group)
        return refusal;
    if (group->member(viewer)->role != u"owner")
        return imForbidden(QStringLiteral("仅群主可解散群聊"));
    // activeMemberIds does not look at the dissolved flag, so the members can still be told that
    // the group is gone.
    const QList<qint64> members = group->activeMemberIds();
    group->dissolved = true;
    emitEvent(QStringLiteral("group_dissolved"), QJsonObject{{"conversation_id", group->id}}, members);
    return jsonReply(200, QJsonObject{{"ok", true}});
}

HttpReply ImState::transferOwner(qint64 viewer, qint64 conversationId, qint64 newOwnerUserId)
{
    HttpReply refusal;
    ImConversationRecord *group = memberGroup(viewer, conversationId, &refusal);
    if (!group)
        return refusal;
    ImMember *me = group->member(viewer);
    if (me->role != u"owner")
        return imForbidden(QStringLiteral("仅群主可转让群主"));
    ImMember *next = group->member(newOwnerUserId);
    if (!next || !next->active)
        return imNotFound(QStringLiteral("该用户不在群聊中"));
    if (newOwnerUserId == viewer)
        return imInvalid(QStringLiteral("不能转让给自己"));
    // The former owner drops to plain member, not admin. Both roles and ownerUserId must change
    // together: the rights checks read the role, while groupDetail also reports ownerUserId.
    me->role = QStringLiteral("member");
    next->role = QStringLiteral("owner");
    // memberActionRefusal refuses any action on an owner, so an owner who was still muted could
    // not be unmuted through setMemberMuted.
    next->muted = false;
    group->ownerUserId = newOwnerUserId;
    groupUpdated(*group);
    return jsonReply(200, QJsonObject{{"ok", true}});
}

// Works in two passes, first checking every id and then adding, so one unknown user or non-friend
// means nobody is added.
HttpReply ImState::addMembers(qint64 viewer, qint64 conversationId, const QList<qint64> &memberIds)
{
    HttpReply refusal;
    ImConversationRecord *group = memberGroup(viewer, conversationId, &refusal);
    if (!group)
        return refusal;
    if (!canInvite(*group, *group->member(viewer)))
        return imForbidden(QStringLiteral("群聊仅允许群主和管理员邀请成员"));
    if (memberIds.isEmpty())
        return imInvalid(QStringLiteral("member_ids must not be empty"));
    QList<qint64> joining;
    for (qint64 id : memberIds) {
        if (!m_accounts.user(id))
            return imNotFound(QStringLiteral("用户不存在"));
        // Skipped before the friendship test, so naming someone who is already in the group does
        // no harm even if the viewer is not their friend.
        if (group->isActiveMember(id) || joining.contains(id))
            continue;
        if (!m_store.areFriends(viewer, id))
            return imForbidden(QStringLiteral("只能邀请好友入群"));
        joining.append(id);
    }
    for (qint64 id : joining) {
        // A former member's record is overwritten in place, which resets role, mute and join time
        // and keeps one record per user.
        if (ImMember *returning = group->member(id)) {
            *returning = ImMember{id, QStringLiteral("member"), false, true, now()};
        } else {
            group->members.append(ImMember{id, QStringLiteral("member"), false, true, now()});
        }
        // Read anew for each person, so history begins after whatever the previous round posted.
        // If adding 7 stores message 10021, then 8 starts with 10021 cleared, while 7 can see what
        // is posted for 8.
        group->marks[id] = ImUserMarks{group->lastMessageId(), group->lastMessageId(), std::nullopt, false, 0};
        postGroupEvent(*group, viewer,
                       QJsonObject{{"event", "member_join"},
                                   {"member", memberJson(*m_accounts.user(id))},
                                   {"inviter", memberJson(*m_accounts.user(viewer))}});
    }
    // When everyone named was already a member, the reply is still ok but no update goes out.
    if (!joining.isEmpty())
        groupUpdated(*group);
    return jsonReply(200, QJsonObject{{"ok", true}});
}

namespace {

// Why `actor` may not remove or mute `target`; none when they may.
std::optional<HttpReply> memberActionRefusal(const ImMember &actor, const ImMember *target)
{
    // The order of the tests decides the reply: a plain member who targets themselves is told that
    // acting on oneself is not possible, not that they lack the right.
    if (!target || !target->active)
        return imNotFound(QStringLiteral("该用户不在群聊中"));
    if (target->userId == actor.userId)
        return imInvalid(QStringLiteral("不能对自己操作"));
    if (!isManager(actor))
        return imForbidden(QStringLiteral("仅群主或管理员可管理成员"));
    if (target->role == u"owner")
        return imForbidden(QStringLiteral("不能对群主操作"));
    // Admins cannot act on one another. With the tests above, this leaves an admin only plain
    // members as targets.
    if (target->role == u"admin" && actor.role != u"owner")
        return imForbidden(QStringLiteral("仅群主可管理管理员"));
    return std::nullopt;
}

} // namespace

HttpReply ImState::removeMember(qint64 viewer, qint64 conversationId, qint64 userId)
{
    HttpReply refusal;
    ImConversationRecord *group = memberGroup(viewer, conversationId, &refusal);
    if (!group)
        return refusal;
    ImMember *target = group->member(userId);
    // This also covers a null target, so target can be dereferenced below.
    if (const auto refused = memberActionRefusal(*group->member(viewer), target))
        return *refused;
    target->active = false;
    postGroupEvent(*group, viewer,
                   QJsonObject{{"event", "member_removed"},
                               {"text", displayName(userId) + QStringLiteral(" 被移出了群聊")}});
    // The removed user is inactive by now and missing from activeMemberIds, so the id is passed
    // along.
    groupUpdated(*group, {userId});
    return jsonReply(200, QJsonObject{{"ok", true}});
}

HttpReply ImState::setMemberMuted(qint64 viewer, qint64 conversationId, qint64 userId, bool muted)
{
    HttpReply refusal;
    ImConversationRecord *group = memberGroup(viewer, conversationId, &refusal);
    if (!group)
        return refusal;
    ImMember *target = group->member(userId);
    if (const auto refused = memberActionRefusal(*group->member(viewer), target))
        return *refused;
    // The flag is set outright, not toggled, so repeating a request keeps the same state. Unlike a
    // removal, it posts no group event.
    target->muted = muted;
    groupUpdated(*group);
    return jsonReply(200, QJsonObject{{"ok", true}});
}

HttpReply ImState::setMemberRole(qint64 viewer, qint64 conversationId, qint64 userId, const QString &role)
{
    HttpReply refusal;
    ImConversationRecord *group = memberGroup(viewer, conversationId, &refusal);
    if (!group)
        return refusal;
    // The roles are compared as exact lower-case strings elsewhere, so the cleaned form is what
    // gets stored: " Admin " becomes "admin".
    const QString wanted = role.trimmed().toLower();
    // Accepting "owner" here would give the group a second owner and leave ownerUserId pointing at
    // the first.
    if (wanted != u"admin" && wanted != u"member")
        return imInvalid(QStringLiteral("role must be admin or member; ownership moves by transfer"));
    if (group->member(viewer)->role != u"owner")
        return imForbidden(QStringLiteral("仅群主可设置管理员"));
    ImMember *target = group->member(userId);
    if (!target || !target->active)
        return imNotFound(QStringLiteral("该用户不在群聊中"));
    // The viewer is the owner at this point, so changing their own role would leave the group with
    // no owner.
    if (userId == viewer)
        return imInvalid(QStringLiteral("不能修改自己的角色"));
    target->role = wanted;
    groupUpdated(*group);
    return jsonReply(200, QJsonObject{{"ok", true}});
}

} // namespace velmora::testservice
