#pragma once

#include <QString>

namespace velmora::webrtc {

// The states of an SFU session's recovery (SfuRecovery): the one place that says what each event does in each state.
enum class SfuRecoveryState {
    // The first negotiation: the SFU has not been heard on the transport yet.
    connecting,
    // The transport is connected and the SFU answers on it.
    connected,
    // Reconnect attempts on the same SFU session: a new socket and the offer it needs.
    reconnecting,
    // A new SFU session is taken and the media connection begins again on it (or, where the owner restores the
    // session itself, the owner does that).
    startingOver,
    // For good: the owner ended, or the recovery ended the owner's connection.
    ended,
};

enum class SfuRecoveryEvent {
    // The transport is connected and the SFU answers on it (after a loss, with media where it announces them).
    up,
    // The SFU fell silent, the transport never connected, or an offer found no answer.
    lost,
    // The signalling socket ended by itself.
    dropped,
    // The connection or its ICE transport failed, or an SFU offer could not be applied.
    failed,
    // A reconnect attempt could not open its socket or make its offer.
    attemptFailed,
    // This SFU session cannot go on: an answer on a reopened socket could not be taken, or its sections outgrew.
    newSessionNeeded,
    // The service gave a new SFU session: the media connection begins again on it once its socket opens.
    newSessionTaken,
    // Media stopped the owner's limit ago (the call's 75 s rule).
    mediaLossLimit,
    // The owner ends (a hang-up, the page's end).
    end,
};

enum class SfuRecoveryAction {
    none,
    // Recovered: attempts count from the first again, and what waited for an attempt is forgotten.
    settle,
    // Attempts from the first: the socket is torn down and attempt 0 waits its turn.
    reconnect,
    // The next attempt waits its turn.
    retry,
    // A new SFU session: the next attempt asks for it at once, or the owner restores the session itself.
    startOver,
    // The owner's connection ends.
    end,
};

// How an owner recovers.
struct SfuRecoveryPolicy
{
    // Before the first remote description a dropped socket or a failed transport ends the connection (the call)
    // rather than reopening it (the meeting).
    bool endsBeforeDescribed = false;
    // A start over is the owner's: it restores the session on a new peer and this recovery waits (the meeting). Else
    // the attempts take the new session themselves (the call), and attempts never run out.
    bool ownerStartsOver = false;
};

// What the rules read besides the state and the event.
struct SfuRecoveryFacts
{
    // A remote description was applied to this connection or to one a start over replaced.
    bool described = false;
    // An attempt waits its turn or is under way: a loss, a drop or a failure meanwhile is its business.
    bool attemptPending = false;
    // The schedule has no wait for the next attempt.
    bool exhausted = false;
};

struct SfuRecoveryStep
{
    SfuRecoveryState state;
    SfuRecoveryAction action;
};

// The transition of `state` on `event`.
SfuRecoveryStep sfuRecoveryStep(SfuRecoveryState state, SfuRecoveryEvent event, SfuRecoveryPolicy policy,
                                SfuRecoveryFacts facts);

QString toString(SfuRecoveryState state);
QString toString(SfuRecoveryEvent event);
QString toString(SfuRecoveryAction action);

} // namespace velmora::webrtc
