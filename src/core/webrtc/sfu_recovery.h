#pragma once

#include "core/async/single_shot_timer.h"
#include "core/webrtc/peer_connection.h"
#include "core/webrtc/sfu_connectivity_recovery.h"
#include "core/webrtc/sfu_peer_session.h"
#include "core/webrtc/sfu_recovery_rules.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace velmora::webrtc {

class SfuMediaFlowWatch;
class SfuReconnectAttempts;

// The one recovery of an SFU peer session, the same for a call and a meeting, each configuring it: a state machine
// (sfu_recovery_rules.h holds its states and transitions) fed by what the session and its transport tell, and the
// timers and attempts its transitions start.
//
// - Connected means the transport is connected and the SFU answers on it (SfuMediaFlowWatch: consent answers, RTCP,
//   bytes, media). Another member's silence never leaves connected; an SFU silent for 4 s, a transport that never
//   connects, an offer no one answers, a dropped socket or a failed transport do.
// - Reconnecting: attempts on the owner's schedule (SfuReconnectAttempts: a new socket and the offer it needs). A
//   recovery is over only once the SFU answers again with the negotiation stable (with media, where the SFU announces
//   them): then the attempts count from the first again. A reconnect that brings nothing back is followed by the next
//   attempt, or by the owner's start over.
// - Starting over: from the owner's attempt that asks the service for the SFU session (or at once, when this session
//   cannot go on), a new session makes the media connection begin again on a fresh connection; the start over is due
//   from the moment the owner kept the new session until it happened, whatever attempt comes. An owner that restores
//   the session itself (a meeting: a new peer) is told by the change of state and this recovery waits.
// - The 2 s connectivity recovery (SfuConnectivityRecovery: an ICE-restart offer on the current socket) runs only
//   while connecting or connected, and not while held.
// - The owner's media-loss limit (a call's 75 s) counts from the moment media last arrived, on every path: it runs
//   from a loss or a disconnected report until media arrive again (or a recovery settles where nothing is announced),
//   and ends the owner's connection when it runs out. While held (the application in the background) it does not run,
//   and the count starts again at the return.
//
// Qt thread only; every wait comes from async::timeSource(). Made with create(), which makes it the session's watcher:
// its coroutines keep it alive.
class SfuRecovery : public SfuSessionWatcher, public std::enable_shared_from_this<SfuRecovery>
{
public:
    struct Settings
    {
        // The log area of every line it writes.
        QString area;
        SfuRecoveryPolicy policy;
        // The wait before attempt n (from 0); none: the schedule has run out.
        std::function<std::optional<std::chrono::milliseconds>(int attempt)> waitBefore;
        std::chrono::milliseconds socketLimit{20000};
        // The failure's text when a handshake takes longer than socketLimit.
        QString timeoutText;
        // From this attempt on, each attempt asks the service for the SFU session (none: the owner restores it).
        std::optional<int> askForSessionFrom;
        // Media stopped this long ago end the owner's connection; none: no limit.
        std::optional<std::chrono::milliseconds> mediaLossLimit;
    };

    struct Hooks
    {
        // The owner still runs: nothing is recovered otherwise.
        std::function<bool()> active;
        // The socket URL of the owner's SFU session now.
        std::function<QUrl()> socketUrl;
        // With askForSessionFrom: the SFU session the service gives now; true when it is a new one, which the owner
        // keeps (socketUrl names it from now on).
        std::function<QCoro::Task<bool>()> askForNewSession;
        // With askForSessionFrom: a fresh connection for the new session, carrying the owner's local media.
        std::function<PeerConnectionPtr()> freshConnection;
        // The session started over on `fresh`: the owner lets the old remote media go.
        std::function<void(const PeerConnectionPtr &fresh)> startedOver;
        // `event` (its `reason` for logs) changed the state or started attempts (a socket dropped again while
        // reconnecting, say).
        std::function<void(SfuRecoveryState state, SfuRecoveryEvent event, const QString &reason)> changed;
        // The recovery ended the owner's connection (a call's drop before any description, its media-loss limit).
        std::function<void(const QString &reason)> ended;
        // Media arrived on the connection while it was connected, for the first time since it last connected:
        // mediaFlowing() may have changed without a change of state.
        std::function<void()> mediaArrived;
    };

    static std::shared_ptr<SfuRecovery> create(const std::shared_ptr<SfuPeerSession> &session, Settings settings,
                                               Hooks hooks);
    ~SfuRecovery() override;

    SfuRecoveryState state() const { return m_state; }
    // A remote description was applied to this connection or to one that a start over replaced: the SFU took the
    // owner in.
    bool established() const { return m_described; }
    // Connected, and media arrived since the connection last became connected (or its last remote description
    // announces none the SFU sends): what a restored session counts as done by. Media that arrive while the SFU is not
    // answering on the current socket (still coming on a transport whose socket went, say) never count.
    bool mediaFlowing() const;

    // The owner's own findings: its first offer found no answer (a meeting), an SFU offer could not be applied (a
    // call), this SFU session cannot go on (its sections outgrew, an answer a reopened socket could not use).
    void lose(const QString &reason) { handle(SfuRecoveryEvent::lost, reason); }
    void fail(const QString &reason) { handle(SfuRecoveryEvent::failed, reason); }
    void needNewSession(const QString &reason) { handle(SfuRecoveryEvent::newSessionNeeded, reason); }
    // While held (the application in the background) the connectivity recovery and the media-loss limit wait.
    void hold(bool held);
    // The connection's state now, handled as a report of it (an owner that held the recovery looks again); what it
    // meant.
    SfuTransportReport recheck();
    // The owner ends: nothing is recovered any more; an attempt under way comes to nothing.
    void stop();
    // Completes once no attempt is under way (at once when none is).
    QCoro::Task<> attemptEnded();

    // What the session tells (SfuSessionWatcher).
    void peerConnectionChanged(const PeerConnectionPtr &pc) override;
    void described(const QString &sdp) override;
    void transportChanged(PeerConnectionState state) override;
    void transportChanged(IceConnectionState state) override;
    void dropped(const QString &reason) override;
    void unanswered() override;

private:
    SfuRecovery(const std::shared_ptr<SfuPeerSession> &session, Settings settings, Hooks hooks);
    void initialize();
    bool active() const;
    void handle(SfuRecoveryEvent event, const QString &reason);
    void entered(SfuRecoveryState before);
    void reacted(SfuTransportReport report, const QString &reason);
    void answered(bool mediaArrived);
    void settle();
    void scheduleAttempt(int attempt, std::chrono::milliseconds wait);
    QCoro::Task<> runAttempt(quint64 generation);
    bool attemptPending() const;
    void armMediaLossLimit();

    Settings m_settings;
    Hooks m_hooks;
    std::weak_ptr<SfuPeerSession> m_session;
    SfuRecoveryState m_state = SfuRecoveryState::connecting;
    int m_attempt = 0;
    // Raised by every new attempt and every settling: an older attempt or wait finds itself outdated.
    quint64 m_generation = 0;
    // The owner kept a new SFU session and the media connection has not started over on it yet.
    bool m_freshConnectionDue = false;
    bool m_described = false;
    bool m_held = false;
    // Media arrived since the connection last became connected (reset on every loss and new connection).
    bool m_mediaSeen = false;
    // When media last arrived (or the application came back); none before any.
    std::optional<qint64> m_mediaClockMs;
    std::shared_ptr<SfuMediaFlowWatch> m_watch;
    std::shared_ptr<SfuReconnectAttempts> m_attempts;
    SfuConnectivityRecovery m_connectivity;
    async::SingleShotTimer m_attemptTimer;
    async::SingleShotTimer m_mediaLossTimer;
};

} // namespace velmora::webrtc
