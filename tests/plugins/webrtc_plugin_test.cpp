// The WebRTC plug-in on a synthetic audio device: no sound card, no network (no peer connection is made,
// so no STUN server is contacted).

#include "core/platform/platform_exception.h"
#include "plugins/webrtc/deferred_libavcodec.h"
#include "plugins/webrtc/video_decoder_factory.h"
#include "plugins/webrtc/webrtc_engine.h"
#include "plugins/webrtc/webrtc_service.h"

#include <modules/audio_device/include/test_audio_device.h>
#include <rtc_base/message_digest.h>
#include <rtc_base/rtc_certificate.h>
#include <rtc_base/rtc_certificate_generator.h>

#include "support/wait_for.h"

#include <QCoroTask>

#include <gtest/gtest.h>

#include <absl/base/internal/throw_delegate.h>
#include <absl/strings/ascii.h>
#include <absl/strings/match.h>
#include <absl/strings/string_view.h>
#include <absl/types/optional.h>
#include <absl/types/variant.h>
#include <dlfcn.h>
#include <openssl/bio.h>
#include <openssl/ssl.h>
#include <srtp2/srtp.h>
#include <vpx/vp8cx.h>
#include <vpx/vpx_encoder.h>
#include <vpx/vpx_image.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

namespace velmora::plugins {
namespace {

std::unique_ptr<WebRtcEngine> syntheticEngine()
{
    return std::make_unique<WebRtcEngine>([](webrtc::TaskQueueFactory *taskQueueFactory) {
        return webrtc::TestAudioDeviceModule::Create(
            taskQueueFactory, webrtc::TestAudioDeviceModule::CreatePulsedNoiseCapturer(1000, 48000),
            webrtc::TestAudioDeviceModule::CreateDiscardRenderer(48000));
    });
}

class WebRtcServiceTest : public ::testing::Test
{
protected:
    rtc::scoped_refptr<webrtc::AudioTrackInterface> addLocalAudioTrack(const std::string &id,
                                                                      const std::string &peerConnectionId = {})
    {
        WebRtcEngine &engine = service.engine();
        auto source = engine.factory()->CreateAudioSource(cricket::AudioOptions());
        auto track = engine.factory()->CreateAudioTrack(id, source.get());
        engine.addTrack(track, peerConnectionId);
        return track;
    }

    int engines = 0;
    WebRtcService service{nullptr, [this] {
                              ++engines;
                              return syntheticEngine();
                          }};
};

TEST_F(WebRtcServiceTest, TheEngineIsMadeOnFirstUseOnly)
{
    EXPECT_FALSE(service.hasEngine());
    // Asking for a track before any engine exists makes none.
    EXPECT_THROW(velmora::testing::waitFor(service.mediaStreamTrackSetEnable(QStringLiteral("mic"), false, QString())),
                 platform::PlatformException);
    EXPECT_EQ(engines, 0);
    ASSERT_NE(service.engine().factory(), nullptr);
    service.engine();
    EXPECT_EQ(engines, 1);
}

TEST_F(WebRtcServiceTest, SwitchesALocalTrackOffAndOn)
{
    auto track = addLocalAudioTrack("mic");
    ASSERT_TRUE(track->enabled());
    velmora::testing::waitFor(service.mediaStreamTrackSetEnable(QStringLiteral("mic"), false, QStringLiteral("pc-1")));
    EXPECT_FALSE(track->enabled());
    velmora::testing::waitFor(service.mediaStreamTrackSetEnable(QStringLiteral("mic"), true, QString()));
    EXPECT_TRUE(track->enabled());
}

TEST_F(WebRtcServiceTest, FindsAPeerConnectionsTrackOnlyUnderThatConnection)
{
    auto track = addLocalAudioTrack("remote-audio", "pc-7");
    EXPECT_THROW(velmora::testing::waitFor(service.mediaStreamTrackSetEnable(QStringLiteral("remote-audio"), false,
                                                                 QStringLiteral("pc-8"))),
                 platform::PlatformException);
    EXPECT_TRUE(track->enabled());
    velmora::testing::waitFor(service.mediaStreamTrackSetEnable(QStringLiteral("remote-audio"), false, QStringLiteral("pc-7")));
    EXPECT_FALSE(track->enabled());
}

TEST_F(WebRtcServiceTest, AnUnknownTrackIsRefusedWithTheOperationsName)
{
    service.engine();
    try {
        velmora::testing::waitFor(service.mediaStreamTrackSetEnable(QStringLiteral("nope"), true, QStringLiteral("pc-1")));
        ADD_FAILURE() << "no refusal";
    } catch (const platform::PlatformException &e) {
        EXPECT_EQ(e.code(), QStringLiteral("mediaStreamTrackSetEnable"));
        EXPECT_TRUE(e.message().contains(QStringLiteral("nope")));
    }
}

bool offersCodec(const webrtc::VideoDecoderFactory &factory, const char *name)
{
    const auto formats = factory.GetSupportedFormats();
    return std::any_of(formats.begin(), formats.end(), [&](const auto &format) { return format.name == name; });
}

// libavcodec is opened on the first decoder call rather than linked; an H.264 decoder still comes up.
TEST(WebRtcVideoDecoding, AnH264DecoderOpensLibavcodecOnFirstUse)
{
    ASSERT_TRUE(openLibavcodec());
    const auto factory = createVideoDecoderFactory(true);
    EXPECT_TRUE(offersCodec(*factory, "H264"));
    auto decoder = factory->CreateVideoDecoder(webrtc::SdpVideoFormat("H264"));
    ASSERT_NE(decoder, nullptr);
    webrtc::VideoDecoder::Settings settings;
    settings.set_codec_type(webrtc::kVideoCodecH264);
    settings.set_max_render_resolution({640, 480});
    settings.set_number_of_cores(1);
    EXPECT_TRUE(decoder->Configure(settings));
    EXPECT_EQ(decoder->Release(), 0);
}

// Without libavcodec the engine neither offers nor makes an H.264 decoder; the other codecs stay.
TEST(WebRtcVideoDecoding, WithoutLibavcodecH264IsNotOffered)
{
    const auto factory = createVideoDecoderFactory(false);
    EXPECT_FALSE(offersCodec(*factory, "H264"));
    EXPECT_EQ(factory->CreateVideoDecoder(webrtc::SdpVideoFormat("H264")), nullptr);
    EXPECT_TRUE(offersCodec(*factory, "VP8"));
    EXPECT_NE(factory->CreateVideoDecoder(webrtc::SdpVideoFormat("VP8")), nullptr);
}

// libsrtp2 is opened on the first call too; a packet protected by one session is restored by another.
TEST(WebRtcDeferredLibraries, SrtpProtectsAndRestoresAPacket)
{
    ASSERT_EQ(srtp_init(), srtp_err_status_ok);
    std::array<unsigned char, 30> key{};
    for (std::size_t i = 0; i < key.size(); ++i)
        key[i] = static_cast<unsigned char>(i * 7 + 1);
    auto session = [&](srtp_ssrc_type_t direction) {
        srtp_policy_t policy{};
        EXPECT_EQ(srtp_crypto_policy_set_from_profile_for_rtp(&policy.rtp, srtp_profile_aes128_cm_sha1_80),
                  srtp_err_status_ok);
        EXPECT_EQ(srtp_crypto_policy_set_from_profile_for_rtcp(&policy.rtcp, srtp_profile_aes128_cm_sha1_80),
                  srtp_err_status_ok);
        policy.ssrc.type = direction;
        policy.key = key.data();
        policy.window_size = 128;
        srtp_t created = nullptr;
        EXPECT_EQ(srtp_create(&created, &policy), srtp_err_status_ok);
        return created;
    };
    srtp_t sender = session(ssrc_any_outbound);
    srtp_t receiver = session(ssrc_any_inbound);
    ASSERT_NE(sender, nullptr);
    ASSERT_NE(receiver, nullptr);

    // RTP version 2, payload type 111, sequence 1, timestamp 160, SSRC 0x11223344, then the payload.
    const std::vector<unsigned char> plain = {0x80, 0x6f, 0x00, 0x01, 0x00, 0x00, 0x00, 0xa0, 0x11, 0x22,
                                              0x33, 0x44, 'v',  'o',  'i',  'c',  'e'};
    std::vector<unsigned char> packet = plain;
    packet.resize(plain.size() + SRTP_MAX_TRAILER_LEN);
    int length = int(plain.size());
    ASSERT_EQ(srtp_protect(sender, packet.data(), &length), srtp_err_status_ok);
    EXPECT_GT(length, int(plain.size()));
    ASSERT_EQ(srtp_unprotect(receiver, packet.data(), &length), srtp_err_status_ok);
    packet.resize(std::size_t(length));
    EXPECT_EQ(packet, plain);

    EXPECT_EQ(srtp_dealloc(sender), srtp_err_status_ok);
    EXPECT_EQ(srtp_dealloc(receiver), srtp_err_status_ok);
    EXPECT_EQ(srtp_shutdown(), srtp_err_status_ok);
}

// libwebrtc's OpenSSL calls open libssl on first use too: a certificate made, written as PEM, read back and
// fingerprinted goes through dozens of them.
TEST(WebRtcDeferredLibraries, ACertificateRoundTripsThroughOpenSsl)
{
    for (const rtc::KeyParams &params : {rtc::KeyParams::ECDSA(), rtc::KeyParams::RSA()}) {
        const auto certificate = rtc::RTCCertificateGenerator::GenerateCertificate(params, absl::nullopt);
        ASSERT_NE(certificate, nullptr);
        const rtc::RTCCertificatePEM pem = certificate->ToPEM();
        EXPECT_NE(pem.certificate().find("BEGIN CERTIFICATE"), std::string::npos);
        const auto restored = rtc::RTCCertificate::FromPEM(pem);
        ASSERT_NE(restored, nullptr);

        std::array<unsigned char, 64> original{};
        std::array<unsigned char, 64> reread{};
        std::size_t originalLength = 0;
        std::size_t rereadLength = 0;
        ASSERT_TRUE(certificate->GetSSLCertificate().ComputeDigest(rtc::DIGEST_SHA_256, original.data(),
                                                                   original.size(), &originalLength));
        ASSERT_TRUE(restored->GetSSLCertificate().ComputeDigest(rtc::DIGEST_SHA_256, reread.data(), reread.size(),
                                                                &rereadLength));
        EXPECT_EQ(originalLength, 32u);
        EXPECT_EQ(original, reread);
    }
}

// The same entry points called directly: a DTLS client writes its hello into a memory BIO.
TEST(WebRtcDeferredLibraries, ADtlsClientSaysHelloThroughOpenSsl)
{
    SSL_CTX *context = SSL_CTX_new(DTLS_method());
    ASSERT_NE(context, nullptr);
    SSL *connection = SSL_new(context);
    ASSERT_NE(connection, nullptr);
    BIO *incoming = BIO_new(BIO_s_mem());
    BIO *outgoing = BIO_new(BIO_s_mem());
    SSL_set_bio(connection, incoming, outgoing);
    EXPECT_EQ(SSL_get_error(connection, SSL_connect(connection)), SSL_ERROR_WANT_READ);
    EXPECT_GT(BIO_ctrl(outgoing, BIO_CTRL_PENDING, 0, nullptr), 0) << "a ClientHello is waiting to be sent";
    SSL_free(connection); // frees both BIOs
    SSL_CTX_free(context);
}

// Every Abseil function libwebrtc calls, through its jump slot: the libraries open on the first call.
TEST(WebRtcDeferredLibraries, AbseilAnswersThroughItsSlots)
{
    EXPECT_TRUE(absl::EqualsIgnoreCase("Velmora", "vELMORA"));
    EXPECT_TRUE(absl::StartsWithIgnoreCase("Content-Type: text", "content-type"));
    std::string header = "X-Custom-HEADER";
    absl::AsciiStrToLower(&header);
    EXPECT_EQ(header, "x-custom-header");

    const absl::string_view text = "a=b; c=d";
    EXPECT_EQ(text.find("c="), 5u);
    EXPECT_EQ(text.find(';'), 3u);
    EXPECT_EQ(text.rfind('='), 6u);
    EXPECT_EQ(text.find_first_of(";="), 1u);
    EXPECT_EQ(text.find_first_not_of("a="), 2u);

    EXPECT_THROW(absl::base_internal::ThrowStdOutOfRange("index"), std::out_of_range);
    EXPECT_THROW(absl::variant_internal::ThrowBadVariantAccess(), std::exception);
    EXPECT_THROW(absl::optional_internal::throw_bad_optional_access(), std::exception);
}

// The ASCII property table velmorax defines in Abseil's place holds Abseil's own bits.
TEST(WebRtcDeferredLibraries, TheAsciiTableMatchesAbseils)
{
    void *strings = dlopen("libabsl_strings.so.20220623", RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(strings, nullptr) << dlerror();
    const auto *theirs = static_cast<const unsigned char *>(
        dlsym(strings, "_ZN4absl7debian314ascii_internal13kPropertyBitsE"));
    ASSERT_NE(theirs, nullptr);
    ASSERT_NE(theirs, absl::ascii_internal::kPropertyBits) << "the test must compare two tables";
    for (int c = 0; c < 256; ++c)
        EXPECT_EQ(absl::ascii_internal::kPropertyBits[c], theirs[c]) << "character " << c;
    EXPECT_TRUE(absl::ascii_isspace('\t'));
    EXPECT_FALSE(absl::ascii_isalnum('-'));
}

// libvpx opens on the first call as well: a VP8 encoder is set up and an image allocated.
TEST(WebRtcDeferredLibraries, Vp8EncoderComesUpThroughLibvpxsSlots)
{
    vpx_codec_enc_cfg_t config{};
    ASSERT_EQ(vpx_codec_enc_config_default(vpx_codec_vp8_cx(), &config, 0), VPX_CODEC_OK);
    config.g_w = 64;
    config.g_h = 48;
    vpx_codec_ctx_t encoder{};
    ASSERT_EQ(vpx_codec_enc_init(&encoder, vpx_codec_vp8_cx(), &config, 0), VPX_CODEC_OK)
        << vpx_codec_error(&encoder);
    vpx_image_t *image = vpx_img_alloc(nullptr, VPX_IMG_FMT_I420, 64, 48, 16);
    ASSERT_NE(image, nullptr);
    std::memset(image->img_data, 0x80, 64 * 48 * 3 / 2);
    EXPECT_EQ(vpx_codec_encode(&encoder, image, 0, 1, 0, VPX_DL_REALTIME), VPX_CODEC_OK);
    vpx_codec_iter_t iterator = nullptr;
    EXPECT_NE(vpx_codec_get_cx_data(&encoder, &iterator), nullptr) << "a key frame";
    vpx_img_free(image);
    EXPECT_EQ(vpx_codec_destroy(&encoder), VPX_CODEC_OK);
    EXPECT_STREQ(vpx_codec_err_to_string(VPX_CODEC_OK), "Success");
}

} // namespace
} // namespace velmora::plugins
