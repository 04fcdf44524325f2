/*
 * Drives one peer connection from a queue of signalling frames. Socket callbacks parse text into
 * JSON objects and append them to the inbox; one coroutine takes them off in order and awaits the
 * handler, which sets descriptions, adds candidates and replies on the current socket. Callbacks
 * of the peer connection work beside it: they send local candidates, or hold them until an offer
 * is out, and record remote tracks. The signalling coroutines can outlive the peer, so they share
 * a flag that the destructor clears and check it after a wait before touching a member.
 */
#include "support/sfu_client/sfu_client_peer.h"

#include "core/async/fire_and_forget.h"
#include "core/webrtc/video_sink.h"

#include <QJsonDocument>
#include <QNetworkProxy>
#include <QWebSocket>

#include <algorithm>
#include <atomic>

namespace velmora::testing {

namespace api = velmora::webrtc;

namespace {

class FrameCounter : public api::VideoSink
{
public:
    void onFrame(const api::VideoFramePtr &) override { ++frames; }
    // Atomic, so that the count can be read while frames are delivered on another thread.
    std::atomic<int> frames = 0;
};

QJsonObject candidateFrame(const api::IceCandidate &candidate)
{
    // The two optional fields are left out when unset, not sent as null or zero.
    QJsonObject frame{{"type", "candidate"}, {"candidate", candidate.candidate}};
    if (candidate.sdpMid)
        frame.insert("sdpMid", *candidate.sdpMid);
    if (candidate.sdpMLineIndex)
        frame.insert("sdpMLineIndex", *candidate.sdpMLineIndex);
    return frame;
}

// The work() coroutines of every peer that have not ended.
int workUnderWay = 0;

// Counts by lifetime: a normal end, an exception and the destruction of a suspended coroutine all
// lower the count. A copy would lower it without having raised it, hence no copying.
struct CountedWork
{
    CountedWork() { ++workUnderWay; }
    ~CountedWork() { --workUnderWay; }
    CountedWork(const CountedWork &) = delete;
    CountedWork &operator=(const CountedWork &) = delete;
};

} // namespace

bool SfuClientPeer::anyWorkUnderWay()
{
    return workUnderWay > 0;
}

// One announcement of a track. It stays in the list after being superseded, so the frames it
// counted still belong to its stream.
struct SfuClientPeer::Remote
{
    QString streamId;
    api::MediaStreamTrackPtr track;
    api::RtpReceiverPtr receiver;
    std::shared_ptr<FrameCounter> counter;
    bool superseded = false; // the track came again for another stream
};

SfuClientPeer::SfuClientPeer(platform::WebRtcPlugin &plugin, qint64 userId)
    : m_plugin(plugin)
    , m_userId(userId)
    , m_connection(plugin.createPeerConnection({}))
{
    m_connection->events.onIceCandidate = [this](const std::optional<api::IceCandidate> &candidate) {
        if (!candidate)
            return;
        // The flag is lowered for each new socket, so a candidate never goes out ahead of that
        // socket's offer. Candidates found while no socket is open are held as well and follow the
        // next offer.
        if (m_offerSent && socketOpen())
            send(candidateFrame(*candidate));
        else
            m_unsentCandidates.push_back(*candidate);
    };
    m_connection->events.onTrack = [this](const api::TrackEvent &event) {
        // A track announced again came back on a section that another member's track took: its frames from now on
        // are the new stream's.
        for (const auto &earlier : m_remotes) {
            if (earlier->track != event.track || earlier->superseded)
                continue;
            // The old counter is detached before a new one is attached. If stream A had 40 frames
            // when the track came back for stream B, A stays at 40 and B counts from 0.
            earlier->superseded = true;
            if (earlier->counter)
                event.track->removeVideoSink(earlier->counter);
        }
        auto remote = std::make_shared<Remote>();
        // A track without a stream is recorded under an empty id.
        remote->streamId = event.streams.empty() ? QString() : event.streams.front()->id();
        remote->track = event.track;
        remote->receiver = event.receiver;
        if (event.track->kind() == api::MediaKind::video) {
            remote->counter = std::make_shared<FrameCounter>();
            event.track->addVideoSink(remote->counter);
        }
        m_remotes.push_back(std::move(remote));
    };
}

// The flag is lowered before the teardown, so a coroutine that resumes during or after it stops at
// its next check. Superseded tracks are passed over because their counters were detached when the
// track came back.
SfuClientPeer::~SfuClientPeer()
{
    *m_alive = false;
    if (m_socket)
        m_socket->abort();
    for (const auto &remote : m_remotes) {
        if (remote->counter && !remote->superseded)
            remote->track->removeVideoSink(remote->counter);
    }
    m_connection->close();
    if (m_local)
        m_local->stopAll();
}

void SfuClientPeer::connectTo(const QUrl &url)
{
    m_url = url;
    openSocket();
}

// Capture and tracks are kept, so handling the new socket's "open" goes straight to the offer.
void SfuClientPeer::reattach()
{
    openSocket();
}

void SfuClientPeer::leave()
{
    send(QJsonObject{{"type", "bye"}});
    // close() flushes what is still to be written, so the "bye" goes out; abort() would drop it.
    if (m_socket)
        m_socket->close();
}

bool SfuClientPeer::socketOpen() const
{
    return m_socket && m_socket->state() == QAbstractSocket::ConnectedState;
}

QStringList SfuClientPeer::receivedStreams() const
{
    QStringList streams;
    for (const auto &remote : m_remotes) {
        if (!streams.contains(remote->streamId))
            streams.append(remote->streamId);
    }
    std::sort(streams.begin(), streams.end());
    return streams;
}

int SfuClientPeer::videoFrames(const QString &streamId) const
{
    int frames = 0;
    for (const auto &remote : m_remotes) {
        // Superseded entries count too: a stream's total spans every track it has had.
        if (remote->counter && remote->streamId == streamId)
            frames += remote->counter->frames.load();
    }
    return frames;
}

// Superseded tracks are skipped, since their receiver now carries another stream. The id is taken
// by value because a reference could dangle once the coroutine is suspended.
QCoro::Task<std::optional<api::StatsEntry>> SfuClientPeer::inboundAudio(QString streamId)
{
    for (const auto &remote : m_remotes) {
        if (remote->streamId != streamId || remote->superseded || remote->track->kind() != api::MediaKind::audio)
            continue;
        const api::RtpReceiverPtr receiver = remote->receiver; // kept while the report is made
        auto reading = receiver->getStats();
        const api::StatsReport report = co_await std::move(reading);
        const std::vector<api::StatsEntry> inbound = api::entriesOfType(report, QStringLiteral("inbound-rtp"));
        if (!inbound.empty())
            co_return inbound.front();
    }
    co_return std::nullopt;
}

void SfuClientPeer::openSocket()
{
    if (m_socket)
        m_socket->abort();
    // Candidates are held again from here until the new socket's offer is sent.
    m_offerSent = false;
    m_socket = std::make_unique<QWebSocket>();
    m_socket->setProxy(QNetworkProxy::NoProxy);
    QWebSocket *socket = m_socket.get();
    // The opening is queued like a frame, so the offer waits its turn behind whatever is still
    // being handled.
    connect(socket, &QWebSocket::connected, this, [this] { receive(QStringLiteral(R"({"type":"open"})")); });
    connect(socket, &QWebSocket::textMessageReceived, this, [this, socket](const QString &text) {
        // Text from a socket that has since been replaced is dropped.
        if (socket == m_socket.get())
            receive(text);
    });
    m_socket->open(m_url);
}

void SfuClientPeer::receive(const QString &text)
{
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8());
    if (!document.isObject())
        return;
    m_inbox.push_back(document.object());
    // A QCoro task starts running when called, so m_working is already set when this returns and a
    // later frame is only queued.
    if (!m_working)
        async::fireAndForget(work(), "sfu-client-peer");
}

// Handles the inbox in order, one frame at a time; nothing else starts it while it runs.
QCoro::Task<void> SfuClientPeer::work()
{
    const CountedWork counted;
    // A copy of the pointer, so the flag can still be read after the peer is gone.
    const std::shared_ptr<bool> alive = m_alive;
    m_working = true;
    while (*alive && !m_inbox.empty()) {
        // Moved out before the wait, since frames that arrive meanwhile change the queue.
        QJsonObject frame = std::move(m_inbox.front());
        m_inbox.pop_front();
        // A failed frame is noted and the loop goes on to the next one, so a refused description
        // does not stop the signalling.
        try {
            auto handling = handle(std::move(frame));
            co_await std::move(handling);
        } catch (const std::exception &e) {
            if (*alive)
                m_failures.append(QString::fromUtf8(e.what()));
        }
    }
    if (*alive)
        m_working = false;
}

// Handles one frame, then, unless a branch returned early, adds the remote candidates that had
// been held back.
QCoro::Task<void> SfuClientPeer::handle(QJsonObject frame)
{
    const std::shared_ptr<bool> alive = m_alive;
    const QString type = frame.value("type").toString().toLower();
    if (type == u"open") {
        // Tracks are captured and added once per peer; a later socket reuses them.
        if (!m_local) {
            auto capturing = m_plugin.getUserMedia(QJsonObject{{"audio", true}, {"video", true}});
            api::MediaStreamPtr local = co_await std::move(capturing);
            if (!*alive) {
                // The peer went away during the capture and nobody else will stop this stream's
                // tracks.
                local->stopAll();
                co_return;
            }
            m_local = std::move(local);
            const QStringList streamIds{QStringLiteral("591u") + QString::number(m_userId)};
            for (const api::MediaStreamTrackPtr &track : m_local->tracks())
                m_connection->addTrack(track, streamIds);
        }
        auto offering = sendOffer();
        co_await std::move(offering);
    } else if (type == u"answer") {
        // A repeated or unexpected answer is ignored, as there is no offer for it to complete.
        if (!m_offerOutstanding)
            co_return;
        auto applying = m_connection->setRemoteDescription({api::SdpType::answer, frame.value("sdp").toString()});
        co_await std::move(applying);
        if (!*alive)
            co_return;
        m_remoteDescribed = true;
        // Cleared before the crossed offers are applied. With offers X and Y stored, the answer is
        // applied first, then X is applied and answered, then Y.
        m_offerOutstanding = false;
        m_lastRemoteSdp = frame.value("sdp").toString();
        ++m_answersApplied;
        for (const QString &offer : std::exchange(m_crossedOffers, {})) {
            auto applying = applyOffer(offer);
            co_await std::move(applying);
            if (!*alive)
                co_return;
        }
    } else if (type == u"offer") {
        if (m_offerOutstanding) {
            m_crossedOffers.append(frame.value("sdp").toString());
            co_return;
        }
        auto applying = applyOffer(frame.value("sdp").toString());
        co_await std::move(applying);
    } else if (type == u"candidate") {
        api::IceCandidate candidate{frame.value("candidate").toString(), std::nullopt, std::nullopt};
        if (frame.value("sdpMid").isString())
            candidate.sdpMid = frame.value("sdpMid").toString();
        if (frame.value("sdpMLineIndex").isDouble())
            candidate.sdpMLineIndex = frame.value("sdpMLineIndex").toInt();
        // WebRTC refuses a candidate while no remote description is set.
        if (!m_remoteDescribed) {
            m_remoteCandidates.push_back(std::move(candidate));
            co_return;
        }
        auto adding = m_connection->addIceCandidate(std::move(candidate));
        co_await std::move(adding);
    } else if (type == u"bye") {
        if (m_socket)
            m_socket->close();
    }
    if (!*alive || !m_remoteDescribed)
        co_return;
    // Candidates that came before the first remote description.
    const std::vector<api::IceCandidate> held = std::exchange(m_remoteCandidates, {});
    // The member list was emptied beforehand, so no candidate is added twice.
    for (const api::IceCandidate &candidate : held) {
        auto adding = m_connection->addIceCandidate(candidate);
        co_await std::move(adding);
        if (!*alive)
            co_return;
    }
}

QCoro::Task<void> SfuClientPeer::applyOffer(QString sdp)
{
    const std::shared_ptr<bool> alive = m_alive;
    // Noted before the layer accepts it, so a refused offer can still be read back. The count of
    // applied offers rises at the very end, once the answer has been handed to send().
    m_lastRemoteSdp = sdp;
    auto applying = m_connection->setRemoteDescription({api::SdpType::offer, sdp});
    co_await std::move(applying);
    if (!*alive)
        co_return;
    m_remoteDescribed = true;
    auto creating = m_connection->createAnswer();
    const api::SessionDescription answer = co_await std::move(creating);
    if (!*alive)
        co_return;
    auto setting = m_connection->setLocalDescription(answer);
    co_await std::move(setting);
    if (!*alive)
        co_return;
    send(QJsonObject{{"type", "answer"}, {"sdp", answer.sdp}});
    ++m_offersApplied;
}

QCoro::Task<void> SfuClientPeer::sendOffer()
{
    const std::shared_ptr<bool> alive = m_alive;
    auto creating = m_connection->createOffer();
    const api::SessionDescription offer = co_await std::move(creating);
    if (!*alive)
        co_return;
    auto setting = m_connection->setLocalDescription(offer);
    co_await std::move(setting);
    if (!*alive)
        co_return;
    // Set before sending, so an offer of the SFU handled later is recognised as crossing this one.
    m_offerOutstanding = true;
    send(QJsonObject{{"type", "offer"}, {"sdp", offer.sdp}});
    m_offerSent = true;
    // Gathering can begin with setLocalDescription(), before the offer is out; those candidates
    // follow it here.
    for (const api::IceCandidate &candidate : std::exchange(m_unsentCandidates, {}))
        send(candidateFrame(candidate));
}

// Without an open socket the frame is dropped silently.
void SfuClientPeer::send(const QJsonObject &frame)
{
    if (socketOpen())
        m_socket->sendTextMessage(QString::fromUtf8(QJsonDocument(frame).toJson(QJsonDocument::Compact)));
}

} // namespace velmora::testing
