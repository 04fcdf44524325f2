// Media as the truth of a connection to the SFU, on the scripted plug-in and sockets and a manual clock: which
// descriptions announce media, and the losses the session tells its owner of: media that stop arriving on a connected
// transport, a transport that never connects, an offer that finds no answer.

#include "core/async/time_source.h"
#include "core/webrtc/sfu_media_flow_watch.h"
#include "core/webrtc/sfu_peer_session.h"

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
    void loseAnAnswer(bool announcing)
    {
        answer(1, announcing);
        connect();
        pc().inboundMediaFlows = false;
        velmora::testing::waitFor(session->restartIce());
        advance(SfuPeerSession::kFirstAnswerWatchdog + 500ms);
        ASSERT_TRUE(lost.contains(u"no_answer"_qs));
        ASSERT_EQ(flowsAgain, 0);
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

TEST_F(SfuMediaFlowWatchTest, MediaThatStopArrivingOnAConnectedTransportAreLostAndToldWhenTheyReturn)
{
    answer(1);
    connect();
    advance(10s);
    EXPECT_TRUE(lost.isEmpty()) << "packets arrive";
    pc().inboundMediaFlows = false;
    advance(SfuMediaFlowWatch::kSilenceLimit + 1500ms);
    EXPECT_EQ(lost, QStringList{u"no_media"_qs});
    advance(10s);
    EXPECT_EQ(lost.size(), 1) << "told once";
    pc().inboundMediaFlows = true;
    advance(2s);
    EXPECT_EQ(flowsAgain, 1);
}

TEST_F(SfuMediaFlowWatchTest, NothingIsExpectedWhereNoMediaAreAnnounced)
{
    answer(1, false);
    connect();
    pc().inboundMediaFlows = false;
    advance(20s);
    EXPECT_TRUE(lost.isEmpty());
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

// Where the SFU sends nothing (every other member's camera and microphone off), no packet can end such a loss: the
// answer does, on a connected transport. Where it announces media, only their packets do.
TEST_F(SfuMediaFlowWatchTest, TheAnswerEndsAnUnansweredOffersLossWhereNoMediaAreAnnounced)
{
    loseAnAnswer(false);
    answer(2, false);
    advance(2s);
    EXPECT_EQ(flowsAgain, 1);
}

TEST_F(SfuMediaFlowWatchTest, OnlyPacketsEndAnUnansweredOffersLossWhereMediaAreAnnounced)
{
    loseAnAnswer(true);
    answer(2, true);
    advance(2s);
    EXPECT_EQ(flowsAgain, 0);
    pc().inboundMediaFlows = true;
    advance(2s);
    EXPECT_EQ(flowsAgain, 1);
}

} // namespace
} // namespace velmora::webrtc::sfu_media_flow_watch_test
