/*
 * Decides what an SFU connection's recovery does next, as a table in code that keeps no state of
 * its own. sfuRecoveryStep() picks a function by the current state, and that function turns the
 * event, with the policy and the facts where they matter, into the next state and one action. The
 * caller must store the returned state, pass it to the next call and carry out the action. The
 * ended state has no way out. The toString() overloads name the same enums in snake_case.
 */
#include "core/webrtc/sfu_recovery_rules.h"

namespace velmora::webrtc {
namespace {

using State = SfuRecoveryState;
using Event = SfuRecoveryEvent;
using Action = SfuRecoveryAction;

// The next attempt of a series under way; past the schedule, the owner's start over or the end.
SfuRecoveryStep nextAttempt(SfuRecoveryPolicy policy, SfuRecoveryFacts facts)
{
    // A wait left in the schedule comes before the owner's policy: with ownerStartsOver true and
    // `exhausted` false this is still a retry. With `exhausted` true that owner gets startOver,
    // and an owner without the policy gets the end.
    if (!facts.exhausted)
        return {State::reconnecting, Action::retry};
    if (policy.ownerStartsOver)
        return {State::startingOver, Action::startOver};
    return {State::ended, Action::end};
}

SfuRecoveryStep fromConnecting(Event event, SfuRecoveryPolicy policy, SfuRecoveryFacts facts)
{
    switch (event) {
    case Event::up:
        return {State::connected, Action::settle};
    // `described` false with endsBeforeDescribed true ends the connection; with either one the
    // other way, the same drop gives reconnect.
    case Event::dropped:
    case Event::failed:
        // Nothing of the SFU's was ever heard: a call cannot recover what never began.
        if (!facts.described && policy.endsBeforeDescribed)
            return {State::ended, Action::end};
        return {State::reconnecting, Action::reconnect};
    // Silence reconnects under both policies, even before the first description:
    // endsBeforeDescribed covers only a drop or a failure.
    case Event::lost:
        return {State::reconnecting, Action::reconnect};
    case Event::attemptFailed:
        return {State::connecting, Action::none};
    case Event::newSessionNeeded:
    case Event::newSessionTaken:
        // A session the owner already took (an attempt that asked for it found the SFU answering again meanwhile)
        // is started over on as one needed now.
        return {State::startingOver, Action::startOver};
    case Event::mediaLossLimit:
        return {State::ended, Action::end};
    // The owner is ending by itself, so the action is none, where the media limit above has to ask
    // for the end.
    case Event::end:
        break;
    }
    return {State::ended, Action::none};
}

// Takes neither policy nor facts: once connected, a loss, a drop and a failure all begin a new
// series, whoever the owner is.
SfuRecoveryStep fromConnected(Event event)
{
    switch (event) {
    case Event::up:
    case Event::attemptFailed:
        return {State::connected, Action::none};
    case Event::lost:
    case Event::dropped:
    case Event::failed:
        return {State::reconnecting, Action::reconnect};
    case Event::newSessionNeeded:
    case Event::newSessionTaken:
        return {State::startingOver, Action::startOver};
    case Event::mediaLossLimit:
        return {State::ended, Action::end};
    case Event::end:
        break;
    }
    return {State::ended, Action::none};
}

SfuRecoveryStep fromReconnecting(Event event, SfuRecoveryPolicy policy, SfuRecoveryFacts facts)
{
    switch (event) {
    case Event::up:
        return {State::connected, Action::settle};
    case Event::lost:
        // An attempt that reopened the socket brought nothing back: the session itself is gone.
        if (facts.attemptPending)
            return {State::reconnecting, Action::none};
        // An owner that restores the session skips the attempts left in the schedule. Past this
        // check nextAttempt() can only give retry or end.
        if (policy.ownerStartsOver)
            return {State::startingOver, Action::startOver};
        return nextAttempt(policy, facts);
    case Event::dropped:
    case Event::failed:
        // A reopened socket or transport that went again: a new outage, its attempts from the first.
        if (facts.attemptPending)
            return {State::reconnecting, Action::none};
        // `reconnect` rather than `retry`, and `exhausted` is not read: a new outage gets the
        // whole schedule again.
        return {State::reconnecting, Action::reconnect};
    // Not held back by attemptPending as the cases above are: this is the attempt's own report,
    // and ignoring it would leave the series without a next attempt.
    case Event::attemptFailed:
        return nextAttempt(policy, facts);
    case Event::newSessionNeeded:
        return {State::startingOver, Action::startOver};
    // The attempt that took the session goes on with it, so only the state changes.
    case Event::newSessionTaken:
        return {State::startingOver, Action::none};
    case Event::mediaLossLimit:
        return {State::ended, Action::end};
    case Event::end:
        break;
    }
    return {State::ended, Action::none};
}

SfuRecoveryStep fromStartingOver(Event event, SfuRecoveryPolicy policy, SfuRecoveryFacts facts)
{
    switch (event) {
    case Event::up:
        // The owner's restore is under way and replaces this connection whatever it does now; the attempt that asks
        // for the new session or starts over on it decides first.
        if (policy.ownerStartsOver || facts.attemptPending)
            return {State::startingOver, Action::none};
        return {State::connected, Action::settle};
    // nextAttempt() is not used in this state: `exhausted` is not read, so a spent schedule does
    // not end a start over.
    case Event::lost:
        if (policy.ownerStartsOver || facts.attemptPending)
            return {State::startingOver, Action::none};
        return {State::startingOver, Action::retry};
    case Event::dropped:
    case Event::failed:
        if (policy.ownerStartsOver || facts.attemptPending)
            return {State::startingOver, Action::none};
        return {State::startingOver, Action::reconnect};
    case Event::attemptFailed:
        if (policy.ownerStartsOver)
            return {State::startingOver, Action::none};
        return {State::startingOver, Action::retry};
    case Event::newSessionNeeded:
    case Event::newSessionTaken:
        if (policy.ownerStartsOver || facts.attemptPending)
            return {State::startingOver, Action::none};
        return {State::startingOver, Action::startOver};
    // The media limit holds during an owner's restore too, although reports about the connection
    // are ignored then.
    case Event::mediaLossLimit:
        return {State::ended, Action::end};
    case Event::end:
        break;
    }
    return {State::ended, Action::none};
}

} // namespace

SfuRecoveryStep sfuRecoveryStep(SfuRecoveryState state, SfuRecoveryEvent event, SfuRecoveryPolicy policy,
                                SfuRecoveryFacts facts)
{
    switch (state) {
    case State::connecting:
        return fromConnecting(event, policy, facts);
    case State::connected:
        return fromConnected(event);
    case State::reconnecting:
        return fromReconnecting(event, policy, facts);
    case State::startingOver:
        return fromStartingOver(event, policy, facts);
    case State::ended:
        break;
    }
    return {State::ended, Action::none};
}

QString toString(SfuRecoveryState state)
{
    // The last enumerator leaves by `break` to the return below, so every path returns without a
    // `default`, which could hide a missing enumerator from compiler warnings.
    switch (state) {
    case State::connecting: return QStringLiteral("connecting");
    case State::connected: return QStringLiteral("connected");
    case State::reconnecting: return QStringLiteral("reconnecting");
    case State::startingOver: return QStringLiteral("starting_over");
    case State::ended: break;
    }
    return QStringLiteral("ended");
}

QString toString(SfuRecoveryEvent event)
{
    switch (event) {
    case Event::up: return QStringLiteral("up");
    case Event::lost: return QStringLiteral("lost");
    case Event::dropped: return QStringLiteral("dropped");
    case Event::failed: return QStringLiteral("failed");
    case Event::attemptFailed: return QStringLiteral("attempt_failed");
    case Event::newSessionNeeded: return QStringLiteral("new_session_needed");
    case Event::newSessionTaken: return QStringLiteral("new_session_taken");
    case Event::mediaLossLimit: return QStringLiteral("media_loss_limit");
    case Event::end: break;
    }
    return QStringLiteral("end");
}

QString toString(SfuRecoveryAction action)
{
    switch (action) {
    case Action::none: return QStringLiteral("none");
    case Action::settle: return QStringLiteral("settle");
    case Action::reconnect: return QStringLiteral("reconnect");
    case Action::retry: return QStringLiteral("retry");
    case Action::startOver: return QStringLiteral("start_over");
    case Action::end: break;
    }
    return QStringLiteral("end");
}

} // namespace velmora::webrtc
