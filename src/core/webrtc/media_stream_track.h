#pragma once

#include "core/webrtc/media_track_handle.h"
#include "core/webrtc/rtc_types.h"

#include <memory>

namespace velmora::webrtc {

class VideoSink;

// A local or remote audio or video track (the browser's MediaStreamTrack). Used on the Qt thread only.
class MediaStreamTrack : public MediaTrackHandle
{
public:
    virtual MediaKind kind() const = 0;

    // A disabled track sends black video or silence; a disabled remote audio track is not played.
    virtual bool enabled() const = 0;
    virtual void setEnabled(bool enabled) = 0;

    // Ends the track for good: a capture stops its device once no track uses it. Idempotent.
    virtual void stop() = 0;
    virtual bool ended() const = 0;

    // Video tracks: frames go to `sink` until it is removed (audio tracks ignore sinks).
    virtual void addVideoSink(const std::shared_ptr<VideoSink> &sink) = 0;
    virtual void removeVideoSink(const std::shared_ptr<VideoSink> &sink) = 0;
};

using MediaStreamTrackPtr = std::shared_ptr<MediaStreamTrack>;

} // namespace velmora::webrtc
