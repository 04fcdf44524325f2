#pragma once

// The synthetic camera: four coloured quadrants above a bar that moves across the bottom eighth of the
// picture, produced on a thread of its own at the capture's rate. Internal to the plug-in.

#include "plugins/webrtc/library_namespace.h"
#include "plugins/webrtc/pushed_video_source.h"

#include <api/scoped_refptr.h>

#include <QColor>

#include <array>
#include <atomic>
#include <memory>
#include <thread>

namespace velmora::plugins {

class TestPattern
{
public:
    // Top left, top right, bottom left, bottom right.
    using Colours = std::array<QColor, 4>;
    static Colours defaultColours();

    TestPattern(rtc::scoped_refptr<PushedVideoSource> source, int width, int height, int frameRate,
                Colours colours = defaultColours());
    ~TestPattern();

    TestPattern(const TestPattern &) = delete;
    TestPattern &operator=(const TestPattern &) = delete;

    // Stops producing; idempotent (also done by the destructor).
    void stop();

private:
    void run();

    rtc::scoped_refptr<PushedVideoSource> m_source;
    int m_width;
    int m_height;
    int m_frameRate;
    Colours m_colours;
    std::atomic<bool> m_stopping = false;
    std::thread m_thread;
};

} // namespace velmora::plugins
