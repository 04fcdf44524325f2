// The call page shows what its engine holds and hands the end button and its own end to it.

#include "features/im/rtc_call/im_rtc_call_page.h"

#include "../application/calls/rtc_call_test_suite.h"

#include "core/webrtc/video_renderer.h"
#include "design_system/components/theme_button.h"

#include "design_system/components/styled_label.h"

using namespace velmora;
using namespace velmora::testing;

namespace {

// Runs the real call page on the suite's container, with fake sockets, a fake peer connection and
// a clock the test moves by hand. openPage shows the page and waits for its offer; the tests then
// answer, emit remote tracks and compare the page's labels and renderers with its engine. The
// engine and its two signal spies are kept apart from the page, so hanging up can still be
// followed after the page is destroyed.
class ImRtcCallPageTest : public RtcCallSuite
{
protected:
    // Shows a page for the call and waits until it has offered.
    void openPage(im::ImRtcCallRouteArgs args)
    {
        page = std::make_unique<im::ImRtcCallPage>(container(), std::move(args));
        page->resize(360, 640);
        page->show();
        engine = page->engine();
        // Both spies are attached before the wait below, so signals sent while the call is being
        // set up are counted too.
        leaves = std::make_unique<QSignalSpy>(engine.get(), &im::ImRtcCallEngine::leaveRequested);
        finished = std::make_unique<QSignalSpy>(engine.get(), &im::ImRtcCallEngine::hangUpFinished);
        // The check for an empty list comes first because socket() needs a socket to exist.
        ASSERT_TRUE(eventually([&] { return !sockets.sockets.empty() && socket().sentTypes().contains(u"offer"_qs); }));
    }

    // Looks a child up by object name and gives null when the page has none of that name and type,
    // so these names have to stay in step with the page's.
    template<typename T>
    T *child(const char *name) const
    {
        return page->findChild<T *>(QString::fromLatin1(name));
    }
    QString status() const { return child<design::StyledLabel>("imRtcCallStatus")->text(); }

    void TearDown() override
    {
        // The page was built on the suite's container, so it goes before the suite is torn down.
        // After a test that already reset it, this does nothing.
        page.reset();
        RtcCallSuite::TearDown();
    }

    std::unique_ptr<im::ImRtcCallPage> page;
};

TEST_F(ImRtcCallPageTest, ShowsTheCallAsItGoesAndTheEndButtonEndsIt)
{
    openPage(callArgs());
    EXPECT_EQ(status(), u"正在呼叫 0:00"_qs);
    EXPECT_EQ(child<webrtc::VideoRenderer>("imRtcCallLocalVideo")->stream(), engine->localStream());

    answer();
    const auto track = pc().emitTrack(webrtc::MediaKind::video, {u"591u1002"_qs}, u"1"_qs);
    ASSERT_TRUE(eventually([&] { return status().startsWith(u"通话中"); }));
    EXPECT_EQ(child<webrtc::VideoRenderer>("imRtcCallRemoteVideo")->stream(), track.streams.front());
    // 65 seconds show as 1:05, and the same 65 must turn up in the call log below. The label is
    // read without waiting, so it has to follow the clock at once.
    clock.advance(std::chrono::seconds(65));
    EXPECT_EQ(status(), u"通话中 1:05"_qs);

    child<design::ThemeButton>("imRtcCallHangUp")->click();
    // The text and the disabled button are checked before waiting for the hang-up: the page must
    // react within the click itself.
    EXPECT_EQ(status(), u"通话已结束"_qs);
    EXPECT_FALSE(child<design::ThemeButton>("imRtcCallHangUp")->isEnabled());
    waitUntilHungUp();
    EXPECT_EQ(leaves->count(), 1);
    EXPECT_EQ(child<webrtc::VideoRenderer>("imRtcCallRemoteVideo")->stream(), nullptr);
    ASSERT_EQ(callLogs().size(), 1);
    EXPECT_EQ(callLogs()[0].value(u"s"_qs).toInt(), 65);
}

TEST_F(ImRtcCallPageTest, TheRemotePictureShowsAVideoTrackThatJoinsItsStreamAfterTheAudio)
{
    openPage(callArgs(false, true));
    answer();
    // Audio alone starts the remote media, so the renderer first gets a stream without video; the
    // video track then joins under the same stream id.
    pc().emitTrack(webrtc::MediaKind::audio, {u"591u1001"_qs}, u"0"_qs);
    ASSERT_TRUE(eventually([&] { return engine->remoteMediaStarted(); }));
    const auto video = pc().emitTrack(webrtc::MediaKind::video, {u"591u1001"_qs}, u"1"_qs);
    auto *remote = child<webrtc::VideoRenderer>("imRtcCallRemoteVideo");
    auto *track = static_cast<FakeMediaStreamTrack *>(video.track.get());
    // The renderer attached again once the stream had its video: it now takes the video's frames.
    ASSERT_TRUE(eventually([&] { return track->sinkCount() == 1; }));
    QImage frame(64, 48, QImage::Format_RGB32);
    frame.fill(Qt::red);
    // Pushed only once a sink is attached, as an earlier frame would have had no renderer to take
    // it.
    track->pushFrame(frame);
    ASSERT_TRUE(eventually([&] { return remote->framesShown() >= 1; }));
    EXPECT_EQ(remote->videoWidth(), 64);
}

TEST_F(ImRtcCallPageTest, AGroupCallShowsATilePerRemoteVideo)
{
    openPage(callArgs(true, true, true));
    answer();
    for (int member = 0; member < 3; ++member)
        pc().emitTrack(webrtc::MediaKind::video, {QStringLiteral("591u%1").arg(1002 + member)}, QString::number(member));
    ASSERT_TRUE(eventually([&] { return page->findChildren<webrtc::VideoRenderer *>(u"imRtcCallGroupTile"_qs).size() == 3; }));
    const auto tiles = page->findChildren<webrtc::VideoRenderer *>(u"imRtcCallGroupTile"_qs);
    // Tiles are matched by index, so they must stand in the order their tracks arrived: 591u1002,
    // 591u1003, 591u1004.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(tiles[i]->stream()->id(), QStringLiteral("591u%1").arg(1002 + i));
}

TEST_F(ImRtcCallPageTest, ClosingThePageHangsUpAfterItIsGone)
{
    openPage(callArgs(false, false));
    page.reset();
    waitUntilHungUp();
    // With the page gone there is nothing left to leave, yet the bye and the log must still be
    // sent.
    EXPECT_EQ(leaves->count(), 0);
    EXPECT_EQ(byeSignals().size(), 1);
    ASSERT_EQ(callLogs().size(), 1);
    EXPECT_EQ(callLogs()[0].value(u"e"_qs).toString(), u"hangup"_qs);
}

} // namespace
