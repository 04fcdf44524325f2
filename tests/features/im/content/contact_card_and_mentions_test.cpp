/*
 * Follows contact cards from a friend record to JSON, back to a card, and on to the avatar letter
 * and the result of a tap. The mention half works in stages: ids and members become tokens, tokens
 * become text ranges, and ranges become styled spans. Token order carries over between these
 * stages, because a short token may be the start of a longer one.
 */
#include "features/im/content/contact_card.h"
#include "features/im/content/mention_spans.h"
#include "support/qt_print.h"

#include <gtest/gtest.h>

namespace velmora::im {
namespace {

TEST(ImContactCardTest, WritesTheFriendUnchanged)
{
    // The remark is a private name for the friend and must not appear in the JSON. The spaces
    // around the login are kept when writing and removed when reading.
    const ImFriend friendRecord{.id = 42, .loginId = " li ", .fullName = "李雷", .avatarUrl = "/a.png", .remark = "老李"};
    EXPECT_EQ(imContactCardJsonFromFriend(friendRecord),
              QString(R"({"user_id":42,"login_id":" li ","full_name":"李雷","avatar_url":"/a.png"})"));
    // What is written reads back as the same card (trimmed).
    EXPECT_EQ(ImContactCardPayload::tryParse(imContactCardJsonFromFriend(friendRecord)),
              (ImContactCardPayload{42, "li", "李雷", "/a.png"}));
}

TEST(ImContactCardTest, AvatarLetterIsAWholeCharacter)
{
    // The full name comes first, then the login, then a question mark. The emoji takes two UTF-16
    // units, so taking the first QChar would give half a character.
    const std::pair<ImContactCardPayload, QString> cases[] = {
        {{1, "li", "李雷", ""}, "李"},
        {{1, "li", "", ""}, "l"},
        {{1, "", QString::fromUtf16(u"😀 Joy"), ""}, QString::fromUtf16(u"😀")},
        {{1, "", "", ""}, "?"},
    };
    for (const auto &[card, letter] : cases)
        EXPECT_EQ(imContactCardAvatarLetter(card), letter);
}

TEST(ImContactCardTest, TapLeadsToTheRightPlace)
{
    using Kind = ImContactCardTap::Kind;
    const QList<ImFriend> friends = {ImFriend{.id = 7, .loginId = "seven"}};
    struct Case
    {
        const char *what;
        ImContactCardPayload card;
        qint64 me;
        Kind kind;
        QString text;
    };
    // The checks have an order: a card without a user does nothing, then comes the own card, then
    // friends, then strangers. An own id of 0 means unknown and does not hinder opening a friend.
    // The login is trimmed and percent-encoded, since a bare & would start another query
    // parameter.
    const Case cases[] = {
        {"no user", {0, "x", "", ""}, 1, Kind::nothing, ""},
        {"my own card", {5, "me", "", ""}, 5, Kind::notice, "这是你的名片"},
        {"a friend", {7, "seven", "", ""}, 5, Kind::open, "/im/friend/7"},
        {"a friend while my id is unknown", {7, "", "", ""}, 0, Kind::open, "/im/friend/7"},
        {"a stranger with a login id", {9, " a b&c ", "", ""}, 5, Kind::open, "/im/add-friend?login_id=a%20b%26c"},
        {"a stranger without a login id", {9, "  ", "Ann", ""}, 5, Kind::notice, "该名片缺少登录账号，无法添加"},
    };
    for (const Case &c : cases) {
        const ImContactCardTap tap = imContactCardTap(c.card, c.me, friends);
        EXPECT_EQ(tap.kind, c.kind) << c.what;
        EXPECT_EQ(tap.text, c.text) << c.what;
    }
}

ImGroupMember member(qint64 userId, const QString &login, const QString &name, qint64 number = 0)
{
    return ImGroupMember{.userId = userId, .displayName = name, .loginId = login, .publicUserNo = number};
}

TEST(ImMentionSpansTest, TokensLongestFirst)
{
    const QList<ImGroupMember> members = {member(1, "li", "李雷", 1024), member(2, " han ", " 韩梅梅 "), member(3, "", "")};
    // Longest first: @id1024 has 7 characters, @han and @韩梅梅 4, @li and @李雷 3. The repeated id 2
    // adds nothing and the unknown 99 is ignored.
    EXPECT_EQ(imMentionTokens(false, {2, 1, 2, 99}, members),
              QStringList({"@id1024", "@han", "@韩梅梅", "@li", "@李雷"}));
    // Mentioning everyone needs no member list, and the single ids add no tokens.
    EXPECT_EQ(imMentionTokens(true, {1}, std::nullopt), QStringList({"@全体成员", "@所有人"}));
    EXPECT_TRUE(imMentionTokens(false, {1}, std::nullopt).isEmpty());
    EXPECT_TRUE(imMentionTokens(false, {}, members).isEmpty());
    // A member without number, login or name yields no token; there is no fallback to the user id.
    EXPECT_TRUE(imMentionTokens(false, {3}, members).isEmpty());
}

TEST(ImMentionSpansTest, LongerTokensWinAndMatchAnywhere)
{
    using R = ImTextRange;
    const QStringList tokens = {"@li_lei", "@Ann", "@li"};
    struct Case
    {
        const char *what;
        QString text;
        QList<ImTextRange> ranges;
    };
    // Ranges are start and length in the text. In the first case @li_lei takes 0 to 6, so @li
    // cannot match inside it and is found at 11. No word boundary is required, which is why the
    // mail address matches.
    const Case cases[] = {
        {"the longer token where it fits", "@li_lei hi @li", {R{0, 7}, R{11, 3}}},
        {"inside words", "mail@li.com", {R{4, 3}}},
        {"case matters", "@ANN @Ann", {R{5, 4}}},
        {"back to back", "@Ann@Ann", {R{0, 4}, R{4, 4}}},
        {"nothing", "hello", {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(imMentionRanges(c.text, tokens), c.ranges) << c.what;
}

TEST(ImMentionSpansTest, SpansCarryTheStyles)
{
    const design::TextStyle normal;
    const design::TextStyle bold = normal.withWeight(700);
    const QList<ImGroupMember> members = {member(1, "li", "李雷")};

    // Empty text still gives one span, in the normal style.
    EXPECT_EQ(imMentionInlineSpans("", true, {}, std::nullopt, normal, bold), (QList<ImStyledSpan>{{"", normal}}));
    // Markup in a message is plain text and stays in the spans as typed.
    EXPECT_EQ(imMentionInlineSpans("<b>@li</b>", false, {1}, members, normal, bold),
              (QList<ImStyledSpan>{{"<b>", normal}, {"@li", bold}, {"</b>", normal}}));
    EXPECT_EQ(imMentionInlineSpans("@所有人 开会", true, {}, std::nullopt, normal, bold),
              (QList<ImStyledSpan>{{"@所有人", bold}, {" 开会", normal}}));
    // Without members no token can be built, so the whole text stays in one normal span.
    EXPECT_EQ(imMentionInlineSpans("no mention", false, {1}, std::nullopt, normal, bold),
              (QList<ImStyledSpan>{{"no mention", normal}}));
}

} // namespace
} // namespace velmora::im
