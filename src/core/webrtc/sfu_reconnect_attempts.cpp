/*
 * Runs one reconnect attempt as a coroutine: optionally ask for a new SFU session, open the
 * socket, start over on a fresh connection if due, then have the session send its offer. Each step
 * that fails after the asking ends the attempt with false, and the caller decides what follows. A
 * count of running attempts lets attemptEnded() wait until the last one has finished.
 */
#include "core/webrtc/sfu_reconnect_attempts.h"

#include "core/log/log.h"
#include "core/webrtc/sfu_peer_session.h"

#include <QScopeGuard>

namespace velmora::webrtc {

std::shared_ptr<SfuReconnectAttempts> SfuReconnectAttempts::create(std::weak_ptr<SfuPeerSession> session,
                                                                   Settings settings, Hooks hooks)
{
    return std::shared_ptr<SfuReconnectAttempts>(
        new SfuReconnectAttempts(std::move(session), std::move(settings), std::move(hooks)));
}

SfuReconnectAttempts::SfuReconnectAttempts(std::weak_ptr<SfuPeerSession> session, Settings settings, Hooks hooks)
    : m_session(std::move(session))
    , m_settings(std::move(settings))
    , m_hooks(std::move(hooks))
{ }

QCoro::Task<> SfuReconnectAttempts::attemptEnded()
{
    // Waiters are woken only when the count falls back to zero, so with nothing running there
    // would be no wake-up to wait for.
    if (m_underWay == 0)
        co_return;
    auto ended = m_ended.next();
    co_await ended;
}

QCoro::Task<bool> SfuReconnectAttempts::run(int attempt, bool askForSession, std::function<bool()> wanted)
{
    // Holds this object across the suspensions below. It is declared before the scope guard, so it
    // is released after the guard has used the members.
    auto keep = shared_from_this();
    ++m_underWay;
    // Runs on every way out, exceptions included. With two attempts under way, the first to end
    // takes the count from 2 to 1 and wakes no one; the second reaches 0 and does.
    const auto ended = qScopeGuard([this] {
        if (--m_underWay == 0)
            m_ended.finish();
    });
    log::write(m_settings.area, u"sfu_reconnect", {{"attempt", attempt}, {"ask_for_session", askForSession}});
    if (askForSession && m_hooks.askForNewSession) {
        bool fresh = false;
        // A failed request does not end the attempt: it is logged, and the socket is opened with
        // whatever URL socketUrl gives.
        try {
            auto asking = m_hooks.askForNewSession();
            fresh = co_await asking;
        } catch (const std::exception &failure) {
            log::write(m_settings.area, u"sfu_session_again_failed", {{"error", failure.what()}});
        }
        // Kept by the owner already: told now, however the rest of the attempt goes.
        if (fresh && m_hooks.newSessionTaken)
            m_hooks.newSessionTaken();
    }
    // Locked only after the asking, during which the session may have gone. The strong reference
    // then keeps the channel reference below valid across the remaining waits.
    const std::shared_ptr<SfuPeerSession> session = m_session.lock();
    if (!session || !wanted())
        co_return false;
    SfuSignalingChannel &channel = session->channel();
    const auto startOverDue = [this] { return m_hooks.startOverDue && m_hooks.startOverDue(); };
    // What the old session's negotiation left buffered is not for the new session's socket.
    if (startOverDue())
        channel.reset();
    // open() tears the old socket down first; its late events carry an old generation.
    auto opening = channel.open(m_hooks.socketUrl(), m_settings.socketLimit, m_settings.timeoutText);
    const std::optional<QString> failure = co_await opening;
    // Checked before the failure, so an attempt no longer wanted ends without logging one.
    if (!wanted())
        co_return false;
    if (failure) {
        log::write(m_settings.area, u"sfu_reconnect_failed", {{"attempt", attempt}, {"error", *failure}});
        co_return false;
    }
    // The fresh connection is made only for a socket that opened: a failed attempt builds none.
    if (startOverDue() && !startOver(*session))
        co_return false;
    auto resuming = session->resumeOnReopenedSocket();
    const bool resumed = co_await resuming;
    if (!wanted())
        co_return false;
    // The socket can close while the offer is being made, so a resumed session alone does not
    // count as success.
    if (!resumed || !channel.isOpen()) {
        log::write(m_settings.area, u"sfu_reconnect_failed", {{"attempt", attempt}, {"error", "no offer"}});
        co_return false;
    }
    log::write(m_settings.area, u"sfu_reconnected", {{"attempt", attempt}});
    co_return true;
}

bool SfuReconnectAttempts::startOver(SfuPeerSession &session)
{
    PeerConnectionPtr pc;
    try {
        // A missing hook or a null connection is turned into an exception, so it takes the same
        // logged path as a hook that throws, and the session is left untouched.
        pc = m_hooks.freshConnection ? m_hooks.freshConnection() : nullptr;
        if (!pc)
            throw std::runtime_error("no peer connection");
    } catch (const std::exception &failure) {
        log::write(m_settings.area, u"sfu_session_start_over_failed", {{"error", failure.what()}});
        return false;
    }
    session.startOver(pc);
    if (m_hooks.startedOver)
        m_hooks.startedOver(pc);
    return true;
}

} // namespace velmora::webrtc
