#pragma once

#include "core/async/end_waiters.h"
#include "core/webrtc/sfu_client_signaling_phase_tracker.h"
#include "core/webrtc/sfu_inbound_revision_guard.h"
#include "core/webrtc/sfu_offer_answer_outbound_buffer.h"
#include "core/webrtc/sfu_pending_queues.h"
#include "core/webrtc/sfu_socket.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QString>
#include <QUrl>

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <optional>

namespace velmora::webrtc {

// One engine's signalling conversation with the SFU: one WebSocket per connection attempt, the frames in
// both directions and the bookkeeping that keeps offers, answers and candidates in order. The engine
// owns one and applies what arrives to its peer connection; the channel never touches it.
//
// - Sockets: open() tears down the current socket, opens a new one and binds it under a new generation; the
//   end of an older socket never reaches the engine.
// - Inbound: text frames holding a JSON object are handed to the engine strictly one at a time in arrival
//   order (the next waits until the previous one's handling has completed), with "type" lower-cased;
//   binary frames, other text and other JSON are ignored. At most kInboxLimitBytes of frames wait. What the
//   SFU said before its socket was torn down (up to the end of the closing) still reaches the engine, in its
//   place: a member's "peer_left", the SFU's "bye" or offer is never lost to a reconnect. Only the answers and
//   candidates of an older socket are dropped: they belong to that socket's negotiation.
// - Outbound: the client's offer is the first frame on every socket, and its candidates follow it. An offer
//   goes out at once on an open socket; made while none is open it waits in the outbound buffer (at most
//   24, with the answers that wait) until sendBufferedOffer() on the next socket. Answers wait for the
//   socket's offer; candidates wait while an offer is being made or the socket has carried none (at most
//   384, with the other frames that wait for the socket's offer); "bye" goes out at once; other frames wait
//   for the socket's offer too, and are dropped without a socket. send() counts local offers in the phase
//   tracker.
// - The revision guard, the phase tracker and the queues belong to the conversation and survive socket
//   changes; reset() clears them when the engine ends.
//
// Qt thread only. Made with create(): its coroutines hold it alive while they run.
class SfuSignalingChannel : public std::enable_shared_from_this<SfuSignalingChannel>
{
public:
    struct Handlers
    {
        // Handles one inbound frame; what it throws is logged and ends that frame only.
        std::function<QCoro::Task<>(QString type, QJsonObject frame)> frame;
        // Frames are handed over only while this holds (the engine still runs).
        std::function<bool()> active;
        // The bound socket ended by itself ("stream_done"): closed by the SFU or the network.
        std::function<void(QString reason)> dropped;
    };

    static constexpr std::chrono::milliseconds kInboundDrainLimit{1800};
    // Text of inbound frames waiting for their turn; a socket that sends more ends as dropped ("flooded"),
    // so an SFU that sends faster than its frames can be handled never grows the client without bound. The
    // limit holds a flood of a hundred thousand candidates (some 22 MB of text) that the client survives.
    static constexpr qint64 kInboxLimitBytes = 32 * 1024 * 1024;
    static constexpr std::chrono::milliseconds kCloseLimit{2000};

    // `area` names the engine in log lines.
    static std::shared_ptr<SfuSignalingChannel> create(SfuSocketOpener opener, QString area, Handlers handlers);

    // Tears down the current socket, then opens `url` and waits at most `limit` for its handshake. None
    // on success (the socket is bound; nothing goes out on it before an offer); else the failure's text,
    // `timeoutText` for the time limit. A socket whose handshake completed has opened, even when it ended
    // before this returned: its end comes to `dropped` afterwards, as for any open socket.
    QCoro::Task<std::optional<QString>> open(QUrl url, std::chrono::milliseconds limit, QString timeoutText);
    // Waits at most 1800 ms for the frame being handled, raises the generation and closes the socket
    // (waiting at most 2 s). The frames that came before its end keep their place. Safe without a socket.
    QCoro::Task<> teardown();
    // Waits at most 1800 ms for the frame being handled and forgets the frames still waiting; the socket
    // stays as it is.
    QCoro::Task<> drainInbound();
    // Completes once no inbound frame is being handled (at once when none is), however long that takes:
    // for an engine's end, after its connection has closed, so that nothing of the channel is left
    // waiting. A frame's handling is made of steps that are bounded themselves (the plug-in's operations).
    QCoro::Task<> handlingEnded();

    // Sends one frame as JSON text; false when it waits for another socket or was dropped (see above). A frame of
    // another kind than offer, answer or candidate that waits for the socket's offer counts as sent: it goes out
    // on this socket, right behind the offer.
    bool send(const QJsonObject &frame);
    // An offer is being made: candidates wait until an offer goes out. `newGeneration` (an ICE restart): the
    // candidates waiting belong to the old generation and are forgotten.
    void holdCandidates(bool newGeneration) { m_localFrames.hold(newGeneration); }
    // On a socket that has carried no offer yet: the offer that waited in the buffer goes out first, then the
    // answers and candidates that waited. False when no offer waited or it could not go out.
    bool sendBufferedOffer();
    bool isOpen() const;
    // An offer of the client's went out on the current socket since it opened.
    bool offerSentOnSocket() const { return m_current.offerSent; }
    quint64 generation() const { return m_generation; }

    // Inbound descriptions. An answer is taken when its revision is new and something waits for it; an
    // offer when its revision is new.
    enum class AnswerVerdict {
        taken,
        // Its revision is not above the last taken.
        oldRevision,
        // Nothing waits for an answer.
        unexpected,
    };
    AnswerVerdict acceptAnswer(const QJsonObject &frame);
    // An answer was taken on the current socket.
    bool answerTakenOnSocket() const { return m_current.answerTaken; }
    bool acceptOffer(const QJsonObject &frame);
    void answerApplied() { m_phaseTracker.onRemoteAnswerApplied(); }

    SfuRemoteCandidateQueue &pendingCandidates() { return m_pendingCandidates; }
    SfuPendingOfferQueue &pendingOffers() { return m_pendingOffers; }
    const SfuRemoteCandidateQueue &pendingCandidates() const { return m_pendingCandidates; }
    const SfuPendingOfferQueue &pendingOffers() const { return m_pendingOffers; }
    const SfuOfferAnswerOutboundBuffer &outboundBuffer() const { return m_outboundBuffer; }

    // Empties the outbound buffer and the queues; resets the revision guard and the phase tracker: for the engine's
    // end, and for a new SFU session, which counts its revisions from the start.
    void reset();

private:
    SfuSignalingChannel(SfuSocketOpener opener, QString area, Handlers handlers);

    // The socket of the current generation.
    struct Socket
    {
        std::unique_ptr<network::WebSocketConnection> connection;
        std::shared_ptr<async::OneShotResult<bool>> opened; // completed when its handshake ended
        std::shared_ptr<async::OneShotResult<bool>> ended; // completed when it has ended
        bool bound = false;
        bool offerSent = false;
        bool answerTaken = false;
    };

    void receive(quint64 generation, const QString &text);
    void socketEnded(quint64 generation);
    QCoro::Task<> pump();
    bool sendText(const QJsonObject &frame);
    // After the socket's offer: the frames that waited for it.
    void sendWhatWaited();

    SfuSocketOpener m_opener;
    QString m_area;
    Handlers m_handlers;
    Socket m_current;
    quint64 m_generation = 0;
    // The generation of a socket being closed: what it still says is taken until its end.
    std::optional<quint64> m_closingGeneration;
    std::deque<std::pair<quint64, QString>> m_inbox;
    qint64 m_inboxBytes = 0;
    bool m_pumping = false;
    // Told when the pump has handed over its last frame.
    async::EndWaiters m_pumpIdle;
    SfuOfferAnswerOutboundBuffer m_outboundBuffer;
    SfuInboundRevisionGuard m_revisionGuard;
    SfuClientSignalingPhaseTracker m_phaseTracker;
    SfuRemoteCandidateQueue m_pendingCandidates;
    SfuPendingOfferQueue m_pendingOffers;
    SfuLocalFrameQueue m_localFrames;
};

} // namespace velmora::webrtc
