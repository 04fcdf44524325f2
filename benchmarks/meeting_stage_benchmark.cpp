// The in-meeting page's gallery with 9 and with 25 remote 320x240 streams at 15 frames per second, on the
// phone-sized window the client opens with (414x736) and on a 1280x800 one (test patterns fed into the
// scripted tracks of a scripted meeting peer, so no decoding is counted: the streams' decoding is
// velmora_meeting_bots_benchmark's). For 10 s, after each round of frames has landed (taken and scaled by
// the tiles in view), the time of the paint pass that shows them (the pending updates, as the event loop
// runs them); then for 10 s more the time of a synchronous repaint of the whole page. Prints the tiles in
// view, the median, the 99th percentile and the slowest of each, and this process's CPU time per second
// of video during the first. Run with QT_QPA_PLATFORM=offscreen; it starts tools/testservice as the tests
// do.

#include "figure.h"
#include "percentile.h"
#include "video_paint_rounds.h"

#include "features/im/call_screen/call_test_pattern.h"
#include "features/meeting/in_call/meeting_in_call_fixture.h"
#include "features/meeting/in_call/stage/meeting_in_call_stage.h"
#include "features/meeting/in_call/stage/meeting_stage_panes.h"
#include "features/meeting/in_call/stage/meeting_tile_scroller.h"
#include "features/meeting/in_call/stage/meeting_video_stage.h"

#include "core/webrtc/video_renderer.h"

#include <cstdio>
#include <string>

using namespace velmora;
using namespace velmora::meeting;
using velmora::benchmarks::percentile;
using velmora::benchmarks::runVideoPaintRounds;
using velmora::benchmarks::VideoPaintRounds;
namespace vt = velmora::testing;

namespace {

constexpr int kFps = 15;
constexpr int kSeconds = 10;

class MeetingStageBenchmark : public MeetingInCallFixture
{
protected:
    // `streams` remote streams on a page of `size`.
    void run(int streams, QSize size)
    {
        vt::ScreensHarness h(*service, withScriptedPeers());
        h.entry->resize(size);
        openConnected(h);
        vt::FakeRoomPeer &peer = *peers.back();
        std::vector<vt::FakeMediaStreamTrack *> tracks;
        for (int i = 0; i < streams; ++i) {
            const webrtc::MediaStreamPtr stream = vt::FakeRoomPeer::memberStream(3000 + i);
            peer.remotes.insert(3000 + i, stream);
            tracks.push_back(&vt::FakeRoomPeer::videoOf(stream));
        }
        peer.changed();
        auto *page = h.pageAs<MeetingInCallPage>();
        MeetingRoomController &controller = page->controller();
        ASSERT_TRUE(QTest::qWaitFor([&] { return controller.galleryRendererUserIds().size() == streams; }, 10000));

        // A second of frames per stream, made before measuring.
        std::vector<std::vector<QImage>> frames(static_cast<std::size_t>(streams));
        for (int stream = 0; stream < streams; ++stream) {
            for (int frame = 0; frame < kFps; ++frame)
                frames[std::size_t(stream)].push_back(vt::callTestPattern(320, 240, frame, stream));
        }
        const auto push = [&](int round) {
            for (int stream = 0; stream < streams; ++stream)
                tracks[std::size_t(stream)]->pushFrame(frames[std::size_t(stream)][std::size_t(round % kFps)]);
        };
        // The client's own paint of a round: the update pass that repaints what the new frames changed.
        const VideoPaintRounds updates =
            runVideoPaintRounds(kFps, kSeconds, push, [] { QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest); });
        // The whole page repainted at once after the frames landed, as the call grid benchmark measures.
        const VideoPaintRounds whole = runVideoPaintRounds(kFps, kSeconds, push, [&] { page->repaint(); });
        const int inView = int(page->stage().videoStage()->gallery()->grid()->shownTiles().size());

        std::printf("meeting gallery: %d streams of 320x240 at %d fps for 2 x %.1f s on a %dx%d page, %d of %d tiles "
                    "in view\n",
                    streams, kFps, updates.seconds, size.width(), size.height(), inView, streams + 1);
        const auto print = [](const char *what, const VideoPaintRounds &rounds) {
            std::printf("%s: median %.2f ms, p99 %.2f ms, slowest %.2f ms; CPU median %.2f ms, p99 %.2f ms\n", what,
                        percentile(rounds.paintMs, 0.5), percentile(rounds.paintMs, 0.99), percentile(rounds.paintMs, 1.0),
                        percentile(rounds.paintCpuMs, 0.5), percentile(rounds.paintCpuMs, 0.99));
        };
        print("paint pass of a round (target p99 < 8 ms)", updates);
        print("whole page repaint", whole);
        std::printf("client CPU: %.3f s per second of video\n", updates.cpuSeconds / updates.seconds);
        const std::string figure = "stage." + std::to_string(streams) + "_streams." + std::to_string(size.width()) + 'x'
                                   + std::to_string(size.height());
        benchmarks::printFigure((figure + ".p99_ms").c_str(), percentile(updates.paintMs, 0.99));
        benchmarks::printFigure((figure + ".cpu_p99_ms").c_str(), percentile(updates.paintCpuMs, 0.99));
    }
};

TEST_F(MeetingStageBenchmark, NineStreams)
{
    run(9, {414, 736});
    run(9, {1280, 800});
}

TEST_F(MeetingStageBenchmark, TwentyFiveStreams)
{
    run(25, {414, 736});
    run(25, {1280, 800});
}

} // namespace
