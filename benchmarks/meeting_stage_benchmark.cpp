// The in-meeting page's gallery with 9 and with 25 remote 320x240 streams at 15 frames per second (test
// patterns fed into the scripted tracks of a scripted meeting peer, so no decoding is counted: the
// streams' decoding is velmora_meeting_bots_benchmark's): for 10 s, after each round of frames, the time to
// paint the whole page (a synchronous repaint of the 1280x800 page, every tile in view included); prints
// the tiles in view, the median, the 99th percentile and the slowest paint, and this process's CPU time
// per second of video. Run with QT_QPA_PLATFORM=offscreen; it starts tools/testservice as the tests do.

#include "percentile.h"
#include "video_paint_rounds.h"

#include "features/im/rtc_call/call_test_pattern.h"
#include "features/meeting/in_call/meeting_in_call_fixture.h"
#include "features/meeting/in_call/stage/meeting_in_call_stage.h"
#include "features/meeting/in_call/stage/meeting_stage_panes.h"
#include "features/meeting/in_call/stage/meeting_tile_scroller.h"
#include "features/meeting/in_call/stage/meeting_video_stage.h"

#include "core/webrtc/video_renderer.h"

#include <cstdio>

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
    void run(int streams)
    {
        vt::ScreensHarness h(*service, withScriptedPeers());
        h.entry->resize(1280, 800);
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

        const VideoPaintRounds rounds = runVideoPaintRounds(*page, kFps, kSeconds, [&](int round) {
            for (int stream = 0; stream < streams; ++stream)
                tracks[std::size_t(stream)]->pushFrame(frames[std::size_t(stream)][std::size_t(round % kFps)]);
        });
        const int inView = int(page->stage().videoStage()->gallery()->grid()->shownTiles().size());

        std::printf("meeting gallery: %d streams of 320x240 at %d fps for %.1f s on a 1280x800 page, %d of %d tiles "
                    "in view\n",
                    streams, kFps, rounds.seconds, inView, streams + 1);
        std::printf("page paint: median %.2f ms, p99 %.2f ms, slowest %.2f ms (target p99 < 8 ms)\n",
                    percentile(rounds.paintMs, 0.5), percentile(rounds.paintMs, 0.99),
                    percentile(rounds.paintMs, 1.0));
        std::printf("client CPU: %.3f s per second of video\n", rounds.cpuSeconds / rounds.seconds);
    }
};

TEST_F(MeetingStageBenchmark, NineStreams)
{
    run(9);
}

TEST_F(MeetingStageBenchmark, TwentyFiveStreams)
{
    run(25);
}

} // namespace
