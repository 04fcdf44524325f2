// The meeting peer's side of the SFU signalling: the socket URL, what it makes of the negotiation (the
// session in core/webrtc applies the SFU's answers, offers and candidates) and the first-answer watchdog,
// which only logs.

#include "features/meeting/application/meeting_sfu_peer.h"

#include "core/async/fire_and_forget.h"
#include "core/async/time_source.h"
#include "core/log/log.h"
#include "features/meeting/application/meeting_remote_media.h"

#include <QUrlQuery>

namespace velmora::meeting {

QUrl MeetingSfuPeer::_wsUri() const
{
    return webrtc::sfuSocketUrl(_session.wsUrl, _session.token);
}

QString MeetingSfuPeer::_wsUriForLog() const
{
    QUrl url = _wsUri();
    QUrlQuery query(url);
    if (query.hasQueryItem(QStringLiteral("token"))) {
        query.removeAllQueryItems(QStringLiteral("token"));
        query.addQueryItem(QStringLiteral("token"), QStringLiteral("***"));
    }
    url.setQuery(query);
    return url.toString();
}

webrtc::SfuPeerSession::Hooks MeetingSfuPeer::negotiationHooks()
{
    const std::weak_ptr<MeetingSfuPeer> weak = weak_from_this();
    webrtc::SfuPeerSession::Hooks hooks;
    hooks.active = [weak] {
        const auto peer = weak.lock();
        return peer && peer->m_media->live();
    };
    // A member's session ended at the SFU: her media go. Every other frame, "bye" included, changes
    // nothing: leaving is the page's decision.
    hooks.otherFrame = [weak](QString type, QJsonObject frame) -> QCoro::Task<> {
        const qint64 userId = frame.value(QLatin1StringView("user_id")).toInteger();
        if (auto peer = weak.lock(); peer && type == u"peer_left" && userId > 0)
            peer->m_remoteMedia->removeMember(userId);
        co_return;
    };
    hooks.dropped = [weak](QString) {
        if (auto peer = weak.lock())
            async::fireAndForget(peer->_onMeetingSfuWsDropped(), "meeting_sfu_dropped");
    };
    hooks.described = [weak] {
        if (auto peer = weak.lock())
            peer->_cancelFirstAnswerWatchdog();
    };
    hooks.negotiated = [weak] {
        if (auto peer = weak.lock()) {
            peer->m_remoteMedia->replayAfterNegotiation();
            peer->m_media->notifyChanged();
        }
    };
    hooks.restarted = [weak] {
        if (auto peer = weak.lock())
            peer->m_media->notifyChanged();
    };
    // The session runs the 2 s connectivity recovery; a failed transport is the peer's to recover.
    hooks.transportReported = [weak](webrtc::SfuTransportReport report, QString reason) {
        if (auto peer = weak.lock(); peer && report == webrtc::SfuTransportReport::failed)
            peer->startFailureRecovery(reason);
    };
    return hooks;
}

void MeetingSfuPeer::_startFirstAnswerWatchdog()
{
    _cancelFirstAnswerWatchdog();
    if (!m_media->live() || m_media->sfu->remoteDescriptionSet())
        return;
    _firstAnswerWatchdog = async::timeSource().createTimer();
    _firstAnswerWatchdog->setSingleShot(true);
    const std::weak_ptr<MeetingSfuPeer> weak = weak_from_this();
    QObject::connect(_firstAnswerWatchdog.get(), &async::Timer::timeout, _firstAnswerWatchdog.get(), [weak] {
        const auto peer = weak.lock();
        if (!peer)
            return;
        peer->_cancelFirstAnswerWatchdog();
        if (peer->m_media->live() && !peer->m_media->sfu->remoteDescriptionSet())
            peer->_logSignalingFailure(QStringLiteral("no_remote_description_within_12s"));
    });
    _firstAnswerWatchdog->start(webrtc::SfuPeerSession::kFirstAnswerWatchdog);
}

void MeetingSfuPeer::_cancelFirstAnswerWatchdog()
{
    if (!_firstAnswerWatchdog)
        return;
    _firstAnswerWatchdog->stop();
    // May run inside the watchdog's own timeout.
    _firstAnswerWatchdog.release()->deleteLater();
}

void MeetingSfuPeer::_logSignalingFailure(const QString &reason)
{
    QString signaling, connection, ice;
    if (const webrtc::PeerConnectionPtr &pc = m_media->pc) {
        signaling = webrtc::toString(pc->signalingState());
        connection = webrtc::toString(pc->connectionState());
        ice = webrtc::toString(pc->iceConnectionState());
    }
    const webrtc::SfuSignalingChannel &channel = m_media->sfu->channel();
    log::write(kLogArea, u"signaling_failure",
               {{"reason", reason},
                {"signaling", signaling},
                {"connection", connection},
                {"ice", ice},
                {"remote_description", m_media->sfu->remoteDescriptionSet()},
                {"queued_offers", channel.pendingOffers().size()},
                {"held_candidates", qint64(channel.pendingCandidates().size())},
                {"socket", channel.isOpen()}});
}

} // namespace velmora::meeting
