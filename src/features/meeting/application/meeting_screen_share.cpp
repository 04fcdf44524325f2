// Screen sharing: the capture on the one video sender, and the camera back when it stops.

#include "features/meeting/application/meeting_screen_share.h"

#include "core/log/log.h"
#include "core/webrtc/sfu_peer_session.h"
#include "core/webrtc/webrtc_plugin.h"
#include "features/meeting/application/meeting_peer_media.h"

namespace velmora::meeting {
namespace {

// Without a chosen source the platform gets a plain video request; with one, the capture is tied
// to exactly that source id and asks for 30 frames per second. Audio is off in both.
QJsonObject displayConstraints(const std::optional<webrtc::DesktopCaptureSource> &source)
{
    if (!source)
        return {{QStringLiteral("audio"), false}, {QStringLiteral("video"), true}};
    return {{QStringLiteral("audio"), false},
            {QStringLiteral("video"),
             QJsonObject{{QStringLiteral("deviceId"), QJsonObject{{QStringLiteral("exact"), source->id}}},
                         {QStringLiteral("mandatory"), QJsonObject{{QStringLiteral("frameRate"), 30.0}}}}}};
}

// Swallows whatever the callback throws, so a failing listener cannot make a share that has
// already started or stopped look failed.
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

// The object has to be owned by a shared pointer from the start, because start() and stop() call
// shared_from_this().
std::shared_ptr<MeetingScreenShare> MeetingScreenShare::create(std::shared_ptr<MeetingPeerMedia> media)
{
    return std::shared_ptr<MeetingScreenShare>(new MeetingScreenShare(std::move(media)));
}

MeetingScreenShare::MeetingScreenShare(std::shared_ptr<MeetingPeerMedia> media)
    : m_media(std::move(media))
{
}

// A capture that came back without video tracks counts as no preview, even though its stream is
// held.
webrtc::MediaStreamPtr MeetingScreenShare::previewStream() const
{
    return _displayStream && !_displayStream->videoTracks().empty() ? _displayStream : nullptr;
}

void MeetingScreenShare::release()
{
    MeetingPeerMedia::stopAndRelease(_displayStream);
}

QCoro::Task<> MeetingScreenShare::start(std::function<void()> onChanged,
                                        std::optional<webrtc::DesktopCaptureSource> source)
{
    // Keeps this object alive across the suspensions below, even if the caller lets go of it
    // meanwhile.
    auto keep = shared_from_this();
    if (!m_media->live())
        co_return;
    if (!m_media->plugin)
        throw MeetingSfuPeerError(QStringLiteral("WebRTC 不可用"));
    auto capturing = m_media->plugin->getDisplayMedia(displayConstraints(source));
    webrtc::MediaStreamPtr stream = co_await capturing;
    // The meeting can end while the capture is being granted. The new stream is not stored yet, so
    // it has to be stopped here or the screen would stay captured.
    if (!m_media->live()) {
        MeetingPeerMedia::stopAndRelease(stream);
        co_return;
    }
    // A capture started while one runs replaces it.
    MeetingPeerMedia::stopAndRelease(_displayStream);
    _displayStream = stream;
    const std::vector<webrtc::MediaStreamTrackPtr> videoTracks = stream ? stream->videoTracks()
                                                                        : std::vector<webrtc::MediaStreamTrackPtr>();
    if (videoTracks.empty())
        co_return;
    // An existing sender takes the screen track in place, with no new negotiation. Without one,
    // the added track must be negotiated before the other side can receive it.
    const webrtc::RtpSenderPtr sender = m_media->outboundVideoSender();
    if (!sender) {
        m_media->pc->addTrack(videoTracks.front(), {_displayStream->id()});
        auto renegotiating = m_media->sfu->renegotiate();
        co_await renegotiating;
    } else {
        auto replacing = sender->replaceTrack(videoTracks.front());
        co_await replacing;
    }
    // The camera stops only once the screen track is in place: if the replacement or negotiation
    // throws, this is not reached and the camera keeps running.
    if (m_media->localStream) {
        for (const webrtc::MediaStreamTrackPtr &track : m_media->localStream->videoTracks()) {
            // Each track has its own handler, so one that fails to stop does not leave the rest
            // running.
            try {
                track->stop();
            } catch (const std::exception &failure) {
                log::write(MeetingPeerMedia::kLogArea, u"camera_stop_failed", {{"error", failure.what()}});
            }
        }
    }
    callQuietly(onChanged);
}

// Ends the share, then either puts a fresh camera track on the sender (wantVideo and camOn both
// true) or clears the sender. With wantVideo true and camOn false, for instance, the sender is
// cleared.
QCoro::Task<> MeetingScreenShare::stop(bool camOn, std::function<void()> onChanged, bool wantVideo)
{
    auto keep = shared_from_this();
    if (!m_media->live())
        co_return;
    // The screen capture ends before the camera is requested, so a camera failure cannot keep the
    // screen shared.
    MeetingPeerMedia::stopAndRelease(_displayStream);
    try {
        if (wantVideo && camOn) {
            auto capturing = m_media->capture(
                {{QStringLiteral("audio"), false}, {QStringLiteral("video"), MeetingPeerMedia::cameraConstraints()}});
            webrtc::MediaStreamPtr camera = co_await capturing;
            // Checked again after the wait: a camera granted too late is stopped instead of being
            // attached to a finished meeting.
            if (!m_media->live()) {
                MeetingPeerMedia::stopAndRelease(camera);
                co_return;
            }
            const std::vector<webrtc::MediaStreamTrackPtr> videoTracks = camera->videoTracks();
            if (!videoTracks.empty()) {
                if (const webrtc::RtpSenderPtr sender = m_media->outboundVideoSender()) {
                    auto replacing = sender->replaceTrack(videoTracks.front());
                    co_await replacing;
                }
                // Replacing the track suspended as well, so the meeting's state is tested once
                // more before the local stream changes.
                if (m_media->localStream && m_media->live())
                    m_media->addToLocalStream(camera, webrtc::MediaKind::video);
            }
        } else if (const webrtc::RtpSenderPtr sender = m_media->outboundVideoSender(); sender && sender->track()) {
            // A null track stops the sending but keeps the sender, and needs no renegotiation.
            auto clearing = sender->replaceTrack(nullptr);
            co_await clearing;
        }
    } catch (const std::exception &failure) {
        // Logged and not rethrown: the share is already over, so the caller still gets its
        // notification below.
        log::write(MeetingPeerMedia::kLogArea, u"display_stop_camera_failed", {{"error", failure.what()}});
    }
    if (!m_media->disposed)
        callQuietly(onChanged);
}

} // namespace velmora::meeting
