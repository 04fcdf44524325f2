// The member list's rules: who may do what to whom, the menu's entries in order, and the card's line.

#include "features/im/groups/im_group_member_rules.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace velmora::im {
namespace {

using A = ImGroupMemberAction;

// The display name is built from the id, as in 成员5. The login and the public number stay unset,
// and the card cases below depend on that.
ImGroupMember member(qint64 userId, const QString &role, bool muted = false)
{
    ImGroupMember made;
    made.userId = userId;
    made.role = role;
    made.muted = muted;
    made.displayName = u"成员"_s + QString::number(userId);
    return made;
}

// Owner 1, admins 2 and 3, members 4 (muted) and 5; viewer roles follow "my_role".
ImGroupDetail groupSeenAs(const QString &myRole)
{
    ImGroupDetail detail;
    // The owner id is fixed at 1 whatever the viewer's role, so a row can set the role and the id
    // against each other.
    detail.ownerUserId = 1;
    detail.myRole = myRole;
    return detail;
}

TEST(ImGroupMemberRules, TheMenuFollowsTheViewersRightsOverEachMember)
{
    struct Case
    {
        const char *what;
        QString viewerRole;
        // Empty stands for a profile that has not loaded, which is different from any real id.
        std::optional<qint64> viewer;
        ImGroupMember target;
        // The lists are compared element by element, so the order of the entries is checked as
        // well as their presence.
        QList<A> menu;
    };
    // The target's state swaps entries rather than adding them: muted turns mute into unmute, and
    // being an admin turns makeAdmin into takeAdmin. An admin gets only the first two entries, and
    // only over plain members.
    const Case cases[] = {
        {"owner on own card", u"owner"_s, 1, member(1, u"owner"_s), {}},
        {"owner on an admin", u"owner"_s, 1, member(2, u"admin"_s), {A::remove, A::mute, A::transfer, A::takeAdmin}},
        {"owner on a muted member", u"owner"_s, 1, member(4, u"member"_s, true),
         {A::remove, A::unmute, A::transfer, A::makeAdmin}},
        {"admin on the owner", u"admin"_s, 2, member(1, u"owner"_s), {}},
        {"admin on another admin", u"admin"_s, 2, member(3, u"admin"_s), {}},
        {"admin on a member", u"admin"_s, 2, member(5, u"member"_s), {A::remove, A::mute}},
        {"member on a member", u"member"_s, 4, member(5, u"member"_s), {}},
        // The owner's id makes the owner even when the role came back as something else.
        {"admin on the owner by id", u"admin"_s, 2, member(1, u"member"_s), {}},
        // Without a viewer id nobody is offered anything, not even the owner by role.
        {"owner role, profile not loaded", u"owner"_s, std::nullopt, member(1, u"owner"_s), {}},
        {"owner role, profile not loaded, other member", u"owner"_s, std::nullopt, member(5, u"member"_s), {}},
    };
    for (const Case &c : cases) {
        const ImGroupDetail detail = groupSeenAs(c.viewerRole);
        // Who may act is settled here from the group, the target and the viewer. The muted flag
        // goes to the menu separately, because it only chooses the wording of an entry already
        // allowed.
        const ImGroupMemberRights rights = imGroupMemberRights(detail, c.target, c.viewer);
        EXPECT_EQ(imGroupMemberMenu(rights, c.target.muted), c.menu) << c.what;
        // any() has to agree with the menu, or a member could seem to have actions and open an
        // empty list.
        EXPECT_EQ(rights.any(), !c.menu.isEmpty()) << c.what;
    }
}

TEST(ImGroupMemberRules, TheCardSaysWhoTheMemberIsAndWhatStateTheyAreIn)
{
    // Carries a number and a login together, so the first row proves that the number wins, and
    // three states at once to fix their order.
    ImGroupMember numbered = member(5, u"admin"_s, true);
    numbered.publicUserNo = 880005;
    numbered.loginId = u"erin"_s;
    numbered.membershipActive = false;
    // Has neither number nor login, which is the condition for the "hidden" text.
    ImGroupMember hidden = member(6, u"member"_s);
    ImGroupMember loginOnly = member(7, u"member"_s);
    // The blanks around the login must be trimmed on the card.
    loginOnly.loginId = u" grace "_s;
    struct Case
    {
        const char *what;
        QString viewerRole;
        qint64 viewer;
        ImGroupMember target;
        QString line;
    };
    // Parts are joined with " · " and empty ones leave no separator. The hidden account reads
    // 账号已隐藏 to member 4, but admin 2 and the member's own view (viewer 6) get an empty line. In
    // the last row id 1 earns the owner label despite the role "member".
    const Case cases[] = {
        {"number first, then every state", u"member"_s, 4, numbered, u"ID 880005 · 管理员 · 禁言中 · 已退出"_s},
        {"login when no number", u"member"_s, 4, loginOnly, u"grace"_s},
        {"hidden from a member", u"member"_s, 4, hidden, u"账号已隐藏"_s},
        {"not hidden from an admin", u"admin"_s, 2, hidden, QString()},
        {"own card", u"member"_s, 6, hidden, QString()},
        {"owner by id", u"member"_s, 4, member(1, u"member"_s), u"账号已隐藏 · 群主（群管理）"_s},
    };
    for (const Case &c : cases)
        EXPECT_EQ(imGroupMemberCardSubtitle(groupSeenAs(c.viewerRole), c.target, c.viewer), c.line) << c.what;

    // With no display name the login is shown, and with neither the result is empty rather than a
    // placeholder.
    ImGroupMember unnamed;
    unnamed.loginId = u"dave"_s;
    EXPECT_EQ(imGroupMemberShownName(unnamed), u"dave"_s);
    unnamed.loginId.clear();
    EXPECT_EQ(imGroupMemberShownName(unnamed), QString());
}

} // namespace
} // namespace velmora::im
