/*
 * Builds an audio device that needs no hardware. The library's test device asks ToneCapturer for
 * one frame after another and hands what is played to a renderer, which discards it unless the
 * caller brings one. Silence and tone share one path and differ in amplitude alone.
 */
#include "plugins/webrtc/synthetic_audio.h"

#include <cmath>
#include <numbers>

namespace velmora::plugins {

namespace {

constexpr int kSampleRate = 48000;
// Silence as a microphone in a quiet room gives it: a few steps above zero (about -80 dBFS). Samples of
// exactly zero would make the voice engine send nothing at all.
constexpr double kSilence = 0.0001;

class ToneCapturer : public webrtc::TestAudioDeviceModule::Capturer
{
public:
    ToneCapturer(double amplitude, int pitchHz)
        : m_amplitude(amplitude)
        , m_pitchHz(pitchHz)
    {}

    int SamplingFrequency() const override { return kSampleRate; }
    int NumChannels() const override { return 1; }

    bool Capture(rtc::BufferT<int16_t> *buffer) override
    {
        const std::size_t samples = webrtc::TestAudioDeviceModule::SamplesPerFrame(kSampleRate);
        buffer->SetSize(samples);
        // The position carries on from frame to frame, so the sine has no jump where frames meet.
        for (std::size_t i = 0; i < samples; ++i, ++m_position) {
            // Wrapping after one second keeps the sine's argument small. It is seamless because
            // the pitch is a whole number: at 440 Hz, sample 48000 would begin cycle 441, the same
            // phase as sample 0.
            const double phase = 2 * std::numbers::pi * m_pitchHz * double(m_position % kSampleRate) / kSampleRate;
            (*buffer)[i] = int16_t(std::lround(m_amplitude * 32767 * std::sin(phase)));
        }
        return true;
    }

private:
    double m_amplitude;
    int m_pitchHz;
    std::uint64_t m_position = 0;
};

} // namespace

rtc::scoped_refptr<webrtc::AudioDeviceModule>
createSyntheticAudioDevice(webrtc::TaskQueueFactory *taskQueueFactory, const MediaSettings &settings,
                           std::unique_ptr<webrtc::TestAudioDeviceModule::Renderer> speaker)
{
    if (!speaker)
        speaker = webrtc::TestAudioDeviceModule::CreateDiscardRenderer(kSampleRate);
    const double amplitude = settings.microphone == MediaSettings::Microphone::sine ? 0.5 : kSilence;
    return webrtc::TestAudioDeviceModule::Create(
        taskQueueFactory, std::make_unique<ToneCapturer>(amplitude, settings.tonePitchHz), std::move(speaker));
}

} // namespace velmora::plugins
