// A frame fitted to a box: the part that shows, scaled, and with rounded corners the whole box, black
// behind the picture and transparent outside the corners; frame after frame in the same memory.

#include "core/webrtc/fitted_video.h"

#include "support/allocation_count.h"
#include "support/image_video_frame.h"

#include <QColor>
#include <QPainter>

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace velmora::webrtc {
namespace {

using testing::ImageVideoFrame;

// RGB32 has no transparency, so a corner that shows the page can only have been cut by the code
// under test.
QImage solid(QSize size, QColor colour)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

// What a box of `look` shows of `fitted`, on a white page: the page shows through transparent corners.
QImage painted(const FittedVideo &fitted, const VideoLook &look)
{
    // The image is sized in device pixels and painted in logical ones: a 100 x 100 box at ratio 2
    // needs 200 x 200 pixels, yet the painter still addresses it as 100 x 100.
    QImage page(look.box * look.devicePixelRatio, QImage::Format_ARGB32_Premultiplied);
    page.setDevicePixelRatio(look.devicePixelRatio);
    page.fill(Qt::white);
    QPainter painter(&page);
    fitted.paint(painter, QRect(QPoint(0, 0), look.box));
    // Painting ends before the image is handed back, so no painter is still active on it.
    painter.end();
    return page;
}

TEST(FittedVideo, RoundedCornersAreCutAndTheRestIsPictureOrBlack)
{
    struct Case
    {
        const char *name;
        bool cover;
        qreal ratio;
        // An invalid colour, as `{}` gives here, means no backdrop.
        QColor backdrop; // what the corners show: the page (white) without one
    };
    const QColor red(220, 30, 30);
    const QColor stage(0x12, 0x12, 0x14);
    for (const Case &c : {Case{"contain", false, 1.0, {}}, Case{"cover", true, 1.0, {}}, Case{"contain at 2x", false, 2.0, {}},
                          Case{"cover on a backdrop", true, 1.0, stage}, Case{"contain on a backdrop at 2x", false, 2.0, stage}}) {
        SCOPED_TRACE(c.name);
        // A wide frame in a square box: contained, it leaves black bands above and below.
        const VideoLook look{
            .box = {100, 100}, .cover = c.cover, .cornerRadius = 10, .devicePixelRatio = c.ratio, .backdrop = c.backdrop};
        FittedVideo fitted;
        // The 320 x 160 frame contained in the 100 x 100 box becomes 100 x 50, with bands of 25
        // above and below. To cover the box it is scaled to 200 x 100 and loses its sides.
        fitted.fit(ImageVideoFrame::of(solid({320, 160}, red)), look);
        const QImage shown = painted(fitted, look);
        // Takes logical coordinates and reads device pixels, since pixelColor() ignores the ratio:
        // at 2x, (99, 99) reads pixel (198, 198).
        const auto at = [&](int x, int y) { return shown.pixelColor(int(x * c.ratio), int(y * c.ratio)); };
        const QColor corner = c.backdrop.isValid() ? c.backdrop : QColor(Qt::white);
        // These pixels lie outside the arc: the centre of pixel (0, 0) is about 13.4 from the
        // arc's centre at (10, 10), more than the radius of 10.
        for (const QPoint point : {QPoint(0, 0), QPoint(99, 0), QPoint(0, 99), QPoint(99, 99)})
            EXPECT_EQ(at(point.x(), point.y()), corner) << point.x() << "," << point.y();
        EXPECT_EQ(at(50, 50), red);
        // The middle of each edge is inside the outline.
        EXPECT_EQ(at(50, 0), c.cover ? red : QColor(Qt::black));
        // Red in both modes, as the contained picture is still as wide as the box.
        EXPECT_EQ(at(0, 50), red);
        // Row 5 lies well inside the 25 rows of the upper band.
        EXPECT_EQ(at(50, 5), c.cover ? red : QColor(Qt::black)) << "the band above a contained picture is black";
    }
}

TEST(FittedVideo, PaintsThePartThatShowsMirroredOrNotAndBlackBesideIt)
{
    // Left half red, right half blue, in a box twice as wide: contained, black bands at the sides.
    QImage halves = solid({100, 100}, Qt::blue);
    // The temporary painter is gone at the end of this statement, so the image is free for use
    // right after.
    QPainter(&halves).fillRect(0, 0, 50, 100, Qt::red);
    struct Case
    {
        const char *name;
        bool cover;
        bool mirrored;
        // Colours expected on the middle row. Contained, the picture fills x 50 to 149: 10 is in
        // the band, 70 in the left half, 130 in the right, and mirroring swaps the last two.
        // Covering doubles it to 200 x 200, so red reaches up to x 99 and there are no bands.
        QColor at10, at70, at130;
    };
    const QColor red(Qt::red), blue(Qt::blue), black(Qt::black);
    for (const Case &c : {Case{"contain", false, false, black, red, blue}, Case{"mirrored", false, true, black, blue, red},
                          Case{"cover", true, false, red, red, blue}}) {
        SCOPED_TRACE(c.name);
        const VideoLook look{.box = {200, 100}, .cover = c.cover, .mirrored = c.mirrored};
        FittedVideo fitted;
        fitted.fit(ImageVideoFrame::of(halves), look);
        const QImage shown = painted(fitted, look);
        EXPECT_EQ(shown.pixelColor(10, 50), c.at10);
        EXPECT_EQ(shown.pixelColor(70, 50), c.at70);
        EXPECT_EQ(shown.pixelColor(130, 50), c.at130);
    }
}

TEST(FittedVideo, WithoutAFrameOrABoxItPaintsBlack)
{
    const QColor stage(0x12, 0x12, 0x14);
    for (const VideoLook &look : {VideoLook{.box = {40, 20}}, VideoLook{.box = {40, 20}, .cornerRadius = 6},
                                  VideoLook{.box = {40, 20}, .cornerRadius = 6, .backdrop = stage}}) {
        FittedVideo fitted;
        // A null frame leaves nothing to show, but paint() must still fill the box.
        fitted.fit(nullptr, look);
        EXPECT_TRUE(fitted.isNull());
        const QImage shown = painted(fitted, look);
        EXPECT_EQ(shown.pixelColor(20, 10), QColor(Qt::black));
        // Square corners are black like the rest. Rounded ones show the backdrop if there is one,
        // otherwise the white page.
        const QColor corner = look.cornerRadius <= 0 ? QColor(Qt::black) : look.backdrop.isValid() ? stage : QColor(Qt::white);
        EXPECT_EQ(shown.pixelColor(0, 0), corner);
    }
    FittedVideo fitted;
    // A box without width counts as nothing to show even though the frame is valid.
    fitted.fit(ImageVideoFrame::of(solid({4, 4}, Qt::green)), VideoLook{.box = {0, 100}});
    EXPECT_TRUE(fitted.isNull());
    // The same object takes a usable box after an empty one, and clear() then brings it back to
    // null.
    fitted.fit(ImageVideoFrame::of(solid({4, 4}, Qt::green)), VideoLook{.box = {10, 10}});
    EXPECT_FALSE(fitted.isNull());
    fitted.clear();
    EXPECT_TRUE(fitted.isNull());
}

// A frame of one colour that writes its pixels without allocating, as the library's frames do.
class SolidFrame : public VideoFrame
{
public:
    SolidFrame(QSize size, QRgb colour)
        : m_size(size)
        , m_colour(colour)
    {}
    QSize size() const override { return m_size; }
    // The source rectangle is ignored because each part of the frame looks the same.
    void scaleInto(QRect, const VideoPixels &target) const override
    {
        for (int y = 0; y < target.size.height(); ++y) {
            // Rows are found by bytesPerLine rather than by width, since an image's rows may be
            // padded.
            auto *row = reinterpret_cast<QRgb *>(target.bits + y * target.bytesPerLine);
            std::fill_n(row, target.size.width(), m_colour);
        }
    }

private:
    QSize m_size;
    QRgb m_colour;
};

// Guards the reuse of memory from frame to frame: a new image for each would mean large
// allocations at the video's frame rate.
TEST(FittedVideo, FramesOfOneSizeAreWrittenIntoTheSameImage)
{
    if (!testing::AllocationCount::available())
        GTEST_SKIP() << "allocations are not counted under the sanitizers";
    std::vector<VideoFramePtr> frames;
    // Red runs from 0 to 99, so each frame differs from the one before and the last can be told by
    // its colour.
    for (int i = 0; i < 100; ++i)
        frames.push_back(std::make_shared<SolidFrame>(QSize(320, 240), qRgb(i, 200, 0)));
    for (const VideoLook &look : {VideoLook{.box = {160, 100}, .cover = true},
                                  VideoLook{.box = {160, 100}, .mirrored = true, .cornerRadius = 8, .devicePixelRatio = 2},
                                  VideoLook{.box = {160, 100}, .cover = true, .cornerRadius = 9, .backdrop = QColor(0x121214)}}) {
        FittedVideo fitted;
        // The first fit may allocate the image that later frames reuse, so it happens before the
        // counting starts, as do the page and its painter.
        fitted.fit(std::make_shared<SolidFrame>(QSize(320, 240), qRgb(0, 0, 0)), look);
        QImage page(look.box * look.devicePixelRatio, QImage::Format_ARGB32_Premultiplied);
        page.setDevicePixelRatio(look.devicePixelRatio);
        QPainter painter(&page);
        // Only blocks of 1024 bytes or more count: an image buffer would show up, small
        // bookkeeping does not.
        const testing::AllocationCount count(1024);
        for (const VideoFramePtr &frame : frames) {
            fitted.fit(frame, look);
            fitted.paint(painter, QRect(QPoint(0, 0), look.box));
        }
        EXPECT_EQ(count.allocations(), 0u) << "allocations of 1 KiB or more for 100 frames";
        painter.end();
        // The middle of the page has the colour of frame 99, which proves that the frames were
        // really written and painted, not skipped to save memory.
        EXPECT_EQ(page.pixelColor(80 * look.devicePixelRatio, 50 * look.devicePixelRatio), QColor(99, 200, 0));
    }
}

} // namespace
} // namespace velmora::webrtc
