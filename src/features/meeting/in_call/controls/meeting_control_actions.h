#pragma once

#include "features/meeting/in_call/controls/meeting_controls_sheet.h"

#include <functional>

class QWidget;

namespace velmora::state {
class ProviderContainer;
}

namespace velmora::meeting {

class MeetingRoomController;

// What the control actions need of the page beyond its controller.
struct MeetingControlActionHooks
{
    // The More sheet's chat entry: docks the chat panel and expands the controls.
    std::function<void()> openChat;
    // The More sheet's layout entry in video meetings: switches the stage between gallery and speaker.
    // Empty: the sheet shows no layout entry.
    std::function<void()> cycleLayout;
    // The Share button: the share options sheet. Empty: the button does nothing.
    std::function<void()> openShareOptions;
};

// The control bar's actions on a meeting page: Mic, Video and Speaker switch through the controller
// (which applies the host's and the floor's guards), Members, Invite and More open their live sheets
// above `page` from the controller's latest room, Share runs the page's hook and Leave the controller's
// leave. Every action looks the page and the controller up again, so a tap that arrives while the page
// goes does nothing.
MeetingControlActions meetingControlActions(QWidget *page, state::ProviderContainer &container,
                                            MeetingRoomController &controller, MeetingControlActionHooks hooks);

} // namespace velmora::meeting
