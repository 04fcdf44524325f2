// The reopen series that calls and meetings share, on the scripted plug-in and sockets and a manual clock: the owner's
// schedule and its end, the offer each reopened socket needs, and the start over on a new SFU session.

#include "core/async/time_source.h"
#include "core/webrtc/sfu_peer_session.h"
#include "core/webrtc/sfu_reconnect_series.h"

#include "support/fake_sfu_socket.h"
#include "support/fake_webrtc.h"
#include "support/manual_time_source.h"
#include "support/wait_for.h"

#include <QTest>

#include <gtest/gtest.h>

namespace velmora::webrtc::sfu_reconnect_series_test {
namespace {

using namespace std::chrono_literals;
using velmora::testing::FakePeerConnection;
using velmora::testing::FakeSfuSocket;
using velmora::testing::FakeSfuSocketFactory;
using velmora::testing::FakeWebRtcPlugin;
using velmora::testing::ManualTimeSource;

const QUrl kUrl(QStringLiteral("ws://127.0.0.1:9/sfu"));

QJsonObject answerFrame(int revision)
{
    return {{QStringLiteral("type"), QStringLiteral("answer")},
            {QStringLiteral("sdp"), QStringLiteral("sfu answer %1").arg(revision)},
            {QStringLiteral("sdp_rev"), revision}};
}

class SfuReconnectSeriesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SfuPeerSession::Hooks sessionHooks;
        sessionHooks.negotiated = [this] { ++negotiations; };
        sessionHooks.noFirstAnswer = [this] { ++unanswered; };
        session = SfuPeerSession::create(sockets.opener(), {.area = QStringLiteral("test")}, std::move(sessionHooks));
        session->setPeerConnection(newConnection());
        ASSERT_EQ(velmora::testing::waitFor(session->channel().open(kUrl, 20s, QStringLiteral("timed out"))),
                  std::nullopt);
        ASSERT_TRUE(velmora::testing::waitFor(session->sendOffer()));
    }

    void TearDown() override
    {
        if (series)
            series->stop();
        session->stop();
        velmora::testing::waitFor(session->channel().teardown());
    }

    PeerConnectionPtr newConnection()
    {
        platform::WebRtcPlugin &asPlugin = plugin;
        return asPlugin.createPeerConnection({});
    }

    // A series whose attempt n waits waits[n]; none past the list.
    void makeSeries(std::vector<std::chrono::milliseconds> waits, bool asksForNewSession = false)
    {
        SfuReconnectSeries::Hooks hooks;
        hooks.socketUrl = [] { return kUrl; };
        hooks.reconnected = [this](int attempt) { reconnectedAt.push_back(attempt); };
        hooks.gaveUp = [this](int attempts) { gaveUpAfter = attempts; };
        if (asksForNewSession) {
            hooks.askForNewSession
                = [this]() -> QCoro::Task<bool> { co_return std::exchange(newSessionWaiting, false); };
            hooks.freshConnection = [this] { return newConnection(); };
            hooks.startedOver = [this](const PeerConnectionPtr &) { ++startsOver; };
        }
        const auto waitBefore = [waits](int attempt) -> std::optional<std::chrono::milliseconds> {
            if (attempt >= int(waits.size()))
                return std::nullopt;
            return waits[std::size_t(attempt)];
        };
        series = SfuReconnectSeries::create(session, QStringLiteral("test"),
                                            {.waitBefore = waitBefore, .socketLimit = 1000ms, .timeoutText = {}},
                                            std::move(hooks));
    }

    FakePeerConnection &pc() { return *plugin.peerConnections.back(); }
    FakeSfuSocket &socket() { return *sockets.last(); }
    int sent(const QString &type) { return int(socket().sentTypes().count(type)); }

    void answer(int revision)
    {
        const int before = negotiations;
        socket().receive(answerFrame(revision));
        ASSERT_TRUE(QTest::qWaitFor([&] { return negotiations > before; }, 5000));
    }

    // Moves the clock in small steps, letting each step's work run, until `done` holds.
    bool advanceUntil(const std::function<bool()> &done, std::chrono::milliseconds limit = 60s)
    {
        for (auto moved = 0ms; moved <= limit; moved += 50ms) {
            QCoreApplication::processEvents();
            if (done())
                return true;
            clock.advance(50ms);
        }
        return done();
    }

    ManualTimeSource clock;
    async::ScopedTimeSource scopedClock{clock};
    FakeWebRtcPlugin plugin;
    FakeSfuSocketFactory sockets;
    std::shared_ptr<SfuPeerSession> session;
    std::shared_ptr<SfuReconnectSeries> series;
    int negotiations = 0;
    int unanswered = 0;
    int startsOver = 0;
    bool newSessionWaiting = false;
    std::vector<int> reconnectedAt;
    std::optional<int> gaveUpAfter;
};

// Every attempt waits what the owner's schedule says, opens a socket of its own and, refused, leads to the next; past
// the schedule the series gives up and says after how many.
TEST_F(SfuReconnectSeriesTest, FollowsTheOwnersScheduleAndGivesUpAfterIt)
{
    answer(1);
    makeSeries({700ms, 1400ms, 2800ms});
    sockets.acceptHandshakes = false;
    series->start(QStringLiteral("test"));
    std::size_t opened = 1;
    for (const std::chrono::milliseconds wait : {700ms, 1400ms, 2800ms}) {
        ASSERT_TRUE(QTest::qWaitFor([&] { return clock.dueTimes().contains(wait); }, 5000)) << wait.count();
        clock.advance(wait - 1ms);
        EXPECT_EQ(sockets.sockets.size(), opened);
        clock.advance(1ms);
        ASSERT_TRUE(QTest::qWaitFor([&] { return sockets.sockets.size() == opened + 1; }, 5000)) << wait.count();
        ++opened;
        // Refused: the handshake's limit ends the attempt.
        ASSERT_TRUE(QTest::qWaitFor([&] { return clock.dueTimes().contains(1000ms); }, 5000));
        clock.advance(1000ms);
    }
    ASSERT_TRUE(advanceUntil([&] { return gaveUpAfter.has_value(); }));
    EXPECT_EQ(*gaveUpAfter, 3);
    EXPECT_FALSE(series->running());
    EXPECT_TRUE(reconnectedAt.empty());
}

// What a reopened socket needs depends on where the negotiation stood when the old one ended.
TEST_F(SfuReconnectSeriesTest, AnAnsweredConnectionRestartsIceOnTheReopenedSocket)
{
    answer(1);
    makeSeries({700ms});
    socket().endFromServer();
    series->start(QStringLiteral("dropped"));
    ASSERT_TRUE(advanceUntil([&] { return !reconnectedAt.empty(); }));
    EXPECT_EQ(sockets.sockets.size(), 2u);
    EXPECT_EQ(sent(QStringLiteral("offer")), 1);
    EXPECT_TRUE(pc().offerOptions.back().iceRestart);
}

// An offer sent into a socket that then ended is never answered: the reopened socket gets it again, rather than every
// later offer waiting behind it for ever.
TEST_F(SfuReconnectSeriesTest, AnOfferLostWithItsSocketIsMadeAgainOnTheReopenedOne)
{
    answer(1);
    velmora::testing::waitFor(session->restartIce());
    ASSERT_EQ(pc().signalingState(), SignalingState::haveLocalOffer);
    makeSeries({700ms});
    socket().endFromServer();
    series->start(QStringLiteral("dropped"));
    ASSERT_TRUE(advanceUntil([&] { return !reconnectedAt.empty(); }));
    ASSERT_EQ(sent(QStringLiteral("offer")), 1);
    EXPECT_TRUE(pc().offerOptions.back().iceRestart);
    answer(2);
    EXPECT_EQ(pc().signalingState(), SignalingState::stable);
    // The negotiation is free again: a later ICE restart goes out at once.
    velmora::testing::waitFor(session->restartIce());
    EXPECT_EQ(sent(QStringLiteral("offer")), 2);
}

// An offer that waited in the buffer goes out as the socket opens and is answered there, never crossed by a second one.
// When the transport failed while it waited (the service hung: the ICE checks it began ran out, and its candidates
// went nowhere), that answer brings nothing back, and a fresh ICE restart follows it.
TEST_F(SfuReconnectSeriesTest, AnOfferThatWaitedInTheBufferIsTheReopenedSocketsOffer)
{
    for (const bool failedMeanwhile : {false, true}) {
        SCOPED_TRACE(failedMeanwhile ? "the transport failed while it waited" : "the transport held");
        const int revision = failedMeanwhile ? 10 : 1;
        answer(revision);
        pc().setIceConnectionState(IceConnectionState::connected);
        socket().endFromServer();
        QCoreApplication::processEvents();
        velmora::testing::waitFor(session->restartIce());
        ASSERT_TRUE(session->channel().outboundBuffer().holdsOffer());
        if (failedMeanwhile)
            pc().setIceConnectionState(IceConnectionState::failed);
        makeSeries({700ms});
        reconnectedAt.clear();
        series->start(QStringLiteral("dropped"));
        ASSERT_TRUE(advanceUntil([&] { return !reconnectedAt.empty(); }));
        EXPECT_EQ(sent(QStringLiteral("offer")), 1) << "the buffered offer, and no second one before its answer";
        answer(revision + 1);
        EXPECT_EQ(sent(QStringLiteral("offer")), failedMeanwhile ? 2 : 1);
        if (failedMeanwhile) {
            EXPECT_TRUE(pc().offerOptions.back().iceRestart);
            answer(revision + 2);
        }
        EXPECT_EQ(pc().signalingState(), SignalingState::stable);
        // The next case begins where this one ended: answered, an offer of its own waiting.
        if (!failedMeanwhile)
            ASSERT_TRUE(velmora::testing::waitFor(session->sendOffer()));
    }
}

// After a hang the transport's own recovery asks for an ICE restart while the reopened socket's handshake is under way:
// that restart, made with no socket open, is the socket's one offer, never crossed by a second (whose answer would meet
// the first's and pair the ICE credentials of two rounds).
TEST_F(SfuReconnectSeriesTest, AnIceRestartMadeWhileTheSocketOpensIsItsOnlyOffer)
{
    answer(1);
    makeSeries({700ms});
    sockets.acceptHandshakes = false;
    series->start(QStringLiteral("sfu_silent"));
    ASSERT_TRUE(advanceUntil([&] { return sockets.sockets.size() == 2; }));
    velmora::testing::waitFor(session->restartIce());
    ASSERT_EQ(sent(QStringLiteral("offer")), 0);
    socket().acceptHandshake();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !reconnectedAt.empty(); }, 5000));
    EXPECT_EQ(sent(QStringLiteral("offer")), 1);
    EXPECT_TRUE(pc().offerOptions.back().iceRestart);
    answer(2);
    EXPECT_EQ(pc().signalingState(), SignalingState::stable);
    EXPECT_EQ(sent(QStringLiteral("offer")), 1);
}

// A new SFU session is a new peer: the series asks for it from the second attempt, and the media connection starts over
// on a fresh connection with a plain first offer, whose answer is watched for again.
TEST_F(SfuReconnectSeriesTest, ANewSessionStartsTheMediaConnectionOver)
{
    answer(5);
    FakePeerConnection &old = pc();
    makeSeries({700ms, 1400ms}, true);
    sockets.acceptHandshakes = false;
    series->start(QStringLiteral("dropped"));
    ASSERT_TRUE(advanceUntil([&] { return sockets.sockets.size() == 2; }));
    sockets.acceptHandshakes = true;
    newSessionWaiting = true;
    ASSERT_TRUE(advanceUntil([&] { return !reconnectedAt.empty(); }));
    EXPECT_EQ(reconnectedAt.front(), 1);
    EXPECT_EQ(startsOver, 1);
    EXPECT_TRUE(old.closed());
    ASSERT_EQ(plugin.peerConnections.size(), 2u);
    EXPECT_EQ(session->peerConnection().get(), &pc());
    EXPECT_FALSE(session->remoteDescriptionSet());
    EXPECT_TRUE(session->describedOnce());
    ASSERT_EQ(sent(QStringLiteral("offer")), 1);
    EXPECT_TRUE(pc().offerOptions.empty() || !pc().offerOptions.back().iceRestart) << "a plain first offer";

    // The new session counts its revisions from the start: its first answer is taken.
    clock.advance(SfuPeerSession::kFirstAnswerWatchdog - 100ms);
    answer(1);
    EXPECT_TRUE(session->remoteDescriptionSet());
    clock.advance(1s);
    EXPECT_EQ(unanswered, 0);
}

// An owner whose session cannot go on (it outgrew its media sections) starts the series at the attempt that asks for a
// new session, after that attempt's wait: the media connection starts over on the first socket.
TEST_F(SfuReconnectSeriesTest, AStartOnANewSessionAsksForOneInItsFirstAttempt)
{
    answer(5);
    makeSeries({700ms, 1400ms}, true);
    newSessionWaiting = true;
    series->startOnNewSession(QStringLiteral("sections_outgrown"));
    clock.advance(1300ms);
    QCoreApplication::processEvents();
    EXPECT_EQ(sockets.sockets.size(), 1u) << "attempt 1 waits its turn";
    ASSERT_TRUE(advanceUntil([&] { return !reconnectedAt.empty(); }));
    EXPECT_EQ(reconnectedAt, std::vector<int>{1});
    EXPECT_EQ(sockets.sockets.size(), 2u);
    EXPECT_EQ(startsOver, 1);
    EXPECT_FALSE(newSessionWaiting) << "the service was asked";
    EXPECT_EQ(plugin.peerConnections.size(), 2u);
}

TEST_F(SfuReconnectSeriesTest, ANewSessionThatNeverAnswersIsToldToTheOwner)
{
    answer(1);
    makeSeries({700ms, 700ms}, true);
    sockets.acceptHandshakes = false;
    series->start(QStringLiteral("dropped"));
    ASSERT_TRUE(advanceUntil([&] { return sockets.sockets.size() == 2; }));
    sockets.acceptHandshakes = true;
    newSessionWaiting = true;
    ASSERT_TRUE(advanceUntil([&] { return !reconnectedAt.empty(); }));
    ASSERT_TRUE(advanceUntil([&] { return unanswered == 1; }, SfuPeerSession::kFirstAnswerWatchdog + 1s));
}

// A new series replaces one under way: the older one's pending attempt comes to nothing.
TEST_F(SfuReconnectSeriesTest, ANewSeriesReplacesTheOneUnderWay)
{
    answer(1);
    makeSeries({700ms, 700ms});
    series->start(QStringLiteral("first"));
    clock.advance(500ms);
    series->start(QStringLiteral("second"));
    clock.advance(500ms);
    QCoreApplication::processEvents();
    EXPECT_EQ(sockets.sockets.size(), 1u) << "the first series' attempt did not run";
    ASSERT_TRUE(advanceUntil([&] { return !reconnectedAt.empty(); }));
    EXPECT_EQ(sockets.sockets.size(), 2u);
}

// A reconnect that brought no media back is no success: a continuing start goes on with the next attempt
// (which may take a new SFU session) until media arrive, so a loss that recurs cannot loop on attempt 0.
TEST_F(SfuReconnectSeriesTest, AContinuingStartGoesOnAfterTheAttemptThatLastReconnected)
{
    answer(1);
    makeSeries({700ms, 1400ms, 2800ms});
    series->start(QStringLiteral("lost"), true);
    ASSERT_TRUE(advanceUntil([&] { return reconnectedAt.size() == 1; }));
    EXPECT_EQ(reconnectedAt.back(), 0);
    series->start(QStringLiteral("lost again"), true);
    ASSERT_TRUE(advanceUntil([&] { return reconnectedAt.size() == 2; }));
    EXPECT_EQ(reconnectedAt.back(), 1);
    series->start(QStringLiteral("lost once more"), true);
    ASSERT_TRUE(advanceUntil([&] { return reconnectedAt.size() == 3; }));
    EXPECT_EQ(reconnectedAt.back(), 2);
    series->start(QStringLiteral("past the schedule"), true);
    ASSERT_TRUE(advanceUntil([&] { return gaveUpAfter.has_value(); }));

    // Media arrived: the next loss starts from the beginning.
    gaveUpAfter.reset();
    series->mediaFlowed();
    series->start(QStringLiteral("lost after media"), true);
    ASSERT_TRUE(advanceUntil([&] { return reconnectedAt.size() == 4; }));
    EXPECT_EQ(reconnectedAt.back(), 0);
}

} // namespace
} // namespace velmora::webrtc::sfu_reconnect_series_test
