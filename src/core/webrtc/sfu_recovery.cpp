/*
 * Turns what a peer session, its media watch and its timers report into events for one state
 * machine, and carries out the action each transition asks for. Events meet in handle(), which
 * gathers the facts, lets sfuRecoveryStep() choose the new state and action, then updates timers
 * and tells the owner. A scheduled attempt runs through runAttempt(), whose failure returns to
 * handle() as an event, while success is recognised separately in answered(). m_generation
 * outdates older waits and attempts, and once the state is ended handle() ignores further events.
 */
#include "core/webrtc/sfu_recovery.h"

#include "core/async/fire_and_forget.h"
#include "core/async/time_source.h"
#include "core/log/log.h"
#include "core/webrtc/sfu_media_flow_watch.h"
#include "core/webrtc/sfu_reconnect_attempts.h"

#include <algorithm>

namespace velmora::webrtc {
namespace {

// Connecting is not a recovery: nothing has been lost yet, so the media-loss limit is not armed on
// its account.
bool recovering(SfuRecoveryState state)
{
    return state == SfuRecoveryState::reconnecting || state == SfuRecoveryState::startingOver;
}

} // namespace

std::shared_ptr<SfuRecovery> SfuRecovery::create(const std::shared_ptr<SfuPeerSession> &session, Settings settings,
                                                 Hooks hooks)
{
    // Built in two steps because weak_from_this() is still empty inside the constructor. The
    // session gets its watcher last, so its callbacks find m_watch and m_attempts already made.
    std::shared_ptr<SfuRecovery> recovery(new SfuRecovery(session, std::move(settings), std::move(hooks)));
    recovery->initialize();
    session->setWatcher(recovery);
    return recovery;
}

SfuRecovery::SfuRecovery(const std::shared_ptr<SfuPeerSession> &session, Settings settings, Hooks hooks)
    : m_settings(std::move(settings))
    , m_hooks(std::move(hooks))
    , m_session(session)
    , m_connectivity(
          [this] {
              // An ICE restart needs a session that still exists and has a remote description, and
              // a recovery that has not ended.
              const std::shared_ptr<SfuPeerSession> session = m_session.lock();
              return session && session->remoteDescriptionSet() && active();
          },
          [this] {
              if (const std::shared_ptr<SfuPeerSession> session = m_session.lock())
                  async::fireAndForget(session->restartIce(), "sfu_connectivity_recovery");
          })
{ }

SfuRecovery::~SfuRecovery() = default;

void SfuRecovery::initialize()
{
    // The hooks below are handed to objects this recovery owns. A shared pointer captured in them
    // would form a cycle and the recovery would never be destroyed.
    const std::weak_ptr<SfuRecovery> weak = weak_from_this();
    SfuMediaFlowWatch::Hooks watchHooks;
    watchHooks.silent = [weak](QString reason) {
        if (const auto self = weak.lock())
            self->handle(SfuRecoveryEvent::lost, reason);
    };
    watchHooks.answered = [weak](bool mediaArrived) {
        if (const auto self = weak.lock())
            self->answered(mediaArrived);
    };
    m_watch = SfuMediaFlowWatch::create(m_settings.area, std::move(watchHooks));

    SfuReconnectAttempts::Hooks attemptHooks;
    attemptHooks.socketUrl = m_hooks.socketUrl;
    attemptHooks.askForNewSession = m_hooks.askForNewSession;
    attemptHooks.freshConnection = m_hooks.freshConnection;
    attemptHooks.newSessionTaken = [weak] {
        if (const auto self = weak.lock()) {
            // Due from now whatever becomes of the attempt that asked: the next one starts over.
            self->m_freshConnectionDue = true;
            self->handle(SfuRecoveryEvent::newSessionTaken, QStringLiteral("new_session"));
        }
    };
    // Asks for the flag's present value rather than a copy, so a session taken in one attempt is
    // still due in a later one.
    attemptHooks.startOverDue = [weak] {
        const auto self = weak.lock();
        return self && self->m_freshConnectionDue;
    };
    attemptHooks.startedOver = [weak](const PeerConnectionPtr &fresh) {
        const auto self = weak.lock();
        if (!self)
            return;
        // Cleared before the owner's hook, so whatever the hook triggers no longer sees a start
        // over as due.
        self->m_freshConnectionDue = false;
        if (self->m_hooks.startedOver)
            self->m_hooks.startedOver(fresh);
    };
    m_attempts = SfuReconnectAttempts::create(
        m_session, {.area = m_settings.area, .socketLimit = m_settings.socketLimit, .timeoutText = m_settings.timeoutText},
        std::move(attemptHooks));
}

bool SfuRecovery::active() const
{
    return m_state != SfuRecoveryState::ended && (!m_hooks.active || m_hooks.active());
}

bool SfuRecovery::attemptPending() const
{
    // An attempt is pending both while its wait runs and while its coroutine is at work; the rules
    // get the two as one fact.
    return m_attemptTimer.isActive() || m_attempts->underWay();
}

void SfuRecovery::handle(SfuRecoveryEvent event, const QString &reason)
{
    // The end event passes even when the owner's active hook already says no, so an owner that is
    // shutting down can still stop the recovery.
    if (m_state == SfuRecoveryState::ended || (event != SfuRecoveryEvent::end && !active()))
        return;
    // exhausted looks one attempt ahead: with m_attempt at 2 it is true when waitBefore(3) gives
    // no wait.
    const SfuRecoveryFacts facts{.described = m_described,
                                 .attemptPending = attemptPending(),
                                 .exhausted = !m_settings.waitBefore(m_attempt + 1).has_value()};
    const SfuRecoveryStep step = sfuRecoveryStep(m_state, event, m_settings.policy, facts);
    // The new state is stored before any action or hook runs, so code called from them sees it.
    // The old one is kept because settling and entered() depend on where the step came from.
    const SfuRecoveryState before = std::exchange(m_state, step.state);
    // An event that changes nothing leaves no log line and does not reach the owner's changed
    // hook.
    if (step.state == before && step.action == SfuRecoveryAction::none)
        return;
    log::write(m_settings.area, u"sfu_recovery",
               {{"event", toString(event)},
                {"reason", reason},
                {"from", toString(before)},
                {"to", toString(step.state)},
                {"action", toString(step.action)},
                {"attempt", m_attempt}});
    switch (step.action) {
    case SfuRecoveryAction::none:
    case SfuRecoveryAction::end:
        break;
    case SfuRecoveryAction::settle:
        settle();
        // A recovery ends where media arrived, or where the SFU announces none: nothing is missing any more.
        if (recovering(before))
            m_mediaLossTimer.stop();
        break;
    case SfuRecoveryAction::reconnect:
        // A socket the SFU stopped answering on goes now; what it still says while closing is handled.
        if (const std::shared_ptr<SfuPeerSession> session = m_session.lock())
            async::fireAndForget(session->channel().teardown(), "sfu_recovery");
        // A schedule without a wait for the attempt makes it run at once rather than not at all;
        // whether attempts have run out is the rules' decision, through exhausted.
        scheduleAttempt(0, m_settings.waitBefore(0).value_or(std::chrono::milliseconds(0)));
        break;
    case SfuRecoveryAction::retry:
        scheduleAttempt(m_attempt + 1, m_settings.waitBefore(m_attempt + 1).value_or(std::chrono::milliseconds(0)));
        break;
    // Attempt numbers never go back here, and the chosen one is high enough to ask for a session.
    // With askForSessionFrom at 2, a start over during attempt 0 goes to attempt 2, and one during
    // attempt 4 goes to attempt 5.
    case SfuRecoveryAction::startOver:
        // The owner restores the session itself, told by the change of state; else the attempt that asks the service
        // for the session comes at once.
        if (!m_settings.policy.ownerStartsOver)
            scheduleAttempt(std::max(m_attempt + 1, m_settings.askForSessionFrom.value_or(1)), std::chrono::milliseconds(0));
        break;
    }
    // Timers and watches are brought in line with the state before the owner hears of it. When the
    // step ends the recovery, the ended hook comes after changed.
    entered(before);
    if (m_hooks.changed)
        m_hooks.changed(m_state, event, reason);
    if (step.action == SfuRecoveryAction::end && m_hooks.ended)
        m_hooks.ended(reason);
}

// Runs after each step that did something, also when the state stayed the same, so what it does
// must bear repeating.
void SfuRecovery::entered(SfuRecoveryState before)
{
    const bool underWay = recovering(m_state);
    if (m_state != SfuRecoveryState::connected)
        m_mediaSeen = false;
    m_watch->expectMedia(underWay);
    // Any one of three reasons holds the connectivity recovery back. hold() computes the same
    // condition, so the two must be changed together.
    m_connectivity.hold(m_held || underWay || m_state == SfuRecoveryState::ended);
    if (m_state == SfuRecoveryState::ended) {
        // Outdates an attempt that is suspended right now; stopping the timer covers only one that
        // has not begun.
        ++m_generation;
        m_attemptTimer.stop();
        m_mediaLossTimer.stop();
        m_watch->stop();
    } else if (underWay && !recovering(before)) {
        // Armed only on the way into a recovery. Moving from reconnecting to starting over keeps
        // the count that is already running.
        armMediaLossLimit();
    }
}

void SfuRecovery::settle()
{
    // The next recovery counts from the first attempt again. Raising the generation also makes an
    // attempt still under way return without reporting a failure, which would otherwise start
    // another retry.
    m_attempt = 0;
    ++m_generation;
    m_attemptTimer.stop();
}

void SfuRecovery::scheduleAttempt(int attempt, std::chrono::milliseconds wait)
{
    m_attempt = attempt;
    // The new number outdates the previous wait and any attempt still suspended, so only the
    // latest scheduled attempt can report its result.
    const quint64 generation = ++m_generation;
    const std::weak_ptr<SfuRecovery> weak = weak_from_this();
    m_attemptTimer.start(wait, [weak, generation] {
        if (const auto self = weak.lock(); self && generation == self->m_generation)
            async::fireAndForget(self->runAttempt(generation), "sfu_reconnect");
    });
}

QCoro::Task<> SfuRecovery::runAttempt(quint64 generation)
{
    auto keep = shared_from_this();
    // With askForSessionFrom at 2, attempts 0 and 1 reuse the current session and attempt 2 asks.
    // None asks while a new session is already kept and waiting for its start over, or when the
    // setting is absent.
    const bool ask = m_settings.askForSessionFrom && m_attempt >= *m_settings.askForSessionFrom && !m_freshConnectionDue;
    const std::weak_ptr<SfuRecovery> weak = weak_from_this();
    // The attempt receives this check so that it can tell when it has been replaced or the owner
    // has ended. It holds the recovery weakly and answers false once that is gone.
    auto running = m_attempts->run(m_attempt, ask, [weak, generation] {
        const auto self = weak.lock();
        return self && generation == self->m_generation && self->active();
    });
    const bool reconnected = co_await running;
    if (generation != m_generation || !active())
        co_return;
    // Reconnected, the recovery is over once the SFU answers again; else the next attempt is due.
    if (!reconnected)
        handle(SfuRecoveryEvent::attemptFailed, QStringLiteral("attempt_failed"));
}

QCoro::Task<> SfuRecovery::attemptEnded()
{
    auto keep = shared_from_this();
    auto ending = m_attempts->attemptEnded();
    co_await ending;
}

void SfuRecovery::answered(bool mediaArrived)
{
    // The clock moves before the checks below, so media that still arrive while the socket is
    // closed or an offer is open count for the loss limit, though not as a finished recovery.
    if (mediaArrived) {
        m_mediaClockMs = async::timeSource().monotonicMs();
        m_mediaLossTimer.stop();
    }
    // Up once the negotiation is stable too: a reconnect is over only when its offer was answered.
    const std::shared_ptr<SfuPeerSession> session = m_session.lock();
    const PeerConnectionPtr pc = session ? session->peerConnection() : nullptr;
    if (!pc || pc->signalingState() != SignalingState::stable || !session->channel().isOpen())
        return;
    // Handled before the media check, so when this event brings the state to connected, the media
    // that caused it already count as flowing.
    handle(SfuRecoveryEvent::up, mediaArrived ? QStringLiteral("media") : QStringLiteral("answers"));
    // Only media that arrive while connected count as flowing.
    if (!mediaArrived || m_state != SfuRecoveryState::connected || std::exchange(m_mediaSeen, true))
        return;
    // Reached once until m_mediaSeen is reset: std::exchange is evaluated last, so the flag is set
    // only for media that arrived while connected.
    log::write(m_settings.area, u"sfu_media_flowing");
    if (m_hooks.mediaArrived)
        m_hooks.mediaArrived();
}

bool SfuRecovery::mediaFlowing() const
{
    // Where no media are announced there is nothing to wait for, and being connected is enough.
    return m_state == SfuRecoveryState::connected && (m_mediaSeen || !m_watch->mediaAnnounced());
}

void SfuRecovery::armMediaLossLimit()
{
    // A timer already running is left alone, so a disconnected report followed by a failure does
    // not extend the limit.
    if (!m_settings.mediaLossLimit || m_held || m_state == SfuRecoveryState::ended || m_mediaLossTimer.isActive())
        return;
    const qint64 nowMs = async::timeSource().monotonicMs();
    // From when media last arrived; never arrived, from now.
    const qint64 fromMs = m_mediaClockMs.value_or(nowMs);
    // Stored so that a later arming counts from the same moment even when no media ever arrived.
    m_mediaClockMs = fromMs;
    // With a limit of 75000 ms and media last seen at 10000, arming at 30000 leaves 55000 ms.
    // Arming at 90000 would give -5000, which is raised to 0 so the limit is due at once.
    const qint64 leftMs = std::max<qint64>(0, fromMs + m_settings.mediaLossLimit->count() - nowMs);
    const std::weak_ptr<SfuRecovery> weak = weak_from_this();
    m_mediaLossTimer.start(std::chrono::milliseconds(leftMs), [weak] {
        if (const auto self = weak.lock())
            self->handle(SfuRecoveryEvent::mediaLossLimit, QStringLiteral("media_loss"));
    });
}

void SfuRecovery::hold(bool held)
{
    m_held = held;
    m_connectivity.hold(held || recovering(m_state) || m_state == SfuRecoveryState::ended);
    if (held) {
        m_mediaLossTimer.stop();
        return;
    }
    // The time away does not count.
    m_mediaClockMs = async::timeSource().monotonicMs();
    // Holding stopped the timer, and entered() arms it only on the way into a recovery, so one
    // still going on needs it armed here. It then gets the full limit, counted from now.
    if (recovering(m_state))
        armMediaLossLimit();
}

SfuTransportReport SfuRecovery::recheck()
{
    const std::shared_ptr<SfuPeerSession> session = m_session.lock();
    const PeerConnectionPtr pc = session ? session->peerConnection() : nullptr;
    if (!pc)
        return SfuTransportReport::other;
    // Reads the state directly and sends it through the same path as a session report, so a
    // failure found here starts a recovery as well.
    const PeerConnectionState state = pc->connectionState();
    const SfuTransportReport report = m_connectivity.report(state);
    reacted(report, QStringLiteral("pc_") + toString(state));
    return report;
}

void SfuRecovery::stop()
{
    handle(SfuRecoveryEvent::end, QStringLiteral("stop"));
}

// --- what the session tells ---

void SfuRecovery::peerConnectionChanged(const PeerConnectionPtr &pc)
{
    // What the watch and the connectivity recovery knew belonged to the old connection.
    // m_described is deliberately left as it is, since established() also counts a connection that
    // was replaced.
    m_watch->watch(pc);
    m_connectivity.forget();
    m_mediaSeen = false;
}

void SfuRecovery::described(const QString &sdp)
{
    m_described = true;
    m_watch->described(sdp);
}

// The connection state and the ICE state share one reaction; the prefix in the reason shows in the
// log which of them reported.
void SfuRecovery::transportChanged(PeerConnectionState state)
{
    reacted(m_connectivity.report(state), QStringLiteral("pc_") + toString(state));
}

void SfuRecovery::transportChanged(IceConnectionState state)
{
    reacted(m_connectivity.report(state), QStringLiteral("ice_") + toString(state));
}

void SfuRecovery::reacted(SfuTransportReport report, const QString &reason)
{
    // The watch hears of every report, including those that cause no event below.
    m_watch->transportChanged();
    switch (report) {
    case SfuTransportReport::failed:
        handle(SfuRecoveryEvent::failed, reason);
        return;
    case SfuTransportReport::disconnected:
        // The media-loss limit runs from a disconnected report too, counting from when media last arrived.
        armMediaLossLimit();
        return;
    // A closed connection stops the loss limit without raising an event, so closing does not by
    // itself begin a recovery.
    case SfuTransportReport::closed:
        m_mediaLossTimer.stop();
        return;
    case SfuTransportReport::healthy:
    case SfuTransportReport::other:
        return;
    }
}

void SfuRecovery::dropped(const QString &reason)
{
    // Makes no distinction here: what a drop means while connecting, connected or already
    // reconnecting is chosen by sfuRecoveryStep() from the state and the facts.
    handle(SfuRecoveryEvent::dropped, reason);
}

// A missing answer is treated as a loss in its own right, even if the transport still looks
// connected.
void SfuRecovery::unanswered()
{
    // An offer no one answers holds every later one back.
    m_watch->silenceToldElsewhere();
    log::write(m_settings.area, u"media_lost", {{"reason", "no_answer"}});
    handle(SfuRecoveryEvent::lost, QStringLiteral("no_answer"));
}

} // namespace velmora::webrtc
