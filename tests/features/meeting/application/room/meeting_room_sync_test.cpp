// The room state while connected: polls on the clock and on room events, the loss of membership, the
// mic-queue floor and the host's mutes on the own toggles, coalesced polls, the host clearing the
// own share, members who left the call by the SFU's word, and the unread chat counter.

#include "meeting_room_suite.h"

#include <QJsonArray>

#include <algorithm>

namespace velmora::testing {
namespace {

using namespace Qt::StringLiterals;

class MeetingRoomSyncTest : public MeetingRoomSuite
{
protected:
    // bob in alice's room with its call, connected with the microphone and camera on.
    mt::MeetingRoom connectBob()
    {
        const mt::MeetingRoom room = createRoom(kAlice);
        join(kBob, room.id);
        callId = startCall(kAlice, room.id);
        signIn(kBob);
        connectTo(argsFor(room));
        EXPECT_TRUE(controller->rtcReady());
        // The start-up's read and the poll after connecting, answered: nothing is in flight when a test
        // moves the clock (a request in flight would time out).
        EXPECT_TRUE(eventually([&] { return roomRequests(room.id, u"/members"_s, "GET") >= 2; }));
        afterEarlierRequests();
        return room;
    }

    void disposeController()
    {
        endPage();
        controller.reset();
        peers.clear();
    }

    QString callId;
};

TEST_F(MeetingRoomSyncTest, ThePollRunsEvery45SecondsAndOnRoomEventsOfTheRoom)
{
    const mt::MeetingRoom room = connectBob();
    const int before = roomRequests(room.id, u"/members"_s, "GET");
    clock.advance(45s);
    ASSERT_TRUE(eventually([&] { return roomRequests(room.id, u"/members"_s, "GET") == before + 1; }));
    // The socket's reopening too: what was missed while it was away comes with a read.
    for (const QString &name : {u"meeting_recording"_s, u"meeting_room"_s, u"meeting_members"_s,
                                QString(mt::kMeetingSocketReopenedEvent)}) {
        const int polls = roomRequests(room.id, u"/members"_s, "GET");
        sendRoomEvent(name, room.id);
        ASSERT_TRUE(eventually([&] { return roomRequests(room.id, u"/members"_s, "GET") == polls + 1; })) << name.toStdString();
    }
    // Another room's event changes nothing.
    sendRoomEvent(u"meeting_members"_s, room.id + 1);
    afterEarlierRequests();
    EXPECT_EQ(roomRequests(room.id, u"/members"_s, "GET"), before + 5);
}

TEST_F(MeetingRoomSyncTest, A403NotARoomMemberEndsTheMeetingForMeAndOtherRefusalsAreIgnored)
{
    struct Case
    {
        const char *name;
        int status;
        QString message;
        bool ends;
    };
    const Case cases[] = {
        {"exact", 403, u"not a room member"_s, true},
        {"other case and blanks", 403, u"  Not A Room MEMBER "_s, true},
        {"another 403", 403, u"host only"_s, false},
        {"another status", 404, u"not a room member"_s, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ended.clear();
        const mt::MeetingRoom room = connectBob();
        refuse(u"/meeting/rooms/%1/members"_s.arg(room.id), "GET", c.status, c.message, 1);
        clock.advance(45s);
        if (c.ends) {
            ASSERT_TRUE(eventually([&] { return ended.size() == 1; }));
            EXPECT_FALSE(ended[0].endedForEveryone);
            EXPECT_FALSE(ended[0].endedByHost);
            EXPECT_EQ(ended[0].roomId, room.id);
            EXPECT_EQ(peer().count(u"dispose"_s), 1);
            EXPECT_FALSE(roomPollTicks(room.id));
        } else {
            afterEarlierRequests();
            EXPECT_TRUE(ended.isEmpty());
            EXPECT_EQ(peer().count(u"dispose"_s), 0);
            EXPECT_TRUE(roomPollTicks(room.id));
        }
        testing::waitFor(service->clearRules());
        disposeController();
    }
}

TEST_F(MeetingRoomSyncTest, LeavingTheRoomElsewhereEndsTheMeetingAtTheNextPoll)
{
    const mt::MeetingRoom room = connectBob();
    testing::waitFor(repositoryOf(kBob).leaveRoom(room.id));
    pollNow(room.id);
    ASSERT_TRUE(eventually([&] { return ended.size() == 1; }));
    EXPECT_EQ(ended[0], (mt::MeetingEndedRouteArgs{0, room.id, room.roomCode, room.topic, false, false}));
    EXPECT_TRUE(peer().disposed);
}

TEST_F(MeetingRoomSyncTest, TheMicQueueFloorTurnsAGuestsTogglesOffAndTellsWhenTheFloorMovesAway)
{
    const mt::MeetingRoom room = connectBob();
    const mt::MeetingRepository host = repositoryOf(kAlice);
    EXPECT_TRUE(controller->micOn());
    EXPECT_TRUE(controller->camOn());

    // Queue mode on, bob not on the floor: both toggles go off and the peer's senders follow; no notice.
    testing::waitFor(host.hostSetMicQueueMode(room.id, true));
    peer().calls.clear();
    pollNow(room.id);
    EXPECT_FALSE(controller->micOn());
    EXPECT_FALSE(controller->camOn());
    EXPECT_TRUE(peer().calls.contains(u"mic:0"_s));
    EXPECT_TRUE(peer().calls.contains(u"cam:0"_s));
    EXPECT_TRUE(notices.isEmpty());

    // bob takes the floor, then it moves on: the notice comes once, though both toggles were off.
    testing::waitFor(repositoryOf(kBob).joinMicQueue(room.id));
    testing::waitFor(host.hostMicQueueNext(room.id));
    pollNow(room.id);
    ASSERT_EQ(controller->room()->floorUserId, kBob.id);
    EXPECT_TRUE(notices.isEmpty());
    join(kCarol, room.id);
    testing::waitFor(repositoryOf(kCarol).joinMicQueue(room.id));
    testing::waitFor(host.hostMicQueueNext(room.id));
    pollNow(room.id);
    ASSERT_EQ(controller->room()->floorUserId, kCarol.id);
    EXPECT_EQ(notices, QStringList{u"The floor moved to someone else; your mic and camera were turned off."_s});
    pollNow(room.id);
    EXPECT_EQ(notices.size(), 1);
}

TEST_F(MeetingRoomSyncTest, TheHostKeepsMicrophoneAndCameraInQueueMode)
{
    signIn(kAlice);
    const mt::MeetingRoom room = createRoom(kAlice);
    connectTo(argsFor(room));
    testing::waitFor(repositoryOf(kAlice).hostSetMicQueueMode(room.id, true));
    pollNow(room.id);
    ASSERT_TRUE(controller->room()->micQueueEnabled);
    EXPECT_TRUE(controller->micOn());
    EXPECT_TRUE(controller->camOn());
}

// The host role handed to a member (by the host, or by the service when the host went): her next read
// makes her the host, with a notice, once; she keeps it without another.
TEST_F(MeetingRoomSyncTest, AMemberHandedTheHostRoleIsToldAndBecomesTheHost)
{
    const mt::MeetingRoom room = connectBob();
    ASSERT_FALSE(controller->isHost());
    testing::waitFor(repositoryOf(kAlice).transferMeetingHost(room.id, kBob.id));
    pollNow(room.id);
    EXPECT_TRUE(controller->isHost());
    EXPECT_EQ(notices, QStringList{u"You are now the host"_s});
    pollNow(room.id);
    EXPECT_TRUE(controller->isHost());
    EXPECT_EQ(notices.size(), 1);
}

// The room's socket is down (no room event comes) while members leave: the SFU's word that each left the
// call takes her off the members, the count and the stage at once, and the reads that follow bring the
// host role she handed on. Her client says "bye" before it leaves the room, so the first read may still
// list her: she stays out until a read agrees, and only a member whom the service still lists after
// every recheck comes back.
TEST_F(MeetingRoomSyncTest, AMemberWhoLeftTheCallIsGoneAtOnceAndTheHostsHandOverFollowsWithoutARoomEvent)
{
    const mt::MeetingRoom room = connectBob();
    join(kCarol, room.id);
    peer().remotes = {{kAlice.id, FakeRoomPeer::memberStream(kAlice.id)}, {kCarol.id, FakeRoomPeer::memberStream(kCarol.id)}};
    peer().changed();
    pollNow(room.id);
    const auto memberIds = [&] {
        QList<qint64> ids;
        for (const mt::MeetingMemberRow &row : controller->memberRows())
            ids.append(row.userId);
        return ids;
    };
    const auto stageIds = [&] {
        QList<qint64> ids;
        for (const mt::MeetingStageTile &tile : controller->stageTiles())
            ids.append(tile.memberUid.value_or(0));
        std::sort(ids.begin(), ids.end());
        return ids;
    };
    const QList<qint64> everyone{kAlice.id, kBob.id, kCarol.id};
    ASSERT_EQ(memberIds(), everyone);
    ASSERT_EQ(stageIds(), everyone);
    const auto membersRead = [&] { return roomRequests(room.id, u"/members"_s, "GET"); };
    // The SFU's word that the member left the call: she is gone at once; then the read it starts is answered.
    const auto leavesTheCall = [&](qint64 userId, const QList<qint64> &left) {
        const int before = membersRead();
        peer().memberLeft(userId);
        EXPECT_EQ(memberIds(), left) << "at once";
        EXPECT_EQ(stageIds(), left) << "at once";
        EXPECT_TRUE(eventually([&] { return membersRead() > before; }));
        afterEarlierRequests();
    };
    // The next recheck: the clock moves on by its period and the read it starts is answered.
    const auto recheck = [&] {
        const int before = membersRead();
        clock.advance(mt::MeetingRoomState::kLeaverRecheckPeriod);
        EXPECT_TRUE(eventually([&] { return membersRead() > before; }));
        afterEarlierRequests();
    };
    const QList<qint64> aliceAndBob{kAlice.id, kBob.id};

    // Carol leaves the call but not the room: out at once, back once every recheck still lists her.
    leavesTheCall(kCarol.id, aliceAndBob);
    for (int check = 0; check < mt::MeetingRoomState::kLeaverRechecks; ++check)
        recheck();
    EXPECT_EQ(memberIds(), aliceAndBob);
    recheck();
    EXPECT_EQ(memberIds(), everyone);

    // Carol leaves: her "bye" first, her leave a moment later.
    leavesTheCall(kCarol.id, aliceAndBob);
    recheck();
    EXPECT_EQ(memberIds(), aliceAndBob);
    testing::waitFor(repositoryOf(kCarol).leaveRoom(room.id));
    recheck();
    const int settled = membersRead();
    clock.advance(mt::MeetingRoomState::kLeaverRecheckPeriod * (mt::MeetingRoomState::kLeaverRechecks + 1));
    afterEarlierRequests();
    EXPECT_EQ(membersRead(), settled) << "no recheck once a read agreed";
    EXPECT_EQ(memberIds(), aliceAndBob);
    EXPECT_EQ(stageIds(), aliceAndBob);

    // Alice, the host, quits the same way: the role passes to Bob, in the room longest, at the next recheck.
    ASSERT_FALSE(controller->isHost());
    leavesTheCall(kAlice.id, QList<qint64>{kBob.id});
    testing::waitFor(repositoryOf(kAlice).leaveRoom(room.id));
    recheck();
    EXPECT_TRUE(controller->isHost());
    EXPECT_EQ(notices, QStringList{u"You are now the host"_s});
    EXPECT_EQ(memberIds(), QList<qint64>{kBob.id});
    EXPECT_EQ(stageIds(), QList<qint64>{kBob.id});
}

TEST_F(MeetingRoomSyncTest, AHostMuteTurnsTheToggleOffAndLiftingItDoesNotTurnItOn)
{
    const mt::MeetingRoom room = connectBob();
    const mt::MeetingRepository host = repositoryOf(kAlice);
    testing::waitFor(host.hostSetMemberMicMuted(room.id, kBob.id, true));
    pollNow(room.id);
    EXPECT_FALSE(controller->micOn());
    EXPECT_TRUE(controller->camOn());
    testing::waitFor(host.hostPatchMeetingMember(room.id, kBob.id, {.camMutedByHost = true}));
    pollNow(room.id);
    EXPECT_FALSE(controller->camOn());
    testing::waitFor(host.hostPatchMeetingMember(room.id, kBob.id, {.micMutedByHost = false, .camMutedByHost = false}));
    pollNow(room.id);
    EXPECT_FALSE(controller->micOn());
    EXPECT_FALSE(controller->camOn());
}

// Any number of room events while a poll runs cost one more poll after it, never one each.
TEST_F(MeetingRoomSyncTest, ABurstOfRoomEventsCostsThePollUnderWayAndOneMore)
{
    const mt::MeetingRoom room = connectBob();
    const int rooms = roomRequests(room.id, QString(), "GET");
    const int members = roomRequests(room.id, u"/members"_s, "GET");
    // The burst's first poll answers late, so that the rest of the burst arrives while it runs.
    holdRequests(u"/meeting/rooms/%1"_s.arg(room.id), 400ms);
    for (int i = 0; i < 500; ++i) {
        events->add(QJsonObject{{u"event"_s, i % 2 ? u"meeting_members"_s : u"meeting_room"_s},
                                {u"data"_s, QJsonObject{{u"room_id"_s, room.id}}}});
        if (i % 50 == 0)
            runQueuedTurns(1);
    }
    ASSERT_TRUE(eventually([&] { return roomRequests(room.id, u"/members"_s, "GET") >= members + 2; }, 5000));
    // One more event after the burst: its poll is the next, and the only one.
    pollNow(room.id);
    EXPECT_EQ(roomRequests(room.id, u"/members"_s, "GET"), members + 3);
    EXPECT_EQ(roomRequests(room.id, QString(), "GET"), rooms + 3);
}

// Polls do not overlap: a poll asked for while a late one runs reads after it, so the late answer
// never puts the host flag of before a transfer back.
TEST_F(MeetingRoomSyncTest, AnOlderPollAnsweredLateDoesNotPutTheHostFlagBack)
{
    const mt::MeetingRoom room = connectBob();
    // The first poll's room read answers late, with the room as it was before the transfer.
    ServiceRule rule;
    rule.path = u"/meeting/rooms/%1"_s.arg(room.id);
    rule.method = "GET";
    rule.status = 200;
    rule.body = QJsonObject{{"room", QJsonObject{{"id", room.id}, {"host_user_id", kAlice.id}, {"creator_user_id", kAlice.id},
                                                 {"mode", "video"}, {"active_call_id", callId}}}};
    rule.delay = 600ms;
    rule.times = 1;
    testing::waitFor(service->addRule(rule));
    const int before = roomRequests(room.id, u"/members"_s, "GET");
    sendRoomEvent(u"meeting_room"_s, room.id);
    testing::waitFor(repositoryOf(kAlice).transferMeetingHost(room.id, kBob.id));
    sendRoomEvent(u"meeting_room"_s, room.id);
    ASSERT_TRUE(eventually([&] { return roomRequests(room.id, u"/members"_s, "GET") == before + 2; }, 3000));
    ASSERT_TRUE(eventually([&] { return controller->isHost(); }));
    afterEarlierRequests();
    EXPECT_TRUE(controller->isHost());
    EXPECT_EQ(controller->room()->hostUserId, kBob.id);
}

TEST_F(MeetingRoomSyncTest, WhenTheHostClearsTheShareThePresentersCaptureStops)
{
    const mt::MeetingRoom room = connectBob();
    testing::waitFor(repositoryOf(kBob).startScreenShare(room.id));
    controller->setSharingScreen(true);
    pollNow(room.id);
    ASSERT_EQ(controller->room()->presentingUserId, kBob.id);
    EXPECT_FALSE(peer().calls.join(u',').contains(u"stopDisplayCapture"_s));

    testing::waitFor(repositoryOf(kAlice).hostStopScreenShare(room.id));
    pollNow(room.id);
    ASSERT_TRUE(eventually([&] { return !controller->sharingScreen(); }));
    EXPECT_TRUE(peer().calls.contains(u"stopDisplayCapture:1:1"_s)) << peer().calls.join(u',').toStdString();
    // The service was not asked again: the host's stop already ended the share there.
    EXPECT_EQ(roomRequests(room.id, u"/me/screen-share"_s, "DELETE"), 0);
}

TEST_F(MeetingRoomSyncTest, ChatEventsCountOthersMessagesWhileThePanelIsClosedUpTo99)
{
    const mt::MeetingRoom room = connectBob();
    const auto chat = [&](qint64 sender) {
        sendEvent(u"meeting_chat"_s, {{"room_id", room.id}, {"message", QJsonObject{{"id", 1}, {"user_id", sender}}}});
    };
    chat(kBob.id);
    chat(0);
    EXPECT_EQ(controller->unreadChatCount(), 0);
    chat(kAlice.id);
    EXPECT_EQ(controller->unreadChatCount(), 1);
    controller->setChatPanelOpen(true);
    EXPECT_EQ(controller->unreadChatCount(), 0);
    chat(kAlice.id);
    EXPECT_EQ(controller->unreadChatCount(), 0);
    controller->setChatPanelOpen(false);
    for (int i = 0; i < 100; ++i)
        events->add(QJsonObject{{"event", "meeting_chat"},
                                {"data", QJsonObject{{"room_id", room.id}, {"message", QJsonObject{{"id", i + 2}, {"user_id", kAlice.id}}}}}});
    EXPECT_TRUE(runQueuedTurns());
    EXPECT_EQ(controller->unreadChatCount(), 99);
}

} // namespace
} // namespace velmora::testing
