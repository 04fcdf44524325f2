/*
 * Gives the engine a synthetic audio device whose speaker hands the frames it renders to
 * PlayedAudio, or an empty factory when the settings name the system microphone.
 */
#include "played_audio_device.h"

#include "played_audio.h"

#include "plugins/webrtc/synthetic_audio.h"

namespace velmora::testing {
namespace {

constexpr int kSampleRate = 48000;

class MeasuredSpeaker : public ::webrtc::TestAudioDeviceModule::Renderer
{
public:
    int SamplingFrequency() const override { return kSampleRate; }
    int NumChannels() const override { return 1; }

    bool Render(rtc::ArrayView<const int16_t> data) override
    {
        PlayedAudio::instance().add(std::span(data.data(), data.size()));
        return true;
    }
};

} // namespace

plugins::WebRtcEngine::AudioDeviceFactory playedAudioDeviceFactory(const plugins::MediaSettings &settings)
{
    if (settings.microphone == plugins::MediaSettings::Microphone::system)
        return {};
    // The settings are copied into the factory, because it may run after the caller's reference is
    // gone.
    return [settings](::webrtc::TaskQueueFactory *taskQueueFactory) {
        return plugins::createSyntheticAudioDevice(taskQueueFactory, settings, std::make_unique<MeasuredSpeaker>());
    };
}

} // namespace velmora::testing
