// The control bar's buttons as tables: the order and glyphs per meeting kind and switch state, the
// chat badge, and the width of the button row at the 900 boundary.

#include "features/meeting/in_call/controls/meeting_control_buttons.h"

#include "design_system/components/app_bottom_nav_bar.h"
#include "support/active_language.h"

#include <gtest/gtest.h>

namespace velmora::meeting::meeting_control_buttons_test {
namespace {

using namespace Qt::StringLiterals;
using design::Icon;
using enum MeetingControl;

// Keeps the order of the bar, so comparing the result with a literal list checks the sequence of
// the buttons as well as which ones are there.
QList<MeetingControl> controlsOf(const QList<MeetingControlButton> &buttons)
{
    QList<MeetingControl> controls;
    for (const MeetingControlButton &button : buttons)
        controls.append(button.control);
    return controls;
}

QStringList labelsOf(const QList<MeetingControlButton> &buttons)
{
    QStringList labels;
    for (const MeetingControlButton &button : buttons)
        labels.append(button.label);
    return labels;
}

// The reference points into the caller's list, so that list must outlive it: keep the list in a
// named variable, or finish with the button in the same expression that built the list.
const MeetingControlButton &buttonOf(const QList<MeetingControlButton> &buttons, MeetingControl control)
{
    for (const MeetingControlButton &button : buttons) {
        if (button.control == control)
            return button;
    }
    // A missing control throws rather than returning a made-up button, so the test fails at once,
    // since GoogleTest reports an uncaught exception as a failure.
    throw std::out_of_range("no such control");
}

TEST(MeetingControlButtonsTest, AVideoMeetingHasNineButtonsAndAnAudioMeetingEightWithoutVideo)
{
    testing::ActiveLanguage english{"en-US"};
    const auto video = meetingControlButtons({.callMode = MeetingCallMode::video});
    EXPECT_EQ(labelsOf(video),
              (QStringList{u"Mic"_s, u"Video"_s, u"Speaker"_s, u"Share"_s, u"Members"_s, u"Invite"_s, u"Chat"_s,
                           u"More"_s, u"Leave"_s}));
    // The camera is switched on here to show that the meeting kind alone drops the video button,
    // whatever the camera switch says.
    const auto audio = meetingControlButtons({.callMode = MeetingCallMode::audio, .camOn = true});
    EXPECT_EQ(controlsOf(audio), (QList<MeetingControl>{mic, speaker, share, members, invite, chat, more, leave}));
    EXPECT_EQ(labelsOf(audio), (QStringList{u"Mic"_s, u"Speaker"_s, u"Share"_s, u"Members"_s, u"Invite"_s, u"Chat"_s,
                                            u"More"_s, u"Leave"_s}));

    // The labels expected below are the Chinese ones, so this has to come after the English
    // checks; both language objects then live until the test ends.
    testing::ActiveLanguage chinese{"zh-CN"};
    EXPECT_EQ(labelsOf(meetingControlButtons({.callMode = MeetingCallMode::video})),
              (QStringList{u"静音"_s, u"视频"_s, u"扬声器"_s, u"共享"_s, u"成员"_s, u"邀请"_s, u"聊天"_s, u"更多"_s,
                           u"结束"_s}));
}

TEST(MeetingControlButtonsTest, SwitchesShowTheirStateInGlyphAndCircleAndOnlyLeaveIsDanger)
{
    testing::ActiveLanguage chinese{"zh-CN"};
    struct Case
    {
        MeetingControlBarState state;
        MeetingControl control;
        Icon icon;
        bool active;
    };
    // Each state names only the switch under test and leaves the rest, the meeting kind included,
    // at their defaults. The video rows therefore need a default kind that has a video button, or
    // the lookup throws. Chat keeps one glyph open or closed, so only its active flag tells the
    // two apart.
    const Case cases[] = {
        {{.micOn = true}, mic, Icon::mic, true},
        {{.micOn = false}, mic, Icon::micOff, false},
        {{.camOn = true}, video, Icon::videocam, true},
        {{.camOn = false}, video, Icon::videocamOff, false},
        {{.speakerOn = true}, speaker, Icon::volumeUp, true},
        {{.speakerOn = false}, speaker, Icon::hearingDisabled, false},
        {{.chatPanelOpen = true}, chat, Icon::chatBubbleOutline, true},
        {{.chatPanelOpen = false}, chat, Icon::chatBubbleOutline, false},
        {{}, share, Icon::screenShare, true},
        {{}, members, Icon::groupsOutlined, true},
        {{}, invite, Icon::personAdd, true},
        {{}, more, Icon::moreHoriz, true},
        {{}, leave, Icon::callEnd, true},
    };
    for (const Case &c : cases) {
        // The trace names the control but not its switch state, so the on and off rows of one
        // control read alike in a failure.
        SCOPED_TRACE(meetingControlName(c.control).toStdString());
        const auto buttons = meetingControlButtons(c.state);
        const MeetingControlButton &button = buttonOf(buttons, c.control);
        EXPECT_EQ(button.icon, c.icon);
        EXPECT_EQ(button.active, c.active);
        EXPECT_EQ(button.danger, c.control == leave);
    }
    // The mic's Chinese label says "mute" whichever way the switch stands.
    EXPECT_EQ(buttonOf(meetingControlButtons({.micOn = true}), mic).label, u"静音"_s);
    EXPECT_EQ(buttonOf(meetingControlButtons({.micOn = false}), mic).label, u"静音"_s);
}

TEST(MeetingControlButtonsTest, TheChatBadgeCountsUnreadOnlyWhileThePanelIsClosed)
{
    struct Case
    {
        int unread;
        bool panelOpen;
        int badgeCount;
        QString badgeText;
    };
    // The count itself is not capped, only its text: 100 unread stays 100 but reads "99+", while
    // 99 still reads "99". An open panel turns 42 into 0, and a negative count also comes out as 0
    // with no text.
    const Case cases[] = {
        {0, false, 0, {}}, {1, false, 1, u"1"_s}, {99, false, 99, u"99"_s}, {100, false, 100, u"99+"_s},
        {250, false, 250, u"99+"_s}, {42, true, 0, {}}, {-3, false, 0, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.unread);
        const auto buttons = meetingControlButtons({.chatPanelOpen = c.panelOpen, .unreadChatCount = c.unread});
        // Checks the whole row, so an unread count that leaked onto another button would fail too.
        for (const MeetingControlButton &button : buttons)
            EXPECT_EQ(button.badgeCount, button.control == chat ? c.badgeCount : 0);
        EXPECT_EQ(design::imUnreadBadgeText(buttonOf(buttons, chat).badgeCount), c.badgeText);
    }
}

TEST(MeetingControlButtonsTest, TheRowIsHeldTo720FromA900WideBar)
{
    // The row fills the bar up to 899, then drops back to 720 at 900, so one more pixel of bar
    // makes the row 179 narrower.
    const std::pair<int, int> cases[] = {{320, 320}, {720, 720}, {899, 899}, {900, 720}, {1400, 720}};
    for (const auto &[available, row] : cases)
        EXPECT_EQ(meetingControlRowWidth(available), row) << available;
}

} // namespace
} // namespace velmora::meeting::meeting_control_buttons_test
