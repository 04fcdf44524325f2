// How the meeting peer survives network trouble: the transport state reports, the 2 s connectivity
// recovery with its ICE-restart offer, and for a failed transport or a dropped socket the reset of the
// remote media followed by the socket reopen series. Generation counters retire stale timers and sockets.

#include "features/meeting/application/meeting_sfu_peer.h"

#include "core/async/delay.h"
#include "core/async/fire_and_forget.h"
#include "core/async/time_source.h"
#include "core/log/log.h"
#include "core/webrtc/sfu_signaling_channel.h"

namespace velmora::meeting {
void MeetingSfuPeer::_bindPeerTransportRecovery()
{
    const std::weak_ptr<MeetingSfuPeer> weak = weak_from_this();
    _pc->events.onConnectionStateChange = [weak](webrtc::PeerConnectionState state) {
        if (auto peer = weak.lock())
            peer->onConnectionState(state);
    };
    _pc->events.onIceConnectionStateChange = [weak](webrtc::IceConnectionState state) {
        if (auto peer = weak.lock())
            peer->onIceConnectionState(state);
    };
}

void MeetingSfuPeer::onConnectionState(webrtc::PeerConnectionState state)
{
    if (_disposed)
        return;
    _lastPeerConnectionState = state;
    using S = webrtc::PeerConnectionState;
    switch (state) {
    case S::connected:
    case S::connecting:
    case S::closed:
        _cancelConnectivityRecoveryTimer();
        break;
    case S::disconnected:
        _scheduleConnectivityRecovery();
        break;
    case S::failed:
        startFailureRecovery(QStringLiteral("pc_failed"));
        break;
    case S::newState:
        break;
    }
}

void MeetingSfuPeer::onIceConnectionState(webrtc::IceConnectionState state)
{
    if (_disposed)
        return;
    _lastIceConnectionState = state;
    using S = webrtc::IceConnectionState;
    switch (state) {
    case S::connected:
    case S::completed:
    case S::checking:
    case S::closed:
        _cancelConnectivityRecoveryTimer();
        break;
    case S::disconnected:
        _scheduleConnectivityRecovery();
        break;
    case S::failed:
        startFailureRecovery(QStringLiteral("ice_failed"));
        break;
    case S::newState:
        break;
    }
}

void MeetingSfuPeer::startFailureRecovery(const QString &reason)
{
    _cancelConnectivityRecoveryTimer();
    _resetRemoteStateForRecovery(reason);
    async::fireAndForget(_reopenSfuSignaling(), "meeting_sfu_reopen");
}

void MeetingSfuPeer::_scheduleConnectivityRecovery()
{
    if (!_remoteDescriptionSet || !live())
        return;
    _cancelConnectivityRecoveryTimer();
    const quint64 generation = ++_connectivityGeneration;
    _connectivityRecoveryTimer = async::timeSource().createTimer();
    _connectivityRecoveryTimer->setSingleShot(true);
    const std::weak_ptr<MeetingSfuPeer> weak = weak_from_this();
    QObject::connect(_connectivityRecoveryTimer.get(), &async::Timer::timeout, _connectivityRecoveryTimer.get(),
                     [weak, generation] {
                         const auto peer = weak.lock();
                         if (!peer)
                             return;
                         peer->_cancelConnectivityRecoveryTimer();
                         if (peer->_disposed || generation != peer->_connectivityGeneration)
                             return;
                         async::fireAndForget(peer->_runDeferredConnectivityRecovery(generation),
                                              "meeting_sfu_recovery");
                     });
    _connectivityRecoveryTimer->start(kConnectivityRecoveryDelay);
}

void MeetingSfuPeer::_cancelConnectivityRecoveryTimer()
{
    if (!_connectivityRecoveryTimer)
        return;
    _connectivityRecoveryTimer->stop();
    // May run inside the timer's own timeout.
    _connectivityRecoveryTimer.release()->deleteLater();
}

QCoro::Task<> MeetingSfuPeer::_runDeferredConnectivityRecovery(quint64 generation)
{
    auto keep = shared_from_this();
    if (!live() || generation != _connectivityGeneration || !_remoteDescriptionSet)
        co_return;
    using Ice = webrtc::IceConnectionState;
    using Pc = webrtc::PeerConnectionState;
    if (_lastIceConnectionState == Ice::connected || _lastIceConnectionState == Ice::completed)
        co_return;
    if (_lastPeerConnectionState == Pc::connected)
        co_return;
    if (_lastIceConnectionState != Ice::disconnected && _lastPeerConnectionState != Pc::disconnected)
        co_return;
    auto restarting = _tryIceRestartOffer();
    co_await restarting;
}

QCoro::Task<> MeetingSfuPeer::_tryIceRestartOffer()
{
    auto keep = shared_from_this();
    if (!live() || !_remoteDescriptionSet || _iceRestartInFlight)
        co_return;
    if (_pc->signalingState() != webrtc::SignalingState::stable) {
        // Made at the next stable state (after the answer or SFU offer being handled now).
        m_iceRestartDeferred = true;
        log::write(kLogArea, u"ice_restart_deferred", {{"signaling", webrtc::toString(_pc->signalingState())}});
        co_return;
    }
    _iceRestartInFlight = true;
    m_iceRestartDeferred = false;
    try {
        auto offering = sendOffer({.iceRestart = true});
        co_await offering;
        notifyChanged();
    } catch (const std::exception &failure) {
        log::write(kLogArea, u"ice_restart_failed", {{"error", failure.what()}});
    }
    _iceRestartInFlight = false;
}

QCoro::Task<> MeetingSfuPeer::_onMeetingSfuWsDropped()
{
    auto keep = shared_from_this();
    if (_disposed)
        co_return;
    _resetRemoteStateForRecovery(QStringLiteral("ws_dropped"));
    if (!_remoteDescriptionSet)
        _logSignalingFailure(QStringLiteral("ws_down_before_remote_description"));
    auto reopening = _reopenSfuSignaling();
    co_await reopening;
}

QCoro::Task<> MeetingSfuPeer::_reopenSfuSignaling()
{
    auto keep = shared_from_this();
    if (!live() || _wsReopenInFlight)
        co_return;
    _wsReopenInFlight = true;
    struct ClearFlag
    {
        bool &flag;
        ~ClearFlag() { flag = false; }
    } clearFlag{_wsReopenInFlight};

    auto firstWait = async::delay(kReopenFirstWait);
    co_await firstWait;
    for (int attempt = 0; attempt < kReopenAttempts && live(); ++attempt) {
        if (attempt > 0) {
            auto pausing = async::delay(reopenWait(attempt));
            co_await pausing;
            if (!live())
                co_return;
        }
        log::write(kLogArea, u"sfu_reopen", {{"attempt", attempt + 1}, {"url", _wsUriForLog()}});
        // open() tears the old socket down first; its late events carry an old generation.
        auto opening = m_channel->open(_wsUri(), kReopenSocketLimit, QStringLiteral("sfu ws reconnect"));
        const std::optional<QString> failure = co_await opening;
        if (_disposed) {
            auto closing = m_channel->teardown();
            co_await closing;
            co_return;
        }
        if (failure) {
            log::write(kLogArea, u"sfu_reopen_failed", {{"attempt", attempt + 1}, {"error", *failure}});
            continue;
        }
        auto resuming = afterSocketOpened();
        co_await resuming;
        co_return;
    }
    if (_disposed)
        co_return;
    // The page shows the meeting as cut off; only a later failed transport starts a new series.
    log::write(kLogArea, u"sfu_reopen_gave_up");
    m_signalingLost = true;
    notifyChanged();
}

QCoro::Task<> MeetingSfuPeer::afterSocketOpened()
{
    auto keep = shared_from_this();
    const bool wasLost = std::exchange(m_signalingLost, false);
    _attachIceCandidateHandler();
    if (!_remoteDescriptionSet) {
        // The first offer went out on the socket that dropped and its answer with it: offer again here. (An
        // offer still in the outbound buffer was sent by the opening itself.)
        if (m_offerOnLostSocket && _pc->signalingState() == webrtc::SignalingState::haveLocalOffer) {
            try {
                auto offering = sendOffer();
                co_await offering;
            } catch (const std::exception &failure) {
                log::write(kLogArea, u"reoffer_failed", {{"error", failure.what()}});
            }
        }
    } else {
        auto restarting = _tryIceRestartOffer();
        co_await restarting;
    }
    if (wasLost)
        notifyChanged();
}

void MeetingSfuPeer::_resetRemoteStateForRecovery(const QString &reason)
{
    if (_disposed || _remoteResetInFlight)
        return;
    _remoteResetInFlight = true;
    _seenRemoteTrackIds.clear();
    _recentRemoteTrackKeys.clear();
    _midToUserId.clear();
    _remoteStreamsByUserId.clear();
    // The mix is dropped but its tracks are not stopped: they are the remote tracks themselves, which the
    // transport carries again once it is back (a stopped remote track never plays again).
    _remoteMixStream.reset();
    m_replayAfterReset = !m_acceptedTrackEvents.isEmpty();
    log::write(kLogArea, u"remote_state_reset", {{"reason", reason}});
    notifyChanged();
    _remoteResetInFlight = false;
}

} // namespace velmora::meeting
