/*
 * Decides from plain data what a viewer may do to a group member and how that member is described.
 * The effective role feeds the rights, the rights feed the menu, and the role also appears in the
 * card's subtitle. The functions keep no state, so the page can call them again whenever it needs
 * a fresh answer.
 */
#include "features/im/groups/im_group_member_rules.h"

#include <QStringList>

using namespace Qt::StringLiterals;

namespace velmora::im {

QString imGroupMemberEffectiveRole(const ImGroupDetail &detail, const ImGroupMember &member)
{
    // An owner id of 0 or less counts as not known, so it cannot make a member with the same id
    // the owner.
    if (member.role == u"owner"_s || (detail.ownerUserId > 0 && member.userId == detail.ownerUserId))
        return u"owner"_s;
    return member.role;
}

ImGroupMemberRights imGroupMemberRights(const ImGroupDetail &detail, const ImGroupMember &member,
                                        std::optional<qint64> viewerId)
{
    // Viewers get no rights over themselves either, which keeps an owner from removing or demoting
    // their own entry.
    if (!viewerId || *viewerId < 1 || member.userId == *viewerId)
        return {};
    const bool owner = detail.viewerIsOwner(*viewerId);
    const bool admin = detail.viewerIsAdmin(*viewerId);
    const QString role = imGroupMemberEffectiveRole(detail, member);
    // An admin who is not the owner may remove and mute plain members but not other admins; the
    // owner may do so to both. Nobody gets rights over the owner. Promotion needs exactly "member"
    // and demotion exactly "admin", so another role string offers neither.
    return {.removeAndMute = admin && role != u"owner"_s && (owner || role != u"admin"_s),
            .transferOwnership = owner && role != u"owner"_s,
            .makeAdmin = owner && role == u"member"_s,
            .takeAdmin = owner && role == u"admin"_s};
}

// The order of appending is the order shown, and _openMemberMenu reads the chosen position against
// this list.
QList<ImGroupMemberAction> imGroupMemberMenu(const ImGroupMemberRights &rights, bool memberMuted)
{
    QList<ImGroupMemberAction> entries;
    if (rights.removeAndMute)
        entries << ImGroupMemberAction::remove << (memberMuted ? ImGroupMemberAction::unmute : ImGroupMemberAction::mute);
    if (rights.transferOwnership)
        entries << ImGroupMemberAction::transfer;
    if (rights.makeAdmin)
        entries << ImGroupMemberAction::makeAdmin;
    if (rights.takeAdmin)
        entries << ImGroupMemberAction::takeAdmin;
    return entries;
}

QString imGroupMemberShownName(const ImGroupMember &member)
{
    return member.displayName.isEmpty() ? member.loginId : member.displayName;
}

QString imGroupMemberRoleLabel(const QString &role)
{
    if (role == u"owner"_s)
        return u"群主（群管理）"_s;
    if (role == u"admin"_s)
        return u"管理员"_s;
    return QString();
}

QString imGroupMemberCardSubtitle(const ImGroupDetail &detail, const ImGroupMember &member,
                                  std::optional<qint64> viewerId)
{
    QStringList parts;
    const bool self = viewerId && *viewerId == member.userId;
    const QString login = member.loginId.trimmed();
    // The first identifier that exists wins. The hidden note is kept for viewers who are neither
    // the member nor an admin; an unknown viewer is asked about as id 0. Number 1024 on a muted
    // admin gives "ID 1024 · 管理员 · 禁言中".
    if (member.publicUserNo >= 1)
        parts << u"ID "_s + QString::number(member.publicUserNo);
    else if (!login.isEmpty())
        parts << login;
    else if (!self && !detail.viewerIsAdmin(viewerId.value_or(0)))
        parts << u"账号已隐藏"_s;
    const QString role = imGroupMemberRoleLabel(imGroupMemberEffectiveRole(detail, member));
    if (!role.isEmpty())
        parts << role;
    if (member.muted)
        parts << u"禁言中"_s;
    if (!member.membershipActive)
        parts << u"已退出"_s;
    return parts.join(u" · "_s);
}

QList<ImFriend> imGroupInviteCandidates(const QList<ImFriend> &friends, const QSet<qint64> &activeMemberIds)
{
    QList<ImFriend> candidates;
    for (const ImFriend &person : friends) {
        if (person.id >= 1 && !activeMemberIds.contains(person.id))
            candidates.append(person);
    }
    return candidates;
}

} // namespace velmora::im
