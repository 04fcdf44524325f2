// The meeting after its peer lost the SFU's session for good: the page stops saying it is connected, a
// new SFU session is asked for every 2 s until the service gives one, and a new peer connects with the own
// switches as they are and takes the lost one's place, the page saying connected once its media flow;
// a minute after the restoring began without them the page says so, and a rejoin tries again at once. A member
// the service let go while her connection was away joins the room again with the password she joined with; a
// closed room, or a read that finds her no member while her connection is up, ends the meeting.

#include "meeting_room_suite.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

namespace velmora::testing {
namespace {

using namespace Qt::StringLiterals;

class MeetingRoomRecoveryTest : public MeetingRoomSuite
{
protected:
    // bob in alice's room with its call, connected, the camera turned off.
    mt::MeetingRoom connectBob()
    {
        const mt::MeetingRoom room = createRoom(kAlice);
        join(kBob, room.id);
        startCall(kAlice, room.id);
        signIn(kBob);
        connectTo(argsFor(room));
        EXPECT_TRUE(controller->rtcReady());
        EXPECT_TRUE(controller->toggleCam());
        EXPECT_TRUE(eventually([&] { return roomRequests(room.id, u"/members"_s, "GET") >= 2; }));
        afterEarlierRequests();
        return room;
    }
    // The peer reports, as the real one does after every reopening of its socket failed.
    void loseSignalling()
    {
        peer().lost = true;
        peer().changed();
    }
    int sessionRequests() { return int(requestsTo(sessionPath(), "GET").size()); }
    static QString sessionPath() { return u"/meeting/calls/sfu-session"_s; }
    // Waits for the `tries`-th session request since `before` to be answered, then moves the clock on to
    // the next try (a request in flight would time out on the clock).
    void answeredThenNextTry(int before, int tries)
    {
        ASSERT_TRUE(eventually([&] { return sessionRequests() >= before + tries; }));
        afterEarlierRequests();
        clock.advance(mt::MeetingRoomRecovery::kRetrySpacing);
        runQueuedTurns();
    }
};

TEST_F(MeetingRoomRecoveryTest, ANewSfuSessionReplacesTheLostPeerOnceTheServiceAnswersAgain)
{
    connectBob();
    const int before = sessionRequests();
    refuse(sessionPath(), "GET", 503, u"SFU unavailable"_s, 2);
    loseSignalling();
    EXPECT_TRUE(controller->connecting());
    EXPECT_EQ(topBar().status, u"Connection lost, reconnecting…"_s);
    EXPECT_FALSE(topBar().networkShown);
    // The service refuses twice, then answers: the third try connects.
    answeredThenNextTry(before, 1);
    answeredThenNextTry(before, 2);
    ASSERT_TRUE(eventually([&] { return peers.size() == 2 && !controller->connecting(); }));
    EXPECT_EQ(sessionRequests(), before + 3);
    EXPECT_EQ(sessions.size(), 2);
    EXPECT_TRUE(peers.front()->disposed);
    EXPECT_FALSE(peer().connectOptions.camOn) << "the new peer connects with the switches as they are";
    EXPECT_TRUE(peer().connectOptions.micOn);
    EXPECT_TRUE(controller->rtcReady());
    EXPECT_FALSE(controller->connectError());
    EXPECT_TRUE(topBar().status.startsWith(u"Connected"_s)) << topBar().status.toStdString();
    EXPECT_TRUE(flowEvents().contains(u"restore.done"_s));
}

TEST_F(MeetingRoomRecoveryTest, AfterAMinuteWithoutTheServiceItSaysSoAndARejoinTriesAgain)
{
    connectBob();
    const int before = sessionRequests();
    refuse(sessionPath(), "GET", 503, u"SFU unavailable"_s);
    loseSignalling();
    const int tries = int(mt::MeetingRoomRecovery::kGiveUpAfter / mt::MeetingRoomRecovery::kRetrySpacing);
    for (int tried = 1; tried <= tries; ++tried)
        answeredThenNextTry(before, tried);
    ASSERT_TRUE(eventually([&] { return controller->connectError().has_value(); }));
    EXPECT_EQ(sessionRequests(), before + tries);
    EXPECT_EQ(controller->connectError(), u"The meeting's connection could not be restored. Rejoin to continue."_s);
    EXPECT_FALSE(controller->connecting());
    EXPECT_TRUE(controller->rejoinOffered());
    EXPECT_EQ(topBar().status, u"连接异常"_s) << "no longer restoring, though the peer is still lost";
    EXPECT_EQ(topBar().error, controller->connectError());
    EXPECT_TRUE(topBar().rejoinShown);
    EXPECT_EQ(peers.size(), 1u);

    testing::waitFor(service->clearRules());
    controller->rejoin();
    EXPECT_TRUE(controller->connecting());
    EXPECT_EQ(topBar().status, u"Connection lost, reconnecting…"_s);
    EXPECT_FALSE(controller->rejoinOffered());
    ASSERT_TRUE(eventually([&] { return peers.size() == 2 && !controller->connecting(); }));
    EXPECT_FALSE(controller->connectError());
    EXPECT_TRUE(peers.front()->disposed);
}

// A restored meeting counts as restored only once media flow on the new peer's connection: a peer that takes the lost
// one's place says nothing yet, and one that loses its session before its media flow is followed by the next try at
// once, the page saying lost all along. Once media flow, the page says connected.
TEST_F(MeetingRoomRecoveryTest, ARestoreIsDoneOnlyOnceMediaFlowOnTheNewPeer)
{
    connectBob();
    newPeersFlowing = false;
    loseSignalling();
    ASSERT_TRUE(eventually([&] { return peers.size() == 2 && peers.front()->disposed; }));
    EXPECT_EQ(topBar().status, u"Connection lost, reconnecting…"_s);
    EXPECT_FALSE(topBar().networkShown);
    peer().changed();
    EXPECT_EQ(topBar().status, u"Connection lost, reconnecting…"_s) << "a peer whose media do not flow yet";

    // Lost again before its media ever flowed: the next try comes without waiting for the clock.
    loseSignalling();
    ASSERT_TRUE(eventually([&] { return peers.size() == 3 && peers[1]->disposed; }));
    EXPECT_EQ(topBar().status, u"Connection lost, reconnecting…"_s);
    EXPECT_FALSE(flowEvents().contains(u"restore.done"_s));

    peer().flowing = true;
    peer().changed();
    EXPECT_TRUE(topBar().status.startsWith(u"Connected"_s)) << topBar().status.toStdString();
    EXPECT_FALSE(controller->connecting());
    EXPECT_EQ(logLines.filter(u"restore.done attempt=2"_s).size(), 1) << logLines.join(u'\n').toStdString();
}

// A new session whose connection never carries media (its ICE never connects, its SFU never answers): every new peer
// loses its session in turn, the page never says connected, and a minute after the restoring began it says the
// meeting could not be restored and offers the rejoin, which begins again.
TEST_F(MeetingRoomRecoveryTest, PeersWhoseMediaNeverFlowEndInTheFailureTextAfterAMinute)
{
    connectBob();
    newPeersFlowing = false;
    loseSignalling();
    QStringList said;
    const auto note = [&] {
        if (said.isEmpty() || said.back() != topBar().status)
            said.append(topBar().status);
    };
    // Each new peer loses its session some 20 s after it connected, as a real one whose ICE never connects does.
    for (std::size_t expected = 2; expected <= 4; ++expected) {
        ASSERT_TRUE(eventually([&] { return peers.size() == expected; })) << expected;
        note();
        clock.advance(10s);
        runQueuedTurns();
        note();
        if (controller->connectError())
            break;
        clock.advance(10s);
        runQueuedTurns();
        note();
        if (controller->connectError())
            break;
        loseSignalling();
        note();
    }
    ASSERT_TRUE(eventually([&] { return controller->connectError().has_value(); }));
    note();
    EXPECT_EQ(controller->connectError(), u"The meeting's connection could not be restored. Rejoin to continue."_s);
    EXPECT_TRUE(topBar().rejoinShown);
    EXPECT_EQ(said, (QStringList{u"Connection lost, reconnecting…"_s, u"连接异常"_s}));
    EXPECT_FALSE(flowEvents().contains(u"restore.done"_s));
    const std::size_t made = peers.size();

    // The rejoin begins again: a new peer whose media flow ends it.
    newPeersFlowing = true;
    controller->rejoin();
    EXPECT_EQ(topBar().status, u"Connection lost, reconnecting…"_s);
    ASSERT_TRUE(eventually([&] { return peers.size() == made + 1 && !controller->connecting(); }));
    EXPECT_FALSE(controller->connectError());
    EXPECT_TRUE(topBar().status.startsWith(u"Connected"_s)) << topBar().status.toStdString();
}

// A first connection whose session was lost as it connected (the SFU never took its socket): the start-up ends
// connected, the page says lost, and the restore brings a new peer at once.
TEST_F(MeetingRoomRecoveryTest, AFirstPeerThatNeverGotItsSessionIsRestored)
{
    const mt::MeetingRoom room = createRoom(kAlice);
    join(kBob, room.id);
    startCall(kAlice, room.id);
    signIn(kBob);
    holdConnect = true;
    openAndStart(argsFor(room));
    ASSERT_TRUE(eventually([&] { return !peers.empty() && peer().count(u"connect"_s) == 1; }));
    peer().lost = true;
    peer().connectRelease->complete(true);
    waitForStartup();
    EXPECT_TRUE(controller->rtcReady());
    EXPECT_FALSE(controller->connectError());
    EXPECT_EQ(topBar().status, u"Connection lost, reconnecting…"_s);

    holdConnect = false;
    ASSERT_TRUE(eventually([&] { return peers.size() == 2 && peers.front()->disposed; }));
    EXPECT_TRUE(topBar().status.startsWith(u"Connected"_s)) << topBar().status.toStdString();
}

// An ending while the meeting is being restored stops the restoring; nothing connects afterwards.
TEST_F(MeetingRoomRecoveryTest, LeavingWhileRestoringStopsIt)
{
    connectBob();
    const int before = sessionRequests();
    refuse(sessionPath(), "GET", 503, u"SFU unavailable"_s);
    loseSignalling();
    answeredThenNextTry(before, 1);
    answeredThenNextTry(before, 2);
    controller->leave();
    ASSERT_TRUE(eventually([&] { return ended.size() == 1; }));
    afterEarlierRequests();
    const int tries = sessionRequests();
    // The spacing passes again, and later requests of the client's own are answered: no try came.
    clock.advance(mt::MeetingRoomRecovery::kRetrySpacing * 3);
    runQueuedTurns();
    afterEarlierRequests();
    EXPECT_EQ(sessionRequests(), tries);
    EXPECT_EQ(peers.size(), 1u);
    EXPECT_FALSE(controller->connecting());
}

// Bob joined Alice's room with its password; while his connection is away the service lets him go (he is no longer
// a member). The restore's session request is refused, so he joins again with that password, and the new session
// takes the lost one's place: the meeting goes on, and the service has him in the room again.
TEST_F(MeetingRoomRecoveryTest, AMemberLetGoWhileAwayJoinsAgainWithHerPasswordAndIsRestored)
{
    const mt::MeetingRepository alices = repositoryOf(kAlice);
    const mt::MeetingRoom room = testing::waitFor(
        alices.createRoom({}, u"public_password"_s, u"video"_s, u"2468"_s, u"周会"_s, false));
    testing::waitFor(alices.joinRoom(room.id, std::nullopt));
    testing::waitFor(repositoryOf(kBob).joinRoom(room.id, u"2468"_s));
    startCall(kAlice, room.id);
    signIn(kBob);
    mt::MeetingInCallRouteArgs args = argsFor(room);
    args.joinPassword = u"2468"_s;
    connectTo(args);
    ASSERT_TRUE(controller->rtcReady());
    afterEarlierRequests();
    const auto joinsBefore = requestsTo(u"/meeting/rooms/%1/join"_s.arg(room.id), "POST").size();

    testing::waitFor(repositoryOf(kBob).leaveRoom(room.id));
    loseSignalling();
    ASSERT_TRUE(eventually([&] { return peers.size() == 2 && peers.front()->disposed; }));
    const QList<RecordedRequest> joins = requestsTo(u"/meeting/rooms/%1/join"_s.arg(room.id), "POST");
    ASSERT_EQ(joins.size(), joinsBefore + 1);
    EXPECT_EQ(QJsonDocument::fromJson(joins.last().body).object().value(u"password"_s).toString(), u"2468"_s);
    EXPECT_TRUE(flowEvents().contains(u"restore.done"_s));
    EXPECT_TRUE(ended.isEmpty());
    const mt::MeetingMembersSnapshot members = testing::waitFor(alices.listMeetingMembers(room.id));
    EXPECT_TRUE(std::any_of(members.members.cbegin(), members.members.cend(),
                            [](const mt::MeetingMemberRow &row) { return row.userId == kBob.id; }));
}

// A read of the room that finds Bob no member: with his connection up he was taken out, and the meeting ends
// without a join; with his connection lost he was let go while away, and he joins again and stays.
TEST_F(MeetingRoomRecoveryTest, AReadThatFindsHerNoMemberEndsTheMeetingOnlyWhileHerConnectionIsUp)
{
    for (const bool connectionLost : {false, true}) {
        SCOPED_TRACE(connectionLost ? "connection lost" : "connection up");
        testing::waitFor(service->reset());
        ended.clear();
        const mt::MeetingRoom room = connectBob();
        const auto joins = [&] { return requestsTo(u"/meeting/rooms/%1/join"_s.arg(room.id), "POST").size(); };
        const auto joinsBefore = joins();
        testing::waitFor(repositoryOf(kBob).leaveRoom(room.id));
        peer().mediaLost = connectionLost;
        peer().changed();
        pollNow(room.id);
        if (connectionLost) {
            ASSERT_TRUE(eventually([&] { return joins() == joinsBefore + 1; }));
            const auto bobListed = [&] {
                const auto &rows = controller->memberRows();
                return std::any_of(rows.cbegin(), rows.cend(), [](const auto &row) { return row.userId == kBob.id; });
            };
            pollNow(room.id);
            EXPECT_TRUE(eventually(bobListed));
            EXPECT_TRUE(ended.isEmpty());
        } else {
            ASSERT_TRUE(eventually([&] { return ended.size() == 1; }));
            afterEarlierRequests();
            EXPECT_EQ(joins(), joinsBefore);
        }
        endPage();
        controller.reset();
        peers.clear();
    }
}

// Alice closes the room while Bob's connection is away: the restore finds no call, and the room's members are no
// longer there to read: the meeting ends for him instead of restoring for a minute.
TEST_F(MeetingRoomRecoveryTest, ARoomClosedWhileHerConnectionWasAwayEndsTheMeeting)
{
    const mt::MeetingRoom room = connectBob();
    testing::waitFor(repositoryOf(kAlice).closeMeetingRoom(room.id));
    loseSignalling();
    ASSERT_TRUE(eventually([&] { return ended.size() == 1; }));
    EXPECT_EQ(ended[0].roomId, room.id);
    EXPECT_EQ(peers.size(), 1u);
    EXPECT_TRUE(peer().disposed);
}

} // namespace
} // namespace velmora::testing
