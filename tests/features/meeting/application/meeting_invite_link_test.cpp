// Meeting invite links and the invitation text: the link built from a number and a room id, the first
// link found in free text (the own host wins, the any-host form, the rid rules, the part from "#" or
// white space on ignored), the password found beside it, the invitation text in both languages (and read
// back), and the addresses and extras of the pre-join and invite landing pushes.

#include "features/meeting/application/meeting_invite_link.h"
#include "features/meeting/application/meeting_invite_text.h"
#include "features/meeting/application/meeting_navigation.h"
#include "features/meeting/data/meeting_room.h"

#include "core/env/app_env.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace velmora;
using namespace velmora::meeting;

namespace {

// Checks a meeting invite from the link to the page that opens it. buildMeetingInviteUrl makes the
// link, meetingInviteClipboardPlainText sets it into the invitation, and the two
// meetingInviteTryExtract functions read the number, room id and password back out of text. The
// navigation tests then check the addresses of the pre-join and landing pages, whose password
// travels in the extra and not in the address. Expected links on the own host are built from
// kHost, so the tables follow whatever host the build is given.
const QString kHost = env::meetingInviteHost();

// Joins scheme, host and path as plain text, without any encoding, so a row must write its path
// exactly as it is expected in the link.
QString own(const QString &rest) { return u"https://"_s + kHost + rest; }

TEST(MeetingInviteHostTest, TheBuildHasARealHostName)
{
    EXPECT_FALSE(kHost.trimmed().isEmpty());
    EXPECT_FALSE(kHost.contains(u'/'));
    EXPECT_TRUE(kHost.contains(u'.')) << kHost.toStdString();
}

TEST(MeetingInviteUrlTest, BuildsTheNumberPathWithTheRidOnlyAboveZero)
{
    struct Case
    {
        QString code;
        std::optional<qint64> rid;
        QString expected;
    };
    // The number is trimmed first, so " 123456789 " gives /j/123456789. A room id of 0 or -3 is
    // treated like none. In the last row the space, slash and question mark become %20, %2F and
    // %3F; left bare, the slash would begin another segment and the question mark the query.
    const Case cases[] = {
        {u"123456789"_s, std::nullopt, own(u"/j/123456789"_s)},
        {u" 123456789 "_s, 42, own(u"/j/123456789?rid=42"_s)},
        {u"123456789"_s, 0, own(u"/j/123456789"_s)},
        {u"123456789"_s, -3, own(u"/j/123456789"_s)},
        {u"12 3/4?"_s, std::nullopt, own(u"/j/12%203%2F4%3F"_s)}, // one path segment
    };
    for (const Case &c : cases)
        EXPECT_EQ(buildMeetingInviteUrl(c.code, c.rid), c.expected) << c.code.toStdString();
}

TEST(MeetingInviteExtractTest, FindsTheFirstLinkWithItsRid)
{
    struct Case
    {
        const char *what;
        QString text;
        // Empty when the text holds no usable link. A link whose rid is unusable still counts and
        // only loses the rid.
        std::optional<MeetingInviteExtract> expected;
    };
    // The own host is looked for first, wherever it stands, and other hosts only after that. Ten
    // digits show both steps: 1234567890 does not fit the own-host form, then the any-host form
    // takes 123456789, passes over the 0 and still finds rid=3. Eight digits fit neither form. In
    // "rid=42 and ?rid=5" the link ends at the space, so the second rid is not read.
    const Case cases[] = {
        {"empty", QString(), std::nullopt},
        {"no link", u"会议号：123456789"_s, std::nullopt},
        {"own host", u"链接："_s + own(u"/j/123456789"_s), MeetingInviteExtract{u"123456789"_s, std::nullopt}},
        {"own host with rid", own(u"/j/123456789?rid=42"_s), MeetingInviteExtract{u"123456789"_s, 42}},
        {"upper-case scheme and host", u"HTTPS://"_s + kHost.toUpper() + u"/j/123456789?rid=7"_s,
         MeetingInviteExtract{u"123456789"_s, 7}},
        {"rid zero", own(u"/j/123456789?rid=0"_s), MeetingInviteExtract{u"123456789"_s, std::nullopt}},
        {"rid negative", own(u"/j/123456789?rid=-4"_s), MeetingInviteExtract{u"123456789"_s, std::nullopt}},
        {"rid not a number", own(u"/j/123456789?rid=x"_s), MeetingInviteExtract{u"123456789"_s, std::nullopt}},
        {"fragment ignored", own(u"/j/123456789?rid=42#top"_s), MeetingInviteExtract{u"123456789"_s, 42}},
        {"white space ends the link", own(u"/j/123456789?rid=42 and ?rid=5"_s), MeetingInviteExtract{u"123456789"_s, 42}},
        {"full-width space ends the link", own(u"/j/123456789?rid=42\u3000会议"_s), MeetingInviteExtract{u"123456789"_s, 42}},
        {"any host", u"see http://example.org/j/987654321?rid=9 now"_s, MeetingInviteExtract{u"987654321"_s, 9}},
        {"own host wins though later", u"http://example.org/j/987654321 then "_s + own(u"/j/123456789"_s),
         MeetingInviteExtract{u"123456789"_s, std::nullopt}},
        {"ten digits on the own host: the any-host form takes nine", own(u"/j/1234567890?rid=3"_s),
         MeetingInviteExtract{u"123456789"_s, 3}},
        {"eight digits", own(u"/j/12345678"_s), std::nullopt},
        {"no scheme", kHost + u"/j/123456789"_s, std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(meetingInviteTryExtractFirst(c.text), c.expected) << c.what;
}

TEST(MeetingInvitePasswordTest, ReadsTheChineseOrEnglishLabel)
{
    struct Case
    {
        QString text;
        std::optional<QString> expected;
    };
    // The rows fix the length at both ends: 1234 and the twelve digits 123456789012 are taken, 123
    // and thirteen digits are not. A run that is too long is refused whole, not cut down as the
    // meeting number is on the any-host form. The colon may be half or full width after the
    // Chinese label, and the English label is matched in any letter case.
    const Case cases[] = {
        {QString(), std::nullopt},
        {u"会议密码：123456"_s, u"123456"_s},
        {u"会议密码:1234"_s, u"1234"_s},
        {u"会议密码 ：  123456789012"_s, u"123456789012"_s},
        {u"会议密码\u3000：\u3000654321"_s, u"654321"_s}, // full-width spaces around the colon
        {u"Password\u3000: 2468"_s, u"2468"_s},
        {u"会议密码：\uFF11\uFF12\uFF13\uFF14"_s, std::nullopt}, // full-width digits are no password
        {u"Password: 654321"_s, u"654321"_s},
        {u"password:654321"_s, u"654321"_s},
        {u"PASSWORD  :  2468"_s, u"2468"_s},
        {u"Password: 123"_s, std::nullopt},            // three digits
        {u"Password: 1234567890123"_s, std::nullopt},  // thirteen
        {u"Password: 12ab34"_s, std::nullopt},         // letters
        {u"会议密码：12ab"_s, std::nullopt},
        {u"Topic: x\n会议密码：111111\nPassword: 222222"_s, u"111111"_s}, // the Chinese label first
        {u"line one\nPassword: 5555\n"_s, u"5555"_s},
    };
    for (const Case &c : cases)
        EXPECT_EQ(meetingInviteTryExtractPasswordFromText(c.text), c.expected) << c.text.toStdString();
}

TEST(MeetingInviteTextTest, WritesTheLinesOfEachLanguage)
{
    const l10n::AppLocalizations &zh = l10n::lookupAppLocalizations(l10n::AppLocale::parse(u"zh-CN"));
    const l10n::AppLocalizations &en = l10n::lookupAppLocalizations(l10n::AppLocale::parse(u"en-US"));
    // The first flag marks an invite-only meeting and outranks the second, which says that a
    // password is needed: with both set, the expected policy line speaks only of the invite list.
    const MeetingInviteClipboardPolicy inviteOnly{true, true};
    const MeetingInviteClipboardPolicy withPassword{false, true};
    const MeetingInviteClipboardPolicy open{false, false};
    struct Case
    {
        const char *what;
        // A pointer lets one table mix both languages; zh and en above outlive it.
        const l10n::AppLocalizations *localizations;
        std::optional<QString> password;
        std::optional<MeetingInviteClipboardPolicy> policy;
        QString topic;
        std::optional<QString> linkOverride;
        std::optional<qint64> rid;
        QString expected;
    };
    // The order is topic, policy, number, link, password, and a line without content is left out
    // with its line break, so no blank line remains. Topic, password and link override are
    // trimmed, and blank ones count as missing. An override replaces the whole link, so rid 7 does
    // not show in that row; with the blank override the link is built and carries rid=7.
    const Case cases[] = {
        {"all five lines, Chinese", &zh, u" 123456 "_s, withPassword, u" 周会 "_s, std::nullopt, 7,
         u"主题：周会\n入会方式：公开会议，需输入会议密码。\n会议号：123456789\n链接："_s + own(u"/j/123456789?rid=7"_s)
             + u"\n会议密码：123456"_s},
        {"all five lines, English", &en, u"123456"_s, withPassword, u"Weekly"_s, std::nullopt, 7,
         u"Topic: Weekly\nJoin policy: open meeting, meeting password required.\nMeeting ID: 123456789\nLink: "_s
             + own(u"/j/123456789?rid=7"_s) + u"\nPassword: 123456"_s},
        {"invite-only, Chinese", &zh, std::nullopt, inviteOnly, QString(), std::nullopt, std::nullopt,
         u"入会方式：仅限主持人邀请名单内的用户。\n会议号：123456789\n链接："_s + own(u"/j/123456789"_s)},
        {"invite-only, English", &en, std::nullopt, inviteOnly, QString(), std::nullopt, std::nullopt,
         u"Join policy: invite-only (must be on the host invite list).\nMeeting ID: 123456789\nLink: "_s
             + own(u"/j/123456789"_s)},
        {"open, Chinese", &zh, std::nullopt, open, QString(), std::nullopt, std::nullopt,
         u"入会方式：公开会议，无需会议密码。\n会议号：123456789\n链接："_s + own(u"/j/123456789"_s)},
        {"open, English", &en, std::nullopt, open, QString(), std::nullopt, std::nullopt,
         u"Join policy: open meeting, no meeting password.\nMeeting ID: 123456789\nLink: "_s + own(u"/j/123456789"_s)},
        {"blank topic, no policy, blank password: two lines", &en, u"  "_s, std::nullopt, u"   "_s, std::nullopt, 0,
         u"Meeting ID: 123456789\nLink: "_s + own(u"/j/123456789"_s)},
        {"link override", &zh, std::nullopt, std::nullopt, QString(), u" https://x.test/j/1 "_s, 7,
         u"会议号：123456789\n链接：https://x.test/j/1"_s},
        {"blank link override builds the link", &en, std::nullopt, std::nullopt, QString(), u"  "_s, 7,
         u"Meeting ID: 123456789\nLink: "_s + own(u"/j/123456789?rid=7"_s)},
    };
    // The number is passed with blanks around it in every row, yet the expected text has it
    // trimmed both in its own line and in the link.
    for (const Case &c : cases)
        EXPECT_EQ(meetingInviteClipboardPlainText(c.password, *c.localizations, u" 123456789 "_s, c.policy, c.topic,
                                                  c.linkOverride, c.rid),
                  c.expected)
            << c.what;
}

TEST(MeetingInviteTextTest, AnInvitationReadsBackInBothLanguages)
{
    for (const char *locale : {"zh-CN", "en-US"}) {
        // The two sides must agree on labels and line breaks. The bare number in its own line is
        // no link and is passed over; the link ends at the line break, so the password line after
        // it does not run into rid=1.
        const QString text = meetingInviteClipboardPlainText(
            u"4321"_s, l10n::lookupAppLocalizations(l10n::AppLocale::parse(QString::fromLatin1(locale))), u"800000001"_s,
            MeetingInviteClipboardPolicy{false, true}, u"周会"_s, std::nullopt, 1);
        // The extra parentheses are needed: the preprocessor does not see braces as grouping, and
        // the comma inside them would split the macro's arguments.
        EXPECT_EQ(meetingInviteTryExtractFirst(text), (MeetingInviteExtract{u"800000001"_s, 1})) << locale;
        EXPECT_EQ(meetingInviteTryExtractPasswordFromText(text), u"4321"_s) << locale;
    }
}

TEST(MeetingInviteTextTest, ThePolicyOfARoom)
{
    MeetingRoom room;
    // The policy name is compared without its blanks and in any letter case, so " Invite_Only "
    // still sets the first flag.
    room.joinPolicy = u" Invite_Only "_s;
    room.hasPassword = true;
    EXPECT_EQ(MeetingInviteClipboardPolicy::fromRoom(room), (MeetingInviteClipboardPolicy{true, true}));
    // The second flag follows hasPassword and not the policy name: "public_password" without a
    // password gives false for both.
    room.joinPolicy = u"public_password"_s;
    room.hasPassword = false;
    EXPECT_EQ(MeetingInviteClipboardPolicy::fromRoom(room), (MeetingInviteClipboardPolicy{false, false}));
}

TEST(MeetingNavigationTest, ThePrejoinAddressAndExtra)
{
    struct Case
    {
        const char *what;
        MeetingCallMode mode;
        QString code;
        std::optional<QString> password;
        QString location;
        std::optional<QString> extra;
    };
    // The address is compared as text, so the order of the parameters counts. In the query a space
    // becomes "+", unlike the %20 of the link's path. The number is not trimmed here: " 800000001"
    // arrives as "+800000001", and an empty one drops the parameter. The password is trimmed to
    // "1234" and appears only in the extra.
    const Case cases[] = {
        {"video with code and password", MeetingCallMode::video, u" 800000001"_s, u" 1234 "_s,
         u"/meeting/prejoin?roomId=1&mode=video&t=%E5%91%A8+%E4%BC%9A&code=+800000001"_s, u"1234"_s},
        {"audio without code", MeetingCallMode::audio, QString(), std::nullopt,
         u"/meeting/prejoin?roomId=1&mode=audio&t=%E5%91%A8+%E4%BC%9A"_s, std::nullopt},
        {"blank password: no extra", MeetingCallMode::video, u"800000001"_s, u"   "_s,
         u"/meeting/prejoin?roomId=1&mode=video&t=%E5%91%A8+%E4%BC%9A&code=800000001"_s, std::nullopt},
    };
    for (const Case &c : cases) {
        const MeetingRouteTarget target = meetingPrejoinTarget(c.mode, c.code, 1, u"周 会"_s, c.password);
        EXPECT_EQ(target.location, c.location) << c.what;
        // The pointer form of any_cast gives null, and does not throw, when the extra is empty or
        // holds another type.
        const auto *extra = std::any_cast<MeetingPrejoinExtra>(&target.extra);
        EXPECT_EQ(extra ? std::optional<QString>(extra->hostKnownPassword) : std::nullopt, c.extra) << c.what;
        // Needed beside the check above, which cannot tell a missing extra from one of the wrong
        // type: both give a null pointer there.
        EXPECT_EQ(target.extra.has_value(), c.extra.has_value()) << c.what;
    }
}

TEST(MeetingNavigationTest, TheInviteLandingAddressAndExtra)
{
    struct Case
    {
        const char *what;
        std::optional<QString> password;
        std::optional<qint64> rid;
        QString location;
        std::optional<QString> extra;
    };
    // As in the link, the room id is written only above zero. An empty password and one of blanks
    // both leave the extra unset, and a real one is trimmed, so " 4321 " arrives as "4321".
    const Case cases[] = {
        {"rid and password", u" 4321 "_s, 5, u"/meeting/invite?code=123456789&mode=video&rid=5"_s, u"4321"_s},
        {"rid 0", std::nullopt, 0, u"/meeting/invite?code=123456789&mode=video"_s, std::nullopt},
        {"negative rid", u""_s, -1, u"/meeting/invite?code=123456789&mode=video"_s, std::nullopt},
        {"no rid, blank password", u"  "_s, std::nullopt, u"/meeting/invite?code=123456789&mode=video"_s, std::nullopt},
    };
    for (const Case &c : cases) {
        // Unlike the pre-join address, this one trims the number: the blanks around 123456789
        // leave no "+" in the expected address.
        const MeetingRouteTarget target = meetingInviteLandingTarget(u" 123456789 "_s, c.password, c.rid);
        EXPECT_EQ(target.location, c.location) << c.what;
        const auto *extra = std::any_cast<MeetingInviteLandingExtra>(&target.extra);
        EXPECT_EQ(extra ? std::optional<QString>(extra->inferredPassword) : std::nullopt, c.extra) << c.what;
        // Keeps an extra of another type from passing as none in the rows that expect no password.
        EXPECT_EQ(target.extra.has_value(), c.extra.has_value()) << c.what;
    }
}

} // namespace
