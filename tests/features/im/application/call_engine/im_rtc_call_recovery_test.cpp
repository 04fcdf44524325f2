// How a call survives trouble, on a manual clock: the peer connection's state reports, the ICE restart
// on the current socket, the reconnect series after a dropped socket, the transport-failure recovery,
// the 75 s media-loss hang-up, and what the application going to the background and back does.

#include "features/im/application/call_engine/im_rtc_call_engine.h"

#include "rtc_call_test_suite.h"

#include "core/platform/app_lifecycle_state.h"
#include "core/webrtc/sfu_media_flow_watch.h"
#include "core/webrtc/sfu_peer_session.h"

#include <QUrlQuery>

using namespace velmora;
using namespace velmora::testing;
using namespace std::chrono_literals;

namespace {

using webrtc::IceConnectionState;
using webrtc::PeerConnectionState;

class ImRtcCallRecoveryTest : public RtcCallSuite {
protected:
    // A call whose first answer has been applied and whose transport is up.
    void establish()
    {
        startCall(callArgs());
        answer();
        pc().setConnectionState(PeerConnectionState::connected);
        pc().setIceConnectionState(IceConnectionState::connected);
    }

    void disconnect()
    {
        pc().setIceConnectionState(IceConnectionState::disconnected);
        pc().setConnectionState(PeerConnectionState::disconnected);
    }

    // Moves the clock in small steps and lets what falls due run.
    void advance(std::chrono::milliseconds by)
    {
        const std::chrono::milliseconds step = 50ms;
        for (std::chrono::milliseconds done = 0ms; done < by; done += step) {
            clock.advance(std::min(step, by - done));
            QCoreApplication::processEvents();
        }
        ASSERT_TRUE(runQueuedTurns());
    }

    int offersOn(const FakeSfuSocket &socket) const { return int(socket.sentTypes().count(u"offer"_qs)); }

    bool lastOfferRestartsIce() { return !pc().offerOptions.empty() && pc().offerOptions.back().iceRestart; }

    void setLifecycle(platform::AppLifecycleState state)
    {
        container().set(platform::appLifecycleStateProvider, state);
        ASSERT_TRUE(runQueuedTurns());
    }

    // The call ended by a failure: no call log, the route left. The other side of a call that had
    // connected is told at once by the service's "bye"; a call that never connected tells nobody.
    void expectEndedByFailure(const QString &text, bool connected = true)
    {
        waitUntilHungUp();
        EXPECT_EQ(engine->errorText(), text);
        EXPECT_EQ(leaves->count(), 1);
        EXPECT_EQ(byeSignals().size(), connected ? 1 : 0);
        EXPECT_TRUE(callLogs().isEmpty());
    }

    static QString tokenOf(const FakeSfuSocket &socket) { return QUrlQuery(socket.url).queryItemValue(u"token"_qs); }
};

TEST_F(ImRtcCallRecoveryTest, ADisconnectionThatHealsWithinTwoSecondsSendsNoOfferAndEndsNothing)
{
    establish();
    disconnect();
    advance(1500ms);
    pc().setIceConnectionState(IceConnectionState::connected);
    pc().setConnectionState(PeerConnectionState::connected);
    advance(80s);
    EXPECT_EQ(offersOn(socket()), 1);
    EXPECT_EQ(sockets.sockets.size(), 1u);
    EXPECT_FALSE(engine->ended());
}

TEST_F(ImRtcCallRecoveryTest, TwoSecondsDisconnectedSendOneIceRestartOfferOnlyInTheStableState)
{
    struct Case {
        const char *name;
        webrtc::SignalingState signaling;
        int restartOffers;
    };
    for (const Case &c : {Case{"stable", webrtc::SignalingState::stable, 1},
                          Case{"have-local-offer", webrtc::SignalingState::haveLocalOffer, 0}}) {
        SCOPED_TRACE(c.name);
        establish();
        pc().setSignalingState(c.signaling);
        disconnect();
        advance(1900ms);
        EXPECT_EQ(offersOn(socket()), 1);
        advance(200ms);
        ASSERT_TRUE(eventually([&] { return offersOn(socket()) == 1 + c.restartOffers; }));
        // Nothing more: the timer does not start again by itself, and no new socket is opened.
        advance(10s);
        EXPECT_EQ(offersOn(socket()), 1 + c.restartOffers);
        EXPECT_EQ(sockets.sockets.size(), 1u);
        if (c.restartOffers) {
            EXPECT_TRUE(lastOfferRestartsIce());
            EXPECT_EQ(socket().sentFrames().last().value(u"sdp"_qs).toString(), u"fake offer 2"_qs);
        }
        engine->pageDisposed();
        waitUntilHungUp();
        engine.reset();
    }
}

// The 75 s count from the moment media last arrived, whatever comes meanwhile: a later disconnected report does not
// start it again.
TEST_F(ImRtcCallRecoveryTest, TheSeventyFiveSecondsCountFromWhenMediaLastArrived)
{
    establish();
    advance(2s);
    disconnect();
    advance(60s);
    pc().setIceConnectionState(IceConnectionState::disconnected);
    advance(14s);
    EXPECT_FALSE(engine->ended());
    advance(1500ms);
    expectEndedByFailure(u"通话连接已断开"_qs);
}

// A service that stops answering with every socket left open: the SFU falls silent while the transport claims to be up. The
// call reconnects at once, and the 75 s rule ends it however long the attempts wait, never later.
TEST_F(ImRtcCallRecoveryTest, MediaThatStopArrivingReconnectAndTheSeventyFiveSecondRuleEndsAHungCall)
{
    startCall(callArgs());
    answer(u"v=0\r\nm=video 9 UDP/TLS/RTP/SAVPF 96\r\na=mid:0\r\na=sendrecv\r\na=msid:591u1002 v1\r\n"_qs);
    pc().setConnectionState(PeerConnectionState::connected);
    pc().setIceConnectionState(IceConnectionState::connected);
    advance(5s);
    ASSERT_EQ(sockets.sockets.size(), 1u);

    sockets.acceptHandshakes = false;
    pc().inboundMediaFlows = false;
    pc().sfuAnswers = false;
    advance(webrtc::SfuMediaFlowWatch::kSilenceLimit + 1500ms);
    EXPECT_EQ(sockets.sockets.size(), 2u) << "a reconnect within a second of the loss";
    advance(69s);
    EXPECT_FALSE(engine->ended());
    advance(1s);
    expectEndedByFailure(u"通话连接已断开"_qs);
}

// What the SFU says while the client closes its socket (the other side hung up, told just as the client's own recovery
// tears the socket down) still reaches the call: it ends, her call log the only one.
TEST_F(ImRtcCallRecoveryTest, APeerLeftSaidWhileTheSocketClosesEndsTheCall)
{
    establish();
    FakeSfuSocket &closing = socket();
    closing.endsOnClose = false;
    pc().inboundMediaFlows = false;
    pc().sfuAnswers = false;
    advance(webrtc::SfuMediaFlowWatch::kSilenceLimit + 1s);
    ASSERT_TRUE(closing.closedByClient);
    closing.receive({{"type", "peer_left"}, {"user_id", kBob.id}, {"reason", "bye"}});
    closing.endFromServer();
    waitUntilHungUp();
    EXPECT_EQ(leaves->count(), 1);
    EXPECT_TRUE(callLogs().isEmpty());
    EXPECT_TRUE(byeSignals().isEmpty());
}

// The SFU says the other side was lost while this side's own connection is being recovered (the same outage took both
// sessions: each side hears of the other on its return): she may be coming back on a new session, and both ending
// would write two call logs for one call. The call goes on; heard once the SFU answers here again, it ends.
TEST_F(ImRtcCallRecoveryTest, AnotherSidesLossHeardWhileThisSideRecoversWaitsForHer)
{
    establish();
    socket().endFromServer();
    advance(800ms);
    ASSERT_TRUE(eventually([&] { return sockets.sockets.size() == 2u && offersOn(socket()) == 1; }));
    socket().receive({{"type", "peer_left"}, {"user_id", kBob.id}, {"reason", "lost"}});
    answer(u"answer to the reconnect"_qs);
    ASSERT_TRUE(runQueuedTurns());
    EXPECT_FALSE(engine->ended());
    // Connected again: the SFU's word stands.
    advance(2s);
    socket().receive({{"type", "peer_left"}, {"user_id", kBob.id}, {"reason", "lost"}});
    waitUntilHungUp();
    EXPECT_EQ(callLogs().size(), 1);
    EXPECT_EQ(byeSignals().size(), 1);
}

TEST_F(ImRtcCallRecoveryTest, AConnectedReportEndsTheMediaLossHangUpOnlyOncePacketsArrive)
{
    for (const bool flows : {true, false}) {
        SCOPED_TRACE(flows ? "media flows again" : "connected without media");
        velmora::testing::waitFor(service->reset());
        signIn(kAlice);
        establish();
        pc().inboundMediaFlows = flows;
        disconnect();
        advance(10s);
        pc().setIceConnectionState(IceConnectionState::connected);
        pc().setConnectionState(PeerConnectionState::connected);
        advance(64s);
        EXPECT_FALSE(engine->ended());
        advance(2s);
        if (flows) {
            EXPECT_FALSE(engine->ended());
            engine->pageDisposed();
            waitUntilHungUp();
        } else {
            expectEndedByFailure(u"通话连接已断开"_qs);
        }
        engine.reset();
    }
}

// A recovery step that waits (the look for returning media, the attempt after a transport failure, the
// recheck after the return from the background) waits on a timer of the engine's: a call hung up meanwhile
// is freed at once, with nothing suspended left to hold it (at exit, nothing would resume it).
TEST_F(ImRtcCallRecoveryTest, ACallHungUpWhileARecoveryStepWaitsIsFreedAtOnce)
{
    const std::pair<const char *, std::function<void()>> waits[] = {
        {"the look for returning media",
         [&] {
             pc().inboundMediaFlows = false;
             disconnect();
             advance(3s);
             pc().setConnectionState(PeerConnectionState::connected);
             advance(1500ms);
         }},
        {"the attempt after a transport failure", [&] { pc().setConnectionState(PeerConnectionState::failed); }},
        {"the recheck after the return",
         [&] {
             setLifecycle(platform::AppLifecycleState::paused);
             setLifecycle(platform::AppLifecycleState::resumed);
         }},
    };
    for (const auto &[name, startWaiting] : waits) {
        SCOPED_TRACE(name);
        velmora::testing::waitFor(service->reset());
        signIn(kAlice);
        establish();
        startWaiting();
        engine->pageDisposed();
        waitUntilHungUp();
        const std::weak_ptr<im::ImRtcCallEngine> weak = engine;
        engine.reset();
        EXPECT_TRUE(eventually([&] { return weak.expired(); }));
    }
}

// A socket that drops just before the 2 s connectivity recovery would restart ICE: the reconnect's offer is the round's
// one ICE restart, the connectivity recovery waiting while it runs.
TEST_F(ImRtcCallRecoveryTest, ADropDuringADisconnectionGetsOneIceRestartOffer)
{
    establish();
    disconnect();
    advance(1900ms);
    socket().endFromServer();
    advance(800ms);
    ASSERT_TRUE(eventually([&] { return sockets.sockets.size() == 2u && offersOn(socket()) == 1; }));
    EXPECT_EQ(offersOn(*sockets.sockets[0]), 1);
    EXPECT_EQ(socket().sentFrames().first().value(u"sdp"_qs).toString(), u"fake offer 2"_qs);
    EXPECT_TRUE(lastOfferRestartsIce());
    answer(u"restart answer"_qs);
    advance(5s);
    EXPECT_EQ(offersOn(socket()), 1);
    EXPECT_EQ(pc().remoteDescriptions.back().sdp, u"restart answer"_qs);
    EXPECT_EQ(pc().signalingState(), webrtc::SignalingState::stable);
    EXPECT_FALSE(engine->ended());
}

TEST_F(ImRtcCallRecoveryTest, ADroppedSocketReconnectsWithTheSameTokenAndAnIceRestartOffer)
{
    establish();
    const QUrl firstUrl = socket().url;
    socket().endFromServer();
    advance(650ms);
    EXPECT_EQ(sockets.sockets.size(), 1u);
    advance(100ms);
    ASSERT_TRUE(eventually([&] { return sockets.sockets.size() == 2u && offersOn(socket()) == 1; }));
    EXPECT_EQ(socket().url, firstUrl);
    EXPECT_TRUE(lastOfferRestartsIce());
    EXPECT_FALSE(engine->ended());

    // Answered, and the SFU heard again: the recovery is over, and a later drop starts again at 700 ms.
    answer(u"answer to the reconnect"_qs);
    advance(1s);
    socket().endFromServer();
    advance(750ms);
    ASSERT_TRUE(eventually([&] { return sockets.sockets.size() == 3u && offersOn(socket()) == 1; }));
    EXPECT_FALSE(engine->errorText());
}

// Attempts wait 700 ms, 1.4 s and then 2 s after the one before, however long the SFU refuses its sockets; the call's
// 75 s limit, counted from the drop (no media arrive at all), ends it.
TEST_F(ImRtcCallRecoveryTest, FailingReconnectsComeEveryTwoSecondsUntilTheMediaLossLimitEndsTheCall)
{
    establish();
    pc().inboundMediaFlows = false;
    pc().sfuAnswers = false;
    sockets.refuseHandshakes = true;
    socket().endFromServer();
    const int delays[] = {700, 1400, 2000, 2000, 2000, 2000, 2000, 2000};
    for (int attempt = 0; attempt < 8; ++attempt) {
        SCOPED_TRACE(attempt);
        const std::size_t before = sockets.sockets.size();
        advance(std::chrono::milliseconds(delays[attempt] - 60));
        EXPECT_EQ(sockets.sockets.size(), before);
        advance(60ms);
        ASSERT_TRUE(eventually([&] { return sockets.sockets.size() == before + 1; }));
        ASSERT_TRUE(runQueuedTurns());
        EXPECT_FALSE(engine->ended());
    }
    advance(60s); // 74.1 s after the drop
    EXPECT_FALSE(engine->ended());
    advance(1s);
    expectEndedByFailure(u"通话连接已断开"_qs);
}

// However long the SFU refuses its sockets (from 5 to 45 s), the next attempt comes within 2 s of the refusal's end, and
// the call goes on.
TEST_F(ImRtcCallRecoveryTest, AfterARefusalOfFiveToFortyFiveSecondsTheNextAttemptComesWithinTwoSeconds)
{
    for (const std::chrono::seconds refusal : {5s, 10s, 15s, 20s, 30s, 45s}) {
        SCOPED_TRACE(refusal.count());
        velmora::testing::waitFor(service->reset());
        signIn(kAlice);
        establish();
        sockets.refuseHandshakes = true;
        socket().endFromServer();
        for (auto refused = 0ms; refused < refusal; refused += 250ms) {
            clock.advance(250ms);
            ASSERT_TRUE(runQueuedTurns(5));
        }
        sockets.refuseHandshakes = false;
        const std::size_t refused = sockets.sockets.size();
        const qint64 refusalEnded = clock.monotonicMs();
        for (int step = 0; step < 100 && !(sockets.sockets.size() > refused && socket().open); ++step)
            advance(50ms);
        ASSERT_GT(sockets.sockets.size(), refused);
        EXPECT_LE(clock.monotonicMs() - refusalEnded, 2000);
        EXPECT_FALSE(engine->ended());
        engine->pageDisposed();
        waitUntilHungUp();
        engine.reset();
    }
}

// After an outage the service has ended the call's SFU session, and the old one is refused: from the
// second attempt on, a reconnect asks the service for the call's session again and opens that one. A new
// session is a new peer at the SFU, so the call starts its media connection over: a new connection with
// the same local tracks and a plain first offer, the old connection closed, the remote media shown
// afresh. The new session counts its description revisions from the start: its answer is taken although
// the old session's revisions had gone higher. The call stays established throughout.
TEST_F(ImRtcCallRecoveryTest, ReconnectsAfterTheFirstOpenTheCallsSessionAskedForAgainOnANewConnection)
{
    startCall(callArgs());
    socket().receive(sdpFrame(QStringLiteral("answer"), QStringLiteral("sfu answer"), 40));
    ASSERT_TRUE(eventually([&] { return engine->remoteDescriptionSet(); }));
    pc().setConnectionState(PeerConnectionState::connected);
    pc().setIceConnectionState(IceConnectionState::connected);
    pc().emitTrack(webrtc::MediaKind::video, {u"591u1002"_qs}, u"1"_qs);
    ASSERT_TRUE(eventually([&] { return engine->remoteRendererStream() != nullptr; }));
    FakePeerConnection &old = pc();
    const std::size_t localTracks = engine->localStream()->tracks().size();
    sockets.acceptHandshakes = false;
    socket().endFromServer();
    advance(700ms);
    ASSERT_TRUE(eventually([&] { return sockets.sockets.size() == 2u; }));
    EXPECT_EQ(tokenOf(socket()), QString::fromLatin1(kSfuToken));
    EXPECT_TRUE(requestsTo(QStringLiteral("/im/calls/sfu-session"), "GET").isEmpty());
    socket().endFromServer(); // the old session is refused
    ASSERT_TRUE(runQueuedTurns());
    sockets.acceptHandshakes = true;
    advance(1400ms);
    ASSERT_TRUE(eventually([&] { return sockets.sockets.size() == 3u && offersOn(socket()) == 1; }));
    EXPECT_EQ(requestsTo(QStringLiteral("/im/calls/sfu-session"), "GET").size(), 1);
    EXPECT_FALSE(tokenOf(socket()).isEmpty());
    EXPECT_NE(tokenOf(socket()), QString::fromLatin1(kSfuToken));

    ASSERT_EQ(webRtc.peerConnections.size(), 2u);
    EXPECT_TRUE(old.closed());
    EXPECT_EQ(engine->peerConnection().get(), &pc());
    EXPECT_EQ(pc().senders().size(), localTracks);
    EXPECT_FALSE(lastOfferRestartsIce());
    EXPECT_EQ(engine->remoteRendererStream(), nullptr) << "the old connection's media are gone";
    EXPECT_TRUE(engine->remoteDescriptionSet());

    socket().receive(sdpFrame(QStringLiteral("answer"), QStringLiteral("new session's answer"), 1));
    ASSERT_TRUE(eventually([&] {
        return !pc().remoteDescriptions.empty() && pc().remoteDescriptions.back().sdp == u"new session's answer"_qs;
    }));
    pc().emitTrack(webrtc::MediaKind::video, {u"591u1002"_qs}, u"1"_qs);
    ASSERT_TRUE(eventually([&] { return engine->remoteRendererStream() != nullptr; }));
    EXPECT_EQ(engine->remoteRendererStream()->videoTracks().size(), 1u);
    EXPECT_FALSE(engine->ended());
    pc().setConnectionState(PeerConnectionState::connected);
    pc().setIceConnectionState(IceConnectionState::connected);
    advance(1s);

    // Recovered: a drop now starts the attempts again on the new session, as for any established call.
    socket().endFromServer();
    advance(700ms);
    ASSERT_TRUE(eventually([&] { return sockets.sockets.size() == 4u && offersOn(socket()) == 1; }));
    EXPECT_TRUE(lastOfferRestartsIce());
    EXPECT_EQ(tokenOf(socket()), tokenOf(*sockets.sockets[2]));
    EXPECT_FALSE(engine->ended());
}

// An SFU that keeps the sections of members who left: once its offer would take the call's session past its most
// sections, the call asks for its SFU session again and starts over on a new connection, whose offers hold only the
// members there now, rather than miss every later newcomer.
TEST_F(ImRtcCallRecoveryTest, ASessionGrownPastItsMostSectionsStartsOverOnANewOne)
{
    const auto sections = [](qsizetype count) {
        QString text = u"v=0\r\n"_qs;
        for (qsizetype i = 0; i < count; ++i)
            text += QStringLiteral("m=video 9 UDP/TLS/RTP/SAVPF 96\r\na=mid:s%1\r\n").arg(i);
        return text;
    };
    establish();
    FakePeerConnection &old = pc();
    int revision = 10;
    int answers = 0;
    for (qsizetype count = 128; count <= webrtc::SfuPeerSession::kMaxSections; count += 128) {
        socket().receive(sdpFrame(QStringLiteral("offer"), sections(count), revision++));
        ++answers;
        ASSERT_TRUE(eventually([&] { return int(socket().sentTypes().count(u"answer"_qs)) == answers; }));
    }
    EXPECT_TRUE(requestsTo(QStringLiteral("/im/calls/sfu-session"), "GET").isEmpty());

    socket().receive(sdpFrame(QStringLiteral("offer"), sections(webrtc::SfuPeerSession::kMaxSections + 2), revision++));
    advance(1500ms);
    ASSERT_TRUE(eventually([&] { return sockets.sockets.size() == 2u && offersOn(socket()) == 1; }));
    EXPECT_EQ(requestsTo(QStringLiteral("/im/calls/sfu-session"), "GET").size(), 1);
    EXPECT_NE(tokenOf(socket()), QString::fromLatin1(kSfuToken));
    ASSERT_EQ(webRtc.peerConnections.size(), 2u);
    EXPECT_TRUE(old.closed());
    EXPECT_EQ(old.remoteDescriptions.back().sdp, sections(webrtc::SfuPeerSession::kMaxSections));
    EXPECT_FALSE(engine->ended());
}

// A failed transport while an attempt waits its turn is that attempt's business: no second series, no earlier attempt.
TEST_F(ImRtcCallRecoveryTest, AFailureWhileAnAttemptWaitsLeavesItAsItIs)
{
    establish();
    sockets.refuseHandshakes = true;
    socket().endFromServer();
    advance(700ms);
    ASSERT_TRUE(eventually([&] { return sockets.sockets.size() == 2u; }));
    ASSERT_TRUE(runQueuedTurns()); // attempt 0 is refused: attempt 1 waits 1400 ms
    advance(500ms);
    sockets.refuseHandshakes = false;
    pc().setConnectionState(PeerConnectionState::failed);
    advance(800ms);
    EXPECT_EQ(sockets.sockets.size(), 2u);
    advance(150ms);
    ASSERT_TRUE(eventually([&] { return sockets.sockets.size() == 3u && offersOn(socket()) == 1; }));
    EXPECT_FALSE(engine->ended());
}

TEST_F(ImRtcCallRecoveryTest, FailuresOfTheConnectionAndOfIceTogetherReopenOnce)
{
    establish();
    pc().setConnectionState(PeerConnectionState::failed);
    advance(50ms);
    pc().setIceConnectionState(IceConnectionState::failed);
    advance(100ms);
    // The socket is torn down, then one series reconnects.
    EXPECT_TRUE(sockets.sockets.front()->closedByClient);
    advance(700ms);
    ASSERT_TRUE(eventually([&] { return sockets.sockets.size() == 2u && offersOn(socket()) == 1; }));
    EXPECT_TRUE(lastOfferRestartsIce());
    answer(u"sfu answer to the reconnect"_qs);
    pc().setConnectionState(PeerConnectionState::connected);
    advance(30s);
    EXPECT_EQ(sockets.sockets.size(), 2u);
    EXPECT_FALSE(engine->ended());
}

TEST_F(ImRtcCallRecoveryTest, WithoutAnAnswerAFailureOrADropEndsTheCallWithItsText)
{
    enum class Failure { connection, ice, socket };
    struct Case {
        const char *name;
        Failure failure;
        QString text;
    };
    const Case cases[] = {
        {"connection failed", Failure::connection, u"通话连接已断开"_qs},
        {"ice failed", Failure::ice, u"通话连接已断开"_qs},
        {"socket dropped", Failure::socket, u"通话已结束或无法接入"_qs},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        startCall(callArgs());
        switch (c.failure) {
        case Failure::connection:
            pc().setConnectionState(PeerConnectionState::failed);
            break;
        case Failure::ice:
            pc().setIceConnectionState(IceConnectionState::failed);
            break;
        case Failure::socket:
            socket().endFromServer();
            break;
        }
        expectEndedByFailure(c.text, false);
        EXPECT_EQ(sockets.sockets.size(), 1u);
        engine.reset();
    }
}

TEST_F(ImRtcCallRecoveryTest, TheBackgroundStopsTheMediaLossTimerAndTheReturnRechecksAfter320Ms)
{
    struct Case {
        const char *name;
        bool healedMeanwhile;
        bool reportedInTheBackground; // the disconnection reaches the engine after it went to the background
    };
    // Each call on a fresh service: the "bye" of one that ends by the failure is its own.
    for (const Case &c : {Case{"still disconnected", false, false}, Case{"disconnected in the background", false, true},
                          Case{"healed meanwhile", true, false}}) {
        SCOPED_TRACE(c.name);
        velmora::testing::waitFor(service->reset());
        signIn(kAlice);
        establish();
        if (!c.reportedInTheBackground) {
            disconnect();
            ASSERT_TRUE(runQueuedTurns());
        }
        setLifecycle(platform::AppLifecycleState::hidden);
        if (c.reportedInTheBackground)
            disconnect();
        advance(100s);
        EXPECT_FALSE(engine->ended());
        EXPECT_EQ(offersOn(socket()), 1);

        if (c.healedMeanwhile)
            pc().setConnectionState(PeerConnectionState::connected);
        setLifecycle(platform::AppLifecycleState::resumed);
        advance(300ms);
        EXPECT_EQ(offersOn(socket()), 1);
        // 320 ms after the return the connection is looked at again: still down, the ICE restart 2 s later, which the
        // SFU answers.
        advance(3s);
        EXPECT_EQ(offersOn(socket()), c.healedMeanwhile ? 1 : 2);
        if (!c.healedMeanwhile) {
            socket().receive(sdpFrame(u"answer"_qs, u"sfu answer to the restart"_qs));
            ASSERT_TRUE(runQueuedTurns());
        }
        advance(71s);
        EXPECT_FALSE(engine->ended());
        if (c.healedMeanwhile)
            EXPECT_EQ(offersOn(socket()), 1);
        advance(2s);
        if (c.healedMeanwhile) {
            EXPECT_FALSE(engine->ended());
        } else {
            expectEndedByFailure(u"通话连接已断开"_qs);
        }
        engine->pageDisposed();
        waitUntilHungUp();
        engine.reset();
        setLifecycle(platform::AppLifecycleState::resumed);
    }
}

TEST_F(ImRtcCallRecoveryTest, TheReturnNudgesTheRemoteVideoRendererOnce)
{
    establish();
    pc().emitTrack(webrtc::MediaKind::video, {u"591u1002"_qs}, u"1"_qs);
    ASSERT_TRUE(eventually([&] { return engine->remoteMediaStarted(); }));
    const int binding = engine->remoteRendererBinding();
    setLifecycle(platform::AppLifecycleState::hidden);
    setLifecycle(platform::AppLifecycleState::resumed);
    advance(330ms);
    EXPECT_EQ(engine->remoteRendererBinding(), binding + 1); // after the next frame
    advance(430ms);
    EXPECT_EQ(engine->remoteRendererBinding(), binding + 2); // and 420 ms later
    advance(5s);
    EXPECT_EQ(engine->remoteRendererBinding(), binding + 2);
}

// However long an outage lasts, the next attempt comes within 2 s of its end.
TEST_F(ImRtcCallRecoveryTest, ReconnectDelaysDoubleFrom700MsToAtMostTwoSeconds)
{
    const int expected[] = {700, 1400, 2000, 2000, 2000, 2000, 2000, 2000};
    for (int attempt = 0; attempt < 8; ++attempt)
        EXPECT_EQ(im::ImRtcCallConnection::sfuReconnectDelay(attempt).count(), expected[attempt]) << attempt;
}

} // namespace
