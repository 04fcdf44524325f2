// How a call's connection survives trouble beyond the SFU peer session's 2 s connectivity recovery: the
// transport-failure recovery and the socket reconnect series (core's SfuReconnectSeries on the call's schedule: 700 ms
// doubling to 20 s, seven attempts), with the service asked for the call's SFU session again from the second attempt
// and the start over on a new one.

#include "features/im/application/call_engine/im_rtc_call_connection.h"

#include "core/async/fire_and_forget.h"
#include "core/log/log.h"
#include "core/state/provider_container.h"
#include "core/webrtc/sfu_connectivity_recovery.h"
#include "core/webrtc/sfu_peer_session.h"
#include "core/webrtc/sfu_reconnect_series.h"
#include "features/im/application/call_engine/im_rtc_call_log_area.h"
#include "features/im/data/im_repository.h"

#include <algorithm>

namespace velmora::im {
std::chrono::milliseconds ImRtcCallConnection::sfuReconnectDelay(int attempt)
{
    const qint64 base = 700;
    const int shift = std::clamp(attempt, 0, 16);
    return std::chrono::milliseconds(std::clamp<qint64>(base << shift, 700, 20000));
}

std::shared_ptr<webrtc::SfuReconnectSeries> ImRtcCallConnection::makeReconnectSeries()
{
    const std::weak_ptr<ImRtcCallConnection> weak = weak_from_this();
    webrtc::SfuReconnectSeries::Hooks hooks;
    hooks.active = [weak] {
        const auto self = weak.lock();
        return self && self->running() && self->peerConnection();
    };
    hooks.socketUrl = [weak] {
        const auto self = weak.lock();
        return self ? self->socketUrl() : QUrl();
    };
    hooks.askForNewSession = [weak]() -> QCoro::Task<bool> {
        const auto self = weak.lock();
        if (!self)
            co_return false;
        auto asking = self->askForSfuSessionAgain();
        co_return co_await asking;
    };
    hooks.freshConnection = [weak] {
        const auto self = weak.lock();
        return self ? self->freshConnection() : nullptr;
    };
    hooks.startedOver = [weak](const webrtc::PeerConnectionPtr &fresh) {
        if (const auto self = weak.lock())
            self->m_hooks.startedOver(fresh);
    };
    hooks.reconnected = [weak](int) {
        if (const auto self = weak.lock())
            self->m_hooks.changed();
    };
    hooks.gaveUp = [weak](int attempts) {
        const auto self = weak.lock();
        if (!self)
            return;
        log::writeRaw(kImRtcCallLogArea, QStringLiteral("SFU WS reconnect exhausted (%1 attempts)").arg(attempts));
        self->_handleSfuChannelClosedUnexpectedly(std::nullopt);
    };
    const auto waitBefore = [](int attempt) -> std::optional<std::chrono::milliseconds> {
        if (attempt >= kMaxReconnectAttempts)
            return std::nullopt;
        return sfuReconnectDelay(attempt);
    };
    return webrtc::SfuReconnectSeries::create(m_session, QString::fromUtf16(kImRtcCallLogArea),
                                              {.waitBefore = waitBefore,
                                               .socketLimit = webrtc::SfuPeerSession::kSocketOpenLimit,
                                               .timeoutText = socketTimeoutText()},
                                              std::move(hooks));
}

// --- state reports, after the session has scheduled or cancelled its connectivity recovery ---

void ImRtcCallConnection::onTransportReport(webrtc::SfuTransportReport report, const QString &reason)
{
    if (report == webrtc::SfuTransportReport::failed)
        _recoverAfterIceOrPcFailed(reason);
    m_hooks.transportReported(report);
}

// --- media that do not arrive: a new socket and the offer it needs ---

void ImRtcCallConnection::onMediaLost(const QString &reason)
{
    if (!running() || !peerConnection() || !established())
        return;
    m_hooks.mediaLost();
    if (m_reconnect->running())
        return;
    log::write(kImRtcCallLogArea, u"media_recovery", {{"reason", reason}});
    // A reconnect that brought no media back counts as a failed attempt: the next one may take a new session.
    m_reconnect->start(reason, true);
}

// --- a session that outgrew its media sections: a new one ---

void ImRtcCallConnection::onSessionOutgrown()
{
    if (!running() || !peerConnection())
        return;
    // The SFU keeps offering every section the session ever had: only a new session, whose offers hold the members
    // there now, lets the next newcomer in.
    log::write(kImRtcCallLogArea, u"sfu_session_outgrown_start_over");
    m_reconnect->startOnNewSession(QStringLiteral("sections_outgrown"));
}

void ImRtcCallConnection::onAnswerUnusable()
{
    if (!running() || !peerConnection())
        return;
    if (!established()) {
        async::fireAndForget(_retryBootstrapSfuSignalingOnce(QStringLiteral("answer_unusable")), "im_rtc_retry");
        return;
    }
    m_reconnect->startOnNewSession(QStringLiteral("answer_unusable"));
}

// --- transport failure: a new socket and the offer it needs ---

void ImRtcCallConnection::_recoverAfterIceOrPcFailed(const QString &reason)
{
    if (!running() || !peerConnection())
        return;
    if (!established()) {
        m_hooks.ended({.errorText = QStringLiteral("通话连接已断开")});
        return;
    }
    const quint64 epoch = ++m_transportRecoveryEpoch;
    log::write(kImRtcCallLogArea, u"transport_recovery", {{"reason", reason}, {"epoch", epoch}});
    // Both the connection and the ICE state may report one failure: only the later recovery goes on.
    const std::weak_ptr<ImRtcCallConnection> weak = weak_from_this();
    m_transportFailureSettleTimer.start(kTransportFailureSettle, [weak, epoch] {
        const auto self = weak.lock();
        if (self && self->running() && self->peerConnection() && epoch == self->m_transportRecoveryEpoch)
            async::fireAndForget(self->reconnectAfterTransportFailure(epoch), "im_rtc_recovery");
    });
}

QCoro::Task<> ImRtcCallConnection::reconnectAfterTransportFailure(quint64 epoch)
{
    auto keep = shared_from_this();
    // The media-loss rule keeps running: only media arriving again ends it.
    m_session->cancelConnectivityRecovery();
    if (!running() || !peerConnection() || epoch != m_transportRecoveryEpoch)
        co_return;
    m_reconnect->start(QStringLiteral("transport_failed"));
    co_return;
}

// --- a dropped socket ---

void ImRtcCallConnection::_onSfuWebSocketDropped(const QString &reason)
{
    log::write(kImRtcCallLogArea, u"sfu_ws_dropped", {{"reason", reason}});
    if (!running())
        return;
    if (established())
        m_reconnect->start(reason);
    else
        async::fireAndForget(endAfterDropBeforeAnswer(), "im_rtc_recovery");
}

QCoro::Task<> ImRtcCallConnection::endAfterDropBeforeAnswer()
{
    auto keep = shared_from_this();
    auto tearingDown = m_session->channel().teardown();
    co_await tearingDown;
    if (running() && !established())
        _handleSfuChannelClosedUnexpectedly(std::nullopt);
}

QCoro::Task<bool> ImRtcCallConnection::askForSfuSessionAgain()
{
    auto keep = shared_from_this();
    try {
        const ImRepository repository = m_container.read(imRepositoryProvider);
        auto asking = repository.getImCallSfuSession(m_args.conversationId, m_args.callId);
        const std::optional<webrtc::ImSfuSession> session = co_await asking;
        if (!running() || !session || session->token.isEmpty())
            co_return false;
        const bool changed = session->token != m_sfuSession.token;
        m_sfuSession = *session;
        log::write(kImRtcCallLogArea, u"sfu_session_again",
                   {{"token_len", m_sfuSession.token.size()}, {"new", changed}});
        co_return changed;
    } catch (const std::exception &failure) {
        log::write(kImRtcCallLogArea, u"sfu_session_again_failed", {{"error", failure.what()}});
    }
    co_return false;
}

} // namespace velmora::im
