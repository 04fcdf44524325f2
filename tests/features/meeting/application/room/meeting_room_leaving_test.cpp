// Leaving against the test service: the member's leave and its order, the host's transfer and end for
// everyone, the service's closing event racing the host's own close, the main tabs, and the leave that
// outlives the page when the user signs out in the meeting, and the window's close that takes the user out
// with the media released.

#include "meeting_room_suite.h"

#include "core/navigation/window_close_tasks.h"

#include <QElapsedTimer>

namespace velmora::testing {
namespace {

using namespace Qt::StringLiterals;

class MeetingRoomLeavingTest : public MeetingRoomSuite
{
protected:
    // `who` in alice's room with its call (bob joins it first), connected.
    mt::MeetingRoom connectAs(const SeedUser &who)
    {
        const mt::MeetingRoom room = createRoom(kAlice);
        join(kBob, room.id);
        startCall(kAlice, room.id);
        signIn(who);
        connectTo(argsFor(room));
        EXPECT_TRUE(controller->rtcReady());
        EXPECT_TRUE(eventually([&] { return roomRequests(room.id, u"/members"_s, "GET") >= 2; }));
        afterEarlierRequests();
        return room;
    }

    QList<qint64> memberIds(qint64 roomId)
    {
        QList<qint64> ids;
        for (const mt::MeetingMemberRow &row : testing::waitFor(repositoryOf(kAlice).listMeetingMembers(roomId)).members)
            ids.append(row.userId);
        return ids;
    }
};

TEST_F(MeetingRoomLeavingTest, AMemberLeavesInOrderShareThenMediaThenTheLeaveRequest)
{
    const mt::MeetingRoom room = connectAs(kBob);
    testing::waitFor(repositoryOf(kBob).startScreenShare(room.id));
    controller->setSharingScreen(true);
    peer().holdDispose = true;
    controller->leave();
    // The media are being released: the share has been stopped, the leave waits.
    ASSERT_TRUE(eventually([&] { return peer().count(u"dispose"_s) == 1; }));
    EXPECT_EQ(roomRequests(room.id, u"/me/screen-share"_s, "DELETE"), 1);
    const int stopped = int(peer().calls.indexOf(u"stopDisplayCapture:1:1"_s));
    EXPECT_GE(stopped, 0);
    EXPECT_LT(stopped, peer().calls.indexOf(u"dispose"_s));
    EXPECT_FALSE(roomPollTicks(room.id));
    afterEarlierRequests();
    EXPECT_EQ(roomRequests(room.id, u"/members/me"_s, "DELETE"), 0);
    EXPECT_TRUE(ended.isEmpty());

    peer().disposeRelease->complete(true);
    ASSERT_TRUE(eventually([&] { return ended.size() == 1; }));
    EXPECT_EQ(roomRequests(room.id, u"/members/me"_s, "DELETE"), 1);
    EXPECT_FALSE(ended[0].endedForEveryone);
    EXPECT_FALSE(ended[0].endedByHost);
    EXPECT_FALSE(controller->sharingScreen());
    EXPECT_EQ(peers.back().use_count(), 1) << "the controller let go of the released peer";
    EXPECT_FALSE(memberIds(room.id).contains(kBob.id));
    // The page's end that follows sends no second leave.
    endPage();
    afterEarlierRequests();
    EXPECT_EQ(roomRequests(room.id, u"/members/me"_s, "DELETE"), 1);
}

TEST_F(MeetingRoomLeavingTest, AMemberWhoDoesNotConfirmStays)
{
    const mt::MeetingRoom room = connectAs(kBob);
    leaveAnswer = false;
    controller->leave();
    afterEarlierRequests();
    EXPECT_TRUE(ended.isEmpty());
    EXPECT_TRUE(roomPollTicks(room.id));
    EXPECT_EQ(peer().count(u"dispose"_s), 0);
    EXPECT_TRUE(flowEvents().contains(u"leave.member.start"_s));
}

TEST_F(MeetingRoomLeavingTest, TheHostHandsTheRoleOverAndStaysThenLeavesAsAMember)
{
    const mt::MeetingRoom room = connectAs(kAlice);
    ASSERT_TRUE(controller->isHost());
    hostChoice = mt::MeetingHostLeaveChoice::transferHost;
    transferPick = kBob.id;
    controller->leave();
    ASSERT_TRUE(eventually([&] { return !controller->isHost(); }));
    EXPECT_EQ(transferOffered, QList<bool>{true});
    ASSERT_EQ(transferCandidates.size(), 1);
    EXPECT_EQ(transferCandidates[0].userId, kBob.id);
    EXPECT_EQ(notices, QStringList{u"Host transferred"_s});
    EXPECT_EQ(controller->room()->hostUserId, kBob.id);
    EXPECT_TRUE(ended.isEmpty());
    EXPECT_EQ(peer().count(u"dispose"_s), 0);

    // Now a member: Leave asks the member's question.
    leaveAnswer = false;
    controller->leave();
    ASSERT_TRUE(eventually([&] { return flowEvents().contains(u"leave.member.start"_s); }));
}

TEST_F(MeetingRoomLeavingTest, AFailedTransferSaysSoAndChangesNothing)
{
    const mt::MeetingRoom room = connectAs(kAlice);
    hostChoice = mt::MeetingHostLeaveChoice::transferHost;
    transferPick = kCarol.id; // not a member: the service refuses
    controller->leave();
    ASSERT_TRUE(eventually([&] { return !notices.isEmpty(); }));
    EXPECT_EQ(notices, QStringList{u"Transfer failed. Try again."_s});
    EXPECT_TRUE(controller->isHost());
    EXPECT_TRUE(roomPollTicks(room.id));
}

TEST_F(MeetingRoomLeavingTest, AHostAloneIsNotOfferedTheTransfer)
{
    signIn(kAlice);
    const mt::MeetingRoom room = createRoom(kAlice);
    connectTo(argsFor(room));
    ASSERT_TRUE(eventually([&] { return controller->memberRows().size() == 1; }));
    controller->leave();
    ASSERT_TRUE(eventually([&] { return transferOffered.size() == 1; }));
    EXPECT_EQ(transferOffered, QList<bool>{false});
}

TEST_F(MeetingRoomLeavingTest, TheHostEndsTheMeetingForEveryone)
{
    const mt::MeetingRoom room = connectAs(kAlice);
    hostChoice = mt::MeetingHostLeaveChoice::dismissRoom;
    controller->leave();
    ASSERT_TRUE(eventually([&] { return ended.size() == 1; }));
    EXPECT_TRUE(ended[0].endedForEveryone);
    EXPECT_FALSE(ended[0].endedByHost);
    EXPECT_EQ(roomRequests(room.id, QString(), "DELETE"), 1);
    EXPECT_EQ(roomRequests(room.id, u"/members/me"_s, "DELETE"), 0);
    EXPECT_EQ(peer().count(u"dispose"_s), 1);
    EXPECT_FALSE(roomPollTicks(room.id));
}

TEST_F(MeetingRoomLeavingTest, TheClosingEventRacingTheHostsOwnCloseNavigatesOnce)
{
    const mt::MeetingRoom room = connectAs(kAlice);
    // The close is held at the service; its event reaches the page first.
    ServiceRule rule;
    rule.path = u"/meeting/rooms/%1"_s.arg(room.id);
    rule.method = "DELETE";
    rule.delay = 500ms;
    rule.times = 1;
    testing::waitFor(service->addRule(rule));
    hostChoice = mt::MeetingHostLeaveChoice::dismissRoom;
    controller->leave();
    ASSERT_TRUE(eventually([&] { return requestsTo(u"/meeting/rooms/%1"_s.arg(room.id), "DELETE").size() == 1; }));
    QElapsedTimer sinceHeld;
    sinceHeld.start();
    sendRoomEvent(u"meeting_closed"_s, room.id);
    ASSERT_TRUE(eventually([&] { return ended.size() == 1; }));
    EXPECT_TRUE(ended[0].endedForEveryone);
    EXPECT_TRUE(ended[0].endedByHost);
    // The close returns: the host's flow does nothing more. The service answers it 500 ms after it took
    // it; once that time has passed (with a margin for a late timer), a later request's answer comes after
    // the close's, which has then been handled.
    ASSERT_TRUE(eventually([&] { return sinceHeld.elapsed() > 600; }));
    afterEarlierRequests();
    EXPECT_EQ(ended.size(), 1);
    EXPECT_EQ(peer().count(u"dispose"_s), 1);
}

TEST_F(MeetingRoomLeavingTest, AFailedCloseKeepsTheMeetingAndItsPollGoing)
{
    const mt::MeetingRoom room = connectAs(kAlice);
    refuse(u"/meeting/rooms/%1"_s.arg(room.id), "DELETE", 500, u"boom"_s);
    hostChoice = mt::MeetingHostLeaveChoice::dismissRoom;
    controller->leave();
    ASSERT_TRUE(eventually([&] { return !notices.isEmpty(); }));
    EXPECT_EQ(notices, QStringList{u"Could not end meeting. Try again later."_s});
    EXPECT_TRUE(ended.isEmpty());
    EXPECT_EQ(peer().count(u"dispose"_s), 0);
    EXPECT_TRUE(roomPollTicks(room.id));
    const int before = roomRequests(room.id, u"/members"_s, "GET");
    clock.advance(45s);
    EXPECT_TRUE(eventually([&] { return roomRequests(room.id, u"/members"_s, "GET") == before + 1; }));
}

TEST_F(MeetingRoomLeavingTest, TheServiceClosingTheMeetingEndsItForEveryoneWithoutALeave)
{
    const mt::MeetingRoom room = connectAs(kBob);
    testing::waitFor(repositoryOf(kAlice).closeMeetingRoom(room.id));
    sendRoomEvent(u"meeting_closed"_s, room.id);
    ASSERT_TRUE(eventually([&] { return ended.size() == 1; }));
    EXPECT_TRUE(ended[0].endedForEveryone);
    EXPECT_TRUE(ended[0].endedByHost);
    EXPECT_TRUE(peer().disposed);
    // A second closing event, or a revoked poll, navigates no more.
    sendRoomEvent(u"meeting_closed"_s, room.id);
    clock.advance(45s);
    afterEarlierRequests();
    EXPECT_EQ(ended.size(), 1);
    EXPECT_EQ(roomRequests(room.id, u"/members/me"_s, "DELETE"), 0);
}

TEST_F(MeetingRoomLeavingTest, MainTabsLeaveForAMemberAndOpenAboveTheMeetingForTheHost)
{
    {
        const mt::MeetingRoom room = connectAs(kBob);
        controller->browseAppWhileMeetingContinues();
        EXPECT_EQ(pushedAbove, QStringList{u"/"_s});
        controller->selectMainTab(3);
        ASSERT_TRUE(eventually([&] { return wentTo == QStringList{u"/meeting"_s}; }));
        EXPECT_TRUE(ended.isEmpty());
        EXPECT_EQ(roomRequests(room.id, u"/members/me"_s, "DELETE"), 1);
        EXPECT_TRUE(peer().disposed);
        endPage();
        controller.reset();
        peers.clear();
    }
    pushedAbove.clear();
    const mt::MeetingRoom room = connectAs(kAlice);
    controller->selectMainTab(2);
    EXPECT_EQ(pushedAbove, QStringList{u"/im"_s});
    EXPECT_TRUE(runQueuedTurns());
    EXPECT_TRUE(controller->rtcReady());
    EXPECT_TRUE(roomPollTicks(room.id));
    EXPECT_FALSE(peer().disposed);
}

TEST_F(MeetingRoomLeavingTest, SigningOutInTheMeetingStillTakesTheUserOutOfTheRoom)
{
    const mt::MeetingRoom room = connectAs(kBob);
    ASSERT_TRUE(memberIds(room.id).contains(kBob.id));
    signOut();
    // The router leaves the meeting page when the session ends.
    controller->pageDisposed();
    ASSERT_TRUE(eventually([&] { return !memberIds(room.id).contains(kBob.id); }));
    const QList<RecordedRequest> leaves = requestsTo(u"/meeting/rooms/%1/members/me"_s.arg(room.id), "DELETE");
    ASSERT_EQ(leaves.size(), 1);
    ASSERT_TRUE(leaves[0].header("Authorization"));
    ASSERT_TRUE(eventually([&] { return releases->count() == 1; }));
    EXPECT_TRUE(peer().disposed);
}

// Closing the window with the meeting up: before the window goes, the media are released (the SFU hears
// "bye", nothing of the peer is left waiting when the loop stops) and the leave has gone out, once.
TEST_F(MeetingRoomLeavingTest, ClosingTheWindowReleasesTheMediaAndLeavesBeforeItGoes)
{
    const mt::MeetingRoom room = connectAs(kBob);
    const auto tasks = container().read(navigation::windowCloseTasksProvider);
    ASSERT_FALSE(tasks->isEmpty());
    testing::waitFor(tasks->runAll());
    EXPECT_TRUE(peer().disposed);
    EXPECT_EQ(peers.back().use_count(), 1) << "the controller let go of the released peer";
    EXPECT_EQ(roomRequests(room.id, u"/members/me"_s, "DELETE"), 1);
    EXPECT_FALSE(memberIds(room.id).contains(kBob.id));
    // The page's end that follows releases nothing more and sends no second leave.
    endPage();
    afterEarlierRequests();
    EXPECT_EQ(roomRequests(room.id, u"/members/me"_s, "DELETE"), 1);
    EXPECT_EQ(peer().count(u"dispose"_s), 1);
}

} // namespace
} // namespace velmora::testing
