#pragma once

// What the parts of one meeting peer share: the WebRTC plug-in, the one peer connection and its SFU
// negotiation, the local capture and the media-changed callback. MeetingSfuPeer owns it; its remote media,
// speaking monitor and screen share work on it.

#include "core/webrtc/media_stream.h"
#include "core/webrtc/peer_connection.h"
#include "core/webrtc/rtp.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>

#include <functional>
#include <memory>
#include <stdexcept>

namespace velmora::platform {
class WebRtcPlugin;
}
namespace velmora::webrtc {
class SfuPeerSession;
}

namespace velmora::meeting {

// A failure of connect(): the peer connection, the capture, the socket or the first offer.
class MeetingSfuPeerError : public std::runtime_error
{
public:
    explicit MeetingSfuPeerError(const QString &message)
        : std::runtime_error(message.toStdString())
    {
    }
    QString message() const { return QString::fromUtf8(what()); }
};

// Qt thread only.
struct MeetingPeerMedia
{
    // The log area of every line the peer and its parts write.
    static constexpr auto kLogArea = u"meeting_sfu";

    // None when WebRTC is unavailable.
    platform::WebRtcPlugin *plugin = nullptr;
    // None before connect() and after dispose().
    webrtc::PeerConnectionPtr pc;
    std::shared_ptr<webrtc::SfuPeerSession> sfu;
    // The microphone and camera capture; none before the first.
    webrtc::MediaStreamPtr localStream;
    bool videoMeeting = false;
    // From the first step of dispose(); terminal.
    bool disposed = false;
    std::function<void()> onChanged;

    bool live() const { return !disposed && pc; }
    // Runs onChanged unless disposed; its failures are logged.
    void notifyChanged() const;
    // getUserMedia; a refusal or no stream is thrown.
    QCoro::Task<webrtc::MediaStreamPtr> capture(QJsonObject constraints) const;
    // The sender carrying a video track, else an empty send-only sender, else none.
    webrtc::RtpSenderPtr outboundVideoSender() const;
    // Adds the tracks of `kind` of a new capture to localStream (which becomes the capture when there is
    // none), dropping ended ones of that kind first.
    void addToLocalStream(const webrtc::MediaStreamPtr &capture, webrtc::MediaKind kind);

    // Stops every track of `stream` and forgets it; a failure is logged.
    static void stopAndRelease(webrtc::MediaStreamPtr &stream);
    // {"facingMode": "user", "width": {"ideal": width}, "height": {"ideal": height}}.
    static QJsonObject cameraConstraints(int width = 1280, int height = 720);
};

} // namespace velmora::meeting
