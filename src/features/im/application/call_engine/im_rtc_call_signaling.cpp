// The call engine's side of the SFU signalling: the socket, the first offer and its watchdog with the
// one retry, and what the call makes of the SFU's "bye", "peer_left" and offers it cannot apply. The
// negotiation itself is the SFU peer session's (core/webrtc/sfu_peer_session.h).

#include "features/im/application/call_engine/im_rtc_call_engine.h"

#include "core/async/fire_and_forget.h"
#include "core/async/time_source.h"
#include "core/log/log.h"
#include "core/state/provider_container.h"
#include "core/webrtc/sfu_peer_session.h"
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

} // namespace

QCoro::Task<> ImRtcCallEngine::_bootstrapSfuSignaling()
{
    auto keep = shared_from_this();
    auto opening = _openAndBindSfuWebSocket();
    const bool opened = co_await opening;
    if (!opened) {
        if (running()) {
            m_errorText = QStringLiteral("通话已结束或无法接入");
            auto hangingUp = _hangup(failureNotice(), true);
            co_await hangingUp;
        }
        co_return;
    }
    if (!running() || !m_peerConnection)
        co_return;
    auto offering = m_session->sendOffer();
    if (!co_await offering)
        co_return;
    _startImFirstAnswerWatchdog();
}

QCoro::Task<bool> ImRtcCallEngine::_openAndBindSfuWebSocket()
{
    auto keep = shared_from_this();
    const QUrl url = webrtc::sfuSocketUrl(m_sfuSession.wsUrl, m_sfuSession.token);
    // The token goes into the URL only: the log names its length.
    log::write(kLogArea, u"sfu_connect",
               {{"host", url.host()}, {"path", url.path()}, {"token_len", m_sfuSession.token.size()}});
    const QString timeoutText =
        QStringLiteral("SFU WebSocket 握手超时（20s），请检查网络与 wss://") + url.host() + url.path();
    auto opening = m_session->channel().open(url, webrtc::SfuPeerSession::kSocketOpenLimit, timeoutText);
    const std::optional<QString> failure = co_await opening;
    if (failure) {
        log::write(kLogArea, u"sfu_open_failed", {{"error", *failure}});
        co_return false;
    }
    co_return true;
}

QCoro::Task<> ImRtcCallEngine::onOtherSfuFrame(QString type, QJsonObject frame)
{
    if (type == u"bye")
        _handleSfuChannelClosedUnexpectedly(ServerNotice::none);
    else if (type == u"peer_left")
        onSfuPeerLeft(frame);
    else
        log::write(kLogArea, u"rx_ignored", {{"type", type}});
    co_return;
}

void ImRtcCallEngine::onSfuOfferFailed(bool unstable)
{
    // The recovery and the retry tear the socket down, which waits for the frame being handled: they run
    // after it.
    if (remoteDescriptionSet())
        startTransportRecovery(unstable ? QStringLiteral("im_inbound_offer_sig")
                                        : QStringLiteral("im_inbound_offer_setremote"));
    else
        retryOutsideTheFrame(unstable ? QStringLiteral("pre_remote_non_stable")
                                      : QStringLiteral("inbound_offer_setremote_failed"));
}

void ImRtcCallEngine::_startImFirstAnswerWatchdog()
{
    _cancelImFirstAnswerWatchdog();
    if (!running() || !m_peerConnection || remoteDescriptionSet())
        return;
    m_firstAnswerWatchdog = async::timeSource().createTimer();
    m_firstAnswerWatchdog->setSingleShot(true);
    connect(m_firstAnswerWatchdog.get(), &async::Timer::timeout, this, [this] {
        _cancelImFirstAnswerWatchdog();
        if (running() && m_peerConnection && !remoteDescriptionSet())
            async::fireAndForget(_onImFirstAnswerWatchdogFired(), "im_rtc_watchdog");
    });
    m_firstAnswerWatchdog->start(webrtc::SfuPeerSession::kFirstAnswerWatchdog);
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
        auto hangingUp = _hangup(failureNotice(), true);
        co_await hangingUp;
        co_return;
    }
    auto retrying = _retryBootstrapSfuSignalingOnce(QStringLiteral("first_answer_watchdog"));
    co_await retrying;
}

void ImRtcCallEngine::retryOutsideTheFrame(const QString &reason)
{
    async::fireAndForget(_retryBootstrapSfuSignalingOnce(reason), "im_rtc_retry");
}

QCoro::Task<> ImRtcCallEngine::_retryBootstrapSfuSignalingOnce(QString reason)
{
    auto keep = shared_from_this();
    if (!running() || !m_peerConnection || remoteDescriptionSet())
        co_return;
    if (m_signalingRetryUsed) {
        log::write(kLogArea, u"signaling_retry_skipped", {{"reason", reason}});
        co_return;
    }
    m_signalingRetryUsed = true;
    log::write(kLogArea, u"signaling_retry", {{"reason", reason}});
    _cancelImFirstAnswerWatchdog();
    auto tearingDown = m_session->channel().teardown();
    co_await tearingDown;
    if (!running() || !m_peerConnection || remoteDescriptionSet())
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
    async::fireAndForget(_hangup(lost ? ServerNotice::byeAndCallLog : ServerNotice::none, true), "im_rtc_hangup");
}

} // namespace velmora::im
