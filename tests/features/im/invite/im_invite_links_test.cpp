/*
 * Checks that invitation links are written and read by the same rules. Builders turn ids or a
 * login into a location, relative or behind a base address, and the parser finds such a location
 * in scanned or pasted text and returns a typed payload, or nothing. The tables fix the trimming,
 * the encoding and the rejected input for each side on its own. The last test then joins both
 * sides, so a change to the encoding in one has to be matched in the other.
 */
#include "features/im/invite/im_invite_links.h"
#include "features/im/invite/im_scan_payload.h"
#include "support/qt_print.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace velmora::im {
namespace {

// Has a path of its own, so links built on it also show that the base's path is kept.
const QString kBase = u"https://go.velmora.test/app"_s;

TEST(ImInviteLinksTest, TheBaseIsTrimmedOfBlanksAndOneTrailingSlash)
{
    EXPECT_EQ(imInviteLinkBaseFor(u""_s), u""_s);
    EXPECT_EQ(imInviteLinkBaseFor(u"  "_s), u""_s);
    EXPECT_EQ(imInviteLinkBaseFor(u" https://go.test/ "_s), u"https://go.test"_s);
    // Only one slash is removed, so two leave one behind.
    EXPECT_EQ(imInviteLinkBaseFor(u"https://go.test//"_s), u"https://go.test/"_s);
    // The delivered build has no base: every link is a relative location.
    EXPECT_EQ(imInviteLinkBaseTrimmed(), u""_s);
}

TEST(ImInviteLinksTest, LinksAreRelativeWithoutABaseAndAbsoluteWithOne)
{
    const QString join = imBuildGroupJoinInviteUrl(42, 7);
    EXPECT_EQ(join, u"/im/join-group?conversation_id=42&inviter_user_id=7"_s);
    // With no base there is nothing to put in front, so resolving hands the link back unchanged.
    EXPECT_EQ(imResolveAbsoluteInviteUrl(join), join);

    // The extra slash is trimmed from the base first; otherwise the link would read
    // "/app//im/join-group".
    const QString absolute = imBuildGroupJoinInviteUrl(42, 7, imInviteLinkBaseFor(kBase + u'/'));
    EXPECT_EQ(absolute, kBase + u"/im/join-group?conversation_id=42&inviter_user_id=7"_s);
    // Resolving an absolute link again must not add the base twice.
    EXPECT_EQ(imResolveAbsoluteInviteUrl(absolute, kBase), absolute);
    EXPECT_EQ(imResolveAbsoluteInviteUrl(u"  "_s + absolute + u" "_s, kBase), absolute);

    // The missing leading slash is added, so this and the next line end in the same link.
    EXPECT_EQ(imResolveAbsoluteInviteUrl(u"im/add-friend"_s, kBase), kBase + u"/im/add-friend"_s);
    EXPECT_EQ(imResolveAbsoluteInviteUrl(u" /im/add-friend "_s, kBase), kBase + u"/im/add-friend"_s);
    // Without a base a link comes back as given, blanks included.
    EXPECT_EQ(imResolveAbsoluteInviteUrl(u" /im/scan "_s, u""_s), u" /im/scan "_s);
}

TEST(ImInviteLinksTest, TheAddFriendLinkEncodesTheLoginAsAUriComponent)
{
    struct Case
    {
        QString loginId;
        QString link;
    };
    // The login is trimmed first, and a blank one drops the query altogether. "+" must become %2B,
    // since a bare "+" reads back as a blank, and "&", "=", "#" and "%" would otherwise break up
    // the link. The marks -_.!~*'() stay as they are, and 李 turns into its UTF-8 bytes E6 9D 8E.
    const Case cases[] = {
        {u" a b "_s, u"/im/add-friend?login_id=a%20b"_s},
        {u"   "_s, u"/im/add-friend"_s},
        {u"u1"_s, u"/im/add-friend?login_id=u1"_s},
        {u"a+b&c=d"_s, u"/im/add-friend?login_id=a%2Bb%26c%3Dd"_s},
        {u"A-z_0.9!~*'()"_s, u"/im/add-friend?login_id=A-z_0.9!~*'()"_s},
        {u"李雷"_s, u"/im/add-friend?login_id=%E6%9D%8E%E9%9B%B7"_s},
        {u"x/y?#%"_s, u"/im/add-friend?login_id=x%2Fy%3F%23%25"_s},
    };
    for (const Case &c : cases)
        EXPECT_EQ(imBuildFriendAddInviteUrl(c.loginId, u""_s), c.link) << qPrintable(c.loginId);

    EXPECT_EQ(imBuildFriendAddInviteUrl(u"u1"_s, kBase), kBase + u"/im/add-friend?login_id=u1"_s);
    // A blank login never carries the base.
    EXPECT_EQ(imBuildFriendAddInviteUrl(u" "_s, kBase), u"/im/add-friend"_s);
}

// Wrapped in the parser's own return type, so that an expected payload and "nothing" can stand in
// one table and be compared directly.
std::optional<ImScanPayload> join(qint64 conversationId, qint64 inviterUserId)
{
    return ImScanJoinGroupPayload{conversationId, inviterUserId};
}

std::optional<ImScanPayload> friendOf(const QString &loginId)
{
    return ImScanAddFriendPayload{loginId};
}

TEST(ImScanPayloadTest, ReadsInvitationsFromScannedOrPastedText)
{
    struct Case
    {
        QString text;
        std::optional<ImScanPayload> payload;
    };
    // Each rejected row differs from an accepted one in a single point. An id with a letter, a
    // minus sign or too many digits for a qint64 spoils the whole link, and an empty "login_id"
    // still blocks "target_login_id". The login is trimmed after decoding, so %20x1%20 gives "x1",
    // and a fragment such as "#top" is not part of it.
    const Case cases[] = {
        {u""_s, std::nullopt},
        {u"  \n "_s, std::nullopt},
        {u"hello"_s, std::nullopt},
        // A relative location anywhere in a text, but only with its leading "/".
        {u"please add me: /im/add-friend?login_id=x1"_s, friendOf(u"x1"_s)},
        {u"im/add-friend?login_id=x1"_s, std::nullopt},
        {u"  /im/add-friend?login_id=x1\n"_s, friendOf(u"x1"_s)},
        // Both ids must be above 0; other keys do not matter.
        {u"/im/join-group?conversation_id=42&inviter_user_id=0"_s, std::nullopt},
        {u"/im/join-group?conversation_id=42&inviter_user_id=7"_s, join(42, 7)},
        {u"/im/join-group?inviter_user_id=7&x=1&conversation_id=42"_s, join(42, 7)},
        {u"/im/join-group?conversation_id=42"_s, std::nullopt},
        {u"/im/join-group?conversation_id=4x2&inviter_user_id=7"_s, std::nullopt},
        {u"/im/join-group?conversation_id=-42&inviter_user_id=7"_s, std::nullopt},
        {u"/im/join-group?conversation_id=99999999999999999999&inviter_user_id=7"_s, std::nullopt},
        // A repeated key counts with its last value.
        {u"/im/join-group?conversation_id=1&conversation_id=42&inviter_user_id=7"_s, join(42, 7)},
        // A join path is never read as an add-friend link.
        {u"/im/join-group/im/add-friend?login_id=x1"_s, std::nullopt},
        // "target_login_id" only when "login_id" is absent.
        {u"/im/add-friend?target_login_id=x1"_s, friendOf(u"x1"_s)},
        {u"/im/add-friend?login_id=&target_login_id=x1"_s, std::nullopt},
        {u"/im/add-friend?login_id=%20x1%20"_s, friendOf(u"x1"_s)},
        {u"/im/add-friend"_s, std::nullopt},
        // Both encodings of a blank, "+" as such only when encoded, and non-ASCII logins.
        {u"/im/add-friend?login_id=a%20b"_s, friendOf(u"a b"_s)},
        {u"/im/add-friend?login_id=a+b"_s, friendOf(u"a b"_s)},
        {u"/im/add-friend?login_id=a%2Bb"_s, friendOf(u"a+b"_s)},
        {u"/im/add-friend?login_id=%E6%9D%8E%E9%9B%B7"_s, friendOf(u"李雷"_s)},
        // Absolute links of any scheme and host, also behind a path prefix.
        {u"https://go.velmora.test/im/join-group?conversation_id=42&inviter_user_id=7"_s, join(42, 7)},
        {u"velmora://open/app/im/join-group?conversation_id=42&inviter_user_id=7"_s, join(42, 7)},
        {u"http://x.test/app/im/add-friend?login_id=x1#top"_s, friendOf(u"x1"_s)},
        {u"https://x.test/im/chat/5?title=a"_s, std::nullopt},
        {u"://x.test/im/add-friend?login_id=x1"_s, std::nullopt},
        // The path tests are case-sensitive.
        {u"/IM/ADD-FRIEND?login_id=x1"_s, std::nullopt},
        {u"/im/Join-Group?conversation_id=42&inviter_user_id=7"_s, std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(imTryParseScanPayload(c.text), c.payload) << qPrintable(c.text);
}

TEST(ImScanPayloadTest, EveryBuiltLinkReadsBackToWhatItWasBuiltFrom)
{
    // Once relative and once behind the base, as the parser has to accept both forms.
    for (const QString &base : {QString(), kBase}) {
        EXPECT_EQ(imTryParseScanPayload(imBuildGroupJoinInviteUrl(42, 7, base)), join(42, 7)) << qPrintable(base);
        // Logins that break if one side skips its encoding: "a+b" would come back as "a b", and
        // "50%&y=1" would be cut at the "&".
        for (const QString &login : {u"u1"_s, u"a b"_s, u"a+b"_s, u"李雷 x"_s, u"50%&y=1"_s}) {
            // The link may already carry the base here, so the resolving step must leave it alone
            // for the text to read back correctly.
            const QString link = imResolveAbsoluteInviteUrl(imBuildFriendAddInviteUrl(login, base), base);
            EXPECT_EQ(imTryParseScanPayload(link), friendOf(login)) << qPrintable(link);
        }
    }
}

} // namespace
} // namespace velmora::im
