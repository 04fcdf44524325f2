#pragma once

#include <QRect>
#include <QSize>

#include <memory>

namespace velmora::webrtc {

// Pixels that a frame is written into, 32 bits each in QImage::Format_RGB32's layout (0xffRRGGBB):
// `size` pixels from `bits`, rows `bytesPerLine` bytes apart. A part of a larger image is a view of it.
struct VideoPixels
{
    uchar *bits = nullptr;
    qsizetype bytesPerLine = 0;
    QSize size;
};

// One picture of a video track as the WebRTC library decoded or captured it, held without a copy: its
// pixels stay in the library's own format and buffer, which goes back to the library once no VideoFrame
// refers to it. Immutable: any thread may read it.
class VideoFrame
{
public:
    virtual ~VideoFrame() = default;

    // Never empty.
    virtual QSize size() const = 0;

    // Writes the part `source` of the picture (in its pixels, inside size()) scaled to `target.size`. The
    // scaling comes before the conversion to RGB, so the work follows the size shown, not the picture's;
    // nothing of the size of a picture is allocated for it.
    virtual void scaleInto(QRect source, const VideoPixels &target) const = 0;
};

using VideoFramePtr = std::shared_ptr<const VideoFrame>;

} // namespace velmora::webrtc
