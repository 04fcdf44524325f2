// Which frames count as black: a disabled track's frames (black, or the darkest a decoder gives of it) whatever
// their format, and not a picture that is dark, mostly black or black but for a spot.

#include "core/webrtc/black_video_frame.h"

#include "support/image_video_frame.h"

#include <QPainter>

#include <gtest/gtest.h>

namespace velmora::webrtc {
namespace {

QImage filled(QSize size, QColor colour, QImage::Format format = QImage::Format_RGB32)
{
    QImage image(size, format);
    image.fill(colour);
    return image;
}

QImage withSpot(QImage image, QRect spot, QColor colour)
{
    QPainter(&image).fillRect(spot, colour);
    return image;
}

TEST(BlackVideoFrameTest, OnlyAFrameDarkAllOverIsBlack)
{
    const QSize vga(640, 480);
    const struct
    {
        const char *what;
        QImage frame;
        bool black;
    } cases[] = {
        {"black", filled(vga, Qt::black), true},
        {"decoded black, a shade above", filled(vga, QColor(10, 9, 10)), true},
        {"premultiplied ARGB", filled(vga, Qt::black, QImage::Format_ARGB32_Premultiplied), true},
        {"another format", filled(vga, Qt::black, QImage::Format_RGB888), true},
        {"smaller than the grid", filled(QSize(8, 6), Qt::black), true},
        {"a dark picture", filled(vga, QColor(16, 14, 12)), false},
        {"one channel lit", filled(vga, QColor(0, 0, 40)), false},
        {"black but for a spot", withSpot(filled(vga, Qt::black), QRect(300, 220, 24, 24), Qt::white), false},
        {"another format, lit", filled(vga, Qt::red, QImage::Format_RGB888), false},
        {"no frame", QImage(), false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(isBlackVideoFrame(testing::ImageVideoFrame(c.frame)), c.black) << c.what;
}

} // namespace
} // namespace velmora::webrtc
