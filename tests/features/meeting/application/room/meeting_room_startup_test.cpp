// The controller's start-up against the test service: the host starts the call, a guest waits for it
// (released by a poll, or given up after 120 s), the SFU session's absence, the consent, the effective
// mode, the renderers and the peer's connection.

#include "meeting_room_suite.h"

#include "core/platform/app_lifecycle_state.h"
#include "core/platform/platform_exception.h"
#include "core/webrtc/video_renderer.h"

namespace velmora::testing {
namespace {

using namespace Qt::StringLiterals;

// Each test makes a room straight on the service, opens a controller through the suite and judges
// the start-up by the controller's flags, the top bar worked out from them, the peers its factory
// made, the requests the service received and the flow log. What shapes the start-up has to be set
// before it runs: the peer factory copies holdConnect into a peer as it makes it, and hooks()
// takes createRenderer when the page is opened. Tests that loop end the page and drop the
// controller before the next round.
class MeetingRoomStartupTest : public MeetingRoomSuite
{
};

TEST_F(MeetingRoomStartupTest, TheHostStartsTheCallAndConnectsWithTheToggles)
{
    signIn(kAlice);
    const mt::MeetingRoom room = createRoom(kAlice);
    // Opened without being started, because connectTo returns only after the start-up has ended
    // and the first frame's status would be gone by then.
    open(argsFor(room, /*mic*/ true, /*cam*/ false));
    // Nothing is connected yet: the page says so from its first frame.
    EXPECT_EQ(topBar().status, u"正在连接…"_s);
    controller->start();
    waitForStartup();

    EXPECT_TRUE(controller->rtcReady());
    EXPECT_FALSE(controller->connecting());
    EXPECT_FALSE(controller->connectError());
    EXPECT_TRUE(controller->isHost());
    EXPECT_TRUE(controller->isCreatorOrHost());
    EXPECT_TRUE(topBar().status.endsWith(u" · 00:00"_s)) << topBar().status.toStdString();
    // Making the room only joins its host, so this one POST is the controller's own.
    EXPECT_EQ(roomRequests(room.id, u"/calls"_s, "POST"), 1);
    ASSERT_EQ(peers.size(), 1u);
    EXPECT_TRUE(peer().connectOptions.micOn);
    EXPECT_FALSE(peer().connectOptions.camOn);
    EXPECT_TRUE(peer().connectOptions.wantVideo);
    EXPECT_EQ(peer().connectOptions.localUserId, kAlice.id);
    EXPECT_TRUE(peer().calls.contains(u"speaker:1"_s));
    EXPECT_FALSE(sessions.front().token.isEmpty());
    // The whole log is compared, so order and absences count: the call is started before the
    // microphone is asked for, and no camera permission appears because the page was opened with
    // the camera off.
    EXPECT_EQ(flowEvents(), (QStringList{u"initState"_s, u"bootstrap.start"_s, u"prepareRtcPreview.start"_s,
                                         u"prepareRtcPreview.done"_s, u"bootstrap.startCallAsHost"_s,
                                         u"bootstrap.microphonePermission"_s, u"bootstrap.connectSfu.start"_s,
                                         u"bootstrap.connectSfu.ready"_s}));

    // The elapsed time runs on the clock.
    clock.advance(61s);
    // The manual clock stands still until it is advanced, which makes the text exact: 61 s after
    // 00:00 reads 01:01.
    EXPECT_TRUE(topBar().status.endsWith(u" · 01:01"_s)) << topBar().status.toStdString();
    // Kept last because this helper moves the clock on by a whole poll period, which would upset
    // the elapsed time checked above.
    EXPECT_TRUE(roomPollTicks(room.id));
}

TEST_F(MeetingRoomStartupTest, AGuestWaitsForTheHostsCallAndIsReleasedByTheNextPoll)
{
    const mt::MeetingRoom room = createRoom(kAlice);
    join(kBob, room.id);
    signIn(kBob);
    openAndStart(argsFor(room));
    ASSERT_TRUE(eventually([&] { return controller->waitingForHostCall(); }));
    EXPECT_EQ(topBar().status, u"等待主持人进入会议并开始通话…"_s);
    EXPECT_FALSE(controller->isHost());
    // A poll at once, then one every 8 s.
    ASSERT_TRUE(eventually([&] { return roomRequests(room.id, u"/members"_s, "GET") >= 2; }));
    const int before = roomRequests(room.id, QString(), "GET");
    // One step of 8 s is all it gets, so a longer waiting period would fail here. The count is
    // taken only after the first reads have gone out, or they could pass for this poll.
    ASSERT_TRUE(advanceUntil([&] { return roomRequests(room.id, QString(), "GET") > before; }, 8s, 1));
    EXPECT_TRUE(peers.empty());
    EXPECT_EQ(roomRequests(room.id, u"/calls"_s, "POST"), 0) << "a guest never starts the call";

    // The call begins straight on the service and the test sends no room event, so only a poll can
    // tell the controller about it.
    startCall(kAlice, room.id);
    ASSERT_TRUE(advanceUntil([&] { return startups->count() == 1; }, 8s, 2));
    EXPECT_TRUE(controller->rtcReady());
    EXPECT_FALSE(controller->waitingForHostCall());
    ASSERT_EQ(peers.size(), 1u);
    EXPECT_TRUE(flowEvents().contains(u"bootstrap.waitHostCallId.start"_s));
    EXPECT_FALSE(flowEvents().contains(u"bootstrap.waitHostCallId.timeout"_s));
}

TEST_F(MeetingRoomStartupTest, AGuestGivesUpAfter120SecondsAndTheWaitingPollsStop)
{
    const mt::MeetingRoom room = createRoom(kAlice);
    join(kBob, room.id);
    signIn(kBob);
    openAndStart(argsFor(room));
    ASSERT_TRUE(eventually([&] { return controller->waitingForHostCall(); }));
    // 16 steps of 8 s make 128 s, just past the limit of 120 s. Small steps give each poll's
    // request its turns, which one long jump would not.
    ASSERT_TRUE(advanceUntil([&] { return startups->count() == 1; }, 8s, 16));

    EXPECT_FALSE(controller->rtcReady());
    EXPECT_FALSE(controller->waitingForHostCall());
    EXPECT_EQ(controller->connectError(), u"Bad state: 会议尚未开始或主持人未发起通话"_s);
    EXPECT_EQ(topBar().status, u"连接异常"_s);
    EXPECT_EQ(topBar().error, u"Bad state: 会议尚未开始或主持人未发起通话"_s);
    EXPECT_TRUE(flowEvents().contains(u"bootstrap.waitHostCallId.timeout"_s));
    EXPECT_TRUE(peers.empty());
    EXPECT_FALSE(roomPollTicks(room.id));
    // Lets requests already under way be answered before the count is taken; a late one would look
    // like a poll that still runs. The 60 s that follow would hold seven waiting polls of 8 s.
    afterEarlierRequests();
    const int polls = roomRequests(room.id, u"/members"_s, "GET");
    clock.advance(60s);
    afterEarlierRequests();
    EXPECT_EQ(roomRequests(room.id, u"/members"_s, "GET"), polls);
}

TEST_F(MeetingRoomStartupTest, AGuestWhosePageGoesWhileWaitingIsReleasedWithoutConnecting)
{
    const mt::MeetingRoom room = createRoom(kAlice);
    join(kBob, room.id);
    signIn(kBob);
    openAndStart(argsFor(room));
    ASSERT_TRUE(eventually([&] { return controller->waitingForHostCall(); }));
    controller->pageDisposed();
    // The clock is not moved after the page has gone, so it is the disposal that ends the wait,
    // not the next poll or the 120 s limit.
    ASSERT_TRUE(eventually([&] { return startups->count() == 1; }));
    EXPECT_TRUE(peers.empty());
    EXPECT_EQ(consentAsked, 0);
    // Still a member when the page went: the service is told the user left.
    EXPECT_TRUE(eventually([&] { return roomRequests(room.id, u"/members/me"_s, "DELETE") == 1; }));
}

TEST_F(MeetingRoomStartupTest, WithoutAnSfuSessionTheStartUpFailsWithTheSfuText)
{
    struct Case
    {
        const char *name;
        QJsonObject faults;
    };
    // A session that arrives with an empty token is treated like no session at all: both cases
    // must give the same text.
    const Case cases[] = {
        {"503", {{"session_reply", "unavailable"}}},
        {"empty token", {{"session_reply", "empty_token"}}},
    };
    signIn(kAlice);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        testing::waitFor(service->setSfuFaults(c.faults));
        const mt::MeetingRoom room = createRoom(kAlice);
        startCall(kAlice, room.id);
        connectTo(argsFor(room));
        EXPECT_EQ(controller->connectError(), u"Bad state: SFU 未配置或不可用"_s);
        EXPECT_EQ(topBar().status, u"连接异常"_s);
        EXPECT_EQ(topBar().error, u"Bad state: SFU 未配置或不可用"_s);
        EXPECT_FALSE(controller->rtcReady());
        EXPECT_TRUE(peers.empty());
        // Neither this counter nor the list of peers is cleared between the rounds, so zero here
        // covers both: a missing session ends the start-up before the user is asked.
        EXPECT_EQ(consentAsked, 0);
        endPage();
        controller.reset();
    }
}

TEST_F(MeetingRoomStartupTest, AFailedRoomFetchShowsTheRequestFailureAndStartsNoPolls)
{
    signIn(kAlice);
    const mt::MeetingRoom room = createRoom(kAlice);
    // With the default of -1 times the refusal lasts, so a later read of the room could not
    // succeed and hide the failure.
    refuse(u"/meeting/rooms/%1"_s.arg(room.id), "GET", 500, u"boom"_s);
    connectTo(argsFor(room));
    ASSERT_TRUE(controller->connectError());
    EXPECT_EQ(controller->connectError(), u"boom"_s) << "the service's message, not the request's method and path";
    EXPECT_EQ(topBar().status, u"连接异常"_s);
    EXPECT_EQ(topBar().error, u"boom"_s);
    EXPECT_TRUE(peers.empty());
    EXPECT_FALSE(roomPollTicks(room.id));
    EXPECT_TRUE(flowEvents().contains(u"bootstrap.failed"_s));
}

TEST_F(MeetingRoomStartupTest, ADeclinedConsentLeavesTheRoomAndPopsOrSaysCancelled)
{
    signIn(kAlice);
    consent = false;
    for (const bool pops : {true, false}) {
        SCOPED_TRACE(pops ? "popped" : "cannot pop");
        canPop = pops;
        // Counted afresh in each round, since each expects exactly one attempt to pop, whether or
        // not it succeeds.
        popsTried = 0;
        const mt::MeetingRoom room = createRoom(kAlice);
        connectTo(argsFor(room));
        EXPECT_EQ(consentAsked > 0, true);
        EXPECT_TRUE(peers.empty());
        EXPECT_EQ(popsTried, 1);
        if (pops) {
            EXPECT_TRUE(controller->connecting() || !controller->connectError());
        } else {
            EXPECT_FALSE(controller->connecting());
            // The page stays on screen when it cannot be popped, so it has to say why nothing is
            // connected.
            EXPECT_EQ(controller->connectError(), u"已取消连接"_s);
        }
        // The join admitted the user; declining takes them out again, and the page's end sends no second leave.
        ASSERT_TRUE(eventually([&] { return roomRequests(room.id, u"/members/me"_s, "DELETE") == 1; }));
        endPage();
        // Without this wait, a second leave still on its way would be missed by the count below.
        afterEarlierRequests();
        EXPECT_EQ(roomRequests(room.id, u"/members/me"_s, "DELETE"), 1);
        EXPECT_TRUE(flowEvents().contains(u"bootstrap.cancelledByConsent"_s));
        controller.reset();
    }
}

TEST_F(MeetingRoomStartupTest, AnAudioRoomOpenedWithAVideoLinkConnectsWithoutVideo)
{
    signIn(kAlice);
    const mt::MeetingRoom room = createRoom(kAlice, u"audio"_s);
    // The link asks for video and the camera toggle is on, yet the room's own mode wins: the peer
    // is told not to want video and the camera permission is not asked.
    connectTo(argsFor(room, true, true, mt::MeetingCallMode::video));
    ASSERT_TRUE(controller->rtcReady());
    EXPECT_EQ(controller->callModeEffective(), mt::MeetingCallMode::audio);
    EXPECT_FALSE(peer().connectOptions.wantVideo);
    EXPECT_FALSE(flowEvents().contains(u"bootstrap.cameraPermission"_s));
    EXPECT_TRUE(flowEvents().contains(u"bootstrap.microphonePermission"_s));
}

TEST_F(MeetingRoomStartupTest, WithBothTogglesOffNoPermissionIsAsked)
{
    signIn(kAlice);
    const mt::MeetingRoom room = createRoom(kAlice);
    // The room is a video room, so it is the toggles alone that spare the user both questions, and
    // the connection is still made.
    connectTo(argsFor(room, false, false));
    ASSERT_TRUE(controller->rtcReady());
    EXPECT_FALSE(flowEvents().contains(u"bootstrap.cameraPermission"_s));
    EXPECT_FALSE(flowEvents().contains(u"bootstrap.microphonePermission"_s));
}

TEST_F(MeetingRoomStartupTest, ARendererThatCannotStartEndsTheStartUpWithItsFailure)
{
    signIn(kAlice);
    const mt::MeetingRoom room = createRoom(kAlice);
    createRenderer = []() -> QCoro::Task<webrtc::VideoRenderer *> {
        throw platform::PlatformException(u"renderer-failed"_s, u"视频渲染不可用"_s);
        // Never reached, but it makes the lambda a coroutine: the exception is then kept in the
        // task and thrown where the controller awaits it, rather than at the call itself.
        co_return nullptr;
    };
    connectTo(argsFor(room));
    EXPECT_FALSE(controller->connecting());
    EXPECT_EQ(controller->connectError(), u"视频渲染不可用"_s);
    EXPECT_EQ(topBar().status, u"连接异常"_s);
    EXPECT_EQ(topBar().error, u"视频渲染不可用"_s);
    EXPECT_TRUE(peers.empty());
    // The renderers are prepared before the room is read, so their failure leaves the service
    // without a single read of it.
    EXPECT_EQ(roomRequests(room.id, QString(), "GET"), 0);
}

TEST_F(MeetingRoomStartupTest, AFailedConnectKeepsThePeerForTheReleaseAndShowsTheFailure)
{
    signIn(kAlice);
    const mt::MeetingRoom room = createRoom(kAlice);
    holdConnect = true;
    openAndStart(argsFor(room));
    // The peer is now held inside its connect. The failure must be set before the release is
    // completed, as the connect goes on from there.
    ASSERT_TRUE(eventually([&] { return !peers.empty() && peer().count(u"connect"_s) == 1; }));
    peer().connectFailure = u"SFU signalling timed out"_s;
    peer().connectRelease->complete(true);
    waitForStartup();
    EXPECT_EQ(controller->connectError(), u"SFU signalling timed out"_s);
    EXPECT_FALSE(controller->rtcReady());
    ASSERT_EQ(peers.size(), 1u);
    // One reference is the test's own list, the other the controller's.
    EXPECT_EQ(peers.front().use_count(), 2) << "the controller keeps the peer until the release";
    EXPECT_EQ(peer().count(u"dispose"_s), 0);
    endPage();
    EXPECT_EQ(peer().count(u"dispose"_s), 1);
}

TEST_F(MeetingRoomStartupTest, TheMediaDiagnosticsAndTheLifecycleAreWrittenDown)
{
    signIn(kAlice);
    const mt::MeetingRoom room = createRoom(kAlice, u"audio"_s);
    open(argsFor(room, true, true, mt::MeetingCallMode::video));
    // Before the start the room has not been read: its mode shows as "-" and the effective mode
    // follows the link, video. After the start-up the same line gives the room's audio mode.
    controller->showMediaDiagnostics();
    controller->start();
    waitForStartup();
    auto preview = std::make_shared<webrtc::MediaStream>(u"local"_s);
    // A single audio track and no video track, which the second notice reports as 音轨=1 and 视频轨=0.
    preview->addTrack(std::make_shared<FakeMediaStreamTrack>(u"mic"_s, webrtc::MediaKind::audio));
    peer().preview = preview;
    controller->showMediaDiagnostics();
    EXPECT_EQ(notices, (QStringList{
                           u"媒体调试 · 会中生效=视频会议(视+音) · 入会args=视频 · 房间mode=- isAudioMode=? · 本机上行 视频轨=0 音轨=0 · 工具栏摄像头=开"_s,
                           u"媒体调试 · 会中生效=语音会议(仅音) · 入会args=视频 · 房间mode=audio isAudioMode=true · 本机上行 视频轨=0 音轨=1 · 工具栏摄像头=开"_s,
                       }));

    container().set(platform::appLifecycleStateProvider, platform::AppLifecycleState::hidden);
    container().set(platform::appLifecycleStateProvider, platform::AppLifecycleState::resumed);
    EXPECT_TRUE(runQueuedTurns());
    // Only the last two events are compared, since the start-up has already written its own to the
    // same log.
    EXPECT_EQ(flowEvents().mid(flowEvents().size() - 2), (QStringList{u"lifecycle.hidden"_s, u"lifecycle.resumed"_s}));
}

} // namespace
} // namespace velmora::testing
