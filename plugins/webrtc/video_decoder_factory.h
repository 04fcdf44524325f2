#pragma once

// The engine's video decoders: libwebrtc's built-in ones, without H.264 when libavcodec cannot be opened.
// Internal to the plug-in (it includes libwebrtc headers).

#include "plugins/webrtc/library_namespace.h"

#include <api/video_codecs/video_decoder.h>
#include <api/video_codecs/video_decoder_factory.h>

#include <memory>

namespace velmora::plugins {

std::unique_ptr<webrtc::VideoDecoderFactory> createVideoDecoderFactory(bool h264Decodable);

} // namespace velmora::plugins
