#pragma once

// What every part of one meeting page's controller works for: the state container, the route's record,
// the page's hooks, whether the page is shown, the meeting's media connection once made, the elapsed
// time and the flow log. MeetingRoomController owns it; its parts (the room state, the switches, the
// renderers, the stage binding, the start-up and the endings) share it and tell changed() through it.

#include "features/meeting/application/room/meeting_room_hooks.h"
#include "features/meeting/data/meeting_repository.h"

#include "core/async/deferral.h"
#include "core/navigation/route_args/meeting_route_args.h"

#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <initializer_list>
#include <memory>
#include <utility>

namespace velmora::async {
class Timer;
}
namespace velmora::state {
class ProviderContainer;
}
namespace velmora::meeting {

class MeetingRoomPeer;

class MeetingRoomContext : public QObject
{
    Q_OBJECT
public:
    MeetingRoomContext(state::ProviderContainer &container, MeetingInCallRouteArgs args, MeetingRoomHooks hooks);
    ~MeetingRoomContext() override;

    state::ProviderContainer &container() const { return m_container; }
    const MeetingInCallRouteArgs &args() const { return m_args; }
    qint64 roomId() const { return m_args.roomId; }
    const MeetingRoomHooks &hooks() const { return m_hooks; }
    MeetingRepository repository() const;
    // The signed-in user's id, read at each use; 0 without a profile.
    qint64 me() const;

    // Shown from creation until the page's end; nothing reaches the page afterwards.
    bool pageShown() const { return m_pageShown; }
    // The page has gone: the duration stops.
    void pageEnded();

    // The meeting's media connection, from its creation in the start-up until the media are released.
    const std::shared_ptr<MeetingRoomPeer> &peer() const { return m_peer; }
    void setPeer(std::shared_ptr<MeetingRoomPeer> peer) { m_peer = std::move(peer); }
    // The peer connected.
    bool rtcReady() const { return _rtcReady; }
    void setRtcReady(bool ready) { _rtcReady = ready; }

    // Seconds since the page was created, counted while it is shown.
    int elapsedSeconds() const { return _elapsedSeconds; }

    // The controller while it lives: held by an ending that must finish after the page has gone.
    void setOwner(std::weak_ptr<void> owner) { m_owner = std::move(owner); }
    std::shared_ptr<void> keepOwner() const { return m_owner.lock(); }

    // Asks the page to paint again: changed() once on the next turn however often asked in this one.
    void requestRebuild() { m_rebuild.request(); }
    // A short notice while the page is shown.
    void notice(const QString &text) const;
    // "[velmorax] [meeting_in_call] flow#<n> <event> key=value ...", numbered from 1 per page.
    void logFlow(const QString &event, std::initializer_list<std::pair<QString, QString>> extra = {});
    // A timer of the time source, started, whose timeouts reach `onTimeout` while this context lives.
    std::unique_ptr<async::Timer> makeTimer(std::chrono::milliseconds interval, bool singleShot,
                                            std::function<void()> onTimeout);

Q_SIGNALS:
    void changed();

private:
    state::ProviderContainer &m_container;
    const MeetingInCallRouteArgs m_args;
    const MeetingRoomHooks m_hooks;
    bool m_pageShown = true;
    std::shared_ptr<MeetingRoomPeer> m_peer;
    bool _rtcReady = false;
    std::weak_ptr<void> m_owner;
    int _elapsedSeconds = 0;
    std::unique_ptr<async::Timer> _durationTicker;
    int _flowSeq = 0;
    async::DeferredOnce m_rebuild{this, [this] { Q_EMIT changed(); }};
};

// "true" or "false", as the flow log writes a flag.
QString meetingFlowFlag(bool value);

} // namespace velmora::meeting
