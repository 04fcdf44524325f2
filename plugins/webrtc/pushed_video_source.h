#pragma once

// A video track source that a producer of our own feeds (the test pattern, a screen capture, the
// camera). Internal to the plug-in.

#include "plugins/webrtc/library_namespace.h"
#include <api/video/video_frame.h>
#include <media/base/adapted_video_track_source.h>

#include <atomic>
#include <functional>
#include <utility>

namespace velmora::plugins {

class PushedVideoSource : public rtc::AdaptedVideoTrackSource
{
public:
    explicit PushedVideoSource(bool screencast)
        : m_screencast(screencast)
    {}

    // Any thread. A frame without pixels never reaches the library, whose checks would stop the process.
    void push(const webrtc::VideoFrame &frame)
    {
        if (m_ended.load() || frame.width() <= 0 || frame.height() <= 0)
            return;
        OnFrame(frame);
    }

    // Ends the source: later frames are dropped and `onEnd` (the producer's stop) runs once. The producer
    // holds the source; letting go of `onEnd` lets go of the producer, so neither keeps the other.
    void end()
    {
        if (m_ended.exchange(true))
            return;
        if (std::function<void()> onEnd = std::exchange(m_onEnd, {}))
            onEnd();
    }
    bool ended() const { return m_ended.load(); }
    void setOnEnd(std::function<void()> onEnd) { m_onEnd = std::move(onEnd); }

    SourceState state() const override { return m_ended.load() ? kEnded : kLive; }
    bool remote() const override { return false; }
    bool is_screencast() const override { return m_screencast; }
    absl::optional<bool> needs_denoising() const override { return false; }

private:
    bool m_screencast;
    std::atomic<bool> m_ended = false;
    std::function<void()> m_onEnd;
};

} // namespace velmora::plugins
