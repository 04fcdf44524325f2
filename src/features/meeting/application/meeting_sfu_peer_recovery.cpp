// How the meeting peer survives network trouble (the 2 s connectivity recovery with its ICE-restart offer is the SFU
// peer session's, the reopen series core's SfuReconnectSeries): for a failed transport or a dropped socket the reset of
// the remote media followed by a reopen series on the meeting's schedule, the lost state when every attempt failed, and
// the lost state for good when the session outgrew its media sections.

#include "features/meeting/application/meeting_sfu_peer.h"

#include "core/log/log.h"
#include "core/webrtc/sfu_reconnect_series.h"
#include "features/meeting/application/meeting_remote_media.h"

namespace velmora::meeting {

std::optional<std::chrono::milliseconds> MeetingSfuPeer::reopenWait(int attempt)
{
    if (attempt < 0 || attempt >= kReopenAttempts)
        return std::nullopt;
    if (attempt == 0)
        return kReopenFirstWait;
    return std::chrono::milliseconds(400LL << std::min(attempt - 1, 16));
}

std::shared_ptr<webrtc::SfuReconnectSeries> MeetingSfuPeer::makeReopenSeries()
{
    const std::weak_ptr<MeetingSfuPeer> weak = weak_from_this();
    webrtc::SfuReconnectSeries::Hooks hooks;
    hooks.active = [weak] {
        const auto peer = weak.lock();
        return peer && peer->m_media->live();
    };
    hooks.socketUrl = [weak] {
        const auto peer = weak.lock();
        return peer ? peer->_wsUri() : QUrl();
    };
    // Signalling is back; a loss of the media ends only once they arrive.
    hooks.reconnected = [weak](int) {
        if (const auto peer = weak.lock(); peer && !peer->m_mediaLost && std::exchange(peer->m_signalingLost, false))
            peer->m_media->notifyChanged();
    };
    // The page shows the meeting as cut off; only a later failed transport or drop starts a new series.
    hooks.gaveUp = [weak](int) {
        if (const auto peer = weak.lock()) {
            peer->m_signalingLost = true;
            peer->m_media->notifyChanged();
        }
    };
    return webrtc::SfuReconnectSeries::create(m_media->sfu, QString::fromUtf16(kLogArea),
                                              {.waitBefore = &MeetingSfuPeer::reopenWait,
                                               .socketLimit = kReopenSocketLimit,
                                               .timeoutText = QStringLiteral("sfu ws reconnect")},
                                              std::move(hooks));
}

// The session has cancelled its connectivity recovery: the transport is gone, the socket is reopened.
void MeetingSfuPeer::startFailureRecovery(const QString &reason)
{
    m_remoteMedia->resetForRecovery(reason);
    _reopenSfuSignaling(reason);
}

void MeetingSfuPeer::_onMeetingSfuWsDropped(const QString &reason)
{
    if (m_media->disposed)
        return;
    m_remoteMedia->resetForRecovery(QStringLiteral("ws_dropped"));
    if (!m_media->sfu->remoteDescriptionSet())
        _logSignalingFailure(QStringLiteral("ws_down_before_remote_description"));
    _reopenSfuSignaling(reason);
}

void MeetingSfuPeer::onMediaLost(const QString &reason)
{
    if (!m_media->live())
        return;
    const bool wasLost = connectionLost();
    m_mediaLost = true;
    if (++m_lossesWithoutMedia >= 2 && !m_signalingLost) {
        // A reopen brought nothing back: the meeting is restored on a new SFU session.
        log::write(kLogArea, u"media_lost_again", {{"reason", reason}});
        m_signalingLost = true;
    }
    _reopenSfuSignaling(reason);
    if (!wasLost || m_signalingLost)
        m_media->notifyChanged();
}

void MeetingSfuPeer::onMediaFlows()
{
    m_lossesWithoutMedia = 0;
    const bool wasLost = connectionLost();
    m_mediaLost = false;
    m_signalingLost = false;
    if (wasLost)
        m_media->notifyChanged();
}

void MeetingSfuPeer::needsNewSession(const QString &reason)
{
    if (!m_media->live() || m_needsNewSession)
        return;
    // No reopen helps (the SFU keeps offering every section the session ever had, or it will never answer this
    // connection again): the room's recovery takes a new session, whose first offer holds the members there now.
    log::write(kLogArea, u"sfu_session_restore", {{"reason", reason}});
    m_needsNewSession = true;
    m_media->notifyChanged();
}

void MeetingSfuPeer::_reopenSfuSignaling(const QString &reason)
{
    // One series at a time: a socket of the series that ends again is the series' own business.
    if (m_media->live() && !m_reopen->running())
        m_reopen->start(reason);
}

} // namespace velmora::meeting
