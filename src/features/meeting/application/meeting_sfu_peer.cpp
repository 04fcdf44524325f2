// The meeting peer's life and local media: creation, connect (capture or receive-only transceivers, the
// reserved video slot, the socket and the first offer), the microphone, camera and speaker switches, and
// dispose. Signalling is in meeting_sfu_peer_signaling.cpp, recovery in meeting_sfu_peer_recovery.cpp,
// remote media in meeting_sfu_peer_remote_media.cpp.

#include "features/meeting/application/meeting_sfu_peer.h"

#include "core/async/delay.h"
#include "core/async/fire_and_forget.h"
#include "core/async/time_source.h"
#include "core/log/log.h"
#include "core/webrtc/webrtc_plugin.h"
#include "core/webrtc/set_media_stream_track_enabled_safe.h"
#include "core/webrtc/sfu_signaling_channel.h"

#include <QJsonDocument>

namespace velmora::meeting {
namespace {

QJsonObject cameraConstraints(int width, int height)
{
    return {{QStringLiteral("facingMode"), QStringLiteral("user")},
            {QStringLiteral("width"), QJsonObject{{QStringLiteral("ideal"), width}}},
            {QStringLiteral("height"), QJsonObject{{QStringLiteral("ideal"), height}}}};
}

QJsonObject mediaConstraints(bool audio, bool video, int width = 1280, int height = 720)
{
    return {{QStringLiteral("audio"), audio},
            {QStringLiteral("video"), video ? QJsonValue(cameraConstraints(width, height)) : QJsonValue(false)}};
}

QString flagText(bool flag)
{
    return flag ? QStringLiteral("true") : QStringLiteral("false");
}

std::vector<webrtc::MediaStreamTrackPtr> tracksOfKind(const webrtc::MediaStreamPtr &stream, webrtc::MediaKind kind)
{
    return kind == webrtc::MediaKind::audio ? stream->audioTracks() : stream->videoTracks();
}

} // namespace

std::chrono::milliseconds MeetingSfuPeer::reopenWait(int attempt)
{
    if (attempt <= 0)
        return std::chrono::milliseconds(0);
    return std::chrono::milliseconds(400LL << std::min(attempt - 1, 16));
}

std::shared_ptr<MeetingSfuPeer> MeetingSfuPeer::create(platform::WebRtcPlugin *plugin, webrtc::SfuSocketOpener opener,
                                                       im::ImSfuSession session)
{
    std::shared_ptr<MeetingSfuPeer> peer(new MeetingSfuPeer(plugin, std::move(session)));
    peer->initialize(std::move(opener));
    return peer;
}

MeetingSfuPeer::MeetingSfuPeer(platform::WebRtcPlugin *plugin, im::ImSfuSession session)
    : m_plugin(plugin)
    , _session(std::move(session))
{
}

MeetingSfuPeer::~MeetingSfuPeer() = default;

void MeetingSfuPeer::initialize(webrtc::SfuSocketOpener opener)
{
    const std::weak_ptr<MeetingSfuPeer> weak = weak_from_this();
    webrtc::SfuSignalingChannel::Handlers handlers;
    handlers.frame = [weak](QString type, QJsonObject frame) -> QCoro::Task<> {
        if (auto peer = weak.lock())
            co_await peer->_onMessage(std::move(type), std::move(frame));
    };
    handlers.active = [weak] {
        const auto peer = weak.lock();
        return peer && peer->live();
    };
    handlers.dropped = [weak](QString) {
        if (auto peer = weak.lock())
            async::fireAndForget(peer->_onMeetingSfuWsDropped(), "meeting_sfu_dropped");
    };
    m_channel = webrtc::SfuSignalingChannel::create(std::move(opener), QString::fromUtf16(kLogArea),
                                                    std::move(handlers));
}

void MeetingSfuPeer::notifyChanged()
{
    if (_disposed || !_onChanged)
        return;
    try {
        _onChanged();
    } catch (...) {
        log::write(kLogArea, u"on_changed_failed");
    }
}

void MeetingSfuPeer::_notifyTracksChanged()
{
    if (_disposed)
        return;
    if (!_onChanged) {
        log::writeRaw(kLogArea, u"_notifyTracksChanged skipped: onChanged null (connect 未完成或已 dispose；此时 PiP "
                                u"不会随摄像头刷新)");
        return;
    }
    notifyChanged();
}

webrtc::MediaStreamPtr MeetingSfuPeer::localPreviewStream() const
{
    if (_displayStream && !_displayStream->videoTracks().empty())
        return _displayStream;
    return _localStream;
}

// --- connect ---

QCoro::Task<webrtc::MediaStreamPtr> MeetingSfuPeer::capture(QJsonObject constraints)
{
    if (!m_plugin)
        throw MeetingSfuPeerError(QStringLiteral("WebRTC 不可用"));
    auto capturing = m_plugin->getUserMedia(std::move(constraints));
    webrtc::MediaStreamPtr stream = co_await capturing;
    if (!stream)
        throw MeetingSfuPeerError(QStringLiteral("capture gave no stream"));
    co_return stream;
}

QCoro::Task<> MeetingSfuPeer::connect(MeetingSfuConnectOptions options)
{
    auto keep = shared_from_this();
    if (_disposed || m_connectStarted)
        co_return;
    m_connectStarted = true;
    _videoMeeting = options.wantVideo;
    _localUserId = options.localUserId > 0 ? options.localUserId : 0;
    _onChanged = std::move(options.onChanged);
    _onSpeakingChanged = std::move(options.onSpeakingChanged);

    if (!m_plugin)
        throw MeetingSfuPeerError(QStringLiteral("WebRTC 不可用"));
    webrtc::PeerConnectionPtr pc = m_plugin->createPeerConnection(_session.rtcConfiguration());
    if (!pc)
        throw MeetingSfuPeerError(QStringLiteral("peer connection refused"));
    _pc = pc;

    const bool camOn = options.camOn && options.wantVideo;
    if (options.micOn || camOn) {
        auto capturing = capture(mediaConstraints(options.micOn, camOn));
        webrtc::MediaStreamPtr stream = co_await capturing;
        if (_disposed) {
            stopAndRelease(stream);
            co_return;
        }
        _localStream = stream;
        for (const webrtc::MediaStreamTrackPtr &track : _localStream->tracks())
            _pc->addTrack(track, {_localStream->id()});
    } else {
        auto adding = addReceiveOnlyOrMutedCapture();
        co_await adding;
        if (_disposed)
            co_return;
    }
    reserveSendOnlyVideoSlot();

    log::write(kLogArea, u"sfu_connect", {{"url", _wsUriForLog()}});
    const QString timeoutText = QStringLiteral(
        "SFU WebSocket 握手超时（20s）。请确认 Gin 下发的 wsUrl 在手机/另一台电脑同一网络下可访问（勿用对方打不开的 "
        "localhost），并放行 SFU 端口。");
    auto opening = m_channel->open(_wsUri(), kSocketOpenLimit, timeoutText);
    const std::optional<QString> failure = co_await opening;
    if (_disposed) {
        auto closing = m_channel->teardown();
        co_await closing;
        co_return;
    }
    if (failure)
        throw MeetingSfuPeerError(*failure);

    _attachIceCandidateHandler();
    _bindPeerTransportRecovery();
    const std::weak_ptr<MeetingSfuPeer> weak = weak_from_this();
    _pc->events.onTrack = [weak](const webrtc::TrackEvent &event) {
        if (auto peer = weak.lock())
            peer->onTrack(event);
    };

    auto offering = sendOffer();
    co_await offering;
    if (_disposed)
        co_return;
    _startFirstAnswerWatchdog();
    _startSpeechLevelMonitor();
    notifyChanged();
}

QCoro::Task<> MeetingSfuPeer::addReceiveOnlyOrMutedCapture()
{
    try {
        _pc->addTransceiver(webrtc::MediaKind::audio, webrtc::TransceiverDirection::recvOnly);
        if (_videoMeeting)
            _pc->addTransceiver(webrtc::MediaKind::video, webrtc::TransceiverDirection::recvOnly);
        co_return;
    } catch (const std::exception &failure) {
        log::write(kLogArea, u"recvonly_failed", {{"error", failure.what()}});
    }
    // Muted capture in place of receive-only transceivers.
    auto capturing = capture(mediaConstraints(true, _videoMeeting, 640, 480));
    webrtc::MediaStreamPtr stream = co_await capturing;
    if (_disposed) {
        stopAndRelease(stream);
        co_return;
    }
    _localStream = stream;
    for (const webrtc::MediaStreamTrackPtr &track : _localStream->tracks()) {
        auto disabling = webrtc::setMediaStreamTrackEnabledSafe(m_plugin, *track, false);
        co_await disabling;
        if (_disposed || !_pc)
            co_return;
        _pc->addTrack(track, {_localStream->id()});
    }
}

void MeetingSfuPeer::reserveSendOnlyVideoSlot()
{
    if (!_videoMeeting || !_pc)
        return;
    try {
        for (const webrtc::RtpSenderPtr &sender : _pc->senders()) {
            if (sender->track() && sender->track()->kind() == webrtc::MediaKind::video)
                return;
        }
        _pc->addTransceiver(webrtc::MediaKind::video, webrtc::TransceiverDirection::sendOnly);
    } catch (const std::exception &failure) {
        log::write(kLogArea, u"video_slot_failed", {{"error", failure.what()}});
    }
}

// --- microphone, camera, speaker ---

QCoro::Task<> MeetingSfuPeer::setLocalMicEnabled(bool enabled)
{
    auto keep = shared_from_this();
    if (!live())
        co_return;
    try {
        for (const webrtc::RtpSenderPtr &sender : _pc->senders()) {
            const webrtc::MediaStreamTrackPtr track = sender->track();
            if (track && track->kind() == webrtc::MediaKind::audio) {
                auto switching = webrtc::setMediaStreamTrackEnabledSafe(m_plugin, *track, enabled);
                co_await switching;
                co_return;
            }
        }
        if (!enabled)
            co_return;
        auto capturing = capture(mediaConstraints(true, false));
        webrtc::MediaStreamPtr stream = co_await capturing;
        if (!live()) {
            stopAndRelease(stream);
            co_return;
        }
        addToLocalStream(stream, webrtc::MediaKind::audio);
        for (const webrtc::MediaStreamTrackPtr &track : stream->audioTracks())
            _pc->addTrack(track, {_localStream->id()});
        auto renegotiating = _sendRenegotiationOffer();
        co_await renegotiating;
    } catch (const std::exception &failure) {
        log::write(kLogArea, u"mic_switch_failed", {{"error", failure.what()}});
    }
}

QCoro::Task<> MeetingSfuPeer::setLocalCamEnabled(bool enabled)
{
    auto keep = shared_from_this();
    if (!live()) {
        log::writeRaw(kLogArea, QStringLiteral("setLocalCamEnabled skip: pc/disposed enabled=") + flagText(enabled));
        co_return;
    }
    if (!_videoMeeting) {
        log::writeRaw(kLogArea,
                      QStringLiteral("setLocalCamEnabled skip: audio-only meeting (SFU peer _videoMeeting=false) enabled=")
                          + flagText(enabled) + QStringLiteral(" — 不会挂/推视轨"));
        co_return;
    }
    try {
        for (int look = 0; look < 2; ++look) {
            const webrtc::RtpSenderPtr sender = _outboundVideoSender();
            if (sender && sender->track()) {
                auto switching = webrtc::setMediaStreamTrackEnabledSafe(m_plugin, *sender->track(), enabled);
                co_await switching;
                _notifyTracksChanged();
                co_return;
            }
            // A sender may still be on its way for a camera track already captured: one more look.
            if (look > 0 || !enabled || !_localStream || _localStream->videoTracks().empty())
                break;
            auto pausing = async::delay(kCameraSecondLookDelay);
            co_await pausing;
            if (!live())
                co_return;
        }
        if (!enabled) {
            _notifyTracksChanged();
            co_return;
        }
        auto capturing = capture(mediaConstraints(false, true));
        webrtc::MediaStreamPtr stream = co_await capturing;
        if (!live()) {
            stopAndRelease(stream);
            co_return;
        }
        addToLocalStream(stream, webrtc::MediaKind::video);
        const std::vector<webrtc::MediaStreamTrackPtr> videoTracks = stream->videoTracks();
        const webrtc::RtpSenderPtr slot = _outboundVideoSender();
        if (slot && !slot->track() && !videoTracks.empty()) {
            auto replacing = slot->replaceTrack(videoTracks.front());
            co_await replacing;
            _notifyTracksChanged();
            co_return;
        }
        for (const webrtc::MediaStreamTrackPtr &track : videoTracks)
            _pc->addTrack(track, {_localStream->id()});
        auto renegotiating = _sendRenegotiationOffer();
        co_await renegotiating;
        _notifyTracksChanged();
    } catch (const std::exception &failure) {
        log::write(kLogArea, u"cam_switch_failed", {{"error", failure.what()}});
        _notifyTracksChanged();
    }
}

void MeetingSfuPeer::addToLocalStream(const webrtc::MediaStreamPtr &capture, webrtc::MediaKind kind)
{
    if (!_localStream) {
        _localStream = capture;
        return;
    }
    if (_localStream == capture)
        return;
    // A stopped camera track would leave the preview black: only live tracks of a kind stay beside new ones.
    for (const webrtc::MediaStreamTrackPtr &track : tracksOfKind(_localStream, kind)) {
        if (track->ended())
            _localStream->removeTrack(track);
    }
    for (const webrtc::MediaStreamTrackPtr &track : tracksOfKind(capture, kind))
        _localStream->addTrack(track);
}

webrtc::RtpSenderPtr MeetingSfuPeer::_outboundVideoSender() const
{
    if (!_pc)
        return nullptr;
    try {
        const std::vector<webrtc::RtpTransceiverPtr> transceivers = _pc->transceivers();
        for (const webrtc::RtpTransceiverPtr &transceiver : transceivers) {
            const webrtc::RtpSenderPtr sender = transceiver->sender();
            if (sender && sender->track() && sender->track()->kind() == webrtc::MediaKind::video)
                return sender;
        }
        for (const webrtc::RtpTransceiverPtr &transceiver : transceivers) {
            const webrtc::RtpSenderPtr sender = transceiver->sender();
            if (sender && !sender->track() && transceiver->direction() == webrtc::TransceiverDirection::sendOnly)
                return sender;
        }
    } catch (const std::exception &failure) {
        log::write(kLogArea, u"transceivers_failed", {{"error", failure.what()}});
    }
    return nullptr;
}

void MeetingSfuPeer::setRemoteMixOutputEnabled(bool enabled)
{
    if (_disposed || enabled == _remoteMixOutputEnabled)
        return;
    _remoteMixOutputEnabled = enabled;
    if (!_remoteMixStream)
        return;
    for (const webrtc::MediaStreamTrackPtr &track : _remoteMixStream->audioTracks())
        async::fireAndForget(webrtc::setMediaStreamTrackEnabledSafe(m_plugin, *track, enabled), "meeting_sfu_speaker");
}

// --- dispose ---

void MeetingSfuPeer::stopAndRelease(webrtc::MediaStreamPtr &stream)
{
    if (!stream)
        return;
    try {
        stream->stopAll();
    } catch (const std::exception &failure) {
        log::write(kLogArea, u"stream_stop_failed", {{"error", failure.what()}});
    }
    stream.reset();
}

QCoro::Task<> MeetingSfuPeer::dispose()
{
    auto keep = shared_from_this();
    if (_disposed)
        co_return;
    _disposed = true;
    m_channel->reset();
    _cancelFirstAnswerWatchdog();
    _cancelConnectivityRecoveryTimer();
    ++_connectivityGeneration;
    if (_speechPollTimer)
        _speechPollTimer.release()->deleteLater();
    _onChanged = {};
    _onSpeakingChanged = {};
    m_speechScorer.clear();
    _pendingLocalRenegotiation = false;
    m_iceRestartDeferred = false;
    _lastRemoteOfferSdp.clear();
    _lastRemoteAnswerSdp.clear();
    _seenRemoteTrackIds.clear();
    _recentRemoteTrackKeys.clear();
    _midToUserId.clear();
    m_trackEvents.clear();
    m_acceptedTrackEvents.clear();
    m_replayAfterReset = false;

    // The peer connection stays open while the frame in hand finishes (at most 1800 ms).
    auto draining = m_channel->drainInbound();
    co_await draining;

    _remoteStreamsByUserId.clear();
    stopAndRelease(_remoteMixStream);
    m_channel->send(QJsonObject{{QStringLiteral("type"), QStringLiteral("bye")}});
    auto closing = m_channel->teardown();
    co_await closing;
    if (_pc) {
        try {
            _pc->close();
        } catch (const std::exception &failure) {
            log::write(kLogArea, u"pc_close_failed", {{"error", failure.what()}});
        }
        _pc->events = {};
        _pc.reset();
    }
    stopAndRelease(_displayStream);
    stopAndRelease(_localStream);
}

} // namespace velmora::meeting
