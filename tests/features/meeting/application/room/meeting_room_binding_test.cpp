// Media binding with a scripted peer: the renderers per remote user, the own preview, the
// coalesced sync of media changes, the stage without the members who left, and the first-frame
// watchdog.

#include "meeting_room_suite.h"

#include "core/async/one_shot_result.h"
#include "core/platform/app_lifecycle_state.h"
#include "core/webrtc/video_renderer.h"

#include <QImage>

namespace velmora::testing {
namespace {

using namespace Qt::StringLiterals;

class MeetingRoomBindingTest : public MeetingRoomSuite
{
protected:
    // alice in her own room, connected, with every sync after the connection done.
    mt::MeetingRoom connectAlice(bool cam = true)
    {
        signIn(kAlice);
        const mt::MeetingRoom room = createRoom(kAlice);
        connectTo(argsFor(room, true, cam));
        EXPECT_TRUE(controller->rtcReady());
        EXPECT_TRUE(eventually([&] { return roomRequests(room.id, u"/members"_s, "GET") >= 2; }));
        afterEarlierRequests();
        return room;
    }

    int watchdogRebinds() const
    {
        return int(std::count_if(logLines.cbegin(), logLines.cend(),
                                 [](const QString &line) { return line.contains(u"firstFrame watchdog rebind"_s); }));
    }
};

TEST_F(MeetingRoomBindingTest, RemoteVideoGetsARendererPerUserWhichFollowsItsStream)
{
    connectAlice();
    const webrtc::MediaStreamPtr bob = FakeRoomPeer::memberStream(kBob.id);
    const webrtc::MediaStreamPtr carolVoiceOnly = FakeRoomPeer::memberStream(kCarol.id, false);
    peer().remotes = {{kBob.id, bob}, {kCarol.id, carolVoiceOnly}};
    peer().changed();
    ASSERT_TRUE(eventually([&] { return controller->galleryRenderer(kBob.id) != nullptr; }));
    EXPECT_EQ(controller->galleryRendererUserIds(), QList<qint64>{kBob.id});
    EXPECT_EQ(controller->galleryRenderer(kBob.id)->stream(), bob);

    // The video goes: the renderer stays, unbound.
    const webrtc::MediaStreamPtr bobVoiceOnly = FakeRoomPeer::memberStream(kBob.id, false);
    peer().remotes[kBob.id] = bobVoiceOnly;
    peer().changed();
    ASSERT_TRUE(eventually([&] { return controller->galleryRenderer(kBob.id)->stream() == nullptr; }));
    // The member goes: so does the renderer.
    peer().remotes.remove(kBob.id);
    peer().changed();
    ASSERT_TRUE(eventually([&] { return controller->galleryRendererUserIds().isEmpty(); }));
}

TEST_F(MeetingRoomBindingTest, TheOwnPreviewShowsOnlyWithTheCameraOnInAVideoRoom)
{
    connectAlice(/*cam*/ true);
    auto preview = std::make_shared<webrtc::MediaStream>(u"local"_s);
    preview->addTrack(std::make_shared<FakeMediaStreamTrack>(u"cam"_s, webrtc::MediaKind::video));
    peer().preview = preview;
    peer().changed();
    EXPECT_EQ(controller->localRenderer()->stream(), preview);
    controller.reset();
    peers.clear();

    connectAlice(/*cam*/ false);
    peer().preview = preview;
    peer().changed();
    EXPECT_EQ(controller->localRenderer()->stream(), nullptr);
}

TEST_F(MeetingRoomBindingTest, FiftyMediaChangesDuringOnePassCostExactlyOneMorePass16MillisecondsLater)
{
    // The renderer of a new remote user is held, so that the pass that makes it is still running.
    auto gate = std::make_shared<async::OneShotResult<bool>>();
    int made = 0;
    createRenderer = [&made, gate]() -> QCoro::Task<webrtc::VideoRenderer *> {
        if (++made > 2) {
            auto waiting = async::OneShotResult<bool>::wait(gate);
            co_await waiting;
        }
        co_return new webrtc::VideoRenderer;
    };
    connectAlice();
    const int before = peer().mixReads;
    peer().remotes = {{kBob.id, FakeRoomPeer::memberStream(kBob.id)}};
    peer().changed();
    ASSERT_EQ(peer().mixReads, before + 1) << "a lone request runs a pass at once";
    for (int i = 0; i < 50; ++i)
        peer().changed();
    gate->complete(true);
    EXPECT_TRUE(runQueuedTurns());
    EXPECT_EQ(peer().mixReads, before + 1) << "the next pass waits 16 ms";
    clock.advance(15ms);
    EXPECT_TRUE(runQueuedTurns());
    EXPECT_EQ(peer().mixReads, before + 1);
    clock.advance(1ms);
    ASSERT_TRUE(eventually([&] { return peer().mixReads == before + 2; }));
    clock.advance(1s);
    EXPECT_TRUE(runQueuedTurns());
    EXPECT_EQ(peer().mixReads, before + 2);
    ASSERT_NE(controller->galleryRenderer(kBob.id), nullptr);
}

TEST_F(MeetingRoomBindingTest, ARefreshOverlappingASyncLeavesOneRendererPerUser)
{
    // Each renderer made after the two core ones waits for its own gate.
    QList<std::shared_ptr<async::OneShotResult<bool>>> gates;
    QList<QPointer<webrtc::VideoRenderer>> made;
    createRenderer = [&made, &gates]() -> QCoro::Task<webrtc::VideoRenderer *> {
        auto *renderer = new webrtc::VideoRenderer;
        made.append(renderer);
        if (made.size() > 2) {
            gates.append(std::make_shared<async::OneShotResult<bool>>());
            auto waiting = async::OneShotResult<bool>::wait(gates.back());
            co_await waiting;
        }
        co_return renderer;
    };
    connectAlice();
    peer().remotes = {{kBob.id, FakeRoomPeer::memberStream(kBob.id)}};
    // Back in front: the refresh syncs the renderers while the media change's pass does too.
    container().set(platform::appLifecycleStateProvider, platform::AppLifecycleState::hidden);
    container().set(platform::appLifecycleStateProvider, platform::AppLifecycleState::resumed);
    peer().changed();
    ASSERT_EQ(made.size(), 4);
    for (const auto &gate : gates)
        gate->complete(true);
    ASSERT_TRUE(eventually([&] { return controller->galleryRenderer(kBob.id) != nullptr; }));
    EXPECT_TRUE(runQueuedTurns());
    EXPECT_EQ(controller->galleryRendererUserIds(), QList<qint64>{kBob.id});
    EXPECT_EQ(std::count_if(made.cbegin() + 2, made.cend(), [](const auto &renderer) { return !renderer.isNull(); }), 1);
}

// A member who leaves is gone from the stage and its count at the read her leave causes, although her
// stream still lingers in the peer; a stream of nobody in the room (a bot) keeps its tile, and a
// member who comes back has hers again.
TEST_F(MeetingRoomBindingTest, AMemberWhoLeftIsGoneFromTheStageWhileHerStreamLingers)
{
    const mt::MeetingRoom room = connectAlice();
    for (const SeedUser &user : {kBob, kCarol})
        join(user, room.id);
    constexpr qint64 kBot = 9001;
    peer().remotes = {{kBob.id, FakeRoomPeer::memberStream(kBob.id)}, {kCarol.id, FakeRoomPeer::memberStream(kCarol.id)},
                      {kBot, FakeRoomPeer::memberStream(kBot)}};
    peer().changed();
    pollNow(room.id);
    const auto stageIds = [&] {
        QList<qint64> ids;
        for (const mt::MeetingStageTile &tile : controller->stageTiles())
            ids.append(tile.memberUid.value_or(0));
        return ids;
    };
    ASSERT_EQ(stageIds(), (QList<qint64>{kAlice.id, kBob.id, kCarol.id, kBot}));

    testing::waitFor(repositoryOf(kCarol).leaveRoom(room.id));
    pollNow(room.id);
    EXPECT_EQ(stageIds(), (QList<qint64>{kAlice.id, kBob.id, kBot}));

    join(kCarol, room.id);
    pollNow(room.id);
    EXPECT_EQ(stageIds(), (QList<qint64>{kAlice.id, kBob.id, kCarol.id, kBot}));
}

TEST_F(MeetingRoomBindingTest, ARendererWithoutAFirstFrameAfterThreeSecondsIsReboundOnce)
{
    connectAlice();
    const webrtc::MediaStreamPtr bob = FakeRoomPeer::memberStream(kBob.id);
    const webrtc::MediaStreamPtr carol = FakeRoomPeer::memberStream(kCarol.id);
    peer().remotes = {{kBob.id, bob}, {kCarol.id, carol}};
    peer().changed();
    ASSERT_TRUE(eventually([&] { return controller->galleryRendererUserIds().size() == 2; }));
    // carol's first frame arrives; bob's never does.
    FakeRoomPeer::videoOf(carol).pushFrame(QImage(32, 24, QImage::Format_RGB32));
    ASSERT_TRUE(eventually([&] { return controller->galleryRenderer(kCarol.id)->videoWidth() == 32; }));
    const FakeMediaStreamTrack &bobVideo = FakeRoomPeer::videoOf(bob);
    EXPECT_EQ(bobVideo.sinkCount(), 1u);

    clock.advance(2999ms);
    EXPECT_TRUE(runQueuedTurns());
    EXPECT_EQ(watchdogRebinds(), 0);
    clock.advance(1ms);
    ASSERT_TRUE(eventually([&] { return watchdogRebinds() == 1; }));
    EXPECT_TRUE(logLines.filter(u"firstFrame watchdog rebind uid=%1 size=0x0 stream=591u%1"_s.arg(kBob.id)).size() == 1);
    EXPECT_EQ(controller->galleryRenderer(kBob.id)->stream(), bob);
    EXPECT_EQ(bobVideo.sinkCount(), 1u);
    // Once: without a new sync, no further watchdog runs.
    clock.advance(10s);
    EXPECT_TRUE(runQueuedTurns());
    EXPECT_EQ(watchdogRebinds(), 1);
}

// A member offered again gains a new video track, bound in place of the old one: her last picture stays
// meanwhile, but it is no first frame of the new track, which must show one of its own within 3 s or be
// bound again.
TEST_F(MeetingRoomBindingTest, ATrackBoundInPlaceOfAnotherIsReboundWhenItsOwnFirstFrameDoesNotCome)
{
    connectAlice();
    const webrtc::MediaStreamPtr carol = FakeRoomPeer::memberStream(kCarol.id);
    peer().remotes = {{kCarol.id, carol}};
    peer().changed();
    ASSERT_TRUE(eventually([&] { return controller->galleryRenderer(kCarol.id) != nullptr; }));
    FakeRoomPeer::videoOf(carol).pushFrame(QImage(32, 24, QImage::Format_RGB32));
    ASSERT_TRUE(eventually([&] { return controller->galleryRenderer(kCarol.id)->videoWidth() == 32; }));
    clock.advance(3s);
    EXPECT_TRUE(runQueuedTurns());
    ASSERT_EQ(watchdogRebinds(), 0) << "her first track showed a frame";

    auto replacement
        = std::make_shared<FakeMediaStreamTrack>(u"591u%1-video2"_s.arg(kCarol.id), webrtc::MediaKind::video);
    carol->addTrack(replacement);
    peer().changed();
    ASSERT_TRUE(eventually([&] { return replacement->sinkCount() == 1; }));
    EXPECT_EQ(FakeRoomPeer::videoOf(carol).sinkCount(), 0u) << "the old track is let go of";
    EXPECT_EQ(controller->galleryRenderer(kCarol.id)->videoWidth(), 32) << "her last picture stays";
    clock.advance(3s);
    ASSERT_TRUE(eventually([&] { return watchdogRebinds() == 1; }));
    EXPECT_EQ(replacement->sinkCount(), 1u);
}

} // namespace
} // namespace velmora::testing
