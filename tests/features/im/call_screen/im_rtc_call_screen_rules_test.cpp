// The call screen's pure rules: texts, durations, the grid, the voice panel and the in-call chat's
// geometry and lines; the group call picker's candidates.

#include "features/im/call_screen/im_rtc_call_screen_rules.h"
#include "features/im/screens/im_group_call_member_picker.h"

#include <gtest/gtest.h>

using namespace velmora::im;

namespace {

// Negative durations are shown as zero. Hours appear from 3600 seconds on: 3725 is 1 hour, 2
// minutes and 5 seconds. They are not wrapped into days, so 360000 seconds give 100 hours.
TEST(ImRtcCallScreenRules, DurationTexts)
{
    struct Case
    {
        qint64 seconds;
        const char *text;
    };
    for (const Case c : {Case{-1, "00:00"}, Case{-7200, "00:00"}, Case{0, "00:00"}, Case{307, "05:07"},
                         Case{3599, "59:59"}, Case{3600, "01:00:00"}, Case{3725, "01:02:05"},
                         Case{360000, "100:00:00"}}) {
        SCOPED_TRACE(c.seconds);
        EXPECT_EQ(imFormatRtcCallDuration(c.seconds), QString::fromUtf8(c.text));
    }
}

TEST(ImRtcCallScreenRules, TitlesLabelsAndNavigation)
{
    EXPECT_EQ(imRtcCallTitle(u"  "_qs), u"通话"_qs);
    EXPECT_EQ(imRtcCallTitle(u" bob "_qs), u"bob"_qs);
    // The flags are group, video and caller, in that order. The four cases set each of them both
    // ways.
    EXPECT_EQ(imRtcCallIdleStatus(true, true, true), u"群视频通话 · 发起"_qs);
    EXPECT_EQ(imRtcCallIdleStatus(true, false, false), u"群语音通话 · 接听"_qs);
    EXPECT_EQ(imRtcCallIdleStatus(false, true, false), u"视频通话 · 接听"_qs);
    EXPECT_EQ(imRtcCallIdleStatus(false, false, true), u"语音通话 · 发起"_qs);
    const QStringList places{u"/"_qs, u"/matching"_qs, u"/im"_qs, u"/meeting"_qs, u"/evidence"_qs};
    for (int index = 0; index < 5; ++index)
        EXPECT_EQ(imRtcMainNavLocation(index), places[index]);
    // An index outside the five places leads to the start page, on either side of the range.
    EXPECT_EQ(imRtcMainNavLocation(5), u"/"_qs);
    EXPECT_EQ(imRtcMainNavLocation(-1), u"/"_qs);
}

TEST(ImRtcCallScreenRules, GridColumns)
{
    // The position in the array is the number of streams: up to one gives one column, two to four
    // give two, five to nine give three. Zero streams still give one column.
    const int expected[] = {1, 1, 2, 2, 2, 3, 3, 3, 3, 3};
    for (int streams = 0; streams <= 9; ++streams)
        EXPECT_EQ(imRtcGroupGridColumns(streams), expected[streams]) << streams;
}

TEST(ImRtcCallScreenRules, VoicePanelNameAndInitial)
{
    EXPECT_EQ(imRtcVoicePanelName(u"   "_qs), u"对方"_qs);
    // An empty name is replaced before its initial is taken, so the plate shows the first
    // character of the replacement. The question mark below is for text passed in without that
    // step.
    EXPECT_EQ(imRtcFirstCharUpper(imRtcVoicePanelName(u""_qs)), u"对"_qs);
    EXPECT_EQ(imRtcFirstCharUpper(u"  bob"_qs), u"B"_qs);
    EXPECT_EQ(imRtcFirstCharUpper(u"   "_qs), u"?"_qs);
    // A character outside the basic plane stays whole.
    EXPECT_EQ(imRtcFirstCharUpper(QString::fromUtf8("\xF0\x9F\x98\x80 smile")), QString::fromUtf8("\xF0\x9F\x98\x80"));
}

TEST(ImRtcCallScreenRules, WaveBarsStayWithinTheirBounds)
{
    // The start values lie outside the expected range on the opposite sides, so the first height
    // replaces both.
    qreal lowest = 100;
    qreal highest = 0;
    for (int step = 0; step < 1000; ++step) {
        for (int bar = 0; bar < 5; ++bar) {
            const qreal height = imVoiceWaveBarHeight(step / 1000.0, bar);
            lowest = std::min(lowest, height);
            highest = std::max(highest, height);
        }
    }
    EXPECT_GE(lowest, 9.0);
    EXPECT_LE(highest, 26.0);
    // The first two checks set the bounds, these two show that the bars come within 0.1 of them. A
    // bar of constant height would pass the first pair and fail here.
    EXPECT_LT(lowest, 9.1);
    EXPECT_GT(highest, 25.9);
    // The phase moves across the row.
    EXPECT_NE(imVoiceWaveBarHeight(0.1, 0), imVoiceWaveBarHeight(0.1, 1));
}

TEST(ImRtcCallScreenRules, TheChatButtonIsClampedWhereItIsDrawn)
{
    const ImRtcFloatingChatGeometry space{360, 640, 0, 204};
    // 640 - 216 - 44 = 380 is the top of a button 44 high at rest, just above the space kept free.
    const qreal home = 640 - (204 + 12) - 44;
    struct Case
    {
        QPointF offset;
        QPointF topLeft;
    };
    // Each case meets one limit, apart from the first and the last. An offset of -50 would put x
    // at -38, so it stops at 4. An offset of -1000 may rise by no more than 224 and ends at 156.
    // The last lies inside the limits and moves the button by exactly its offset.
    for (const Case c : {Case{{0, 0}, {12, home}}, Case{{1000, 0}, {360 - 108, home}}, Case{{-50, 0}, {4, home}},
                         Case{{0, 300}, {12, home}}, Case{{0, -1000}, {12, home - 0.35 * 640}},
                         Case{{30, -40}, {42, home - 40}}}) {
        SCOPED_TRACE(QStringLiteral("%1,%2").arg(c.offset.x()).arg(c.offset.y()).toStdString());
        EXPECT_EQ(space.buttonTopLeft(c.offset, 44), c.topLeft);
    }
}

TEST(ImRtcCallScreenRules, ThePanelKeepsItsSizeLimits)
{
    struct Case
    {
        qreal width, height;
        QSizeF panel;
    };
    // The first case meets the lower limits: 280 - 24 = 256 is raised to 260, and 38% of 500 is
    // 190, raised to 220. The second lies between them, with 296 and 243.2. The third meets the
    // upper limits of 340 and 360.
    for (const Case c : {Case{280, 500, {260, 220}}, Case{320, 640, {296, 243.2}}, Case{800, 1200, {340, 360}}}) {
        const ImRtcFloatingChatGeometry space{c.width, c.height, 0, 204};
        const QRectF panel = space.panelRect();
        // QSizeF compares with a tolerance, so the fraction in 243.2 does no harm.
        EXPECT_EQ(panel.size(), c.panel) << c.width;
        EXPECT_DOUBLE_EQ(panel.center().x(), c.width / 2);
        // The 52 is a button of 44 plus a gap of 8. With a height of 640 the panel ends at 372,
        // and the button at rest begins at 380.
        EXPECT_DOUBLE_EQ(panel.bottom(), c.height - (204 + 12 + 52));
    }
}

TEST(ImRtcCallScreenRules, ChatPreviewLines)
{
    const auto message = [](const char *type, const char *content) {
        ImMessage m;
        m.contentType = QString::fromLatin1(type);
        m.content = QString::fromUtf8(content);
        return m;
    };
    EXPECT_EQ(imRtcCallChatPreviewLine(message("text", "  hi  ")), u"hi"_qs);
    EXPECT_EQ(imRtcCallChatPreviewLine(message("text", "   ")), u"[空消息]"_qs);
    // For other types than text the content is ignored and the type itself is shown in brackets.
    EXPECT_EQ(imRtcCallChatPreviewLine(message("image", "{\"url\":\"x\"}")), u"[image]"_qs);
    EXPECT_EQ(imRtcCallChatPreviewLine(message("call_log", "{}")), u"[call_log]"_qs);
}

TEST(ImGroupCallPicker, CandidatesLeaveOutMeTheInactiveTheInvalidAndTheInvited)
{
    const auto member = [](qint64 id, bool active = true) {
        ImGroupMember m;
        m.userId = id;
        m.membershipActive = active;
        return m;
    };
    // Each member left out has one reason: 0 and -3 are no valid ids, 1001 is the user, 7 is
    // inactive and 9 was already invited.
    const QList<ImGroupMember> members{member(5), member(0), member(-3), member(1001), member(7, false), member(9), member(4)};
    QList<qint64> ids;
    for (const ImGroupMember &m : imGroupCallPickerCandidates(members, 1001, {9}))
        ids.append(m.userId);
    // 5 stays before 4: the candidates keep the order of the member list and are not sorted.
    EXPECT_EQ(ids, (QList<qint64>{5, 4}));
    EXPECT_TRUE(imGroupCallPickerCandidates({member(1001)}, 1001, {}).isEmpty());
}

} // namespace

#include "features/im/call_screen/im_voice_call_peer_panel.h"
#include "voice_panel_sight.h"

#include <QTest>

namespace {

using velmora::testing::voiceRingDrawn;
using velmora::testing::voiceWaveMoves;

// One panel goes through all the states in turn, so every setInputs() also has to clear what the
// state before it had shown.
TEST(ImVoiceCallPeerPanel, ShowsThePlateWithoutAPictureAndCallingOverConnected)
{
    VoiceCallPeerPanel panel;
    panel.resize(360, 640);
    panel.show();
    const auto shown = [&](const char *name) {
        QWidget *widget = panel.findChild<QWidget *>(QString::fromLatin1(name));
        return widget && widget->isVisibleTo(&panel);
    };
    // A name or picture address of spaces counts as missing, so the plate is shown without trying
    // to load anything.
    panel.setInputs({.name = u"  "_qs, .avatarUrl = u" "_qs, .calling = false, .connected = false, .oneToOne = true});
    EXPECT_TRUE(shown("imVoicePanelPlate"));
    EXPECT_TRUE(shown("imVoicePanelConnecting"));

    // A picture that cannot be had leaves the plate once its loading has failed.
    panel.setInputs({.name = u"bob"_qs, .avatarUrl = u"http://127.0.0.1:9/avatar.png"_qs, .oneToOne = false});
    // The load fails in its own time, hence a wait of up to ten seconds.
    EXPECT_TRUE(QTest::qWaitFor([&] { return shown("imVoicePanelPlate"); }, 10000));
    EXPECT_FALSE(shown("imVoicePanelAvatar"));

    // Calling wins over connected: no wave and no ring.
    panel.setInputs({.name = u"bob"_qs, .calling = true, .connected = true});
    EXPECT_TRUE(shown("imVoicePanelCalling"));
    EXPECT_FALSE(shown("imVoicePanelConnected"));
    EXPECT_FALSE(voiceRingDrawn(&panel));
    // Fields left out of the braces take their defaults, so each call replaces the inputs as a
    // whole, the picture address included.
    panel.setInputs({.name = u"bob"_qs, .calling = false, .connected = true});
    EXPECT_TRUE(voiceWaveMoves(&panel));
    EXPECT_TRUE(voiceRingDrawn(&panel));
    panel.setInputs({.name = u"bob"_qs, .calling = false, .connected = false});
    EXPECT_FALSE(shown("imVoicePanelConnected"));
    EXPECT_TRUE(shown("imVoicePanelConnecting"));
    EXPECT_FALSE(voiceRingDrawn(&panel));
}

} // namespace
