#pragma once

// The engine's audio codecs: Opus first, then G.722 and G.711 (PCMU, PCMA). Debian's libwebrtc builds its
// built-in audio factories without Opus, which every SFU and browser expects; these name it explicitly.
// Internal to the plug-in (it includes libwebrtc headers).

#include "plugins/webrtc/library_namespace.h"

#include <api/audio_codecs/audio_decoder_factory.h>
#include <api/audio_codecs/audio_encoder_factory.h>
#include <api/scoped_refptr.h>

namespace velmora::plugins {

rtc::scoped_refptr<webrtc::AudioEncoderFactory> createAudioEncoderFactory();
rtc::scoped_refptr<webrtc::AudioDecoderFactory> createAudioDecoderFactory();

} // namespace velmora::plugins
