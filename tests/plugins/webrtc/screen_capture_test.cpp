// Screens on X11 through the WebRTC plug-in: ctest runs this with a private Xvfb display of 640x480.

#include "core/platform/platform_exception.h"
#include "core/webrtc/video_renderer.h"
#include "plugins/webrtc/media_settings.h"
#include "plugins/webrtc/webrtc_engine.h"
#include "plugins/webrtc/webrtc_service.h"
#include "support/wait_for.h"

#include <QColor>
#include <QImage>
#include <QJsonObject>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>

// Last: Xlib defines macros that other headers use as names.
#include "support/x11_helper_window.h"

namespace velmora::plugins {
namespace {

namespace api = velmora::webrtc;

// Lists desktop sources through a WebRtcService and captures from them on a real X11 display. A
// listing yields ids with optional PNG thumbnails; an id from it goes back in as the exact
// deviceId constraint of getDisplayMedia, and a VideoRenderer then shows the resulting stream.
// These calls are asynchronous, so waitFor brings back their result, and a failure surfaces as an
// exception from the same expression.
class ScreenCaptureTest : public ::testing::Test
{
protected:
    // Googletest builds a new fixture for each test, so no engine carries over from one test to
    // the next.
    WebRtcService service{nullptr, [] { return std::make_shared<WebRtcEngine>(MediaSettings::synthetic()); }};
};

TEST_F(ScreenCaptureTest, ListsTheScreenWithAThumbnailOfTheRequestedSize)
{
    const auto sources = velmora::testing::waitFor(service.desktopCaptureSources(true, true, QSize(320, 180)));
    ASSERT_FALSE(sources.isEmpty());
    const api::DesktopCaptureSource &screen = sources.front();
    EXPECT_EQ(screen.type, api::DesktopSourceType::screen);
    EXPECT_TRUE(screen.id.startsWith(QLatin1String("screen:"))) << qPrintable(screen.id);
    EXPECT_FALSE(screen.name.isEmpty());
    // QImage::fromData gives a null image of size 0x0 for bytes it cannot decode, so the size
    // check also proves a readable PNG. A 640x480 screen fitted into the box by aspect ratio would
    // come out as 240x180; 320x180 means the requested size is met exactly.
    const QImage thumbnail = QImage::fromData(screen.thumbnail, "PNG");
    EXPECT_EQ(thumbnail.size(), QSize(320, 180));

    const auto withoutThumbnails = velmora::testing::waitFor(service.desktopCaptureSources(true, false, QSize()));
    ASSERT_FALSE(withoutThumbnails.isEmpty());
    EXPECT_TRUE(withoutThumbnails.front().thumbnail.isEmpty());
}

TEST_F(ScreenCaptureTest, ListsTheScreenAndAnOpenWindowEachWithAThumbnail)
{
    // The window has to be up before the sources are listed, so its opening is asserted first.
    velmora::testing::X11HelperWindow window("Velmora helper window", 0x2080ff);
    ASSERT_TRUE(window.isOpen());

    const auto sources = velmora::testing::waitFor(service.desktopCaptureSources(true, true, QSize(320, 180)));
    const auto screen = std::find_if(sources.begin(), sources.end(),
                                     [](const api::DesktopCaptureSource &s) { return s.type == api::DesktopSourceType::screen; });
    const auto helper = std::find_if(sources.begin(), sources.end(), [](const api::DesktopCaptureSource &s) {
        return s.type == api::DesktopSourceType::window && s.name == QLatin1String("Velmora helper window");
    });
    // Both iterators are dereferenced below, so a source that was not found has to end the test
    // here.
    ASSERT_NE(screen, sources.end());
    ASSERT_NE(helper, sources.end());
    EXPECT_TRUE(helper->id.startsWith(QLatin1String("window:"))) << qPrintable(helper->id);
    for (const auto &source : {*screen, *helper}) {
        const QImage thumbnail = QImage::fromData(source.thumbnail, "PNG");
        EXPECT_EQ(thumbnail.size(), QSize(320, 180)) << qPrintable(source.name);
    }
    // The window's thumbnail shows the window: its colour fills the middle of the picture.
    const QImage windowThumbnail = QImage::fromData(helper->thumbnail, "PNG");
    // (160, 90) is the centre of 320x180, away from borders or padding. The window's 0x2080ff
    // splits into red 0x20, green 0x80 and blue 0xff, and PNG is lossless, so the colour can be
    // compared exactly.
    EXPECT_EQ(windowThumbnail.pixelColor(160, 90), QColor(0x20, 0x80, 0xff));
}

TEST_F(ScreenCaptureTest, TheScreensCaptureTrackDeliversFrames)
{
    const auto sources = velmora::testing::waitFor(service.desktopCaptureSources(true, false, QSize()));
    ASSERT_FALSE(sources.isEmpty());
    const QJsonObject constraints{
        {"audio", false},
        {"video", QJsonObject{{"deviceId", QJsonObject{{"exact", sources.front().id}}},
                              {"mandatory", QJsonObject{{"frameRate", 30.0}}}}}};
    const api::MediaStreamPtr stream = velmora::testing::waitFor(service.getDisplayMedia(constraints));
    ASSERT_EQ(stream->videoTracks().size(), 1u);

    api::VideoRenderer renderer;
    renderer.resize(320, 240);
    renderer.setStream(stream);
    // qWaitFor keeps the event loop running while it polls, for at most five seconds. Waiting for
    // three frames tells a running capture from a single still picture.
    ASSERT_TRUE(QTest::qWaitFor([&] { return renderer.framesShown() >= 3; }, 5000));
    // The reported size is that of the video, 640x480 like the display, and not the 320x240 the
    // renderer was resized to.
    EXPECT_EQ(renderer.videoWidth(), 640);
    EXPECT_EQ(renderer.videoHeight(), 480);

    stream->stopAll();
    // No event loop runs between the two calls, so the track must have ended by the time stopAll
    // returns.
    EXPECT_TRUE(stream->videoTracks().front()->ended());
}

// A source that does not exist (a window that went away) is an error, never the end of the process.
TEST_F(ScreenCaptureTest, AMissingSourceIsAnError)
{
    // A window id and a screen number that the display does not have, then a string with neither
    // prefix.
    for (const char *id : {"window:987654321", "screen:99", "nonsense"}) {
        const QJsonObject constraints{{"video", QJsonObject{{"deviceId", QJsonObject{{"exact", id}}}}}};
        EXPECT_THROW(velmora::testing::waitFor(service.getDisplayMedia(constraints)), platform::PlatformException) << id;
    }
}

} // namespace
} // namespace velmora::plugins
