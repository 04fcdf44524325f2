// The meeting peer's life and local media: creation, connect (capture or receive-only transceivers, the reserved video
// slot, the socket and the first offer), the microphone, camera and speaker switches, and dispose. Signalling is in
// meeting_sfu_peer_signaling.cpp, recovery in meeting_sfu_peer_recovery.cpp; the remote media, the speaking monitor and
// the screen share are parts of their own.

#include "features/meeting/application/meeting_sfu_peer.h"

#include "core/async/delay.h"
#include "core/async/fire_and_forget.h"
#include "core/async/time_source.h"
#include "core/log/log.h"
#include "core/webrtc/set_media_stream_track_enabled_safe.h"
#include "core/webrtc/sfu_recovery.h"
#include "core/webrtc/webrtc_plugin.h"
#include "features/meeting/application/meeting_remote_media.h"
#include "features/meeting/application/meeting_screen_share.h"
#include "features/meeting/application/meeting_shown_video.h"
#include "features/meeting/application/meeting_speaking_monitor.h"

#include <QJsonDocument>

namespace velmora::meeting {
namespace {

// Builds the audio and video constraints that capture() is given. Without video the literal false
// is sent and the size is ignored, so (true, false) asks for the microphone alone; (false, true)
// asks for the camera at the default 1280 by 720.
QJsonObject mediaConstraints(bool audio, bool video, int width = 1280, int height = 720)
{
    return {{QStringLiteral("audio"), audio},
            {QStringLiteral("video"),
             video ? QJsonValue(MeetingPeerMedia::cameraConstraints(width, height)) : QJsonValue(false)}};
}

QString flagText(bool flag)
{
    return flag ? QStringLiteral("true") : QStringLiteral("false");
}

} // namespace

std::shared_ptr<MeetingSfuPeer> MeetingSfuPeer::create(platform::WebRtcPlugin *plugin, webrtc::SfuSocketOpener opener,
                                                       webrtc::ImSfuSession session)
{
    // The constructor is private, which std::make_shared cannot reach, hence the plain new.
    // initialize() is a separate step because weak_from_this() yields a usable pointer only once a
    // shared_ptr owns the peer; called from the constructor it would be empty.
    std::shared_ptr<MeetingSfuPeer> peer(new MeetingSfuPeer(plugin, std::move(session)));
    peer->initialize(std::move(opener));
    return peer;
}

MeetingSfuPeer::MeetingSfuPeer(platform::WebRtcPlugin *plugin, webrtc::ImSfuSession session)
    : _session(std::move(session))
    , m_media(std::make_shared<MeetingPeerMedia>())
{
    m_media->plugin = plugin;
}

MeetingSfuPeer::~MeetingSfuPeer() = default;

// Builds the parts around the one shared m_media, through which they see the same connection,
// streams and disposed flag. Runs once, from create(), before anyone else holds the peer, so the
// other methods use these pointers without a null check.
void MeetingSfuPeer::initialize(webrtc::SfuSocketOpener opener)
{
    m_media->sfu
        = webrtc::SfuPeerSession::create(std::move(opener), {.area = QString::fromUtf16(kLogArea)}, negotiationHooks());
    m_remoteMedia = std::make_unique<MeetingRemoteMedia>(m_media);
    // The peer owns the monitor, so a strong pointer in its callback would form a cycle and
    // neither would ever be destroyed. Once the peer is gone, a lookup gives user id 0.
    const std::weak_ptr<MeetingSfuPeer> weak = weak_from_this();
    m_speaking = MeetingSpeakingMonitor::create(m_media, [weak](const QString &trackId) -> qint64 {
        const auto peer = weak.lock();
        return peer ? peer->m_remoteMedia->userIdForAudioTrack(trackId) : 0;
    });
    m_screen = MeetingScreenShare::create(m_media);
    m_shownVideo = std::make_unique<MeetingShownVideo>(m_media);
    m_recovery = makeRecovery();
}

// Tells the page of a camera change. After dispose() it is silent; with no callback set it leaves
// a log line, so that a preview that fails to refresh can be traced.
void MeetingSfuPeer::_notifyTracksChanged()
{
    if (m_media->disposed)
        return;
    if (!m_media->onChanged) {
        log::writeRaw(kLogArea,
                      u"_notifyTracksChanged skipped: onChanged null "
                      u"(connect 未完成或已 dispose；此时 PiP "
                      u"不会随摄像头刷新)");
        return;
    }
    m_media->notifyChanged();
}

QMap<qint64, webrtc::MediaStreamPtr> MeetingSfuPeer::remoteStreamsByUserId() const
{
    return m_remoteMedia->streamsByUserId();
}

webrtc::MediaStreamPtr MeetingSfuPeer::remoteMixStream() const
{
    return m_remoteMedia->mixStream();
}

void MeetingSfuPeer::setShownVideo(const QSet<qint64> &userIds)
{
    if (!m_media->disposed)
        m_shownVideo->set(userIds);
}

webrtc::MediaStreamPtr MeetingSfuPeer::localPreviewStream() const
{
    if (webrtc::MediaStreamPtr screen = m_screen->previewStream())
        return screen;
    return m_media->localStream;
}

// --- connect ---

QCoro::Task<> MeetingSfuPeer::connect(MeetingSfuConnectOptions options)
{
    // The coroutine frame holds its own reference, so the peer outlives each suspension even if
    // the caller drops hers. It does not stop dispose() from running meanwhile, which is why
    // disposed is checked again after the awaits below.
    auto keep = shared_from_this();
    if (m_media->disposed || m_connectStarted)
        co_return;
    // Set before anything can throw or suspend: a second call, even while the first still waits or
    // after it failed, returns without creating another connection.
    m_connectStarted = true;
    m_media->videoMeeting = options.wantVideo;
    m_media->onChanged = std::move(options.onChanged);
    m_onMemberLeft = std::move(options.onMemberLeft);
    // Only recorded at this point, since no socket is open yet; sendIfDue() below passes it on.
    if (options.shownVideoUserIds)
        m_shownVideo->set(*options.shownVideoUserIds);

    if (!m_media->plugin)
        throw MeetingSfuPeerError(QStringLiteral("WebRTC 不可用"));
    webrtc::PeerConnectionPtr pc = m_media->plugin->createPeerConnection(_session.rtcConfiguration());
    if (!pc)
        throw MeetingSfuPeerError(QStringLiteral("peer connection refused"));
    // Stored before the first await, so that a dispose() during the capture, or after a capture
    // that threw, finds the connection and closes it.
    m_media->pc = pc;
    m_media->sfu->setPeerConnection(pc);

    // In an audio meeting a wanted camera counts as off. With camOn true, wantVideo false and the
    // microphone off, the receive-only branch is therefore taken.
    const bool camOn = options.camOn && options.wantVideo;
    if (options.micOn || camOn) {
        auto capturing = m_media->capture(mediaConstraints(options.micOn, camOn));
        webrtc::MediaStreamPtr stream = co_await capturing;
        // dispose() ran while the capture was pending and could not see this stream, since
        // localStream is assigned only below. It has to be stopped here, or the devices would stay
        // in use.
        if (m_media->disposed) {
            MeetingPeerMedia::stopAndRelease(stream);
            co_return;
        }
        m_media->localStream = stream;
        for (const webrtc::MediaStreamTrackPtr &track : m_media->localStream->tracks())
            m_media->pc->addTrack(track, {m_media->localStream->id()});
    } else {
        auto adding = addReceiveOnlyOrMutedCapture();
        co_await adding;
        if (m_media->disposed)
            co_return;
    }
    // Done before the first offer so that the slot is negotiated with it. A camera switched on
    // later can then go onto that sender without another offer.
    reserveSendOnlyVideoSlot();

    log::write(kLogArea, u"sfu_connect", {{"url", _wsUriForLog()}});
    const QString timeoutText = QStringLiteral("SFU WebSocket 握手超时（20s）。请确认 Gin 下发的 wsUrl "
                                               "在手机/另一台电脑同一网络下可访问（勿用对方打不开的 "
                                               "localhost），并放行 SFU 端口。");
    // The result is empty when the socket opened and holds the reason when it did not. Disposal is
    // checked before the result, so a peer already released asks for no new session.
    auto opening = m_media->sfu->channel().open(_wsUri(), webrtc::SfuPeerSession::kSocketOpenLimit, timeoutText);
    const std::optional<QString> failure = co_await opening;
    if (m_media->disposed) {
        // dispose() may have torn the channel down while the open was still pending; this closes a
        // socket that came up in between.
        auto closing = m_media->sfu->channel().teardown();
        co_await closing;
        co_return;
    }
    // The SFU did not take the socket (its handshake refused, or not answered within the limit): this session goes no
    // further, and the room restores the meeting on a new one, which retries until the SFU takes it.
    if (failure) {
        log::write(kLogArea, u"sfu_connect_failed", {{"error", *failure}});
        m_recovery->needNewSession(QStringLiteral("socket_not_opened"));
        co_return;
    }

    const std::weak_ptr<MeetingSfuPeer> weak = weak_from_this();
    // Installed before the offer goes out, so the handler is in place before an answer can bring
    // remote tracks. The capture is weak because the peer holds the connection through m_media,
    // and a strong one would keep both alive.
    m_media->pc->events.onTrack = [weak](const webrtc::TrackEvent &event) {
        if (auto peer = weak.lock())
            peer->m_remoteMedia->onTrack(event);
    };

    // It goes out right behind the first offer, before the SFU's first offer, which then holds only the video shown.
    m_shownVideo->sendIfDue();
    auto offering = m_media->sfu->sendOffer();
    co_await offering;
    if (m_media->disposed)
        co_return;
    // Reached only when the first offer went through without a throw or a dispose(). The
    // notification after it lets the page read the getters with the local stream in place.
    m_speaking->start(options.localUserId, std::move(options.onSpeakingChanged));
    m_media->notifyChanged();
}

// Prepares the connection for a member who joins with both devices off. Receive-only transceivers
// need no device; if adding them throws, real devices are captured and their tracks disabled, so
// the offer still has media sections. An audio meeting asks for audio only on both paths.
QCoro::Task<> MeetingSfuPeer::addReceiveOnlyOrMutedCapture()
{
    try {
        m_media->pc->addTransceiver(webrtc::MediaKind::audio, webrtc::TransceiverDirection::recvOnly);
        if (m_media->videoMeeting)
            m_media->pc->addTransceiver(webrtc::MediaKind::video, webrtc::TransceiverDirection::recvOnly);
        co_return;
    } catch (const std::exception &failure) {
        // A catch handler may not contain co_await, so the failure is only logged here and the
        // fallback follows the block. What the fallback throws is not caught and leaves through
        // connect().
        log::write(kLogArea, u"recvonly_failed", {{"error", failure.what()}});
    }
    // Muted capture in place of receive-only transceivers.
    auto capturing = m_media->capture(mediaConstraints(true, m_media->videoMeeting, 640, 480));
    webrtc::MediaStreamPtr stream = co_await capturing;
    if (m_media->disposed) {
        MeetingPeerMedia::stopAndRelease(stream);
        co_return;
    }
    m_media->localStream = stream;
    for (const webrtc::MediaStreamTrackPtr &track : m_media->localStream->tracks()) {
        // Each track is disabled before it is added to the connection, so that neither microphone
        // nor camera is sent from a member who joined with them off.
        auto disabling = webrtc::setMediaStreamTrackEnabledSafe(m_media->plugin, *track, false);
        co_await disabling;
        // Unlike the check after the capture, this one need not stop the stream: localStream is
        // already set, so dispose() finds and releases it.
        if (m_media->disposed || !m_media->pc)
            co_return;
        m_media->pc->addTrack(track, {m_media->localStream->id()});
    }
}

// Makes sure a video meeting has a sender for later camera or screen video. A receive-only
// transceiver's sender carries no track and does not count, so a member who joined with both
// devices off gets a send-only transceiver besides the receiving one; one who joined with the
// camera on already has a video track and gets none. A failure is logged and does not stop
// connect().
void MeetingSfuPeer::reserveSendOnlyVideoSlot()
{
    if (!m_media->videoMeeting || !m_media->pc)
        return;
    try {
        for (const webrtc::RtpSenderPtr &sender : m_media->pc->senders()) {
            if (sender->track() && sender->track()->kind() == webrtc::MediaKind::video)
                return;
        }
        m_media->pc->addTransceiver(webrtc::MediaKind::video, webrtc::TransceiverDirection::sendOnly);
    } catch (const std::exception &failure) {
        log::write(kLogArea, u"video_slot_failed", {{"error", failure.what()}});
    }
}

// --- microphone, camera, speaker ---

QCoro::Task<> MeetingSfuPeer::setLocalMicEnabled(bool enabled)
{
    auto keep = shared_from_this();
    if (!m_media->live())
        co_return;
    try {
        // The common case: an audio track is already being sent, and toggling it needs neither a
        // capture nor an offer. Only the first audio sender found is switched.
        for (const webrtc::RtpSenderPtr &sender : m_media->pc->senders()) {
            const webrtc::MediaStreamTrackPtr track = sender->track();
            if (track && track->kind() == webrtc::MediaKind::audio) {
                auto switching = webrtc::setMediaStreamTrackEnabledSafe(m_media->plugin, *track, enabled);
                co_await switching;
                co_return;
            }
        }
        // With no audio track on a sender there is nothing to silence, and opening the microphone
        // just to mute it would be pointless.
        if (!enabled)
            co_return;
        // First switch-on after joining without a microphone, for example receive-only. The device
        // is captured now, and the new track needs a fresh offer before the SFU can receive it.
        auto capturing = m_media->capture(mediaConstraints(true, false));
        webrtc::MediaStreamPtr stream = co_await capturing;
        if (!m_media->live()) {
            MeetingPeerMedia::stopAndRelease(stream);
            co_return;
        }
        // Must come before addTrack(): a member who joined receive-only has no localStream yet,
        // and its id is read in the loop below.
        m_media->addToLocalStream(stream, webrtc::MediaKind::audio);
        for (const webrtc::MediaStreamTrackPtr &track : stream->audioTracks())
            m_media->pc->addTrack(track, {m_media->localStream->id()});
        auto renegotiating = m_media->sfu->renegotiate();
        co_await renegotiating;
    } catch (const std::exception &failure) {
        log::write(kLogArea, u"mic_switch_failed", {{"error", failure.what()}});
    }
}

// Switches the camera by the cheapest way that fits: toggle the track being sent, else capture and
// put the new track on the empty reserved sender, else add it and renegotiate. Once past the two
// skips, the page is notified on each way out except when the peer stopped being live during a
// wait.
QCoro::Task<> MeetingSfuPeer::setLocalCamEnabled(bool enabled)
{
    auto keep = shared_from_this();
    if (!m_media->live()) {
        log::writeRaw(kLogArea, QStringLiteral("setLocalCamEnabled skip: pc/disposed enabled=") + flagText(enabled));
        co_return;
    }
    if (!m_media->videoMeeting) {
        log::writeRaw(kLogArea,
                      QStringLiteral("setLocalCamEnabled skip: audio-only meeting "
                                     "(SFU peer _videoMeeting=false) enabled=")
                          + flagText(enabled) + QStringLiteral(" — 不会挂/推视轨"));
        co_return;
    }
    try {
        // At most two looks, with one pause of kCameraSecondLookDelay between them. The pause
        // happens only when switching on with a camera track already in localStream; switching
        // off, or having no such track, leaves the loop after the first look.
        for (int look = 0; look < 2; ++look) {
            const webrtc::RtpSenderPtr sender = m_media->outboundVideoSender();
            if (sender && sender->track()) {
                auto switching = webrtc::setMediaStreamTrackEnabledSafe(m_media->plugin, *sender->track(), enabled);
                co_await switching;
                _notifyTracksChanged();
                co_return;
            }
            // A sender may still be on its way for a camera track already captured: one more look.
            if (look > 0 || !enabled || !m_media->localStream || m_media->localStream->videoTracks().empty())
                break;
            auto pausing = async::delay(kCameraSecondLookDelay);
            co_await pausing;
            if (!m_media->live())
                co_return;
        }
        // No video track is being sent, so off is already the state; the page is still told, so
        // that it redraws.
        if (!enabled) {
            _notifyTracksChanged();
            co_return;
        }
        auto capturing = m_media->capture(mediaConstraints(false, true));
        webrtc::MediaStreamPtr stream = co_await capturing;
        if (!m_media->live()) {
            MeetingPeerMedia::stopAndRelease(stream);
            co_return;
        }
        m_media->addToLocalStream(stream, webrtc::MediaKind::video);
        const std::vector<webrtc::MediaStreamTrackPtr> videoTracks = stream->videoTracks();
        const webrtc::RtpSenderPtr slot = m_media->outboundVideoSender();
        // The slot was negotiated with the first offer, so replaceTrack() starts the video without
        // a new one. A sender that gained a track during the capture is left alone, and the code
        // below adds the new track separately.
        if (slot && !slot->track() && !videoTracks.empty()) {
            auto replacing = slot->replaceTrack(videoTracks.front());
            co_await replacing;
            _notifyTracksChanged();
            co_return;
        }
        for (const webrtc::MediaStreamTrackPtr &track : videoTracks)
            m_media->pc->addTrack(track, {m_media->localStream->id()});
        auto renegotiating = m_media->sfu->renegotiate();
        co_await renegotiating;
        _notifyTracksChanged();
    } catch (const std::exception &failure) {
        // The failure stays inside, and the page is told all the same, so that it repaints from
        // the actual state instead of the one it asked for.
        log::write(kLogArea, u"cam_switch_failed", {{"error", failure.what()}});
        _notifyTracksChanged();
    }
}

void MeetingSfuPeer::setRemoteMixOutputEnabled(bool enabled)
{
    m_remoteMedia->setMixOutputEnabled(enabled);
}

QCoro::Task<> MeetingSfuPeer::startDisplayCapture(std::function<void()> onChanged,
                                                  std::optional<webrtc::DesktopCaptureSource> source)
{
    return m_screen->start(std::move(onChanged), std::move(source));
}

QCoro::Task<> MeetingSfuPeer::stopDisplayCapture(bool camOn, std::function<void()> onChanged, bool wantVideo)
{
    return m_screen->stop(camOn, std::move(onChanged), wantVideo);
}

// --- dispose ---

QCoro::Task<> MeetingSfuPeer::dispose()
{
    auto keep = shared_from_this();
    if (m_media->disposed)
        co_return;
    // Set before the first await, so that each coroutine resuming from now on sees it and releases
    // what it alone holds. A second dispose() returns at once and does not wait for the first to
    // finish.
    m_media->disposed = true;
    m_recovery->stop();
    m_media->sfu->stop();
    m_speaking->stop();
    // Cleared before anything is awaited, so that the page is not called back while the release is
    // under way.
    m_media->onChanged = {};
    m_onMemberLeft = {};

    // The peer connection stays open while the frame in hand finishes (at most 1800 ms) and while a speaking poll reads
    // its statistics.
    webrtc::SfuSignalingChannel &channel = m_media->sfu->channel();
    auto draining = channel.drainInbound();
    co_await draining;
    auto polling = m_speaking->pollEnded();
    co_await polling;

    m_remoteMedia->release();
    // Sent ahead of the teardown, while there is still a channel to carry it; it tells the SFU
    // that this member is leaving and has not just lost her connection.
    channel.send(QJsonObject{{QStringLiteral("type"), QStringLiteral("bye")}});
    auto closing = channel.teardown();
    co_await closing;
    // The shared pointer is emptied before close(), so that code running during the close finds no
    // connection to use, while the local copy keeps the object alive until its handlers are
    // cleared.
    if (const webrtc::PeerConnectionPtr pc = std::exchange(m_media->pc, nullptr)) {
        m_media->sfu->setPeerConnection(nullptr);
        // A failing close is logged and passed over, because the streams below still have to be
        // released and dispose() must not throw.
        try {
            pc->close();
        } catch (const std::exception &failure) {
            log::write(kLogArea, u"pc_close_failed", {{"error", failure.what()}});
        }
        pc->events = {};
    }
    m_screen->release();
    // Covers what was stored in localStream; a capture still pending at this point is stopped by
    // the coroutine that awaits it.
    MeetingPeerMedia::stopAndRelease(m_media->localStream);
    // A frame still in hand after the drain's limit ends now that the connection is closed, and a reopen attempt under
    // way finds itself outdated: the release is over only when nothing of the peer waits any more (the process may end
    // right after it).
    auto handled = channel.handlingEnded();
    co_await handled;
    auto attemptEnded = m_recovery->attemptEnded();
    co_await attemptEnded;
}

} // namespace velmora::meeting
