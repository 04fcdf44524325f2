#pragma once

#include "core/webrtc/video_frame.h"

namespace velmora::webrtc {

// Receives the decoded or captured frames of a video track. onFrame is called on one of the WebRTC
// library's threads with a frame that is never null: an implementation keeps what it needs (holding the
// frame holds the library's buffer, so keep only the newest) and returns at once; it must not block on
// the Qt thread.
class VideoSink
{
public:
    virtual ~VideoSink() = default;

    virtual void onFrame(const VideoFramePtr &frame) = 0;
};

} // namespace velmora::webrtc
