/*
 * Carries JSON frames between one engine and its current WebSocket, which open() replaces and
 * teardown() closes. A socket's callbacks carry the generation it was opened under, and receive()
 * and socketEnded() compare it with the channel's to tell the current socket from older ones.
 * Inbound text waits in the inbox, which a single pump() empties through the engine's handler, one
 * awaited frame after another. Outbound frames pass through send(), which holds back what must
 * follow the socket's offer until sendWhatWaited() lets it go. Callbacks hold the channel weakly,
 * coroutines hold it alive.
 */
#include "core/webrtc/sfu_signaling_channel.h"

#include "core/async/finish_within.h"
#include "core/async/fire_and_forget.h"
#include "core/async/one_shot_result.h"
#include "core/json/ordered_json.h"
#include "core/log/log.h"
#include "core/webrtc/sfu_inbound_revision.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonParseError>

#include <algorithm>
#include <iterator>
#include <utility>

namespace velmora::webrtc {
namespace {

// A frame as JSON text with its keys in the protocol's order: "type", then "sdp" or "candidate", "sdpMid"
// and "sdpMLineIndex", then any other key in name order.
QString frameText(const QJsonObject &frame)
{
    static constexpr QLatin1StringView kOrder[] = {QLatin1StringView("type"), QLatin1StringView("sdp"),
                                                   QLatin1StringView("candidate"), QLatin1StringView("sdpMid"),
                                                   QLatin1StringView("sdpMLineIndex")};
    json::OrderedJsonObject ordered;
    for (const QLatin1StringView key : kOrder) {
        if (frame.contains(key))
            ordered.insert(key, frame.value(key));
    }
    // QJsonObject iterates in key order, which gives the other keys their name order. Keys
    // "candidate", "extra", "type" come out as "type", "candidate", "extra".
    for (auto it = frame.begin(); it != frame.end(); ++it) {
        if (std::find(std::begin(kOrder), std::end(kOrder), it.key()) == std::end(kOrder))
            ordered.insert(it.key(), QJsonValue(it.value()));
    }
    return QString::fromUtf8(ordered.toJson());
}

} // namespace

std::shared_ptr<SfuSignalingChannel> SfuSignalingChannel::create(SfuSocketOpener opener, QString area,
                                                                 Handlers handlers)
{
    // std::make_shared cannot reach the private constructor. A shared_ptr has to own the channel
    // before a coroutine calls shared_from_this(), which throws without one.
    return std::shared_ptr<SfuSignalingChannel>(
        new SfuSignalingChannel(std::move(opener), std::move(area), std::move(handlers)));
}

SfuSignalingChannel::SfuSignalingChannel(SfuSocketOpener opener, QString area, Handlers handlers)
    : m_opener(std::move(opener))
    , m_area(std::move(area))
    , m_handlers(std::move(handlers))
{
}

QCoro::Task<std::optional<QString>> SfuSignalingChannel::open(QUrl url, std::chrono::milliseconds limit,
                                                              QString timeoutText)
{
    auto keep = shared_from_this();
    auto tearingDown = teardown();
    co_await tearingDown;
    // Read after the teardown, which raises it: a number taken earlier would make receive() and
    // socketEnded() ignore the new socket.
    const quint64 generation = m_generation;
    // Shared with the callbacks, which can outlive this coroutine and even the channel.
    auto opened = std::make_shared<async::OneShotResult<bool>>();
    auto ended = std::make_shared<async::OneShotResult<bool>>();
    auto endedEarly = std::make_shared<bool>(false);
    const std::weak_ptr<SfuSignalingChannel> weak = weak_from_this();

    network::WebSocketConnection::Callbacks callbacks;
    callbacks.opened = [opened] { opened->complete(true); };
    callbacks.textReceived = [weak, generation](const QString &text) {
        if (auto channel = weak.lock())
            channel->receive(generation, text);
    };
    callbacks.ended = [weak, generation, opened, ended, endedEarly] {
        // Noted before `opened` completes, so that the waiting open() finds it set when it
        // resumes.
        if (!opened->isComplete())
            *endedEarly = true;
        opened->complete(false);
        ended->complete(true);
        if (auto channel = weak.lock())
            channel->socketEnded(generation);
    };
    log::write(m_area, u"sfu_ws_connect", {{"host", url.host()}, {"path", url.path()}});
    std::unique_ptr<network::WebSocketConnection> socket = m_opener(url, std::move(callbacks));
    if (!socket)
        co_return QStringLiteral("network library unavailable");
    m_current = Socket{.connection = std::move(socket), .opened = opened, .ended = ended};

    auto waiting = async::waitWithin(opened, limit);
    const bool handshakeDone = co_await waiting;
    // Checked before m_current is touched, since the abort below could otherwise hit the socket of
    // a later open(). A flood seen by receive() raises the generation too and ends here the same
    // way.
    if (generation != m_generation)
        co_return QStringLiteral("superseded"); // a teardown that came meanwhile owns the current socket
    if (!handshakeDone || !m_current.connection) {
        // This socket was never bound, so socketEnded() ignores its end and the returned text is
        // the caller's only report.
        if (m_current.connection) {
            m_current.connection->abort();
            m_current.connection.reset();
        }
        co_return *endedEarly || handshakeDone ? QStringLiteral("handshake failed") : timeoutText;
    }
    // The handshake completed: the socket opened, even when it has ended in the turns of the event loop
    // before this resumed (a busy machine widens that gap). It is bound like any open socket, and its end
    // is a drop of an open socket, not a failed opening: that end, ignored while the socket was unbound,
    // is reported now, after the caller has its result. Nothing goes out before the socket's offer.
    m_current.bound = true;
    if (ended->isComplete()) {
        // If a teardown comes before the queued call runs, the generation no longer matches and
        // socketEnded() drops the report.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [weak, generation] {
                if (auto channel = weak.lock())
                    channel->socketEnded(generation);
            },
            Qt::QueuedConnection);
    }
    co_return std::nullopt;
}

QCoro::Task<> SfuSignalingChannel::drainInbound()
{
    auto keep = shared_from_this();
    // The pump turns idle when the inbox is empty, not after one frame. When the limit passes
    // first, the frames still waiting are cleared and the pump stops after the one in hand.
    // Awaited from inside a frame's handling, this uses up the whole limit, because the pump is
    // waiting for that handling.
    if (m_pumping) {
        auto waiting = async::waitWithin(m_pumpIdle.add(), kInboundDrainLimit);
        co_await waiting;
    }
    m_inbox.clear();
    m_inboxBytes = 0;
}

QCoro::Task<> SfuSignalingChannel::handlingEnded()
{
    auto keep = shared_from_this();
    // Has no time limit, so it must not be awaited from a frame's own handling: the pump waits for
    // that handling, and this waits for the pump.
    if (!m_pumping)
        co_return;
    auto ending = m_pumpIdle.next();
    co_await ending;
}

QCoro::Task<> SfuSignalingChannel::teardown()
{
    auto keep = shared_from_this();
    if (m_pumping) {
        auto waiting = async::waitWithin(m_pumpIdle.add(), kInboundDrainLimit);
        co_await waiting;
    }
    // Leaves an unbound, empty socket in place, so isOpen() is false while the old one closes and
    // what is sent meanwhile waits or is dropped.
    Socket closing = std::exchange(m_current, {});
    // Its callbacks carry an old generation now: its end reaches nobody but `ended`, and what it says until then
    // still joins the inbox.
    const quint64 closingGeneration = m_generation++;
    // An open() still waiting for this socket's handshake gives up now, not at its own time limit.
    if (closing.opened)
        closing.opened->complete(false);
    if (!closing.connection || closing.ended->isComplete())
        co_return;
    // Set before close(), so that receive() still takes what arrives during the closing. With
    // generation 4 closing, m_generation is 5 and a frame of 4 passes as the closing one.
    m_closingGeneration = closingGeneration;
    closing.connection->close();
    auto waiting = async::waitWithin(closing.ended, kCloseLimit);
    co_await waiting;
    // Another teardown may have put its own generation here during the wait, and that one must
    // stay.
    if (m_closingGeneration == closingGeneration)
        m_closingGeneration.reset();
}

bool SfuSignalingChannel::sendText(const QJsonObject &frame)
{
    return isOpen() && m_current.connection->sendText(frameText(frame));
}

bool SfuSignalingChannel::send(const QJsonObject &frame)
{
    const QString type = frame.value(QLatin1StringView("type")).toString().toLower();
    if (type == u"offer") {
        // Counted before the send, so an offer that has to wait is counted as well;
        // sendBufferedOffer() does not count it again.
        m_phaseTracker.onLocalOfferSent();
        if (!sendText(frame)) {
            m_outboundBuffer.enqueueOfferOrAnswer(frame);
            return false;
        }
        m_current.offerSent = true;
        sendWhatWaited();
        return true;
    }
    if (type == u"answer") {
        if (m_current.offerSent && sendText(frame))
            return true;
        m_outboundBuffer.enqueueOfferOrAnswer(frame);
        return false;
    }
    if (type == u"candidate") {
        // An earlier offer on this socket is not enough: while a new one is being made, candidates
        // queue until it goes out.
        if (m_current.offerSent && !m_localFrames.holding() && sendText(frame))
            return true;
        m_localFrames.enqueue(frame);
        return false;
    }
    // "bye" does not wait for an offer. Without an open socket sendText() returns false and the
    // frame is dropped, as nothing queues it.
    if (type == u"bye" || !isOpen() || m_current.offerSent)
        return sendText(frame);
    m_localFrames.enqueue(frame);
    return true;
}

bool SfuSignalingChannel::sendBufferedOffer()
{
    // holdsOffer() also protects the partition below: its range ends one past the first offer,
    // which would lie beyond end() if there were none.
    if (m_current.offerSent || !isOpen() || !m_outboundBuffer.holdsOffer())
        return false;
    QList<QJsonObject> frames = m_outboundBuffer.takeAllForSend();
    // Only the part up to the first offer is reordered: answer A, offer, answer B becomes offer,
    // answer A, answer B.
    const auto isOffer = [](const QJsonObject &frame) {
        return frame.value(QLatin1StringView("type")).toString().toLower() == u"offer";
    };
    // The offer first; an answer made before it (to an SFU offer answered while no socket was open) follows.
    std::stable_partition(frames.begin(), std::find_if(frames.begin(), frames.end(), isOffer) + 1, isOffer);
    if (!sendText(frames.front())) {
        m_outboundBuffer.prependOfferOrAnswers(frames);
        return false;
    }
    m_current.offerSent = true;
    // The rest goes back into the buffer, so that sendWhatWaited() sends it with its own handling
    // of a failure.
    m_outboundBuffer.prependOfferOrAnswers(frames.mid(1));
    sendWhatWaited();
    return true;
}

void SfuSignalingChannel::sendWhatWaited()
{
    QList<QJsonObject> frames = m_outboundBuffer.takeAllForSend();
    // Stops at the first failure to keep the order: of five frames with the third failing, i is 2
    // and frames 2 to 4 go back. The local frames then stay queued too.
    for (qsizetype i = 0; i < frames.size(); ++i) {
        if (!sendText(frames[i])) {
            m_outboundBuffer.prependOfferOrAnswers(frames.mid(i));
            return;
        }
    }
    for (const QJsonObject &waited : m_localFrames.release())
        sendText(waited);
}

bool SfuSignalingChannel::isOpen() const
{
    // `bound` is set only once open() has seen the handshake through, so a socket that is still
    // opening does not count.
    return m_current.bound && m_current.connection && m_current.connection->isOpen();
}

SfuSignalingChannel::AnswerVerdict SfuSignalingChannel::acceptAnswer(const QJsonObject &frame)
{
    // The revision is judged first, so an old answer is reported as oldRevision even when no
    // answer is awaited.
    if (!m_revisionGuard.acceptRevision(u"answer", sfuParseInboundRevision(frame)))
        return AnswerVerdict::oldRevision;
    if (m_phaseTracker.isStaleAnswer(u"answer"))
        return AnswerVerdict::unexpected;
    m_current.answerTaken = true;
    return AnswerVerdict::taken;
}

bool SfuSignalingChannel::acceptOffer(const QJsonObject &frame)
{
    return m_revisionGuard.acceptRevision(u"offer", sfuParseInboundRevision(frame));
}

void SfuSignalingChannel::reset()
{
    // The socket, its generation and the inbox are left alone; teardown() and drainInbound() deal
    // with those.
    m_outboundBuffer.clear();
    m_revisionGuard.reset();
    m_phaseTracker.reset();
    m_pendingCandidates.clear();
    m_pendingOffers.clear();
    m_localFrames.clear();
}

void SfuSignalingChannel::receive(quint64 generation, const QString &text)
{
    // An empty optional is unequal to any number, so with no socket closing only the current
    // generation passes.
    if (generation != m_generation && generation != m_closingGeneration)
        return;
    // Counts UTF-16 units of two bytes: 100 characters are 200 bytes. A frame that lands exactly
    // on the limit is still taken.
    const qint64 bytes = text.size() * qint64(sizeof(QChar));
    if (m_inboxBytes + bytes > kInboxLimitBytes) {
        log::write(m_area, u"sfu_rx_flooded", {{"waiting_bytes", m_inboxBytes}, {"frame_bytes", bytes}});
        m_inbox.clear();
        m_inboxBytes = 0;
        // Whatever this socket still delivers reaches nobody; the engine's teardown closes it.
        if (generation == m_closingGeneration) {
            // The flood came from the socket being closed, so the current one goes on and no drop
            // is reported.
            m_closingGeneration.reset();
            return;
        }
        // With the generation raised, socketEnded() ignores the end that the abort brings, so the
        // drop is reported below instead.
        ++m_generation;
        if (m_current.connection)
            m_current.connection->abort();
        if (std::exchange(m_current.bound, false) && m_handlers.dropped)
            m_handlers.dropped(QStringLiteral("flooded"));
        return;
    }
    m_inboxBytes += bytes;
    m_inbox.emplace_back(generation, text);
    if (!m_pumping) {
        // Set before pump() starts: a QCoro task runs at once up to its first suspension, and a
        // frame that arrives meanwhile must not start a second pump.
        m_pumping = true;
        async::fireAndForget(pump(), "sfu_signaling");
    }
}

void SfuSignalingChannel::socketEnded(quint64 generation)
{
    if (generation != m_generation || !m_current.bound)
        return;
    // Cleared before the handler runs, so that one socket's end is reported once. The generation
    // stays, so answers already in the inbox still count as the current socket's.
    m_current.bound = false;
    if (m_handlers.dropped)
        m_handlers.dropped(QStringLiteral("stream_done"));
}

QCoro::Task<> SfuSignalingChannel::pump()
{
    auto keep = shared_from_this();
    while (!m_inbox.empty()) {
        // Moved out and taken off the queue before the await below, because the inbox may be
        // cleared while the frame is being handled.
        auto [generation, text] = std::move(m_inbox.front());
        m_inbox.pop_front();
        m_inboxBytes -= text.size() * qint64(sizeof(QChar));
        // Skips rather than stops: the inbox still empties, and the waiters are told at the end.
        if (m_handlers.active && !m_handlers.active())
            continue;
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
        if (error.error != QJsonParseError::NoError || !document.isObject()) {
            log::write(m_area, u"sfu_rx_not_json_object", {{"head", text.left(200)}});
            continue;
        }
        const QJsonObject frame = document.object();
        const QString type = frame.value(QLatin1StringView("type")).toString().toLower();
        // An older socket's answer or candidate belongs to a negotiation that socket carried.
        if (generation != m_generation && (type == u"answer" || type == u"candidate")) {
            log::write(m_area, u"sfu_rx_of_older_socket", {{"type", type}});
            continue;
        }
        // An exception that left the loop would keep m_pumping true, and no later frame would
        // start a pump.
        try {
            auto handling = m_handlers.frame(type, frame);
            co_await handling;
        } catch (const std::exception &failure) {
            log::write(m_area, u"sfu_rx_failed", {{"type", type}, {"error", failure.what()}});
        } catch (...) {
            log::write(m_area, u"sfu_rx_failed", {{"type", type}});
        }
    }
    // Nothing is awaited between the empty inbox and this line, so no frame is left behind.
    // Cleared before finish(), so that whoever is told finds the pump stopped.
    m_pumping = false;
    m_pumpIdle.finish();
}

} // namespace velmora::webrtc
