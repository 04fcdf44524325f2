#pragma once

#include "features/meeting/data/meeting_member_row.h"
#include "features/meeting/data/meeting_room.h"

#include <QList>
#include <QString>

#include <optional>

namespace velmora::meeting {

// The own media switches that the host and the mic queue can hold off.
enum class MeetingMediaSwitch { microphone, camera };

// Whether the user `userId` may turn the microphone or camera on under the room's mic queue: yes when
// the room is unknown, the queue is off, the id is below 1, or the user is the host or holds the floor.
bool meetingGuestMayUnmuteOrOpenCam(const std::optional<MeetingRoom> &room, qint64 userId);

// The notice that refuses turning `which` on for the user `me` (0 while nobody is signed in), or none
// when the switch may flip. Turning a switch off is never refused: a member row that lags behind (the
// host muted me, the poll has not caught up with my own switch) must not keep my microphone or camera
// on against my will. Turning on is refused, in this order, when my row (the first with my user id)
// says the host muted that device, or when the mic queue keeps me off the floor.
std::optional<QString> meetingMediaSwitchRefusal(MeetingMediaSwitch which, bool turningOn,
                                                 const std::optional<MeetingRoom> &room,
                                                 const QList<MeetingMemberRow> &memberRows, qint64 me);

} // namespace velmora::meeting
