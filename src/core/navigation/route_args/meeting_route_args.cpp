/*
 * Builds the texts, default record and page key that the meeting routes use.
 */
#include "core/navigation/route_args/meeting_route_args.h"

namespace velmora::meeting {

QString meetingCallModeName(MeetingCallMode mode)
{
    return mode == MeetingCallMode::audio ? QStringLiteral("audio") : QStringLiteral("video");
}

QString meetingCallModeText(MeetingCallMode mode)
{
    return QStringLiteral("MeetingCallMode.") + meetingCallModeName(mode);
}

MeetingEndedRouteArgs MeetingEndedRouteArgs::defaultRecord()
{
    MeetingEndedRouteArgs record;
    record.roomCode = QStringLiteral("-");
    return record;
}

QString MeetingInCallRouteArgs::pageKey() const
{
    // Room 7 joined at 1000 gives "meeting_in_call_7_1000"; openings with joinedAtMs 0 share one
    // key per room.
    return QStringLiteral("meeting_in_call_%1_%2").arg(roomId).arg(joinedAtMs);
}

} // namespace velmora::meeting
