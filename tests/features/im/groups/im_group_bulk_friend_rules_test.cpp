// The bulk friend page's rules: which members are offered, and what the summary of a round says.

#include "features/im/groups/im_group_bulk_friend_rules.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace velmora::im {
namespace {

ImGroupMember someone(qint64 userId, const QString &login, qint64 number, bool active = true)
{
    ImGroupMember made;
    made.userId = userId;
    made.loginId = login;
    made.publicUserNo = number;
    made.membershipActive = active;
    return made;
}

// Owner 1 (me unless told otherwise); 2 a friend; 3 with both identifiers; 4 with a login only; 5 with a
// number only; 6 with a blank login and no number; 7 who left.
ImGroupDetail group(const QString &myRole, bool contactVisible)
{
    ImGroupDetail detail;
    detail.ownerUserId = 1;
    detail.myRole = myRole;
    detail.allowViewMemberContact = contactVisible;
    detail.members = {someone(1, u"owner"_s, 880001), someone(2, u"friend"_s, 880002), someone(3, u"both"_s, 880003),
                      someone(4, u"login"_s, 0),      someone(5, QString(), 880005),   someone(6, u"  "_s, 0),
                      someone(7, u"gone"_s, 880007, false)};
    return detail;
}

TEST(ImGroupBulkFriendRules, CandidatesAreStrangersARequestCanReachInListOrder)
{
    struct Case
    {
        const char *what;
        QString myRole;
        bool contactVisible;
        std::optional<qint64> me;
        QList<qint64> ids;
    };
    const Case cases[] = {
        // Contacts visible: a non-blank login counts, whatever the number.
        {"member, contacts visible", u"member"_s, true, 3, {1, 4}},
        {"member, contacts hidden: only numbers", u"member"_s, false, 3, {1, 5}},
        // An administrator sees contacts even when the group hides them.
        {"admin, contacts hidden", u"admin"_s, false, 3, {1, 4}},
        // The owner by id sees contacts too, and is never listed.
        {"owner by id, contacts hidden", u"member"_s, false, 1, {3, 4}},
        // Without a profile nobody is left out as being me, and nobody counts as admin by id.
        {"no profile, contacts hidden", u"member"_s, false, std::nullopt, {1, 3, 5}},
    };
    for (const Case &c : cases) {
        QList<qint64> ids;
        for (const ImGroupMember &member : imGroupBulkFriendCandidates(group(c.myRole, c.contactVisible), c.me, {2}))
            ids.append(member.userId);
        EXPECT_EQ(ids, c.ids) << c.what;
    }

    // A group where everyone else is a friend offers nobody.
    EXPECT_TRUE(imGroupBulkFriendCandidates(group(u"member"_s, true), 1, {2, 3, 4, 5, 6, 7}).isEmpty());
}

TEST(ImGroupBulkFriendRules, TheSummaryNamesFailuresOnlyWhenThereAreAny)
{
    EXPECT_EQ(imGroupBulkFriendSummary(2, 1), u"已发送 2 条申请，1 条失败"_s);
    EXPECT_EQ(imGroupBulkFriendSummary(3, 0), u"已发送 3 条申请"_s);
    EXPECT_EQ(imGroupBulkFriendSummary(0, 4), u"已发送 0 条申请，4 条失败"_s);
    EXPECT_EQ(imGroupFriendRequestRemark(u"群聊"_s), u"来自群「群聊」"_s);
}

} // namespace
} // namespace velmora::im
