// Presenting the own screen through the controller against the test service and a scripted peer: the
// presenter role is claimed before the capture starts and given up before it stops; a refused start
// gives the role back and releases the capture; a refused stop still stops the capture.

#include "meeting_room_suite.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace velmora::testing {
namespace {

class MeetingRoomShareTest : public MeetingRoomSuite
{
protected:
    mt::MeetingRoom connectBob(bool cam = true)
    {
        const mt::MeetingRoom room = createRoom(kAlice);
        join(kBob, room.id);
        startCall(kAlice, room.id);
        signIn(kBob);
        connectTo(argsFor(room, true, cam));
        EXPECT_TRUE(controller->rtcReady());
        afterEarlierRequests();
        // What the service holds as each display call begins.
        peer().onDisplayCall = [this, roomId = room.id] {
            presenterAtDisplayCall.append(testing::waitFor(repositoryOf(kAlice).getRoom(roomId)).presentingUserId);
        };
        return room;
    }
    std::optional<QString> run(QCoro::Task<std::optional<QString>> task) { return testing::waitFor(std::move(task)); }
    static webrtc::DesktopCaptureSource window() { return {.id = u"window:7"_s, .name = u"Notes"_s, .type = webrtc::DesktopSourceType::window}; }
    qint64 presenter(qint64 roomId) { return testing::waitFor(repositoryOf(kAlice).getRoom(roomId)).presentingUserId; }

    QList<qint64> presenterAtDisplayCall;
};

TEST_F(MeetingRoomShareTest, StartClaimsTheRoleBeforeCapturingAndStopGivesItUpBeforeReleasing)
{
    struct Case
    {
        const char *name;
        bool cam;
        QString expectedStop;
    };
    for (const Case &c : {Case{"camera on: the camera comes back", true, u"stopDisplayCapture:1:1"_s},
                          Case{"camera off: no video track", false, u"stopDisplayCapture:0:1"_s}}) {
        SCOPED_TRACE(c.name);
        const mt::MeetingRoom room = connectBob(c.cam);
        EXPECT_EQ(run(controller->startScreenShare(window())), std::nullopt);
        EXPECT_TRUE(controller->sharingScreen());
        EXPECT_EQ(presenter(room.id), kBob.id);
        EXPECT_EQ(run(controller->stopScreenShare()), std::nullopt);
        EXPECT_FALSE(controller->sharingScreen());
        EXPECT_NE(presenter(room.id), kBob.id);
        // The role was Bob's when the capture started, and no longer his when it stopped.
        EXPECT_EQ(presenterAtDisplayCall, (QList<qint64>{kBob.id, 0}));
        EXPECT_EQ(peer().calls.filter(u"DisplayCapture"_s), (QStringList{u"startDisplayCapture"_s, c.expectedStop}));
        controller->pageDisposed();
        EXPECT_TRUE(runQueuedTurns());
        controller.reset();
        presenterAtDisplayCall.clear();
    }
}

// Sharing with the camera off: the reads of the room that follow still resync the microphone, but leave
// the video sender alone, which carries the shared screen; switching the camera off there would black the
// share out for everyone.
TEST_F(MeetingRoomShareTest, AReadOfTheRoomWhileSharingWithTheCameraOffLeavesTheSharedScreenOn)
{
    const mt::MeetingRoom room = connectBob(false);
    ASSERT_EQ(run(controller->startScreenShare(window())), std::nullopt);
    peer().calls.clear();
    pollNow(room.id);
    ASSERT_TRUE(eventually([&] { return peer().calls.contains(u"mic:1"_s); })) << peer().calls.join(u',').toStdString();
    EXPECT_TRUE(peer().calls.filter(u"cam:"_s).isEmpty()) << peer().calls.join(u',').toStdString();

    // Once the share has stopped, the reads resync the camera again.
    ASSERT_EQ(run(controller->stopScreenShare()), std::nullopt);
    peer().calls.clear();
    pollNow(room.id);
    EXPECT_TRUE(eventually([&] { return peer().calls.contains(u"cam:0"_s); })) << peer().calls.join(u',').toStdString();
}

TEST_F(MeetingRoomShareTest, ARefusedStartGivesTheRoleBackAndReleasesTheCapture)
{
    // The service refuses the role: nothing is captured, and the release is sent all the same.
    mt::MeetingRoom room = connectBob();
    refuse(u"/meeting/rooms/%1/me/screen-share"_s.arg(room.id), "POST", 409, u"有人正在共享"_s, 1);
    const std::optional<QString> refused = run(controller->startScreenShare(window()));
    ASSERT_TRUE(refused.has_value());
    EXPECT_EQ(*refused, u"有人正在共享"_s) << "the service's message";
    EXPECT_FALSE(controller->sharingScreen());
    EXPECT_TRUE(peer().calls.filter(u"DisplayCapture"_s).isEmpty()) << peer().calls.join(u',').toStdString();
    EXPECT_EQ(roomRequests(room.id, u"/me/screen-share"_s, "DELETE"), 1);

    // The peer fails to capture after the role was granted: the role goes back and the capture is released,
    // so the camera keeps going.
    peer().startDisplayFailure = u"capture failed"_s;
    EXPECT_EQ(run(controller->startScreenShare(window())), std::optional<QString>(u"capture failed"_s));
    EXPECT_FALSE(controller->sharingScreen());
    EXPECT_NE(presenter(room.id), kBob.id);
    EXPECT_EQ(peer().calls.filter(u"DisplayCapture"_s), (QStringList{u"startDisplayCapture"_s, u"stopDisplayCapture:1:1"_s}));
}

TEST_F(MeetingRoomShareTest, ARefusedStopStillStopsTheCapture)
{
    const mt::MeetingRoom room = connectBob();
    ASSERT_EQ(run(controller->startScreenShare(window())), std::nullopt);
    refuse(u"/meeting/rooms/%1/me/screen-share"_s.arg(room.id), "DELETE", 500, u"服务繁忙"_s, 1);
    const std::optional<QString> refused = run(controller->stopScreenShare());
    ASSERT_TRUE(refused.has_value());
    EXPECT_EQ(*refused, u"服务繁忙"_s);
    EXPECT_TRUE(peer().calls.contains(u"stopDisplayCapture:1:1"_s)) << peer().calls.join(u',').toStdString();
    EXPECT_FALSE(controller->sharingScreen());
}

} // namespace
} // namespace velmora::testing
