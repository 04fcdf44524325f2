// The WebRTC plug-in on a machine from which libavcodec was removed after the build: ctest runs this in a
// mount namespace where every installed libavcodec is an empty file (support/without_library.sh).

#include "core/log/log.h"
#include "core/platform/platform_exception.h"
#include "plugins/webrtc/deferred_libavcodec.h"
#include "plugins/webrtc/deferred_library.h"
#include "plugins/webrtc/media_settings.h"
#include "plugins/webrtc/webrtc_engine.h"
#include "plugins/webrtc/webrtc_service.h"

#include <modules/audio_device/include/test_audio_device.h>

#include "support/wait_for.h"

#include <QJsonObject>
#include <QStringList>

#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/error.h>
#include <libavutil/frame.h>
}

#include <cerrno>

namespace velmora::plugins {
namespace {

TEST(WebRtcWithoutLibavcodec, OpeningItIsATypedErrorThatNamesTheLibrary)
{
    try {
        openLibavcodec();
        FAIL() << "libavcodec opened; is it hidden?";
    } catch (const LibraryUnavailable &e) {
        EXPECT_EQ(e.code(), QLatin1String(LibraryUnavailable::kCode));
        EXPECT_TRUE(e.message().contains(QLatin1String("libavcodec.so." AV_STRINGIFY(LIBAVCODEC_VERSION_MAJOR))))
            << qPrintable(e.message());
    }
}

// What libwebrtc's H.264 decoder would call answers as a libavcodec without the codec, instead of
// stopping the process.
TEST(WebRtcWithoutLibavcodec, ItsEntryPointsAnswerWithErrors)
{
    EXPECT_EQ(avcodec_find_decoder(AV_CODEC_ID_H264), nullptr);
    EXPECT_EQ(avcodec_alloc_context3(nullptr), nullptr);
    EXPECT_EQ(avcodec_open2(nullptr, nullptr, nullptr), AVERROR(ENOSYS));
    EXPECT_EQ(avcodec_send_packet(nullptr, nullptr), AVERROR(ENOSYS));
    EXPECT_EQ(avcodec_receive_frame(nullptr, nullptr), AVERROR(ENOSYS));
    EXPECT_EQ(av_packet_alloc(), nullptr);
    EXPECT_EQ(av_frame_alloc(), nullptr);
    AVCodecContext *context = nullptr;
    avcodec_free_context(&context);
    AVFrame *frame = nullptr;
    av_frame_free(&frame);
}

// The engine still comes up, says once why it offers no H.264, and a local track switches as usual.
TEST(WebRtcWithoutLibavcodec, TheEngineComesUpWithoutH264AndSaysSo)
{
    QStringList lines;
    log::setSink([&lines](const QString &line) { lines.append(line); });
    WebRtcService service(nullptr, [] {
        return std::make_shared<WebRtcEngine>(MediaSettings::synthetic(), [](webrtc::TaskQueueFactory *taskQueueFactory) {
            return webrtc::TestAudioDeviceModule::Create(
                taskQueueFactory, webrtc::TestAudioDeviceModule::CreatePulsedNoiseCapturer(1000, 48000),
                webrtc::TestAudioDeviceModule::CreateDiscardRenderer(48000));
        });
    });
    WebRtcEngine &engine = service.engine();
    log::setSink({});
    ASSERT_NE(engine.factory(), nullptr);
    const QStringList unavailable = lines.filter(QStringLiteral("[webrtc] h264DecodingUnavailable"));
    ASSERT_EQ(unavailable.size(), 1) << qPrintable(lines.join(u'\n'));
    EXPECT_TRUE(unavailable.front().contains(QLatin1String("libavcodec.so."))) << qPrintable(unavailable.front());

    const auto stream = velmora::testing::waitFor(service.getUserMedia({{"audio", true}}));
    const auto track = stream->audioTracks().front();
    velmora::testing::waitFor(service.mediaStreamTrackSetEnable(track->id(), false, QString()));
    EXPECT_FALSE(track->enabled());
}

} // namespace
} // namespace velmora::plugins
