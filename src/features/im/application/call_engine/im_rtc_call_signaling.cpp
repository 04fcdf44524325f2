// The call engine's side of the SFU signalling: the socket, the first offer and its watchdog with the
// one retry, and what the SFU's answers, offers and candidates do to the peer connection.

#include "features/im/application/call_engine/im_rtc_call_engine.h"

#include "core/async/delay.h"
#include "core/async/fire_and_forget.h"
#include "core/async/time_source.h"
#include "core/log/log.h"
#include "core/webrtc/rollback_for_remote_offer.h"
#include "core/webrtc/sfu_frames.h"
#include "core/webrtc/sfu_signaling_channel.h"
#include "core/state/provider_container.h"
#include "core/webrtc/sfu_socket.h"
#include "features/auth/application/auth_profile.h"

namespace velmora::im {
namespace {

// The signed-in user's id; none before the profile has loaded.
std::optional<qint64> signedInUserIdOf(state::ProviderContainer &container)
{
    const auto profile = container.read(auth::authProfileProvider);
    if (!profile.hasValue() || !profile.value()->has_value())
        return std::nullopt;
    return profile.value()->value().id;
}


QString sdpMeta(const QString &sdp)
{
    if (sdp.isNull())
        return QStringLiteral("sdp=null");
    const QString head = sdp.left(96);
    return QStringLiteral("len=%1 head=%2%3").arg(sdp.size()).arg(head, sdp.size() > 96 ? QStringLiteral("…") : QString());
}

} // namespace

QCoro::Task<> ImRtcCallEngine::_bootstrapSfuSignaling()
{
    auto keep = shared_from_this();
    auto opening = _openAndBindSfuWebSocket();
    const bool opened = co_await opening;
    if (!opened) {
        if (running()) {
            m_errorText = QStringLiteral("通话已结束或无法接入");
            auto hangingUp = _hangup(false, true);
            co_await hangingUp;
        }
        co_return;
    }
    if (!running() || !m_peerConnection)
        co_return;
    _ensureIceCandidateHandler();
    const webrtc::PeerConnectionPtr pc = m_peerConnection;
    auto creating = pc->createOffer();
    const webrtc::SessionDescription offer = co_await creating;
    if (!running() || m_peerConnection != pc)
        co_return;
    auto setting = pc->setLocalDescription(offer);
    co_await setting;
    if (!running() || m_peerConnection != pc)
        co_return;
    m_channel->send(webrtc::sfuSdpFrame(QStringLiteral("offer"), offer.sdp));
    log::write(kLogArea, u"tx_offer", {{"sdp", sdpMeta(offer.sdp)}});
    _startImFirstAnswerWatchdog();
}

QCoro::Task<bool> ImRtcCallEngine::_openAndBindSfuWebSocket()
{
    auto keep = shared_from_this();
    const QUrl url = webrtc::sfuSocketUrl(m_args.sfuSession.wsUrl, m_args.sfuSession.token);
    // The token goes into the URL only: the log names its length.
    log::write(kLogArea, u"sfu_connect",
               {{"host", url.host()}, {"path", url.path()}, {"token_len", m_args.sfuSession.token.size()}});
    const QString timeoutText =
        QStringLiteral("SFU WebSocket 握手超时（20s），请检查网络与 wss://") + url.host() + url.path();
    auto opening = m_channel->open(url, kSocketOpenLimit, timeoutText);
    const std::optional<QString> failure = co_await opening;
    if (failure) {
        log::write(kLogArea, u"sfu_open_failed", {{"error", *failure}});
        co_return false;
    }
    co_return true;
}

void ImRtcCallEngine::_ensureIceCandidateHandler()
{
    const std::weak_ptr<ImRtcCallEngine> weak = weak_from_this();
    m_peerConnection->events.onIceCandidate = [weak](const std::optional<webrtc::IceCandidate> &candidate) {
        const auto engine = weak.lock();
        if (!engine || !candidate)
            return;
        engine->m_channel->send(webrtc::sfuCandidateFrame(*candidate));
    };
}

QCoro::Task<> ImRtcCallEngine::_onSfuMessage(QString type, QJsonObject frame)
{
    auto keep = shared_from_this();
    if (type == u"answer") {
        auto handling = onSfuAnswer(std::move(frame));
        co_await handling;
    } else if (type == u"offer") {
        auto handling = onSfuOffer(std::move(frame));
        co_await handling;
    } else if (type == u"candidate") {
        const std::optional<webrtc::IceCandidate> candidate = webrtc::sfuCandidateFromFrame(frame);
        if (!candidate)
            co_return;
        if (!m_remoteDescriptionSet) {
            m_channel->pendingCandidates().enqueue(*candidate);
        } else if (m_remoteCandidatesSinceDescription >= webrtc::SfuRemoteCandidateQueue::kCapacity) {
            // As many as may wait for the first description, per description: a flood from the SFU would
            // keep the library's network thread busy for minutes.
            if (m_remoteCandidatesSinceDescription++ == webrtc::SfuRemoteCandidateQueue::kCapacity)
                log::write(kLogArea, u"rx_candidates_over_limit");
        } else {
            ++m_remoteCandidatesSinceDescription;
            auto adding = _tryPcAddCandidate(*candidate);
            co_await adding;
        }
    } else if (type == u"bye") {
        _handleSfuChannelClosedUnexpectedly();
    } else if (type == u"peer_left") {
        onSfuPeerLeft(frame);
    } else {
        log::write(kLogArea, u"rx_ignored", {{"type", type}});
    }
}

QCoro::Task<> ImRtcCallEngine::onSfuAnswer(QJsonObject frame)
{
    if (!m_channel->acceptAnswer(frame)) {
        log::write(kLogArea, u"rx_answer_dropped");
        co_return;
    }
    const std::optional<QString> sdp = webrtc::sfuFrameSdp(frame);
    const webrtc::PeerConnectionPtr pc = m_peerConnection;
    if (!sdp || !pc || pc->signalingState() == webrtc::SignalingState::closed)
        co_return;
    auto setting = pc->setRemoteDescription({webrtc::SdpType::answer, *sdp});
    co_await setting;
    if (!running() || m_peerConnection != pc)
        co_return;
    m_channel->answerApplied();
    m_remoteDescriptionSet = true;
    m_remoteCandidatesSinceDescription = 0;
    _cancelImFirstAnswerWatchdog();
    auto draining = _drainIceQueue();
    co_await draining;
    auto flushing = _flushPendingSfuRenegotiationOffers();
    co_await flushing;
    if (running())
        Q_EMIT changed();
}

QCoro::Task<> ImRtcCallEngine::onSfuOffer(QJsonObject frame)
{
    if (!m_channel->acceptOffer(frame)) {
        log::write(kLogArea, u"rx_offer_dropped");
        co_return;
    }
    const std::optional<QString> sdp = webrtc::sfuFrameSdp(frame);
    if (!sdp || !m_peerConnection)
        co_return;
    if (m_peerConnection->signalingState() == webrtc::SignalingState::haveLocalOffer) {
        if (!m_channel->pendingOffers().append(*sdp))
            log::write(kLogArea, u"rx_offer_queue_full");
        co_return;
    }
    auto applying = _applyInboundSfuOfferAndAnswer(*sdp);
    co_await applying;
    if (running())
        Q_EMIT changed();
}

QCoro::Task<> ImRtcCallEngine::_applyInboundSfuOfferAndAnswer(QString sdp)
{
    auto keep = shared_from_this();
    const qint64 fingerprint = webrtc::sfuOfferFingerprint(sdp);
    const qint64 nowMs = async::timeSource().monotonicMs();
    if (m_remoteDescriptionSet && fingerprint == m_lastInboundOfferFingerprint
        && nowMs - m_lastInboundOfferAtMs < kDuplicateOfferWindowMs) {
        log::write(kLogArea, u"rx_offer_skip_duplicate", {{"fp", fingerprint}});
        co_return;
    }
    auto stabilising = _ensureStableForImInboundOffer();
    co_await stabilising;
    const webrtc::PeerConnectionPtr pc = m_peerConnection;
    if (!running() || !pc)
        co_return;
    const webrtc::SignalingState state = pc->signalingState();
    if (state == webrtc::SignalingState::haveLocalOffer) {
        m_channel->pendingOffers().prepend(sdp);
        co_return;
    }
    if (state != webrtc::SignalingState::stable) {
        if (m_remoteDescriptionSet)
            startTransportRecovery(QStringLiteral("im_inbound_offer_sig"));
        else
            retryOutsideTheFrame(QStringLiteral("pre_remote_non_stable"));
        co_return;
    }
    try {
        auto settingRemote = pc->setRemoteDescription({webrtc::SdpType::offer, sdp});
        co_await settingRemote;
        if (!running() || m_peerConnection != pc)
            co_return;
        if (!m_remoteDescriptionSet) {
            m_remoteDescriptionSet = true;
            _cancelImFirstAnswerWatchdog();
        }
        m_remoteCandidatesSinceDescription = 0;
        auto draining = _drainIceQueue();
        co_await draining;
        if (!running() || m_peerConnection != pc)
            co_return;
        auto creating = pc->createAnswer();
        const webrtc::SessionDescription answer = co_await creating;
        if (!running() || m_peerConnection != pc)
            co_return;
        auto settingLocal = pc->setLocalDescription(answer);
        co_await settingLocal;
        if (!running() || m_peerConnection != pc)
            co_return;
        m_channel->send(webrtc::sfuSdpFrame(QStringLiteral("answer"), answer.sdp));
        m_lastInboundOfferFingerprint = fingerprint;
        m_lastInboundOfferAtMs = async::timeSource().monotonicMs();
    } catch (const std::exception &failure) {
        log::write(kLogArea, u"rx_offer_apply_failed", {{"error", failure.what()}});
        if (!running())
            co_return;
        if (m_remoteDescriptionSet)
            startTransportRecovery(QStringLiteral("im_inbound_offer_setremote"));
        else
            retryOutsideTheFrame(QStringLiteral("inbound_offer_setremote_failed"));
    }
}

QCoro::Task<> ImRtcCallEngine::_ensureStableForImInboundOffer()
{
    return webrtc::rollBackForRemoteOffer(m_peerConnection, QString::fromUtf16(kLogArea));
}

QCoro::Task<> ImRtcCallEngine::_flushPendingSfuRenegotiationOffers()
{
    auto keep = shared_from_this();
    while (running() && m_peerConnection && !m_channel->pendingOffers().isEmpty()) {
        const std::optional<QString> sdp = m_channel->pendingOffers().takeFirst();
        try {
            auto applying = _applyInboundSfuOfferAndAnswer(*sdp);
            co_await applying;
        } catch (const std::exception &failure) {
            log::write(kLogArea, u"rx_offer_flush_failed", {{"error", failure.what()}});
        }
        if (running())
            Q_EMIT changed();
        // An offer put back while a local offer waits is applied after the next answer.
        if (m_peerConnection && m_peerConnection->signalingState() == webrtc::SignalingState::haveLocalOffer)
            co_return;
    }
}

QCoro::Task<> ImRtcCallEngine::_drainIceQueue()
{
    auto keep = shared_from_this();
    if (!m_peerConnection)
        co_return;
    std::vector<webrtc::IceCandidate> candidates = m_channel->pendingCandidates().takeAll();
    for (webrtc::IceCandidate &candidate : candidates) {
        auto adding = _tryPcAddCandidate(std::move(candidate));
        co_await adding;
    }
}

QCoro::Task<bool> ImRtcCallEngine::_tryPcAddCandidate(webrtc::IceCandidate candidate)
{
    auto keep = shared_from_this();
    for (int attempt = 0; attempt < 2; ++attempt) {
        const webrtc::PeerConnectionPtr pc = m_peerConnection;
        if (!running() || !pc)
            co_return false;
        try {
            auto adding = pc->addIceCandidate(candidate);
            co_await adding;
            co_return true;
        } catch (const std::exception &failure) {
            if (attempt == 1) {
                log::write(kLogArea, u"add_candidate_failed_after_retry", {{"error", failure.what()}});
                co_return false;
            }
        }
        auto pausing = async::delay(kCandidateRetryDelay);
        co_await pausing;
    }
    co_return false;
}

void ImRtcCallEngine::_startImFirstAnswerWatchdog()
{
    _cancelImFirstAnswerWatchdog();
    if (!running() || !m_peerConnection || m_remoteDescriptionSet)
        return;
    m_firstAnswerWatchdog = async::timeSource().createTimer();
    m_firstAnswerWatchdog->setSingleShot(true);
    connect(m_firstAnswerWatchdog.get(), &async::Timer::timeout, this, [this] {
        _cancelImFirstAnswerWatchdog();
        if (running() && m_peerConnection && !m_remoteDescriptionSet)
            async::fireAndForget(_onImFirstAnswerWatchdogFired(), "im_rtc_watchdog");
    });
    m_firstAnswerWatchdog->start(kFirstAnswerWatchdog);
}

void ImRtcCallEngine::_cancelImFirstAnswerWatchdog()
{
    if (!m_firstAnswerWatchdog)
        return;
    m_firstAnswerWatchdog->stop();
    // May run inside the watchdog's own timeout.
    m_firstAnswerWatchdog.release()->deleteLater();
}

QCoro::Task<> ImRtcCallEngine::_onImFirstAnswerWatchdogFired()
{
    auto keep = shared_from_this();
    if (m_signalingRetryUsed) {
        m_errorText = QStringLiteral("信令超时，请检查网络后重试");
        auto hangingUp = _hangup(false, true);
        co_await hangingUp;
        co_return;
    }
    auto retrying = _retryBootstrapSfuSignalingOnce(QStringLiteral("first_answer_watchdog"));
    co_await retrying;
}

void ImRtcCallEngine::retryOutsideTheFrame(const QString &reason)
{
    // The retry tears the socket down, which waits for the frame being handled: it runs after it.
    async::fireAndForget(_retryBootstrapSfuSignalingOnce(reason), "im_rtc_retry");
}

QCoro::Task<> ImRtcCallEngine::_retryBootstrapSfuSignalingOnce(QString reason)
{
    auto keep = shared_from_this();
    if (!running() || !m_peerConnection || m_remoteDescriptionSet)
        co_return;
    if (m_signalingRetryUsed) {
        log::write(kLogArea, u"signaling_retry_skipped", {{"reason", reason}});
        co_return;
    }
    m_signalingRetryUsed = true;
    log::write(kLogArea, u"signaling_retry", {{"reason", reason}});
    _cancelImFirstAnswerWatchdog();
    auto tearingDown = m_channel->teardown();
    co_await tearingDown;
    if (!running() || !m_peerConnection || m_remoteDescriptionSet)
        co_return;
    auto signaling = _bootstrapSfuSignaling();
    co_await signaling;
}

void ImRtcCallEngine::onSfuPeerLeft(const QJsonObject &frame)
{
    // A one-to-one call has one other member: its leaving ends the call here too. Left by its own "bye",
    // it wrote the call log and told the service; lost (its process gone), this side does both.
    const qint64 userId = frame.value(QLatin1StringView("user_id")).toInteger();
    if (m_args.isGroup || !running() || (userId > 0 && userId == signedInUserIdOf(m_container).value_or(0)))
        return;
    const bool lost = frame.value(QLatin1StringView("reason")).toString() != u"bye";
    log::write(kLogArea, u"sfu_peer_left", {{"user_id", userId}, {"lost", lost}});
    async::fireAndForget(_hangup(lost, true), "im_rtc_hangup");
}

} // namespace velmora::im
