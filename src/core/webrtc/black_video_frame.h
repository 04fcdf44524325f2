#pragma once

#include "core/webrtc/video_frame.h"

namespace velmora::webrtc {

// Whether a video frame is black all over, as the frames of a sender whose camera track is disabled are
// (WebRTC sends black frames for a disabled video track, at the camera's size and rate): a view shows its
// placeholder for such a frame rather than a black picture. Looks at the frame scaled to 32 by 32 points,
// each of which must be dark in every channel (at most 10 of 255, which the darkest of decoded black
// reaches however it was coded); an empty frame is not black. Cheap enough for every frame: the frame is
// scaled in its own format, into memory on the stack.
bool isBlackVideoFrame(const VideoFrame &frame);

} // namespace velmora::webrtc
