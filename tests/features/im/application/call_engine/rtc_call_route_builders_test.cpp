/*
 * Checks that the builders for each way into a call fill one common argument record correctly, and
 * that new call ids have the right form. The table calls the builders while it is being
 * initialised, so the loop below it only compares finished records. The two helpers supply the
 * inputs: a session that counts as valid, and card content parsed from JSON text.
 */
#include "features/im/application/call_engine/im_rtc_call_route_builders.h"

#include "support/qt_print.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

namespace velmora::im {
namespace {

webrtc::ImSfuSession session()
{
    webrtc::ImSfuSession s;
    s.wsUrl = QStringLiteral("ws://127.0.0.1:9/sfu/ws");
    s.token = QStringLiteral("t");
    return s;
}

// Text that fails to parse gives an empty object, so a typo in a row's JSON shows up as missing
// fields.
QJsonObject object(const char *json)
{
    return QJsonDocument::fromJson(json).object();
}

// Who fills the record: every way into a call, the fields that tell them apart.
TEST(ImRtcCallRouteBuildersTest, EachWayIntoACallFillsItsFlagsMembersAndTitle)
{
    struct Case
    {
        const char *name;
        ImRtcCallRouteArgs args;
        bool caller;
        bool group;
        // No list is distinct from an empty one: nullopt is expected where the builder has no
        // members to name.
        std::optional<QList<qint64>> invited;
        QString title;
        bool video;
        QString callId;
    };
    // The blank title becomes 通话, although this is a video call.
    const ImIncomingInvite invite{101, QStringLiteral("  "), QStringLiteral("rtc_7"), true, 1002, false};
    const ImIncomingInvite groupInvite{201, QStringLiteral("Team"), QStringLiteral("rtc_8"), false, 1002, true};
    // In the first card row the string "1004", the repeated 1003 and the 0 are dropped, 1005.7 is
    // cut to 1005, and the initiator 1001 goes last, giving 1003, 1005, 1001. In the second,
    // "true" is a string and not a JSON boolean, so the call counts as voice.
    const Case cases[] = {
        {"one-to-one caller", imRtcOneToOneCallerRouteArgs(101, "bob", "", true, "rtc_1", session()), true, false,
         std::nullopt, "bob", true, "rtc_1"},
        {"group caller", imRtcGroupCallerRouteArgs(201, "Team", "a.png", {1002, 1003}, false, "rtc_2", session()), true,
         true, QList<qint64>{1002, 1003}, "Team", false, "rtc_2"},
        {"callee, blank title", imRtcCalleeRouteArgs(invite, session()), false, false, std::nullopt, "通话", true, "rtc_7"},
        {"callee of a group call", imRtcCalleeRouteArgs(groupInvite, session()), false, true, std::nullopt, "Team", false,
         "rtc_8"},
        {"joining from the card",
         imRtcGroupJoinRouteArgs(201, "Team", "",
                                 object(R"({"call_id":" rtc_9 ","is_video":true,"initiator_user_id":1001,
                                            "invited_user_ids":[1003,"1004",1003,0,1005.7]})"),
                                 session()),
         false, true, QList<qint64>{1003, 1005, 1001}, "Team", true, "rtc_9"},
        {"joining a voice card with nobody listed",
         imRtcGroupJoinRouteArgs(201, "Team", "", object(R"({"call_id":"rtc_10","is_video":"true"})"), session()), false,
         true, std::nullopt, "Team", false, "rtc_10"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.args.isCaller, c.caller);
        EXPECT_EQ(c.args.isGroup, c.group);
        EXPECT_EQ(c.args.invitedUserIds, c.invited);
        EXPECT_EQ(c.args.title, c.title);
        EXPECT_EQ(c.args.isVideo, c.video);
        EXPECT_EQ(c.args.callId, c.callId);
        EXPECT_TRUE(c.args.sfuSession.isValid());
    }
}

TEST(ImRtcCallRouteBuildersTest, ANewCallIdIsRtcAndEpochMicroseconds)
{
    const QString id = imNewRtcCallId();
    ASSERT_TRUE(id.startsWith(u"rtc_"));
    bool number = false;
    // toLongLong accepts the rest of the id only if all of it is a number, so any suffix clears
    // the flag.
    const qint64 micros = id.mid(4).toLongLong(&number);
    EXPECT_TRUE(number);
    // A present-day count in milliseconds, about 1.7e12, would fall far below this bound.
    EXPECT_GT(micros, qint64(1'600'000'000'000'000));
    // Microseconds of their own, not milliseconds times 1000 (a thousand of those in a row end in 000 once
    // in a blue moon).
    bool ownMicroseconds = false;
    for (int i = 0; i < 1000 && !ownMicroseconds; ++i)
        ownMicroseconds = !imNewRtcCallId().endsWith(u"000");
    EXPECT_TRUE(ownMicroseconds);
}

} // namespace
} // namespace velmora::im
