// The SFU peer session that calls and meetings share, on the scripted plug-in and sockets: what an SFU
// that repeats itself can cost the client, and the offers made once the negotiation is stable again.

#include "core/async/time_source.h"
#include "core/webrtc/sfu_peer_session.h"

#include "support/fake_sfu_socket.h"
#include "support/fake_webrtc.h"
#include "support/manual_time_source.h"
#include "support/run_queued_turns.h"
#include "support/wait_for.h"

#include <QTest>

#include <algorithm>
#include <functional>
#include <vector>

#include <gtest/gtest.h>

namespace velmora::webrtc::sfu_peer_session_test {
namespace {

using namespace std::chrono_literals;
using velmora::testing::FakePeerConnection;
using velmora::testing::FakeSfuSocket;
using velmora::testing::FakeSfuSocketFactory;
using velmora::testing::FakeWebRtcPlugin;
using velmora::testing::ManualTimeSource;

QJsonObject sdp(const QString &type, const QString &text, int revision)
{
    return {{QStringLiteral("type"), type}, {QStringLiteral("sdp"), text}, {QStringLiteral("sdp_rev"), revision}};
}

QJsonObject candidate(int n)
{
    return {{QStringLiteral("type"), QStringLiteral("candidate")},
            {QStringLiteral("candidate"), QStringLiteral("candidate:%1 1 udp 1 127.0.0.1 %2 typ host").arg(n).arg(5000 + n)},
            {QStringLiteral("sdpMid"), QStringLiteral("0")},
            {QStringLiteral("sdpMLineIndex"), 0}};
}

class SfuPeerSessionTest : public ::testing::Test
{
protected:
    void SetUp() override { startSession(); }
    void TearDown() override { endSession(); }

    // A session on a new connection and socket, its first offer sent.
    void startSession()
    {
        SfuPeerSession::Hooks hooks;
        hooks.negotiated = [this] { ++negotiations; };
        hooks.outgrown = [this] { ++outgrown; };
        session = SfuPeerSession::create(sockets.opener(), {.area = QStringLiteral("test")}, std::move(hooks));
        platform::WebRtcPlugin &asPlugin = plugin;
        session->setPeerConnection(asPlugin.createPeerConnection({}));
        ASSERT_EQ(velmora::testing::waitFor(session->channel().open(QUrl(QStringLiteral("ws://127.0.0.1:9/sfu")), 20s,
                                                                    QStringLiteral("timed out"))),
                  std::nullopt);
        ASSERT_TRUE(velmora::testing::waitFor(session->sendOffer()));
    }

    void endSession()
    {
        session->stop();
        velmora::testing::waitFor(session->channel().teardown());
    }

    FakePeerConnection &pc() { return *plugin.peerConnections.back(); }
    FakeSfuSocket &socket() { return *sockets.last(); }
    int sent(const QString &type) { return int(socket().sentTypes().count(type)); }

    // The SFU answers the client's latest offer; waits until the negotiation is stable.
    void answer(int revision)
    {
        const int before = negotiations;
        socket().receive(sdp(QStringLiteral("answer"), QStringLiteral("sfu answer %1").arg(revision), revision));
        ASSERT_TRUE(QTest::qWaitFor([&] { return negotiations > before; }, 5000));
    }

    ManualTimeSource clock;
    async::ScopedTimeSource scopedClock{clock};
    FakeWebRtcPlugin plugin;
    FakeSfuSocketFactory sockets;
    std::shared_ptr<SfuPeerSession> session;
    int negotiations = 0;
    int outgrown = 0;
};

// An SFU that renegotiates and sends a full set of candidates again and again gets one set per call: the
// connection's remote candidates, and with them its memory and its network thread's work, stay bounded.
TEST_F(SfuPeerSessionTest, AnSfuRepeatingOfferAndCandidatesGetsOneLimitOfCandidatesPerCall)
{
    answer(1);
    constexpr int kCycles = 12;
    const int limit = int(SfuPeerSession::kRemoteCandidateLimit);
    for (int cycle = 0; cycle < kCycles; ++cycle) {
        socket().receive(sdp(QStringLiteral("offer"), QStringLiteral("sfu offer %1").arg(cycle), 10 + cycle));
        for (int i = 0; i < limit; ++i)
            socket().receive(candidate(cycle * limit + i));
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return sent(QStringLiteral("answer")) == kCycles; }, 15000));
    // A frame after them all has been handled once every candidate before it has.
    socket().receive(sdp(QStringLiteral("offer"), QStringLiteral("sfu offer last"), 100));
    ASSERT_TRUE(QTest::qWaitFor([&] { return sent(QStringLiteral("answer")) == kCycles + 1; }, 15000));
    EXPECT_EQ(pc().addedCandidates.size(), std::size_t(limit));
    EXPECT_EQ(pc().addedCandidates.back().candidate, candidate(limit - 1).value(QStringLiteral("candidate")).toString());
    EXPECT_EQ(session->channel().pendingCandidates().size(), 0u);

    // An ICE restart gathers anew: the SFU's candidates for it are taken, up to the limit again.
    velmora::testing::waitFor(session->restartIce());
    ASSERT_TRUE(pc().offerOptions.back().iceRestart);
    answer(200);
    socket().receive(candidate(100000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return pc().addedCandidates.size() == std::size_t(limit) + 1; }, 5000));
}

// A newcomer to a large meeting gets everyone in one offer: every offer is answered whatever it adds, up to the
// session's most sections. One past it is refused, and the owner hears of it once per connection (it starts over,
// and says so) rather than wait unanswered for media that never come.
TEST_F(SfuPeerSessionTest, EveryOfferUpToTheMostSectionsIsAnsweredAndOnePastItIsTold)
{
    const auto sections = [](qsizetype count) {
        QString text = QStringLiteral("v=0\r\n");
        for (qsizetype i = 0; i < count; ++i)
            text += QStringLiteral("m=video 9 UDP/TLS/RTP/SAVPF 96\r\na=mid:%1\r\n").arg(i);
        return text;
    };
    answer(1);
    const qsizetype most = SfuPeerSession::kMaxSections;
    const struct
    {
        qsizetype sections;
        bool answered;
    } offers[] = {{300, true}, {most, true}, {most + 1, false}, {2, true}, {most + 200, false}, {most - 1, true}};
    int revision = 2;
    QStringList applied{QStringLiteral("sfu answer 1")};
    for (const auto &offer : offers) {
        socket().receive(sdp(QStringLiteral("offer"), sections(offer.sections), revision++));
        if (offer.answered)
            applied.append(sections(offer.sections));
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return sent(QStringLiteral("answer")) == applied.size() - 1; }, 15000));
    QStringList descriptions;
    for (const auto &description : pc().remoteDescriptions)
        descriptions.append(description.sdp);
    EXPECT_EQ(descriptions, applied);
    EXPECT_EQ(outgrown, 1);

    // A fresh connection may outgrow them again, also with its first offer.
    platform::WebRtcPlugin &asPlugin = plugin;
    session->startOver(asPlugin.createPeerConnection({}));
    ASSERT_TRUE(velmora::testing::waitFor(session->sendOffer()));
    answer(revision++);
    socket().receive(sdp(QStringLiteral("offer"), sections(most + 1), revision++));
    EXPECT_TRUE(QTest::qWaitFor([&] { return outgrown == 2; }, 15000));
}

// What the client asks for while its own offer awaits the answer is offered once the answer is in, as
// one offer: an ICE restart is never dropped, and it carries a renegotiation asked for meanwhile.
TEST_F(SfuPeerSessionTest, OffersAskedForWhileAnOfferWaitsAreMadeOnceAtTheNextStableState)
{
    struct Case
    {
        const char *name;
        bool renegotiate;
        bool restart;
        bool restartOffered;
    };
    const Case cases[] = {
        {"a renegotiation", true, false, false},
        {"an ICE restart", false, true, true},
        {"both: the restart stands for the renegotiation", true, true, true},
    };
    answer(1);
    int revision = 2;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(velmora::testing::waitFor(session->sendOffer()));
        ASSERT_EQ(pc().signalingState(), SignalingState::haveLocalOffer);
        const int offers = sent(QStringLiteral("offer"));
        if (c.renegotiate)
            velmora::testing::waitFor(session->renegotiate());
        if (c.restart)
            velmora::testing::waitFor(session->restartIce());
        EXPECT_EQ(sent(QStringLiteral("offer")), offers);
        answer(revision++);
        ASSERT_EQ(sent(QStringLiteral("offer")), offers + 1);
        EXPECT_EQ(pc().offerOptions.back().iceRestart, c.restartOffered);
        answer(revision++);
        EXPECT_EQ(sent(QStringLiteral("offer")), offers + 1) << "one offer only";
    }
}

// The library's signalling state moves only once a description is set: an SFU offer that arrives while the
// client's own is being made, or a renegotiation asked for while an SFU offer is being applied, must not
// interleave with it on the connection. Both are answered, the SFU's offer after the client's answer.
TEST_F(SfuPeerSessionTest, AnSfuOfferAndARenegotiationThatCrossAreBothNegotiated)
{
    struct Case
    {
        const char *name;
        bool sfuOfferFirst;
    };
    const Case cases[] = {
        {"the SFU's offer arrives while the client's is being made", false},
        {"a renegotiation is asked for while the SFU's offer is being applied", true},
    };
    answer(1);
    int revision = 2;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const int offers = sent(QStringLiteral("offer"));
        const int answers = sent(QStringLiteral("answer"));
        const QString sfuOffer = QStringLiteral("sfu offer %1").arg(revision);
        std::optional<QCoro::Task<>> renegotiating;
        if (c.sfuOfferFirst)
            socket().receive(sdp(QStringLiteral("offer"), sfuOffer, revision++));
        renegotiating.emplace(session->renegotiate());
        if (!c.sfuOfferFirst)
            socket().receive(sdp(QStringLiteral("offer"), sfuOffer, revision++));
        velmora::testing::waitFor(std::move(*renegotiating));
        // Whichever came first, the client's offer goes out and waits for its answer.
        ASSERT_TRUE(QTest::qWaitFor([&] { return sent(QStringLiteral("offer")) == offers + 1; }, 5000));
        ASSERT_TRUE(QTest::qWaitFor([&] { return pc().signalingState() == SignalingState::haveLocalOffer; }, 5000));
        EXPECT_EQ(sent(QStringLiteral("answer")), answers + (c.sfuOfferFirst ? 1 : 0));
        answer(revision++);
        ASSERT_TRUE(QTest::qWaitFor([&] { return sent(QStringLiteral("answer")) == answers + 1; }, 5000));
        EXPECT_EQ(sent(QStringLiteral("offer")), offers + 1);
        EXPECT_EQ(pc().remoteDescriptions.at(pc().remoteDescriptions.size() - (c.sfuOfferFirst ? 2 : 1)).sdp, sfuOffer);
        EXPECT_TRUE(QTest::qWaitFor([&] { return pc().signalingState() == SignalingState::stable; }, 5000));
    }
}

// The transport's state reports: a transport that stays disconnected for 2 s, neither state up again, gets
// one ICE-restart offer; any other report cancels it, and the engine hears every report sorted. Each case
// on a new session; the offer's options are recorded as the restart begins, in the timer's own turn.
IceCandidate localCandidate(int n)
{
    return {QStringLiteral("candidate:%1 1 udp 1 127.0.0.1 %2 typ host").arg(n).arg(6000 + n), QStringLiteral("0"), 0};
}

// Every socket carries the client's offer first, and the candidates of its generation after it: an SFU that drops
// candidates arriving before an offer would lose the host candidates. On a fresh socket an SFU offer said again from
// before the reconnect waits for the client's offer to be answered.
TEST_F(SfuPeerSessionTest, EverySocketCarriesTheClientsOfferFirstAndItsCandidatesAfterIt)
{
    answer(1);
    // Gathered while the ICE restart is being made.
    auto restarting = session->restartIce();
    pc().emitIceCandidate(localCandidate(1));
    velmora::testing::waitFor(std::move(restarting));
    EXPECT_EQ(socket().sentTypes(), (QStringList{u"offer"_qs, u"offer"_qs, u"candidate"_qs}));
    answer(2);

    // A fresh socket: a late candidate of the old generation and an SFU offer said again from before come first.
    ASSERT_EQ(velmora::testing::waitFor(session->channel().open(QUrl(u"ws://127.0.0.1:9/sfu"_qs), 20s, {})),
              std::nullopt);
    pc().emitIceCandidate(localCandidate(2));
    socket().receive(sdp(u"offer"_qs, u"sfu offer said again"_qs, 3));
    ASSERT_TRUE(velmora::testing::runQueuedTurns());
    EXPECT_TRUE(socket().sentTypes().isEmpty()) << "nothing before the socket's offer";
    auto resuming = session->resumeOnReopenedSocket();
    pc().emitIceCandidate(localCandidate(3));
    ASSERT_TRUE(velmora::testing::waitFor(std::move(resuming)));
    EXPECT_TRUE(pc().offerOptions.back().iceRestart);
    ASSERT_EQ(socket().sentTypes(), (QStringList{u"offer"_qs, u"candidate"_qs})) << "the restart's own candidate only";
    EXPECT_EQ(socket().sentFrames().last().value(u"candidate"_qs), localCandidate(3).candidate);
    answer(4);
    ASSERT_TRUE(QTest::qWaitFor([&] { return sent(u"answer"_qs) == 1; }, 5000)) << "the SFU's offer, after it";
    EXPECT_EQ(pc().remoteDescriptions.back().sdp, u"sfu offer said again"_qs);
}

// The first answer on a reopened socket that cannot be taken (an SFU that counts its revisions per socket) or applied
// is told at once: nothing else would ever answer that socket, and the owner starts over on a new SFU session.
TEST_F(SfuPeerSessionTest, AnAnswerAReopenedSocketCannotUseIsToldAtOnce)
{
    int unusable = 0;
    endSession();
    SfuPeerSession::Hooks hooks;
    hooks.negotiated = [this] { ++negotiations; };
    hooks.answerUnusable = [&] { ++unusable; };
    session = SfuPeerSession::create(sockets.opener(), {.area = QStringLiteral("test")}, std::move(hooks));
    platform::WebRtcPlugin &asPlugin = plugin;
    session->setPeerConnection(asPlugin.createPeerConnection({}));
    ASSERT_EQ(velmora::testing::waitFor(session->channel().open(QUrl(u"ws://127.0.0.1:9/sfu"_qs), 20s, {})),
              std::nullopt);
    ASSERT_TRUE(velmora::testing::waitFor(session->sendOffer()));
    answer(7);

    struct Case
    {
        const char *name;
        int revision;
        bool applyFails;
    };
    for (const Case &c : {Case{"a revision counted again from 1", 1, false}, Case{"an answer the connection refuses", 9, true}}) {
        SCOPED_TRACE(c.name);
        unusable = 0;
        ASSERT_EQ(velmora::testing::waitFor(session->channel().open(QUrl(u"ws://127.0.0.1:9/sfu"_qs), 20s, {})),
                  std::nullopt);
        ASSERT_TRUE(velmora::testing::waitFor(session->resumeOnReopenedSocket()));
        ASSERT_EQ(sent(u"offer"_qs), 1);
        if (c.applyFails)
            pc().failures->failNext(u"setRemoteDescription"_qs);
        socket().receive(sdp(u"answer"_qs, u"sfu answer"_qs, c.revision));
        ASSERT_TRUE(QTest::qWaitFor([&] { return unusable == 1; }, 5000));
        // The next socket's answer is taken again (the guard starts over with the new session the owner takes).
        session->channel().reset();
        ASSERT_EQ(velmora::testing::waitFor(session->channel().open(QUrl(u"ws://127.0.0.1:9/sfu"_qs), 20s, {})),
                  std::nullopt);
        ASSERT_TRUE(velmora::testing::waitFor(session->resumeOnReopenedSocket()));
        answer(8);
        EXPECT_EQ(unusable, 1);
    }
}

} // namespace
} // namespace velmora::webrtc::sfu_peer_session_test
