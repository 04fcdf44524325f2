// The scripted WebRTC plug-in of tests/support, as an engine's test drives it: through the plug-in
// interface, with states, descriptions, candidates, track events, statistics and failures scripted.

#include "core/platform/platform_exception.h"
#include "core/webrtc/set_media_stream_track_enabled_safe.h"
#include "support/fake_webrtc.h"
#include "support/wait_for.h"

#include <QCoreApplication>
#include <QJsonArray>

#include <gtest/gtest.h>

namespace velmora::webrtc {
namespace {

using velmora::testing::FakePeerConnection;
using velmora::testing::FakeWebRtcPlugin;

TEST(FakePeerConnection, ScriptsANegotiationAndRecordsWhatTheEngineDid)
{
    FakeWebRtcPlugin plugin;
    // Calls an engine would make go through the interface, while `plugin` stays at hand for the
    // scripting side.
    platform::WebRtcPlugin &asPlugin = plugin;
    const QJsonObject configuration{{"iceServers", QJsonArray{QJsonObject{{"urls", "stun:127.0.0.1:3478"}}}}};
    const PeerConnectionPtr pc = asPlugin.createPeerConnection(configuration);
    // The same connection from its other side: `pc` is what an engine holds, `fake` is where the
    // test scripts events and reads what was recorded.
    auto &fake = *plugin.peerConnections.front();
    EXPECT_EQ(fake.configuration(), configuration);

    std::vector<SignalingState> states;
    std::vector<std::optional<IceCandidate>> candidates;
    std::vector<TrackEvent> tracks;
    // The handlers only record, so the order and the number of events can be compared later.
    pc->events.onSignalingStateChange = [&](SignalingState state) { states.push_back(state); };
    pc->events.onIceCandidate = [&](const std::optional<IceCandidate> &candidate) { candidates.push_back(candidate); };
    pc->events.onTrack = [&](const TrackEvent &event) { tracks.push_back(event); };

    // Asking for audio and video gives one stream with two tracks; each is added below under that
    // stream's id.
    const auto local = velmora::testing::waitFor(asPlugin.getUserMedia({{"audio", true}, {"video", true}}));
    ASSERT_EQ(local->tracks().size(), 2u);
    for (const auto &track : local->tracks())
        pc->addTrack(track, {local->id()});

    // A scripted answer has no effect on createOffer(), which still returns the fake's own text
    // for its first offer.
    fake.scriptedAnswers.append(QStringLiteral("v=0 scripted"));
    const SessionDescription offer = velmora::testing::waitFor(pc->createOffer({.iceRestart = true}));
    EXPECT_EQ(offer.sdp, QStringLiteral("fake offer 1"));
    EXPECT_TRUE(fake.offerOptions.back().iceRestart);
    velmora::testing::waitFor(pc->setLocalDescription(offer));
    velmora::testing::waitFor(pc->setRemoteDescription({.type = SdpType::answer, .sdp = QStringLiteral("remote")}));
    // The local offer leads to haveLocalOffer and the remote answer back to stable, one event for
    // each step.
    EXPECT_EQ(states, (std::vector{SignalingState::haveLocalOffer, SignalingState::stable}));

    fake.emitIceCandidate(IceCandidate{.candidate = "candidate:1", .sdpMid = "0", .sdpMLineIndex = 0});
    // The empty candidate is delivered like the others; in WebRTC it marks the end of gathering.
    fake.emitIceCandidate(std::nullopt);
    EXPECT_TRUE(candidates.empty()) << "events come on a later turn";
    // Emitted events are queued, so the event loop has to run before the handlers see them.
    QCoreApplication::processEvents();
    ASSERT_EQ(candidates.size(), 2u);
    EXPECT_FALSE(candidates.back().has_value());

    // Two tracks with the same stream id: the second joins the stream made for the first, so both
    // events carry one stream object. The last argument comes back as the transceiver's mid.
    fake.emitTrack(MediaKind::audio, {"591u7"}, "3");
    fake.emitTrack(MediaKind::video, {"591u7"}, "4");
    QCoreApplication::processEvents();
    ASSERT_EQ(tracks.size(), 2u);
    EXPECT_EQ(tracks[0].streams.front(), tracks[1].streams.front());
    EXPECT_EQ(tracks[1].streams.front()->videoTracks().size(), 1u);
    EXPECT_EQ(tracks[1].transceiver->mid(), QStringLiteral("4"));

    // The event hands out the interface type; the cast reaches the fake behind it, whose
    // statistics can be set.
    auto receiver = std::dynamic_pointer_cast<velmora::testing::FakeRtpReceiver>(tracks[0].receiver);
    receiver->stats = {StatsEntry{.id = "IT1", .type = "inbound-rtp",
                                  .values = {{"audioLevel", 0.5}, {"trackIdentifier", tracks[0].track->id()}}}};
    const StatsReport report = velmora::testing::waitFor(tracks[0].receiver->getStats());
    EXPECT_DOUBLE_EQ(report.front().number("audioLevel"), 0.5);

    // The switch of core/webrtc reaches remote tracks through the fake plug-in.
    velmora::testing::waitFor(setMediaStreamTrackEnabledSafe(&plugin, *tracks[0].track, false));
    EXPECT_FALSE(tracks[0].track->enabled());

    // Fails one call only: the same offer is refused first and taken when it is sent again.
    fake.failures->failNext(QStringLiteral("setRemoteDescription"), QStringLiteral("bad offer"));
    EXPECT_THROW(velmora::testing::waitFor(pc->setRemoteDescription({.type = SdpType::offer, .sdp = "x"})),
                 platform::PlatformException);
    velmora::testing::waitFor(pc->setRemoteDescription({.type = SdpType::offer, .sdp = "x"}));
    // Stable again only through an answer: a second remote offer is taken, an answer from there is not.
    EXPECT_THROW(velmora::testing::waitFor(pc->setRemoteDescription({.type = SdpType::answer, .sdp = "y"})),
                 platform::PlatformException);

    // Only the first four calls are compared, as more follow them. A description is recorded
    // together with its type.
    EXPECT_EQ(fake.calls.mid(0, 4), (QStringList{"addTrack", "addTrack", "createOffer", "setLocalDescription:offer"}));
    pc->close();
    EXPECT_TRUE(fake.closed());
    // A closed connection refuses further work with an exception rather than an empty offer.
    EXPECT_THROW(velmora::testing::waitFor(pc->createOffer()), platform::PlatformException);
}

} // namespace
} // namespace velmora::webrtc
