// The plain parts of the WebRTC interface: the ICE configuration, capture constraints, statistics
// readers and the video renderer (fed by a track of the test's own).

#include "core/webrtc/media_constraints.h"
#include "core/webrtc/media_stream.h"
#include "core/webrtc/rtc_configuration.h"
#include "core/webrtc/stats_report.h"
#include "core/webrtc/video_renderer.h"
#include "core/webrtc/video_sink.h"
#include "support/image_video_frame.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <thread>

namespace velmora::webrtc {
namespace {

// Checks the parsers first and then the renderer. The parser tests feed JSON texts through this
// helper and compare the structs read from them, bad entries included. The renderer tests push
// generated pictures through a track of their own into a VideoRenderer, let the waiting frames be
// handed over, and then read counters and single pixels from a grab of the widget. Each picture
// carries a number in the blue channel of its red half, so a pixel tells which frame is on screen.
// A pushed frame is not shown at once: the event loop must run or handOverWaitingFrames must be
// called first.
QJsonObject json(const char *text)
{
    return QJsonDocument::fromJson(text).object();
}

TEST(RtcConfiguration, ReadsIceServersAsTheBrowserWritesThem)
{
    // Three of the six entries survive. The one without a URL, the one that is no object and the
    // one whose URL is only blanks are dropped. The single "url" key is read like "urls", and the
    // number 7 inside the array is skipped without losing its neighbours.
    const RtcConfiguration configuration = RtcConfiguration::fromJson(json(R"({"iceServers": [
        {"urls": "stun:127.0.0.1:19302"},
        {"urls": ["turn:127.0.0.1:3478", 7, "turns:127.0.0.1:5349"], "username": "u", "credential": "c"},
        {"url": "stun:127.0.0.2:3478"},
        {"username": "no-url"},
        "not an object",
        {"urls": "  "}
    ]})"));
    // An assert, not an expect, because the lines below index up to entry 2 and would read past
    // the end of a shorter list.
    ASSERT_EQ(configuration.iceServers.size(), 3u);
    EXPECT_EQ(configuration.iceServers[0].urls, QStringList{"stun:127.0.0.1:19302"});
    EXPECT_EQ(configuration.iceServers[1].urls, (QStringList{"turn:127.0.0.1:3478", "turns:127.0.0.1:5349"}));
    EXPECT_EQ(configuration.iceServers[1].username, QStringLiteral("u"));
    EXPECT_EQ(configuration.iceServers[1].credential, QStringLiteral("c"));
    EXPECT_EQ(configuration.iceServers[2].urls, QStringList{"stun:127.0.0.2:3478"});
    EXPECT_TRUE(RtcConfiguration::fromJson({}).iceServers.empty());
}

TEST(MediaConstraints, ReadsTheConstraintsTheEnginesWrite)
{
    // The expected format is compared only when video is expected, so rows without video leave it
    // empty.
    struct Case
    {
        const char *constraints;
        bool audio;
        bool video;
        CaptureFormat format; // with the fallback 640x480 at 30
    };
    // The rows cover how a size is chosen. An ideal of 1920 with a max of 800 gives 800, a plain
    // 600 is taken as it is, and a missing value falls back to 640, 480 or 30. Out of range values
    // are clamped: 0 and -5 become 1, a width of 100000 becomes 4096 and a rate of 1000 becomes
    // 60.
    const Case cases[] = {
        {R"({"audio": true, "video": false})", true, false, {}},
        {R"({"audio": true, "video": {"facingMode": "user", "width": {"ideal": 1280}, "height": {"ideal": 720},
             "frameRate": {"ideal": 30, "max": 30}}})", true, true, {1280, 720, 30}},
        {R"({"audio": false, "video": true})", false, true, {640, 480, 30}},
        {R"({"video": {"width": {"ideal": 1920, "max": 800}, "height": 600, "frameRate": {"max": 15}}})", false, true, {800, 600, 15}},
        {R"({"audio": false, "video": {"deviceId": {"exact": "screen:0"}, "mandatory": {"frameRate": 30.0}}})", false, true, {640, 480, 30}},
        {R"({"video": {"width": 0, "height": -5, "frameRate": 1000}})", false, true, {1, 1, 60}},
        {R"({"video": {"width": 100000}})", false, true, {4096, 480, 30}},
        {R"({})", false, false, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.constraints);
        const MediaConstraints read = MediaConstraints::fromJson(json(c.constraints));
        EXPECT_EQ(read.audio, c.audio);
        // Stops the test here on a mismatch, since the format check below dereferences the
        // optional.
        ASSERT_EQ(read.video.has_value(), c.video);
        if (!c.video)
            continue;
        const CaptureFormat format = read.video->captureFormat({640, 480, 30});
        EXPECT_EQ(format.width, c.format.width);
        EXPECT_EQ(format.height, c.format.height);
        EXPECT_EQ(format.frameRate, c.format.frameRate);
    }
    const MediaConstraints screen = MediaConstraints::fromJson(json(R"({"video": {"deviceId": {"exact": "window:7"}}})"));
    EXPECT_EQ(screen.video->deviceId, QStringLiteral("window:7"));
    EXPECT_EQ(MediaConstraints::fromJson(json(R"({"video": {"facingMode": "user"}})")).video->facingMode, QStringLiteral("user"));
}

TEST(StatsEntry, ReadsNumbersAndTextsWithDefaults)
{
    StatsEntry entry{.id = "IT01", .type = "inbound-rtp"};
    // Two values have the wrong JSON type on purpose: "kind" is a number and "totalAudioEnergy" a
    // string. Reading them as the other type must act as if they were missing, giving nullopt or
    // the caller's default.
    entry.values = json(R"({"audioLevel": 0.25, "trackIdentifier": "t1", "kind": 3, "totalAudioEnergy": "x"})");
    EXPECT_DOUBLE_EQ(entry.number("audioLevel"), 0.25);
    EXPECT_DOUBLE_EQ(entry.number("totalAudioEnergy", -1), -1);
    EXPECT_DOUBLE_EQ(entry.number("missing", 7), 7);
    EXPECT_EQ(entry.text("trackIdentifier"), QStringLiteral("t1"));
    EXPECT_EQ(entry.text("kind"), std::nullopt);
    const StatsReport report{entry, StatsEntry{.id = "OT01", .type = "outbound-rtp"}};
    EXPECT_EQ(entriesOfType(report, "outbound-rtp").size(), 1u);
    EXPECT_EQ(entriesOfType(report, "track").size(), 0u);
}

// A video track whose frames the test pushes, from any thread.
class PushedTrack : public MediaStreamTrack
{
public:
    QString id() const override { return QStringLiteral("video-1"); }
    QString peerConnectionId() const override { return {}; }
    MediaKind kind() const override { return MediaKind::video; }
    bool enabled() const override { return true; }
    void setEnabled(bool) override {}
    void stop() override {}
    bool ended() const override { return false; }
    void addVideoSink(const std::shared_ptr<VideoSink> &sink) override { sinks.push_back(sink); }
    void removeVideoSink(const std::shared_ptr<VideoSink> &sink) override { std::erase(sinks, sink); }

    // Runs each sink on the calling thread, and all sinks get the same shared frame. The list has
    // no lock, so sinks must not be added or removed while another thread is pushing.
    void push(const QImage &image)
    {
        const VideoFramePtr frame = testing::ImageVideoFrame::of(image);
        for (const auto &sink : sinks)
            sink->onFrame(frame);
    }

    // Public so that a test can see whether the renderer is still attached.
    std::vector<std::shared_ptr<VideoSink>> sinks;
};

// Left half red, right half blue.
QImage halves(int width, int height, int tag = 0)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::blue);
    // Only the left half is overwritten. The tag goes into its blue channel, so it must stay
    // within 0 to 255.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width / 2; ++x)
            image.setPixelColor(x, y, QColor(255, 0, tag));
    return image;
}

class VideoRendererTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        auto stream = std::make_shared<MediaStream>(QStringLiteral("591u42"));
        stream->addTrack(track);
        renderer.resize(200, 100);
        renderer.setStream(stream);
    }

    // Declared before the renderer, so the renderer is destroyed first, while this member still
    // holds the track.
    std::shared_ptr<PushedTrack> track = std::make_shared<PushedTrack>();
    VideoRenderer renderer;
};

TEST_F(VideoRendererTest, ShowsTheNewestFrameAndDropsThoseItCouldNotPaint)
{
    EXPECT_EQ(renderer.videoWidth(), 0);
    std::thread producer([this] {
        for (int i = 0; i < 50; ++i)
            track->push(halves(40, 20, i));
    });
    // The event loop does not run before this join, so all 50 frames have arrived before the
    // renderer can show one. That makes exactly one shown frame the right count.
    producer.join();
    ASSERT_TRUE(QTest::qWaitFor([this] { return renderer.framesShown() > 0; }, 2000));
    // Gives a second hand-over the chance to happen, which the count below would then reveal.
    QCoreApplication::processEvents();
    EXPECT_EQ(renderer.framesShown(), 1u);
    // The 40x20 picture fills the 200x100 widget at five times its size, so x = 10 falls on column
    // 2, in the tagged red half. The last tag pushed was 49.
    EXPECT_EQ(renderer.grab().toImage().pixelColor(10, 50).blue(), 49);
    EXPECT_EQ(renderer.videoWidth(), 40);
    EXPECT_EQ(renderer.videoHeight(), 20);
}

// Frames of several pictures that come before a tick each reach their own picture at that tick.
TEST_F(VideoRendererTest, FramesOfSeveralPicturesAreHandedOverAtOneTick)
{
    auto otherTrack = std::make_shared<PushedTrack>();
    auto otherStream = std::make_shared<MediaStream>(QStringLiteral("591u43"));
    otherStream->addTrack(otherTrack);
    VideoRenderer other;
    other.setStream(otherStream);

    // No events are processed between these pushes and the check for 0 below, so both frames are
    // still waiting then.
    track->push(halves(40, 20, 1));
    otherTrack->push(halves(40, 20, 2));
    EXPECT_EQ(renderer.framesShown(), 0u) << "frames wait for the tick";
    ASSERT_TRUE(QTest::qWaitFor([this] { return renderer.framesShown() > 0; }, 2000));
    // The wait above watches the first renderer only. Finding the other one already at 1, with no
    // further wait, shows that one tick served both.
    EXPECT_EQ(other.framesShown(), 1u) << "the other picture's frame came at the same tick";
    other.resize(200, 100);
    EXPECT_EQ(other.grab().toImage().pixelColor(10, 50).blue(), 2);
}

TEST_F(VideoRendererTest, MirrorsAndFitsThePicture)
{
    // Contained in 200x100, the square picture covers x from 50 to 149. So x = 10 is in the bar,
    // 70 is column 20 (red) and 130 is column 80 (blue).
    track->push(halves(100, 100));
    ASSERT_TRUE(QTest::qWaitFor([this] { return renderer.framesShown() > 0; }, 2000));

    // Contain: a square picture in a 200x100 widget leaves black bars at the sides.
    QImage shown = renderer.grab().toImage();
    EXPECT_EQ(shown.pixelColor(10, 50), QColor(Qt::black));
    EXPECT_EQ(shown.pixelColor(70, 50).red(), 255);
    EXPECT_EQ(shown.pixelColor(130, 50).blue(), 255);

    renderer.setMirrored(true);
    shown = renderer.grab().toImage();
    EXPECT_EQ(shown.pixelColor(70, 50).blue(), 255);
    EXPECT_EQ(shown.pixelColor(130, 50).red(), 255);

    renderer.setMirrored(false);
    // Cover scales the picture to 200x200 and cuts it above and below, so x = 10 and x = 190 now
    // lie inside the picture.
    renderer.setObjectFit(VideoRenderer::ObjectFit::cover);
    shown = renderer.grab().toImage();
    EXPECT_EQ(shown.pixelColor(10, 50).red(), 255);
    EXPECT_EQ(shown.pixelColor(190, 50).blue(), 255);
}

// A track attached in place of another (a rebind, a member's track replaced) keeps the last picture until
// its own first frame, which firstFrameShown tells once; attaching no video lets go of the picture, so a
// camera turned on again never shows the one from before.
TEST_F(VideoRendererTest, ATrackAttachedInPlaceOfAnotherKeepsThePictureUntilItsFirstFrame)
{
    QSignalSpy firstFrames(&renderer, &VideoRenderer::firstFrameShown);
    const auto shownAt = [this](int x) { return renderer.grab().toImage().pixelColor(x, 50); };
    EXPECT_FALSE(renderer.hasFrame());
    // Two frames of one track but one signal: the second frame must not announce itself as a first
    // one.
    for (int tag : {1, 2}) {
        track->push(halves(40, 20, tag));
        handOverWaitingFrames();
    }
    EXPECT_EQ(firstFrames.count(), 1);
    EXPECT_TRUE(renderer.trackFrameShown());

    // Keeps the stream alive past setStream(nullptr), because it is attached again further down.
    const MediaStreamPtr stream = renderer.stream();
    auto replacement = std::make_shared<PushedTrack>();
    stream->addTrack(replacement);
    // The same stream object is set again, now with a second track. The renderer must notice the
    // changed track and not treat the call as a repeat.
    renderer.setStream(stream);
    EXPECT_TRUE(renderer.hasFrame());
    EXPECT_FALSE(renderer.trackFrameShown()) << "the frame kept is the old track's";
    // At five times the size, x = 60 is column 12, still in the red half, so the blue value is the
    // tag of the frame shown.
    EXPECT_EQ(shownAt(60), QColor(255, 0, 2)) << "the last picture, not black";
    replacement->push(halves(40, 20, 3));
    handOverWaitingFrames();
    EXPECT_EQ(firstFrames.count(), 2);
    EXPECT_TRUE(renderer.trackFrameShown());
    EXPECT_EQ(shownAt(60), QColor(255, 0, 3));

    renderer.setStream(nullptr);
    EXPECT_FALSE(renderer.hasFrame());
    EXPECT_EQ(shownAt(60), QColor(Qt::black));
    renderer.setStream(stream);
    EXPECT_FALSE(renderer.hasFrame()) << "nothing from before the detach";
    replacement->push(halves(40, 20, 4));
    handOverWaitingFrames();
    // Attaching again after a detach counts as a new start, so the same track announces a first
    // frame once more.
    EXPECT_EQ(firstFrames.count(), 3);
    EXPECT_EQ(shownAt(60), QColor(255, 0, 4));
}

TEST_F(VideoRendererTest, DetachingStopsTheFrames)
{
    renderer.setStream(nullptr);
    EXPECT_TRUE(track->sinks.empty());
    // A stream without any track is still remembered as the current one, but there is nothing to
    // attach a sink to.
    auto silent = std::make_shared<MediaStream>(QStringLiteral("audio-only"));
    renderer.setStream(silent);
    EXPECT_EQ(renderer.stream(), silent);
    EXPECT_TRUE(track->sinks.empty());
}

} // namespace
} // namespace velmora::webrtc
