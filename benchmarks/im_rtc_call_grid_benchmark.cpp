// A group video call page with nine remote 320x240 streams at 15 frames per second (test patterns fed
// into the scripted tracks of the fake WebRTC plug-in, so no decoding is counted: the nine streams'
// decoding is velmora_webrtc_media_benchmark's): for 10 s, after each round of frames, the time to paint
// the whole page (a synchronous repaint of the 414x736 page, every tile included); prints the median, the
// 99th percentile and the slowest, and this process's CPU time per second of video.
// Run with QT_QPA_PLATFORM=offscreen; it starts tools/testservice as the tests do.

#include "percentile.h"
#include "process_usage.h"

#include "features/im/application/calls/rtc_call_test_suite.h"
#include "features/im/rtc_call/call_test_pattern.h"

#include "features/im/rtc_call/im_rtc_call_group_layer.h"
#include "features/im/rtc_call/im_rtc_call_page.h"

#include "core/webrtc/video_renderer.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <sys/resource.h>

#include <cstdio>

using namespace velmora;
using namespace velmora::testing;
using velmora::benchmarks::percentile;
using velmora::benchmarks::cpuSeconds;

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

    std::vector<double> paintMs;
    QElapsedTimer wall;
    wall.start();
    const double cpuStart = cpuSeconds();
    for (int round = 0; round < kFps * kSeconds; ++round) {
        for (int stream = 0; stream < kStreams; ++stream)
            tracks[std::size_t(stream)]->pushFrame(frames[std::size_t(stream)][std::size_t(round % kFps)]);
        QCoreApplication::processEvents();
        QElapsedTimer paint;
        paint.start();
        page->repaint();
        paintMs.push_back(double(paint.nsecsElapsed()) / 1e6);
        const qint64 due = qint64(round + 1) * 1000 / kFps;
        if (const qint64 wait = due - wall.elapsed(); wait > 0) {
            // Idle until the next round, as a client between frames.
            QEventLoop idle;
            QTimer::singleShot(std::chrono::milliseconds(wait), &idle, &QEventLoop::quit);
            idle.exec();
        }
    }
    const double seconds = double(wall.nsecsElapsed()) / 1e9;
    const double cpu = cpuSeconds() - cpuStart;
    quint64 shown = 0;
    for (webrtc::VideoRenderer *tile : layer->tiles())
        shown += tile->framesShown();

    std::printf("call grid: %d streams of 320x240 at %d fps for %.1f s, %llu frames shown\n", kStreams, kFps, seconds,
                static_cast<unsigned long long>(shown));
    std::printf("page paint: median %.2f ms, p99 %.2f ms, slowest %.2f ms (target p99 < 8 ms)\n",
                percentile(paintMs, 0.5), percentile(paintMs, 0.99), percentile(paintMs, 1.0));
    std::printf("client CPU: %.3f s per second of video\n", cpu / seconds);
}

} // namespace
