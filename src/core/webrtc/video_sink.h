#pragma once

#include <QImage>

namespace velmora::webrtc {

// Receives the decoded or captured frames of a video track. onFrame is called on one of the WebRTC
// library's threads with a frame of its own (never empty): an implementation keeps what it needs and
// returns at once; it must not block on the Qt thread.
class VideoSink
{
public:
    virtual ~VideoSink() = default;

    virtual void onFrame(const QImage &frame) = 0;
};

} // namespace velmora::webrtc
