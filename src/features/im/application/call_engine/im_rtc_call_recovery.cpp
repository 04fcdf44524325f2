// How a call's connection survives trouble: core's SfuRecovery configured for a call (the schedule, the service asked
// for the call's SFU session again from the second attempt, the start over on a new one, the 75 s media-loss limit)
// and what the call makes of the recovery ending it.

#include "features/im/application/call_engine/im_rtc_call_connection.h"

#include "core/async/fire_and_forget.h"
#include "core/log/log.h"
#include "core/state/provider_container.h"
#include "core/webrtc/sfu_peer_session.h"
#include "core/webrtc/sfu_recovery.h"
#include "features/im/application/call_engine/im_rtc_call_log_area.h"
#include "features/im/data/im_repository.h"

#include <algorithm>

namespace velmora::im {
std::chrono::milliseconds ImRtcCallConnection::sfuReconnectDelay(int attempt)
{
    const qint64 base = 700;
    const int shift = std::clamp(attempt, 0, 16);
    return std::chrono::milliseconds(std::clamp<qint64>(base << shift, 700, 2000));
}

std::shared_ptr<webrtc::SfuRecovery> ImRtcCallConnection::makeRecovery()
{
    const std::weak_ptr<ImRtcCallConnection> weak = weak_from_this();
    webrtc::SfuRecovery::Hooks hooks;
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
    hooks.changed = [weak](webrtc::SfuRecoveryState, webrtc::SfuRecoveryEvent, const QString &) {
        if (const auto self = weak.lock())
            self->m_hooks.changed();
    };
    hooks.ended = [weak](const QString &reason) {
        if (const auto self = weak.lock())
            self->onRecoveryEnded(reason);
    };
    return webrtc::SfuRecovery::create(
        m_session,
        {.area = QString::fromUtf16(kImRtcCallLogArea),
         .policy = {.endsBeforeDescribed = true, .ownerStartsOver = false},
         .waitBefore = [](int attempt) -> std::optional<std::chrono::milliseconds> { return sfuReconnectDelay(attempt); },
         .socketLimit = webrtc::SfuPeerSession::kSocketOpenLimit,
         .timeoutText = socketTimeoutText(),
         .askForSessionFrom = 1,
         .mediaLossLimit = kMediaLossLimit},
        std::move(hooks));
}

void ImRtcCallConnection::onSessionCannotGoOn(const QString &reason)
{
    if (!running() || !peerConnection())
        return;
    if (!established()) {
        async::fireAndForget(_retryBootstrapSfuSignalingOnce(reason), "im_rtc_retry");
        return;
    }
    // The SFU keeps offering every section the session ever had, or will never answer this connection again: only a
    // new session, whose offers hold the members there now, lets the call go on.
    m_recovery->needNewSession(reason);
}

void ImRtcCallConnection::onRecoveryEnded(const QString &reason)
{
    if (!running())
        return;
    log::write(kImRtcCallLogArea, u"recovery_ended", {{"reason", reason}});
    // A failed transport, or media gone for the limit: the connection broke. A socket dropped before the SFU ever
    // described the call: it never began.
    const bool broke = established() || reason.startsWith(u"pc_") || reason.startsWith(u"ice_") || reason == u"media_loss";
    m_hooks.ended({.errorText = broke ? QStringLiteral("通话连接已断开") : QStringLiteral("通话已结束或无法接入")});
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
