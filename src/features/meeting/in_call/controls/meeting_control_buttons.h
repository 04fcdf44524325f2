#pragma once

// What the in-meeting control bar shows, worked out without widgets: its buttons left to right with
// their glyphs, labels, states and badges, and the width its row may take.

#include "core/navigation/route_args/meeting_route_args.h"
#include "design_system/utils/icons.h"

#include <QList>
#include <QString>

namespace velmora::meeting {

// The bar's controls, in the order they stand.
enum class MeetingControl { mic, video, speaker, share, members, invite, chat, more, leave };

// The page state the bar reads.
struct MeetingControlBarState
{
    MeetingCallMode callMode = MeetingCallMode::video; // the effective call mode
    bool micOn = false;
    bool camOn = false;
    bool speakerOn = true;
    bool chatPanelOpen = false;
    int unreadChatCount = 0;
};

// One circular button: active buttons stand out on a dark circle with a white glyph; the danger one is
// red. The badge is drawn when the count is above 0.
struct MeetingControlButton
{
    MeetingControl control;
    design::Icon icon;
    QString label;
    bool active = false;
    bool danger = false;
    int badgeCount = 0;

    friend bool operator==(const MeetingControlButton &, const MeetingControlButton &) = default;
};

// Mic, Video (video meetings only), Speaker, Share, Members, Invite, Chat, More, Leave. The Chinese mic
// label is "静音" in both states. No button is ever disabled: the actions apply their own guards.
QList<MeetingControlButton> meetingControlButtons(const MeetingControlBarState &state);

// The stable object name of a control's button ("meetingControl:mic", ...).
QString meetingControlName(MeetingControl control);

// The width of the button row in a bar `available` wide: at most 720 from a 900-wide bar on, else all
// of it (the row scrolls sideways when its buttons need more).
int meetingControlRowWidth(int available);

} // namespace velmora::meeting
