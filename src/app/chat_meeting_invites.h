#pragma once

// The conversation screen's meeting join button, answered by the meeting feature: a text holds an
// invitation when it holds a meeting invite link, and the button opens the invite landing with the
// link's meeting number and room id and the meeting password written in the same text.

#include "features/im/chat/im_meeting_invite_hook.h"

namespace velmora::app {

im::ImMeetingInviteHook chatMeetingInvites();

} // namespace velmora::app
