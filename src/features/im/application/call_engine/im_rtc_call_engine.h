#pragma once

#include "core/navigation/route_args/im_route_args.h"
#include "core/platform/app_lifecycle_state.h"
#include "core/realtime/event_listeners.h"
#include "core/state/consumer_scope.h"
#include "core/webrtc/media_stream.h"
#include "core/webrtc/peer_connection.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QObject>
#include <QString>

#include <chrono>
#include <deque>
#include <memory>
#include <optional>
#include <vector>

namespace velmora::async {
class Timer;
}
namespace velmora::state {
class ProviderContainer;
}
namespace velmora::webrtc {
class SfuPeerSession;
enum class SfuTransportReport;
}

namespace velmora::im {

struct ImCallSignal;

// One one-to-one or group, voice or video call over the SFU, without widgets: the captured microphone
// and camera, the one peer connection, the signalling channel, the remote media and the clock. The call
// page creates it, calls start() once it is shown, paints what it exposes on changed() and tells it when
// the user hangs up or the page goes away.
//
// The hang-up runs for seconds (SFU "bye", socket close, the service's "bye" and the call log, each
// bounded) and may outlive the page: the engine keeps itself alive until its hang-up has finished and
// after the hang-up's first, synchronous step only emits signals, which reach a page that is gone no more.
//
// Both sides run the same engine: the caller right after posting its invite, the callee after taking the
// call; each opens its own socket and sends its own offer, and a side learns that the other is there only
// when the first remote track arrives. Qt thread only; every timer comes from async::timeSource().
class ImRtcCallEngine : public QObject, public std::enable_shared_from_this<ImRtcCallEngine>
{
    Q_OBJECT
public:
    // The SFU's negotiation limits are the SFU peer session's (core/webrtc/sfu_peer_session.h).
    static constexpr std::chrono::milliseconds kDuplicateOfferWindow{4000};
    static constexpr std::chrono::milliseconds kByeSignalLimit{6000};
    static constexpr std::chrono::milliseconds kCallLogLimit{4000};
    static constexpr std::size_t kMaxGroupTiles = 9;
    // Recovery (im_rtc_call_recovery.cpp).
    static constexpr std::chrono::milliseconds kMediaLossHangupDelay{75000};
    // How often a healthy transport is looked at for arriving packets while the media-loss hang-up waits.
    static constexpr std::chrono::milliseconds kMediaFlowCheckInterval{1000};
    static constexpr std::chrono::milliseconds kTransportFailureSettle{100};
    static constexpr int kMaxReconnectAttempts = 7;
    static constexpr std::chrono::milliseconds kResumeHookDelay{380};
    static constexpr std::chrono::milliseconds kResumeRecheckDelay{320};
    static constexpr std::chrono::milliseconds kVideoNudgeSecondDelay{420};

    // The wait before reconnect attempt n (from 0): 700 ms doubled per attempt, at most 20 s.
    static std::chrono::milliseconds sfuReconnectDelay(int attempt);

    // The container must outlive the engine's hang-up.
    static std::shared_ptr<ImRtcCallEngine> create(state::ProviderContainer &container, ImRtcCallRouteArgs args);
    ~ImRtcCallEngine() override;

    // --- what the page does ---
    // Starts the call (once): capture, peer connection, signalling.
    void start();
    // The end button or the back action during the call: tells the SFU and the service, writes the call
    // log and leaves the route.
    void hangUp();
    // The page has gone: nothing is shown any more; a call still running is hung up as by the end button,
    // without leaving any route.
    void pageDisposed();

    // --- what the page shows ---
    struct GroupTile
    {
        QString streamId;
        webrtc::MediaStreamPtr stream;
        // The stream's video track the tile was bound for.
        webrtc::MediaStreamTrackPtr video;
    };

    const ImRtcCallRouteArgs &routeArgs() const { return m_args; }
    // The failure shown in place of the call.
    const std::optional<QString> &errorText() const { return m_errorText; }
    bool ended() const { return m_ended; }
    // The hang-up has finished: everything is released.
    bool hungUp() const { return m_hungUp; }
    bool routePopAllowed() const { return m_routePopAllowed; }
    bool remoteDescriptionSet() const;
    // The other side's media have arrived: the call counts as answered ("通话中").
    bool remoteMediaStarted() const { return m_remoteMediaStartedAtMs.has_value(); }
    // Whole seconds shown on the clock (the caller's include the ringing); none before it starts.
    std::optional<qint64> shownDurationSeconds() const;
    const webrtc::MediaStreamPtr &localStream() const { return m_localStream; }
    // What the remote renderer shows: one-to-one, the remote stream; group, the mix of remote audio.
    const webrtc::MediaStreamPtr &remoteRendererStream() const { return m_remoteRendererStream; }
    // Raised whenever the remote renderer must attach again: another stream, or the stream's video
    // tracks changed (a renderer shows the first video track the stream had when it was attached).
    int remoteRendererBinding() const { return m_remoteRendererBinding; }
    // A group call's remote video streams in arrival order, at most nine.
    const std::vector<GroupTile> &groupTiles() const { return m_groupTiles; }
    const webrtc::MediaStreamPtr &groupRemoteAudioMix() const { return m_groupRemoteAudioMix; }
    // One-to-one video layout: the local preview is the large picture.
    bool localVideoIsMain() const { return m_localVideoIsMain; }
    void setLocalVideoIsMain(bool localIsMain);
    const webrtc::PeerConnectionPtr &peerConnection() const { return m_peerConnection; }

Q_SIGNALS:
    // Something shown changed: the page repaints from the getters.
    void changed();
    // Leave the call route after the next frame (the call ended by the user, the other side or a failure).
    void leaveRequested();
    // The hang-up has released everything (tests and the end-to-end driver wait for it).
    void hangUpFinished();

private:
    // What the hang-up tells the service: nothing, the "bye" that ends the other side's page, or that
    // and the call log.
    enum class ServerNotice { none, bye, byeAndCallLog };

    // The log area of every line the engine writes.
    static constexpr auto kLogArea = u"im_rtc";

    ImRtcCallEngine(state::ProviderContainer &container, ImRtcCallRouteArgs args);
    void initialize();
    bool running() const;
    // The negotiation with the SFU over one SFU session, its hooks bound to this engine.
    std::shared_ptr<webrtc::SfuPeerSession> makeSfuPeerSession();

    // Start of the call.
    QCoro::Task<> _bootstrap();
    // The call's peer connection from now on: negotiated by the session, carrying the local tracks.
    void adoptPeerConnection(webrtc::PeerConnectionPtr pc);
    // Closes the call's peer connection, its events let go of first; none is left.
    void closePeerConnection();
    void attachPeerConnectionHandlers();
    // Sender quality hints: at most two looks, 500 ms after the start and 2200 ms after the first.
    void scheduleQualityHints(std::chrono::milliseconds wait, int attempt);
    QCoro::Task<> _applyImRtcOutboundVideoQualityHints(int attempt);
    void _ensureCallDurationTicker();
    void _cancelCallDurationTicker();
    // Every timer of the call: the recovery timers, the first answer's watchdog, the duration, the hints.
    void stopCallTimers();
    void releaseCapture();

    // Signalling.
    QCoro::Task<> _bootstrapSfuSignaling();
    QCoro::Task<bool> _openAndBindSfuWebSocket();
    // The SFU's "bye" and "peer_left"; answers, offers and candidates are the session's.
    QCoro::Task<> onOtherSfuFrame(QString type, QJsonObject frame);
    // An SFU offer could not be applied: the transport recovery, or before the first description the retry.
    void onSfuOfferFailed(bool unstable);
    void _startImFirstAnswerWatchdog();
    void _cancelImFirstAnswerWatchdog();
    QCoro::Task<> _onImFirstAnswerWatchdogFired();
    QCoro::Task<> _retryBootstrapSfuSignalingOnce(QString reason);
    void retryOutsideTheFrame(const QString &reason);
    void _onSfuWebSocketDropped(const QString &reason);
    void onSfuPeerLeft(const QJsonObject &frame);
    // `notice` is failureNotice() but for the SFU's own "bye", which tells the service nothing.
    void _handleSfuChannelClosedUnexpectedly(ServerNotice notice);

    // Recovery: the peer connection's state reports (sorted by the session, which runs the 2 s
    // connectivity recovery), the 75 s media-loss hang-up, the transport-failure recovery and the socket
    // reconnect series.
    // What a state report means for the call beyond the session's recovery; `reason` names the report.
    void onTransportReport(webrtc::SfuTransportReport report, const QString &reason);
    void _cancelConnectivityRecoveryTimer();
    void _scheduleMediaDisconnectHangupIfNeeded();
    void _cancelMediaDisconnectHangupTimer();
    void cancelMediaLossOnceMediaFlows();
    // One look at the inbound packets for the media-loss hang-up of `generation`: the first sets the mark,
    // a later one that finds more cancels the hang-up.
    QCoro::Task<> lookForInboundMedia(quint64 generation);
    static QCoro::Task<double> inboundPacketsReceived(webrtc::PeerConnectionPtr pc);
    void _hangupFromMediaFailure();
    // The transport failed: after a short settle (the other state's report of the same failure), a new
    // socket and an ICE-restart offer.
    void _recoverAfterIceOrPcFailed(const QString &reason);
    QCoro::Task<> reconnectAfterTransportFailure(quint64 epoch);
    void startTransportRecovery(const QString &reason);
    QCoro::Task<> teardownAfterDrop(QString reason);
    // A new reconnect series, whose first attempt is scheduled; an earlier series' attempts find their
    // generation gone. Returns the new generation.
    quint64 startSfuReconnectSeries();
    void _scheduleSfuReconnect(quint64 generation, int attempt);
    QCoro::Task<> _executeSfuReconnect(quint64 generation, int attempt);
    // After an outage the service may have ended the call's SFU session: the call's session as the
    // service gives it now, for the next socket. A failure keeps the one there is. True when the service
    // gave a new session.
    QCoro::Task<bool> askForSfuSessionAgain();
    // The SFU's side of a new session is a peer of its own, which the connection made with the old one
    // (its DTLS association included) cannot reach: the media connection starts over with a new
    // negotiation and a new connection carrying the same local tracks; remote media show afresh as they
    // arrive.
    void startOverOnNewSession(webrtc::PeerConnectionPtr fresh);
    void _cancelSfuReconnectTimer();

    // App lifecycle: background and return.
    void didChangeAppLifecycleState(platform::AppLifecycleState state);
    QCoro::Task<> showBackgroundOverlay();
    // A moment after the return, the connection's state decides as a state report would.
    void _reevaluateConnectionAfterResume();
    void recheckConnectionAfterResume();
    void _scheduleImRtcVideoNudgeAfterResume();
    void _nudgeImRtcVideoRenderersSync();
    void cancelRecoveryTimers();

    // Remote media.
    void onRemoteTrack(webrtc::TrackEvent event);
    QCoro::Task<> pumpRemoteTracks();
    QCoro::Task<> _onImRtcRemoteTrack(webrtc::TrackEvent event);
    void _bindSingleCallRemoteDisplay(const webrtc::MediaStreamPtr &stream);
    void _attachGroupRemoteStream(const webrtc::MediaStreamPtr &stream, const webrtc::MediaStreamTrackPtr &track);
    void _disposeGroupRemoteMedia();

    // End of the call.
    QCoro::Task<> _hangup(ServerNotice notice, bool popRoute);
    // What a failure tells the service: the other side of a one-to-one call that had connected learns
    // at once that the call is over; before that, and in a group call, nobody is told.
    ServerNotice failureNotice() const;
    void _onRealtimeEnvelope(const ImCallSignal &signal);

    state::ProviderContainer &m_container;
    const ImRtcCallRouteArgs m_args;
    // The route's SFU session, or the one the service gave when a reconnect asked again.
    webrtc::ImSfuSession m_sfuSession;
    state::ConsumerScope m_scope;
    realtime::Registration m_callSignals;
    std::shared_ptr<webrtc::SfuPeerSession> m_session;
    // An SFU session the call has left for a new one had described the call: it is established.
    bool m_describedOnEarlierSession = false;

    webrtc::PeerConnectionPtr m_peerConnection;
    webrtc::MediaStreamPtr m_localStream;
    webrtc::MediaStreamPtr m_remoteRendererStream;
    webrtc::MediaStreamPtr m_remoteDisplayStream;
    // The video track the large picture was bound for: the display stream's newest.
    webrtc::MediaStreamTrackPtr m_remoteDisplayVideoTrack;
    int m_remoteRendererBinding = 0;
    std::vector<GroupTile> m_groupTiles;
    webrtc::MediaStreamPtr m_groupRemoteAudioMix;
    std::deque<webrtc::TrackEvent> m_remoteTrackQueue;
    bool m_remoteTracksPumping = false;

    std::unique_ptr<async::Timer> m_firstAnswerWatchdog;
    bool m_signalingRetryUsed = false;
    bool m_sfuShutdown = false;

    bool m_bootstrapStarted = false;
    bool m_pageShown = true;
    std::optional<QString> m_errorText;
    bool m_ended = false;
    bool m_hungUp = false;
    bool m_routePopAllowed = false;
    std::optional<qint64> m_remoteMediaStartedAtMs; // monotonic
    std::optional<qint64> m_callClockStartedAtMs;   // monotonic
    std::unique_ptr<async::Timer> m_durationTicker;
    std::unique_ptr<async::Timer> m_qualityHintsTimer;
    bool m_localVideoIsMain = true;
    bool m_autoSwappedToRemote = false;

    // Recovery and lifecycle.
    std::unique_ptr<async::Timer> m_mediaDisconnectHangupTimer;
    std::unique_ptr<async::Timer> m_mediaFlowCheckTimer;
    std::optional<double> m_inboundPacketsMark;
    quint64 m_mediaFlowCheckGeneration = 0;
    quint64 m_transportRecoveryEpoch = 0;
    std::unique_ptr<async::Timer> m_reconnectTimer;
    quint64 m_reconnectGeneration = 0;
    std::unique_ptr<async::Timer> m_resumeHookTimer;
    std::unique_ptr<async::Timer> m_resumeRecheckTimer;
    std::unique_ptr<async::Timer> m_transportFailureSettleTimer;
    quint64 m_videoNudgeGeneration = 0;
    bool m_observingLifecycle = false;
    // Hidden or paused: the recovery timers wait for the return, which looks at the connection again.
    bool m_inBackground = false;
};

} // namespace velmora::im
