// The in-meeting controller on the real meeting peer and WebRTC plug-in (synthetic devices) through the
// test service's SFU: a remote member's video reaches the renderer the controller made for it, and a
// member's stream that stalls before its first frame is rebound once.

#include "../room/meeting_room_suite.h"

#include "core/platform/plugin_names.h"
#include "core/webrtc/sfu_socket.h"
#include "core/webrtc/video_renderer.h"
#include "plugins/webrtc/media_settings.h"
#include "plugins/webrtc/webrtc_engine.h"
#include "plugins/webrtc/webrtc_service.h"

#include <QJsonArray>
#include <QTest>

namespace velmora::testing {
namespace {

using namespace Qt::StringLiterals;

class MeetingRoomMediaTest : public MeetingRoomSuite
{
protected:
    MeetingRoomMediaTest() { realClock = true; }

    void SetUp() override
    {
        MeetingRoomSuite::SetUp();
        context->registry.add(QString(platform::kWebRtcPlugin), &webRtc);
        // The real peer, kept here too so that the test reads its streams.
        container().set(mt::meetingRoomPeerFactoryProvider,
                        [this, real = mt::meetingSfuRoomPeerFactory(container())](const webrtc::ImSfuSession &session) {
                            roomPeers.push_back(real(session));
                            return roomPeers.back();
                        });
    }

    void TearDown() override
    {
        for (const auto &peer : others)
            testing::waitFor(peer->dispose());
        others.clear();
        MeetingRoomSuite::TearDown();
    }

    // `user` joins the room's call with a real peer of its own, camera and microphone on.
    void joinCallAs(const SeedUser &user, const mt::MeetingRoom &room, const QString &callId)
    {
        const std::optional<webrtc::ImSfuSession> session = testing::waitFor(repositoryOf(user).getSfuSession(callId, room.id));
        ASSERT_TRUE(session);
        auto peer = mt::MeetingSfuPeer::create(&webRtc, webrtc::openImSfuWebSocket, *session);
        mt::MeetingSfuConnectOptions options;
        options.camOn = true;
        options.micOn = true;
        options.wantVideo = true;
        options.localUserId = user.id;
        testing::waitFor(peer->connect(std::move(options)), std::chrono::seconds(25));
        others.push_back(peer);
    }

    int watchdogRebindsOf(qint64 userId) const
    {
        return int(logLines.filter(u"firstFrame watchdog rebind uid=%1 "_s.arg(userId)).size());
    }

    plugins::WebRtcService webRtc{nullptr, [] {
        return std::make_shared<plugins::WebRtcEngine>(plugins::MediaSettings::synthetic());
    }};
    std::vector<std::shared_ptr<mt::MeetingSfuPeer>> others;
    std::vector<std::shared_ptr<mt::MeetingRoomPeer>> roomPeers;
};

TEST_F(MeetingRoomMediaTest, ARemoteMembersVideoReachesTheRendererTheControllerMadeForIt)
{
    const mt::MeetingRoom room = createRoom(kAlice);
    join(kBob, room.id);
    signIn(kAlice);
    connectTo(argsFor(room, true, true));
    ASSERT_TRUE(controller->rtcReady()) << controller->connectError().value_or(QString()).toStdString();
    const QString callId = testing::waitFor(repositoryOf(kAlice).getRoom(room.id)).activeCallId;
    joinCallAs(kBob, room, callId);

    ASSERT_TRUE(eventually([&] {
        const webrtc::VideoRenderer *renderer = controller->galleryRenderer(kBob.id);
        return renderer && renderer->videoWidth() > 0;
    }, 30000));
    EXPECT_TRUE(roomPeers.back()->remoteStreamsByUserId().contains(kBob.id));
    EXPECT_EQ(watchdogRebindsOf(kBob.id), 0);
    // bob's tile is fed by his own stream.
    const QList<mt::MeetingStageTile> tiles = controller->stageTiles();
    EXPECT_TRUE(std::any_of(tiles.cbegin(), tiles.cend(), [](const mt::MeetingStageTile &tile) {
        return tile.memberUid == kBob.id && tile.rtcUid == kBob.id && tile.camOn;
    }));
}

TEST_F(MeetingRoomMediaTest, AMembersStreamThatStallsBeforeItsFirstFrameIsReboundOnce)
{
    constexpr qint64 kStalled = 9001;
    constexpr qint64 kMoving = 9002;
    const mt::MeetingRoom room = createRoom(kAlice);
    startCall(kAlice, room.id);
    // Two bots in the call; one stops sending before alice joins: its stream reaches her without a frame.
    testing::waitFor(service->sfuControl(u"bots"_s, {{u"meeting_room_id"_s, room.id}, {u"count"_s, 2},
                                                     {u"user_ids"_s, QJsonArray{kStalled, kMoving}},
                                                     {u"speaking"_s, false}}));
    testing::waitFor(service->sfuControl(u"bots/stall"_s, {{u"meeting_room_id"_s, room.id}, {u"user_id"_s, kStalled}}));
    signIn(kAlice);
    connectTo(argsFor(room, false, false));
    ASSERT_TRUE(controller->rtcReady()) << controller->connectError().value_or(QString()).toStdString();

    ASSERT_TRUE(eventually([&] {
        const webrtc::VideoRenderer *moving = controller->galleryRenderer(kMoving);
        return moving && moving->videoWidth() > 0 && controller->galleryRenderer(kStalled);
    }, 30000));
    const webrtc::VideoRenderer *stalled = controller->galleryRenderer(kStalled);
    EXPECT_EQ(stalled->stream(), roomPeers.back()->remoteStreamsByUserId().value(kStalled));
    ASSERT_TRUE(eventually([&] { return watchdogRebindsOf(kStalled) == 1; }, 8000));
    // Once: nothing changes in the meeting, so no further watchdog runs; the moving bot was never rebound.
    // Nothing marks a watchdog that did not start; one started by the rebind's own sync pass would run
    // 3 s after it, so 4.5 s covers it with a margin.
    QTest::qWait(4500);
    EXPECT_EQ(watchdogRebindsOf(kStalled), 1);
    EXPECT_EQ(watchdogRebindsOf(kMoving), 0);
    EXPECT_EQ(controller->galleryRenderer(kStalled), stalled);
    EXPECT_EQ(stalled->videoWidth(), 0);
    EXPECT_EQ(stalled->stream(), roomPeers.back()->remoteStreamsByUserId().value(kStalled));
}

} // namespace
} // namespace velmora::testing
