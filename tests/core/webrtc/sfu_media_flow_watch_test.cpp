// The SFU's answers as the truth of a connection to it, on the scripted plug-in and sockets and a manual clock: what
// the statistics count as progress, and the losses the session tells its owner of: an SFU that falls silent, a
// transport that never connects, an offer that finds no answer.

#include "core/async/time_source.h"
#include "core/webrtc/sfu_media_flow_watch.h"
#include "core/webrtc/sfu_peer_session.h"
#include "core/webrtc/sfu_traffic.h"

#include "support/fake_sfu_socket.h"
#include "support/fake_webrtc.h"
#include "support/manual_time_source.h"
#include "support/wait_for.h"

#include <QTest>

#include <gtest/gtest.h>

namespace velmora::webrtc::sfu_media_flow_watch_test {
namespace {

using namespace std::chrono_literals;
using velmora::testing::FakePeerConnection;
using velmora::testing::FakeSfuSocketFactory;
using velmora::testing::FakeWebRtcPlugin;
using velmora::testing::ManualTimeSource;

// One section of the SFU's: a direction, and a track it sends (or none).
QString section(const QString &direction, bool track)
{
    return QStringLiteral("m=video 9 UDP/TLS/RTP/SAVPF 96\r\na=mid:0\r\na=%1\r\n").arg(direction)
        + (track ? QStringLiteral("a=msid:591u1002 v1\r\na=ssrc:11 cname:x\r\n") : QString());
}

TEST(SfuMediaFlowAnnouncementTest, ADescriptionAnnouncesMediaWhenASectionSendsATrack)
{
    struct Case
    {
        const char *name;
        QString sdp;
        bool announced;
    };
    const QString head = QStringLiteral("v=0\r\na=msid-semantic: WMS *\r\n");
    const Case cases[] = {
        {"no section", head, false},
        {"sendonly with a track", head + section(u"sendonly"_qs, true), true},
        {"sendrecv with a track", head + section(u"sendrecv"_qs, true), true},
        {"recvonly with a track", head + section(u"recvonly"_qs, true), false},
        {"inactive", head + section(u"inactive"_qs, true), false},
        {"sendonly without a track", head + section(u"sendonly"_qs, false), false},
        {"one of two sections", head + section(u"recvonly"_qs, false) + section(u"sendrecv"_qs, true), true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(SfuMediaFlowWatch::announcesRemoteMedia(c.sdp), c.announced) << c.name;
}

StatsEntry entry(const char *id, const char *type, const char *field, double value)
{
    return {QString::fromLatin1(id), QString::fromLatin1(type), 0,
            QJsonObject{{QString::fromLatin1(field), value}}};
}

StatsEntry stream(const char *id, double packets)
{
    return entry(id, "inbound-rtp", "packetsReceived", packets);
}

// Each counter against its own earlier value: what a stream made anew, a stream gone or a new candidate pair does to a
// sum never reads as silence, nor as progress.
TEST(SfuTrafficProgressTest, EachCounterIsComparedWithItsOwnEarlierValue)
{
    struct Case
    {
        const char *name;
        StatsReport before;
        StatsReport after;
        bool media;
        bool answers;
    };
    const StatsEntry consent = entry("CP1", "candidate-pair", "responsesReceived", 4);
    const Case cases[] = {
        {"nothing grew", {stream("IT1", 100), consent}, {stream("IT1", 100), consent}, false, false},
        {"a stream grew", {stream("IT1", 100)}, {stream("IT1", 150)}, true, true},
        {"one of two streams grew", {stream("IT1", 100), stream("IT2", 900)}, {stream("IT1", 101), stream("IT2", 900)},
         true, true},
        {"the streams were made anew", {stream("IT1", 900), stream("IT2", 900)}, {stream("IT1", 20), stream("IT2", 30)},
         false, false},
        {"a stream left, the sum fell, the other grew", {stream("IT1", 100), stream("IT2", 5000)},
         {stream("IT1", 140)}, true, true},
        {"a new stream is a new base", {stream("IT1", 100)}, {stream("IT1", 100), stream("IT9", 700)}, false, false},
        {"consent answers", {consent}, {entry("CP1", "candidate-pair", "responsesReceived", 5)}, false, true},
        {"the SFU's own checks", {entry("CP1", "candidate-pair", "requestsReceived", 2)},
         {entry("CP1", "candidate-pair", "requestsReceived", 3)}, false, true},
        {"bytes on the pair", {entry("CP1", "candidate-pair", "bytesReceived", 2000)},
         {entry("CP1", "candidate-pair", "bytesReceived", 2100)}, false, true},
        {"a report about what we send", {entry("RI1", "remote-inbound-rtp", "roundTripTimeMeasurements", 7)},
         {entry("RI1", "remote-inbound-rtp", "roundTripTimeMeasurements", 8)}, false, true},
        {"a new pair after an ICE restart", {consent}, {entry("CP2", "candidate-pair", "responsesReceived", 9)}, false,
         false},
        {"what we send says nothing", {entry("OT1", "outbound-rtp", "packetsSent", 1)},
         {entry("OT1", "outbound-rtp", "packetsSent", 900)}, false, false},
    };
    for (const Case &c : cases) {
        const SfuTrafficProgress progress
            = sfuTrafficProgress(sfuTrafficCounts(c.before), sfuTrafficCounts(c.after));
        EXPECT_EQ(progress.media, c.media) << c.name;
        EXPECT_EQ(progress.answers, c.answers) << c.name;
    }
}

class SfuMediaFlowWatchTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SfuPeerSession::Hooks hooks;
        hooks.negotiated = [this] { ++negotiations; };
        hooks.mediaLost = [this](QString reason) { lost << reason; };
        hooks.mediaFlows = [this] { ++flowsAgain; };
        session = SfuPeerSession::create(sockets.opener(), {.area = QStringLiteral("test")}, std::move(hooks));
        platform::WebRtcPlugin &asPlugin = plugin;
        session->setPeerConnection(asPlugin.createPeerConnection({}));
        ASSERT_EQ(velmora::testing::waitFor(session->channel().open(QUrl(u"ws://127.0.0.1:9/sfu"_qs), 20s, {})),
                  std::nullopt);
        ASSERT_TRUE(velmora::testing::waitFor(session->sendOffer()));
    }

    void TearDown() override
    {
        session->stop();
        velmora::testing::waitFor(session->channel().teardown());
    }

    FakePeerConnection &pc() { return *plugin.peerConnections.back(); }

    void answer(int revision, bool announcing = true)
    {
        const int before = negotiations;
        const QString sdp = QStringLiteral("v=0\r\n") + section(u"sendrecv"_qs, announcing);
        sockets.last()->receive({{"type", "answer"}, {"sdp", sdp}, {"sdp_rev", revision}});
        ASSERT_TRUE(QTest::qWaitFor([&] { return negotiations > before; }, 5000));
    }

    void connect()
    {
        pc().setIceConnectionState(IceConnectionState::connected);
        pc().setConnectionState(PeerConnectionState::connected);
    }

    // Connected, with media announced or not and none arriving, then an ICE restart's offer that no one answers.
    void loseAnAnswer(bool announcing, int revision)
    {
        answer(revision, announcing);
        connect();
        pc().inboundMediaFlows = false;
        pc().sfuAnswers = false;
        velmora::testing::waitFor(session->restartIce());
        advance(SfuPeerSession::kFirstAnswerWatchdog + 500ms);
        ASSERT_TRUE(lost.contains(u"no_answer"_qs));
    }

    void advance(std::chrono::milliseconds by)
    {
        for (auto done = 0ms; done < by; done += 100ms) {
            clock.advance(100ms);
            QCoreApplication::processEvents();
        }
    }

    ManualTimeSource clock;
    async::ScopedTimeSource scopedClock{clock};
    FakeWebRtcPlugin plugin;
    FakeSfuSocketFactory sockets;
    std::shared_ptr<SfuPeerSession> session;
    int negotiations = 0;
    QStringList lost;
    int flowsAgain = 0;
};

// A hung SFU: nothing comes, neither media nor answers to the consent checks, while the transport is still reported
// connected: the loss is told once. Where the SFU announces media, only they end it: after a hang its ICE agent may
// answer again with nothing behind it, and a reconnect that brings no media back is lost again. Where it announces
// none, its answers do.
TEST_F(SfuMediaFlowWatchTest, AnSfuThatFallsSilentIsLostUntilItsMediaOrItsAnswersReturn)
{
    for (const bool announcing : {true, false}) {
        SCOPED_TRACE(announcing ? "media announced" : "none announced");
        lost.clear();
        flowsAgain = 0;
        pc().inboundMediaFlows = true;
        pc().sfuAnswers = true;
        if (!announcing)
            ASSERT_TRUE(velmora::testing::waitFor(session->sendOffer()));
        answer(announcing ? 1 : 3, announcing);
        connect();
        advance(10s);
        EXPECT_TRUE(lost.isEmpty()) << "the SFU answers";
        pc().inboundMediaFlows = false;
        pc().sfuAnswers = false;
        advance(SfuMediaFlowWatch::kSilenceLimit + 1500ms);
        EXPECT_EQ(lost, QStringList{u"sfu_silent"_qs});
        advance(10s);
        EXPECT_EQ(lost.size(), 1) << "told once";
        pc().sfuAnswers = true;
        advance(2s);
        EXPECT_EQ(flowsAgain, announcing ? 0 : 1);
        if (!announcing)
            continue;
        // The reconnect's answer brings the transport back, and still no media: lost again.
        velmora::testing::waitFor(session->restartIce());
        answer(2, true);
        advance(SfuMediaFlowWatch::kSilenceLimit + 1500ms);
        EXPECT_EQ(lost, (QStringList{u"sfu_silent"_qs, u"sfu_silent"_qs}));
        pc().inboundMediaFlows = true;
        advance(2s);
        EXPECT_EQ(flowsAgain, 1);
    }
}

// Another member who goes quiet (her process killed, her camera and microphone off) says nothing of our connection
// while the SFU answers: her silence is for the SFU to report.
TEST_F(SfuMediaFlowWatchTest, NoMediaWhileTheSfuAnswersIsNoLoss)
{
    answer(1);
    connect();
    pc().inboundMediaFlows = false;
    advance(20s);
    EXPECT_TRUE(lost.isEmpty());
}

// Media judged stream by stream: streams made anew at a renegotiation (their counts start again from 0) and a member
// who left (her stream gone from the statistics) are no silence, even where nothing else tells of the SFU.
TEST_F(SfuMediaFlowWatchTest, StreamsMadeAnewOrGoneAreNoSilence)
{
    pc().sfuAnswers = false;
    pc().inboundStreams = 3;
    answer(1);
    connect();
    advance(10s);
    pc().recreateInboundStreams();
    advance(10s);
    EXPECT_TRUE(lost.isEmpty()) << "made anew";
    pc().inboundStreams = 1;
    advance(10s);
    EXPECT_TRUE(lost.isEmpty()) << "two members left";
    pc().inboundMediaFlows = false;
    advance(SfuMediaFlowWatch::kSilenceLimit + 1500ms);
    EXPECT_EQ(lost, QStringList{u"sfu_silent"_qs});
}

TEST_F(SfuMediaFlowWatchTest, ATransportThatNeverConnectsIsLost)
{
    answer(1);
    pc().setIceConnectionState(IceConnectionState::checking);
    advance(SfuMediaFlowWatch::kConnectLimit - 500ms);
    EXPECT_TRUE(lost.isEmpty());
    advance(1s);
    EXPECT_EQ(lost, QStringList{u"ice_not_connected"_qs});
}

// An offer sent into an SFU that stopped answering holds every later offer back: it is a loss too.
TEST_F(SfuMediaFlowWatchTest, AnOfferWithoutAnAnswerIsLost)
{
    answer(1);
    connect();
    velmora::testing::waitFor(session->restartIce());
    ASSERT_EQ(pc().signalingState(), SignalingState::haveLocalOffer);
    advance(SfuPeerSession::kFirstAnswerWatchdog - 500ms);
    EXPECT_FALSE(lost.contains(u"no_answer"_qs));
    advance(1s);
    EXPECT_TRUE(lost.contains(u"no_answer"_qs));
}

// The transport answering says nothing of a negotiation stuck behind an offer: only a new description, with the SFU
// answering after it, ends such a loss.
TEST_F(SfuMediaFlowWatchTest, AnUnansweredOffersLossEndsOnlyWithTheNextDescription)
{
    for (const bool announcing : {false, true}) {
        SCOPED_TRACE(announcing ? "media announced" : "no media announced");
        lost.clear();
        flowsAgain = 0;
        if (announcing) // the first case was answered: a new offer for this one
            ASSERT_TRUE(velmora::testing::waitFor(session->sendOffer()));
        loseAnAnswer(announcing, announcing ? 3 : 1);
        pc().sfuAnswers = true;
        pc().inboundMediaFlows = true;
        advance(5s);
        EXPECT_EQ(flowsAgain, 0);
        answer(announcing ? 4 : 2, announcing);
        advance(2s);
        EXPECT_EQ(flowsAgain, 1);
    }
}

} // namespace
} // namespace velmora::webrtc::sfu_media_flow_watch_test
