#pragma once

#include <QList>
#include <QMutex>

#include <memory>

typedef struct _GstElement GstElement;

namespace velmora::testservice {

class SfuTrackFanout;
struct SfuReceivedTrack;

// How loud a member's published audio (Opus) is as the SFU receives it: every packet decoded in a pipeline of its
// own, fed by the track's fanout like a subscriber, and the RMS of each 10 ms of it (mono, in 16-bit steps, so a
// full-scale sine is about 23,170) kept in order from the first packet after it started, for the first kMaxWindows.
class SfuAudioMeter
{
public:
    static constexpr int kWindowSamples = 480; // 10 ms at 48 kHz
    static constexpr int kMaxWindows = 6000; // a minute

    explicit SfuAudioMeter(const SfuReceivedTrack &track);
    ~SfuAudioMeter(); // stops
    SfuAudioMeter(const SfuAudioMeter &) = delete;
    SfuAudioMeter &operator=(const SfuAudioMeter &) = delete;

    // No packet is measured after this (the track's member left); what was measured stays.
    void stop();
    QList<double> levels() const;

private:
    struct Levels;

    std::shared_ptr<SfuTrackFanout> m_fanout;
    GstElement *m_pipeline = nullptr;
    GstElement *m_source = nullptr;
    std::shared_ptr<Levels> m_levels; // shared with the streaming thread
};

} // namespace velmora::testservice
