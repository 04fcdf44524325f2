// The group management page's rules: what each viewer may see and use, the sub-page locations, the
// auto-delete choice, the avatar's letter and where leaving lands.

#include "features/im/groups/im_group_manage_rules.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace velmora::im {
namespace {

// Fills just the three fields the rights cases vary, so everything else in the detail keeps its
// default.
ImGroupDetail group(const QString &myRole, qint64 ownerUserId, bool allowMemberInvite)
{
    ImGroupDetail detail;
    detail.myRole = myRole;
    detail.ownerUserId = ownerUserId;
    detail.allowMemberInvite = allowMemberInvite;
    return detail;
}

TEST(ImGroupManageRules, RightsComeFromTheRoleOrTheOwnerIdAndTheInviteSwitch)
{
    struct Case
    {
        // Printed when a row fails, since the loop shares one expectation between all rows.
        const char *who;
        ImGroupDetail detail;
        qint64 viewer;
        // The flags are positional: owner, admin, may invite.
        ImGroupViewerRights expected;
    };
    // Viewer 7 matches the owner id and gets every right even with the role "member", while viewer
    // 8 has to rely on the role or the invite switch. In the last row the owner id and the viewer
    // are both 0, and that match must not count as ownership.
    const Case cases[] = {
        {"owner by role", group(u"owner"_s, 7, false), 7, {true, true, true}},
        {"owner by id, role member", group(u"member"_s, 7, false), 7, {true, true, true}},
        {"admin", group(u"admin"_s, 7, false), 8, {false, true, true}},
        {"member", group(u"member"_s, 7, false), 8, {false, false, false}},
        {"member who may invite", group(u"member"_s, 7, true), 8, {false, false, true}},
        // The profile has not loaded: only the group's own word counts.
        {"no profile, owner role", group(u"owner"_s, 7, false), 0, {true, true, true}},
        {"no profile, member role", group(u"member"_s, 0, false), 0, {false, false, false}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(imGroupViewerRights(c.detail, c.viewer), c.expected) << c.who;
}

TEST(ImGroupManageRules, EachControlIsShownAndUsableByItsRoleAndOnlyTheNameCardWhileBusy)
{
    using C = ImGroupControl;
    // Same positional flags as above. The inviter is a plain member whose only right is the third
    // flag, which separates controls tied to inviting from those tied to being an admin.
    const ImGroupViewerRights owner{true, true, true}, admin{false, true, true}, member{}, inviter{false, false, true};
    struct Case
    {
        C control;
        // shown to owner, admin, member, inviter
        bool shown[4];
        // Written out by hand for the plain member, so the table also holds one answer that is not
        // derived from the other columns.
        bool enabledForMember;
    };
    const Case cases[] = {
        {C::rename, {true, true, true, true}, false},       {C::avatar, {true, true, true, true}, false},
        {C::inviteLink, {true, true, false, true}, false},  {C::muteAll, {true, false, false, false}, false},
        {C::messageMute, {true, true, true, true}, true},   {C::memberInvite, {true, true, false, false}, false},
        {C::contactVisibility, {true, true, false, false}, false},
        {C::messageTtl, {true, true, false, false}, false}, {C::bulkFriend, {true, true, true, true}, true},
        {C::inviteMembers, {true, true, false, true}, false}, {C::dissolve, {true, false, false, false}, false},
        {C::leave, {true, true, true, true}, true},
    };
    // The order must match the columns of "shown", because the index v picks from both arrays.
    const ImGroupViewerRights viewers[] = {owner, admin, member, inviter};
    for (const Case &c : cases) {
        for (int v = 0; v < 4; ++v) {
            const ImGroupControlLook idle = imGroupControlLook(c.control, viewers[v], false);
            EXPECT_EQ(idle.shown, c.shown[v]) << int(c.control) << " viewer " << v;
            // A shown control reacts for everyone who may see it, but the avatar and the name for admins.
            const bool adminOnly = c.control == C::rename || c.control == C::avatar;
            // The avatar is shown to a member but stays disabled, as viewers[2].admin is false. A
            // control that is not shown, such as muteAll for an admin, must be disabled too.
            EXPECT_EQ(idle.enabled, c.shown[v] && (!adminOnly || viewers[v].admin)) << int(c.control) << " viewer " << v;
            const ImGroupControlLook busy = imGroupControlLook(c.control, viewers[v], true);
            // Being busy may disable a control but never hides it.
            EXPECT_EQ(busy.shown, idle.shown);
            // Only rename survives the busy state, and only for those who could use it when idle:
            // the owner and the admin keep it, the member and the inviter do not gain it.
            EXPECT_EQ(busy.enabled, c.control == C::rename && idle.enabled) << int(c.control) << " viewer " << v;
        }
        EXPECT_EQ(imGroupControlLook(c.control, member, false).enabled, c.enabledForMember) << int(c.control);
    }
}

TEST(ImGroupManageRules, SubPagesKeepTheIdAsGivenAndEncodeTheTitle)
{
    // The title is percent-encoded from its UTF-8 bytes, so 群 becomes the three bytes E7 BE A4.
    EXPECT_EQ(imGroupSubPageLocation(u"42"_s, u"album"_s, u"群聊"_s), u"/im/chat/42/group-manage/album?title=%E7%BE%A4%E8%81%8A"_s);
    // The id stays text here: "042" keeps its leading zero instead of turning into 42. An
    // unencoded "&" would end the title early, and the blank becomes %20 rather than "+".
    EXPECT_EQ(imGroupSubPageLocation(u"042"_s, u"add-friends"_s, u"A&B ?"_s),
              u"/im/chat/042/group-manage/add-friends?title=A%26B%20%3F"_s);
    EXPECT_EQ(imGroupConversationId(u"42"_s), 42);
    // Anything that is not wholly a positive number gives 0: empty text, letters, zero itself, a
    // negative, trailing letters, and twenty digits that do not fit into a qint64.
    for (const QString &bad : {u""_s, u"abc"_s, u"0"_s, u"-3"_s, u"4x"_s, u"99999999999999999999"_s})
        EXPECT_EQ(imGroupConversationId(bad), 0) << bad.toStdString();
}

TEST(ImGroupManageRules, TheLetterIsAWholeCharacter)
{
    EXPECT_EQ(imGroupAvatarLetter(u"产品讨论组"_s, u"群聊"_s), u"产"_s);
    // The second argument stands in for a missing name, and "?" is the last resort when both are
    // empty.
    EXPECT_EQ(imGroupAvatarLetter(QString(), u"群聊"_s), u"群"_s);
    EXPECT_EQ(imGroupAvatarLetter(QString(), QString()), u"?"_s);
    // This family is three emoji tied by two zero-width joiners, eight UTF-16 units in all. Taking
    // the first QChar, or even the first code point, would cut it apart.
    EXPECT_EQ(imGroupAvatarLetter(u"👨‍👩‍👧 家"_s, QString()), u"👨‍👩‍👧"_s);
    EXPECT_EQ(imGroupAvatarLetter(u"𠀋组"_s, QString()), u"𠀋"_s); // outside the basic plane: both halves

    ImGroupDetail unnamed;
    EXPECT_EQ(imGroupShownName(unnamed, u"群聊"_s), u"群聊"_s);
}

TEST(ImGroupManageRules, LeavingClosesTheChatUnderneathOnlyWhenItIsThisGroups)
{
    EXPECT_TRUE(imIsGroupChatLocation(u"/im/chat/103?title=%E7%BE%A4"_s, 103));
    EXPECT_TRUE(imIsGroupChatLocation(u"/im/chat/103"_s, 103));
    // 1030 begins with 103, so the id has to be compared as a whole path segment and not as a
    // prefix.
    EXPECT_FALSE(imIsGroupChatLocation(u"/im/chat/1030"_s, 103));
    // The id in the query does not count, neither here as a title nor below as the conversation of
    // a join link.
    EXPECT_FALSE(imIsGroupChatLocation(u"/im/chat/101?title=103"_s, 103));
    EXPECT_FALSE(imIsGroupChatLocation(u"/im/join-group?conversation_id=103"_s, 103));
    EXPECT_FALSE(imIsGroupChatLocation(u"/"_s, 103));
    // Id 0 is what an unreadable id turns into, so it matches no chat, not even a path that spells
    // out 0.
    EXPECT_FALSE(imIsGroupChatLocation(u"/im/chat/0"_s, 0));
}

} // namespace
} // namespace velmora::im
