// The WebRTC plug-in on a synthetic audio device: no sound card, no network (no peer connection is made,
// so no STUN server is contacted).

#include "core/platform/platform_exception.h"
#include "plugins/webrtc/deferred_libavcodec.h"
#include "plugins/webrtc/deferred_library.h"
#include "plugins/webrtc/video_decoder_factory.h"
#include "core/log/log.h"
#include "plugins/webrtc/media_settings.h"
#include "plugins/webrtc/stats_conversion.h"
#include "plugins/webrtc/webrtc_engine.h"
#include "plugins/webrtc/webrtc_service.h"

#include <modules/audio_device/include/test_audio_device.h>
#include <pc/srtp_session.h>
#include <api/stats/rtcstats_objects.h>
#include <rtc_base/message_digest.h>
#include <rtc_base/rtc_certificate.h>
#include <rtc_base/rtc_certificate_generator.h>

#include "support/wait_for.h"

#include <QCoroTask>
#include <QJsonArray>
#include <QJsonObject>
#include <QStringList>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace velmora::plugins {
namespace {

// Builds engines whose microphone is a generated pulsed noise and whose playback is thrown away,
// for tests of the service's track, connection and logging rules. The service tests reach such an
// engine through a factory that the service calls on first need. The remaining tests go below the
// service: to the H.264 decoder factory, to libraries used through libwebrtc, to the conversion of
// statistics into JSON, and to the loader for libraries opened on demand. Those build what they
// need themselves and share no state with the fixture.
std::shared_ptr<WebRtcEngine> syntheticEngine()
{
    return std::make_shared<WebRtcEngine>(MediaSettings::synthetic(), [](webrtc::TaskQueueFactory *taskQueueFactory) {
        return webrtc::TestAudioDeviceModule::Create(
            taskQueueFactory, webrtc::TestAudioDeviceModule::CreatePulsedNoiseCapturer(1000, 48000),
            webrtc::TestAudioDeviceModule::CreateDiscardRenderer(48000));
    });
}

// Holds one service per test together with a count of the engines it has asked for, so that a test
// can tell when an engine was made and how often.
class WebRtcServiceTest : public ::testing::Test
{
protected:
    // Captures audio and hands back the first audio track. The local stream pointer goes away on
    // return, so the callers work with the track alone and name it to the service by its id.
    velmora::webrtc::MediaStreamTrackPtr captureMicrophone()
    {
        const auto stream = velmora::testing::waitFor(service.getUserMedia({{"audio", true}}));
        return stream->audioTracks().front();
    }

    // Declared before the service because members are initialised in order and destroyed in
    // reverse: the factory below writes to this counter through the captured this, so it has to
    // outlive the service.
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
    // The counter is checked as well as hasEngine, since it shows that the refused call never ran
    // the factory.
    EXPECT_EQ(engines, 0);
    ASSERT_NE(service.engine().factory(), nullptr);
    // The second request has to return the existing engine; a second run of the factory would make
    // the count 2.
    service.engine();
    EXPECT_EQ(engines, 1);
}

TEST_F(WebRtcServiceTest, SwitchesALocalTrackOffAndOn)
{
    const auto track = captureMicrophone();
    ASSERT_TRUE(track->enabled());
    // A local track belongs to no peer connection. It is found by its id whether the caller names
    // a connection, as here, or passes an empty one, as in the call that switches it back on.
    velmora::testing::waitFor(service.mediaStreamTrackSetEnable(track->id(), false, QStringLiteral("pc-1")));
    EXPECT_FALSE(track->enabled());
    velmora::testing::waitFor(service.mediaStreamTrackSetEnable(track->id(), true, QString()));
    EXPECT_TRUE(track->enabled());
}

TEST_F(WebRtcServiceTest, FindsAPeerConnectionsTrackOnlyUnderThatConnection)
{
    const auto pc = service.createPeerConnection({});
    // A receiving transceiver has a receiver track at once, before any negotiation, so no remote
    // side is needed to get a track owned by a connection.
    const auto transceiver = pc->addTransceiver(velmora::webrtc::MediaKind::audio,
                                                velmora::webrtc::TransceiverDirection::recvOnly);
    const auto track = transceiver->receiver()->track();
    ASSERT_EQ(track->peerConnectionId(), pc->id());
    // The track id is right and only the connection id is wrong, so the refusal can come from
    // nothing but the ownership check. The track must also be left as it was, which the next line
    // checks.
    EXPECT_THROW(velmora::testing::waitFor(service.mediaStreamTrackSetEnable(track->id(), false, QStringLiteral("pc-other"))),
                 platform::PlatformException);
    EXPECT_TRUE(track->enabled());
    velmora::testing::waitFor(service.mediaStreamTrackSetEnable(track->id(), false, pc->id()));
    EXPECT_FALSE(track->enabled());
}

TEST_F(WebRtcServiceTest, AnUnknownTrackIsRefusedWithTheOperationsName)
{
    // The engine is made first because the same call is also refused when there is none; this way
    // the refusal comes from the track lookup.
    service.engine();
    try {
        velmora::testing::waitFor(service.mediaStreamTrackSetEnable(QStringLiteral("nope"), true, QStringLiteral("pc-1")));
        ADD_FAILURE() << "no refusal";
    } catch (const platform::PlatformException &e) {
        // The code carries the name of the operation and the message the id that was not found, so
        // a caller can tell which call failed and on what.
        EXPECT_EQ(e.code(), QStringLiteral("mediaStreamTrackSetEnable"));
        EXPECT_TRUE(e.message().contains(QStringLiteral("nope")));
    }
}

TEST_F(WebRtcServiceTest, NothingAskedForIsARefusal)
{
    // Both kinds are present but false. The result is an exception rather than a stream without
    // tracks.
    EXPECT_THROW(velmora::testing::waitFor(service.getUserMedia({{"audio", false}, {"video", false}})),
                 platform::PlatformException);
}

// ICE server entries can hold TURN credentials and URLs tokens: neither reaches a log line, also when
// the library refuses them.
TEST_F(WebRtcServiceTest, IceServersNeverReachTheLog)
{
    QStringList lines;
    // The sink holds a reference to the local list, so it has to be taken out again before the
    // list goes out of scope.
    log::setSink([&lines](const QString &line) { lines.append(line); });
    const QJsonObject good{{"iceServers", QJsonArray{QJsonObject{{"urls", "turn:127.0.0.1:3478?transport=udp"},
                                                                 {"username", "alice-user-9"},
                                                                 {"credential", "s3cret-pass-9"}}}}};
    const auto pc = service.createPeerConnection(good);
    // The host part is missing, which makes the library refuse the entry, and the query carries a
    // token. This covers the error path, where a message could easily quote the URL it rejects.
    const QJsonObject bad{{"iceServers", QJsonArray{QJsonObject{{"urls", "turn:?token=tok3n-secret-9"},
                                                                {"username", "alice-user-9"},
                                                                {"credential", "s3cret-pass-9"}}}}};
    EXPECT_THROW(service.createPeerConnection(bad), platform::PlatformException);
    // Closing happens while the sink is still in place, so whatever it logs is searched too.
    pc->close();
    log::setSink({});
    // Proves that lines were captured at all; with an empty list the loop below would pass without
    // checking anything.
    ASSERT_FALSE(lines.filter(QStringLiteral("peerConnectionCreated")).isEmpty()) << qPrintable(lines.join(u'\n'));
    for (const QString &line : lines) {
        // The scheme prefix stands for the URLs as a whole: a line that quotes either of them
        // contains it, even with the credentials cut out.
        for (const char *secret : {"alice-user-9", "s3cret-pass-9", "tok3n-secret-9", "turn:"})
            EXPECT_FALSE(line.contains(QLatin1String(secret))) << qPrintable(line);
    }
}

// True when at least one supported format has exactly this name. One codec can appear several
// times with different parameters, so the formats are searched rather than counted.
bool offersCodec(const webrtc::VideoDecoderFactory &factory, const char *name)
{
    const auto formats = factory.GetSupportedFormats();
    return std::any_of(formats.begin(), formats.end(), [&](const auto &format) { return format.name == name; });
}

// libavcodec is opened when the engine is made rather than linked; an H.264 decoder still comes up.
TEST(WebRtcVideoDecoding, AnH264DecoderRunsOnTheOpenedLibavcodec)
{
    // The library has to be open before a decoder is configured, since the decoder calls into it.
    // A failure here ends the test, as nothing after it could succeed.
    ASSERT_NO_THROW(openLibavcodec());
    const auto factory = createVideoDecoderFactory(true);
    EXPECT_TRUE(offersCodec(*factory, "H264"));
    auto decoder = factory->CreateVideoDecoder(webrtc::SdpVideoFormat("H264"));
    ASSERT_NE(decoder, nullptr);
    webrtc::VideoDecoder::Settings settings;
    settings.set_codec_type(webrtc::kVideoCodecH264);
    settings.set_max_render_resolution({640, 480});
    settings.set_number_of_cores(1);
    // Creating the decoder is not enough: Configure is the step that sets up the libavcodec
    // context, so it shows that the opened library really answers.
    EXPECT_TRUE(decoder->Configure(settings));
    EXPECT_EQ(decoder->Release(), 0);
}

// Without libavcodec the engine neither offers nor makes an H.264 decoder; the other codecs stay.
TEST(WebRtcVideoDecoding, WithoutLibavcodecH264IsNotOffered)
{
    // The flag alone decides whether H.264 is offered, so this case can be tested on a machine
    // that does have libavcodec.
    const auto factory = createVideoDecoderFactory(false);
    EXPECT_FALSE(offersCodec(*factory, "H264"));
    // Creation has to agree with the list of formats: a caller that asks for H.264 without looking
    // at the list gets null, not a decoder that fails later.
    EXPECT_EQ(factory->CreateVideoDecoder(webrtc::SdpVideoFormat("H264")), nullptr);
    EXPECT_TRUE(offersCodec(*factory, "VP8"));
    EXPECT_NE(factory->CreateVideoDecoder(webrtc::SdpVideoFormat("VP8")), nullptr);
}

// Libraries that libwebrtc links are used through libwebrtc itself: a certificate made, written as PEM,
// read back and fingerprinted (OpenSSL, Abseil)...
TEST(WebRtcLinkedLibraries, ACertificateRoundTripsThroughOpenSsl)
{
    for (const rtc::KeyParams &params : {rtc::KeyParams::ECDSA(), rtc::KeyParams::RSA()}) {
        const auto certificate = rtc::RTCCertificateGenerator::GenerateCertificate(params, absl::nullopt);
        ASSERT_NE(certificate, nullptr);
        const rtc::RTCCertificatePEM pem = certificate->ToPEM();
        EXPECT_NE(pem.certificate().find("BEGIN CERTIFICATE"), std::string::npos);
        const auto restored = rtc::RTCCertificate::FromPEM(pem);
        ASSERT_NE(restored, nullptr);

        // Both buffers start as zeros and are longer than the digest. SHA-256 fills 32 of the 64
        // bytes, so comparing whole arrays compares the digests plus equal zero tails.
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

// ... and an RTP packet protected by one SRTP session and restored by another (libsrtp2).
TEST(WebRtcLinkedLibraries, SrtpSessionsProtectAndRestoreAPacket)
{
    // This suite takes a 16-byte AES key followed by a 14-byte salt, 30 bytes in one buffer. The
    // fill runs from 1 to 29 * 7 + 1 = 204, so each value fits a byte and none repeats.
    std::array<std::uint8_t, 30> key{};
    for (std::size_t i = 0; i < key.size(); ++i)
        key[i] = static_cast<std::uint8_t>(i * 7 + 1);
    cricket::SrtpSession sender;
    cricket::SrtpSession receiver;
    ASSERT_TRUE(sender.SetSend(rtc::kSrtpAes128CmSha1_80, key.data(), key.size(), {}));
    ASSERT_TRUE(receiver.SetRecv(rtc::kSrtpAes128CmSha1_80, key.data(), key.size(), {}));

    // RTP version 2, payload type 111, sequence 1, timestamp 160, SSRC 0x11223344, then the payload.
    const std::vector<std::uint8_t> plain = {0x80, 0x6f, 0x00, 0x01, 0x00, 0x00, 0x00, 0xa0, 0x11,
                                             0x22, 0x33, 0x44, 'v',  'o',  'i',  'c',  'e'};
    std::vector<std::uint8_t> packet = plain;
    // Protection works in place and appends an authentication tag, so the buffer needs spare room:
    // 17 bytes of packet plus 64. With the 80-bit tag the length becomes 17 + 10 = 27.
    packet.resize(plain.size() + 64);
    int length = 0;
    ASSERT_TRUE(sender.ProtectRtp(packet.data(), int(plain.size()), int(packet.size()), &length));
    EXPECT_GT(length, int(plain.size()));
    // The first 12 bytes are the RTP header, which SRTP leaves readable. Only the five payload
    // bytes at 12 to 16 are encrypted, so only they are compared.
    EXPECT_NE(std::vector<std::uint8_t>(packet.begin() + 12, packet.begin() + 17),
              std::vector<std::uint8_t>(plain.begin() + 12, plain.end()));
    int restoredLength = 0;
    ASSERT_TRUE(receiver.UnprotectRtp(packet.data(), length, &restoredLength));
    // The buffer still has its spare 64 bytes; it is cut to the restored length so that the
    // comparison covers the length as well as the content.
    packet.resize(std::size_t(restoredLength));
    EXPECT_EQ(packet, plain);
}

// Statistics reach the engines as JSON values of each member's own type; a number with no JSON form
// (not finite) is null, and a member without a value is left out.
TEST(WebRtcStatsConversion, EveryMemberTypeKeepsItsValue)
{
    auto report = ::webrtc::RTCStatsReport::Create(int64_t(5000));
    // The entry has its own time of 4000, unlike the report's 5000, so the check below shows which
    // of the two is kept.
    auto inbound = std::make_unique<::webrtc::RTCInboundRTPStreamStats>("IT01A1", 4000);
    inbound->track_identifier = "audio-1";
    // The count of lost packets is signed, because duplicates can bring it below zero.
    inbound->packets_lost = -3;
    inbound->packets_received = 42u;
    // 2 to the power of 40 does not fit 32 bits, so a conversion through int would show.
    inbound->bytes_received = uint64_t(1) << 40;
    inbound->header_bytes_received = std::numeric_limits<uint64_t>::max();
    inbound->audio_level = 0.25;
    inbound->jitter = std::numeric_limits<double>::quiet_NaN();
    report->AddStats(std::move(inbound));
    auto outbound = std::make_unique<::webrtc::RTCOutboundRTPStreamStats>("OT01V1", 4000);
    outbound->active = true;
    outbound->quality_limitation_durations = std::map<std::string, double>{{"cpu", 1.5}, {"none", 8.0}};
    report->AddStats(std::move(outbound));
    auto stream = std::make_unique<::webrtc::RTCMediaStreamStats>("S1", 4000);
    stream->track_ids = std::vector<std::string>{"a", "b"};
    report->AddStats(std::move(stream));

    const velmora::webrtc::StatsReport converted = toStatsReport(*report);
    const auto entryOf = [&converted](const char *id) {
        const auto it = std::find_if(converted.begin(), converted.end(),
                                     [id](const auto &entry) { return entry.id == QLatin1String(id); });
        // EXPECT rather than ASSERT, since a fatal assertion cannot be used in a lambda that
        // returns a value. A missing entry is reported and replaced by an empty one, so the end
        // iterator is never dereferenced.
        EXPECT_NE(it, converted.end()) << id;
        return it == converted.end() ? velmora::webrtc::StatsEntry{} : *it;
    };
    const velmora::webrtc::StatsEntry in = entryOf("IT01A1");
    EXPECT_EQ(in.type, u"inbound-rtp");
    EXPECT_EQ(in.timestampUs, 4000);
    EXPECT_EQ(in.values.value(u"trackIdentifier").toString(), u"audio-1");
    EXPECT_EQ(in.values.value(u"packetsLost").toInteger(), -3);
    EXPECT_EQ(in.values.value(u"packetsReceived").toInteger(), 42);
    EXPECT_EQ(in.values.value(u"bytesReceived").toInteger(), qint64(1) << 40);
    // The largest unsigned 64-bit value has no signed 64-bit form, so it is compared as a double,
    // rounded to 2 to the power of 64 on both sides.
    EXPECT_DOUBLE_EQ(in.values.value(u"headerBytesReceived").toDouble(), double(std::numeric_limits<uint64_t>::max()));
    // The fallback of -1 could not be a real level, so a missing member would not pass for a
    // value.
    EXPECT_DOUBLE_EQ(in.number(QStringLiteral("audioLevel"), -1), 0.25);
    // Null and absent are different here: a missing key reads as undefined, for which isNull is
    // false. The key must exist and hold null, while the member that was never set must have no
    // key.
    EXPECT_TRUE(in.values.contains(u"jitter"));
    EXPECT_TRUE(in.values.value(u"jitter").isNull());
    EXPECT_FALSE(in.values.contains(u"totalAudioEnergy"));

    const velmora::webrtc::StatsEntry out = entryOf("OT01V1");
    EXPECT_EQ(out.values.value(u"active"), QJsonValue(true));
    EXPECT_EQ(out.values.value(u"qualityLimitationDurations").toObject(), (QJsonObject{{"cpu", 1.5}, {"none", 8.0}}));
    EXPECT_EQ(entryOf("S1").values.value(u"trackIds").toArray(), (QJsonArray{"a", "b"}));
}

// The one mechanism for libraries opened on first use: a library that cannot be opened is a typed error,
// the same on every later call, and its functions resolve to nothing instead of stopping the process.
TEST(WebRtcDeferredLibrary, ALibraryThatCannotBeOpenedIsATypedErrorEveryTime)
{
    DeferredLibrary missing("libvelmora-no-such-library.so.1");
    // The second round checks that a failed attempt leaves nothing behind that would make a later
    // call succeed or fail differently.
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            missing.open();
            ADD_FAILURE() << "opened a library that does not exist";
        } catch (const LibraryUnavailable &e) {
            EXPECT_EQ(e.code(), QLatin1String(LibraryUnavailable::kCode));
            EXPECT_TRUE(e.message().contains(QLatin1String("libvelmora-no-such-library.so.1")))
                << qPrintable(e.message());
        }
    }
    // Resolving a function after the failed open gives a null pointer and throws nothing, so a
    // caller has to test the pointer before calling through it.
    EXPECT_EQ(missing.resolve<void()>("avcodec_find_decoder"), nullptr);
}

} // namespace
} // namespace velmora::plugins
