#pragma once

// A meeting whose media connection lost its session for good (every reopening of the SFU socket failed
// or brought nothing back: after an outage the service has ended that SFU session). The page says so
// instead of "connected"; the room is read for its call and a new SFU session is asked for, and once the
// service answers, a new peer connects with the own switches as they are and takes the lost one's place.
// The restore is done only once media flow on the new peer's connection (or, where the SFU announces none,
// once it is connected and the SFU answers on it): until then the page goes on saying the connection is
// lost. A try that brings no peer (the service refuses, the peer's socket never opens) is followed by the
// next 2 s later; a new peer that loses its session before its media flow, by the next at once. A minute
// after the restoring began without media flowing, the page says the meeting could not be restored (a new
// peer still connecting stays, unheeded); rejoin() begins again at once. An ending of the meeting stops
// the restoring.
// A member whose connection was away long enough is let go by the service (no longer a member): asked for a
// session, or told by a read of the room, she joins it again (MeetingRoomRejoin). With her connection up, a
// read that finds her no member means she was taken out: roomGone.

#include "features/meeting/application/room/meeting_room_context.h"
#include "features/meeting/application/room/meeting_room_rejoin.h"
#include "features/meeting/application/room/meeting_room_renderers.h"
#include "features/meeting/application/room/meeting_room_state.h"
#include "features/meeting/application/room/meeting_room_switches.h"
#include "features/meeting/application/room/meeting_stage_binding.h"

#include "core/async/single_shot_timer.h"

#include <QCoro/QCoroTask>
#include <QObject>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace velmora::meeting {

class MeetingRoomPeer;
struct MeetingSfuConnectOptions;

enum class MeetingRestore { none, restoring, failed };

class MeetingRoomRecovery : public QObject
{
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kRetrySpacing{2000};
    static constexpr std::chrono::milliseconds kGiveUpAfter{60000};

    // `connectOptions` gives the options a new peer connects with (the switches as they are now).
    MeetingRoomRecovery(MeetingRoomContext &context, MeetingRoomState &room, MeetingRoomRenderers &renderers,
                        MeetingStageBinding &binding, std::function<MeetingSfuConnectOptions()> connectOptions);

    MeetingRestore state() const { return m_state; }
    // What the page says once the restoring has failed; none before.
    const std::optional<QString> &failure() const { return m_failure; }
    // The peer's media changed: when it reports its session lost, the restoring starts; a new peer whose media
    // flow ends it, one that lost its session meanwhile is followed by the next try.
    void follow();
    // The page's rejoin after the restoring failed: it starts again at once.
    void rejoin();
    // A read of the room found her no longer a member.
    void membershipLost();

Q_SIGNALS:
    // The meeting is over for her: the room is gone, or it will not take her back.
    void roomGone();

private:
    // A restoring from its start: the minute counts from now.
    void begin(const std::shared_ptr<MeetingRoomPeer> &lost);
    // Tries until a new peer takes the lost one's place, or the minute is over.
    QCoro::Task<> restore(std::shared_ptr<MeetingRoomPeer> lost, quint64 generation);
    // One try; true when a new peer has taken the lost one's place.
    QCoro::Task<bool> tryOnce(std::shared_ptr<MeetingRoomPeer> lost, quint64 generation);
    void restored();
    void fail();
    void setState(MeetingRestore state);

    MeetingRoomContext &m_context;
    MeetingRoomState &m_room;
    MeetingRoomRenderers &m_renderers;
    MeetingStageBinding &m_binding;
    std::function<MeetingSfuConnectOptions()> m_connectOptions;
    MeetingRestore m_state = MeetingRestore::none;
    // Raised by every beginning: the tries of an earlier restoring find themselves outdated.
    quint64 m_generation = 0;
    qint64 m_beganMs = 0;
    int m_attempt = 0;
    // A new peer has taken the lost one's place and its media do not flow yet.
    bool m_awaitingMedia = false;
    // The rest of the minute while a new peer connects.
    async::SingleShotTimer m_giveUp;
    MeetingRoomRejoin m_rejoin;
    std::optional<QString> m_failure;
};

} // namespace velmora::meeting
