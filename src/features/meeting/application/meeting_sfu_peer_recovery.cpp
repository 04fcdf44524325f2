// How the meeting peer survives network trouble: core's SfuRecovery configured for a meeting (the reopen schedule, the
// restore on a new SFU session left to the room) and the remote media it clears when the socket or the transport went.

#include "features/meeting/application/meeting_sfu_peer.h"

#include "core/log/log.h"
#include "core/webrtc/sfu_recovery.h"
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

std::shared_ptr<webrtc::SfuRecovery> MeetingSfuPeer::makeRecovery()
{
    const std::weak_ptr<MeetingSfuPeer> weak = weak_from_this();
    webrtc::SfuRecovery::Hooks hooks;
    hooks.active = [weak] {
        const auto peer = weak.lock();
        return peer && peer->m_media->live();
    };
    hooks.socketUrl = [weak] {
        const auto peer = weak.lock();
        return peer ? peer->_wsUri() : QUrl();
    };
    hooks.changed = [weak](webrtc::SfuRecoveryState, webrtc::SfuRecoveryEvent event, const QString &reason) {
        if (const auto peer = weak.lock())
            peer->recoveryChanged(event, reason);
    };
    hooks.mediaArrived = [weak] {
        if (const auto peer = weak.lock(); peer && !peer->m_media->disposed)
            peer->m_media->notifyChanged();
    };
    return webrtc::SfuRecovery::create(m_media->sfu,
                                       {.area = QString::fromUtf16(kLogArea),
                                        .policy = {.endsBeforeDescribed = false, .ownerStartsOver = true},
                                        .waitBefore = &MeetingSfuPeer::reopenWait,
                                        .socketLimit = kReopenSocketLimit,
                                        .timeoutText = QStringLiteral("sfu ws reconnect")},
                                       std::move(hooks));
}

void MeetingSfuPeer::recoveryChanged(webrtc::SfuRecoveryEvent event, const QString &reason)
{
    if (m_media->disposed)
        return;
    // The socket or the transport went: what the SFU sent is put back from the tracks after the next negotiation.
    if (m_recovery->state() == webrtc::SfuRecoveryState::reconnecting
        && (event == webrtc::SfuRecoveryEvent::dropped || event == webrtc::SfuRecoveryEvent::failed)) {
        m_remoteMedia->resetForRecovery(event == webrtc::SfuRecoveryEvent::dropped ? QStringLiteral("ws_dropped") : reason);
        if (!m_media->sfu->remoteDescriptionSet())
            _logSignalingFailure(QStringLiteral("ws_down_before_remote_description"));
    }
    m_media->notifyChanged();
}

bool MeetingSfuPeer::signalingLost() const
{
    return m_recovery->state() == webrtc::SfuRecoveryState::startingOver;
}

bool MeetingSfuPeer::connectionLost() const
{
    const webrtc::SfuRecoveryState state = m_recovery->state();
    return state == webrtc::SfuRecoveryState::reconnecting || state == webrtc::SfuRecoveryState::startingOver;
}

bool MeetingSfuPeer::mediaFlowing() const
{
    return m_recovery->mediaFlowing();
}

} // namespace velmora::meeting
