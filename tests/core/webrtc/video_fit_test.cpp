// A frame fitted to a box: the part that shows, scaled, and with rounded corners the whole box, black
// behind the picture and transparent outside the corners.

#include "core/webrtc/video_fit.h"

#include <QColor>

#include <gtest/gtest.h>

namespace velmora::webrtc {
namespace {

QImage solid(QSize size, QColor colour)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

TEST(VideoFit, RoundedCornersAreCutAndTheRestIsPictureOrBlack)
{
    struct Case
    {
        const char *name;
        bool cover;
        qreal ratio;
    };
    const QColor red(220, 30, 30);
    for (const Case &c : {Case{"contain", false, 1.0}, Case{"cover", true, 1.0}, Case{"contain at 2x", false, 2.0}}) {
        SCOPED_TRACE(c.name);
        // A wide frame in a square box: contained, it leaves black bands above and below.
        const FittedVideoFrame fitted = fitVideoFrame(solid({320, 160}, red), {100, 100}, c.cover, false, 10, c.ratio);
        ASSERT_EQ(fitted.image.size(), QSize(100, 100) * c.ratio);
        EXPECT_EQ(fitted.at, QPoint(0, 0));
        const auto at = [&](int x, int y) { return fitted.image.pixelColor(int(x * c.ratio), int(y * c.ratio)); };
        for (const QPoint corner : {QPoint(0, 0), QPoint(99, 0), QPoint(0, 99), QPoint(99, 99)})
            EXPECT_EQ(at(corner.x(), corner.y()).alpha(), 0) << corner.x() << "," << corner.y();
        EXPECT_EQ(at(50, 50), red);
        // The middle of each edge is inside the outline.
        EXPECT_EQ(at(50, 0).alpha(), 255);
        EXPECT_EQ(at(0, 50), red);
        EXPECT_EQ(at(50, 5), c.cover ? red : QColor(Qt::black)) << "the band above a contained picture is black";
    }
}

TEST(VideoFit, WithoutRadiusOnlyTheShownPartIsScaled)
{
    const FittedVideoFrame fitted = fitVideoFrame(solid({320, 160}, Qt::green), {100, 100}, false, false, 0, 1.0);
    EXPECT_EQ(fitted.image.size(), QSize(100, 50));
    EXPECT_EQ(fitted.at, QPoint(0, 25));
    EXPECT_TRUE(fitVideoFrame(QImage(), {100, 100}, false, false, 8, 1.0).image.isNull());
    EXPECT_TRUE(fitVideoFrame(solid({4, 4}, Qt::green), {0, 100}, false, false, 8, 1.0).image.isNull());
}

} // namespace
} // namespace velmora::webrtc
