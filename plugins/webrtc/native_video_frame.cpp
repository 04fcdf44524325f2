/*
 * Draws part of a library frame into a caller's RGB memory. The requested part is clipped and
 * aligned to the chroma grid, then converted directly when the sizes match, or scaled in I420 and
 * converted afterwards.
 */
#include "plugins/webrtc/native_video_frame.h"

#include <api/video/i420_buffer.h>
#include <third_party/libyuv/include/libyuv/convert_argb.h>
#include <third_party/libyuv/include/libyuv/scale.h>

#include <cstdint>
#include <vector>

namespace velmora::plugins {

NativeVideoFrame::NativeVideoFrame(rtc::scoped_refptr<::webrtc::VideoFrameBuffer> buffer)
    : m_buffer(std::move(buffer))
{}

QSize NativeVideoFrame::size() const
{
    return QSize(m_buffer->width(), m_buffer->height());
}

void NativeVideoFrame::scaleInto(QRect source, const velmora::webrtc::VideoPixels &target) const
{
    // After clipping, left and top are not negative, so rounding them down to even cannot leave
    // the frame. An empty part leaves the target untouched.
    source = source.intersected(QRect(QPoint(0, 0), size()));
    if (source.isEmpty() || target.size.isEmpty())
        return;
    // The decoders and captures give I420, which this only refers to; another format is converted first.
    const rtc::scoped_refptr<::webrtc::I420BufferInterface> i420 = m_buffer->ToI420();
    if (!i420)
        return;
    // A chroma sample covers two by two pixels: the part starts on an even pixel.
    const int left = source.left() & ~1;
    const int top = source.top() & ~1;
    // QRect's right() is the last pixel inside, hence the + 1. With x 5 and width 10, right() is
    // 14, left becomes 4 and width 11.
    const int width = source.right() + 1 - left;
    const int height = source.bottom() + 1 - top;
    const uint8_t *y = i420->DataY() + top * i420->StrideY() + left;
    const uint8_t *u = i420->DataU() + top / 2 * i420->StrideU() + left / 2;
    const uint8_t *v = i420->DataV() + top / 2 * i420->StrideV() + left / 2;
    const int targetWidth = target.size.width();
    const int targetHeight = target.size.height();
    const int targetStride = int(target.bytesPerLine);
    // Compares the widened size, so an odd start can require scaling even when the requested size
    // equals the target's.
    if (width == targetWidth && height == targetHeight) {
        libyuv::I420ToARGB(y, i420->StrideY(), u, i420->StrideU(), v, i420->StrideV(), target.bits, targetStride,
                           targetWidth, targetHeight);
        return;
    }
    // Scaled first, in I420 at the target's size, into memory each thread keeps for the next frame.
    thread_local std::vector<uint8_t> scaled;
    // Rounded up so an odd last pixel has chroma: a 5 by 3 target needs 15 luma and 3 by 2 chroma
    // samples per plane, 27 bytes in all.
    const int chromaWidth = (targetWidth + 1) / 2;
    const int chromaHeight = (targetHeight + 1) / 2;
    const std::size_t lumaSize = std::size_t(targetWidth) * std::size_t(targetHeight);
    const std::size_t chromaSize = std::size_t(chromaWidth) * std::size_t(chromaHeight);
    if (scaled.size() < lumaSize + 2 * chromaSize)
        scaled.resize(lumaSize + 2 * chromaSize);
    // Taken after the resize, which may move the memory. The planes lie back to back, in the
    // example at 0, 15 and 21.
    uint8_t *scaledY = scaled.data();
    uint8_t *scaledU = scaledY + lumaSize;
    uint8_t *scaledV = scaledU + chromaSize;
    libyuv::I420Scale(y, i420->StrideY(), u, i420->StrideU(), v, i420->StrideV(), width, height, scaledY, targetWidth,
                      scaledU, chromaWidth, scaledV, chromaWidth, targetWidth, targetHeight, libyuv::kFilterBox);
    libyuv::I420ToARGB(scaledY, targetWidth, scaledU, chromaWidth, scaledV, chromaWidth, target.bits, targetStride,
                       targetWidth, targetHeight);
}

} // namespace velmora::plugins
