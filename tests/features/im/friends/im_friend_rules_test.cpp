// The friend pages' rules without widgets: whom a typed target asks, the people's names, subtitles and
// avatar letters, the status pill, the section counts and the remark's limit in characters as the user
// sees them.

#include "features/im/friends/im_friend_rules.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace velmora::im {
namespace {

// Each test passes hand-built values to free functions and compares what comes back, so no state
// carries over and the tests can run in any order. person() supplies the users for the request and
// block tests, with a fixed id and a public number of 0 unless one is given; the subtitles treat 0
// as no number. Where many inputs share one rule, a table is looped over with EXPECT, so a wrong
// row is named by its input and the rows after it still run.
ImFriend person(QString fullName, QString loginId, qint64 publicUserNo = 0)
{
    ImFriend made;
    made.id = 7;
    made.fullName = std::move(fullName);
    made.loginId = std::move(loginId);
    made.publicUserNo = publicUserNo;
    return made;
}

// The boundary is 1000000000: 999999999 stays a login. Outer spaces are trimmed before the digits
// are judged, and a number too large for qint64 falls back to a login instead of wrapping or being
// dropped.
TEST(ImFriendRules, TypedTargetsGoByNumberOnlyAboveNineDigits)
{
    const struct
    {
        // Blank and null input both give an empty optional, meaning there is nobody to ask.
        QString typed;
        std::optional<ImFriendTarget> target;
    } cases[] = {
        {u"1000000000"_s, ImFriendTarget{.publicUserNo = 1000000000}},
        {u"999999999"_s, ImFriendTarget{.loginId = u"999999999"_s}},
        {u"  1000000000 "_s, ImFriendTarget{.publicUserNo = 1000000000}},
        {u"880002"_s, ImFriendTarget{.loginId = u"880002"_s}},
        {u"bob@example.com"_s, ImFriendTarget{.loginId = u"bob@example.com"_s}},
        {u" frank "_s, ImFriendTarget{.loginId = u"frank"_s}},
        {u"99999999999999999999"_s, ImFriendTarget{.loginId = u"99999999999999999999"_s}}, // beyond 64 bits
        {u"   "_s, std::nullopt},
        {QString(), std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(imFriendTarget(c.typed), c.target) << c.typed.toStdString();
}

TEST(ImFriendRules, RequestRowsNameThePersonAndPutTheirNumberFirst)
{
    ImFriendRequestItem received;
    received.fromUser = person(QString(), u"erin"_s);
    EXPECT_EQ(imRequestPersonName(received.fromUser), u"erin"_s);
    EXPECT_EQ(imReceivedRequestSubtitle(received), u"申请添加你为好友"_s);
    received.fromUser = person(u"刘洋"_s, u"erin"_s, 880005);
    received.remark = u"我是刘洋"_s;
    EXPECT_EQ(imRequestPersonName(received.fromUser), u"刘洋"_s);
    EXPECT_EQ(imReceivedRequestSubtitle(received), u"ID 880005 · 我是刘洋"_s);

    // A sent row falls back to the login where a received row uses a stock phrase. A number
    // replaces the login, and 1 is enough: the ten-digit threshold applies to typed targets, not
    // to display.
    ImSentFriendRequestItem sent;
    sent.toUser = person(u"Frank Zhou"_s, u"frank"_s);
    EXPECT_EQ(imSentRequestSubtitle(sent), u"frank"_s);
    sent.toUser.publicUserNo = 1;
    sent.remark = u"hi"_s;
    EXPECT_EQ(imSentRequestSubtitle(sent), u"ID 1 · hi"_s);

    EXPECT_EQ(imRequestCountSubtitle(0), u"暂无"_s);
    EXPECT_EQ(imRequestCountSubtitle(3), u"3 条"_s);
}

// Matching is case-sensitive, and a null or unknown status reads as pending.
TEST(ImFriendRules, OnlyExactStatusesLeavePending)
{
    const struct
    {
        QString status;
        QString label;
    } cases[] = {
        {u"accepted"_s, u"已通过"_s}, {u"rejected"_s, u"已拒绝"_s}, {u"pending"_s, u"待处理"_s},
        {QString(), u"待处理"_s},     {u"Accepted"_s, u"待处理"_s}, {u"REJECTED"_s, u"待处理"_s},
    };
    for (const auto &c : cases)
        EXPECT_EQ(imFriendRequestStatusLook(c.status).label, c.label) << c.status.toStdString();
    // Comparing the two colours with each other lets the palette change without breaking this
    // test.
    EXPECT_NE(imFriendRequestStatusLook(u"accepted"_s).color, imFriendRequestStatusLook(u"rejected"_s).color);
}

// When the login already serves as the title, the subtitle stays empty so it is not shown twice.
TEST(ImFriendRules, BlockedRowsShowTheLoginOnlyBesideAName)
{
    ImBlockedUser user;
    user.friendUser = person(QString(), u"grace"_s);
    EXPECT_EQ(imBlockedUserTitle(user), u"grace"_s);
    EXPECT_EQ(imBlockedUserSubtitle(user), QString());
    user.friendUser = person(u"Grace Wu"_s, u"grace"_s);
    EXPECT_EQ(imBlockedUserTitle(user), u"Grace Wu"_s);
    EXPECT_EQ(imBlockedUserSubtitle(user), u"grace"_s);
    user.friendUser = person(u"Grace Wu"_s, QString());
    EXPECT_EQ(imBlockedUserSubtitle(user), QString());
}

// Taking the first QString element would split an emoji, so the cut must fall on a grapheme
// boundary. Case is kept, and an empty name gives a question mark.
TEST(ImFriendRules, AvatarLettersAreWholeCharacters)
{
    const struct
    {
        QString name;
        QString letter;
    } cases[] = {
        {u"刘洋"_s, u"刘"_s},
        {u"bob"_s, u"b"_s},
        {QString(), u"?"_s},
        {u"😀 smile"_s, u"😀"_s},                                   // a surrogate pair, never half of it
        {u"👍🏽 ok"_s, u"👍🏽"_s},                                     // with its skin tone
        {u"👨‍👩‍👧 family"_s, u"👨‍👩‍👧"_s},                                // a joined sequence
        {u"e\u0301lodie"_s, u"e\u0301"_s},                          // a letter with its accent
    };
    for (const auto &c : cases)
        EXPECT_EQ(imPersonAvatarLetter(c.name), c.letter) << c.name.toStdString();
}

TEST(ImFriendRules, TheRemarkKeepsAHundredAndTwentyEightCharactersAsSeen)
{
    const QString ascii = QString(129, u'a');
    EXPECT_EQ(imLimitFriendRemark(ascii), QString(128, u'a'));
    EXPECT_EQ(imLimitFriendRemark(QString(128, u'a')), QString(128, u'a'));

    // 128 emoji are 256 UTF-16 units and fit; the 129th goes whole.
    QString emoji;
    for (int i = 0; i < 129; ++i)
        emoji += u"😀"_s;
    // A limit in UTF-16 units would keep 64 emoji here.
    const QString kept = imLimitFriendRemark(emoji);
    EXPECT_EQ(kept.size(), 256);
    EXPECT_EQ(kept, emoji.left(256));

    // A character made of several code points counts once.
    QString families;
    for (int i = 0; i < 130; ++i)
        families += u"👨‍👩‍👧"_s;
    // One family is five code points in 8 units, so 1024 of 1040 units remain; counting code
    // points would keep about 25 families.
    EXPECT_EQ(imLimitFriendRemark(families), families.left(128 * u"👨‍👩‍👧"_s.size()));
}

} // namespace
} // namespace velmora::im
