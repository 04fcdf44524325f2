// The top bar's lines per phase of the meeting, the duration and the presenter's line.

#include "features/meeting/in_call/meeting_top_bar_lines.h"

#include "support/active_language.h"

#include <gtest/gtest.h>

namespace velmora::meeting {
namespace {

using namespace Qt::StringLiterals;

// Only the id and the name are set. An empty name gives the row for which the presenter's line
// falls back to "#8".
MeetingMemberRow member(qint64 userId, const QString &fullName)
{
    MeetingMemberRow row;
    row.userId = userId;
    row.fullName = fullName;
    return row;
}

// A userId of 0 stands for nobody presenting. The id 42 is the same as the roomId in the count
// test's input, where it shows as "Room #42".
MeetingRoom roomPresentedBy(qint64 userId, bool recording = false)
{
    MeetingRoom room;
    room.id = 42;
    room.presentingUserId = userId;
    room.recordingActive = recording;
    return room;
}

TEST(MeetingTopBarLinesTest, DurationKeepsTwoDigitsAndDoesNotWrapTheMinutes)
{
    // Hours are not split off: 3725 is 62 * 60 + 5, so it reads 62:05, and 6000 s needs three
    // minute digits. A negative duration is shown as zero.
    const std::pair<int, const char16_t *> cases[] = {
        {0, u"00:00"}, {59, u"00:59"}, {60, u"01:00"}, {3725, u"62:05"}, {6000, u"100:00"}, {-3, u"00:00"}};
    for (const auto &[seconds, text] : cases)
        EXPECT_EQ(meetingDurationText(seconds), QString::fromUtf16(text)) << seconds;
}

TEST(MeetingTopBarLinesTest, StatusAndNetworkLabelFollowThePhase)
{
    velmora::testing::ActiveLanguage language("en");
    struct Case
    {
        // Printed with a failed expectation only, to tell which case it was.
        const char *phase;
        MeetingTopBarInput input;
        QString status;
        bool networkShown;
        // Defaults to false, so only the case that offers a rejoin names it.
        bool rejoinShown = false;
    };
    // The cases pin which state wins: waiting for the host over plain connecting, and restoring
    // over the connecting flag whichever way that is set. Only the connected case shows the
    // network label and the duration, 61 s as 01:01.
    const Case cases[] = {
        {"connecting", {.connecting = true}, u"正在连接…"_s, false},
        {"waiting for the host", {.connecting = true, .waitingForHostCall = true}, u"等待主持人进入会议并开始通话…"_s, false},
        {"connected", {.connecting = false, .elapsedSeconds = 61}, u"Connected (demo · secure transport) · 01:01"_s, true},
        {"restoring", {.connecting = true, .restoring = true, .elapsedSeconds = 61}, u"Connection lost, reconnecting…"_s,
         false},
        {"restoring while flagged connected", {.connecting = false, .restoring = true}, u"Connection lost, reconnecting…"_s,
         false},
        {"failed", {.connecting = false, .connectError = u"no route"_s}, u"连接异常"_s, false},
        {"not restored", {.connecting = false, .connectError = u"lost"_s, .rejoinOffered = true}, u"连接异常"_s, false,
         true},
    };
    for (const Case &c : cases) {
        const MeetingTopBarLines lines = meetingTopBarLines(c.input);
        EXPECT_EQ(lines.status, c.status) << c.phase;
        EXPECT_EQ(lines.networkShown, c.networkShown) << c.phase;
        // Only the presence of the error is compared here, not its text.
        EXPECT_EQ(lines.error.has_value(), c.input.connectError.has_value()) << c.phase;
        EXPECT_EQ(lines.rejoinShown, c.rejoinShown) << c.phase;
    }
    language.use("zh");
    EXPECT_EQ(meetingTopBarLines({.connecting = false, .elapsedSeconds = 59}).status, u"已连接（演示 · 加密通道） · 00:59"_s);
    EXPECT_EQ(meetingTopBarLines({.restoring = true}).status, u"连接已中断，正在恢复…"_s);
}

TEST(MeetingTopBarLinesTest, CountMeetingLineRecordingAndPresenter)
{
    velmora::testing::ActiveLanguage language("en");
    // The tile count of 3 differs from the two member rows on purpose, so "3 in meeting" can only
    // come from the tiles.
    MeetingTopBarInput input{.connecting = false, .tileCount = 3, .room = roomPresentedBy(7, true),
                             .memberRows = {member(7, u"Bob"_s), member(8, QString())}, .roomId = 42,
                             .meetingNumber = u"123456789"_s};
    MeetingTopBarLines lines = meetingTopBarLines(input);
    EXPECT_EQ(lines.count, u"3 in meeting"_s);
    EXPECT_EQ(lines.meetingLine, u"ID 123456789"_s);
    EXPECT_TRUE(lines.recording);
    EXPECT_EQ(lines.presenter, u"Bob is sharing screen"_s);

    // Without a meeting number the line falls back to the room id.
    input.meetingNumber.clear();
    input.room = roomPresentedBy(8);
    lines = meetingTopBarLines(input);
    EXPECT_EQ(lines.meetingLine, u"Room #42"_s);
    EXPECT_FALSE(lines.recording);
    EXPECT_EQ(lines.presenter, u"#8 is sharing screen"_s) << "a row without a name";

    // A presenter with no row is "User <id>", also before the Chinese text.
    language.use("zh");
    input.room = roomPresentedBy(99);
    lines = meetingTopBarLines(input);
    EXPECT_EQ(lines.presenter, u"User 99 正在共享屏幕"_s);
    EXPECT_EQ(lines.count, u"3 人在会议中"_s);

    // Two ways to have no presenter: a room whose presenting id is 0, and no room at all. Both
    // give no line rather than an empty one.
    input.room = roomPresentedBy(0);
    EXPECT_EQ(meetingTopBarLines(input).presenter, std::nullopt);
    input.room.reset();
    EXPECT_EQ(meetingTopBarLines(input).presenter, std::nullopt);
}

} // namespace
} // namespace velmora::meeting
