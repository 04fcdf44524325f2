#pragma once

// A meeting whose media connection lost its session for good (every reopening of the SFU socket failed
// or brought nothing back: after an outage the service has ended that SFU session). The page says so
// instead of "connected"; every 2 s the room is read for its call and a new SFU session is asked for,
// and once the service answers, a new peer connects with the own switches as they are and takes the lost
// one's place. The page says "connected" again only once the new peer's transport has connected; lost
// before that, it is restored again. After 30 tries (a minute) without a peer, the page says the meeting
// could not be restored; rejoin() tries again at once. An ending of the meeting stops the restoring.

#include "features/meeting/application/room/meeting_room_context.h"
#include "features/meeting/application/room/meeting_room_renderers.h"
#include "features/meeting/application/room/meeting_room_state.h"
#include "features/meeting/application/room/meeting_room_switches.h"
#include "features/meeting/application/room/meeting_stage_binding.h"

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
    static constexpr int kTries = 30;

    // `connectOptions` gives the options a new peer connects with (the switches as they are now).
    MeetingRoomRecovery(MeetingRoomContext &context, MeetingRoomState &room, MeetingRoomRenderers &renderers,
                        MeetingStageBinding &binding, std::function<MeetingSfuConnectOptions()> connectOptions);

    MeetingRestore state() const { return m_state; }
    // What the page says once the restoring has failed; none before.
    const std::optional<QString> &failure() const { return m_failure; }
    // The peer's media changed: when it reports its session lost, the restoring starts; a restored peer whose
    // transport connected ends it.
    void follow();
    // The page's rejoin after the restoring failed: it starts again at once.
    void rejoin();

private:
    QCoro::Task<> restore(std::shared_ptr<MeetingRoomPeer> lost);
    // One try; true when a new peer has taken the lost one's place.
    QCoro::Task<bool> tryOnce(std::shared_ptr<MeetingRoomPeer> lost);
    void setState(MeetingRestore state);

    MeetingRoomContext &m_context;
    MeetingRoomState &m_room;
    MeetingRoomRenderers &m_renderers;
    MeetingStageBinding &m_binding;
    std::function<MeetingSfuConnectOptions()> m_connectOptions;
    MeetingRestore m_state = MeetingRestore::none;
    // A restored peer has taken the lost one's place and its transport has not connected yet.
    bool m_awaitingTransport = false;
    std::optional<QString> m_failure;
};

} // namespace velmora::meeting
