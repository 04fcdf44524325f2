#pragma once

#include "core/webrtc/video_frame.h"

#include <QImage>

#include <cstring>
#include <memory>

namespace velmora::testing {

// A video frame made of a QImage, for the tests' tracks: the part asked for is scaled by Qt, smoothly, as
// the renderers scaled RGB frames before the library's frames were scaled in their own format.
class ImageVideoFrame : public webrtc::VideoFrame
{
public:
    explicit ImageVideoFrame(const QImage &image)
        : m_image(image.convertToFormat(QImage::Format_RGB32))
    {}

    static webrtc::VideoFramePtr of(const QImage &image) { return std::make_shared<ImageVideoFrame>(image); }

    QSize size() const override { return m_image.size(); }

    void scaleInto(QRect source, const webrtc::VideoPixels &target) const override
    {
        const QImage scaled = m_image.copy(source).scaled(target.size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        for (int y = 0; y < target.size.height(); ++y)
            std::memcpy(target.bits + y * target.bytesPerLine, scaled.constScanLine(y), std::size_t(target.size.width()) * 4);
    }

private:
    QImage m_image;
};

} // namespace velmora::testing
