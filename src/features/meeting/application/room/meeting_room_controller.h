#pragma once

#include "features/meeting/application/room/meeting_room_context.h"
#include "features/meeting/application/room/meeting_room_hooks.h"
#include "features/meeting/application/room/meeting_room_leaving.h"
#include "features/meeting/application/room/meeting_room_recovery.h"
#include "features/meeting/application/room/meeting_room_renderers.h"
#include "features/meeting/application/room/meeting_room_startup.h"
#include "features/meeting/application/room/meeting_room_state.h"
#include "features/meeting/application/room/meeting_room_switches.h"
#include "features/meeting/application/room/meeting_stage_binding.h"
#include "features/meeting/application/room/meeting_stage_tiles.h"
#include "features/meeting/application/meeting_room_events.h"
#include "features/meeting/data/meeting_member_row.h"
#include "features/meeting/data/meeting_room.h"

#include "core/navigation/route_args/meeting_route_args.h"
#include "core/platform/app_lifecycle_state.h"
#include "core/realtime/event_listeners.h"
#include "core/state/consumer_scope.h"
#include "core/webrtc/desktop_capture_source.h"
#include "core/webrtc/video_renderer.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>

namespace velmora::state {
class ProviderContainer;
}
namespace velmora::meeting {

// The in-meeting controller of one meeting page, without widgets of its own, made of parts that each do
// one job and share a MeetingRoomContext (the container, the route's record, the hooks, whether the page
// is shown, the peer):
// - MeetingRoomStartup: the start-up as a list of steps (renderers, room, call, SFU session, consent,
//   permissions, the peer's connection);
// - MeetingRoomState: the room and its members, host flags, the 45 s poll and the polls that room events
//   and the guest's wait start, the unread chat count;
// - MeetingRoomSwitches: the own microphone and camera (the host's mutes and the mic-queue floor) and
//   presenting the own screen;
// - MeetingRoomRenderers and MeetingStageBinding: the stage's tiles, the renderers and the sync of the
//   peer's media into them;
// - MeetingRoomLeaving: the endings, the host's transfer and the page's end;
// - MeetingRoomRecovery: a new SFU session and peer once the peer lost its signalling for good.
// The page creates it, calls start() once it is shown, draws from the getters on changed() and answers
// the dialogs through MeetingRoomHooks. The page's end (pageDisposed()) stops every timer and releases
// the media in the background: the controller keeps itself alive until that release has finished
// (released()). Qt thread only; every timer comes from async::timeSource().
class MeetingRoomController : public QObject, public std::enable_shared_from_this<MeetingRoomController>
{
    Q_OBJECT
public:
    static std::shared_ptr<MeetingRoomController> create(state::ProviderContainer &container,
                                                         MeetingInCallRouteArgs args, MeetingRoomHooks hooks);
    ~MeetingRoomController() override;

    // --- what the page does ---
    // Runs the start-up once (nobody awaits it); the page calls it after its first frame.
    void start();
    // The page has gone for good: timers stop, a waiting start-up is released and the media are released
    // in the background.
    void pageDisposed();
    // The Leave button: the member's leave or the host's choice (transfer, end for everyone).
    void leave();
    // Home and the back action: the main screen opens above the meeting, which keeps running.
    void browseAppWhileMeetingContinues();
    // A main tab picked in the meeting (0 "/", 1 "/matching", 2 "/im", 3 "/meeting", 4 "/evidence"): the
    // host keeps the meeting running underneath; a member leaves it (after confirming) for the tab.
    void selectMainTab(int index);
    // The share sheet's report: the own screen is (no longer) presented.
    void setSharingScreen(bool sharing);
    // The share sheet's start: claims the presenter role on the service, then the peer (when connected)
    // sends `source` in place of the camera, then the sharing flag turns on. When a step fails, the role is
    // given back (whatever that answers) and any capture is released; completes with the failure's text,
    // or none once sharing.
    QCoro::Task<std::optional<QString>> startScreenShare(webrtc::DesktopCaptureSource source);
    // The share sheet's stop: gives up the presenter role, then the peer goes back to the camera (or to no
    // video track) and the sharing flag turns off. The capture stops whatever the service answers, so a
    // refused stop never leaves the screen being sent; completes with the first failure's text, or none.
    QCoro::Task<std::optional<QString>> stopScreenShare();
    // The Mic and Video buttons: turning on is refused with a notice when the host muted that device
    // for me or the mic queue keeps me off the floor (meeting_switch_guard.h); turning off always
    // goes through. The flip is sent to the peer once connected (before, the start-up applies it).
    // False when refused: nothing changed.
    bool toggleMic();
    bool toggleCam();
    // The Speaker button: the remote audio mix plays or goes silent.
    void toggleSpeaker();
    // The chat panel opened (the unread count goes back to 0) or closed.
    void setChatPanelOpen(bool open);
    // The stage's speaker index (for the stage-binding line).
    void setSpeakerIndex(int index);
    // The members whose video the stage shows now: the SFU forwards only their video (MeetingStageBinding).
    void setShownVideo(const QSet<qint64> &userIds);
    // One event of the room (the controller listens to its room itself; tests hand events in too).
    void handleRoomEvent(const MeetingRoomEvent &event);
    // The media diagnostics notice (a long press on the title block).
    void showMediaDiagnostics();
    // After the meeting could not be restored (connectError() says so): tries again at once.
    void rejoin();

    // --- what the page shows ---
    const MeetingInCallRouteArgs &routeArgs() const { return m_context.args(); }
    MeetingCallMode callModeEffective() const { return m_room.callModeEffective(); }
    // The start-up runs, or the meeting is being restored after its peer lost the SFU.
    bool connecting() const;
    // The peer lost its connection to the SFU and the meeting is being restored (not yet given up): the
    // status line says the connection is lost.
    bool restoring() const;
    bool rtcReady() const { return m_context.rtcReady(); }
    // The start-up's failure, or that the meeting could not be restored.
    const std::optional<QString> &connectError() const;
    // The meeting could not be restored: the page offers rejoin().
    bool rejoinOffered() const { return m_recovery.state() == MeetingRestore::failed; }
    bool waitingForHostCall() const { return m_room.waitingForHostCall(); }
    bool isHost() const { return m_room.isHost(); }
    bool isCreatorOrHost() const { return m_room.isCreatorOrHost(); }
    const std::optional<MeetingRoom> &room() const { return m_room.room(); }
    const QList<MeetingMemberRow> &memberRows() const { return m_room.memberRows(); }
    bool micOn() const { return m_switches.micOn(); }
    bool camOn() const { return m_switches.camOn(); }
    bool speakerOn() const { return m_binding.speakerOn(); }
    int elapsedSeconds() const { return m_context.elapsedSeconds(); }
    int unreadChatCount() const { return m_room.unreadChatCount(); }
    bool sharingScreen() const { return m_switches.sharingScreen(); }
    // The stage's tiles (keeps the borrowed streams for the next call).
    QList<MeetingStageTile> stageTiles() { return m_binding.stageTiles(); }
    // The own preview and one renderer per remote user with video; null once released (or destroyed by
    // a view that took them).
    webrtc::VideoRenderer *localRenderer() const { return m_renderers.localRenderer(); }
    webrtc::VideoRenderer *galleryRenderer(qint64 userId) const { return m_renderers.galleryRenderer(userId); }
    QList<qint64> galleryRendererUserIds() const { return m_renderers.galleryRendererUserIds(); }

Q_SIGNALS:
    // Something shown changed; emitted at most once per event-loop turn.
    void changed();
    // The start-up has ended, connected or not (also when it stopped because the page went).
    void startupEnded();
    // The page's end has released the media and the renderers.
    void released();

private:
    MeetingRoomController(state::ProviderContainer &container, MeetingInCallRouteArgs args, MeetingRoomHooks hooks);
    void initialize();
    void didChangeAppLifecycleState(platform::AppLifecycleState state);
    // The peer's media changed (its signalling lost included).
    void mediaChanged();

    MeetingRoomContext m_context; // first: the parts use it until they go
    MeetingRoomState m_room;
    MeetingRoomSwitches m_switches;
    MeetingRoomRenderers m_renderers;
    MeetingStageBinding m_binding;
    MeetingRoomLeaving m_leaving;
    MeetingRoomRecovery m_recovery;
    MeetingRoomStartup m_startup;
    realtime::Registration m_roomEvents;
    state::ConsumerScope m_scope; // last: the subscriptions end first
};

} // namespace velmora::meeting
