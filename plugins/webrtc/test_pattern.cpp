#include "plugins/webrtc/test_pattern.h"

#include <api/video/i420_buffer.h>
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
    return {uint8_t(std::clamp(((66 * r + 129 * g + 25 * b + 128) >> 8) + 16, 0, 255)),
            uint8_t(std::clamp(((-38 * r - 74 * g + 112 * b + 128) >> 8) + 128, 0, 255)),
            uint8_t(std::clamp(((112 * r - 94 * g - 18 * b + 128) >> 8) + 128, 0, 255))};
}

} // namespace

TestPattern::Colours TestPattern::defaultColours()
{
    return {QColor(220, 30, 30), QColor(30, 200, 30), QColor(30, 30, 220), QColor(230, 220, 30)};
}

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
    const int barTop = m_height - m_height / 8;
    const int barWidth = std::max(2, m_width / 10) & ~1;

    const auto period = std::chrono::microseconds(1000000 / m_frameRate);
    auto next = std::chrono::steady_clock::now();
    for (int frame = 0; !m_stopping; ++frame) {
        const int barLeft = (frame * 4) % std::max(2, m_width - barWidth) & ~1;
        rtc::scoped_refptr<webrtc::I420Buffer> buffer = webrtc::I420Buffer::Create(m_width, m_height);
        for (int y = 0; y < m_height; ++y) {
            uint8_t *row = buffer->MutableDataY() + y * buffer->StrideY();
            for (int x = 0; x < m_width; ++x) {
                const Yuv &colour = y >= barTop ? (x >= barLeft && x < barLeft + barWidth ? bar : ground)
                                                : quadrants[(y < m_height / 2 ? 0 : 2) + (x < m_width / 2 ? 0 : 1)];
                row[x] = colour.y;
            }
        }
        for (int y = 0; y < m_height / 2; ++y) {
            uint8_t *u = buffer->MutableDataU() + y * buffer->StrideU();
            uint8_t *v = buffer->MutableDataV() + y * buffer->StrideV();
            for (int x = 0; x < m_width / 2; ++x) {
                const int px = x * 2, py = y * 2;
                const Yuv &colour = py >= barTop ? (px >= barLeft && px < barLeft + barWidth ? bar : ground)
                                                 : quadrants[(py < m_height / 2 ? 0 : 2) + (px < m_width / 2 ? 0 : 1)];
                u[x] = colour.u;
                v[x] = colour.v;
            }
        }
        m_source->push(webrtc::VideoFrame::Builder()
                           .set_video_frame_buffer(buffer)
                           .set_timestamp_us(rtc::TimeMicros())
                           .set_rotation(webrtc::kVideoRotation_0)
                           .build());
        next += period;
        std::this_thread::sleep_until(next);
    }
}

} // namespace velmora::plugins
