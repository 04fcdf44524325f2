// A group video call page with nine remote 320x240 streams at 15 frames per second (test patterns fed
// into the scripted tracks of the fake WebRTC plug-in, so no decoding is counted: the nine streams'
// decoding is velmora_webrtc_media_benchmark's): for 10 s, after each round of frames, the time to paint
// the whole page (a synchronous repaint of the 414x736 page, every tile included); prints the median, the
// 99th percentile and the slowest, and this process's CPU time per second of video.
// Run with QT_QPA_PLATFORM=offscreen; it starts tools/testservice as the tests do.

#include "figure.h"
#include "percentile.h"
#include "video_paint_rounds.h"

#include "features/im/application/call_engine/rtc_call_test_suite.h"
#include "features/im/call_screen/call_test_pattern.h"

#include "features/im/call_screen/im_rtc_call_group_layer.h"
#include "features/im/call_screen/im_rtc_call_page.h"

#include "core/webrtc/video_renderer.h"

#include <cstdio>

using namespace velmora;
using namespace velmora::testing;
using velmora::benchmarks::percentile;
using velmora::benchmarks::runVideoPaintRounds;
using velmora::benchmarks::VideoPaintRounds;

namespace {

constexpr int kStreams = 9;
constexpr int kFps = 15;
constexpr int kSeconds = 10;

class ImRtcCallGridBenchmark : public RtcCallSuite
{
protected:
    void TearDown() override
    {
        page.reset();
        RtcCallSuite::TearDown();
    }
    std::unique_ptr<im::ImRtcCallPage> page;
};

TEST_F(ImRtcCallGridBenchmark, NineStreams)
{
    im::ImRtcCallRouteArgs args = callArgs(true, true, true);
    args.conversationId = kProductGroup;
    page = std::make_unique<im::ImRtcCallPage>(container(), args);
    page->resize(414, 736);
    page->show();
    engine = page->engine();
    finished = std::make_unique<QSignalSpy>(engine.get(), &im::ImRtcCallEngine::hangUpFinished);
    ASSERT_TRUE(eventually([&] { return !sockets.sockets.empty() && socket().sentTypes().contains(u"offer"_qs); }));
    answer();
    std::vector<std::shared_ptr<FakeMediaStreamTrack>> tracks;
    for (int member = 0; member < kStreams; ++member) {
        const auto event = pc().emitTrack(webrtc::MediaKind::video, {QStringLiteral("591u%1").arg(2000 + member)},
                                          QString::number(member));
        tracks.push_back(std::static_pointer_cast<FakeMediaStreamTrack>(event.track));
    }
    auto *layer = page->findChild<im::RtcCallGroupLayer *>();
    ASSERT_TRUE(eventually([&] { return layer->tiles().size() == std::size_t(kStreams); }));

    // A second of frames per stream, made before measuring.
    std::vector<std::vector<QImage>> frames(kStreams);
    for (int stream = 0; stream < kStreams; ++stream) {
        for (int frame = 0; frame < kFps; ++frame)
            frames[std::size_t(stream)].push_back(callTestPattern(320, 240, frame, stream));
    }

    const VideoPaintRounds rounds = runVideoPaintRounds(
        kFps, kSeconds,
        [&](int round) {
            for (int stream = 0; stream < kStreams; ++stream)
                tracks[std::size_t(stream)]->pushFrame(frames[std::size_t(stream)][std::size_t(round % kFps)]);
        },
        [&] { page->repaint(); });
    quint64 shown = 0;
    for (webrtc::VideoRenderer *tile : layer->tiles())
        shown += tile->framesShown();

    std::printf("call grid: %d streams of 320x240 at %d fps for %.1f s, %llu frames shown\n", kStreams, kFps,
                rounds.seconds, static_cast<unsigned long long>(shown));
    std::printf("page paint: median %.2f ms, p99 %.2f ms, slowest %.2f ms (target p99 < 8 ms)\n",
                percentile(rounds.paintMs, 0.5), percentile(rounds.paintMs, 0.99), percentile(rounds.paintMs, 1.0));
    std::printf("client CPU: %.3f s per second of video\n", rounds.cpuSeconds / rounds.seconds);
    velmora::benchmarks::printFigure("call_grid.p99_ms", percentile(rounds.paintMs, 0.99));
    velmora::benchmarks::printFigure("call_grid.cpu_p99_ms", percentile(rounds.paintCpuMs, 0.99));
    velmora::benchmarks::printFigure("call_grid.cpu_cores", rounds.cpuSeconds / rounds.seconds);
}

} // namespace
