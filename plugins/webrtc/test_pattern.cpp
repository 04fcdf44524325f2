/*
 * Generates a moving test picture and pushes it into a video source from its own thread, which
 * starts in the constructor and runs until stop(). run() converts the colours once, then for each
 * frame works out the bar's position, paints the Y, U and V planes of a pooled buffer and sleeps
 * until the next deadline. splitsFor() gives the same picture edges in each plane's own samples,
 * so one painting routine serves all three.
 */
#include "plugins/webrtc/test_pattern.h"

#include <api/video/i420_buffer.h>
#include <common_video/include/video_frame_buffer_pool.h>
#include <rtc_base/time_utils.h>

#include <algorithm>
#include <chrono>

namespace velmora::plugins {

namespace {

struct Yuv
{
    uint8_t y, u, v;
};

// BT.601 limited range, as libwebrtc's converters expect.
Yuv toYuv(const QColor &colour)
{
    const int r = colour.red(), g = colour.green(), b = colour.blue();
    // The weights are in 256ths, and adding 128 before the shift rounds to nearest. White gives
    // (220 * 255 + 128) >> 8 = 219, plus 16 is 235, with both chroma values at 128; black gives
    // 16, 128, 128.
    return {uint8_t(std::clamp(((66 * r + 129 * g + 25 * b + 128) >> 8) + 16, 0, 255)),
            uint8_t(std::clamp(((-38 * r - 74 * g + 112 * b + 128) >> 8) + 128, 0, 255)),
            uint8_t(std::clamp(((112 * r - 94 * g - 18 * b + 128) >> 8) + 128, 0, 255))};
}

// Where a plane of the pattern changes colour, in its own samples (a chroma sample covers two pixels each
// way): the quadrants' split, the bar's top, and the bar's left and right end in this frame.
struct Splits
{
    int middleX, middleY, barTop, barLeft, barRight;
};

Splits splitsFor(int width, int height, int barTop, int barLeft, int barWidth, int scale)
{
    // Rounds up, so a chroma sample that straddles an edge keeps the colour above or left of it.
    // With a height of 360 the bar's top is luma row 315 and chroma row 158; chroma row 157 covers
    // rows 314 and 315.
    const auto samples = [scale](int pixels) { return (pixels + scale - 1) / scale; };
    return {samples(width / 2), samples(height / 2), samples(barTop), samples(barLeft), samples(barLeft + barWidth)};
}

// Paints one plane row by row, each row a few runs of one value.
void paintPlane(uint8_t *plane, int stride, int width, int height, const Splits &at, uint8_t Yuv::*component,
                const std::array<Yuv, 4> &quadrants, const Yuv &bar, const Yuv &ground)
{
    for (int y = 0; y < height; ++y) {
        uint8_t *row = plane + y * stride;
        if (y >= at.barTop) {
            // Clamped to the plane's width so that the fills cannot run past the row.
            const int left = std::min(at.barLeft, width);
            const int right = std::min(at.barRight, width);
            std::fill(row, row + left, ground.*component);
            std::fill(row + left, row + right, bar.*component);
            std::fill(row + right, row + width, ground.*component);
            continue;
        }
        const std::size_t top = y < at.middleY ? 0 : 2;
        std::fill(row, row + at.middleX, quadrants[top].*component);
        std::fill(row + at.middleX, row + width, quadrants[top + 1].*component);
    }
}

} // namespace

TestPattern::Colours TestPattern::defaultColours()
{
    return {QColor(220, 30, 30), QColor(30, 200, 30), QColor(30, 30, 220), QColor(230, 220, 30)};
}

// Sizes are rounded down to even and kept at 2 or more, so 641 becomes 640 and 0 becomes 2. The
// thread is the last member declared and must stay so: run() starts at once and reads the other
// members.
TestPattern::TestPattern(rtc::scoped_refptr<PushedVideoSource> source, int width, int height, int frameRate,
                         Colours colours)
    : m_source(std::move(source))
    , m_width(std::max(2, width & ~1))
    , m_height(std::max(2, height & ~1))
    , m_frameRate(std::clamp(frameRate, 1, 60))
    , m_colours(colours)
    , m_thread([this] { run(); })
{}

TestPattern::~TestPattern()
{
    stop();
}

void TestPattern::stop()
{
    m_stopping = true;
    // A thread cannot join itself, hence the comparison of ids; after a first join the thread is
    // no longer joinable, which makes a second call harmless. The flag is read once per frame, so
    // the join may last about a frame period, a second at 1 fps.
    if (m_thread.joinable() && m_thread.get_id() != std::this_thread::get_id())
        m_thread.join();
}

void TestPattern::run()
{
    std::array<Yuv, 4> quadrants{};
    for (std::size_t i = 0; i < quadrants.size(); ++i)
        quadrants[i] = toYuv(m_colours[i]);
    const Yuv bar = toYuv(Qt::white);
    const Yuv ground = toYuv(Qt::black);
    // Below a height of 8 the division gives 0 and the picture has no bar.
    const int barTop = m_height - m_height / 8;
    const int barWidth = std::max(2, m_width / 10) & ~1;

    const auto period = std::chrono::microseconds(1000000 / m_frameRate);
    auto next = std::chrono::steady_clock::now();
    // Each frame is painted into a buffer that the library has let go of, as a camera's driver would.
    webrtc::VideoFrameBufferPool buffers;
    for (int frame = 0; !m_stopping; ++frame) {
        // Four pixels a frame, starting again at the left: at width 640 the bar is 64 wide and has
        // 576 to travel, so frame 143 is at 572 and frame 144 at 0. The lower bound of 2 avoids a
        // modulo by zero when the bar is as wide as the picture.
        const int barLeft = (frame * 4) % std::max(2, m_width - barWidth) & ~1;
        rtc::scoped_refptr<webrtc::I420Buffer> buffer = buffers.CreateI420Buffer(m_width, m_height);
        if (!buffer) {
            // A frame without a buffer is skipped but still takes its time slot, so the loop does
            // not spin.
            next += period;
            std::this_thread::sleep_until(next);
            continue;
        }
        paintPlane(buffer->MutableDataY(), buffer->StrideY(), m_width, m_height,
                   splitsFor(m_width, m_height, barTop, barLeft, barWidth, 1), &Yuv::y, quadrants, bar, ground);
        const Splits chroma = splitsFor(m_width, m_height, barTop, barLeft, barWidth, 2);
        paintPlane(buffer->MutableDataU(), buffer->StrideU(), buffer->ChromaWidth(), buffer->ChromaHeight(), chroma,
                   &Yuv::u, quadrants, bar, ground);
        paintPlane(buffer->MutableDataV(), buffer->StrideV(), buffer->ChromaWidth(), buffer->ChromaHeight(), chroma,
                   &Yuv::v, quadrants, bar, ground);
        m_source->push(webrtc::VideoFrame::Builder()
                           .set_video_frame_buffer(buffer)
                           .set_timestamp_us(rtc::TimeMicros())
                           .set_rotation(webrtc::kVideoRotation_0)
                           .build());
        // Counted from the previous deadline, not from now, so painting time does not slow the
        // rate; after a delay the sleeps return at once until the schedule is caught up.
        next += period;
        std::this_thread::sleep_until(next);
    }
}

} // namespace velmora::plugins
