#pragma once

#include "features/meeting/application/room/meeting_room_hooks.h"
#include "features/meeting/application/room/meeting_stage_tiles.h"
#include "features/meeting/application/room/meeting_switch_guard.h"
#include "features/meeting/application/meeting_room_events.h"
#include "features/meeting/data/meeting_member_row.h"
#include "features/meeting/data/meeting_members_snapshot.h"
#include "features/meeting/data/meeting_room.h"

#include "core/navigation/route_args/meeting_route_args.h"
#include "core/platform/app_lifecycle_state.h"
#include "core/platform/permissions_plugin.h"
#include "core/realtime/event_listeners.h"
#include "core/state/consumer_scope.h"
#include "core/webrtc/desktop_capture_source.h"
#include "core/webrtc/media_stream.h"
#include "core/webrtc/video_renderer.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

#include <chrono>
#include <exception>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace velmora::async {
class Timer;
template<typename T>
class OneShotResult;
}
namespace velmora::state {
class ProviderContainer;
}
namespace velmora::meeting {

class MeetingRoomPeer;
class MeetingRepository;

// The in-meeting controller of one meeting page, without widgets of its own: it starts the meeting's
// media (room, call, SFU session, consent, peer), keeps the room's state current (a 45 s poll and the
// room events, the host's mutes and the mic-queue floor on the own toggles), turns the members and the
// remote streams into stage tiles with a video renderer per remote user, and leaves, hands the host role
// over or ends the meeting. The page creates it, calls start() once it is shown, draws from the getters
// on changed() and answers the dialogs through MeetingRoomHooks.
//
// The page's end (pageDisposed()) stops every timer and releases the media in the background: the
// controller keeps itself alive until that release has finished. A member still in the meeting at that
// point (the user signed out) is taken out of the room with a best-effort leave request that outlives the
// page; closing the window releases the media and sends that leave before the window goes
// (navigation::WindowCloseTasks). Qt thread only; every timer comes from async::timeSource().
class MeetingRoomController : public QObject, public std::enable_shared_from_this<MeetingRoomController>
{
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kDurationTick{1000};
    static constexpr std::chrono::milliseconds kRoomPollPeriod{45000};
    static constexpr std::chrono::milliseconds kGuestPollPeriod{8000};
    static constexpr std::chrono::milliseconds kGuestWaitLimit{120000};
    static constexpr std::chrono::milliseconds kUiSyncSpacing{16};
    static constexpr std::chrono::milliseconds kFirstFrameWatchdog{3000};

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
    // One event of the room (the controller listens to its room itself; tests hand events in too).
    void handleRoomEvent(const MeetingRoomEvent &event);
    // The media diagnostics notice (a long press on the title block).
    void showMediaDiagnostics();

    // --- what the page shows ---
    const MeetingInCallRouteArgs &routeArgs() const { return m_args; }
    MeetingCallMode callModeEffective() const;
    bool connecting() const { return _connecting; }
    bool rtcReady() const { return _rtcReady; }
    const std::optional<QString> &connectError() const { return _connectError; }
    bool waitingForHostCall() const { return _waitingForHostCall; }
    bool isHost() const { return _isHost; }
    bool isCreatorOrHost() const { return _isCreatorOrHost; }
    const std::optional<MeetingRoom> &room() const { return _room; }
    const QList<MeetingMemberRow> &memberRows() const { return _memberRows; }
    bool micOn() const { return _micOn; }
    bool camOn() const { return _camOn; }
    bool speakerOn() const { return _speakerOn; }
    const QSet<qint64> &speakingUserIds() const { return _speakingUserIds; }
    int elapsedSeconds() const { return _elapsedSeconds; }
    int unreadChatCount() const { return _unreadChatCount; }
    bool sharingScreen() const { return _sharingScreen; }
    // The next share opens the shared screen expanded (presenting stopped since the last one).
    bool presenterExpanded() const { return m_presenterExpanded; }
    bool pageShown() const { return m_pageShown; }
    // The status line: "正在连接…", the guest's wait, the connected text with the elapsed time, or
    // "连接异常" with the failure on a line of its own.
    QString statusText() const;
    // The stage's tiles (keeps the borrowed streams for the next call).
    QList<MeetingStageTile> stageTiles();
    // The own preview, the remote audio mix and one renderer per remote user with video; null once
    // released (or destroyed by a view that took them).
    webrtc::VideoRenderer *localRenderer() const { return _localRenderer; }
    webrtc::VideoRenderer *remoteMixRenderer() const { return _remoteMixRenderer; }
    webrtc::VideoRenderer *galleryRenderer(qint64 userId) const;
    QList<qint64> galleryRendererUserIds() const { return _galleryRenderers.keys(); }

    // For the tests and diagnostics.
    MeetingRoomPeer *peer() const { return _sfuPeer.get(); }
    bool endedNavigationTaken() const { return _endedNavigationTaken; }
    bool roomPollRunning() const;
    int uiSyncPasses() const { return m_uiSyncPasses; }
    bool mediaReleased() const { return m_mediaReleased; }

Q_SIGNALS:
    // Something shown changed; emitted at most once per event-loop turn.
    void changed();
    // The start-up has ended, connected or not (also when it stopped because the page went).
    void startupEnded();
    // The page's end has released the media and the renderers.
    void released();

private:
    struct MediaDisposal;

    MeetingRoomController(state::ProviderContainer &container, MeetingInCallRouteArgs args, MeetingRoomHooks hooks);
    void initialize();
    void requestRebuild();
    qint64 me() const;
    MeetingRepository repository() const;
    std::unique_ptr<async::Timer> makeTimer(std::chrono::milliseconds interval, bool singleShot,
                                            std::function<void()> onTimeout);
    void _logMeetingFlow(const QString &event, std::initializer_list<std::pair<QString, QString>> extra = {});
    void didChangeAppLifecycleState(platform::AppLifecycleState state);

    // Start-up (meeting_room_startup.cpp).
    QCoro::Task<> _bootstrapMeetingRtc();
    QCoro::Task<> _prepareRtcPreview();
    QCoro::Task<QString> _waitForHostCallId();
    void applyRoom(const MeetingRoom &room, const std::optional<QList<MeetingMemberRow>> &members);
    void onSpeaking(const QSet<qint64> &userIds);
    void failStartup(const QString &text);
    QCoro::Task<> declineConsent();
    // Asks for the device behind a toggle that is on; a refusal turns the toggle off. False when the page
    // went meanwhile.
    QCoro::Task<bool> askDevicePermission(platform::Permission permission, QString flowEvent,
                                          bool MeetingRoomController::*toggle);

    // Room state (meeting_room_sync.cpp).
    void _startRoomPoll();
    void stopRoomPoll();
    QCoro::Task<> _pollRoomLive(bool skipLocalSfuSenderResync = false);
    void pollInBackground(bool skipLocalSfuSenderResync = false);
    void applyPoll(const MeetingRoom &fetched, const MeetingMembersSnapshot &snapshot, bool skipLocalSfuSenderResync);
    void _notifyActiveCallIdIfWaiting(const MeetingRoom &room);
    QCoro::Task<> _onPollRoomMembershipRevoked();
    QCoro::Task<> stopCaptureAfterHostClearedShare();

    // The own switches (meeting_room_switches.cpp).
    bool toggleMediaSwitch(MeetingMediaSwitch which);

    // Tiles and binding (meeting_room_binding.cpp).
    MeetingStageInput stageInput() const;
    void _onSfuTracksChanged();
    void _queueSfuUiSync(bool forceSetState = false);
    QCoro::Task<> runUiSyncLoop();
    bool _syncRemoteMedia();
    QCoro::Task<bool> _syncGalleryRemoteVideoTiles();
    QCoro::Task<> _syncGalleryRemoteVideoTilesAndRefresh();
    QCoro::Task<> refreshRemoteVideo();
    void _scheduleRemoteFirstFrameWatchdog(webrtc::VideoRenderer *renderer, const webrtc::MediaStreamPtr &stream,
                                           qint64 userId);
    void _cancelRemoteFirstFrameWatchdog(qint64 userId);
    void onFirstFrameWatchdog(async::Timer *timer, QPointer<webrtc::VideoRenderer> renderer,
                              webrtc::MediaStreamPtr stream, qint64 userId);
    void _nudgeGalleryVideoRebind();
    void _logStageBindingIfChanged();
    QCoro::Task<webrtc::VideoRenderer *> makeRenderer();

    // Leaving, transfer and ending (meeting_room_leaving.cpp).
    QCoro::Task<> _leaveAsMember();
    QCoro::Task<> _leaveAsHost();
    QCoro::Task<> transferHost();
    QCoro::Task<> dismissRoom();
    QCoro::Task<> _leaveMemberAndGoToMainTab(QString location);
    bool _takeMeetingEndedNavigationLock();
    void _navigateToMeetingEnded();
    void replaceWithEnded(bool endedForEveryone, bool endedByHost);
    QCoro::Task<> _onMeetingClosedFromWs();
    QCoro::Task<> _stopScreenShareOnLeave();
    // What every ending does first: the poll stops, the own share ends, the media are released.
    QCoro::Task<> stopSharingAndReleaseMedia();
    // ... and then the leave request, whose failure is ignored.
    QCoro::Task<> releaseMediaAndLeaveRoom();
    QCoro::Task<> _disposeMeetingMedia();
    QCoro::Task<> _disposeMeetingMediaOnce();
    void _disposeGalleryRemoteRenderers();
    void resetSyncBookkeeping();
    QCoro::Task<> releaseAfterPage();
    void sendLeaveOutlivingPage();
    QCoro::Task<> leaveBeforeWindowCloses();

    state::ProviderContainer &m_container;
    const MeetingInCallRouteArgs m_args;
    MeetingRoomHooks m_hooks;
    state::ConsumerScope m_scope;
    realtime::Registration m_roomEvents;
    // While the page is open: a close of the window first takes the user out of the room.
    realtime::Registration m_windowClose;
    bool m_pageShown = true;
    bool m_started = false;
    bool m_rebuildQueued = false;
    // The access token of the session the meeting runs in: what the leave at the page's end is sent
    // with when the user signed out meanwhile. Never logged.
    QString m_sessionToken;
    // Room reads (start-up and polls) are numbered; an answer older than one already applied is dropped.
    quint64 m_roomReadSeq = 0;
    quint64 m_appliedRoomReadSeq = 0;
    // A leave request went out (declined consent, member leave): the page's end sends none.
    bool m_leaveSent = false;
    bool m_presenterExpanded = false;
    bool m_chatPanelOpen = false;
    int m_speakerIndex = 0;
    int m_uiSyncPasses = 0;
    bool m_mediaReleased = false;

    // Controller state (the meeting page's state of the description).
    std::unique_ptr<async::Timer> _durationTicker;
    int _elapsedSeconds = 0;
    bool _micOn = false;
    bool _camOn = false;
    bool _speakerOn = true;
    QSet<qint64> _speakingUserIds;
    std::shared_ptr<MeetingRoomPeer> _sfuPeer;
    QPointer<webrtc::VideoRenderer> _localRenderer;
    QPointer<webrtc::VideoRenderer> _remoteMixRenderer;
    QMap<qint64, QPointer<webrtc::VideoRenderer>> _galleryRenderers;
    bool _connecting = true; // from creation until the start-up ends
    bool _rtcReady = false;
    std::optional<QString> _connectError;
    bool _isHost = false;
    bool _isCreatorOrHost = false;
    std::unique_ptr<async::Timer> _roomPollTimer;
    QList<MeetingMemberRow> _memberRows;
    std::optional<MeetingRoom> _room;
    bool _sharingScreen = false;
    std::shared_ptr<async::OneShotResult<bool>> _hostCallIdWaiter;
    bool _waitingForHostCall = false;
    int _unreadChatCount = 0;
    bool _endedNavigationTaken = false;
    int _flowSeq = 0;

    // Media bookkeeping.
    std::optional<bool> _appliedSpeakerOn;
    std::optional<int> _lastMixAudioTrackCount;
    int _tracksChangedCount = 0;
    bool _uiSyncRunning = false;
    bool _uiSyncPending = false;
    bool _uiSyncForceRebuild = false;
    MeetingStreamBorrowings _fallbackStreamByMember;
    QString _fallbackMapText;
    std::map<qint64, std::unique_ptr<async::Timer>> _firstFrameWatchdogs;
    // The number of video tracks each gallery renderer's stream had when it was bound.
    QMap<qint64, int> m_boundVideoTracks;
    QString _lastStageBindingText;

    // Disposal.
    std::shared_ptr<MediaDisposal> _mediaDisposal;
    bool _coreRenderersDisposed = false;
};

} // namespace velmora::meeting
