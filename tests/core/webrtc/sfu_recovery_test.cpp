// The one recovery of an SFU session that calls and meetings configure: its transition table, and on the scripted
// plug-in and sockets and a manual clock the 2 s connectivity recovery, the attempts and the offer each reopened socket
// needs, the start over on a new SFU session, the end of every recovery in flowing media, and the media-loss limit.

#include "core/async/time_source.h"
#include "core/webrtc/sfu_media_flow_watch.h"
#include "core/webrtc/sfu_peer_session.h"
#include "core/webrtc/sfu_recovery.h"

#include "support/fake_sfu_socket.h"
#include "support/fake_webrtc.h"
#include "support/manual_time_source.h"
#include "support/run_queued_turns.h"
#include "support/test_gate.h"
#include "support/wait_for.h"

#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

namespace velmora::webrtc::sfu_recovery_test {
namespace {

using namespace std::chrono_literals;
using velmora::testing::FakePeerConnection;
using velmora::testing::FakeSfuSocket;
using velmora::testing::FakeSfuSocketFactory;
using velmora::testing::FakeWebRtcPlugin;
using velmora::testing::ManualTimeSource;

using State = SfuRecoveryState;
using Event = SfuRecoveryEvent;
using Action = SfuRecoveryAction;

// --- the transition table ---

constexpr SfuRecoveryPolicy kCall{.endsBeforeDescribed = true, .ownerStartsOver = false};
constexpr SfuRecoveryPolicy kMeeting{.endsBeforeDescribed = false, .ownerStartsOver = true};

// Every transition of every state, for the two owners: a call (its connection ends before it is described, it takes
// new sessions itself and its attempts never run out) and a meeting (it reopens whatever, and restores a session that
// cannot go on itself, on a new peer).
TEST(SfuRecoveryRulesTest, EveryStateAnswersEveryEvent)
{
    struct Row
    {
        State from;
        Event event;
        SfuRecoveryPolicy policy;
        SfuRecoveryFacts facts;
        State to;
        Action action;
    };
    const SfuRecoveryFacts described{.described = true};
    const SfuRecoveryFacts fresh{.described = false};
    const SfuRecoveryFacts pending{.described = true, .attemptPending = true};
    const SfuRecoveryFacts exhausted{.described = true, .exhausted = true};
    const Row rows[] = {
        // connecting: the first negotiation.
        {State::connecting, Event::up, kCall, described, State::connected, Action::settle},
        {State::connecting, Event::lost, kMeeting, fresh, State::reconnecting, Action::reconnect},
        {State::connecting, Event::lost, kCall, described, State::reconnecting, Action::reconnect},
        {State::connecting, Event::dropped, kCall, fresh, State::ended, Action::end},
        {State::connecting, Event::failed, kCall, fresh, State::ended, Action::end},
        {State::connecting, Event::dropped, kCall, described, State::reconnecting, Action::reconnect},
        {State::connecting, Event::failed, kCall, described, State::reconnecting, Action::reconnect},
        {State::connecting, Event::dropped, kMeeting, fresh, State::reconnecting, Action::reconnect},
        {State::connecting, Event::failed, kMeeting, fresh, State::reconnecting, Action::reconnect},
        {State::connecting, Event::attemptFailed, kCall, described, State::connecting, Action::none},
        {State::connecting, Event::newSessionNeeded, kCall, described, State::startingOver, Action::startOver},
        {State::connecting, Event::newSessionNeeded, kMeeting, described, State::startingOver, Action::startOver},
        {State::connecting, Event::newSessionTaken, kCall, described, State::startingOver, Action::startOver},
        {State::connecting, Event::mediaLossLimit, kCall, described, State::ended, Action::end},
        {State::connecting, Event::end, kCall, described, State::ended, Action::none},
        // connected: the SFU answers on the transport.
        {State::connected, Event::up, kCall, described, State::connected, Action::none},
        {State::connected, Event::lost, kCall, described, State::reconnecting, Action::reconnect},
        {State::connected, Event::dropped, kMeeting, described, State::reconnecting, Action::reconnect},
        {State::connected, Event::failed, kCall, described, State::reconnecting, Action::reconnect},
        {State::connected, Event::attemptFailed, kCall, described, State::connected, Action::none},
        {State::connected, Event::newSessionNeeded, kCall, described, State::startingOver, Action::startOver},
        {State::connected, Event::newSessionNeeded, kMeeting, described, State::startingOver, Action::startOver},
        {State::connected, Event::newSessionTaken, kCall, described, State::startingOver, Action::startOver},
        {State::connected, Event::mediaLossLimit, kCall, described, State::ended, Action::end},
        {State::connected, Event::end, kMeeting, described, State::ended, Action::none},
        // reconnecting: attempts on the same session.
        {State::reconnecting, Event::up, kCall, described, State::connected, Action::settle},
        {State::reconnecting, Event::up, kMeeting, described, State::connected, Action::settle},
        {State::reconnecting, Event::lost, kCall, pending, State::reconnecting, Action::none},
        {State::reconnecting, Event::lost, kCall, described, State::reconnecting, Action::retry},
        {State::reconnecting, Event::lost, kMeeting, described, State::startingOver, Action::startOver},
        {State::reconnecting, Event::dropped, kCall, pending, State::reconnecting, Action::none},
        {State::reconnecting, Event::dropped, kMeeting, described, State::reconnecting, Action::reconnect},
        {State::reconnecting, Event::failed, kCall, described, State::reconnecting, Action::reconnect},
        {State::reconnecting, Event::failed, kMeeting, exhausted, State::reconnecting, Action::reconnect},
        {State::reconnecting, Event::attemptFailed, kCall, described, State::reconnecting, Action::retry},
        {State::reconnecting, Event::attemptFailed, kMeeting, exhausted, State::startingOver, Action::startOver},
        {State::reconnecting, Event::attemptFailed, kCall, exhausted, State::ended, Action::end},
        {State::reconnecting, Event::newSessionNeeded, kCall, pending, State::startingOver, Action::startOver},
        {State::reconnecting, Event::newSessionNeeded, kMeeting, described, State::startingOver, Action::startOver},
        {State::reconnecting, Event::newSessionTaken, kCall, pending, State::startingOver, Action::none},
        {State::reconnecting, Event::mediaLossLimit, kCall, pending, State::ended, Action::end},
        {State::reconnecting, Event::end, kCall, pending, State::ended, Action::none},
        // startingOver: a new session (the call's own attempts; the meeting's restore, which this recovery waits for).
        {State::startingOver, Event::up, kCall, described, State::connected, Action::settle},
        {State::startingOver, Event::up, kCall, pending, State::startingOver, Action::none},
        {State::startingOver, Event::up, kMeeting, described, State::startingOver, Action::none},
        {State::startingOver, Event::lost, kCall, described, State::startingOver, Action::retry},
        {State::startingOver, Event::lost, kCall, pending, State::startingOver, Action::none},
        {State::startingOver, Event::dropped, kCall, described, State::startingOver, Action::reconnect},
        {State::startingOver, Event::failed, kCall, pending, State::startingOver, Action::none},
        {State::startingOver, Event::failed, kMeeting, described, State::startingOver, Action::none},
        {State::startingOver, Event::attemptFailed, kCall, described, State::startingOver, Action::retry},
        {State::startingOver, Event::attemptFailed, kMeeting, described, State::startingOver, Action::none},
        {State::startingOver, Event::newSessionNeeded, kCall, described, State::startingOver, Action::startOver},
        {State::startingOver, Event::newSessionNeeded, kCall, pending, State::startingOver, Action::none},
        {State::startingOver, Event::newSessionNeeded, kMeeting, described, State::startingOver, Action::none},
        {State::startingOver, Event::newSessionTaken, kCall, pending, State::startingOver, Action::none},
        {State::startingOver, Event::mediaLossLimit, kCall, pending, State::ended, Action::end},
        {State::startingOver, Event::end, kMeeting, described, State::ended, Action::none},
    };
    for (const Row &row : rows) {
        const SfuRecoveryStep step = sfuRecoveryStep(row.from, row.event, row.policy, row.facts);
        const std::string name = toString(row.from).toStdString() + " + " + toString(row.event).toStdString()
            + (row.policy.ownerStartsOver ? " (meeting)" : " (call)");
        EXPECT_EQ(toString(step.state), toString(row.to)) << name;
        EXPECT_EQ(toString(step.action), toString(row.action)) << name;
    }
    // Nothing leaves the end.
    for (int event = 0; event <= int(Event::end); ++event) {
        const SfuRecoveryStep step = sfuRecoveryStep(State::ended, Event(event), kCall, described);
        EXPECT_EQ(step.state, State::ended);
        EXPECT_EQ(step.action, Action::none);
    }
}

// --- the recovery on the scripted plug-in and sockets ---

const QUrl kUrl(QStringLiteral("ws://127.0.0.1:9/sfu"));

QJsonObject answerFrame(int revision)
{
    return {{QStringLiteral("type"), QStringLiteral("answer")},
            {QStringLiteral("sdp"), QStringLiteral("sfu answer %1").arg(revision)},
            {QStringLiteral("sdp_rev"), revision}};
}

// A call's settings: 700 ms, 1.4 s, then every 2 s; from the second attempt the service is asked for the session.
SfuRecovery::Settings callSettings()
{
    return {.area = QStringLiteral("test"),
            .policy = kCall,
            .waitBefore = [](int attempt) -> std::optional<std::chrono::milliseconds> {
                return std::min(std::chrono::milliseconds(700 << std::min(attempt, 4)), std::chrono::milliseconds(2000));
            },
            .socketLimit = 1000ms,
            .timeoutText = {},
            .askForSessionFrom = 1,
            .mediaLossLimit = 75s};
}

// A meeting's settings: four attempts 800, 400, 800 and 1600 ms apart, then the owner restores the session.
SfuRecovery::Settings meetingSettings()
{
    return {.area = QStringLiteral("test"),
            .policy = kMeeting,
            .waitBefore = [](int attempt) -> std::optional<std::chrono::milliseconds> {
                const std::vector<std::chrono::milliseconds> waits{800ms, 400ms, 800ms, 1600ms};
                if (attempt >= int(waits.size()))
                    return std::nullopt;
                return waits[std::size_t(attempt)];
            },
            .socketLimit = 1000ms,
            .timeoutText = {}};
}

class SfuRecoveryTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        if (recovery)
            recovery->stop();
        if (session) {
            session->stop();
            velmora::testing::waitFor(session->channel().teardown());
        }
    }

    // A session with its recovery on `settings`, on a new connection and socket, its first offer sent.
    void begin(SfuRecovery::Settings settings)
    {
        SfuPeerSession::Hooks sessionHooks;
        sessionHooks.negotiated = [this] { ++negotiations; };
        // As the owners do after a start over: a new session that never answers is a loss.
        sessionHooks.noFirstAnswer = [this] {
            ++unanswered;
            if (recovery && recovery->established())
                recovery->lose(QStringLiteral("no_answer"));
        };
        session = SfuPeerSession::create(sockets.opener(), {.area = QStringLiteral("test")}, std::move(sessionHooks));
        SfuRecovery::Hooks hooks;
        hooks.socketUrl = [] { return kUrl; };
        if (settings.askForSessionFrom) {
            hooks.askForNewSession = [this]() -> QCoro::Task<bool> {
                ++asked;
                if (serviceGate) {
                    auto waiting = serviceGate->wait();
                    co_await waiting;
                }
                co_return std::exchange(newSessionWaiting, false);
            };
            hooks.freshConnection = [this] { return newConnection(); };
        }
        hooks.startedOver = [this](const PeerConnectionPtr &) { ++startsOver; };
        hooks.changed = [this](State state, Event, const QString &) { states.push_back(state); };
        hooks.ended = [this](const QString &reason) { endedFor = reason; };
        hooks.mediaArrived = [this] { ++mediaTold; };
        recovery = SfuRecovery::create(session, std::move(settings), std::move(hooks));
        session->setPeerConnection(newConnection());
        ASSERT_EQ(velmora::testing::waitFor(session->channel().open(kUrl, 20s, QStringLiteral("timed out"))),
                  std::nullopt);
        ASSERT_TRUE(velmora::testing::waitFor(session->sendOffer()));
    }

    // Answered and connected, the SFU heard on the transport.
    void establish(SfuRecovery::Settings settings)
    {
        begin(std::move(settings));
        answer(++revision);
        connectTransport();
        ASSERT_TRUE(advanceUntil([&] { return recovery->state() == State::connected; }, 5s));
    }

    PeerConnectionPtr newConnection()
    {
        platform::WebRtcPlugin &asPlugin = plugin;
        return asPlugin.createPeerConnection({});
    }

    FakePeerConnection &pc() { return *plugin.peerConnections.back(); }
    FakeSfuSocket &socket() { return *sockets.last(); }
    int sent(const QString &type) { return int(socket().sentTypes().count(type)); }

    void connectTransport()
    {
        pc().setIceConnectionState(IceConnectionState::connected);
        pc().setConnectionState(PeerConnectionState::connected);
    }

    void silence(bool silent)
    {
        pc().sfuAnswers = !silent;
        pc().inboundMediaFlows = !silent;
    }

    void answer(int revision, bool announcing = false)
    {
        const int before = negotiations;
        QJsonObject frame = answerFrame(revision);
        // One section in which the SFU sends a member's video.
        if (announcing)
            frame[QStringLiteral("sdp")] = QStringLiteral("v=0\r\nm=video 9 UDP/TLS/RTP/SAVPF 96\r\na=mid:0\r\n"
                                                          "a=sendrecv\r\na=msid:591u7 v7\r\na=ssrc:%1 cname:x\r\n")
                                               .arg(revision);
        socket().receive(frame);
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

    // The ICE-restart offers made on the current connection.
    int iceRestarts()
    {
        return int(std::count_if(pc().offerOptions.begin(), pc().offerOptions.end(),
                                 [](const OfferOptions &options) { return options.iceRestart; }));
    }

    ManualTimeSource clock;
    async::ScopedTimeSource scopedClock{clock};
    FakeWebRtcPlugin plugin;
    FakeSfuSocketFactory sockets;
    std::shared_ptr<SfuPeerSession> session;
    std::shared_ptr<SfuRecovery> recovery;
    int negotiations = 0;
    int unanswered = 0;
    int revision = 0;
    int asked = 0;
    int startsOver = 0;
    int mediaTold = 0;
    bool newSessionWaiting = false;
    velmora::testing::TestGate *serviceGate = nullptr;
    std::vector<State> states;
    std::optional<QString> endedFor;
};

// A transport that stays disconnected for 2 s gets an ICE-restart offer on the current socket; any other report but
// "new" cancels that; nothing is scheduled while held or before the first answer.
TEST_F(SfuRecoveryTest, OnlyATransportThatStaysDisconnectedForTwoSecondsGetsAnIceRestart)
{
    using Pc = PeerConnectionState;
    using Ice = IceConnectionState;
    using Step = std::function<void()>;
    const auto connection = [this](Pc state) -> Step { return [this, state] { pc().setConnectionState(state); }; };
    const auto ice = [this](Ice state) -> Step { return [this, state] { pc().setIceConnectionState(state); }; };
    const auto wait = [this](std::chrono::milliseconds time) -> Step {
        return [this, time] {
            QCoreApplication::processEvents();
            clock.advance(time);
            QCoreApplication::processEvents();
        };
    };
    const auto hold = [this](bool held) -> Step { return [this, held] { recovery->hold(held); }; };
    struct Case
    {
        const char *name;
        std::vector<Step> steps;
        int restarts;
        bool answered = true;
    };
    const Case cases[] = {
        {"ICE disconnected for less than 2 s", {ice(Ice::disconnected), wait(1999ms)}, 0},
        {"ICE disconnected for 2 s", {ice(Ice::disconnected), wait(2s)}, 1},
        {"the connection disconnected for 2 s", {connection(Pc::disconnected), wait(2s)}, 1},
        {"a second report starts the 2 s anew",
         {ice(Ice::disconnected), wait(1500ms), connection(Pc::disconnected), wait(1999ms)}, 0},
        {"back within 2 s", {ice(Ice::disconnected), wait(1500ms), ice(Ice::connected), wait(2s)}, 0},
        {"checking again", {ice(Ice::disconnected), ice(Ice::checking), wait(2s)}, 0},
        {"the other state up", {connection(Pc::connected), ice(Ice::disconnected), wait(2s)}, 0},
        {"closed", {connection(Pc::disconnected), connection(Pc::closed), wait(2s)}, 0},
        {"new says nothing", {ice(Ice::newState), wait(2s)}, 0},
        {"held", {hold(true), ice(Ice::disconnected), wait(2s)}, 0},
        {"held while scheduled", {ice(Ice::disconnected), wait(1s), hold(true), wait(2s)}, 0},
        {"released", {hold(true), hold(false), ice(Ice::disconnected), wait(2s)}, 1},
        {"before the first answer", {ice(Ice::disconnected), wait(2s)}, 0, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        begin(meetingSettings());
        if (c.answered)
            answer(1);
        for (const Step &step : c.steps)
            step();
        ASSERT_TRUE(velmora::testing::runQueuedTurns());
        EXPECT_EQ(iceRestarts(), c.restarts);
    }
}

// Back from the background the owner looks at the connection's state as it is: handled as its report.
TEST_F(SfuRecoveryTest, ARecheckHandlesTheConnectionsStateAsAReport)
{
    begin(meetingSettings());
    answer(1);
    recovery->hold(true);
    pc().setConnectionState(PeerConnectionState::disconnected);
    clock.advance(3s);
    ASSERT_TRUE(velmora::testing::runQueuedTurns());
    recovery->hold(false);
    EXPECT_EQ(recovery->recheck(), SfuTransportReport::disconnected);
    EXPECT_EQ(iceRestarts(), 0);
    clock.advance(2s);
    ASSERT_TRUE(velmora::testing::runQueuedTurns());
    EXPECT_EQ(iceRestarts(), 1);
}

// An offer no one answers holds every later offer back: 12 s after it the recovery reopens the socket, where the
// offer is made again.
TEST_F(SfuRecoveryTest, AnOfferWithoutAnAnswerIsALoss)
{
    establish(meetingSettings());
    velmora::testing::waitFor(session->restartIce());
    ASSERT_TRUE(advanceUntil([&] { return recovery->state() == State::reconnecting; }, SfuPeerSession::kFirstAnswerWatchdog + 1s));
    EXPECT_GE(clock.monotonicMs(), SfuPeerSession::kFirstAnswerWatchdog.count());
    ASSERT_TRUE(advanceUntil([&] { return sockets.sockets.size() == 2 && sent(u"offer"_qs) == 1; }, 2s));
    EXPECT_TRUE(pc().offerOptions.back().iceRestart);
}

// A meeting's attempts follow its schedule, each refused at once; past it, the restore is the owner's. A failed
// transport before the SFU is heard reopens too (a meeting never ends by itself).
TEST_F(SfuRecoveryTest, AMeetingsAttemptsFollowItsScheduleThenItsOwnerRestoresTheSession)
{
    begin(meetingSettings());
    answer(1);
    sockets.refuseHandshakes = true;
    const qint64 droppedAt = clock.monotonicMs();
    std::vector<qint64> openings;
    socket().endFromServer();
    ASSERT_TRUE(advanceUntil([&] {
        if (openings.size() + 1 < sockets.sockets.size())
            openings.push_back(clock.monotonicMs() - droppedAt);
        return recovery->state() == State::startingOver;
    }));
    EXPECT_EQ(openings, (std::vector<qint64>{800, 1200, 2000, 3600}));
    states.erase(std::unique(states.begin(), states.end()), states.end());
    EXPECT_EQ(states, (std::vector<State>{State::reconnecting, State::startingOver}));
    clock.advance(20s);
    ASSERT_TRUE(velmora::testing::runQueuedTurns());
    EXPECT_EQ(sockets.sockets.size(), 5u) << "no fifth attempt: the owner restores";
    EXPECT_FALSE(endedFor);
}

// What a reopened socket needs depends on where the negotiation stood: an answered connection restarts ICE; an offer
// lost with its socket is made again (every later offer would wait behind it); an offer that waited in the buffer is
// the socket's own, never crossed by a second, and followed by a fresh ICE restart once answered when the transport
// failed while it waited (its ICE checks ran out, its candidates went nowhere).
TEST_F(SfuRecoveryTest, EachReopenedSocketGetsTheOneOfferItNeeds)
{
    struct Case
    {
        const char *name;
        std::function<void()> before;
        int restartsAfterAnswer;
    };
    const Case cases[] = {
        {"answered", [] {}, 1},
        {"an offer lost with its socket", [this] { velmora::testing::waitFor(session->restartIce()); }, 1},
        {"an offer that waited in the buffer",
         [this] {
             velmora::testing::waitFor(session->channel().teardown());
             velmora::testing::waitFor(session->restartIce());
         },
         1},
        {"an offer that waited while the transport failed",
         [this] {
             velmora::testing::waitFor(session->channel().teardown());
             velmora::testing::waitFor(session->restartIce());
             pc().setIceConnectionState(IceConnectionState::failed);
         },
         2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        sockets.sockets.clear();
        begin(meetingSettings());
        answer(1);
        c.before();
        const std::size_t before = sockets.sockets.size();
        if (socket().open)
            socket().endFromServer();
        else
            recovery->fail(QStringLiteral("test"));
        ASSERT_TRUE(advanceUntil([&] { return sockets.sockets.size() == before + 1 && socket().open; }, 5s));
        ASSERT_TRUE(advanceUntil([&] { return sent(u"offer"_qs) == 1; }, 2s));
        EXPECT_EQ(socket().sentTypes().front(), u"offer"_qs);
        EXPECT_TRUE(pc().offerOptions.back().iceRestart);
        answer(2);
        ASSERT_TRUE(advanceUntil([&] { return sent(u"offer"_qs) == c.restartsAfterAnswer; }, 1s));
        if (c.restartsAfterAnswer == 2)
            answer(3);
        ASSERT_TRUE(velmora::testing::runQueuedTurns());
        EXPECT_EQ(sent(u"offer"_qs), c.restartsAfterAnswer) << "one offer per round";
        EXPECT_EQ(pc().signalingState(), SignalingState::stable);
    }
}

// After a hang the transport's own recovery asks for an ICE restart while the reopened socket's handshake is under way:
// that restart, made with no socket open, is the socket's one offer, never crossed by a second (whose answer would meet
// the first's and pair the ICE credentials of two rounds).
TEST_F(SfuRecoveryTest, AnIceRestartMadeWhileTheSocketOpensIsItsOnlyOffer)
{
    establish(meetingSettings());
    sockets.acceptHandshakes = false;
    silence(true);
    ASSERT_TRUE(advanceUntil([&] { return sockets.sockets.size() == 2; }, 10s));
    velmora::testing::waitFor(session->restartIce());
    ASSERT_EQ(sent(u"offer"_qs), 0);
    socket().acceptHandshake();
    ASSERT_TRUE(QTest::qWaitFor([&] { return sent(u"offer"_qs) == 1; }, 5000));
    EXPECT_TRUE(pc().offerOptions.back().iceRestart);
    answer(++revision);
    ASSERT_TRUE(velmora::testing::runQueuedTurns());
    EXPECT_EQ(pc().signalingState(), SignalingState::stable);
    EXPECT_EQ(sent(u"offer"_qs), 1);
}

// A new SFU session is a new peer: from the second attempt the service is asked for the session, and a new one makes
// the media connection start over on a fresh connection with a plain first offer, whose first answer counts from
// revision 1. The first answer after it, with the SFU heard, ends the recovery.
TEST_F(SfuRecoveryTest, ANewSessionStartsTheMediaConnectionOver)
{
    establish(callSettings());
    FakePeerConnection &old = pc();
    sockets.refuseHandshakes = true;
    socket().endFromServer();
    ASSERT_TRUE(advanceUntil([&] { return sockets.sockets.size() == 2; }, 5s));
    sockets.refuseHandshakes = false;
    newSessionWaiting = true;
    ASSERT_TRUE(advanceUntil([&] { return startsOver == 1; }, 5s));
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(old.closed());
    ASSERT_EQ(plugin.peerConnections.size(), 2u);
    EXPECT_EQ(session->peerConnection().get(), &pc());
    EXPECT_EQ(recovery->state(), State::startingOver);
    ASSERT_TRUE(advanceUntil([&] { return sent(u"offer"_qs) == 1; }, 1s));
    EXPECT_TRUE(pc().offerOptions.empty() || !pc().offerOptions.back().iceRestart) << "a plain first offer";
    answer(1);
    connectTransport();
    ASSERT_TRUE(advanceUntil([&] { return recovery->state() == State::connected; }, 5s));
    EXPECT_EQ(unanswered, 0);
}

// Media flow once they arrive while the SFU answers on the connection: its answers alone never count where it announces
// media, nor do media that go on arriving on the transport after its socket dropped while the reopened socket's offer
// waits for its answer; each loss asks for them anew. Where the SFU announces none, its answers are enough.
TEST_F(SfuRecoveryTest, MediaFlowOnlyWhenTheyArriveWhileTheSfuAnswers)
{
    begin(meetingSettings());
    answer(++revision, true);
    pc().inboundMediaFlows = false;
    connectTransport();
    ASSERT_TRUE(advanceUntil([&] { return recovery->state() == State::connected; }, 5s));
    advanceUntil([] { return false; }, 2s);
    EXPECT_FALSE(recovery->mediaFlowing()) << "answers alone";
    pc().inboundMediaFlows = true;
    ASSERT_TRUE(advanceUntil([&] { return recovery->mediaFlowing(); }, 2s));
    EXPECT_EQ(mediaTold, 1);

    // The socket drops and the SFU withholds its answer to the reopened socket's offer; the media go on arriving.
    socket().endFromServer();
    ASSERT_TRUE(advanceUntil([&] { return sockets.sockets.size() == 2 && socket().open && sent(u"offer"_qs) == 1; }, 5s));
    advanceUntil([] { return false; }, 3s);
    EXPECT_EQ(recovery->state(), State::reconnecting);
    EXPECT_FALSE(recovery->mediaFlowing());
    EXPECT_EQ(mediaTold, 1);
    // Answered, the media arriving now count.
    answer(++revision, true);
    ASSERT_TRUE(advanceUntil([&] { return recovery->mediaFlowing(); }, 2s));
    EXPECT_EQ(recovery->state(), State::connected);
    EXPECT_EQ(mediaTold, 2);

    TearDown();
    sockets.sockets.clear();
    begin(meetingSettings());
    answer(1);
    pc().inboundMediaFlows = false;
    connectTransport();
    ASSERT_TRUE(advanceUntil([&] { return recovery->state() == State::connected; }, 5s));
    EXPECT_TRUE(recovery->mediaFlowing()) << "none announced";
}

// A session that cannot go on (an answer a reopened socket could not use, sections outgrown) starts over at once: the
// attempt that asks the service for a new session comes without a wait.
TEST_F(SfuRecoveryTest, ASessionThatCannotGoOnStartsOverAtOnce)
{
    establish(callSettings());
    newSessionWaiting = true;
    recovery->needNewSession(QStringLiteral("answer_unusable"));
    ASSERT_TRUE(advanceUntil([&] { return startsOver == 1; }, 100ms));
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(sockets.sockets.size(), 2u);
}

// Every recovery that ends in the SFU answering again resets the attempts: seven losses in a row, each recovered only
// by a start over on a new session (the reopen of the same one brings nothing back), each take the same two attempts,
// and the seventh reconnects as the first did, never running out.
TEST_F(SfuRecoveryTest, SevenLossesInARowEachRecoveredByAStartOverTakeTheSameAttempts)
{
    establish(callSettings());
    for (int loss = 1; loss <= 7; ++loss) {
        SCOPED_TRACE(loss);
        const std::size_t socketsBefore = sockets.sockets.size();
        const int startsBefore = startsOver;
        silence(true);
        // Attempt 0 reopens the same session: its ICE restart is answered, and the SFU stays silent.
        ASSERT_TRUE(advanceUntil([&] { return sockets.sockets.size() == socketsBefore + 1 && sent(u"offer"_qs) == 1; },
                                 10s));
        EXPECT_EQ(startsOver, startsBefore);
        answer(++revision);
        // Attempt 1 asks the service, which gives a new session: the connection starts over on it.
        newSessionWaiting = true;
        ASSERT_TRUE(advanceUntil([&] { return startsOver == startsBefore + 1; }, 10s));
        EXPECT_EQ(sockets.sockets.size(), socketsBefore + 2) << "the start over at the second attempt";
        ASSERT_TRUE(advanceUntil([&] { return sent(u"offer"_qs) == 1; }, 1s));
        revision = 0;
        answer(++revision);
        connectTransport();
        ASSERT_TRUE(advanceUntil([&] { return recovery->state() == State::connected; }, 5s));
    }
    EXPECT_EQ(asked, 7);
    EXPECT_FALSE(endedFor);
}

// The service gives a new session to an attempt that is no longer wanted (the SFU was heard again meanwhile): the
// start over is due all the same, and happens at once.
TEST_F(SfuRecoveryTest, AStartOverAskedForWhileTheAttemptsWereOvertakenHappens)
{
    establish(callSettings());
    velmora::testing::TestGate gate;
    serviceGate = &gate;
    sockets.refuseHandshakes = true;
    socket().endFromServer();
    // Attempt 0 is refused; attempt 1 waits for the service's answer.
    ASSERT_TRUE(advanceUntil([&] { return asked == 1; }, 10s));
    // Meanwhile the socket comes back (the owner's own socket reopened by another way) and the SFU answers.
    sockets.refuseHandshakes = false;
    ASSERT_EQ(velmora::testing::waitFor(session->channel().open(kUrl, 20s, {})), std::nullopt);
    ASSERT_TRUE(velmora::testing::waitFor(session->resumeOnReopenedSocket()));
    answer(++revision);
    ASSERT_TRUE(advanceUntil([&] { return recovery->state() == State::connected; }, 5s));
    const std::size_t socketsBefore = sockets.sockets.size();
    newSessionWaiting = true;
    gate.release();
    ASSERT_TRUE(advanceUntil([&] { return startsOver == 1; }, 2s));
    EXPECT_EQ(sockets.sockets.size(), socketsBefore + 1);
    EXPECT_EQ(plugin.peerConnections.size(), 2u);
    serviceGate = nullptr;
}

// A hung SFU, then a new session that never answers: the connection's media-loss limit counts from the moment media
// last arrived, whatever attempts and start overs come meanwhile.
TEST_F(SfuRecoveryTest, TheMediaLossLimitCountsFromTheMomentMediaStopped)
{
    establish(callSettings());
    advanceUntil([] { return false; }, 2s);
    const qint64 stoppedAt = clock.monotonicMs();
    silence(true);
    newSessionWaiting = true;
    // Reopened, answered by nobody: the watchdog, then the next attempt takes a new session, which answers nothing.
    ASSERT_TRUE(advanceUntil([&] { return startsOver == 1; }, 30s));
    ASSERT_TRUE(advanceUntil([&] { return endedFor.has_value(); }, 90s));
    EXPECT_EQ(*endedFor, u"media_loss"_qs);
    const qint64 after = clock.monotonicMs() - stoppedAt;
    EXPECT_GE(after, 74500);
    EXPECT_LE(after, 75600);
    EXPECT_EQ(recovery->state(), State::ended);
}

} // namespace
} // namespace velmora::webrtc::sfu_recovery_test
