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
// - Sockets: open() tears down the current socket, opens a new one and binds it under a new generation;
//   frames and the end of an older socket never reach the engine.
// - Inbound: text frames holding a JSON object are handed to the engine strictly one at a time in arrival
//   order (the next waits until the previous one's handling has completed), with "type" lower-cased;
//   binary frames, other text and other JSON are ignored. At most kInboxLimitBytes of frames wait.
// - Outbound: send() counts local offers in the phase tracker, and keeps offers and answers that cannot
//   go out now in the outbound buffer (at most 24), which is flushed onto the next socket as it opens;
//   other frames are dropped without a socket.
// - The revision guard, the phase tracker and the two pending queues belong to the conversation and
//   survive socket changes; reset() clears them when the engine ends.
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
    // on success (the socket is bound and the buffer flushed); else the failure's text, `timeoutText` for
    // the time limit. A socket whose handshake completed has opened, even when it ended before this
    // returned: its end comes to `dropped` afterwards, as for any open socket.
    QCoro::Task<std::optional<QString>> open(QUrl url, std::chrono::milliseconds limit, QString timeoutText);
    // Waits at most 1800 ms for the frame being handled, forgets the frames still waiting, raises the
    // generation and closes the socket (waiting at most 2 s). Safe without a socket.
    QCoro::Task<> teardown();
    // Waits at most 1800 ms for the frame being handled and forgets the frames still waiting; the socket
    // stays as it is.
    QCoro::Task<> drainInbound();
    // Completes once no inbound frame is being handled (at once when none is), however long that takes:
    // for an engine's end, after its connection has closed, so that nothing of the channel is left
    // waiting. A frame's handling is made of steps that are bounded themselves (the plug-in's operations).
    QCoro::Task<> handlingEnded();

    // Sends one frame as JSON text; false when it was buffered or dropped (see above).
    bool send(const QJsonObject &frame);
    bool isOpen() const;
    quint64 generation() const { return m_generation; }

    // Inbound descriptions. An answer is taken when its revision is new and something waits for it; an
    // offer when its revision is new.
    bool acceptAnswer(const QJsonObject &frame);
    bool acceptOffer(const QJsonObject &frame);
    void answerApplied() { m_phaseTracker.onRemoteAnswerApplied(); }

    SfuRemoteCandidateQueue &pendingCandidates() { return m_pendingCandidates; }
    SfuPendingOfferQueue &pendingOffers() { return m_pendingOffers; }
    const SfuRemoteCandidateQueue &pendingCandidates() const { return m_pendingCandidates; }
    const SfuPendingOfferQueue &pendingOffers() const { return m_pendingOffers; }
    const SfuClientSignalingPhaseTracker &phaseTracker() const { return m_phaseTracker; }
    const SfuOfferAnswerOutboundBuffer &outboundBuffer() const { return m_outboundBuffer; }

    // Empties the outbound buffer and both queues; resets the revision guard and the phase tracker: for the engine's
    // end, and for a new SFU session, which counts its revisions from the start.
    void reset();

private:
    SfuSignalingChannel(SfuSocketOpener opener, QString area, Handlers handlers);

    void receive(quint64 generation, const QString &text);
    void socketEnded(quint64 generation);
    QCoro::Task<> pump();
    void flushOutboundBuffer();

    SfuSocketOpener m_opener;
    QString m_area;
    Handlers m_handlers;
    std::unique_ptr<network::WebSocketConnection> m_socket;
    std::shared_ptr<async::OneShotResult<bool>> m_socketOpened; // completed when m_socket's handshake ended
    std::shared_ptr<async::OneShotResult<bool>> m_socketEnded; // completed when m_socket has ended
    bool m_bound = false;
    quint64 m_generation = 0;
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
};

} // namespace velmora::webrtc
