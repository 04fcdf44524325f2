// How the meeting peer survives network trouble (the 2 s connectivity recovery with its ICE-restart offer
// is the SFU peer session's): for a failed transport or a dropped socket the reset of the remote media
// followed by the socket reopen series, and the lost state when every attempt failed.

#include "features/meeting/application/meeting_sfu_peer.h"

#include "core/async/finish_within.h"
#include "core/async/fire_and_forget.h"
#include "core/log/log.h"
#include "features/meeting/application/meeting_remote_media.h"

namespace velmora::meeting {
// The session has cancelled its connectivity recovery: the transport is gone, the socket is reopened.
void MeetingSfuPeer::startFailureRecovery(const QString &reason)
{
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
    struct EndSeries
    {
        MeetingSfuPeer &peer;
        ~EndSeries()
        {
            peer._wsReopenInFlight = false;
            peer.m_reopenEnded.finish();
        }
    } endSeries{*this};

    auto firstWait = pauseUnlessDisposed(kReopenFirstWait);
    co_await firstWait;
    for (int attempt = 0; attempt < kReopenAttempts && m_media->live(); ++attempt) {
        if (attempt > 0) {
            auto pausing = pauseUnlessDisposed(reopenWait(attempt));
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

QCoro::Task<> MeetingSfuPeer::pauseUnlessDisposed(std::chrono::milliseconds pause)
{
    auto keep = shared_from_this();
    if (m_media->disposed)
        co_return;
    auto waiting = async::waitWithin(m_disposing.add(), pause);
    co_await waiting;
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
