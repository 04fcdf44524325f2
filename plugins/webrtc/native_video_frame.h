#pragma once

// A frame of libwebrtc's behind the VideoFrame interface. Internal to the plug-in.

#include "plugins/webrtc/library_namespace.h"
#include "core/webrtc/video_frame.h"

#include <api/scoped_refptr.h>
#include <api/video/video_frame_buffer.h>

namespace velmora::plugins {

// Holds the library's buffer (the decoder or capture takes it back once no frame refers to it) and
// scales the part asked for in I420 before converting that to RGB.
class NativeVideoFrame : public velmora::webrtc::VideoFrame
{
public:
    explicit NativeVideoFrame(rtc::scoped_refptr<::webrtc::VideoFrameBuffer> buffer);

    QSize size() const override;
    void scaleInto(QRect source, const velmora::webrtc::VideoPixels &target) const override;

private:
    rtc::scoped_refptr<::webrtc::VideoFrameBuffer> m_buffer;
};

} // namespace velmora::plugins
