// The pre-join's preview on the WebRTC plug-in itself, with the synthetic camera of
// VELMORA_CAMERA=test-pattern: its frames show in the card, mirrored, and closing the page ends the
// capture's track.

#include "meeting_lobby_fixture.h"

#include "features/meeting/lobby/meeting_prejoin_page.h"
#include "features/meeting/lobby/meeting_prejoin_preview.h"

#include "core/platform/platform_providers.h"
#include "core/webrtc/video_renderer.h"
#include "plugins/webrtc/webrtc_service.h"

using namespace Qt::StringLiterals;
namespace vt = velmora::testing;

namespace velmora::meeting {
namespace {

class MeetingPrejoinCameraTest : public MeetingLobbyFixture
{
protected:
    plugins::WebRtcService webRtc; // the devices the environment names
};

TEST_F(MeetingPrejoinCameraTest, TheSyntheticCameraShowsMirroredUntilThePageCloses)
{
    ASSERT_EQ(qEnvironmentVariable("VELMORA_CAMERA"), u"test-pattern"_s);
    const MeetingRoom room = createRoom(vt::kBob, std::nullopt);
    vt::ScreensOptions options = signedIn();
    options.configure = [this](state::ProviderContainer &container) {
        container.overrideWith(platform::webRtcPluginProvider,
                               state::Provider<platform::WebRtcPlugin *>(
                                   [plugin = &webRtc](state::Ref) -> platform::WebRtcPlugin * { return plugin; }));
    };
    vt::ScreensHarness h(*service, options);
    openAt(h, u"/meeting/prejoin?roomId=%1&mode=video&code=%2"_s.arg(room.id).arg(room.roomCode));
    ASSERT_TRUE(h.waitForRoute(u"meetingPrejoin"_s));
    auto *page = h.pageAs<MeetingPrejoinPage>();
    ASSERT_NE(page, nullptr);
    webrtc::VideoRenderer *renderer = page->preview()->renderer();
    ASSERT_TRUE(QTest::qWaitFor([&] { return renderer->framesShown() >= 3; }, 10000))
        << "frames shown: " << renderer->framesShown();
    EXPECT_TRUE(page->preview()->showsCamera());

    // The pattern's top-right quadrant is green; mirrored, it shows on the left.
    const QImage shown = renderer->grab().toImage();
    const QColor left = shown.pixelColor(shown.width() / 4, shown.height() / 4);
    const QColor right = shown.pixelColor(shown.width() * 3 / 4, shown.height() / 4);
    EXPECT_GT(left.green(), 120) << left.name().toStdString();
    EXPECT_LT(left.red(), 120) << left.name().toStdString();
    EXPECT_GT(right.red(), 160) << right.name().toStdString();

    const webrtc::MediaStreamPtr stream = renderer->stream();
    ASSERT_TRUE(stream && !stream->tracks().empty());
    h.router().pop();
    ASSERT_TRUE(h.waitForRoute(u"home"_s));
    for (const webrtc::MediaStreamTrackPtr &track : stream->tracks())
        EXPECT_TRUE(track->ended()) << "the camera is off once the page has closed";
}

} // namespace
} // namespace velmora::meeting
