#pragma once

// What this client process's speaker played: the loudness of each 10 ms frame, with the monotonic time it
// was handed to the speaker, kept for the last minute. The synthetic audio device's speaker fills it
// (played_audio_device.h); the "played-peak" command reads it, so a test can ask what a member heard at a
// moment (nothing loud after another member's mute, say).

#include <cstdint>
#include <deque>
#include <mutex>
#include <span>

namespace velmora::testing {

// The loudest frame of a stretch of time: the root mean square of its samples (int16 scale), and how many
// frames were played in it.
struct PlayedPeak
{
    double rms = 0;
    int frames = 0;
};

class PlayedAudio
{
public:
    // The process's one speaker.
    static PlayedAudio &instance();

    // One frame of samples, played now. Any thread.
    void add(std::span<const std::int16_t> samples);
    // The frames played from `fromNs` (included) to `toNs` (excluded), in monotonic nanoseconds.
    PlayedPeak peak(std::int64_t fromNs, std::int64_t toNs) const;

private:
    struct Frame
    {
        std::int64_t playedAtNs;
        double rms;
    };

    mutable std::mutex m_mutex;
    std::deque<Frame> m_frames;
};

} // namespace velmora::testing
