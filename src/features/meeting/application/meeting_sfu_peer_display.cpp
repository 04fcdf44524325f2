// Screen sharing: a screen or window capture published on the peer's one video sender in place of the
// camera (no second video stream when a sender exists), and the camera brought back when sharing stops.

#include "features/meeting/application/meeting_sfu_peer.h"

#include "core/log/log.h"
#include "core/webrtc/webrtc_plugin.h"

namespace velmora::meeting {
namespace {

// Never asks for sound. Without a source the plain true leaves the choice of screen open; with
// one, the exact device id rules out falling back to another screen or window, and 30 frames per
// second are requested.
QJsonObject displayConstraints(const std::optional<webrtc::DesktopCaptureSource> &source)
{
    if (!source)
        return {{QStringLiteral("audio"), false}, {QStringLiteral("video"), true}};
    return {{QStringLiteral("audio"), false},
            {QStringLiteral("video"),
             QJsonObject{{QStringLiteral("deviceId"), QJsonObject{{QStringLiteral("exact"), source->id}}},
                         {QStringLiteral("mandatory"), QJsonObject{{QStringLiteral("frameRate"), 30.0}}}}}};
}

// Runs the page's callback and drops whatever it throws: by then the sender has already been
// switched, and a failed repaint must not look like a failed share.
void callQuietly(const std::function<void()> &onChanged)
{
    if (!onChanged)
        return;
    try {
        onChanged();
    } catch (...) {
    }
}

} // namespace

QCoro::Task<> MeetingSfuPeer::startDisplayCapture(std::function<void()> onChanged,
                                                  std::optional<webrtc::DesktopCaptureSource> source)
{
    auto keep = shared_from_this();
    if (!live())
        co_return;
    if (!m_plugin)
        throw MeetingSfuPeerError(QStringLiteral("WebRTC 不可用"));
    auto capturing = m_plugin->getDisplayMedia(displayConstraints(source));
    webrtc::MediaStreamPtr stream = co_await capturing;
    // The peer was released while the capture was pending, and nothing else refers to this stream
    // yet, so it is stopped here.
    if (!live()) {
        stopAndRelease(stream);
        co_return;
    }
    // A capture started while one runs replaces it.
    stopAndRelease(_displayStream);
    // Reached only after the new capture succeeded: a refused one throws at the await above and
    // leaves a share already running untouched.
    _displayStream = stream;
    const std::vector<webrtc::MediaStreamTrackPtr> videoTracks = stream ? stream->videoTracks()
                                                                        : std::vector<webrtc::MediaStreamTrackPtr>();
    // With no video to send, the sender and the camera stay as they are and onChanged is not run.
    if (videoTracks.empty())
        co_return;
    const webrtc::RtpSenderPtr sender = _outboundVideoSender();
    // Only a connection without a video sender needs a new track and an offer. Otherwise the
    // screen takes the camera's place on the existing sender with no renegotiation.
    if (!sender) {
        _pc->addTrack(videoTracks.front(), {_displayStream->id()});
        auto renegotiating = _sendRenegotiationOffer();
        co_await renegotiating;
    } else {
        auto replacing = sender->replaceTrack(videoTracks.front());
        co_await replacing;
    }
    // The camera stops only once the screen is on the sender, so a failed change above throws with
    // the camera still running. Audio tracks are not touched, and one track failing to stop does
    // not keep the others from being stopped.
    if (_localStream) {
        for (const webrtc::MediaStreamTrackPtr &track : _localStream->videoTracks()) {
            try {
                track->stop();
            } catch (const std::exception &failure) {
                log::write(kLogArea, u"camera_stop_failed", {{"error", failure.what()}});
            }
        }
    }
    callQuietly(onChanged);
}

QCoro::Task<> MeetingSfuPeer::stopDisplayCapture(bool camOn, std::function<void()> onChanged, bool wantVideo)
{
    auto keep = shared_from_this();
    if (!live())
        co_return;
    stopAndRelease(_displayStream);
    try {
        // The camera returns only if both flags are set. With wantVideo true and camOn false, the
        // other branch empties the sender instead.
        if (wantVideo && camOn) {
            auto capturing = capture(QJsonObject{
                {QStringLiteral("audio"), false},
                {QStringLiteral("video"),
                 QJsonObject{{QStringLiteral("facingMode"), QStringLiteral("user")},
                             {QStringLiteral("width"), QJsonObject{{QStringLiteral("ideal"), 1280}}},
                             {QStringLiteral("height"), QJsonObject{{QStringLiteral("ideal"), 720}}}}}});
            webrtc::MediaStreamPtr camera = co_await capturing;
            if (!live()) {
                stopAndRelease(camera);
                co_return;
            }
            const std::vector<webrtc::MediaStreamTrackPtr> videoTracks = camera->videoTracks();
            if (!videoTracks.empty()) {
                if (const webrtc::RtpSenderPtr sender = _outboundVideoSender()) {
                    auto replacing = sender->replaceTrack(videoTracks.front());
                    co_await replacing;
                }
                // Checked again because the peer may have been released while the track was being
                // replaced.
                if (_localStream && live())
                    addToLocalStream(camera, webrtc::MediaKind::video);
            }
        } else if (const webrtc::RtpSenderPtr sender = _outboundVideoSender(); sender && sender->track()) {
            // A null track stops the sending but keeps the sender, so later video can be put on it
            // without a new offer.
            auto clearing = sender->replaceTrack(nullptr);
            co_await clearing;
        }
    } catch (const std::exception &failure) {
        log::write(kLogArea, u"display_stop_camera_failed", {{"error", failure.what()}});
    }
    // Also reached after a logged failure, since sharing has ended either way and the page must
    // redraw; a released peer calls no one.
    if (!_disposed)
        callQuietly(onChanged);
}

} // namespace velmora::meeting
