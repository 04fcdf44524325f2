#pragma once

// The WebRTC plug-in's synthetic audio device with a speaker that records into PlayedAudio: the client
// process's devices when the environment names a synthetic microphone.

#include "plugins/webrtc/webrtc_engine.h"

namespace velmora::testing {

// The engine's audio device for `settings`: the synthetic one, its speaker measured, when the microphone
// is synthetic; else none (the engine's own choice).
plugins::WebRtcEngine::AudioDeviceFactory playedAudioDeviceFactory(const plugins::MediaSettings &settings);

} // namespace velmora::testing
