#pragma once

// What the in-meeting top bar is drawn from: the controller's state as the page reads it, so that the
// page and whoever checks the page's lines read one value.

#include "features/meeting/in_call/meeting_top_bar_lines.h"

namespace velmora::meeting {

class MeetingRoomController;

// The controller's phase, failure, room and members, with the stage's `tileCount` tiles.
MeetingTopBarInput meetingTopBarInput(const MeetingRoomController &controller, int tileCount);

} // namespace velmora::meeting
