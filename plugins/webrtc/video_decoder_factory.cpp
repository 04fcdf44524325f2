/*
 * Chooses the video decoders offered to the library: the built-in factory as it is, or the same
 * factory wrapped so that H.264 is neither listed nor created.
 */
#include "plugins/webrtc/video_decoder_factory.h"

#include <absl/strings/match.h>
#include <api/video_codecs/builtin_video_decoder_factory.h>
#include <media/base/media_constants.h>

#include <vector>

namespace velmora::plugins {

namespace {

bool isH264(const webrtc::SdpVideoFormat &format)
{
    // Only the name is compared, so the match covers H.264 whatever its profile or other
    // parameters.
    return absl::EqualsIgnoreCase(format.name, cricket::kH264CodecName);
}

class DecoderFactoryWithoutH264 : public webrtc::VideoDecoderFactory
{
public:
    std::vector<webrtc::SdpVideoFormat> GetSupportedFormats() const override
    {
        std::vector<webrtc::SdpVideoFormat> formats = m_builtin->GetSupportedFormats();
        std::erase_if(formats, isH264);
        return formats;
    }

    std::unique_ptr<webrtc::VideoDecoder> CreateVideoDecoder(const webrtc::SdpVideoFormat &format) override
    {
        // Refused here too, so that a caller who asks without consulting the list gets null
        // instead of an H.264 decoder.
        return isH264(format) ? nullptr : m_builtin->CreateVideoDecoder(format);
    }

private:
    std::unique_ptr<webrtc::VideoDecoderFactory> m_builtin = webrtc::CreateBuiltinVideoDecoderFactory();
};

} // namespace

std::unique_ptr<webrtc::VideoDecoderFactory> createVideoDecoderFactory(bool h264Decodable)
{
    if (h264Decodable)
        return webrtc::CreateBuiltinVideoDecoderFactory();
    return std::make_unique<DecoderFactoryWithoutH264>();
}

} // namespace velmora::plugins
