#pragma once

// The system's camera (Video4Linux through libwebrtc's capture module) feeding a video source. Internal
// to the plug-in.

#include "plugins/webrtc/library_namespace.h"
#include "core/webrtc/media_constraints.h"
#include "plugins/webrtc/pushed_video_source.h"

#include <api/scoped_refptr.h>

namespace velmora::plugins {

// Starts the camera that `constraints.deviceId` names (the first one when empty) at the format closest to
// the constraints; ending `source` stops it. Throws PlatformException "getUserMedia" when there is no such
// camera or it does not start.
void startCameraCapture(const rtc::scoped_refptr<PushedVideoSource> &source,
                        const velmora::webrtc::VideoConstraints &constraints);

} // namespace velmora::plugins
