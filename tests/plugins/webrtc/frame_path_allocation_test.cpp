// A steady video call over loopback on the synthetic camera, its pictures shown as a call shows them (the
// other side's in a rounded tile, the own camera mirrored): once their sizes are steady, a frame allocates
// no memory of a picture's size anywhere on its way, from the camera through the library and the
// renderers to the screen (only the library's pools may take a buffer more now and then). A program of its
// own: it counts the process's allocations.

#include "core/webrtc/video_renderer.h"
#include "plugins/webrtc/media_settings.h"
#include "plugins/webrtc/webrtc_engine.h"
#include "plugins/webrtc/webrtc_service.h"
#include "support/allocation_count.h"
#include "support/wait_for.h"
#include "webrtc/loopback_pair.h"

#include <QJsonObject>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

namespace velmora::plugins {
namespace {

namespace api = velmora::webrtc;

constexpr int kMediaWaitMs = 10000;
// Every picture on the way is 75 KiB or more (the 160x120 tile in RGB, the camera's and the decoder's
// 320x240 frames in I420); what the library allocates per packet and per encoded frame of this size, a key
// frame asked for again on a loaded machine included, is smaller.
constexpr std::size_t kPictureSized = 64 * 1024;

TEST(FramePathAllocation, AFrameOfASteadyCallAllocatesNoPicture)
{
    if (!testing::AllocationCount::available())
        GTEST_SKIP() << "allocations are not counted under the sanitizers";
    WebRtcService service(nullptr, [] { return std::make_shared<WebRtcEngine>(MediaSettings::synthetic()); });
    testing::LoopbackPair pair(service);
    const api::MediaStreamPtr local = testing::waitFor(service.getUserMedia(
        {{"audio", false}, {"video", QJsonObject{{"width", QJsonObject{{"ideal", 320}}}, {"height", QJsonObject{{"ideal", 240}}}}}}));
    pair.caller->addTrack(local->videoTracks().front(), {QStringLiteral("591u42")});
    testing::waitFor(pair.negotiate());
    ASSERT_TRUE(QTest::qWaitFor([&] { return pair.connected() && !pair.calleeTracks.empty(); }, kMediaWaitMs));

    QWidget window;
    window.resize(400, 300);
    api::VideoRenderer remote(&window);
    remote.setGeometry(0, 0, 160, 120);
    remote.setObjectFit(api::VideoRenderer::ObjectFit::cover);
    remote.setCornerRadius(8);
    remote.setStream(pair.calleeTracks.front().streams.front());
    api::VideoRenderer own(&window);
    own.setGeometry(200, 0, 200, 300);
    own.setMirrored(true);
    own.setStream(local);
    window.show();
    // Steady: the decoder's and the camera's buffers in rotation, every picture at its size.
    ASSERT_TRUE(QTest::qWaitFor([&] { return remote.framesShown() >= 30 && own.framesShown() >= 30; }, kMediaWaitMs))
        << remote.framesShown() << " and " << own.framesShown() << " frames shown";

    const quint64 from = remote.framesShown();
    std::size_t allocations = 0;
    std::vector<std::size_t> sizes;
    {
        const testing::AllocationCount count(kPictureSized);
        ASSERT_TRUE(QTest::qWaitFor([&] { return remote.framesShown() >= from + 100; }, kMediaWaitMs));
        allocations = count.allocations();
        sizes = count.firstSizes();
    }
    // The library's buffer pools grow by a buffer or two when a loaded machine keeps frames waiting longer
    // than before; a path that makes a picture per frame makes a hundred or more.
    EXPECT_LT(allocations, 10u) << "blocks of " << kPictureSized << " bytes or more allocated over 100 frames, the first "
                                << ::testing::PrintToString(sizes) << " bytes";
    EXPECT_GE(own.framesShown(), 100u) << "the own camera was shown meanwhile";
}

} // namespace
} // namespace velmora::plugins
