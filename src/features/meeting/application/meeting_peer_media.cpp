/*
 * Holds the operations on the shared peer state that the peer's parts have in common: reporting
 * changes, capturing, finding the outbound video sender and keeping the local stream. Capture
 * failures are thrown to the caller, while failures of the callback, the sender search and the
 * stopping of a stream are logged and end here.
 */
#include "features/meeting/application/meeting_peer_media.h"

#include "core/log/log.h"
#include "core/webrtc/webrtc_plugin.h"

namespace velmora::meeting {
namespace {

std::vector<webrtc::MediaStreamTrackPtr> tracksOfKind(const webrtc::MediaStreamPtr &stream, webrtc::MediaKind kind)
{
    return kind == webrtc::MediaKind::audio ? stream->audioTracks() : stream->videoTracks();
}

} // namespace

void MeetingPeerMedia::notifyChanged() const
{
    if (disposed || !onChanged)
        return;
    // Callers rely on nothing escaping: MeetingRemoteMedia::resetForRecovery clears its in-flight
    // flag after this call, and an exception would leave it set and block later resets.
    try {
        onChanged();
    } catch (...) {
        log::write(kLogArea, u"on_changed_failed");
    }
}

QCoro::Task<webrtc::MediaStreamPtr> MeetingPeerMedia::capture(QJsonObject constraints) const
{
    if (!plugin)
        throw MeetingSfuPeerError(QStringLiteral("WebRTC 不可用"));
    auto capturing = plugin->getUserMedia(std::move(constraints));
    webrtc::MediaStreamPtr stream = co_await capturing;
    if (!stream)
        throw MeetingSfuPeerError(QStringLiteral("capture gave no stream"));
    co_return stream;
}

webrtc::RtpSenderPtr MeetingPeerMedia::outboundVideoSender() const
{
    if (!pc)
        return nullptr;
    try {
        // Two passes, so a sender with a video track wins over an empty one that stands earlier:
        // for an empty send-only sender followed by a camera sender, the second is returned.
        const std::vector<webrtc::RtpTransceiverPtr> transceivers = pc->transceivers();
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

void MeetingPeerMedia::addToLocalStream(const webrtc::MediaStreamPtr &capture, webrtc::MediaKind kind)
{
    if (!localStream) {
        // The capture is shared, not copied, and comes in whole, whatever `kind` says.
        localStream = capture;
        return;
    }
    if (localStream == capture)
        return;
    // A stopped camera track would leave the preview black: only live tracks of a kind stay beside new ones.
    for (const webrtc::MediaStreamTrackPtr &track : tracksOfKind(localStream, kind)) {
        // tracksOfKind returns its own vector, so removing from the stream does not disturb this
        // loop.
        if (track->ended())
            localStream->removeTrack(track);
    }
    for (const webrtc::MediaStreamTrackPtr &track : tracksOfKind(capture, kind))
        localStream->addTrack(track);
}

void MeetingPeerMedia::stopAndRelease(webrtc::MediaStreamPtr &stream)
{
    if (!stream)
        return;
    try {
        stream->stopAll();
    } catch (const std::exception &failure) {
        log::write(kLogArea, u"stream_stop_failed", {{"error", failure.what()}});
    }
    // Reached after a failed stop too; the reference parameter empties the caller's own pointer.
    stream.reset();
}

QJsonObject MeetingPeerMedia::cameraConstraints(int width, int height)
{
    return {{QStringLiteral("facingMode"), QStringLiteral("user")},
            {QStringLiteral("width"), QJsonObject{{QStringLiteral("ideal"), width}}},
            {QStringLiteral("height"), QJsonObject{{QStringLiteral("ideal"), height}}}};
}

} // namespace velmora::meeting
