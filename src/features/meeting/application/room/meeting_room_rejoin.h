#pragma once

// A member whose connections stayed away long enough is let go by the service: she is no longer a member of
// the room. Back again, she joins it once more with what she joined with (its password kept in the page's
// arguments), and only a refusal of that join (a closed room, a password or an invitation that no longer
// holds) ends the meeting for her: roomGone. Anything else that fails (the service out of reach) is left to
// the caller's next try.

#include "features/meeting/application/room/meeting_room_context.h"
#include "features/meeting/application/room/meeting_room_state.h"

#include "core/webrtc/im_sfu_session.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>

#include <optional>

namespace velmora::meeting {

class MeetingRoomRejoin : public QObject
{
    Q_OBJECT
public:
    MeetingRoomRejoin(MeetingRoomContext &context, MeetingRoomState &room);

    // Joins the room again; true once she is a member again. One join at a time: a call while one is under way
    // answers false and leaves the decision to that one.
    QCoro::Task<bool> joinAgain();
    // A session for the room's call; when the service let her go, she joins again and asks once more. Other
    // failures propagate.
    QCoro::Task<std::optional<webrtc::ImSfuSession>> sessionFor(QString callId);
    // The room has no call: it closed while she was away (roomGone), or it let her go (she joins again), or it
    // has not started one again yet. Other failures of the read propagate.
    QCoro::Task<> checkRoomWithoutCall();

Q_SIGNALS:
    // The room is gone, or it will not take her back.
    void roomGone();

private:
    MeetingRoomContext &m_context;
    MeetingRoomState &m_room;
    bool m_joining = false;
};

} // namespace velmora::meeting
