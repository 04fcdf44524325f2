// The lobby's pure rules (what a refusal says is meeting_refusal_texts_test's): the record that opens the
// in-meeting page after a looked-up join and after the pre-join's join, the pre-join's number, topic and
// lookup rule, the gallery's columns and the constrained body's column, the ended page's duration text and
// the landing page's link mode.

#include "features/meeting/lobby/meeting_ended_page.h"
#include "features/meeting/lobby/meeting_invite_landing_page.h"
#include "features/meeting/lobby/meeting_join_from_lookup.h"
#include "features/meeting/lobby/meeting_pc_constrained_body.h"
#include "features/meeting/lobby/meeting_prejoin_rules.h"
#include "features/meeting/screens/meeting_responsive.h"

#include "l10n/app_locale.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace Qt::StringLiterals;
using namespace velmora;
using namespace velmora::meeting;

namespace {

// Calls the lobby's free and static functions directly with literal rooms, sizes and strings, so
// no page is opened and no service is asked. Two functions build the same in-meeting record from
// different sources: one from the looked-up and joined rooms, the other from the joined room and
// the choices made before joining. Both hand a password on only to the host, but a guest's camera
// stays off after a lookup, while the pre-join honours the guest's choice. The two helpers here
// pick the Chinese or English texts for results that depend on the language.
const l10n::AppLocalizations &zh() { return l10n::lookupAppLocalizations(l10n::AppLocale::parse(u"zh-CN")); }
const l10n::AppLocalizations &en() { return l10n::lookupAppLocalizations(l10n::AppLocale::parse(u"en-US")); }

// The steps share one `joined` room and change it as they go, so their order matters: muteOnJoin,
// once set, stays set for the later calls. The user's id is compared with the joined room's host
// id, 1001 being the host and 1002 a guest.
TEST(MeetingInCallArgsAfterLookupTest, FillsTheRecordFromTheJoinedRoom)
{
    MeetingRoom lookedUp;
    lookedUp.id = 7;
    lookedUp.roomCode = u"800000007"_s;
    lookedUp.hostUserId = 1001;
    MeetingRoom joined = lookedUp;
    joined.topic = u"周会"_s;

    // The host in video: camera on, the password passed on (trimmed), and kept as the one she joined with.
    MeetingInCallRouteArgs args =
        meetingInCallArgsAfterLookup(lookedUp, joined, MeetingCallMode::video, u" 1234 "_s, 1001, 99, zh());
    // Only hostPassword is trimmed: " 1234 " becomes "1234" there, while the last field,
    // joinPassword, keeps its blanks.
    EXPECT_EQ(args, (MeetingInCallRouteArgs{7, u"800000007"_s, u"周会"_s, MeetingCallMode::video, true, true, u"1234"_s, 99,
                                            u" 1234 "_s}));

    // The host in audio: camera off.
    args = meetingInCallArgsAfterLookup(lookedUp, joined, MeetingCallMode::audio, u"1234"_s, 1001, 99, zh());
    EXPECT_FALSE(args.startCam);
    EXPECT_EQ(args.hostPassword, u"1234"_s);

    // A guest: no camera, no password to hand on, but the one she joined with kept; mute-on-join turns the
    // microphone off.
    joined.muteOnJoin = true;
    args = meetingInCallArgsAfterLookup(lookedUp, joined, MeetingCallMode::video, u"1234"_s, 1002, 99, zh());
    EXPECT_FALSE(args.startMic);
    EXPECT_FALSE(args.startCam);
    EXPECT_EQ(args.hostPassword, std::nullopt);
    EXPECT_EQ(args.joinPassword, u"1234"_s);
    // Without a password to join with, joinPassword is unset rather than an empty string.
    EXPECT_EQ(meetingInCallArgsAfterLookup(lookedUp, joined, MeetingCallMode::video, {}, 1002, 99, zh()).joinPassword,
              std::nullopt);

    // No profile (user 0) never counts as host, even for a room whose host id is 0.
    joined.hostUserId = 0;
    // Both ids are 0 here, so comparing them alone would make this user the host and turn the
    // camera on; the id must also be a real one.
    args = meetingInCallArgsAfterLookup(lookedUp, joined, MeetingCallMode::video, u"1234"_s, 0, 99, zh());
    EXPECT_FALSE(args.startCam);
    EXPECT_EQ(args.hostPassword, std::nullopt);

    // The host with a blank password: none.
    joined.hostUserId = 1001;
    EXPECT_EQ(meetingInCallArgsAfterLookup(lookedUp, joined, MeetingCallMode::video, u"  "_s, 1001, 99, zh()).hostPassword,
              std::nullopt);
}

// A number or topic of blanks counts as absent. The room number then comes from the looked-up room
// and last from the room id, the title from the localized default.
TEST(MeetingInCallArgsAfterLookupTest, TheNumberAndTitleFallBackInOrder)
{
    MeetingRoom lookedUp;
    lookedUp.id = 7;
    lookedUp.roomCode = u"800000007"_s;
    MeetingRoom joined;
    joined.id = 7;
    joined.roomCode = u"  "_s;
    joined.topic = u"  "_s;
    MeetingInCallRouteArgs args = meetingInCallArgsAfterLookup(lookedUp, joined, MeetingCallMode::video, {}, 0, 1, zh());
    EXPECT_EQ(args.roomCode, u"800000007"_s);
    EXPECT_EQ(args.title, u"Velmora 会议"_s);
    // With both numbers blank, the id 7 is written out as the number.
    lookedUp.roomCode.clear();
    args = meetingInCallArgsAfterLookup(lookedUp, joined, MeetingCallMode::video, {}, 0, 1, en());
    EXPECT_EQ(args.roomCode, u"7"_s);
    EXPECT_EQ(args.title, u"Velmora room"_s);
    joined.roomCode = u"800000099"_s;
    EXPECT_EQ(meetingInCallArgsAfterLookup(lookedUp, joined, MeetingCallMode::video, {}, 0, 1, en()).roomCode,
              u"800000099"_s);
}

TEST(MeetingResponsiveTest, GalleryColumns)
{
    struct Case
    {
        // The rows give the width first, but galleryCrossAxisCount takes the tile count first.
        double width;
        int tiles;
        int columns;
    };
    // From 1500 wide, up to five tiles get a column each, with at least two columns; a sixth tile
    // brings the count back to 4. Below that only the width counts: 4 columns from 1200, 3 from
    // 900, otherwise 2. The pairs 1500/1499, 1200/1199 and 900/899 pin both sides of each limit.
    // NaN gets the narrow layout's 2, as it fails every ordered comparison.
    const Case cases[] = {
        {1500, 0, 2}, {1500, 1, 2}, {1500, 2, 2}, {1500, 3, 3}, {1500, 5, 5}, {1500, 6, 4}, {2400, 4, 4},
        {1499, 3, 4}, {1200, 1, 4}, {1200, 12, 4}, {1199, 2, 3}, {900, 9, 3}, {899, 5, 2}, {0, 1, 2},
        {std::numeric_limits<double>::quiet_NaN(), 3, 2},
    };
    for (const Case &c : cases)
        EXPECT_EQ(MeetingResponsive::galleryCrossAxisCount(c.tiles, c.width), c.columns)
            << c.width << " wide, " << c.tiles << " tiles";
}

TEST(MeetingPcConstrainedBodyTest, WideBodiesKeepACentredColumn)
{
    // From 900 wide the column keeps its 560 and the rest is split evenly: (900 - 560) / 2 = 170
    // on the left. One pixel narrower, the child fills the whole width, although 560 would still
    // fit. The height is always the body's own.
    EXPECT_EQ(MeetingPcConstrainedBody::childRect(QSize(900, 700), 560), QRect(170, 0, 560, 700));
    EXPECT_EQ(MeetingPcConstrainedBody::childRect(QSize(899, 700), 560), QRect(0, 0, 899, 700));
    EXPECT_EQ(MeetingPcConstrainedBody::childRect(QSize(1600, 300), 560), QRect(520, 0, 560, 300));
    EXPECT_EQ(MeetingPcConstrainedBody::childRect(QSize(414, 736), 560), QRect(0, 0, 414, 736));
}

TEST(MeetingEndedDurationTest, MinutesTowardZeroAndSecondsNeverNegative)
{
    struct Case
    {
        qint64 seconds;
        QString chinese;
        QString english;
    };
    // An hour is not split off, so 3600 seconds read as 60 minutes. For -125, integer division
    // gives -2 and a remainder of -5, which is shown as 55 after adding 60.
    const Case cases[] = {
        {0, u"0 分 0 秒"_s, u"0 min 0 sec"_s},
        {125, u"2 分 5 秒"_s, u"2 min 5 sec"_s},
        {59, u"0 分 59 秒"_s, u"0 min 59 sec"_s},
        {3600, u"60 分 0 秒"_s, u"60 min 0 sec"_s},
        {-125, u"-2 分 55 秒"_s, u"-2 min 55 sec"_s}, // minutes toward zero, seconds never negative
    };
    for (const Case &c : cases) {
        EXPECT_EQ(MeetingEndedPage::formatDuration(c.seconds, zh()), c.chinese) << c.seconds;
        EXPECT_EQ(MeetingEndedPage::formatDuration(c.seconds, en()), c.english) << c.seconds;
    }
}

TEST(MeetingInviteLinkModeTest, AudioInAnyCaseWithBlanks)
{
    EXPECT_EQ(MeetingInviteLandingPage::linkMode(u" AUDIO "_s), MeetingCallMode::audio);
    EXPECT_EQ(MeetingInviteLandingPage::linkMode(u"audio"_s), MeetingCallMode::audio);
    EXPECT_EQ(MeetingInviteLandingPage::linkMode(u"video"_s), MeetingCallMode::video);
    // Anything but "audio" gives video, so "voice" is no synonym for it.
    EXPECT_EQ(MeetingInviteLandingPage::linkMode(u"voice"_s), MeetingCallMode::video);
}

} // namespace

namespace {

TEST(MeetingPrejoinRulesTest, TheShownNumberAndTopicFallBackInOrder)
{
    MeetingRoom loaded;
    loaded.roomCode = u"800000007"_s;
    loaded.topic = QString();
    MeetingRoom noCode;
    // The loaded room's own number wins over the one in the address; the room id is used only when
    // both are missing.
    EXPECT_EQ(meetingPrejoinDisplayCode(loaded, u"123"_s, 7), u"800000007"_s);
    EXPECT_EQ(meetingPrejoinDisplayCode(noCode, u" 123"_s, 7), u" 123"_s) << "the address's number, untrimmed";
    EXPECT_EQ(meetingPrejoinDisplayCode(std::nullopt, u""_s, 7), u"7"_s);
    EXPECT_EQ(meetingPrejoinTopic(u"周会"_s, loaded, zh()), u"周会"_s);
    // Only a missing room leads to the default title. QString() compares equal to an empty string,
    // so a null or an empty result passes.
    EXPECT_EQ(meetingPrejoinTopic(u""_s, loaded, zh()), QString()) << "a loaded room's empty topic stands";
    EXPECT_EQ(meetingPrejoinTopic(std::nullopt, std::nullopt, zh()), u"Velmora 会议"_s);
    EXPECT_EQ(meetingPrejoinTopic(std::nullopt, std::nullopt, en()), u"Velmora room"_s);
}

TEST(MeetingPrejoinRulesTest, WhichNumbersAreLookedUpAfterARefusedRead)
{
    // Four to sixteen characters are accepted, letters included: "abc" and the 17 digits fall just
    // outside. "u:" passes with only two characters, so its prefix counts regardless of length,
    // whereas "ho" is refused.
    const std::pair<QString, bool> cases[] = {
        {u""_s, false},      {u"abc"_s, false},           {u"abcd"_s, true}, {u"123456789"_s, true},
        {u"1234567890123456"_s, true}, {u"12345678901234567"_s, false}, {u"u:"_s, true},
        {u"HOST:x"_s, true}, {u"hostx"_s, true},          {u"ho"_s, false},
    };
    for (const auto &[code, looked] : cases)
        EXPECT_EQ(meetingPrejoinLooksLikeMeetingCode(code), looked) << code.toStdString();
}

TEST(MeetingPrejoinRulesTest, TheJoinRecordHandsThePasswordToTheHostAlone)
{
    MeetingRoom joined;
    joined.id = 7;
    joined.hostUserId = 1;
    // Differs from `joined` only in having a number, so the rows show both the room's own number
    // and the fallback "shown".
    MeetingRoom coded = joined;
    coded.roomCode = u"800000007"_s;
    struct Case
    {
        const char *what;
        MeetingRoom joined;
        MeetingPrejoinChoice choice;
        qint64 me;
        QString roomCode;
        bool startCam;
        std::optional<QString> hostPassword;
        std::optional<QString> joinPassword; // kept for joining again, whoever joins
    };
    // The host's password is the typed one, or the known one if the typed one is blank, trimmed
    // either way: "  " with " 9999 " gives "9999". The join password comes from the typed one
    // alone, so that row leaves it unset.
    const Case cases[] = {
        {"host, typed password first", coded, {MeetingCallMode::video, true, true, u" 1234 "_s, u"9999"_s}, 1,
         u"800000007"_s, true, u"1234"_s, u"1234"_s},
        {"host, the known password", joined, {MeetingCallMode::video, true, true, u"  "_s, u" 9999 "_s}, 1, u"shown"_s,
         true, u"9999"_s, std::nullopt},
        {"host, no password", joined, {MeetingCallMode::video, false, false, u""_s, u" "_s}, 1, u"shown"_s, false,
         std::nullopt, std::nullopt},
        {"voice never starts the camera", joined, {MeetingCallMode::audio, true, true, u""_s, u"9999"_s}, 1, u"shown"_s,
         false, u"9999"_s, std::nullopt},
        {"a guest gets no password to hand on", coded, {MeetingCallMode::video, true, true, u"1234"_s, u"9999"_s}, 2,
         u"800000007"_s, true, std::nullopt, u"1234"_s},
        {"signed out is nobody's host", MeetingRoom{}, {MeetingCallMode::video, true, false, u"1234"_s, {}}, 0,
         u"shown"_s, false, std::nullopt, u"1234"_s},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The room id 7 is passed separately, so the record carries it even in the row whose room
        // is default-constructed.
        const MeetingInCallRouteArgs args = meetingPrejoinInCallArgs(7, c.joined, u"shown"_s, u"周会"_s, c.choice, c.me, 42);
        EXPECT_EQ(args.roomId, 7);
        EXPECT_EQ(args.roomCode, c.roomCode);
        EXPECT_EQ(args.title, u"周会"_s);
        EXPECT_EQ(args.linkPreferredMode, c.choice.mode);
        // The microphone follows the choice even in voice, while the camera also depends on the
        // mode.
        EXPECT_EQ(args.startMic, c.choice.microphoneOn);
        EXPECT_EQ(args.startCam, c.startCam);
        EXPECT_EQ(args.hostPassword, c.hostPassword);
        EXPECT_EQ(args.joinPassword, c.joinPassword);
        EXPECT_EQ(args.joinedAtMs, 42);
    }
}

} // namespace
