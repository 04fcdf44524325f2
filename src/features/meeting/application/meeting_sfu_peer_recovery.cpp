// How the meeting peer survives network trouble: the transport state reports, the 2 s connectivity
// recovery with its ICE-restart offer, and for a failed transport or a dropped socket the reset of the
// remote media followed by the socket reopen series. Generation counters retire stale timers and sockets.

#include "features/meeting/application/meeting_sfu_peer.h"

#include "core/async/delay.h"
#include "core/async/fire_and_forget.h"
#include "core/async/time_source.h"
#include "core/log/log.h"
#include "features/meeting/application/meeting_remote_media.h"

namespace velmora::meeting {
void MeetingSfuPeer::_bindPeerTransportRecovery()
{
    const std::weak_ptr<MeetingSfuPeer> weak = weak_from_this();
    m_media->pc->events.onConnectionStateChange = [weak](webrtc::PeerConnectionState state) {
        if (auto peer = weak.lock())
            peer->onConnectionState(state);
    };
    m_media->pc->events.onIceConnectionStateChange = [weak](webrtc::IceConnectionState state) {
        if (auto peer = weak.lock())
            peer->onIceConnectionState(state);
    };
}

void MeetingSfuPeer::onConnectionState(webrtc::PeerConnectionState state)
{
    if (m_media->disposed)
        return;
    m_media->sfu->noteConnectionState(state);
    using S = webrtc::PeerConnectionState;
    switch (state) {
    case S::connected:
    case S::connecting:
    case S::closed:
        m_media->sfu->cancelConnectivityRecovery();
        break;
    case S::disconnected:
        m_media->sfu->scheduleConnectivityRecovery();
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
    if (m_media->disposed)
        return;
    m_media->sfu->noteIceConnectionState(state);
    using S = webrtc::IceConnectionState;
    switch (state) {
    case S::connected:
    case S::completed:
    case S::checking:
    case S::closed:
        m_media->sfu->cancelConnectivityRecovery();
        break;
    case S::disconnected:
        m_media->sfu->scheduleConnectivityRecovery();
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
    m_media->sfu->cancelConnectivityRecovery();
    m_remoteMedia->resetForRecovery(reason);
    async::fireAndForget(_reopenSfuSignaling(), "meeting_sfu_reopen");
}

QCoro::Task<> MeetingSfuPeer::_onMeetingSfuWsDropped()
{
    auto keep = shared_from_this();
    if (m_media->disposed)
        co_return;
    m_remoteMedia->resetForRecovery(QStringLiteral("ws_dropped"));
    if (!m_media->sfu->remoteDescriptionSet())
        _logSignalingFailure(QStringLiteral("ws_down_before_remote_description"));
    auto reopening = _reopenSfuSignaling();
    co_await reopening;
}

QCoro::Task<> MeetingSfuPeer::_reopenSfuSignaling()
{
    auto keep = shared_from_this();
    if (!m_media->live() || _wsReopenInFlight)
        co_return;
    _wsReopenInFlight = true;
    struct ClearFlag
    {
        bool &flag;
        ~ClearFlag() { flag = false; }
    } clearFlag{_wsReopenInFlight};

    auto firstWait = async::delay(kReopenFirstWait);
    co_await firstWait;
    for (int attempt = 0; attempt < kReopenAttempts && m_media->live(); ++attempt) {
        if (attempt > 0) {
            auto pausing = async::delay(reopenWait(attempt));
            co_await pausing;
            if (!m_media->live())
                co_return;
        }
        log::write(kLogArea, u"sfu_reopen", {{"attempt", attempt + 1}, {"url", _wsUriForLog()}});
        // open() tears the old socket down first; its late events carry an old generation.
        auto opening = m_media->sfu->channel().open(_wsUri(), kReopenSocketLimit, QStringLiteral("sfu ws reconnect"));
        const std::optional<QString> failure = co_await opening;
        if (m_media->disposed) {
            auto closing = m_media->sfu->channel().teardown();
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
    if (m_media->disposed)
        co_return;
    // The page shows the meeting as cut off; only a later failed transport starts a new series.
    log::write(kLogArea, u"sfu_reopen_gave_up");
    m_signalingLost = true;
    m_media->notifyChanged();
}

QCoro::Task<> MeetingSfuPeer::afterSocketOpened()
{
    auto keep = shared_from_this();
    const bool wasLost = std::exchange(m_signalingLost, false);
    webrtc::SfuPeerSession &sfu = *m_media->sfu;
    if (!sfu.remoteDescriptionSet()) {
        // The first offer went out on the socket that dropped and its answer with it: offer again here. (An
        // offer still in the outbound buffer was sent by the opening itself.)
        if (sfu.offerAwaitsAnswer() && m_media->pc->signalingState() == webrtc::SignalingState::haveLocalOffer) {
            try {
                auto offering = sfu.sendOffer();
                co_await offering;
            } catch (const std::exception &failure) {
                log::write(kLogArea, u"reoffer_failed", {{"error", failure.what()}});
            }
        }
    } else {
        auto restarting = sfu.restartIce();
        co_await restarting;
    }
    if (wasLost)
        m_media->notifyChanged();
}

} // namespace velmora::meeting
