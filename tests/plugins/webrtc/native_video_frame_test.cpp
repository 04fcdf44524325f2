// A library frame behind the VideoFrame interface: the part asked for, scaled in I420 and converted, lands
// in the pixels given (cropped, shrunk, grown, at an odd offset), and black frames read as black.

#include "core/webrtc/black_video_frame.h"
#include "plugins/webrtc/native_video_frame.h"

#include <api/video/i420_buffer.h>
#include <third_party/libyuv/include/libyuv/convert.h>
#include <third_party/libyuv/include/libyuv/planar_functions.h>

#include <QColor>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <cstdlib>

namespace velmora::plugins {
namespace {

namespace api = velmora::webrtc;

const QColor kRed(220, 30, 30), kGreen(30, 200, 30), kBlue(30, 30, 220), kYellow(230, 220, 30);

// Four quadrants (red, green / blue, yellow) as the library holds a camera's picture.
rtc::scoped_refptr<::webrtc::I420Buffer> quadrants(int width, int height)
{
    QImage picture(width, height, QImage::Format_RGB32);
    QPainter painter(&picture);
    painter.fillRect(0, 0, width / 2, height / 2, kRed);
    painter.fillRect(width / 2, 0, width - width / 2, height / 2, kGreen);
    painter.fillRect(0, height / 2, width / 2, height - height / 2, kBlue);
    painter.fillRect(width / 2, height / 2, width - width / 2, height - height / 2, kYellow);
    painter.end();
    rtc::scoped_refptr<::webrtc::I420Buffer> buffer = ::webrtc::I420Buffer::Create(width, height);
    libyuv::ARGBToI420(picture.constBits(), int(picture.bytesPerLine()), buffer->MutableDataY(), buffer->StrideY(),
                       buffer->MutableDataU(), buffer->StrideU(), buffer->MutableDataV(), buffer->StrideV(), width, height);
    return buffer;
}

QImage scaled(const api::VideoFrame &frame, QRect source, QSize size)
{
    QImage target(size, QImage::Format_RGB32);
    target.fill(Qt::magenta);
    frame.scaleInto(source, api::VideoPixels{target.bits(), target.bytesPerLine(), size});
    return target;
}

// Within the rounding of two colour conversions.
bool near(QColor a, QColor b)
{
    return std::abs(a.red() - b.red()) <= 12 && std::abs(a.green() - b.green()) <= 12 && std::abs(a.blue() - b.blue()) <= 12;
}

TEST(NativeVideoFrame, WritesThePartAskedForAtTheTargetsSize)
{
    const NativeVideoFrame frame(quadrants(64, 48));
    EXPECT_EQ(frame.size(), QSize(64, 48));
    struct Case
    {
        const char *name;
        QRect source;
        QSize size;
        QColor topLeft, topRight, bottomLeft, bottomRight; // at the middle of each quarter of the target
    };
    const Case cases[] = {
        {"whole, same size", QRect(0, 0, 64, 48), {64, 48}, kRed, kGreen, kBlue, kYellow},
        {"whole, shrunk", QRect(0, 0, 64, 48), {20, 16}, kRed, kGreen, kBlue, kYellow},
        {"whole, grown", QRect(0, 0, 64, 48), {101, 75}, kRed, kGreen, kBlue, kYellow},
        {"right half, same size", QRect(32, 0, 32, 48), {32, 48}, kGreen, kGreen, kYellow, kYellow},
        {"bottom half from an odd column", QRect(33, 24, 31, 24), {62, 48}, kYellow, kYellow, kYellow, kYellow},
        {"larger than the frame: its part inside", QRect(-10, -10, 100, 100), {64, 48}, kRed, kGreen, kBlue, kYellow},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QImage shown = scaled(frame, c.source, c.size);
        const auto at = [&](int column, int row) {
            return shown.pixelColor(c.size.width() / 4 + column * c.size.width() / 2,
                                    c.size.height() / 4 + row * c.size.height() / 2);
        };
        EXPECT_TRUE(near(at(0, 0), c.topLeft)) << qPrintable(at(0, 0).name());
        EXPECT_TRUE(near(at(1, 0), c.topRight)) << qPrintable(at(1, 0).name());
        EXPECT_TRUE(near(at(0, 1), c.bottomLeft)) << qPrintable(at(0, 1).name());
        EXPECT_TRUE(near(at(1, 1), c.bottomRight)) << qPrintable(at(1, 1).name());
        // Every pixel of the target is written.
        EXPECT_NE(shown.pixelColor(c.size.width() - 1, c.size.height() - 1), QColor(Qt::magenta));
        EXPECT_NE(shown.pixelColor(0, 0), QColor(Qt::magenta));
    }
}

TEST(NativeVideoFrame, ADisabledTracksFramesReadAsBlack)
{
    // A disabled track sends black in I420: luma 16 and neutral chroma; a decoder may give a shade above.
    const auto filled = [](int luma) {
        rtc::scoped_refptr<::webrtc::I420Buffer> buffer = ::webrtc::I420Buffer::Create(320, 240);
        ::webrtc::I420Buffer::SetBlack(buffer.get());
        libyuv::I420Rect(buffer->MutableDataY(), buffer->StrideY(), buffer->MutableDataU(), buffer->StrideU(),
                         buffer->MutableDataV(), buffer->StrideV(), 0, 0, 320, 240, luma, 128, 128);
        return buffer;
    };
    EXPECT_TRUE(api::isBlackVideoFrame(NativeVideoFrame(filled(16))));
    EXPECT_TRUE(api::isBlackVideoFrame(NativeVideoFrame(filled(20))));
    EXPECT_FALSE(api::isBlackVideoFrame(NativeVideoFrame(filled(40)))) << "a dark picture";
    EXPECT_FALSE(api::isBlackVideoFrame(NativeVideoFrame(quadrants(320, 240))));
}

} // namespace
} // namespace velmora::plugins
