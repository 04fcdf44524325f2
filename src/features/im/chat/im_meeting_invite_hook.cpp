/*
 * Supplies a default hook whose two functions are empty; test before calling.
 */
#include "features/im/chat/im_meeting_invite_hook.h"

namespace velmora::im {

const state::StateProvider<ImMeetingInviteHook> imMeetingInviteHookProvider(
    [](state::Ref) { return ImMeetingInviteHook(); });

} // namespace velmora::im
