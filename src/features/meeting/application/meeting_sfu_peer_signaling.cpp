// The meeting peer's side of the SFU signalling: the socket URL and what it makes of the negotiation (the session in
// core/webrtc applies the SFU's answers, offers and candidates, and runs the first-answer watchdog, which for a meeting
// only logs).

#include "features/meeting/application/meeting_sfu_peer.h"

#include "core/log/log.h"
#include "core/webrtc/sfu_recovery.h"
#include "features/meeting/application/meeting_remote_media.h"
#include "features/meeting/application/meeting_shown_video.h"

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
    // A member's session ended at the SFU: her media go, and a member who left with her own "bye" is told on to the
    // controller. Every other frame, "bye" included, changes nothing: leaving is the page's decision.
    hooks.otherFrame = [weak](QString type, QJsonObject frame) -> QCoro::Task<> {
        const qint64 userId = frame.value(QLatin1StringView("user_id")).toInteger();
        const auto peer = weak.lock();
        if (!peer || type != u"peer_left" || userId <= 0)
            co_return;
        if (peer->m_remoteMedia->removeMember(userId) && frame.value(QLatin1StringView("reason")).toString() == u"bye"
            && peer->m_onMemberLeft)
            peer->m_onMemberLeft(userId);
    };
    // A socket that opened since the SFU was last told what is shown (a reopened one, perhaps on a new SFU session)
    // is told now.
    hooks.negotiated = [weak] {
        if (auto peer = weak.lock()) {
            peer->m_shownVideo->sendIfDue();
            peer->m_remoteMedia->replayAfterNegotiation();
            peer->m_media->notifyChanged();
        }
    };
    hooks.restarted = [weak] {
        if (auto peer = weak.lock())
            peer->m_media->notifyChanged();
    };
    // Without a first answer the page would say connected with nothing to show: the recovery reopens the socket.
    hooks.noFirstAnswer = [weak] {
        if (auto peer = weak.lock()) {
            peer->_logSignalingFailure(QStringLiteral("no_remote_description_within_12s"));
            peer->m_recovery->lose(QStringLiteral("no_answer"));
        }
    };
    hooks.outgrown = [weak] {
        if (auto peer = weak.lock())
            peer->m_recovery->needNewSession(QStringLiteral("sfu_session_outgrown"));
    };
    hooks.answerUnusable = [weak] {
        if (auto peer = weak.lock())
            peer->m_recovery->needNewSession(QStringLiteral("answer_unusable"));
    };
    return hooks;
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
