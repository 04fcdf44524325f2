// Pictures of the call screen under Xvfb, with test patterns as the videos: a one-to-one video call (also
// with its chat open) and a group call of four. They are written beside the test program (rtc_call_screenshots/) and checked to
// show the patterns where the layout puts them; docs/screenshots/rtc_call holds the committed copies.

#include "features/im/call_screen/im_rtc_call_page.h"

#include "../application/call_engine/rtc_call_test_suite.h"
#include "call_test_pattern.h"

#include "features/im/call_screen/im_rtc_call_group_layer.h"

#include "core/webrtc/video_renderer.h"

#include "design_system/components/styled_label.h"

#include <QCoreApplication>
#include <QDir>
#include <QTest>

using namespace velmora;
using namespace velmora::testing;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

class ImRtcCallScreenshotsTest : public RtcCallSuite
{
protected:
    void openPage(im::ImRtcCallRouteArgs args)
    {
        page = std::make_unique<im::ImRtcCallPage>(container(), std::move(args));
        page->resize(414, 736);
        page->show();
        engine = page->engine();
        finished = std::make_unique<QSignalSpy>(engine.get(), &im::ImRtcCallEngine::hangUpFinished);
        ASSERT_TRUE(eventually([&] { return !sockets.sockets.empty() && socket().sentTypes().contains(u"offer"_s); }));
    }

    // Feeds a pattern into every video track the fake handed out (the local camera's included), until
    // every renderer of the page has painted one.
    void feedPatterns()
    {
        int variant = 0;
        for (const auto &track : webRtc.tracks) {
            if (track->kind() == webrtc::MediaKind::video)
                track->pushFrame(callTestPattern(320, 240, 12, variant++));
        }
        ASSERT_TRUE(eventually([&] {
            for (auto *renderer : page->findChildren<webrtc::VideoRenderer *>()) {
                if (renderer->isVisible() && renderer->stream() && renderer->framesShown() == 0)
                    return false;
            }
            return true;
        }));
    }

    QImage save(const QString &name)
    {
        QCoreApplication::processEvents();
        const QImage picture = page->grab().toImage();
        const QDir folder(QCoreApplication::applicationDirPath() + u"/rtc_call_screenshots"_s);
        QDir().mkpath(folder.path());
        EXPECT_TRUE(picture.save(folder.filePath(name)));
        return picture;
    }

    void TearDown() override
    {
        page.reset();
        RtcCallSuite::TearDown();
    }

    std::unique_ptr<im::ImRtcCallPage> page;
};

TEST_F(ImRtcCallScreenshotsTest, AOneToOneVideoCall)
{
    im::ImRtcCallRouteArgs args = callArgs(true, true);
    args.title = u"Bob Chen"_s;
    openPage(args);
    answer();
    pc().setConnectionState(webrtc::PeerConnectionState::connected);
    pc().emitTrack(webrtc::MediaKind::audio, {u"591u1002"_s}, u"0"_s);
    pc().emitTrack(webrtc::MediaKind::video, {u"591u1002"_s}, u"1"_s);
    ASSERT_TRUE(eventually([&] { return !engine->localVideoIsMain(); }));
    clock.advance(83s);
    feedPatterns();
    const QImage picture = save(u"one_to_one_video_call.png"_s);
    // The remote pattern fills the screen and the local one sits in the box at the upper right: both
    // show their quadrants' full colours.
    EXPECT_GT(picture.pixelColor(60, 200).saturation(), 150);
    EXPECT_GT(picture.pixelColor(414 - 14 - 20, 52 + 30).saturation(), 150);
}

TEST_F(ImRtcCallScreenshotsTest, AOneToOneVideoCallWithItsChatOpen)
{
    velmora::testing::waitFor(service->sendImMessageAs(kBob.id, kAliceBobChat, u"能听到吗？"_s));
    velmora::testing::waitFor(service->sendImMessageAs(kAlice.id, kAliceBobChat, u"可以，画面也很清楚"_s));
    im::ImRtcCallRouteArgs args = callArgs(true, true);
    args.title = u"Bob Chen"_s;
    openPage(args);
    answer();
    pc().setConnectionState(webrtc::PeerConnectionState::connected);
    pc().emitTrack(webrtc::MediaKind::video, {u"591u1002"_s}, u"1"_s);
    ASSERT_TRUE(eventually([&] { return !engine->localVideoIsMain(); }));
    clock.advance(41s);
    feedPatterns();
    auto *button = page->findChild<QWidget *>(u"imRtcChatButton"_s);
    ASSERT_TRUE(button);
    QTest::mouseClick(button, Qt::LeftButton);
    ASSERT_TRUE(eventually([&] { return page->findChildren<design::StyledLabel *>(u"imRtcChatLine"_s).size() >= 2; }));
    const QImage picture = save(u"one_to_one_video_call_chat.png"_s);
    // The white lines stand on the panel's dark card, not on a light list background.
    auto *list = page->findChild<QWidget *>(u"imRtcChatList"_s);
    const QColor behindTheList = picture.pixelColor(list->mapTo(page.get(), QPoint(4, 4)));
    EXPECT_LT(behindTheList.lightness(), 90) << behindTheList.name().toStdString();
}

TEST_F(ImRtcCallScreenshotsTest, AGroupCallOfFour)
{
    im::ImRtcCallRouteArgs args = callArgs(true, true, true);
    args.conversationId = kProductGroup;
    args.title = u"Product"_s;
    openPage(args);
    answer();
    pc().setConnectionState(webrtc::PeerConnectionState::connected);
    for (int member = 0; member < 3; ++member)
        pc().emitTrack(webrtc::MediaKind::video, {QStringLiteral("591u%1").arg(1002 + member)}, QString::number(member));
    auto *layer = page->findChild<im::RtcCallGroupLayer *>();
    ASSERT_TRUE(eventually([&] { return layer->tiles().size() == 3; }));
    clock.advance(154s);
    feedPatterns();
    const QImage picture = save(u"group_call_of_four.png"_s);
    // Two columns of square tiles, each showing its member's pattern.
    EXPECT_EQ(layer->columns(), 2);
    for (webrtc::VideoRenderer *tile : layer->tiles()) {
        const QPoint centre = tile->mapTo(page.get(), QPoint(tile->width() / 4, tile->height() / 4));
        EXPECT_GT(picture.pixelColor(centre).saturation(), 150) << tile->stream()->id().toStdString();
    }
}

} // namespace
