/*
 * Takes a snapshot of the room controller's state as a plain value, so a later change needs a new
 * call. The room id and the number text come from the route's arguments, and the tile count from
 * the caller.
 */
#include "features/meeting/in_call/meeting_top_bar_input.h"

#include "features/meeting/application/room/meeting_room_controller.h"

namespace velmora::meeting {

MeetingTopBarInput meetingTopBarInput(const MeetingRoomController &controller, int tileCount)
{
    const MeetingInCallRouteArgs &args = controller.routeArgs();
    return {.connecting = controller.connecting(),
            .waitingForHostCall = controller.waitingForHostCall(),
            .restoring = controller.restoring(),
            .connectError = controller.connectError(),
            .rejoinOffered = controller.rejoinOffered(),
            .elapsedSeconds = controller.elapsedSeconds(),
            .tileCount = tileCount,
            .room = controller.room(),
            .memberRows = controller.memberRows(),
            .roomId = args.roomId,
            .meetingNumber = args.roomCode};
}

} // namespace velmora::meeting
