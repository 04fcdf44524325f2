// How a call survives trouble: what the peer connection's state reports mean for the call beyond the SFU
// peer session's 2 s connectivity recovery (an ICE-restart offer on the current socket), the 75 s
// media-loss hang-up, the transport-failure recovery and the socket reconnect series (700 ms doubling to
// 20 s, seven attempts, an ICE-restart offer on each new socket), and what going to the background and
// coming back do to a running call.
//
// Overlapping recoveries are told apart by generation counters: a timer or an awaited step that finds its
// generation outdated does nothing.

#include "features/im/application/call_engine/im_rtc_call_engine.h"

#include "core/async/deferral.h"
#include "core/async/fire_and_forget.h"
#include "core/async/time_source.h"
#include "core/log/log.h"
#include "core/webrtc/sfu_connectivity_recovery.h"
#include "core/webrtc/sfu_peer_session.h"
#include "core/webrtc/webrtc_plugin.h"
#include "features/im/application/call_engine/im_rtc_call_background_overlay.h"
#include "features/im/data/im_repository.h"


#include <algorithm>

namespace velmora::im {
namespace {

// Stops a timer that may be the one whose timeout is running: it goes after this turn.
void dropTimer(std::unique_ptr<async::Timer> &timer)
{
    if (!timer)
        return;
    timer->stop();
    timer.release()->deleteLater();
}

// Replaces `timer` by a fresh single shot on the time source that runs `fired` after `delay`.
template<typename Fired>
void restartSingleShot(QObject *owner, std::unique_ptr<async::Timer> &timer, std::chrono::milliseconds delay,
                       Fired fired)
{
    dropTimer(timer);
    timer = async::timeSource().createTimer();
    timer->setSingleShot(true);
    QObject::connect(timer.get(), &async::Timer::timeout, owner, std::move(fired));
    timer->start(delay);
}

} // namespace

std::chrono::milliseconds ImRtcCallEngine::sfuReconnectDelay(int attempt)
{
    const qint64 base = 700;
    const int shift = std::clamp(attempt, 0, 16);
    return std::chrono::milliseconds(std::clamp<qint64>(base << shift, 700, 20000));
}

// --- state reports, after the session has scheduled or cancelled its connectivity recovery ---

void ImRtcCallEngine::onTransportReport(webrtc::SfuTransportReport report, const QString &reason)
{
    using Report = webrtc::SfuTransportReport;
    switch (report) {
    case Report::healthy:
        // A transport that reports itself up may still carry nothing (an SFU that lost the call's media):
        // the media-loss hang-up goes only once packets arrive again.
        cancelMediaLossOnceMediaFlows();
        return;
    case Report::failed: _recoverAfterIceOrPcFailed(reason); return;
    case Report::closed: _cancelMediaDisconnectHangupTimer(); return;
    case Report::disconnected:
        // In the background this timer stays stopped (and the session's recovery held); 320 ms after the
        // return the connection is looked at.
        if (!m_inBackground)
            _scheduleMediaDisconnectHangupIfNeeded();
        return;
    case Report::other: return;
    }
}

void ImRtcCallEngine::_cancelConnectivityRecoveryTimer()
{
    m_session->cancelConnectivityRecovery();
}

// --- the media-loss hang-up ---

void ImRtcCallEngine::_scheduleMediaDisconnectHangupIfNeeded()
{
    if (!running())
        return;
    ++m_mediaFlowCheckGeneration;
    restartSingleShot(this, m_mediaDisconnectHangupTimer, kMediaLossHangupDelay, [this] {
        dropTimer(m_mediaDisconnectHangupTimer);
        if (running())
            _hangupFromMediaFailure();
    });
}

void ImRtcCallEngine::_cancelMediaDisconnectHangupTimer()
{
    ++m_mediaFlowCheckGeneration;
    dropTimer(m_mediaFlowCheckTimer);
    dropTimer(m_mediaDisconnectHangupTimer);
}

void ImRtcCallEngine::cancelMediaLossOnceMediaFlows()
{
    if (!m_mediaDisconnectHangupTimer || !m_peerConnection)
        return;
    // The packets counted now are the mark; every look after the next interval compares with it. The
    // looks run from a timer of the engine's own, so no wait is left suspended once the engine stops.
    const quint64 generation = ++m_mediaFlowCheckGeneration;
    m_inboundPacketsMark.reset();
    async::fireAndForget(lookForInboundMedia(generation), "im_rtc_media_flow");
    dropTimer(m_mediaFlowCheckTimer);
    m_mediaFlowCheckTimer = async::timeSource().createTimer();
    connect(m_mediaFlowCheckTimer.get(), &async::Timer::timeout, this, [this, generation] {
        if (running() && generation == m_mediaFlowCheckGeneration)
            async::fireAndForget(lookForInboundMedia(generation), "im_rtc_media_flow");
    });
    m_mediaFlowCheckTimer->start(kMediaFlowCheckInterval);
}

QCoro::Task<double> ImRtcCallEngine::inboundPacketsReceived(webrtc::PeerConnectionPtr pc)
{
    double packets = 0;
    try {
        auto reading = pc->getStats();
        const webrtc::StatsReport report = co_await reading;
        for (const webrtc::StatsEntry &entry : webrtc::entriesOfType(report, QStringLiteral("inbound-rtp")))
            packets += entry.number(QStringLiteral("packetsReceived"));
    } catch (const std::exception &failure) {
        log::write(kLogArea, u"media_flow_stats_failed", {{"error", failure.what()}});
    }
    co_return packets;
}

QCoro::Task<> ImRtcCallEngine::lookForInboundMedia(quint64 generation)
{
    const std::weak_ptr<ImRtcCallEngine> weak = weak_from_this();
    auto reading = inboundPacketsReceived(m_peerConnection);
    const double packets = co_await reading;
    const auto engine = weak.lock();
    if (!engine || !running() || !m_peerConnection || generation != m_mediaFlowCheckGeneration)
        co_return;
    if (!m_inboundPacketsMark) {
        m_inboundPacketsMark = packets;
        co_return;
    }
    if (packets > *m_inboundPacketsMark) {
        log::write(kLogArea, u"media_flows_again");
        _cancelMediaDisconnectHangupTimer();
    }
}

void ImRtcCallEngine::_hangupFromMediaFailure()
{
    _cancelMediaDisconnectHangupTimer();
    _cancelConnectivityRecoveryTimer();
    if (!running())
        return;
    m_errorText = QStringLiteral("通话连接已断开");
    log::write(kLogArea, u"media_failure_hangup");
    async::fireAndForget(_hangup(failureNotice(), true), "im_rtc_hangup");
}

// --- transport failure: a new socket and an ICE-restart offer ---

void ImRtcCallEngine::_recoverAfterIceOrPcFailed(const QString &reason)
{
    if (!running() || !m_peerConnection)
        return;
    if (!remoteDescriptionSet()) {
        _hangupFromMediaFailure();
        return;
    }
    const quint64 epoch = ++m_transportRecoveryEpoch;
    log::write(kLogArea, u"transport_recovery", {{"reason", reason}, {"epoch", epoch}});
    // Both the connection and the ICE state may report one failure: only the later recovery goes on.
    restartSingleShot(this, m_transportFailureSettleTimer, kTransportFailureSettle, [this, epoch] {
        dropTimer(m_transportFailureSettleTimer);
        if (running() && m_peerConnection && epoch == m_transportRecoveryEpoch)
            async::fireAndForget(reconnectAfterTransportFailure(epoch), "im_rtc_recovery");
    });
}

QCoro::Task<> ImRtcCallEngine::reconnectAfterTransportFailure(quint64 epoch)
{
    auto keep = shared_from_this();
    _cancelMediaDisconnectHangupTimer();
    _cancelConnectivityRecoveryTimer();
    auto tearingDown = m_session->channel().teardown();
    co_await tearingDown;
    if (!running() || !m_peerConnection || epoch != m_transportRecoveryEpoch)
        co_return;
    startSfuReconnectSeries();
}

// A transport failure found while applying an SFU offer; the recovery tears the socket down, which waits
// for the frame being handled, so it runs after it.
void ImRtcCallEngine::startTransportRecovery(const QString &reason)
{
    _recoverAfterIceOrPcFailed(reason);
}

// --- a dropped socket and the reconnect series ---

void ImRtcCallEngine::_onSfuWebSocketDropped(const QString &reason)
{
    log::write(kLogArea, u"sfu_ws_dropped", {{"reason", reason}});
    if (m_sfuShutdown || !running())
        return;
    async::fireAndForget(teardownAfterDrop(reason), "im_rtc_recovery");
}

QCoro::Task<> ImRtcCallEngine::teardownAfterDrop(QString reason)
{
    auto keep = shared_from_this();
    auto tearingDown = m_session->channel().teardown();
    co_await tearingDown;
    if (m_sfuShutdown || !running())
        co_return;
    if (!remoteDescriptionSet()) {
        _handleSfuChannelClosedUnexpectedly(failureNotice());
        co_return;
    }
    const quint64 generation = startSfuReconnectSeries();
    log::write(kLogArea, u"sfu_reconnect_series", {{"reason", reason}, {"generation", generation}});
}

quint64 ImRtcCallEngine::startSfuReconnectSeries()
{
    const quint64 generation = ++m_reconnectGeneration;
    _cancelSfuReconnectTimer();
    _scheduleSfuReconnect(generation, 0);
    return generation;
}

void ImRtcCallEngine::_scheduleSfuReconnect(quint64 generation, int attempt)
{
    if (!running() || m_sfuShutdown)
        return;
    if (attempt >= kMaxReconnectAttempts) {
        log::writeRaw(kLogArea, QStringLiteral("SFU WS reconnect exhausted (%1 attempts)").arg(attempt));
        _handleSfuChannelClosedUnexpectedly(failureNotice());
        return;
    }
    restartSingleShot(this, m_reconnectTimer, sfuReconnectDelay(attempt), [this, generation, attempt] {
        dropTimer(m_reconnectTimer);
        if (generation == m_reconnectGeneration && running())
            async::fireAndForget(_executeSfuReconnect(generation, attempt), "im_rtc_reconnect");
    });
}

QCoro::Task<> ImRtcCallEngine::_executeSfuReconnect(quint64 generation, int attempt)
{
    auto keep = shared_from_this();
    const auto current = [this, generation] { return generation == m_reconnectGeneration && running(); };
    if (!current() || !m_peerConnection)
        co_return;
    log::write(kLogArea, u"sfu_reconnect", {{"attempt", attempt}, {"generation", generation}});
    bool startedOver = false;
    if (attempt > 0) {
        auto asking = askForSfuSessionAgain();
        const bool newSession = co_await asking;
        if (!current())
            co_return;
        if (newSession) {
            try {
                platform::WebRtcPlugin *plugin = m_container.read(platform::webRtcPluginProvider);
                if (!plugin || !m_localStream)
                    throw std::runtime_error("no WebRTC or no local media");
                startOverOnNewSession(plugin->createPeerConnection(m_sfuSession.rtcConfiguration()));
                startedOver = true;
            } catch (const std::exception &failure) {
                log::write(kLogArea, u"sfu_session_start_over_failed", {{"error", failure.what()}});
                _scheduleSfuReconnect(generation, attempt + 1);
                co_return;
            }
        }
    }
    // An ICE-restart offer made while the socket was gone waits in the outbound buffer and goes out as
    // the socket opens: it is this reconnect's offer, and a second one would meet its answer in the
    // wrong state.
    const bool offerWaited = m_session->channel().outboundBuffer().holdsOffer();
    auto opening = _openAndBindSfuWebSocket();
    const bool opened = co_await opening;
    if (!current())
        co_return;
    if (!opened) {
        _scheduleSfuReconnect(generation, attempt + 1);
        co_return;
    }
    const webrtc::PeerConnectionPtr pc = m_peerConnection;
    if (offerWaited && !m_session->channel().outboundBuffer().holdsOffer() && pc
        && pc->signalingState() == webrtc::SignalingState::haveLocalOffer) {
        log::write(kLogArea, u"sfu_reconnected", {{"attempt", attempt}, {"offer", "buffered"}});
        Q_EMIT changed();
        co_return;
    }
    try {
        if (!pc)
            throw std::runtime_error("no peer connection");
        // A new connection's first offer needs no ICE restart.
        auto offering = m_session->sendOffer({.iceRestart = !startedOver});
        co_await offering;
        if (!current())
            co_return;
        log::write(kLogArea, u"sfu_reconnected", {{"attempt", attempt}});
        Q_EMIT changed();
    } catch (const std::exception &failure) {
        log::write(kLogArea, u"sfu_reconnect_offer_failed", {{"error", failure.what()}});
        if (current())
            _scheduleSfuReconnect(generation, attempt + 1);
    }
}

QCoro::Task<bool> ImRtcCallEngine::askForSfuSessionAgain()
{
    auto keep = shared_from_this();
    try {
        const ImRepository repository = m_container.read(imRepositoryProvider);
        auto asking = repository.getImCallSfuSession(m_args.conversationId, m_args.callId);
        const std::optional<webrtc::ImSfuSession> session = co_await asking;
        if (!running() || !session || session->token.isEmpty())
            co_return false;
        const bool changed = session->token != m_sfuSession.token;
        m_sfuSession = *session;
        log::write(kLogArea, u"sfu_session_again", {{"token_len", m_sfuSession.token.size()}, {"new", changed}});
        co_return changed;
    } catch (const std::exception &failure) {
        log::write(kLogArea, u"sfu_session_again_failed", {{"error", failure.what()}});
    }
    co_return false;
}

void ImRtcCallEngine::startOverOnNewSession(webrtc::PeerConnectionPtr fresh)
{
    log::write(kLogArea, u"sfu_session_start_over");
    m_describedOnEarlierSession = remoteDescriptionSet();
    closePeerConnection();
    const std::shared_ptr<webrtc::SfuPeerSession> left = std::exchange(m_session, makeSfuPeerSession());
    left->stop();
    m_remoteTrackQueue.clear();
    _disposeGroupRemoteMedia();
    adoptPeerConnection(std::move(fresh));
    if (m_args.isVideo)
        scheduleQualityHints(kQualityHintsFirstDelay, 0);
    Q_EMIT changed();
}

void ImRtcCallEngine::_cancelSfuReconnectTimer()
{
    dropTimer(m_reconnectTimer);
}

void ImRtcCallEngine::_handleSfuChannelClosedUnexpectedly(ServerNotice notice)
{
    if (!running())
        return;
    m_errorText = remoteDescriptionSet() ? QStringLiteral("通话连接已断开") : QStringLiteral("通话已结束或无法接入");
    async::fireAndForget(_hangup(notice, true), "im_rtc_hangup");
}

void ImRtcCallEngine::cancelRecoveryTimers()
{
    _cancelConnectivityRecoveryTimer();
    _cancelMediaDisconnectHangupTimer();
    _cancelSfuReconnectTimer();
    dropTimer(m_resumeHookTimer);
    dropTimer(m_resumeRecheckTimer);
    dropTimer(m_transportFailureSettleTimer);
    ++m_mediaFlowCheckGeneration;
    ++m_reconnectGeneration;
    ++m_transportRecoveryEpoch;
    ++m_videoNudgeGeneration;
}

// --- the application in the background and back ---

void ImRtcCallEngine::didChangeAppLifecycleState(platform::AppLifecycleState state)
{
    using platform::AppLifecycleState;
    switch (state) {
    case AppLifecycleState::paused:
    case AppLifecycleState::hidden:
        m_inBackground = true;
        m_session->holdConnectivityRecovery(true);
        dropTimer(m_resumeHookTimer);
        _cancelMediaDisconnectHangupTimer();
        if (m_observingLifecycle && !m_ended && !m_errorText)
            async::fireAndForget(showBackgroundOverlay(), "im_rtc_overlay");
        return;
    case AppLifecycleState::resumed:
        m_inBackground = false;
        m_session->holdConnectivityRecovery(false);
        restartSingleShot(this, m_resumeHookTimer, kResumeHookDelay, [this] {
            dropTimer(m_resumeHookTimer);
            // The platforms with a background mode bring their call screen back here; the desktop has none.
            if (m_pageShown)
                log::write(kLogArea, u"resume_hook");
        });
        if (m_bootstrapStarted && !m_ended && !m_errorText) {
            _cancelMediaDisconnectHangupTimer();
            _reevaluateConnectionAfterResume();
        }
        return;
    case AppLifecycleState::inactive: return;
    }
}

QCoro::Task<> ImRtcCallEngine::showBackgroundOverlay()
{
    auto keep = shared_from_this();
    auto trying = imRtcCallTryShowBackgroundOverlay(m_args.isVideo, m_args.title);
    const platform::AppBackgroundOverlayTryResult result = co_await trying;
    // Where the platform asks the user for the overlay permission, this is where it would; the desktop
    // never answers so.
    if (result == platform::AppBackgroundOverlayTryResult::deniedNoPermission && m_pageShown)
        log::write(kLogArea, u"overlay_permission_missing");
}

void ImRtcCallEngine::_reevaluateConnectionAfterResume()
{
    if (!running() || !m_peerConnection)
        return;
    restartSingleShot(this, m_resumeRecheckTimer, kResumeRecheckDelay, [this] {
        dropTimer(m_resumeRecheckTimer);
        if (running() && m_peerConnection)
            recheckConnectionAfterResume();
    });
}

void ImRtcCallEngine::recheckConnectionAfterResume()
{
    log::write(kLogArea, u"resume_recheck", {{"state", webrtc::toString(m_peerConnection->connectionState())}});
    // As a report of the state would: the session's recovery and onTransportReport.
    const webrtc::SfuTransportReport report = m_session->recheckTransport();
    if (report == webrtc::SfuTransportReport::healthy && m_args.isVideo && m_bootstrapStarted)
        _scheduleImRtcVideoNudgeAfterResume();
}

void ImRtcCallEngine::_scheduleImRtcVideoNudgeAfterResume()
{
    if (!running() || !m_args.isVideo || m_errorText || !m_bootstrapStarted)
        return;
    const quint64 generation = ++m_videoNudgeGeneration;
    const std::weak_ptr<ImRtcCallEngine> weak = weak_from_this();
    const auto nudge = [weak, generation] {
        const auto engine = weak.lock();
        if (engine && engine->running() && generation == engine->m_videoNudgeGeneration)
            engine->_nudgeImRtcVideoRenderersSync();
    };
    // After the next frame, and once more when the window has surely been painted again.
    async::defer(this, nudge);
    auto *second = async::timeSource().createTimer().release();
    second->setParent(this);
    second->setSingleShot(true);
    connect(second, &async::Timer::timeout, this, [second, nudge] {
        second->deleteLater();
        nudge();
    });
    second->start(kVideoNudgeSecondDelay);
}

void ImRtcCallEngine::_nudgeImRtcVideoRenderersSync()
{
    if (!running() || !m_args.isVideo || m_errorText)
        return;
    // The page attaches its renderers again when the binding moves: the remote picture, and in a group
    // call every tile.
    if (m_args.isGroup) {
        const bool anyVideo = std::any_of(m_groupTiles.begin(), m_groupTiles.end(), [](const GroupTile &tile) {
            return tile.stream && !tile.stream->videoTracks().empty();
        });
        if (anyVideo)
            ++m_remoteRendererBinding;
    } else {
        const webrtc::MediaStreamPtr stream = m_remoteDisplayStream ? m_remoteDisplayStream : m_remoteRendererStream;
        if (stream && !stream->videoTracks().empty()) {
            m_remoteDisplayStream = stream;
            m_remoteRendererStream = stream;
            m_remoteDisplayVideoTrack = stream->newestVideoTrack();
            ++m_remoteRendererBinding;
        }
    }
    Q_EMIT changed();
}

} // namespace velmora::im
