#pragma once

// What the member list of the group management page offers, without widgets: the viewer's rights over
// each member, the menu those rights give, and what a member card says.

#include "features/im/data/im_group_detail.h"
#include "features/im/data/im_friend.h"
#include "features/im/data/im_group_member.h"

#include <QList>
#include <QSet>
#include <QString>

#include <optional>

namespace velmora::im {

// What the viewer may do to one member.
struct ImGroupMemberRights
{
    bool removeAndMute = false;
    bool transferOwnership = false;
    bool makeAdmin = false;
    bool takeAdmin = false;

    bool any() const { return removeAndMute || transferOwnership || makeAdmin || takeAdmin; }
    bool operator==(const ImGroupMemberRights &) const = default;
};

// The member's role as the rights see it: the group's owner id makes the owner whatever role came back.
QString imGroupMemberEffectiveRole(const ImGroupDetail &detail, const ImGroupMember &member);

// The rights of the viewer over `member`. None at all while the viewer's id is unknown (the profile has
// not loaded): the viewer could be the member.
ImGroupMemberRights imGroupMemberRights(const ImGroupDetail &detail, const ImGroupMember &member,
                                        std::optional<qint64> viewerId);

// The member menu's entries; the values are the menu's own numbers.
enum class ImGroupMemberAction {
    remove = 0,    // "移出群聊"
    mute = 1,      // "禁言"
    unmute = 2,    // "取消禁言"
    transfer = 3,  // "转让群主"
    makeAdmin = 4, // "设为管理员"
    takeAdmin = 5, // "取消管理员"
};

// The entries the rights give, in menu order; mute or unmute by the member's state.
QList<ImGroupMemberAction> imGroupMemberMenu(const ImGroupMemberRights &rights, bool memberMuted);

// The display name, or the login id when it is empty.
QString imGroupMemberShownName(const ImGroupMember &member);

// "群主（群管理）", "管理员", or nothing for a plain member.
QString imGroupMemberRoleLabel(const QString &role);

// The card's line: the public number or the login id (or "账号已隐藏" when the group hides it from this
// viewer), the role, "禁言中" and "已退出", those that apply, joined by " · ".
QString imGroupMemberCardSubtitle(const ImGroupDetail &detail, const ImGroupMember &member,
                                  std::optional<qint64> viewerId);

// The friends who can be invited: those with an id of 1 or more who are not active members (members
// who left can come back), in the friends list's order.
QList<ImFriend> imGroupInviteCandidates(const QList<ImFriend> &friends, const QSet<qint64> &activeMemberIds);

} // namespace velmora::im
