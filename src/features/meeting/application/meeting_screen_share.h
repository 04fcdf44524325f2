#pragma once

#include "core/webrtc/desktop_capture_source.h"
#include "core/webrtc/media_stream.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

namespace velmora::meeting {

struct MeetingPeerMedia;

// Screen sharing of the meeting peer: a screen or window capture published on the peer's one video sender
// in place of the camera (no second video stream when a sender exists), and the camera brought back when
// sharing stops. Qt thread only; made with create(): its operations keep it alive.
class MeetingScreenShare : public std::enable_shared_from_this<MeetingScreenShare>
{
public:
    static std::shared_ptr<MeetingScreenShare> create(std::shared_ptr<MeetingPeerMedia> media);

    // See MeetingSfuPeer::startDisplayCapture and stopDisplayCapture.
    QCoro::Task<> start(std::function<void()> onChanged, std::optional<webrtc::DesktopCaptureSource> source);
    QCoro::Task<> stop(bool camOn, std::function<void()> onChanged, bool wantVideo);

    // The capture while it has a video track, else none.
    webrtc::MediaStreamPtr previewStream() const;
    // dispose(): the capture stops.
    void release();

private:
    explicit MeetingScreenShare(std::shared_ptr<MeetingPeerMedia> media);

    std::shared_ptr<MeetingPeerMedia> m_media;
    webrtc::MediaStreamPtr _displayStream;
};

} // namespace velmora::meeting
