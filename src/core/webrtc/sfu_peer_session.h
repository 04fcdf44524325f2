#pragma once

#include "core/async/single_shot_timer.h"
#include "core/webrtc/peer_connection.h"
#include "core/webrtc/sfu_signaling_channel.h"
#include "core/webrtc/sfu_socket.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QString>

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>

namespace velmora::webrtc {

// What an SFU peer session tells the one that keeps it connected (SfuRecovery): the connection, its descriptions and
// its transport's state reports, a socket that ended by itself, and an offer no one answered.
class SfuSessionWatcher
{
public:
    virtual ~SfuSessionWatcher() = default;
    // The connection negotiated from now on (none: the engine closed it).
    virtual void peerConnectionChanged(const PeerConnectionPtr &pc) = 0;
    // A remote description (answer or offer) was applied.
    virtual void described(const QString &sdp) = 0;
    // A state report of the connection or its ICE transport while the engine runs.
    virtual void transportChanged(PeerConnectionState state) = 0;
    virtual void transportChanged(IceConnectionState state) = 0;
    // The bound socket ended by itself.
    virtual void dropped(const QString &reason) = 0;
    // An offer made after the first description found no answer within kFirstAnswerWatchdog.
    virtual void unanswered() = 0;
};

// One peer connection's negotiation with the SFU, the same for a call and a meeting: the signalling channel, the SFU's
// answers, offers and candidates applied to the connection, and the offers the client makes (its first, a
// renegotiation, an ICE restart). Its recovery (SfuRecovery) hears of the connection through SfuSessionWatcher; the
// engine that owns both keeps its own rules (what ends a call, who a track belongs to) and hears of the negotiation
// through Hooks.
//
// - Answers: taken when the channel accepts them and the connection is not closed; then the queued candidates are added
//   and the queued SFU offers applied, oldest first.
// - SFU offers: queued while the client's own offer is being made or awaits its answer (at most 16), else applied after
//   a rollback and answered, whatever it adds: a member joining a meeting of many gets them all in one offer. An
//   offer that would take the session past kMaxSections is refused and told to Hooks::outgrown, once per connection
//   (every section costs the connection a transceiver for the rest of the call: 300 extra video sections stalled a
//   client for seconds and took hundreds of MiB). An SFU that forwards a member only what she shows (the video of
//   her tiles on screen, the audio of the loudest few) never comes near it; one that offers every camera of a huge
//   room, or keeps the sections of members who left rather than reusing them, does: the owner starts over on a
//   fresh SFU session (whose offers hold the members there now), and says so, rather than sit unanswered.
// - Remote candidates: queued before the first remote description (the newest 384); after it at most
//   kRemoteCandidateLimit per call and per ICE restart, whatever the SFU's descriptions: an SFU that sends an offer and
//   384 candidates again and again gets no more of the connection.
// - Offers of the client at the stable state: a renegotiation or an ICE restart asked for while another offer or answer
//   is under way (being made, awaiting its answer, or an SFU description being applied) is made once the negotiation is
//   stable again (an ICE restart stands for a renegotiation as well).
// - The transport's state reports: the connection's and its ICE transport's, each logged and told to the watcher.
// - Answers: every offer that goes out (also one that waited for a socket, as it goes out) starts a 12 s watchdog,
//   which the next remote description stops; when it fires before the connection's first description,
//   Hooks::noFirstAnswer decides, after it the watcher hears of it.
// - Every socket carries the client's offer first (the channel holds answers and candidates until it went out, and an
//   SFU offer that arrives before it waits for its answer). A reopened socket (resumeOnReopenedSocket) gets exactly one
//   offer: one made since it opened is its own; else the offer that waited in the outbound buffer goes out and is the
//   one to answer (followed by a fresh ICE restart once answered when the transport failed while it waited: the checks
//   it began have run out, and its candidates went nowhere); an offer that went out on the socket that ended is
//   offered again, since its answer is lost with that socket; otherwise a described connection restarts ICE (at the
//   stable state) and a connection never described offers. The first answer on such a socket that cannot be taken or
//   applied is told to Hooks::answerUnusable at once, never left to a silent wait.
// - A new SFU session (startOver): the SFU's side is a new peer, which the old connection (its DTLS association
//   included) cannot reach; the negotiation begins again on a fresh connection, the old one closed with its events
//   detached.
//
// Qt thread only; every timer comes from async::timeSource(). Made with create(): its coroutines keep it alive while
// they run.
class SfuPeerSession : public std::enable_shared_from_this<SfuPeerSession>
{
public:
    static constexpr std::chrono::milliseconds kSocketOpenLimit{20000};
    static constexpr std::chrono::milliseconds kFirstAnswerWatchdog{12000};
    static constexpr std::chrono::milliseconds kCandidateRetryDelay{40};
    // Remote candidates added after the first remote description, per call and per ICE restart.
    static constexpr std::size_t kRemoteCandidateLimit = SfuRemoteCandidateQueue::kCapacity;
    // The most media sections a session may have.
    static constexpr qsizetype kMaxSections = 512;

    struct Settings
    {
        // The log area of every line the session writes.
        QString area;
        // An SFU offer equal to the last one answered (by its fingerprint) within this time is skipped; none applies
        // every offer.
        std::optional<std::chrono::milliseconds> repeatedOfferWindow;
    };

    struct Hooks
    {
        // The engine still runs: frames are handled and offers made only while this holds.
        std::function<bool()> active;
        // A frame of another type than "answer", "offer" or "candidate".
        std::function<QCoro::Task<>(QString type, QJsonObject frame)> otherFrame;
        // An SFU offer could not be applied: `unstable` when the connection was not stable after the rollback, else
        // setting it or answering it failed.
        std::function<void(bool unstable)> offerFailed;
        // An answer or an SFU offer has been applied and the offers waiting for the stable state made: remote media may
        // have changed.
        std::function<void()> negotiated;
        // An ICE-restart offer went out.
        std::function<void()> restarted;
        // No remote description came within kFirstAnswerWatchdog of an offer made before the first one.
        std::function<void()> noFirstAnswer;
        // The first answer on a socket that carried the client's offer was refused by its revision or could not be
        // applied: that socket will never bring one the connection can take (an SFU that counts revisions per
        // socket, or one that ended the session), and the owner starts over on a new SFU session.
        std::function<void()> answerUnusable;
        // An SFU offer would have taken the session past kMaxSections and was refused; told once per connection.
        std::function<void()> outgrown;
    };

    // What the last negotiation left: the descriptions' SDP texts, for reading who sends which track.
    struct Descriptions
    {
        QString remote; // the remote description applied last (answer or offer)
        QString lastRemoteOffer;
        QString lastRemoteAnswer;
        QString local; // the last local offer or answer
    };

    static std::shared_ptr<SfuPeerSession> create(SfuSocketOpener opener, Settings settings, Hooks hooks);
    ~SfuPeerSession();

    SfuSignalingChannel &channel() { return *m_channel; }
    const SfuSignalingChannel &channel() const { return *m_channel; }

    // Who keeps the session connected hears of it from now on (SfuRecovery::create makes itself the watcher).
    void setWatcher(std::weak_ptr<SfuSessionWatcher> watcher) { m_watcher = std::move(watcher); }
    // The connection negotiated; its local candidates go out as "candidate" frames and its state reports reach the
    // watcher from now on. None when the engine has closed it.
    void setPeerConnection(PeerConnectionPtr pc);
    const PeerConnectionPtr &peerConnection() const { return m_pc; }
    // A remote answer or offer has been applied to this connection.
    bool remoteDescriptionSet() const { return m_remoteDescriptionSet; }
    const Descriptions &descriptions() const { return m_descriptions; }

    // Creates an offer (an ICE restart falls back to a plain offer on a stack that cannot restart), sets it and sends
    // it. False when the engine stopped or the connection changed meanwhile; the connection's failures are thrown.
    QCoro::Task<bool> sendOffer(OfferOptions options = {});
    // A renegotiation for local media: now when a remote description exists and the connection is stable, else once it
    // is. Never throws.
    QCoro::Task<> renegotiate();
    // An ICE-restart offer: now when the connection is stable, else once it is. Needs a remote description; one at a
    // time. Never throws.
    QCoro::Task<> restartIce();

    // A socket the channel has just opened after the last one ended: makes the offer that socket needs (see above),
    // the first frame on it. False when the offer could not be made or the engine stopped meanwhile. Never throws.
    QCoro::Task<bool> resumeOnReopenedSocket();
    // The negotiation begins again on `fresh` for a new SFU session: the old connection is closed with its events
    // detached, the channel forgets the old session's revisions, queues and buffered frames, and no remote description
    // is set. The owner has added its local media to `fresh` and opens a socket next.
    void startOver(PeerConnectionPtr fresh);

    // The owner makes its first offer again on a new socket; that offer starts the watchdog anew.
    void stopFirstAnswerWatchdog() { m_answerWatchdog.stop(); }

    // The engine has ended: timers stop, offers waiting for the stable state are forgotten and the channel is reset.
    // Its socket is the engine's to close.
    void stop();

private:
    enum class OfferAtStable { none, renegotiation, iceRestart };

    SfuPeerSession(Settings settings, Hooks hooks);
    bool live(const PeerConnectionPtr &pc) const;
    // The client's own offer is being made, or set and awaiting its answer: an SFU offer waits for it.
    bool ownOfferUnderWay() const;
    // No offer of the client's own is under way, no SFU description is being applied, and the connection is stable: an
    // offer of the client's may be made now.
    bool readyToOffer() const;
    void attachPeerConnectionEvents();
    std::shared_ptr<SfuSessionWatcher> watcher() const;
    QCoro::Task<> onFrame(QString type, QJsonObject frame);
    QCoro::Task<> onAnswer(QJsonObject frame);
    QCoro::Task<> onOffer(QJsonObject frame);
    QCoro::Task<> onCandidate(QJsonObject frame);
    QCoro::Task<> applyOffer(QString sdp);
    // Rolls back what is neither stable nor the client's own offer, sets the SFU's offer and sends the answer; false
    // when the offer was put back in the queue or could not be applied.
    QCoro::Task<bool> answerOffer(PeerConnectionPtr pc, QString sdp);
    // An offer past kMaxSections: logged with the bound and told to Hooks::outgrown once per connection.
    bool takesTooManySections(const QString &sdp);
    QCoro::Task<> applyQueuedOffers();
    QCoro::Task<> drainCandidates();
    QCoro::Task<> addCandidate(IceCandidate candidate);
    void answerUnusable();
    void described(const QString &sdp);
    void armAnswerWatchdog();
    void answerWatchdogFired();
    QCoro::Task<> afterNegotiation();
    QCoro::Task<> makeOfferAtStable();

    Settings m_settings;
    Hooks m_hooks;
    std::weak_ptr<SfuSessionWatcher> m_watcher;
    std::shared_ptr<SfuSignalingChannel> m_channel;
    PeerConnectionPtr m_pc;
    bool m_remoteDescriptionSet = false;
    // The library's signalling state moves only once a description is set: these cover the steps before, so an SFU
    // offer and an offer of the client's never interleave on the connection.
    bool m_makingOffer = false; // from createOffer until the offer is sent
    bool m_applyingRemote = false; // an SFU answer or offer, from its first step
                                   // until its answer is sent
    Descriptions m_descriptions;
    std::size_t m_remoteCandidatesTaken = 0; // since the first description or the last ICE restart
    std::optional<std::pair<qint64, qint64>> m_lastAnsweredOffer; // fingerprint, monotonic ms
    OfferAtStable m_offerAtStable = OfferAtStable::none;
    bool m_iceRestartInFlight = false;
    bool m_outgrownTold = false; // on this connection
    async::SingleShotTimer m_answerWatchdog;
};

} // namespace velmora::webrtc
