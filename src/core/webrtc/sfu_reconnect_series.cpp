/*
 * Reopens a peer session's signaling socket through a chain of coroutines and one timer. startAt()
 * launches begin(), which tears the channel down and calls schedule(); schedule() arms the wait
 * for one attempt(), and a failed attempt calls schedule() again with the next number. Nothing
 * suspended is cancelled: a chain carries the generation it was started with, and once a newer
 * start or a stop() has raised m_generation, current() turns false and the old chain returns.
 * m_startOverPending outlives a single attempt, so a new session that was obtained but not yet
 * used is carried into the next one.
 */
#include "core/webrtc/sfu_reconnect_series.h"

#include "core/async/fire_and_forget.h"
#include "core/log/log.h"
#include "core/webrtc/sfu_peer_session.h"

#include <QScopeGuard>

namespace velmora::webrtc {

std::shared_ptr<SfuReconnectSeries> SfuReconnectSeries::create(std::weak_ptr<SfuPeerSession> session, QString area,
                                                               Schedule schedule, Hooks hooks)
{
    // The constructor is private, so std::make_shared could not reach it. Shared ownership is
    // required because the coroutines call shared_from_this().
    return std::shared_ptr<SfuReconnectSeries>(
        new SfuReconnectSeries(std::move(session), std::move(area), std::move(schedule), std::move(hooks)));
}

SfuReconnectSeries::SfuReconnectSeries(std::weak_ptr<SfuPeerSession> session, QString area, Schedule schedule,
                                       Hooks hooks)
    : m_session(std::move(session))
    , m_area(std::move(area))
    , m_schedule(std::move(schedule))
    , m_hooks(std::move(hooks))
{ }

void SfuReconnectSeries::start(const QString &reason, bool continuing)
{
    // If attempt 2 was the last to reconnect, m_nextContinuingAttempt is 3, so a continuing start
    // waits waitBefore(3) and skips the earlier attempts.
    startAt(reason, continuing ? m_nextContinuingAttempt : 0);
}

void SfuReconnectSeries::startOnNewSession(const QString &reason)
{
    startAt(reason, 1);
}

void SfuReconnectSeries::startAt(const QString &reason, int firstAttempt)
{
    // Raising the generation outdates coroutines that are already suspended, and stopping the
    // timer drops an attempt still waiting. Both are needed to replace a running series.
    const quint64 generation = ++m_generation;
    m_timer.stop();
    m_running = true;
    log::write(m_area, u"sfu_reconnect_series",
               {{"reason", reason}, {"generation", generation}, {"first_attempt", firstAttempt}});
    async::fireAndForget(begin(generation, firstAttempt), "sfu_reconnect");
}

void SfuReconnectSeries::stop()
{
    ++m_generation;
    m_running = false;
    m_timer.stop();
}

bool SfuReconnectSeries::current(quint64 generation) const
{
    // An owner that gives no active hook counts as running.
    return generation == m_generation && m_running && (!m_hooks.active || m_hooks.active());
}

QCoro::Task<> SfuReconnectSeries::attemptEnded()
{
    // finish() is called when the count falls back to 0, so waiting while it is already 0 would
    // last until some later attempt had ended.
    if (m_attemptsUnderWay == 0)
        co_return;
    auto ended = m_attemptEnded.next();
    co_await ended;
}

QCoro::Task<> SfuReconnectSeries::begin(quint64 generation, int firstAttempt)
{
    // The coroutine uses members after its wait, so it holds a reference that keeps the object
    // alive while suspended.
    auto keep = shared_from_this();
    if (const std::shared_ptr<SfuPeerSession> session = m_session.lock()) {
        auto tearingDown = session->channel().teardown();
        co_await tearingDown;
    }
    schedule(generation, firstAttempt);
}

void SfuReconnectSeries::schedule(quint64 generation, int attempt)
{
    if (!current(generation))
        return;
    // With waits for attempts 0 to 4, the failure of attempt 4 leads here with 5, finds no wait
    // and reports gaveUp(5).
    const std::optional<std::chrono::milliseconds> wait = m_schedule.waitBefore(attempt);
    if (!wait) {
        // Cleared before the hook runs, so a start() made inside gaveUp is not undone afterwards.
        m_running = false;
        log::write(m_area, u"sfu_reconnect_gave_up", {{"attempts", attempt}});
        if (m_hooks.gaveUp)
            m_hooks.gaveUp(attempt);
        return;
    }
    const std::weak_ptr<SfuReconnectSeries> weak = weak_from_this();
    m_timer.start(*wait, [weak, generation, attempt] {
        if (const auto self = weak.lock(); self && self->current(generation))
            async::fireAndForget(self->attempt(generation, attempt), "sfu_reconnect");
    });
}

QCoro::Task<> SfuReconnectSeries::attempt(quint64 generation, int attempt)
{
    auto keep = shared_from_this();
    ++m_attemptsUnderWay;
    // The guard runs on each way out, including an exception, and before keep is released because
    // locals are destroyed in reverse order. An outdated attempt may still be suspended when a
    // newer one begins, so waiters are released only by the last to leave.
    const auto ended = qScopeGuard([this] {
        if (--m_attemptsUnderWay == 0)
            m_attemptEnded.finish();
    });
    log::write(m_area, u"sfu_reconnect", {{"attempt", attempt}, {"generation", generation}});
    if (attempt > 0 && m_hooks.askForNewSession && !m_startOverPending) {
        bool fresh = false;
        try {
            auto asking = m_hooks.askForNewSession();
            fresh = co_await asking;
        } catch (const std::exception &failure) {
            log::write(m_area, u"sfu_session_again_failed", {{"error", failure.what()}});
        }
        if (!current(generation))
            co_return;
        m_startOverPending = fresh;
    }
    const std::shared_ptr<SfuPeerSession> session = m_session.lock();
    if (!session)
        co_return;
    SfuSignalingChannel &channel = session->channel();
    // What the old session's negotiation left buffered is not for the new session's socket.
    if (m_startOverPending)
        channel.reset();
    // open() tears the old socket down first; its late events carry an old generation.
    auto opening = channel.open(m_hooks.socketUrl(), m_schedule.socketLimit, m_schedule.timeoutText);
    const std::optional<QString> failure = co_await opening;
    if (!current(generation))
        co_return;
    if (failure) {
        log::write(m_area, u"sfu_reconnect_failed", {{"attempt", attempt}, {"error", *failure}});
        schedule(generation, attempt + 1);
        co_return;
    }
    // The fresh connection is made only for a socket that opened: a failed attempt builds none.
    if (m_startOverPending && !startOver(*session)) {
        schedule(generation, attempt + 1);
        co_return;
    }
    auto resuming = session->resumeOnReopenedSocket();
    const bool resumed = co_await resuming;
    if (!current(generation))
        co_return;
    if (!resumed) {
        schedule(generation, attempt + 1);
        co_return;
    }
    m_running = false;
    m_nextContinuingAttempt = attempt + 1;
    log::write(m_area, u"sfu_reconnected", {{"attempt", attempt}});
    if (m_hooks.reconnected)
        m_hooks.reconnected(attempt);
}

bool SfuReconnectSeries::startOver(SfuPeerSession &session)
{
    // m_startOverPending is cleared only once a connection exists. A throw or a null result leaves
    // it set, so the next attempt skips asking the service and tries to build the connection
    // again.
    PeerConnectionPtr pc;
    try {
        pc = m_hooks.freshConnection();
        if (!pc)
            throw std::runtime_error("no peer connection");
    } catch (const std::exception &failure) {
        log::write(m_area, u"sfu_session_start_over_failed", {{"error", failure.what()}});
        return false;
    }
    m_startOverPending = false;
    session.startOver(pc);
    if (m_hooks.startedOver)
        m_hooks.startedOver(pc);
    return true;
}

} // namespace velmora::webrtc
