#include "support/fake_webrtc.h"

#include "core/webrtc/media_constraints.h"
#include "core/webrtc/video_sink.h"

#include <QCoro/QCoroTimer>
#include <QTimer>

#include <algorithm>

namespace velmora::testing {

namespace {

using namespace std::chrono_literals;

// Completes on a later turn of the event loop, as the library's answers do.
QCoro::Task<void> laterTurn()
{
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(0ms);
    co_await timer;
}

} // namespace

FakeMediaStreamTrack::FakeMediaStreamTrack(QString id, webrtc::MediaKind kind, QString peerConnectionId)
    : m_id(std::move(id))
    , m_kind(kind)
    , m_peerConnectionId(std::move(peerConnectionId))
{}

void FakeMediaStreamTrack::addVideoSink(const std::shared_ptr<webrtc::VideoSink> &sink)
{
    if (m_kind == webrtc::MediaKind::video && sink && std::find(m_sinks.begin(), m_sinks.end(), sink) == m_sinks.end())
        m_sinks.push_back(sink);
}

void FakeMediaStreamTrack::removeVideoSink(const std::shared_ptr<webrtc::VideoSink> &sink)
{
    std::erase(m_sinks, sink);
}

void FakeMediaStreamTrack::pushFrame(const QImage &frame)
{
    for (const auto &sink : m_sinks)
        sink->onFrame(frame);
}

void FakeFailures::failNext(const QString &operation, const QString &message)
{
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
    const QString message = found->second.first;
    if (!found->second.second)
        m_failures.erase(found);
    throw platform::PlatformException(operation, message);
}

FakeRtpSender::FakeRtpSender(webrtc::MediaKind kind, webrtc::MediaStreamTrackPtr track, QStringList streamIds,
                             std::shared_ptr<FakeFailures> failures)
    : m_kind(kind)
    , m_track(std::move(track))
    , m_streamIds(std::move(streamIds))
    , m_parameters{.encodings = {webrtc::RtpEncodingParameters{}}}
    , m_failures(std::move(failures))
{}

QCoro::Task<void> FakeRtpSender::replaceTrack(webrtc::MediaStreamTrackPtr track)
{
    ++replaceTrackCalls;
    co_await laterTurn();
    m_failures->check(QStringLiteral("replaceTrack"));
    if (track && track->kind() != m_kind)
        throw platform::PlatformException(QStringLiteral("replaceTrack"), QStringLiteral("the track's kind differs"));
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

QCoro::Task<webrtc::SessionDescription> FakePeerConnection::createOffer(webrtc::OfferOptions options)
{
    record(QStringLiteral("createOffer"));
    offerOptions.push_back(options);
    requireOpen(QStringLiteral("createOffer"));
    co_await laterTurn();
    failures->check(QStringLiteral("createOffer"));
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
    ++m_answers;
    const QString sdp = scriptedAnswers.isEmpty() ? QStringLiteral("fake answer %1").arg(m_answers) : scriptedAnswers.takeFirst();
    co_return webrtc::SessionDescription{.type = webrtc::SdpType::answer, .sdp = sdp};
}

QCoro::Task<void> FakePeerConnection::setLocalDescription(webrtc::SessionDescription description)
{
    record(QStringLiteral("setLocalDescription:") + webrtc::toString(description.type));
    requireOpen(QStringLiteral("setLocalDescription"));
    co_await laterTurn();
    failures->check(QStringLiteral("setLocalDescription"));
    localDescriptions.push_back(description);
    switch (description.type) {
    case webrtc::SdpType::offer:
        m_local = description;
        setSignalingState(webrtc::SignalingState::haveLocalOffer);
        break;
    case webrtc::SdpType::answer:
        m_local = description;
        setSignalingState(webrtc::SignalingState::stable);
        break;
    case webrtc::SdpType::prAnswer:
        m_local = description;
        setSignalingState(webrtc::SignalingState::haveLocalPrAnswer);
        break;
    case webrtc::SdpType::rollback:
        setSignalingState(webrtc::SignalingState::stable);
        break;
    }
}

QCoro::Task<void> FakePeerConnection::setRemoteDescription(webrtc::SessionDescription description)
{
    record(QStringLiteral("setRemoteDescription:") + webrtc::toString(description.type));
    requireOpen(QStringLiteral("setRemoteDescription"));
    co_await laterTurn();
    failures->check(QStringLiteral("setRemoteDescription"));
    remoteDescriptions.push_back(description);
    switch (description.type) {
    case webrtc::SdpType::offer:
        m_remote = description;
        setSignalingState(webrtc::SignalingState::haveRemoteOffer);
        break;
    case webrtc::SdpType::answer:
        m_remote = description;
        setSignalingState(webrtc::SignalingState::stable);
        break;
    case webrtc::SdpType::prAnswer:
        m_remote = description;
        setSignalingState(webrtc::SignalingState::haveRemotePrAnswer);
        break;
    case webrtc::SdpType::rollback:
        setSignalingState(webrtc::SignalingState::stable);
        break;
    }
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
    record(QStringLiteral("addTrack"));
    requireOpen(QStringLiteral("addTrack"));
    failures->check(QStringLiteral("addTrack"));
    auto sender = std::make_shared<FakeRtpSender>(track->kind(), track, streamIds, failures);
    auto receiverTrack = std::make_shared<FakeMediaStreamTrack>(QStringLiteral("%1-receiver-%2").arg(m_id).arg(++m_tracks),
                                                                track->kind(), m_id);
    if (onTrackMade)
        onTrackMade(receiverTrack);
    m_transceivers.push_back(std::make_shared<FakeRtpTransceiver>(
        track->kind(), webrtc::TransceiverDirection::sendRecv, sender,
        std::make_shared<FakeRtpReceiver>(receiverTrack, failures)));
    return sender;
}

webrtc::RtpTransceiverPtr FakePeerConnection::addTransceiver(webrtc::MediaKind kind, webrtc::TransceiverDirection direction)
{
    record(QStringLiteral("addTransceiver:") + webrtc::toString(direction));
    requireOpen(QStringLiteral("addTransceiver"));
    failures->check(QStringLiteral("addTransceiver"));
    auto receiverTrack = std::make_shared<FakeMediaStreamTrack>(QStringLiteral("%1-receiver-%2").arg(m_id).arg(++m_tracks),
                                                                kind, m_id);
    if (onTrackMade)
        onTrackMade(receiverTrack);
    auto transceiver = std::make_shared<FakeRtpTransceiver>(
        kind, direction, std::make_shared<FakeRtpSender>(kind, nullptr, QStringList(), failures),
        std::make_shared<FakeRtpReceiver>(receiverTrack, failures));
    m_transceivers.push_back(transceiver);
    return transceiver;
}

std::vector<webrtc::RtpTransceiverPtr> FakePeerConnection::transceivers() const
{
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
    requireOpen(QStringLiteral("getStats"));
    co_await laterTurn();
    failures->check(QStringLiteral("getStats"));
    webrtc::StatsReport report = stats;
    if (inboundMediaFlows && m_connectionState == webrtc::PeerConnectionState::connected) {
        m_inboundPackets += 50;
        report.push_back({QStringLiteral("fake-inbound-rtp"), QStringLiteral("inbound-rtp"), 0,
                          QJsonObject{{QStringLiteral("packetsReceived"), m_inboundPackets}}});
    }
    co_return report;
}

void FakePeerConnection::close()
{
    record(QStringLiteral("close"));
    m_closed = true;
    m_signalingState = webrtc::SignalingState::closed;
    m_connectionState = webrtc::PeerConnectionState::closed;
    m_iceConnectionState = webrtc::IceConnectionState::closed;
}

void FakePeerConnection::setSignalingState(webrtc::SignalingState state)
{
    if (m_closed || state == m_signalingState)
        return;
    m_signalingState = state;
    if (events.onSignalingStateChange)
        events.onSignalingStateChange(state);
}

void FakePeerConnection::setConnectionState(webrtc::PeerConnectionState state)
{
    if (m_closed)
        return;
    m_connectionState = state;
    if (events.onConnectionStateChange)
        events.onConnectionStateChange(state);
}

void FakePeerConnection::setIceConnectionState(webrtc::IceConnectionState state)
{
    if (m_closed)
        return;
    m_iceConnectionState = state;
    if (events.onIceConnectionStateChange)
        events.onIceConnectionStateChange(state);
}

void FakePeerConnection::setIceGatheringState(webrtc::IceGatheringState state)
{
    if (m_closed)
        return;
    m_iceGatheringState = state;
    if (events.onIceGatheringStateChange)
        events.onIceGatheringStateChange(state);
    // As the plug-in reports it: the end of gathering is also the end of the candidates.
    if (state == webrtc::IceGatheringState::complete && !m_closed && events.onIceCandidate)
        events.onIceCandidate(std::nullopt);
}

void FakePeerConnection::emitIceCandidate(const std::optional<webrtc::IceCandidate> &candidate)
{
    if (!m_closed && events.onIceCandidate)
        events.onIceCandidate(candidate);
}

webrtc::TrackEvent FakePeerConnection::emitTrack(webrtc::MediaKind kind, const QStringList &streamIds,
                                                 const QString &mid, const QString &trackId)
{
    const QString id = trackId.isEmpty() ? QStringLiteral("%1-remote-%2").arg(m_id).arg(++m_tracks) : trackId;
    auto track = std::make_shared<FakeMediaStreamTrack>(id, kind, m_id);
    if (onTrackMade)
        onTrackMade(track);
    auto transceiver = std::make_shared<FakeRtpTransceiver>(
        kind, webrtc::TransceiverDirection::recvOnly, std::make_shared<FakeRtpSender>(kind, nullptr, QStringList(), failures),
        std::make_shared<FakeRtpReceiver>(track, failures));
    transceiver->setMid(mid);
    m_transceivers.push_back(transceiver);
    webrtc::TrackEvent event{.track = track, .receiver = transceiver->receiver(), .transceiver = transceiver};
    for (const QString &streamId : streamIds) {
        webrtc::MediaStreamPtr &stream = m_remoteStreams[streamId];
        if (!stream)
            stream = std::make_shared<webrtc::MediaStream>(streamId);
        stream->addTrack(track);
        event.streams.push_back(stream);
    }
    if (!m_closed && events.onTrack)
        events.onTrack(event);
    return event;
}

std::shared_ptr<webrtc::PeerConnection> FakeWebRtcPlugin::createPeerConnection(const QJsonObject &configuration)
{
    failures->check(QStringLiteral("createPeerConnection"));
    auto pc = std::make_shared<FakePeerConnection>(QStringLiteral("pc-%1").arg(peerConnections.size() + 1), configuration);
    pc->onTrackMade = [this](const std::shared_ptr<FakeMediaStreamTrack> &track) { tracks.push_back(track); };
    peerConnections.push_back(pc);
    if (onPeerConnectionMade)
        onPeerConnectionMade(*pc);
    return pc;
}

QCoro::Task<std::shared_ptr<webrtc::MediaStream>> FakeWebRtcPlugin::capture(QJsonObject constraints, QString operation)
{
    co_await laterTurn();
    if (captureGate)
        co_await captureGate->wait();
    failures->check(operation);
    const webrtc::MediaConstraints read = webrtc::MediaConstraints::fromJson(constraints);
    if (!read.audio && !read.video)
        throw platform::PlatformException(operation, QStringLiteral("neither audio nor video was asked for"));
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
    for (const webrtc::MediaStreamTrackPtr &track : stream->tracks())
        captured.push_back(std::static_pointer_cast<FakeMediaStreamTrack>(track));
    m_captures.push_back(std::move(captured));
    co_return stream;
}

int FakeWebRtcPlugin::openCaptures() const
{
    return int(std::count_if(m_captures.begin(), m_captures.end(), [](const auto &captured) {
        return std::any_of(captured.begin(), captured.end(), [](const auto &track) { return !track->ended(); });
    }));
}

QCoro::Task<std::shared_ptr<webrtc::MediaStream>> FakeWebRtcPlugin::getUserMedia(QJsonObject constraints)
{
    userMediaRequests.append(constraints);
    auto pending = capture(constraints, QStringLiteral("getUserMedia"));
    std::shared_ptr<webrtc::MediaStream> stream = co_await std::move(pending);
    co_return stream;
}

QCoro::Task<std::shared_ptr<webrtc::MediaStream>> FakeWebRtcPlugin::getDisplayMedia(QJsonObject constraints)
{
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
        if (track->id() == trackId && (track->peerConnectionId().isEmpty() || track->peerConnectionId() == peerConnectionId)) {
            track->setEnabled(enabled);
            co_return;
        }
    }
    throw platform::PlatformException(QStringLiteral("mediaStreamTrackSetEnable"), QStringLiteral("track %1 not found").arg(trackId));
}

} // namespace velmora::testing
