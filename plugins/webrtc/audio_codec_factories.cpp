/*
 * Builds libwebrtc's audio encoder and decoder factories from codec lists fixed at compile time.
 * Each call makes a new reference-counted factory. The template order is the order in which the
 * codecs are listed as supported, and both lists match, so that whatever can be sent can also be
 * received.
 */
#include "plugins/webrtc/audio_codec_factories.h"

#include <api/audio_codecs/audio_decoder_factory_template.h>
#include <api/audio_codecs/audio_encoder_factory_template.h>
#include <api/audio_codecs/g711/audio_decoder_g711.h>
#include <api/audio_codecs/g711/audio_encoder_g711.h>
#include <api/audio_codecs/g722/audio_decoder_g722.h>
#include <api/audio_codecs/g722/audio_encoder_g722.h>
#include <api/audio_codecs/opus/audio_decoder_opus.h>
#include <api/audio_codecs/opus/audio_encoder_opus.h>

namespace velmora::plugins {

rtc::scoped_refptr<webrtc::AudioEncoderFactory> createAudioEncoderFactory()
{
    return webrtc::CreateAudioEncoderFactory<webrtc::AudioEncoderOpus, webrtc::AudioEncoderG722,
                                             webrtc::AudioEncoderG711>();
}

rtc::scoped_refptr<webrtc::AudioDecoderFactory> createAudioDecoderFactory()
{
    return webrtc::CreateAudioDecoderFactory<webrtc::AudioDecoderOpus, webrtc::AudioDecoderG722,
                                             webrtc::AudioDecoderG711>();
}

} // namespace velmora::plugins
