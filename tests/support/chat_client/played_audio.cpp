/*
 * Keeps the loudness of recently played audio as one timestamped RMS value per add() call, and
 * reports the loudest within a time window. A mutex guards the frame list, so one thread can add
 * while another asks for a peak.
 */
#include "played_audio.h"

#include "event_loop_waits.h"

#include <algorithm>
#include <cmath>

namespace velmora::testing {
namespace {

constexpr std::int64_t kKeptNs = 60'000'000'000;

} // namespace

PlayedAudio &PlayedAudio::instance()
{
    // Never destroyed: the speaker's thread may still play while the process ends.
    static auto *audio = new PlayedAudio;
    return *audio;
}

void PlayedAudio::add(std::span<const std::int16_t> samples)
{
    double energy = 0;
    for (const std::int16_t sample : samples)
        energy += double(sample) * double(sample);
    // An empty span counts as 0 instead of dividing by zero; samples 3 and -4 give sqrt(25 / 2),
    // about 3.54.
    const double rms = samples.empty() ? 0 : std::sqrt(energy / double(samples.size()));
    const std::int64_t now = monotonicNs();
    const std::lock_guard lock(m_mutex);
    m_frames.push_back({now, rms});
    while (!m_frames.empty() && m_frames.front().playedAtNs < now - kKeptNs)
        m_frames.pop_front();
}

PlayedPeak PlayedAudio::peak(std::int64_t fromNs, std::int64_t toNs) const
{
    PlayedPeak peak;
    const std::lock_guard lock(m_mutex);
    for (const Frame &frame : m_frames) {
        // The window is half-open, so adjoining windows never count a frame twice.
        if (frame.playedAtNs < fromNs || frame.playedAtNs >= toNs)
            continue;
        peak.rms = std::max(peak.rms, frame.rms);
        ++peak.frames;
    }
    return peak;
}

} // namespace velmora::testing
