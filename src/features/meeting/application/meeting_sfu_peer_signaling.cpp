// The meeting peer's side of the SFU signalling: the socket URL, sending, the inbound answers, offers and
// candidates, local renegotiation and the first-answer watchdog (which only logs).

#include "features/meeting/application/meeting_sfu_peer.h"

#include "core/async/delay.h"
#include "core/async/fire_and_forget.h"
#include "core/async/time_source.h"
#include "core/log/log.h"
#include "core/webrtc/rollback_for_remote_offer.h"
#include "core/webrtc/sfu_frames.h"
#include "core/webrtc/sfu_signaling_channel.h"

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

bool MeetingSfuPeer::_send(const QJsonObject &frame)
{
    const bool sent = m_channel->send(frame);
    if (frame.value(QLatin1StringView("type")).toString() == u"offer")
        m_offerOnLostSocket = sent;
    return sent;
}

void MeetingSfuPeer::_attachIceCandidateHandler()
{
    if (!_pc)
        return;
    const std::weak_ptr<MeetingSfuPeer> weak = weak_from_this();
    _pc->events.onIceCandidate = [weak](const std::optional<webrtc::IceCandidate> &candidate) {
        const auto peer = weak.lock();
        if (!peer || peer->_disposed || !candidate)
            return;
        peer->_send(webrtc::sfuCandidateFrame(*candidate));
    };
}

QCoro::Task<> MeetingSfuPeer::_onMessage(QString type, QJsonObject frame)
{
    auto keep = shared_from_this();
    if (!live())
        co_return;
    if (!_loggedFirstInbound) {
        _loggedFirstInbound = true;
        log::write(kLogArea, u"first_inbound", {{"type", type}});
    }
    if (type == u"offer") {
        auto handling = onOffer(std::move(frame));
        co_await handling;
    } else if (type == u"answer") {
        auto handling = onAnswer(std::move(frame));
        co_await handling;
    } else if (type == u"candidate") {
        const std::optional<webrtc::IceCandidate> candidate = webrtc::sfuCandidateFromFrame(frame);
        if (!candidate)
            co_return;
        if (!_remoteDescriptionSet) {
            m_channel->pendingCandidates().enqueue(*candidate);
        } else {
            auto adding = _tryMeetingPcAddCandidate(*candidate);
            co_await adding;
        }
    }
    // Every other type, "bye" included, changes nothing: leaving is the page's decision.
}

QCoro::Task<> MeetingSfuPeer::onAnswer(QJsonObject frame)
{
    if (!m_channel->acceptAnswer(frame))
        co_return;
    const std::optional<QString> sdp = webrtc::sfuFrameSdp(frame);
    if (!sdp)
        co_return;
    _lastRemoteAnswerSdp = *sdp;
    const webrtc::PeerConnectionPtr pc = _pc;
    try {
        if (pc->connectionState() == webrtc::PeerConnectionState::closed)
            co_return;
    } catch (const std::exception &) {
        // An unreadable state does not stop the answer.
    }
    auto setting = pc->setRemoteDescription({webrtc::SdpType::answer, *sdp});
    co_await setting;
    if (_disposed || _pc != pc)
        co_return;
    m_channel->answerApplied();
    _remoteDescriptionSet = true;
    m_offerOnLostSocket = false;
    _cancelFirstAnswerWatchdog();
    auto draining = _drainIce();
    co_await draining;
    auto flushingOffers = _flushPendingSfuRenegotiationOffers();
    co_await flushingOffers;
    auto flushingLocal = _flushPendingLocalRenegotiation();
    co_await flushingLocal;
    replayRemoteTracksAfterReset();
    notifyChanged();
}

QCoro::Task<> MeetingSfuPeer::onOffer(QJsonObject frame)
{
    if (!m_channel->acceptOffer(frame))
        co_return;
    const std::optional<QString> sdp = webrtc::sfuFrameSdp(frame);
    if (!sdp)
        co_return;
    if (_pc->signalingState() == webrtc::SignalingState::haveLocalOffer) {
        if (!m_channel->pendingOffers().append(*sdp))
            log::write(kLogArea, u"sfu_offer_dropped_queue_full");
        co_return;
    }
    auto applying = _applySfuRenegotiationOffer(*sdp);
    co_await applying;
}

QCoro::Task<> MeetingSfuPeer::_applySfuRenegotiationOffer(QString sdp)
{
    auto keep = shared_from_this();
    if (!live())
        co_return;
    auto stabilising = _ensureStableForRemoteOffer();
    co_await stabilising;
    const webrtc::PeerConnectionPtr pc = _pc;
    if (!live())
        co_return;
    _lastRemoteOfferSdp = sdp;
    auto settingRemote = pc->setRemoteDescription({webrtc::SdpType::offer, sdp});
    co_await settingRemote;
    if (_disposed || _pc != pc)
        co_return;
    auto creating = pc->createAnswer();
    const webrtc::SessionDescription answer = co_await creating;
    if (_disposed || _pc != pc)
        co_return;
    auto settingLocal = pc->setLocalDescription(answer);
    co_await settingLocal;
    if (_disposed || _pc != pc)
        co_return;
    _remoteDescriptionSet = true;
    _cancelFirstAnswerWatchdog();
    auto draining = _drainIce();
    co_await draining;
    _send(webrtc::sfuSdpFrame(QStringLiteral("answer"), answer.sdp));
    auto flushingLocal = _flushPendingLocalRenegotiation();
    co_await flushingLocal;
    replayRemoteTracksAfterReset();
    notifyChanged();
}

QCoro::Task<> MeetingSfuPeer::_ensureStableForRemoteOffer()
{
    return webrtc::rollBackForRemoteOffer(_pc, QString::fromUtf16(kLogArea));
}

QCoro::Task<> MeetingSfuPeer::_flushPendingSfuRenegotiationOffers()
{
    auto keep = shared_from_this();
    while (live() && !m_channel->pendingOffers().isEmpty()) {
        const std::optional<QString> sdp = m_channel->pendingOffers().takeFirst();
        try {
            auto applying = _applySfuRenegotiationOffer(*sdp);
            co_await applying;
        } catch (const std::exception &failure) {
            log::write(kLogArea, u"sfu_offer_flush_failed", {{"error", failure.what()}});
        }
    }
}

QCoro::Task<> MeetingSfuPeer::_drainIce()
{
    auto keep = shared_from_this();
    if (!_pc)
        co_return;
    std::vector<webrtc::IceCandidate> candidates = m_channel->pendingCandidates().takeAll();
    for (webrtc::IceCandidate &candidate : candidates) {
        auto adding = _tryMeetingPcAddCandidate(std::move(candidate));
        co_await adding;
    }
}

QCoro::Task<> MeetingSfuPeer::_tryMeetingPcAddCandidate(webrtc::IceCandidate candidate)
{
    auto keep = shared_from_this();
    for (int attempt = 0; attempt < 2; ++attempt) {
        const webrtc::PeerConnectionPtr pc = _pc;
        if (!live())
            co_return;
        try {
            auto adding = pc->addIceCandidate(candidate);
            co_await adding;
            co_return;
        } catch (const std::exception &failure) {
            if (attempt == 1) {
                log::write(kLogArea, u"add_candidate_failed", {{"error", failure.what()}});
                co_return;
            }
        }
        auto pausing = async::delay(kCandidateRetryDelay);
        co_await pausing;
    }
}

QCoro::Task<> MeetingSfuPeer::sendOffer(webrtc::OfferOptions options)
{
    auto keep = shared_from_this();
    const webrtc::PeerConnectionPtr pc = _pc;
    webrtc::SessionDescription offer;
    bool made = false;
    if (options.iceRestart) {
        // A stack that cannot restart ICE still gets a plain offer.
        try {
            auto creating = pc->createOffer(options);
            offer = co_await creating;
            made = true;
        } catch (const std::exception &failure) {
            log::write(kLogArea, u"ice_restart_offer_plain", {{"error", failure.what()}});
        }
    }
    if (!made) {
        auto creating = pc->createOffer();
        offer = co_await creating;
    }
    if (_disposed || _pc != pc)
        co_return;
    auto setting = pc->setLocalDescription(offer);
    co_await setting;
    if (_disposed || _pc != pc)
        co_return;
    _send(webrtc::sfuSdpFrame(QStringLiteral("offer"), offer.sdp));
}

QCoro::Task<> MeetingSfuPeer::_sendRenegotiationOffer()
{
    auto keep = shared_from_this();
    if (!live())
        co_return;
    // Before the first answer the re-offer waits for it: media added now would otherwise never be announced.
    if (!_remoteDescriptionSet || _pc->signalingState() != webrtc::SignalingState::stable) {
        _pendingLocalRenegotiation = true;
        co_return;
    }
    _pendingLocalRenegotiation = false;
    auto offering = sendOffer();
    co_await offering;
}

QCoro::Task<> MeetingSfuPeer::_flushPendingLocalRenegotiation()
{
    auto keep = shared_from_this();
    if (!live() || _pc->signalingState() != webrtc::SignalingState::stable)
        co_return;
    if (m_iceRestartDeferred) {
        // The ICE restart carries the local media too: it stands for the deferred re-offer as well.
        m_iceRestartDeferred = false;
        _pendingLocalRenegotiation = false;
        auto restarting = _tryIceRestartOffer();
        co_await restarting;
        co_return;
    }
    if (!_pendingLocalRenegotiation)
        co_return;
    _pendingLocalRenegotiation = false;
    try {
        auto offering = sendOffer();
        co_await offering;
    } catch (const std::exception &failure) {
        log::write(kLogArea, u"renegotiation_failed", {{"error", failure.what()}});
    }
    notifyChanged();
}

void MeetingSfuPeer::_startFirstAnswerWatchdog()
{
    _cancelFirstAnswerWatchdog();
    if (!live() || _remoteDescriptionSet)
        return;
    _firstAnswerWatchdog = async::timeSource().createTimer();
    _firstAnswerWatchdog->setSingleShot(true);
    const std::weak_ptr<MeetingSfuPeer> weak = weak_from_this();
    QObject::connect(_firstAnswerWatchdog.get(), &async::Timer::timeout, _firstAnswerWatchdog.get(), [weak] {
        const auto peer = weak.lock();
        if (!peer)
            return;
        peer->_cancelFirstAnswerWatchdog();
        if (peer->live() && !peer->_remoteDescriptionSet)
            peer->_logSignalingFailure(QStringLiteral("no_remote_description_within_12s"));
    });
    _firstAnswerWatchdog->start(kFirstAnswerWatchdog);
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
    if (_pc) {
        signaling = webrtc::toString(_pc->signalingState());
        connection = webrtc::toString(_pc->connectionState());
        ice = webrtc::toString(_pc->iceConnectionState());
    }
    log::write(kLogArea, u"signaling_failure",
               {{"reason", reason},
                {"signaling", signaling},
                {"connection", connection},
                {"ice", ice},
                {"remote_description", _remoteDescriptionSet},
                {"queued_offers", m_channel->pendingOffers().size()},
                {"held_candidates", qint64(m_channel->pendingCandidates().size())},
                {"socket", m_channel->isOpen()}});
}

} // namespace velmora::meeting
