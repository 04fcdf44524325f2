/*
 * Plays the WebRTC library in memory. FakeWebRtcPlugin makes peer connections and captured streams
 * and registers their tracks; FakePeerConnection keeps the offer and answer state machine and
 * turns the m-sections of remote descriptions into transceivers and track events. The asynchronous
 * operations first wait for a later turn of the event loop, then ask FakeFailures whether to
 * throw, and only then take effect. Events are posted to the same loop, so a handler does not run
 * inside the call that caused it. A connection shares its failures object with its senders and
 * receivers, so a failure scripted there reaches them too.
 */
#include "support/fake_webrtc.h"

#include "core/webrtc/media_constraints.h"
#include "core/webrtc/video_sink.h"
#include "support/image_video_frame.h"

#include <QMetaObject>

#include <algorithm>
#include <coroutine>

namespace velmora::testing {

namespace {

using namespace std::chrono_literals;

// Resumes on a later turn of the event loop, after the events posted before it, as the plug-in posts
// an operation's end after what the library reported on the way. Nothing resumes a coroutine that was
// destroyed meanwhile: the posted turn goes with the awaiter's context.
class PostedTurn
{
public:
    // Never ready, so an operation with nothing to wait for still suspends once and its caller
    // sees it end asynchronously.
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> waiting)
    {
        // The queued call runs in the thread that made the context. That thread needs a running
        // event loop, or the coroutine stays suspended.
        QMetaObject::invokeMethod(m_context.get(), [waiting] { waiting.resume(); }, Qt::QueuedConnection);
    }
    void await_resume() const noexcept {}

private:
    std::unique_ptr<QObject> m_context = std::make_unique<QObject>();
};

QCoro::Task<void> laterTurn()
{
    co_await PostedTurn{};
}

using webrtc::SignalingState;
using webrtc::TransceiverDirection;

// A stopped transceiver neither sends here nor receives in receives(), so negotiated() makes it
// inactive.
bool sends(TransceiverDirection direction)
{
    return direction == TransceiverDirection::sendRecv || direction == TransceiverDirection::sendOnly;
}

bool receives(TransceiverDirection direction)
{
    return direction == TransceiverDirection::sendRecv || direction == TransceiverDirection::recvOnly;
}

// What a remote m-section says, as far as the scripted connection needs it.
struct RemoteSection
{
    webrtc::MediaKind kind = webrtc::MediaKind::audio;
    QString mid;
    QStringList streamIds;
    TransceiverDirection direction = TransceiverDirection::sendRecv;
};

// Reads the SDP line by line: an m= line opens a section, and the a= lines after it fill that
// section in until the next m= line. For example m=audio, a=mid:a1, a=msid:s1 t1 and a=sendonly
// give one audio section with mid a1, stream s1 and direction sendOnly. A text without an m= line,
// such as the default "fake offer 1", gives no sections and so leaves the transceivers alone.
std::vector<RemoteSection> readSections(const QString &sdp)
{
    static const std::map<QString, TransceiverDirection> directions{
        {QStringLiteral("a=sendrecv"), TransceiverDirection::sendRecv},
        {QStringLiteral("a=sendonly"), TransceiverDirection::sendOnly},
        {QStringLiteral("a=recvonly"), TransceiverDirection::recvOnly},
        {QStringLiteral("a=inactive"), TransceiverDirection::inactive}};
    std::vector<RemoteSection> sections;
    for (const QString &raw : sdp.split(u'\n')) {
        // SDP lines end in a carriage return and a line feed. The split leaves the carriage
        // return, which would make the exact lookup of the direction lines fail.
        const QString line = raw.trimmed();
        if (line.startsWith(u"m=")) {
            RemoteSection section;
            section.kind = line.startsWith(u"m=video") ? webrtc::MediaKind::video : webrtc::MediaKind::audio;
            // The position serves as the mid until an a=mid line replaces it. The size is read
            // before the section is added, so the first one gets "0" and the second "1".
            section.mid = QString::number(sections.size());
            sections.push_back(section);
        } else if (sections.empty()) {
            // Session lines such as v= and t= come before the first m= line, when there is no
            // section for back() to return.
            continue;
        } else if (line.startsWith(u"a=mid:")) {
            sections.back().mid = line.mid(6);
        } else if (line.startsWith(u"a=msid:")) {
            // An msid line names the stream and then the track, and only the first word is used. A
            // dash stands for no stream, and a stream named twice is kept once.
            const QString stream = line.mid(7).section(u' ', 0, 0);
            if (!stream.isEmpty() && stream != u"-" && !sections.back().streamIds.contains(stream))
                sections.back().streamIds.append(stream);
        } else if (const auto found = directions.find(line); found != directions.end()) {
            sections.back().direction = found->second;
        }
    }
    return sections;
}

// What is left of a local direction after the remote side's answer.
TransceiverDirection negotiated(TransceiverDirection local, TransceiverDirection remote)
{
    // Each way needs both sides: we send only if the remote side receives, and receive only if it
    // sends. Local sendRecv against remote recvOnly gives send true and receive false, hence
    // sendOnly.
    const bool send = sends(local) && receives(remote);
    const bool receive = receives(local) && sends(remote);
    if (send && receive)
        return TransceiverDirection::sendRecv;
    if (send)
        return TransceiverDirection::sendOnly;
    if (receive)
        return TransceiverDirection::recvOnly;
    return TransceiverDirection::inactive;
}

} // namespace

FakeMediaStreamTrack::FakeMediaStreamTrack(QString id, webrtc::MediaKind kind, QString peerConnectionId)
    : m_id(std::move(id))
    , m_kind(kind)
    , m_peerConnectionId(std::move(peerConnectionId))
{}

void FakeMediaStreamTrack::addVideoSink(const std::shared_ptr<webrtc::VideoSink> &sink)
{
    // A null sink, a sink already added and a sink on an audio track are ignored, so one removal
    // is enough to stop the frames.
    if (m_kind == webrtc::MediaKind::video && sink && std::find(m_sinks.begin(), m_sinks.end(), sink) == m_sinks.end())
        m_sinks.push_back(sink);
}

void FakeMediaStreamTrack::removeVideoSink(const std::shared_ptr<webrtc::VideoSink> &sink)
{
    std::erase(m_sinks, sink);
}

void FakeMediaStreamTrack::pushFrame(const QImage &frame)
{
    // The image is wrapped once and the same frame goes to the sinks in turn. The loop walks
    // m_sinks itself, so onFrame must not add or remove sinks of this track.
    const webrtc::VideoFramePtr shared = ImageVideoFrame::of(frame);
    for (const auto &sink : m_sinks)
        sink->onFrame(shared);
}

void FakeFailures::failNext(const QString &operation, const QString &message)
{
    // One entry is kept for an operation, so a later failNext or failAlways replaces the earlier
    // one. The flag says whether the entry survives its first use.
    m_failures[operation] = {message, false};
}

void FakeFailures::failAlways(const QString &operation, const QString &message)
{
    m_failures[operation] = {message, true};
}

void FakeFailures::check(const QString &operation)
{
    auto found = m_failures.find(operation);
    if (found == m_failures.end())
        return;
    // Copied out first, because erasing the entry destroys the text that the exception still
    // needs.
    const QString message = found->second.first;
    if (!found->second.second)
        m_failures.erase(found);
    throw platform::PlatformException(operation, message);
}

// The track parameter has been moved from by the time m_hasSent is set, so that reads the member
// m_track. This relies on the class declaring m_track before m_hasSent. A sender built with a
// track counts as having sent from the start.
FakeRtpSender::FakeRtpSender(webrtc::MediaKind kind, webrtc::MediaStreamTrackPtr track, QStringList streamIds,
                             std::shared_ptr<FakeFailures> failures)
    : m_kind(kind)
    , m_track(std::move(track))
    , m_streamIds(std::move(streamIds))
    , m_parameters{.encodings = {webrtc::RtpEncodingParameters{}}}
    , m_failures(std::move(failures))
    , m_hasSent(m_track != nullptr)
{}

void FakeRtpSender::attach(webrtc::MediaStreamTrackPtr track, QStringList streamIds)
{
    m_track = std::move(track);
    m_streamIds = std::move(streamIds);
    m_hasSent = true;
}

QCoro::Task<void> FakeRtpSender::replaceTrack(webrtc::MediaStreamTrackPtr track)
{
    ++replaceTrackCalls;
    co_await laterTurn();
    // Asked before the track changes, so a failed replacement leaves the old track in place. The
    // same holds for the kind check below; a null track passes it and stops the sending.
    m_failures->check(QStringLiteral("replaceTrack"));
    if (track && track->kind() != m_kind)
        throw platform::PlatformException(QStringLiteral("replaceTrack"), QStringLiteral("the track's kind differs"));
    // This has to come before the move, which empties track. Replacing with null keeps the flag,
    // so addTrack does not take a sender that has once sent for an unused one.
    m_hasSent = m_hasSent || track;
    m_track = std::move(track);
}

QCoro::Task<void> FakeRtpSender::setParameters(webrtc::RtpParameters parameters)
{
    ++setParametersCalls;
    co_await laterTurn();
    m_failures->check(QStringLiteral("setParameters"));
    m_parameters = std::move(parameters);
}

QCoro::Task<webrtc::StatsReport> FakeRtpSender::getStats()
{
    co_await laterTurn();
    m_failures->check(QStringLiteral("getStats"));
    webrtc::StatsReport report = stats;
    co_return report;
}

FakeRtpReceiver::FakeRtpReceiver(webrtc::MediaStreamTrackPtr track, std::shared_ptr<FakeFailures> failures)
    : m_track(std::move(track))
    , m_failures(std::move(failures))
{}

QCoro::Task<webrtc::StatsReport> FakeRtpReceiver::getStats()
{
    co_await laterTurn();
    m_failures->check(QStringLiteral("getStats"));
    webrtc::StatsReport report = stats;
    co_return report;
}

FakeRtpTransceiver::FakeRtpTransceiver(webrtc::MediaKind kind, webrtc::TransceiverDirection direction,
                                       std::shared_ptr<FakeRtpSender> sender, std::shared_ptr<FakeRtpReceiver> receiver)
    : m_kind(kind)
    , m_direction(direction)
    , m_sender(std::move(sender))
    , m_receiver(std::move(receiver))
{}

// Adds the sending half and keeps the receiving one: recvOnly becomes sendRecv and inactive
// becomes sendOnly. The other directions stay as they are.
void FakeRtpTransceiver::addSending()
{
    if (m_direction == webrtc::TransceiverDirection::recvOnly)
        m_direction = webrtc::TransceiverDirection::sendRecv;
    else if (m_direction == webrtc::TransceiverDirection::inactive)
        m_direction = webrtc::TransceiverDirection::sendOnly;
}

FakePeerConnection::FakePeerConnection(QString id, QJsonObject configuration)
    : m_id(std::move(id))
    , m_configuration(std::move(configuration))
{}

void FakePeerConnection::record(const QString &call)
{
    calls.append(call);
}

void FakePeerConnection::requireOpen(const QString &operation) const
{
    if (m_closed)
        throw platform::PlatformException(operation, QStringLiteral("the peer connection is closed"));
}

// Queues an event for a later turn, in the order posted. Whether the connection is closed is asked
// at delivery, so close() also silences events already waiting. The m_events object is the call's
// context: Qt drops queued calls whose context has been destroyed, which keeps the captured this
// from being used too late.
void FakePeerConnection::post(std::function<void()> event)
{
    QMetaObject::invokeMethod(m_events.get(), [this, event = std::move(event)] {
        if (!m_closed)
            event();
    }, Qt::QueuedConnection);
}

// Keeps two views of the signalling state. m_state changes at once and is what requireState
// checks; m_signalingState follows when the posted event is delivered, just before the handler
// hears of it. Moving to the current state, as a second local offer does, reports nothing.
void FakePeerConnection::moveTo(SignalingState state)
{
    if (m_closed || state == m_state)
        return;
    m_state = state;
    post([this, state] {
        m_signalingState = state;
        if (events.onSignalingStateChange)
            events.onSignalingStateChange(state);
    });
}

void FakePeerConnection::requireState(const QString &operation, std::initializer_list<SignalingState> allowed) const
{
    // Compares with m_state, not with the state last reported, so an operation is judged by what
    // has been applied even while the event is still queued.
    if (std::find(allowed.begin(), allowed.end(), m_state) == allowed.end())
        throw platform::PlatformException(operation, QStringLiteral("Called in wrong state: ") + webrtc::toString(m_state));
}

QCoro::Task<webrtc::SessionDescription> FakePeerConnection::createOffer(webrtc::OfferOptions options)
{
    // Recorded before the checks, so calls also lists attempts that fail. The task starts running
    // when it is called, so the entry is there before the caller awaits it.
    record(QStringLiteral("createOffer"));
    offerOptions.push_back(options);
    requireOpen(QStringLiteral("createOffer"));
    co_await laterTurn();
    failures->check(QStringLiteral("createOffer"));
    // Counted only after the failure check, so a failed call uses up neither a number nor a
    // scripted offer. Scripted offers do count: after one of them, the next default text is "fake
    // offer 2".
    ++m_offers;
    const QString sdp = scriptedOffers.isEmpty() ? QStringLiteral("fake offer %1").arg(m_offers) : scriptedOffers.takeFirst();
    co_return webrtc::SessionDescription{.type = webrtc::SdpType::offer, .sdp = sdp};
}

QCoro::Task<webrtc::SessionDescription> FakePeerConnection::createAnswer()
{
    record(QStringLiteral("createAnswer"));
    requireOpen(QStringLiteral("createAnswer"));
    co_await laterTurn();
    failures->check(QStringLiteral("createAnswer"));
    // Checked after the wait, so what matters is the state when the answer is made, not when it
    // was asked for. A connection closed meanwhile fails here, because its state is then closed.
    requireState(QStringLiteral("createAnswer"), {SignalingState::haveRemoteOffer, SignalingState::haveLocalPrAnswer});
    ++m_answers;
    const QString sdp = scriptedAnswers.isEmpty() ? QStringLiteral("fake answer %1").arg(m_answers) : scriptedAnswers.takeFirst();
    co_return webrtc::SessionDescription{.type = webrtc::SdpType::answer, .sdp = sdp};
}

QCoro::Task<void> FakePeerConnection::setLocalDescription(webrtc::SessionDescription description)
{
    const QString operation = QStringLiteral("setLocalDescription");
    record(operation + u':' + webrtc::toString(description.type));
    requireOpen(operation);
    co_await laterTurn();
    failures->check(operation);
    switch (description.type) {
    case webrtc::SdpType::offer:
        // An offer may replace a local offer that is still pending, but it is refused while a
        // remote one waits for its answer.
        requireState(operation, {SignalingState::stable, SignalingState::haveLocalOffer});
        m_local = description;
        // Mids are given when the local offer is applied, not when it is created, so a transceiver
        // added between the two gets one as well.
        assignMids();
        moveTo(SignalingState::haveLocalOffer);
        break;
    case webrtc::SdpType::answer:
    case webrtc::SdpType::prAnswer: {
        requireState(operation, {SignalingState::haveRemoteOffer, SignalingState::haveLocalPrAnswer});
        m_local = description;
        const bool final = description.type == webrtc::SdpType::answer;
        // Only a final answer ends the exchange. A provisional one leads to haveLocalPrAnswer,
        // from where another provisional answer or the final one is still accepted.
        moveTo(final ? SignalingState::stable : SignalingState::haveLocalPrAnswer);
        break;
    }
    case webrtc::SdpType::rollback:
        moveTo(SignalingState::stable);
        break;
    }
    localDescriptions.push_back(description);
    // The end comes after the events it caused.
    co_await laterTurn();
}

QCoro::Task<void> FakePeerConnection::setRemoteDescription(webrtc::SessionDescription description)
{
    const QString operation = QStringLiteral("setRemoteDescription");
    record(operation + u':' + webrtc::toString(description.type));
    requireOpen(operation);
    co_await laterTurn();
    failures->check(operation);
    switch (description.type) {
    case webrtc::SdpType::offer:
        requireState(operation, {SignalingState::stable, SignalingState::haveRemoteOffer});
        m_remote = description;
        // The state moves before the sections are applied, so handlers hear of the new signalling
        // state ahead of the tracks that the offer brings.
        moveTo(SignalingState::haveRemoteOffer);
        applyRemoteSections(description);
        break;
    case webrtc::SdpType::answer:
    case webrtc::SdpType::prAnswer: {
        requireState(operation, {SignalingState::haveLocalOffer, SignalingState::haveRemotePrAnswer});
        m_remote = description;
        const bool final = description.type == webrtc::SdpType::answer;
        // A provisional answer leaves room for the final one. Both have their sections applied, so
        // a track may be reported as early as the provisional answer.
        moveTo(final ? SignalingState::stable : SignalingState::haveRemotePrAnswer);
        applyRemoteSections(description);
        break;
    }
    case webrtc::SdpType::rollback:
        moveTo(SignalingState::stable);
        break;
    }
    remoteDescriptions.push_back(description);
    // Waits behind the events posted above, so the state and track handlers have run by the time
    // the caller goes on.
    co_await laterTurn();
}

// Gives a mid to the transceivers that have none and leaves the others alone, since both sides
// match sections by it. Numbers already taken, for instance by a remote offer, are skipped: with
// one transceiver at "0" and a new one, m_mids goes from 0 to 1, the new one becomes "1", and the
// next search starts at 2.
void FakePeerConnection::assignMids()
{
    for (const auto &transceiver : m_transceivers) {
        if (!transceiver->mid()) {
            while (std::any_of(m_transceivers.begin(), m_transceivers.end(),
                               [&](const auto &other) { return other->mid() == QString::number(m_mids); }))
                ++m_mids;
            transceiver->setMid(QString::number(m_mids++));
        }
    }
}

// Matches the sections of a remote description to transceivers by mid, and reports a track when
// its transceiver starts to receive or its streams change. Only an offer can bring in new
// sections; an answer settles the current direction of the transceivers that it names.
void FakePeerConnection::applyRemoteSections(const webrtc::SessionDescription &description)
{
    const bool offer = description.type == webrtc::SdpType::offer;
    for (const RemoteSection &section : readSections(description.sdp)) {
        auto byMid = std::find_if(m_transceivers.begin(), m_transceivers.end(),
                                  [&](const auto &transceiver) { return transceiver->mid() == section.mid; });
        std::shared_ptr<FakeRtpTransceiver> transceiver = byMid == m_transceivers.end() ? nullptr : *byMid;
        if (!transceiver && offer) {
            // A new section of an offer takes a transceiver that addTrack made and no offer has named
            // yet, or a new receiving one.
            const auto free = std::find_if(m_transceivers.begin(), m_transceivers.end(), [&](const auto &candidate) {
                return candidate->madeByAddTrack && !candidate->mid() && candidate->kind() == section.kind;
            });
            if (free != m_transceivers.end()) {
                transceiver = *free;
            } else {
                // The new transceiver only receives and its sender has no track. That leaves it
                // open to a later addTrack of the same kind, which turns it to sendRecv instead of
                // making another one.
                transceiver = std::make_shared<FakeRtpTransceiver>(
                    section.kind, TransceiverDirection::recvOnly,
                    std::make_shared<FakeRtpSender>(section.kind, nullptr, QStringList(), failures),
                    std::make_shared<FakeRtpReceiver>(makeReceiverTrack(section.kind), failures));
                m_transceivers.push_back(transceiver);
            }
            transceiver->setMid(section.mid);
        }
        // Reached by a section of an answer whose mid belongs to no transceiver. It is passed
        // over.
        if (!transceiver)
            continue;
        // For an offer it is enough that the remote side wants to send. For an answer our own
        // direction counts too: a remote sendRecv against a local sendOnly does not make the
        // transceiver receive.
        bool receiving = sends(section.direction);
        if (!offer) {
            const TransceiverDirection current = negotiated(transceiver->direction(), section.direction);
            transceiver->setCurrentDirection(current);
            receiving = receives(current);
        }
        // The receiving flag remembers the previous description, so repeating the same offer
        // reports nothing. A section that went inactive and sends again is reported once more.
        if (receiving && !transceiver->receiving) {
            reportTrack(transceiver, section.streamIds);
        } else if (receiving && section.streamIds != transceiver->reportedStreams) {
            // Going on receiving, named in other streams: as the plug-in tells it.
            if (!section.streamIds.isEmpty()) {
                reportTrack(transceiver, section.streamIds);
            } else {
                // No streams are named any longer, so the track leaves the remote streams without
                // a track event.
                transceiver->reportedStreams.clear();
                for (auto &[id, stream] : m_remoteStreams)
                    stream->removeTrack(transceiver->receiver()->track());
            }
        }
        transceiver->receiving = receiving;
    }
}

// Brings the remote streams in line with the ids given, then posts the track event. The streams
// change at once while the handler runs later. The event is also returned, so that a test can use
// its objects without waiting for the handler.
webrtc::TrackEvent FakePeerConnection::reportTrack(const std::shared_ptr<FakeRtpTransceiver> &transceiver,
                                                   const QStringList &streamIds)
{
    const webrtc::MediaStreamTrackPtr track = transceiver->receiver()->track();
    webrtc::TrackEvent event{.track = track, .receiver = transceiver->receiver(), .transceiver = transceiver};
    transceiver->reportedStreams = streamIds;
    // The track first leaves the streams that no longer name it, so moving from s1 to s2 does not
    // keep it in both.
    for (auto &[id, stream] : m_remoteStreams) {
        if (!streamIds.contains(id))
            stream->removeTrack(track);
    }
    for (const QString &streamId : streamIds) {
        // Streams are kept by id, so audio and video that name the same id share one MediaStream
        // object. The lookup creates a null entry for a new id, which is filled just below.
        webrtc::MediaStreamPtr &stream = m_remoteStreams[streamId];
        if (!stream)
            stream = std::make_shared<webrtc::MediaStream>(streamId);
        stream->addTrack(track);
        event.streams.push_back(stream);
    }
    post([this, event] {
        if (events.onTrack)
            events.onTrack(event);
    });
    return event;
}

std::shared_ptr<FakeMediaStreamTrack> FakePeerConnection::makeReceiverTrack(webrtc::MediaKind kind)
{
    // The connection's id and its own count make the name, such as "pc-1-receiver-1". Through
    // onTrackMade the plug-in learns of the track, which mediaStreamTrackSetEnable needs to find
    // it.
    auto track = std::make_shared<FakeMediaStreamTrack>(QStringLiteral("%1-receiver-%2").arg(m_id).arg(++m_tracks), kind, m_id);
    if (onTrackMade)
        onTrackMade(track);
    return track;
}

QCoro::Task<void> FakePeerConnection::addIceCandidate(webrtc::IceCandidate candidate)
{
    record(QStringLiteral("addIceCandidate"));
    requireOpen(QStringLiteral("addIceCandidate"));
    co_await laterTurn();
    failures->check(QStringLiteral("addIceCandidate"));
    // The library places a candidate only in a remote description.
    if (!m_remote)
        throw platform::PlatformException(QStringLiteral("addIceCandidate"), QStringLiteral("no remote description"));
    addedCandidates.push_back(candidate);
}

webrtc::RtpSenderPtr FakePeerConnection::addTrack(const webrtc::MediaStreamTrackPtr &track, const QStringList &streamIds)
{
    // The track must not be null, as its kind is read below. This call has no later turn: a closed
    // connection or a scripted failure throws straight to the caller.
    record(QStringLiteral("addTrack"));
    requireOpen(QStringLiteral("addTrack"));
    failures->check(QStringLiteral("addTrack"));
    // As the library does, a transceiver of the kind that has never sent takes the track and sends.
    const auto unused = std::find_if(m_transceivers.begin(), m_transceivers.end(), [&](const auto &transceiver) {
        // Both tests are needed: a sender whose track was replaced with null has no track but has
        // sent, and is not reused. After addTransceiver for audio with recvOnly, addTrack of an
        // audio track takes that transceiver and makes it sendRecv.
        return transceiver->kind() == track->kind() && !transceiver->fakeSender()->track() && !transceiver->fakeSender()->hasSent();
    });
    if (unused != m_transceivers.end()) {
        (*unused)->fakeSender()->attach(track, streamIds);
        (*unused)->addSending();
        return (*unused)->fakeSender();
    }
    auto sender = std::make_shared<FakeRtpSender>(track->kind(), track, streamIds, failures);
    auto transceiver = std::make_shared<FakeRtpTransceiver>(track->kind(), TransceiverDirection::sendRecv, sender,
                                                            std::make_shared<FakeRtpReceiver>(makeReceiverTrack(track->kind()), failures));
    // Marks the transceiver as one that a later remote offer may take for a new section of the
    // same kind. One from addTransceiver is not marked here, so such an offer makes its own.
    transceiver->madeByAddTrack = true;
    m_transceivers.push_back(transceiver);
    return sender;
}

webrtc::RtpTransceiverPtr FakePeerConnection::addTransceiver(webrtc::MediaKind kind, webrtc::TransceiverDirection direction)
{
    // The direction is part of the entry, so a test can tell a receiving transceiver from a
    // sending one in calls.
    record(QStringLiteral("addTransceiver:") + webrtc::toString(direction));
    requireOpen(QStringLiteral("addTransceiver"));
    failures->check(QStringLiteral("addTransceiver"));
    auto transceiver = std::make_shared<FakeRtpTransceiver>(
        kind, direction, std::make_shared<FakeRtpSender>(kind, nullptr, QStringList(), failures),
        std::make_shared<FakeRtpReceiver>(makeReceiverTrack(kind), failures));
    m_transceivers.push_back(transceiver);
    return transceiver;
}

std::vector<webrtc::RtpTransceiverPtr> FakePeerConnection::transceivers() const
{
    // senders() and receivers() go through here, so they are empty after close() too.
    if (m_closed)
        return {};
    return {m_transceivers.begin(), m_transceivers.end()};
}

std::vector<webrtc::RtpSenderPtr> FakePeerConnection::senders() const
{
    std::vector<webrtc::RtpSenderPtr> result;
    for (const auto &transceiver : transceivers())
        result.push_back(transceiver->sender());
    return result;
}

std::vector<webrtc::RtpReceiverPtr> FakePeerConnection::receivers() const
{
    std::vector<webrtc::RtpReceiverPtr> result;
    for (const auto &transceiver : transceivers())
        result.push_back(transceiver->receiver());
    return result;
}

QCoro::Task<webrtc::StatsReport> FakePeerConnection::getStats()
{
    // Builds the report from the test's own stats, those of the senders and receivers, one
    // inbound-rtp entry for each inbound stream and one candidate pair. Only the start asks
    // whether the connection is open: if it closes while statsGate holds the report, the call
    // still ends normally, with counters that have stopped growing.
    requireOpen(QStringLiteral("getStats"));
    co_await laterTurn();
    if (statsGate)
        co_await statsGate->wait();
    failures->check(QStringLiteral("getStats"));
    webrtc::StatsReport report = stats;
    for (const auto &transceiver : fakeTransceivers()) {
        for (const webrtc::StatsReport *own : {&transceiver->fakeSender()->stats, &transceiver->fakeReceiver()->stats})
            report.insert(report.end(), own->begin(), own->end());
    }
    const bool connected = m_connectionState == webrtc::PeerConnectionState::connected;
    // Keeps the counts of streams that stay when inboundStreams changes. Added streams start at 0,
    // and a negative number is taken as none.
    m_inboundPackets.resize(std::size_t(std::max(inboundStreams, 0)), 0);
    for (std::size_t stream = 0; stream < m_inboundPackets.size(); ++stream) {
        // The count grows with each report, not with time: two reports on a connected peer with
        // media flowing show 50 and then 100. Otherwise the entry repeats its last value, which
        // looks like media that has stalled.
        if (inboundMediaFlows && connected)
            m_inboundPackets[stream] += 50;
        const QString id = stream == 0 ? QStringLiteral("fake-inbound-rtp")
                                       : QStringLiteral("fake-inbound-rtp-%1").arg(stream);
        report.push_back({id, QStringLiteral("inbound-rtp"), 0,
                          QJsonObject{{QStringLiteral("packetsReceived"), m_inboundPackets[stream]}}});
    }
    // A live SFU answers the ICE checks while the transport is set up too.
    const bool down = m_connectionState == webrtc::PeerConnectionState::disconnected
        || m_connectionState == webrtc::PeerConnectionState::failed
        || m_connectionState == webrtc::PeerConnectionState::closed;
    // Separate from the packet counts, so a test can have the path answer while no media arrives,
    // or the reverse. It also grows before the connection is up, but not once it is disconnected,
    // failed or closed.
    if (sfuAnswers && !down)
        ++m_consentResponses;
    report.push_back({QStringLiteral("fake-candidate-pair"), QStringLiteral("candidate-pair"), 0,
                      QJsonObject{{QStringLiteral("responsesReceived"), m_consentResponses}}});
    co_return report;
}

void FakePeerConnection::recreateInboundStreams()
{
    // Only the counts start again; the number of streams and their ids stay. A stream at 150 shows
    // 50 in the next report if media flows, so a reader sees the total drop.
    std::fill(m_inboundPackets.begin(), m_inboundPackets.end(), 0);
}

void FakePeerConnection::close()
{
    record(QStringLiteral("close"));
    // Set first among the states, and from here on post() drops what is still queued. The closed
    // states can be read at once, and no handler is told of them.
    m_closed = true;
    m_state = webrtc::SignalingState::closed;
    m_signalingState = webrtc::SignalingState::closed;
    m_connectionState = webrtc::PeerConnectionState::closed;
    m_iceConnectionState = webrtc::IceConnectionState::closed;
}

void FakePeerConnection::setSignalingState(webrtc::SignalingState state)
{
    // Goes through moveTo, so the operations' state checks see the scripted state at once, and
    // setting the current state again reports nothing.
    moveTo(state);
}

void FakePeerConnection::setConnectionState(webrtc::PeerConnectionState state)
{
    // The state changes when the event is delivered, not at this call, so a report built before
    // then still goes by the old state. Setting the same state twice reports it twice.
    post([this, state] {
        m_connectionState = state;
        if (events.onConnectionStateChange)
            events.onConnectionStateChange(state);
    });
}

void FakePeerConnection::setIceConnectionState(webrtc::IceConnectionState state)
{
    post([this, state] {
        m_iceConnectionState = state;
        if (events.onIceConnectionStateChange)
            events.onIceConnectionStateChange(state);
    });
}

void FakePeerConnection::setIceGatheringState(webrtc::IceGatheringState state)
{
    // The closed flag is looked at again after the first handler, because that handler may itself
    // close the connection, and no candidate may follow a close.
    post([this, state] {
        m_iceGatheringState = state;
        if (events.onIceGatheringStateChange)
            events.onIceGatheringStateChange(state);
        // As the plug-in reports it: the end of gathering is also the end of the candidates.
        if (state == webrtc::IceGatheringState::complete && !m_closed && events.onIceCandidate)
            events.onIceCandidate(std::nullopt);
    });
}

void FakePeerConnection::emitIceCandidate(const std::optional<webrtc::IceCandidate> &candidate)
{
    post([this, candidate] {
        if (events.onIceCandidate)
            events.onIceCandidate(candidate);
    });
}

// Makes a remote track appear without a remote description. An empty trackId gives a name such as
// "pc-1-remote-1"; the number comes from the count that receiver tracks use as well, so the two
// kinds of name may skip numbers. A given trackId is used as it is, even if another connection has
// a track of that name.
webrtc::TrackEvent FakePeerConnection::emitTrack(webrtc::MediaKind kind, const QStringList &streamIds,
                                                 const QString &mid, const QString &trackId)
{
    const QString id = trackId.isEmpty() ? QStringLiteral("%1-remote-%2").arg(m_id).arg(++m_tracks) : trackId;
    auto track = std::make_shared<FakeMediaStreamTrack>(id, kind, m_id);
    if (onTrackMade)
        onTrackMade(track);
    auto transceiver = std::make_shared<FakeRtpTransceiver>(
        kind, TransceiverDirection::recvOnly, std::make_shared<FakeRtpSender>(kind, nullptr, QStringList(), failures),
        std::make_shared<FakeRtpReceiver>(track, failures));
    transceiver->setMid(mid);
    // Marked as receiving, so a later description that names this mid with the same streams does
    // not report the track a second time.
    transceiver->receiving = true;
    m_transceivers.push_back(transceiver);
    return reportTrack(transceiver, streamIds);
}

// Writes the lines that readSections reads back, so a test can describe a remote side by its
// sections. An audio section with mid "0", sendOnly and stream s1 gives an m=audio line, a=mid:0,
// a=sendonly and a=msid:s1 s1-0. A section with several streams gets one msid line for each.
QString fakeSdp(const std::vector<FakeSdpSection> &sections)
{
    QString sdp = QStringLiteral("v=0\r\no=- 1 1 IN IP4 127.0.0.1\r\ns=-\r\nt=0 0\r\n");
    for (const FakeSdpSection &section : sections) {
        const bool video = section.kind == webrtc::MediaKind::video;
        sdp += video ? QStringLiteral("m=video 9 UDP/TLS/RTP/SAVPF 96\r\n") : QStringLiteral("m=audio 9 UDP/TLS/RTP/SAVPF 111\r\n");
        sdp += QStringLiteral("a=mid:%1\r\n").arg(section.mid);
        switch (section.direction) {
        case TransceiverDirection::sendRecv: sdp += QStringLiteral("a=sendrecv\r\n"); break;
        case TransceiverDirection::sendOnly: sdp += QStringLiteral("a=sendonly\r\n"); break;
        case TransceiverDirection::recvOnly: sdp += QStringLiteral("a=recvonly\r\n"); break;
        // SDP has no direction line for a stopped transceiver, so it is written as inactive and is
        // read back as such.
        case TransceiverDirection::inactive:
        case TransceiverDirection::stopped: sdp += QStringLiteral("a=inactive\r\n"); break;
        }
        for (const QString &stream : section.streamIds)
            sdp += QStringLiteral("a=msid:%1 %1-%2\r\n").arg(stream, section.mid);
    }
    return sdp;
}

std::shared_ptr<webrtc::PeerConnection> FakeWebRtcPlugin::createPeerConnection(const QJsonObject &configuration)
{
    failures->check(QStringLiteral("createPeerConnection"));
    // Numbered by position, so the first connection is "pc-1". Its tracks carry this id, which
    // tells equal track ids of different connections apart.
    auto pc = std::make_shared<FakePeerConnection>(QStringLiteral("pc-%1").arg(peerConnections.size() + 1), configuration);
    // Set before the test's own hook runs, so transceivers added in that hook have their tracks
    // registered too. It captures the plug-in by plain pointer, so the connection must not make
    // tracks after the plug-in is gone.
    pc->onTrackMade = [this](const std::shared_ptr<FakeMediaStreamTrack> &track) { tracks.push_back(track); };
    peerConnections.push_back(pc);
    if (onPeerConnectionMade)
        onPeerConnectionMade(*pc);
    return pc;
}

// The common part of getUserMedia and getDisplayMedia; operation names the failure to look up and
// the exception to throw. The gate comes before the failure check, so a test can hold a capture,
// decide that it fails, and then let it go.
QCoro::Task<std::shared_ptr<webrtc::MediaStream>> FakeWebRtcPlugin::capture(QJsonObject constraints, QString operation)
{
    co_await laterTurn();
    if (captureGate)
        co_await captureGate->wait();
    failures->check(operation);
    const webrtc::MediaConstraints read = webrtc::MediaConstraints::fromJson(constraints);
    if (!read.audio && !read.video)
        throw platform::PlatformException(operation, QStringLiteral("neither audio nor video was asked for"));
    // Streams and tracks share one count, so the first capture of audio and video makes
    // local-stream-1, local-audio-2 and local-video-3, and ids do not repeat between captures.
    auto stream = std::make_shared<webrtc::MediaStream>(QStringLiteral("local-stream-%1").arg(++m_ids));
    if (read.audio) {
        auto track = std::make_shared<FakeMediaStreamTrack>(QStringLiteral("local-audio-%1").arg(++m_ids), webrtc::MediaKind::audio);
        tracks.push_back(track);
        stream->addTrack(track);
    }
    if (read.video) {
        auto track = std::make_shared<FakeMediaStreamTrack>(QStringLiteral("local-video-%1").arg(++m_ids), webrtc::MediaKind::video);
        tracks.push_back(track);
        stream->addTrack(track);
    }
    std::vector<std::shared_ptr<FakeMediaStreamTrack>> captured;
    // The cast holds because the stream contains only the tracks added above. Keeping them by
    // capture lets openCaptures see their end even after the engine has dropped the stream.
    for (const webrtc::MediaStreamTrackPtr &track : stream->tracks())
        captured.push_back(std::static_pointer_cast<FakeMediaStreamTrack>(track));
    m_captures.push_back(std::move(captured));
    co_return stream;
}

// A capture counts as open while at least one of its tracks has not ended. Stopping the audio of
// an audio and video capture leaves the result unchanged; stopping the video as well lowers it by
// one.
int FakeWebRtcPlugin::openCaptures() const
{
    return int(std::count_if(m_captures.begin(), m_captures.end(), [](const auto &captured) {
        return std::any_of(captured.begin(), captured.end(), [](const auto &track) { return !track->ended(); });
    }));
}

QCoro::Task<std::shared_ptr<webrtc::MediaStream>> FakeWebRtcPlugin::getUserMedia(QJsonObject constraints)
{
    // The request is noted before the capture starts its wait, so a test can read it while
    // captureGate still holds the answer.
    userMediaRequests.append(constraints);
    auto pending = capture(constraints, QStringLiteral("getUserMedia"));
    std::shared_ptr<webrtc::MediaStream> stream = co_await std::move(pending);
    co_return stream;
}

QCoro::Task<std::shared_ptr<webrtc::MediaStream>> FakeWebRtcPlugin::getDisplayMedia(QJsonObject constraints)
{
    // The request is kept as the caller gave it, audio included, while the capture works on a
    // changed copy. Audio is dropped and video is added if absent, so a request for audio alone
    // still gives a stream with one video track.
    displayMediaRequests.append(constraints);
    QJsonObject videoOnly = constraints;
    videoOnly.remove(QStringLiteral("audio"));
    if (!videoOnly.contains(QStringLiteral("video")))
        videoOnly.insert(QStringLiteral("video"), true);
    auto pending = capture(videoOnly, QStringLiteral("getDisplayMedia"));
    std::shared_ptr<webrtc::MediaStream> stream = co_await std::move(pending);
    co_return stream;
}

QCoro::Task<QList<webrtc::DesktopCaptureSource>> FakeWebRtcPlugin::desktopCaptureSources(bool screens, bool windows, QSize)
{
    co_await laterTurn();
    failures->check(QStringLiteral("desktopCaptureSources"));
    QList<webrtc::DesktopCaptureSource> result;
    for (const webrtc::DesktopCaptureSource &source : desktopSources) {
        // Keeps the order of desktopSources. With both flags false the result is empty, which is
        // not an error.
        if ((source.type == webrtc::DesktopSourceType::screen && screens) || (source.type == webrtc::DesktopSourceType::window && windows))
            result.append(source);
    }
    co_return result;
}

QCoro::Task<void> FakeWebRtcPlugin::mediaStreamTrackSetEnable(QString trackId, bool enabled, QString peerConnectionId)
{
    co_await laterTurn();
    failures->check(QStringLiteral("mediaStreamTrackSetEnable"));
    for (const auto &track : tracks) {
        // A captured track has no connection id and matches whichever one is given; a track of a
        // connection must match it too, since two connections may use the same track id. The first
        // match is changed, and if there is none the call throws.
        if (track->id() == trackId && (track->peerConnectionId().isEmpty() || track->peerConnectionId() == peerConnectionId)) {
            track->setEnabled(enabled);
            co_return;
        }
    }
    throw platform::PlatformException(QStringLiteral("mediaStreamTrackSetEnable"), QStringLiteral("track %1 not found").arg(trackId));
}

} // namespace velmora::testing
