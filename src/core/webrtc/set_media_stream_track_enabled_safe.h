#pragma once

#include <QCoro/QCoroTask>

namespace velmora::platform {
class WebRtcPlugin;
}

namespace velmora::webrtc {

class MediaTrackHandle;

// Switches `track` on or off through the WebRTC plug-in and never fails: a track without id (or one that
// was disposed) is skipped, and a refusal or any other failure of the native side is logged, not thrown.
// The track is read before the first wait, so it only has to live until the call returns; the plug-in must
// outlive the returned task (plug-ins live as long as the process).
QCoro::Task<void> setMediaStreamTrackEnabledSafe(platform::WebRtcPlugin *plugin, const MediaTrackHandle &track,
                                                 bool enabled);

} // namespace velmora::webrtc
