// The call connection's side of the SFU signalling: the socket, the first offer and its watchdog with the one retry,
// and what the call makes of the SFU's "bye", "peer_left" and offers it cannot apply. The negotiation itself is the SFU
// peer session's (core/webrtc/sfu_peer_session.h).

#include "features/im/application/call_engine/im_rtc_call_connection.h"

#include "core/async/fire_and_forget.h"
#include "core/log/log.h"
#include "core/state/provider_container.h"
#include "core/webrtc/sfu_peer_session.h"
#include "core/webrtc/sfu_recovery.h"
#include "features/auth/application/auth_profile.h"
#include "features/im/application/call_engine/im_rtc_call_log_area.h"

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

QCoro::Task<> ImRtcCallConnection::_bootstrapSfuSignaling()
{
    auto keep = shared_from_this();
    auto opening = _openAndBindSfuWebSocket();
    const bool opened = co_await opening;
    if (!opened) {
        if (running())
            m_hooks.ended({.errorText = QStringLiteral("通话已结束或无法接入")});
        co_return;
    }
    if (!running() || !peerConnection())
        co_return;
    // The session's watchdog runs from this offer until the first answer.
    auto offering = m_session->sendOffer();
    co_await offering;
}

QCoro::Task<bool> ImRtcCallConnection::_openAndBindSfuWebSocket()
{
    auto keep = shared_from_this();
    const QUrl url = socketUrl();
    // The token goes into the URL only: the log names its length.
    log::write(kImRtcCallLogArea, u"sfu_connect",
               {{"host", url.host()}, {"path", url.path()}, {"token_len", m_sfuSession.token.size()}});
    auto opening = m_session->channel().open(url, webrtc::SfuPeerSession::kSocketOpenLimit, socketTimeoutText());
    const std::optional<QString> failure = co_await opening;
    if (failure) {
        log::write(kImRtcCallLogArea, u"sfu_open_failed", {{"error", *failure}});
        co_return false;
    }
    co_return true;
}

QCoro::Task<> ImRtcCallConnection::onOtherSfuFrame(QString type, QJsonObject frame)
{
    if (type == u"bye")
        _handleSfuChannelClosedUnexpectedly(ImRtcCallServerNotice::none);
    else if (type == u"peer_left")
        onSfuPeerLeft(frame);
    else
        log::write(kImRtcCallLogArea, u"rx_ignored", {{"type", type}});
    co_return;
}

void ImRtcCallConnection::onSfuPeerLeft(const QJsonObject &frame)
{
    // A one-to-one call has one other member: its leaving ends the call here too. Left by its own "bye", it wrote the
    // call log and told the service; lost (its process gone), this side does both. A loss heard while this side's own
    // connection is being recovered may be the same outage's (both sessions lost while the SFU could not be reached,
    // each side told of the other on its return): the other side may be coming back on a new session, and ending here
    // would write a second call log for one call. The media-loss limit still bounds the wait.
    const qint64 userId = frame.value(QLatin1StringView("user_id")).toInteger();
    if (m_args.isGroup || !running() || (userId > 0 && userId == signedInUserIdOf(m_container).value_or(0)))
        return;
    const bool lost = frame.value(QLatin1StringView("reason")).toString() != u"bye";
    const webrtc::SfuRecoveryState state = m_recovery->state();
    const bool recovering
        = state == webrtc::SfuRecoveryState::reconnecting || state == webrtc::SfuRecoveryState::startingOver;
    log::write(kImRtcCallLogArea, u"sfu_peer_left", {{"user_id", userId}, {"lost", lost}, {"recovering", recovering}});
    if (lost && recovering)
        return;
    m_hooks.ended({.notice = lost ? ImRtcCallServerNotice::byeAndCallLog : ImRtcCallServerNotice::none});
}

void ImRtcCallConnection::onSfuOfferFailed(bool unstable)
{
    // The recovery and the retry tear the socket down, which waits for the frame being handled: they run after it.
    if (established()) {
        m_recovery->fail(unstable ? QStringLiteral("im_inbound_offer_sig") : QStringLiteral("im_inbound_offer_setremote"));
        return;
    }
    const QString reason
        = unstable ? QStringLiteral("pre_remote_non_stable") : QStringLiteral("inbound_offer_setremote_failed");
    async::fireAndForget(_retryBootstrapSfuSignalingOnce(reason), "im_rtc_retry");
}

QCoro::Task<> ImRtcCallConnection::_onImFirstAnswerWatchdogFired()
{
    auto keep = shared_from_this();
    if (!running() || !peerConnection())
        co_return;
    if (established()) {
        // A connection that started over on a new session and never heard from it.
        m_recovery->lose(QStringLiteral("no_answer"));
        co_return;
    }
    if (m_signalingRetryUsed) {
        m_hooks.ended({.errorText = QStringLiteral("信令超时，请检查网络后重试")});
        co_return;
    }
    auto retrying = _retryBootstrapSfuSignalingOnce(QStringLiteral("first_answer_watchdog"));
    co_await retrying;
}

QCoro::Task<> ImRtcCallConnection::_retryBootstrapSfuSignalingOnce(QString reason)
{
    auto keep = shared_from_this();
    if (!running() || !peerConnection() || established())
        co_return;
    if (m_signalingRetryUsed) {
        log::write(kImRtcCallLogArea, u"signaling_retry_skipped", {{"reason", reason}});
        co_return;
    }
    m_signalingRetryUsed = true;
    log::write(kImRtcCallLogArea, u"signaling_retry", {{"reason", reason}});
    // The retry's own offer starts the watchdog again.
    m_session->stopFirstAnswerWatchdog();
    auto tearingDown = m_session->channel().teardown();
    co_await tearingDown;
    if (!running() || !peerConnection() || established())
        co_return;
    auto signaling = _bootstrapSfuSignaling();
    co_await signaling;
}

void ImRtcCallConnection::_handleSfuChannelClosedUnexpectedly(std::optional<ImRtcCallServerNotice> notice)
{
    if (!running())
        return;
    m_hooks.ended(
        {.errorText = established() ? QStringLiteral("通话连接已断开") : QStringLiteral("通话已结束或无法接入"),
         .notice = notice});
}

} // namespace velmora::im
