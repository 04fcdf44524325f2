// Two peer connections of the WebRTC plug-in connected over loopback in this process, on the synthetic
// devices (test pattern, sine tone), through the plug-in interface only. ctest runs it in a network
// namespace with only loopback up; the engine gathers on loopback only and no STUN server is named.

#include "core/platform/platform_exception.h"
#include "core/webrtc/stats_report.h"
#include "core/webrtc/video_renderer.h"
#include "plugins/webrtc/media_settings.h"
#include "plugins/webrtc/webrtc_engine.h"
#include "plugins/webrtc/webrtc_service.h"
#include "support/run_queued_turns.h"
#include "support/wait_for.h"
#include "webrtc/loopback_pair.h"

#include <QColor>
#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTest>

#include <gtest/gtest.h>

namespace velmora::plugins {
namespace {

using velmora::testing::LoopbackPair;
namespace api = velmora::webrtc;

// The longest that one wait may take. Waits end as soon as their condition holds, so a generous
// value costs time only when a test fails.
constexpr int kMediaWaitMs = 10000;

// Asks for a picture of the given size and no sound. The sizes are "ideal", a wish and not a
// demand, so tests that rely on them check what arrives.
QJsonObject videoOnly(int width = 320, int height = 240)
{
    return {{"audio", false}, {"video", QJsonObject{{"width", QJsonObject{{"ideal", width}}},
                                                     {"height", QJsonObject{{"ideal", height}}}}}};
}

// The synthetic devices with only the microphone exchanged, so that tone and silence run through
// the same engine.
std::shared_ptr<WebRtcEngine> engineWith(MediaSettings::Microphone microphone)
{
    MediaSettings settings = MediaSettings::synthetic();
    settings.microphone = microphone;
    return std::make_shared<WebRtcEngine>(settings);
}

// Gives the mean of each channel over `area`, which must lie inside the image. The loops include
// `bottom()` and `right()`, since `QRect` counts them as part of the rectangle: a width of 40 from
// x = 60 ends at 99. An empty area gives an invalid colour instead of a division by zero.
QColor averageColour(const QImage &image, QRect area)
{
    qint64 r = 0, g = 0, b = 0, n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            r += pixel.red(), g += pixel.green(), b += pixel.blue(), ++n;
        }
    }
    return n ? QColor(int(r / n), int(g / n), int(b / n)) : QColor();
}

// The pattern's quadrants: red, green, blue, yellow (the moving bar runs below them).
void expectPatternColours(const QImage &image)
{
    // An empty image has no pixels to average, so the check ends here.
    ASSERT_FALSE(image.isNull());
    const int w = image.width(), h = image.height();
    auto centre = [&](int column, int row) {
        // The quadrants fill the upper 7/8 of the picture. At 320x240 that is 210 rows, so the
        // centres lie at x = 80 and 240 and, in whole numbers, at y = 52 and 157.
        const int cx = w / 4 + column * w / 2, cy = h * 7 / 32 + row * h * 7 / 16;
        // A patch of an eighth of the width and height around the centre, 40x30 pixels at 320x240.
        // It stays well away from the quadrants' edges, where compression blends the colours.
        return averageColour(image, QRect(cx - w / 16, cy - h / 16, w / 8, h / 8));
    };
    const QColor topLeft = centre(0, 0), topRight = centre(1, 0), bottomLeft = centre(0, 1), bottomRight = centre(1, 1);
    // The limits are wide because video coding and the conversion between colour spaces shift the
    // values. What must hold is which channels are strong and which are weak.
    EXPECT_GT(topLeft.red(), 150) << qPrintable(topLeft.name());
    EXPECT_LT(topLeft.green(), 90) << qPrintable(topLeft.name());
    EXPECT_GT(topRight.green(), 150) << qPrintable(topRight.name());
    EXPECT_LT(topRight.red(), 90) << qPrintable(topRight.name());
    EXPECT_GT(bottomLeft.blue(), 150) << qPrintable(bottomLeft.name());
    EXPECT_LT(bottomLeft.green(), 90) << qPrintable(bottomLeft.name());
    EXPECT_GT(bottomRight.red(), 150) << qPrintable(bottomRight.name());
    EXPECT_GT(bottomRight.green(), 150) << qPrintable(bottomRight.name());
    EXPECT_LT(bottomRight.blue(), 110) << qPrintable(bottomRight.name());
}

// Brightness from 0 to 255 with the usual luma weights, which add up to 1: pure red gives 0.299 *
// 255, about 76. The lowest eighth, where the bar moves, is left out so that the result does not
// depend on when the picture was taken.
double meanLuma(const QImage &image)
{
    const QColor colour = averageColour(image, image.rect().adjusted(0, 0, 0, -image.height() / 8));
    return 0.299 * colour.red() + 0.587 * colour.green() + 0.114 * colour.blue();
}

// The first ICE user name fragment in the description, or an empty string when there is no
// description or no such line. ICE picks a new fragment on a restart, so comparing two of them
// shows whether one took place.
QString iceUfrag(const std::optional<api::SessionDescription> &description)
{
    if (!description)
        return {};
    const auto match = QRegularExpression(QStringLiteral("a=ice-ufrag:(\\S+)")).match(description->sdp);
    return match.captured(1);
}

// The first entry of `type` in the report; an empty one when there is none.
api::StatsEntry firstOfType(const api::StatsReport &report, const QString &type)
{
    const std::vector<api::StatsEntry> entries = api::entriesOfType(report, type);
    return entries.empty() ? api::StatsEntry() : entries.front();
}

// One plug-in service, two connected ends and a window for the received video. A test captures
// media, adds its tracks to `pair.caller`, calls `connect` and then watches what reaches the
// callee.
class WebRtcLoopbackTest : public ::testing::Test
{
protected:
    // GoogleTest needs a default constructor, which the default argument provides; a derived
    // fixture can pass another microphone. The engine is made by a function that captures the
    // choice by value, so it does not matter when the service calls it.
    explicit WebRtcLoopbackTest(MediaSettings::Microphone microphone = MediaSettings::Microphone::sine)
        : service(nullptr, [microphone] { return engineWith(microphone); })
    {}

    api::MediaStreamPtr capture(const QJsonObject &constraints)
    {
        return velmora::testing::waitFor(service.getUserMedia(constraints));
    }

    // Tracks have to be added before this call to be part of the offer. The end of `negotiate`
    // means only that the descriptions are exchanged; the connection itself comes up later, hence
    // the wait.
    void connect()
    {
        velmora::testing::waitFor(pair.negotiate());
        ASSERT_TRUE(QTest::qWaitFor([this] { return pair.connected(); }, kMediaWaitMs)) << "never connected";
    }

    // Shows the video of the callee's first track event and waits for frames.
    void showRemoteVideo()
    {
        // A track event may come after the connection is up, so it is waited for before the list
        // is read.
        ASSERT_TRUE(QTest::qWaitFor([this] { return !pair.calleeTracks.empty(); }, kMediaWaitMs)) << "no track event";
        renderer.resize(320, 240);
        renderer.show();
        for (const api::TrackEvent &event : pair.calleeTracks) {
            // Audio events and tracks without a stream are passed over, as the renderer is given a
            // whole stream.
            if (event.track->kind() == api::MediaKind::video && !event.streams.empty())
                renderer.setStream(event.streams.front());
        }
        // A few frames and not just the first, so that the tests start from a picture that is
        // running.
        ASSERT_TRUE(QTest::qWaitFor([this] { return renderer.framesShown() > 5; }, kMediaWaitMs)) << "no frames";
    }

    // Polls the callee's inbound audio statistics until `wanted` holds them (or 8 s passed); gives the last
    // ones read, empty while there are none.
    template<typename Wanted>
    api::StatsEntry remoteAudio(Wanted wanted)
    {
        // Looked up among the callee's receivers by kind, so this also works when video is
        // negotiated too. Without an audio receiver the result is an empty entry.
        api::RtpReceiverPtr receiver;
        for (const api::RtpReceiverPtr &candidate : pair.callee->receivers()) {
            if (candidate->track() && candidate->track()->kind() == api::MediaKind::audio)
                receiver = candidate;
        }
        if (!receiver)
            return {};
        api::StatsEntry inbound;
        // Whether it held in time is for the caller to judge from what it gets.
        static_cast<void>(QTest::qWaitFor([&] {
            inbound = firstOfType(velmora::testing::waitFor(receiver->getStats()), QStringLiteral("inbound-rtp"));
            if (wanted(inbound))
                return true;
            // Reading statistics is a round trip through the library, so the polls are a quarter
            // of a second apart; that makes about 32 at most in the 8 seconds.
            QTest::qWait(250);
            return false;
        }, 8000));
        return inbound;
    }

    // The callee's inbound audio level once `wanted` holds it (as remoteAudio); -1 while there is none.
    template<typename Wanted>
    double remoteAudioLevel(Wanted wanted)
    {
        // A level of 0 is real silence and a missing level means that no audio is measured yet.
        // The -1 keeps the two apart.
        const auto level = [](const api::StatsEntry &inbound) {
            return inbound.values.contains(QStringLiteral("audioLevel")) ? inbound.number(QStringLiteral("audioLevel"), -1)
                                                                          : -1;
        };
        // The level must exist before `wanted` is asked. Otherwise the -1 of a missing value would
        // pass a test such as `level < 0.01` at once.
        return level(remoteAudio([&](const api::StatsEntry &inbound) {
            return level(inbound) >= 0 && wanted(level(inbound));
        }));
    }

    // The order matters: `pair` is built from `service`, and members are destroyed in reverse, so
    // the renderer goes first, then the connections and the service last.
    WebRtcService service;
    LoopbackPair pair{service};
    api::VideoRenderer renderer;
};

TEST_F(WebRtcLoopbackTest, ConnectsOnLoopbackAndTheReceiverSeesTheStreamIdAndThePattern)
{
    const api::MediaStreamPtr local = capture(videoOnly());
    // Exactly one track, as the constraints ask for video alone; `front()` below relies on it.
    ASSERT_EQ(local->videoTracks().size(), 1u);
    pair.caller->addTrack(local->videoTracks().front(), {QStringLiteral("591u42")});
    connect();

    for (const QString &line : pair.callerCandidates())
        EXPECT_TRUE(line.contains(QLatin1String(" 127.0.0.1 ")) || line.contains(QLatin1String(" ::1 "))) << qPrintable(line);
    // Without this, the loop above would also pass when no candidate was gathered at all.
    ASSERT_FALSE(pair.callerCandidates().isEmpty());

    showRemoteVideo();
    const api::TrackEvent &event = pair.calleeTracks.front();
    ASSERT_EQ(event.streams.size(), 1u);
    // The stream's id is the one the caller named in `addTrack`, not the id of the captured
    // stream, so a receiver can tell by it whose media this is.
    EXPECT_EQ(event.streams.front()->id(), QStringLiteral("591u42"));
    EXPECT_EQ(event.track->peerConnectionId(), pair.callee->id());
    // The mid is assigned by the negotiation, so it has to be there by now.
    ASSERT_TRUE(event.transceiver->mid().has_value());
    EXPECT_FALSE(event.transceiver->mid()->isEmpty());
    EXPECT_EQ(event.receiver, event.transceiver->receiver());

    // The ideal size of the constraints arrives unchanged, neither scaled down by the camera nor
    // by the encoder.
    EXPECT_EQ(renderer.videoWidth(), 320);
    EXPECT_EQ(renderer.videoHeight(), 240);
    expectPatternColours(renderer.grab().toImage());
}

// Goes from a large picture to a small one and then to no track, all on one sender. The two sizes
// make the change visible at the far end: the renderer's width falls from 320 to 160 without a new
// offer.
TEST_F(WebRtcLoopbackTest, ReplacingTheTrackChangesWhatArrivesWithoutANewOffer)
{
    const api::MediaStreamPtr large = capture(videoOnly(320, 240));
    const api::MediaStreamPtr small = capture(videoOnly(160, 120));
    const api::RtpSenderPtr sender = pair.caller->addTrack(large->videoTracks().front(), {QStringLiteral("591u42")});
    connect();
    showRemoteVideo();
    // Counted before the first replacement, to show at the end that no further track event came.
    const std::size_t events = pair.calleeTracks.size();

    velmora::testing::waitFor(sender->replaceTrack(small->videoTracks().front()));
    EXPECT_EQ(sender->track(), small->videoTracks().front());
    EXPECT_TRUE(QTest::qWaitFor([this] { return renderer.videoWidth() == 160; }, kMediaWaitMs)) << renderer.videoWidth();

    velmora::testing::waitFor(sender->replaceTrack(nullptr));
    EXPECT_EQ(sender->track(), nullptr);
    // The library's word that the track is gone: the caller's outbound video names no media source.
    api::StatsEntry outbound;
    // `replaceTrack` may finish before the statistics follow, so they are polled. The id is
    // checked too, because an empty entry also lacks a media source and would pass for the wrong
    // reason.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        outbound = firstOfType(velmora::testing::waitFor(pair.caller->getStats()), QStringLiteral("outbound-rtp"));
        return !outbound.id.isEmpty() && !outbound.values.contains(QStringLiteral("mediaSourceId"));
    }, kMediaWaitMs)) << "the sender still has a source";
    // The final count of frames sent. It must be above 0, or the comparison with the decoded
    // frames would hold without any video.
    const double sent = outbound.number(QStringLiteral("framesSent"), -1);
    ASSERT_GT(sent, 0);
    // Then the last frame it sent has been decoded and handed to the picture.
    const api::RtpReceiverPtr receiver = pair.calleeTracks.front().receiver;
    const auto decoded = [&receiver] {
        return firstOfType(velmora::testing::waitFor(receiver->getStats()), QStringLiteral("inbound-rtp"))
            .number(QStringLiteral("framesDecoded"), -1);
    };
    // Frames still on their way when the track was removed have to be decoded first; counted
    // later, they would look like new frames.
    ASSERT_TRUE(QTest::qWaitFor([&] { return decoded() >= sent; }, kMediaWaitMs)) << decoded() << " of " << sent;
    // Decoded frames can still wait between the library and the renderer. Handing them over and
    // running the queued events brings `framesShown` up to date before it is noted.
    api::handOverWaitingFrames();
    ASSERT_TRUE(velmora::testing::runQueuedTurns());
    const quint64 shown = renderer.framesShown();
    // From there on nothing moves for a second of the library's own clock.
    const double since = outbound.timestampUs;
    // A second is measured by the timestamps of the reports, which are in microseconds, so 1e6 is
    // one second. The last report read then also covers the whole span in which nothing may be
    // sent.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        outbound = firstOfType(velmora::testing::waitFor(pair.caller->getStats()), QStringLiteral("outbound-rtp"));
        return outbound.timestampUs >= since + 1e6;
    }, kMediaWaitMs));
    EXPECT_EQ(outbound.number(QStringLiteral("framesSent"), -1), sent) << "frames still go out without a track";
    EXPECT_EQ(decoded(), sent);
    // The same flush as before the first count, so that a late frame is seen here and not missed.
    api::handOverWaitingFrames();
    ASSERT_TRUE(velmora::testing::runQueuedTurns());
    EXPECT_EQ(renderer.framesShown(), shown) << "frames still arrive without a track";

    // Nothing was negotiated again: both sides stay stable and no track arrived anew.
    EXPECT_EQ(pair.caller->signalingState(), api::SignalingState::stable);
    EXPECT_EQ(pair.callee->signalingState(), api::SignalingState::stable);
    EXPECT_EQ(pair.calleeTracks.size(), events);
}

// Disabling a track does not remove it: frames go on arriving, but black, so the far end shows a
// dark picture and not the last one frozen.
TEST_F(WebRtcLoopbackTest, ADisabledVideoTrackArrivesBlack)
{
    const api::MediaStreamPtr local = capture(videoOnly());
    pair.caller->addTrack(local->videoTracks().front(), {QStringLiteral("591u42")});
    connect();
    showRemoteVideo();
    // The picture must be bright first, or the dark one below would prove nothing.
    EXPECT_GT(meanLuma(renderer.grab().toImage()), 60);

    local->videoTracks().front()->setEnabled(false);
    EXPECT_FALSE(local->videoTracks().front()->enabled());
    // Below 20 and not exactly 0, as coding leaves small errors. The wait covers bright frames
    // that were already on their way.
    EXPECT_TRUE(QTest::qWaitFor([this] { return meanLuma(renderer.grab().toImage()) < 20; }, kMediaWaitMs))
        << meanLuma(renderer.grab().toImage());
}

TEST_F(WebRtcLoopbackTest, ASineToneIsHeardAndADisabledMicrophoneIsNot)
{
    const api::MediaStreamPtr local = capture({{"audio", true}, {"video", false}});
    ASSERT_EQ(local->audioTracks().size(), 1u);
    const api::RtpSenderPtr sender = pair.caller->addTrack(local->audioTracks().front(), {QStringLiteral("591u42")});
    connect();
    ASSERT_TRUE(QTest::qWaitFor([this] { return !pair.calleeTracks.empty(); }, kMediaWaitMs));

    // The level runs from 0 to 1. The wait ends once it is above 0.1, and the outer check fails on
    // a weaker level as well as on the -1 of a missing one.
    EXPECT_GT(remoteAudioLevel([](double level) { return level > 0.1; }), 0.1);

    // What the engines read: the keys of the sender's and the receiver's statistics.
    const api::StatsReport sent = velmora::testing::waitFor(sender->getStats());
    ASSERT_FALSE(api::entriesOfType(sent, QStringLiteral("outbound-rtp")).empty());
    const api::StatsReport received = velmora::testing::waitFor(pair.calleeTracks.front().receiver->getStats());
    const auto inbound = api::entriesOfType(received, QStringLiteral("inbound-rtp"));
    ASSERT_FALSE(inbound.empty());
    // The receiver's report is checked key by key, so a missing statistic is named in the failure.
    for (const char *key : {"audioLevel", "totalAudioEnergy", "trackIdentifier"})
        EXPECT_TRUE(inbound.front().values.contains(QLatin1String(key))) << key;
    // Ties the statistics to the track of the event, so a reader can find the entry that belongs
    // to a track.
    EXPECT_EQ(inbound.front().text(QStringLiteral("trackIdentifier")), pair.calleeTracks.front().track->id());
    // It travels as Opus, which SFUs and browsers expect.
    const std::optional<QString> codecId = inbound.front().text(QStringLiteral("codecId"));
    ASSERT_TRUE(codecId.has_value());
    std::optional<QString> mimeType;
    // Statistics refer to each other by id: the inbound entry names its codec entry, and that one
    // holds the MIME type. Without a match `mimeType` stays empty and the check below fails.
    for (const api::StatsEntry &codec : api::entriesOfType(received, QStringLiteral("codec"))) {
        if (codec.id == *codecId)
            mimeType = codec.text(QStringLiteral("mimeType"));
    }
    EXPECT_EQ(mimeType, QStringLiteral("audio/opus"));

    local->audioTracks().front()->setEnabled(false);
    const double muted = remoteAudioLevel([](double level) { return level < 0.01; });
    // Needed beside the upper limit: -1, for no level at all, is also below 0.01.
    EXPECT_GE(muted, 0);
    EXPECT_LT(muted, 0.01);
}

// The same fixture with a silent microphone, chosen in the constructor because the engine's
// settings have to be known when it is made.
class WebRtcSilenceTest : public WebRtcLoopbackTest
{
protected:
    WebRtcSilenceTest()
        : WebRtcLoopbackTest(MediaSettings::Microphone::silence)
    {}
};

TEST_F(WebRtcSilenceTest, SilenceIsQuiet)
{
    const api::MediaStreamPtr local = capture({{"audio", true}});
    pair.caller->addTrack(local->audioTracks().front(), {QStringLiteral("591u42")});
    connect();
    ASSERT_TRUE(QTest::qWaitFor([this] { return !pair.calleeTracks.empty(); }, kMediaWaitMs));
    // Silence is heard only once audio flows: no audio at all is not quiet, it is a fault. A second of
    // packets (20 ms each) received and played out first.
    const api::StatsEntry flowing = remoteAudio([](const api::StatsEntry &inbound) {
        return inbound.number(QStringLiteral("packetsReceived")) >= 50
               && inbound.number(QStringLiteral("totalSamplesReceived")) > 0;
    });
    // Checked again here because `remoteAudio` returns its last reading even when the time ran
    // out.
    ASSERT_GE(flowing.number(QStringLiteral("packetsReceived")), 50) << "no audio arrived";
    ASSERT_GT(flowing.number(QStringLiteral("totalSamplesReceived")), 0) << "no audio was played out";
    const double level = remoteAudioLevel([](double level) { return level < 0.01; });
    EXPECT_GE(level, 0);
    EXPECT_LT(level, 0.01);
}

TEST_F(WebRtcLoopbackTest, AnIceRestartChangesTheUfragAndMediaGoesOn)
{
    const api::MediaStreamPtr local = capture(videoOnly());
    pair.caller->addTrack(local->videoTracks().front(), {QStringLiteral("591u42")});
    connect();
    showRemoteVideo();
    // Read now, because the next `negotiate` overwrites `lastOffer`.
    const QString before = iceUfrag(pair.lastOffer);
    ASSERT_FALSE(before.isEmpty());

    // The second round runs on the live connection. Both ends are already marked ready in the
    // pair, so the new candidates go straight across.
    velmora::testing::waitFor(pair.negotiate({.iceRestart = true}));
    const QString after = iceUfrag(pair.lastOffer);
    EXPECT_FALSE(after.isEmpty());
    EXPECT_NE(after, before);
    EXPECT_NE(iceUfrag(pair.lastAnswer), QString());

    // Frames are counted from after the restart, so the ones shown before it cannot satisfy the
    // check.
    const quint64 shown = renderer.framesShown();
    EXPECT_TRUE(QTest::qWaitFor([&] { return renderer.framesShown() > shown + 10; }, kMediaWaitMs));
    EXPECT_TRUE(pair.connected());
}

TEST_F(WebRtcLoopbackTest, RollingBackALocalOfferReturnsToStable)
{
    std::vector<api::SignalingState> states;
    // Set before anything changes the state, so the list at the end holds each change in order.
    pair.caller->events.onSignalingStateChange = [&states](api::SignalingState state) { states.push_back(state); };
    // Gives the offer a section to describe without capturing a device, as receiving needs no
    // track.
    pair.caller->addTransceiver(api::MediaKind::audio, api::TransceiverDirection::recvOnly);
    const api::SessionDescription offer = velmora::testing::waitFor(pair.caller->createOffer());
    velmora::testing::waitFor(pair.caller->setLocalDescription(offer));
    ASSERT_TRUE(QTest::qWaitFor([&] { return pair.caller->signalingState() == api::SignalingState::haveLocalOffer; }, 2000));

    // A rollback carries no SDP; it withdraws the offer that is pending.
    velmora::testing::waitFor(pair.caller->setLocalDescription({.type = api::SdpType::rollback}));
    EXPECT_TRUE(QTest::qWaitFor([&] { return pair.caller->signalingState() == api::SignalingState::stable; }, 2000));
    // Exactly these two changes: the rollback leads straight back, with no state in between and
    // none reported twice.
    EXPECT_EQ(states, (std::vector{api::SignalingState::haveLocalOffer, api::SignalingState::stable}));
}

// Two tracks and an empty video slot are set up before connecting, which gives three transceivers
// in a fixed order that the indexes below rely on.
TEST_F(WebRtcLoopbackTest, TransceiversSendersAndReceiversAreListedWithTheirMids)
{
    const api::MediaStreamPtr local = capture({{"audio", true}, {"video", true}});
    for (const api::MediaStreamTrackPtr &track : local->tracks())
        pair.caller->addTrack(track, {local->id()});
    // A sender prepared without a track: its place is negotiated now, so a track can be put in
    // later without a new offer.
    const api::RtpTransceiverPtr slot = pair.caller->addTransceiver(api::MediaKind::video, api::TransceiverDirection::sendOnly);
    EXPECT_EQ(slot->direction(), api::TransceiverDirection::sendOnly);
    EXPECT_EQ(slot->sender()->track(), nullptr);
    connect();

    const auto transceivers = pair.caller->transceivers();
    ASSERT_EQ(transceivers.size(), 3u);
    EXPECT_EQ(transceivers[0]->kind(), api::MediaKind::audio);
    EXPECT_EQ(transceivers[0]->sender()->track(), local->audioTracks().front());
    EXPECT_EQ(transceivers[1]->sender()->track(), local->videoTracks().front());
    EXPECT_EQ(transceivers[2], slot);
    QStringList mids;
    for (const auto &transceiver : transceivers)
        mids.append(transceiver->mid().value_or(QString()));
    // The mids follow the order in which the transceivers were added. A missing one would appear
    // as an empty string and fail the comparison.
    EXPECT_EQ(mids, (QStringList{"0", "1", "2"}));
    EXPECT_EQ(pair.caller->senders().size(), 3u);
    // Three receivers although the caller only ever sends: a transceiver has both a sender and a
    // receiver, whatever its direction.
    EXPECT_EQ(pair.caller->receivers().size(), 3u);
    EXPECT_EQ(transceivers[0]->sender()->streamIds(), QStringList{local->id()});

    // The sender quality hints of the call engine: every encoding capped, resolution kept.
    const api::RtpSenderPtr video = transceivers[1]->sender();
    // The parameters are read, changed and written back, because WebRTC takes only a set that
    // builds on the one it last gave out.
    api::RtpParameters parameters = video->parameters();
    ASSERT_FALSE(parameters.encodings.empty());
    for (api::RtpEncodingParameters &encoding : parameters.encodings)
        encoding.maxBitrate = 2500000;
    parameters.degradationPreference = api::DegradationPreference::maintainResolution;
    velmora::testing::waitFor(video->setParameters(parameters));
    // Read back from the sender, so the check is on what the library took over and not on the
    // local copy.
    EXPECT_EQ(video->parameters().encodings.front().maxBitrate, 2500000);
    EXPECT_EQ(video->parameters().degradationPreference, api::DegradationPreference::maintainResolution);

    // The slot takes a track without a renegotiation; a track of the other kind is refused.
    velmora::testing::waitFor(slot->sender()->replaceTrack(local->videoTracks().front()));
    // The slot was negotiated for video, so an audio track cannot go into it.
    EXPECT_THROW(velmora::testing::waitFor(slot->sender()->replaceTrack(local->audioTracks().front())), platform::PlatformException);
}

// Each bad input has to come back as a `PlatformException` from the task, and the connection has
// to stay usable: the same pair is negotiated normally halfway through the test.
TEST_F(WebRtcLoopbackTest, InputThatWouldTripTheLibrarysChecksIsRefusedAsErrors)
{
    EXPECT_THROW(velmora::testing::waitFor(pair.caller->setRemoteDescription({.type = api::SdpType::offer, .sdp = QString()})),
                 platform::PlatformException);
    EXPECT_THROW(velmora::testing::waitFor(pair.caller->setRemoteDescription({.type = api::SdpType::answer, .sdp = QStringLiteral("v=0\r\nbogus")})),
                 platform::PlatformException);
    // The line itself is well formed, so the refusal below is due to the moment: the caller has no
    // remote description yet.
    const api::IceCandidate candidate{.candidate = QStringLiteral("candidate:1 1 udp 2122260223 127.0.0.1 50000 typ host")};
    EXPECT_THROW(velmora::testing::waitFor(pair.caller->addIceCandidate(candidate)), platform::PlatformException);
    EXPECT_THROW(velmora::testing::waitFor(pair.caller->addIceCandidate({.candidate = QString(), .sdpMid = QStringLiteral("0")})),
                 platform::PlatformException);

    const api::MediaStreamPtr local = capture(videoOnly());
    pair.caller->addTrack(local->videoTracks().front(), {QStringLiteral("591u42")});
    connect();
    api::IceCandidate misplaced = candidate;
    // Only one video section was negotiated, so index 0 is the only valid one and 7 points past
    // the end.
    misplaced.sdpMLineIndex = 7;
    EXPECT_THROW(velmora::testing::waitFor(pair.callee->addIceCandidate(misplaced)), platform::PlatformException);
    // Statistics read with whatever members the library filled.
    EXPECT_FALSE(velmora::testing::waitFor(pair.caller->getStats()).empty());

    pair.caller->close();
    // The state can still be read after closing, while new work is refused and the list of
    // transceivers is empty.
    EXPECT_EQ(pair.caller->signalingState(), api::SignalingState::closed);
    EXPECT_THROW(velmora::testing::waitFor(pair.caller->createOffer()), platform::PlatformException);
    EXPECT_TRUE(pair.caller->transceivers().empty());
}

} // namespace
} // namespace velmora::plugins
