// The own switches on the controller: what reaches the peer and the flow log once connected, what only
// changes the flags before, and refusals that change nothing.

#include "meeting_room_suite.h"

namespace velmora::testing {
namespace {

using namespace Qt::StringLiterals;

// Presses bob's own microphone, camera and speaker toggles and compares three traces of each
// press: the controller's flags, the calls the peer recorded and the flow log. bobsRoom prepares
// the service through alice and bob and signs bob in, but leaves opening the page to the test, so
// a test can hold the connection back or change the room first. Host actions go through alice's
// repository and, once bob is connected, reach his controller only with a poll.
class MeetingRoomSwitchesTest : public MeetingRoomSuite
{
protected:
    // bob in alice's room with its call; `beforeBob` runs on the service before bob opens the page.
    mt::MeetingRoom bobsRoom(const std::function<void(const mt::MeetingRoom &)> &beforeBob = {})
    {
        const mt::MeetingRoom room = createRoom(kAlice);
        join(kBob, room.id);
        startCall(kAlice, room.id);
        // The default argument is an empty function, and calling one throws, so it is tested
        // before the call.
        if (beforeBob)
            beforeBob(room);
        signIn(kBob);
        return room;
    }
};

TEST_F(MeetingRoomSwitchesTest, ConnectedSwitchesReachThePeerAndTheFlowLog)
{
    const mt::MeetingRoom room = bobsRoom();
    connectTo(argsFor(room));
    ASSERT_TRUE(controller->rtcReady());
    afterEarlierRequests();
    // Connecting has already recorded calls on the peer; they are dropped so that the exact list
    // below holds the toggles alone.
    peer().calls.clear();
    QSignalSpy changes(controller.get(), &mt::MeetingRoomController::changed);

    EXPECT_TRUE(controller->toggleMic());
    EXPECT_TRUE(controller->toggleCam());
    controller->toggleSpeaker();
    EXPECT_TRUE(controller->toggleMic());
    EXPECT_TRUE(runQueuedTurns());

    EXPECT_TRUE(controller->micOn());
    EXPECT_FALSE(controller->camOn());
    EXPECT_FALSE(controller->speakerOn());
    EXPECT_EQ(peer().calls, (QStringList{u"mic:0"_s, u"cam:0"_s, u"speaker:0"_s, u"mic:1"_s}));
    const QStringList flow = flowEvents();
    // The flow log is not cleared, so its last four entries are compared: one per toggle, in the
    // order pressed.
    EXPECT_EQ(flow.mid(flow.size() - 4),
              (QStringList{u"toggle.mic"_s, u"toggle.cam"_s, u"toggle.speaker"_s, u"toggle.mic"_s}));
    EXPECT_GE(changes.count(), 1);
    EXPECT_TRUE(notices.isEmpty());
}

TEST_F(MeetingRoomSwitchesTest, AStaleHostMuteLetsMeMuteButNotUnmuteAndNothingReachesAPeerNotYetConnected)
{
    const mt::MeetingRoom room = bobsRoom([](const mt::MeetingRoom &made) {
        testing::waitFor(repositoryOf(kAlice).hostSetMemberMicMuted(made.id, kBob.id, true));
    });
    // Held before the connection: the members are read, the switches are still the page's own.
    holdConnect = true;
    // holdConnect has to be set before this call, or the peer would connect before the toggles are
    // pressed.
    openAndStart(argsFor(room));
    ASSERT_TRUE(eventually([&] { return !peers.empty() && peer().count(u"connect"_s) == 1; }));
    ASSERT_TRUE(controller->micOn());

    EXPECT_TRUE(controller->toggleMic());
    EXPECT_FALSE(controller->micOn());
    EXPECT_TRUE(notices.isEmpty());

    EXPECT_FALSE(controller->toggleMic());
    EXPECT_FALSE(controller->micOn());
    EXPECT_EQ(notices, QStringList{u"Muted by host"_s});
    // Neither the accepted mute nor the refused unmute added a call; the list still holds just the
    // held connect.
    EXPECT_EQ(peer().calls, QStringList{u"connect"_s});

    peer().connectRelease->complete(true);
    waitForStartup();
}

TEST_F(MeetingRoomSwitchesTest, TheFloorRefusesTurningOnWithoutTouchingFlagsOrPeer)
{
    const mt::MeetingRoom room = bobsRoom();
    connectTo(argsFor(room));
    afterEarlierRequests();
    testing::waitFor(repositoryOf(kAlice).hostSetMicQueueMode(room.id, true));
    // This poll brings queue mode to bob, who is not on the floor, and turns both toggles off, so
    // the presses below are attempts to turn on.
    pollNow(room.id);
    ASSERT_FALSE(controller->micOn());
    ASSERT_FALSE(controller->camOn());
    peer().calls.clear();
    const int flowBefore = int(flowEvents().size());

    EXPECT_FALSE(controller->toggleMic());
    EXPECT_FALSE(controller->toggleCam());
    EXPECT_EQ(notices, (QStringList{u"Mic queue is on. Only the member on the floor can unmute. Join the queue in Members, or wait for the host to hand you the floor."_s,
                                    u"Mic queue is on. Only the member on the floor can turn the camera on."_s}));
    EXPECT_FALSE(controller->micOn());
    EXPECT_FALSE(controller->camOn());
    EXPECT_TRUE(peer().calls.isEmpty());
    EXPECT_EQ(flowEvents().size(), flowBefore);

    // On the floor the switch goes through.
    testing::waitFor(repositoryOf(kBob).joinMicQueue(room.id));
    // Bob is the only one who joined the queue, so the next turn is his.
    testing::waitFor(repositoryOf(kAlice).hostMicQueueNext(room.id));
    pollNow(room.id);
    EXPECT_TRUE(controller->toggleMic());
    EXPECT_TRUE(runQueuedTurns());
    EXPECT_TRUE(peer().calls.contains(u"mic:1"_s));
}

} // namespace
} // namespace velmora::testing
