// The SFU's answers as the truth of a connection to it, on the scripted plug-in and a manual clock: which descriptions
// announce media, what the statistics count as progress, and the silences the watch tells: an SFU that falls silent,
// a transport that never connects.

#include "core/async/time_source.h"
#include "core/webrtc/sfu_media_flow_watch.h"
#include "core/webrtc/sfu_traffic.h"

#include "support/fake_webrtc.h"
#include "support/manual_time_source.h"
#include "support/run_queued_turns.h"
#include "support/wait_for.h"

#include <QTest>

#include <gtest/gtest.h>

namespace velmora::webrtc::sfu_media_flow_watch_test {
namespace {

using namespace std::chrono_literals;
using velmora::testing::FakePeerConnection;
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
        SfuMediaFlowWatch::Hooks hooks;
        hooks.silent = [this](QString reason) { silences << reason; };
        hooks.answered = [this](bool mediaArrived) {
            ++answers;
            media += mediaArrived ? 1 : 0;
        };
        watch = SfuMediaFlowWatch::create(QStringLiteral("test"), std::move(hooks));
        platform::WebRtcPlugin &asPlugin = plugin;
        connection = asPlugin.createPeerConnection({});
        watch->watch(connection);
    }

    FakePeerConnection &pc() { return *plugin.peerConnections.back(); }

    void described(bool announcing)
    {
        watch->described(QStringLiteral("v=0\r\n") + section(u"sendrecv"_qs, announcing));
    }

    void setTransport(IceConnectionState ice, PeerConnectionState connectionState)
    {
        pc().setIceConnectionState(ice);
        pc().setConnectionState(connectionState);
        ASSERT_TRUE(velmora::testing::runQueuedTurns());
        watch->transportChanged();
    }

    void connect() { setTransport(IceConnectionState::connected, PeerConnectionState::connected); }

    void silence(bool silent)
    {
        pc().sfuAnswers = !silent;
        pc().inboundMediaFlows = !silent;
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
    PeerConnectionPtr connection;
    std::shared_ptr<SfuMediaFlowWatch> watch;
    QStringList silences;
    int answers = 0;
    int media = 0;
};

// A hung SFU: nothing comes, neither media nor answers to the consent checks, while the transport is still reported
// connected: the silence is told once, until the SFU answers again.
TEST_F(SfuMediaFlowWatchTest, AnSfuThatFallsSilentIsToldOnceUntilItAnswersAgain)
{
    described(true);
    connect();
    advance(5s);
    EXPECT_TRUE(silences.isEmpty());
    EXPECT_GT(media, 0);
    silence(true);
    advance(SfuMediaFlowWatch::kSilenceLimit + 600ms);
    EXPECT_EQ(silences, QStringList{u"sfu_silent"_qs});
    advance(10s);
    EXPECT_EQ(silences.size(), 1) << "told once";
    const int before = answers;
    silence(false);
    advance(1s);
    EXPECT_GT(answers, before);
    silence(true);
    advance(SfuMediaFlowWatch::kSilenceLimit + 600ms);
    EXPECT_EQ(silences.size(), 2) << "a new silence after the SFU answered";
}

// Another member who goes quiet (her process killed, her camera and microphone off) says nothing of our connection
// while the SFU answers: her silence is for the SFU to report.
TEST_F(SfuMediaFlowWatchTest, NoMediaWhileTheSfuAnswersIsNoSilence)
{
    described(true);
    connect();
    pc().inboundMediaFlows = false;
    advance(20s);
    EXPECT_TRUE(silences.isEmpty());
    EXPECT_GT(answers, 30);
}

// Media judged stream by stream: streams made anew at a renegotiation (their counts start again from 0) and a member
// who left (her stream gone from the statistics) are no silence, even where nothing else tells of the SFU.
TEST_F(SfuMediaFlowWatchTest, StreamsMadeAnewOrGoneAreNoSilence)
{
    pc().sfuAnswers = false;
    pc().inboundStreams = 3;
    described(true);
    connect();
    advance(10s);
    pc().recreateInboundStreams();
    advance(10s);
    EXPECT_TRUE(silences.isEmpty()) << "made anew";
    pc().inboundStreams = 1;
    advance(10s);
    EXPECT_TRUE(silences.isEmpty()) << "two members left";
    pc().inboundMediaFlows = false;
    advance(SfuMediaFlowWatch::kSilenceLimit + 600ms);
    EXPECT_EQ(silences, QStringList{u"sfu_silent"_qs});
}

// While a recovery is under way only media count where the SFU announces them: after a hang its ICE agent may answer
// the consent checks again with nothing behind it. Where it announces none, its answers count.
TEST_F(SfuMediaFlowWatchTest, WhileMediaAreExpectedOnlyMediaCountWhereAnnounced)
{
    for (const bool announcing : {true, false}) {
        SCOPED_TRACE(announcing ? "media announced" : "none announced");
        silences.clear();
        answers = 0;
        watch->expectMedia(true);
        described(announcing);
        connect();
        pc().inboundMediaFlows = false;
        pc().sfuAnswers = true;
        advance(SfuMediaFlowWatch::kSilenceLimit + 600ms);
        EXPECT_EQ(silences.size(), announcing ? 1 : 0);
        EXPECT_EQ(answers > 0, !announcing);
        pc().inboundMediaFlows = true;
        advance(1s);
        EXPECT_GT(answers, 0);
        watch->expectMedia(false);
    }
}

// While a recovery waits for media on a connected transport, the SFU's offers about the others' tracks (every other
// member starting over after a hang) bring none of ours back: they do not start the wait for media again.
TEST_F(SfuMediaFlowWatchTest, OffersWhileARecoveryWaitsForMediaDoNotStartTheWaitAgain)
{
    watch->expectMedia(true);
    described(true);
    connect();
    pc().inboundMediaFlows = false;
    pc().sfuAnswers = true;
    auto waited = 0ms;
    while (silences.isEmpty() && waited < 2 * SfuMediaFlowWatch::kMediaSilenceLimit) {
        advance(700ms);
        waited += 700ms;
        described(true);
    }
    EXPECT_EQ(silences, QStringList{u"sfu_silent"_qs});
    EXPECT_LE(waited, SfuMediaFlowWatch::kMediaSilenceLimit + 700ms);
}

TEST_F(SfuMediaFlowWatchTest, ATransportThatNeverConnectsIsSilent)
{
    described(true);
    setTransport(IceConnectionState::checking, PeerConnectionState::connecting);
    advance(SfuMediaFlowWatch::kConnectLimit - 500ms);
    EXPECT_TRUE(silences.isEmpty());
    advance(1s);
    EXPECT_EQ(silences, QStringList{u"ice_not_connected"_qs});
}

// A service that hangs while a member joins: the transport being set up gets no answer to its ICE checks, which is
// told as silence within the limit of a connected transport, long before the transport's connect limit. While the SFU
// answers them, nothing is told either way: it is not answering on a connected transport yet.
TEST_F(SfuMediaFlowWatchTest, AnSfuSilentWhileTheTransportIsSetUpIsToldWithinTheSilenceLimit)
{
    described(true);
    setTransport(IceConnectionState::checking, PeerConnectionState::connecting);
    advance(SfuMediaFlowWatch::kSilenceLimit + 2s);
    EXPECT_TRUE(silences.isEmpty());
    EXPECT_EQ(answers, 0) << "answers on a transport not yet connected are not told";
    silence(true);
    advance(SfuMediaFlowWatch::kSilenceLimit + 600ms);
    EXPECT_EQ(silences, QStringList{u"sfu_silent"_qs});
    // Once connected, answers are told again.
    silence(false);
    connect();
    advance(1s);
    EXPECT_GT(answers, 0);
}

// A silence found elsewhere (an offer no one answered) is not told again by the watch until the SFU answers or a new
// description is applied; a transport reported down is not the watch's at all.
TEST_F(SfuMediaFlowWatchTest, ASilenceToldElsewhereOrATransportReportedDownIsNotTold)
{
    described(true);
    connect();
    watch->silenceToldElsewhere();
    silence(true);
    advance(SfuMediaFlowWatch::kSilenceLimit + 2s);
    EXPECT_TRUE(silences.isEmpty());
    described(true);
    advance(SfuMediaFlowWatch::kSilenceLimit + 600ms);
    EXPECT_EQ(silences.size(), 1) << "after a new description";
    setTransport(IceConnectionState::disconnected, PeerConnectionState::disconnected);
    described(true);
    advance(SfuMediaFlowWatch::kConnectLimit - 500ms);
    EXPECT_EQ(silences.size(), 1);
}

} // namespace
} // namespace velmora::webrtc::sfu_media_flow_watch_test
