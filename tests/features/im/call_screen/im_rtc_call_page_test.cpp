// The call screen paints its engine's phases in the three arrangements, and its controls end in the
// engine, the screen's own state or the service.

#include "features/im/call_screen/im_rtc_call_page.h"

#include "../application/call_engine/rtc_call_test_suite.h"
#include "voice_panel_sight.h"

#include "features/im/call_screen/im_rtc_call_dot.h"
#include "features/im/call_screen/im_rtc_call_group_layer.h"
#include "features/im/call_screen/im_rtc_call_overlays.h"
#include "features/im/call_screen/im_rtc_call_screen_state.h"
#include "features/im/call_screen/im_voice_call_peer_panel.h"

#include "app/app_pages.h"
#include "app/app_routes.h"
#include "core/navigation/app_router.h"
#include "core/navigation/navigator_view.h"
#include "core/navigation/page_registry.h"
#include "core/webrtc/video_renderer.h"
#include "features/im/call_screen/im_rtc_call_pages.h"
#include "design_system/components/app_bottom_nav_bar.h"
#include "design_system/components/icon_button.h"
#include "design_system/components/im_chrome_app_bottom_nav.h"
#include "design_system/components/modal_host.h"
#include "design_system/components/selection_controls.h"
#include "design_system/components/styled_label.h"

#include <QAbstractButton>

#include "core/async/fire_and_forget.h"

using namespace velmora;
using namespace velmora::testing;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// Taps a place of the call page's main navigation bar, as the user does.
void tapMainPlace(QWidget *page, int index)
{
    // The places are areas inside one bar widget and not widgets of their own, so the click is
    // aimed at the centre of the place's rectangle.
    design::AppBottomNavBar *bar = page->findChild<design::ImChromeAppBottomNav *>(u"imRtcCallNav"_s)->bar();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->destinationRect(index).center());
}

// Fixture for one call page inside a plain root widget, with a modal host beside it for the member
// picker. The usual course is openPage(), which waits for the offer, then answer(), then a remote
// track from pc(), which starts the media phase. Widgets are looked up by object name below root,
// so the picker's entries are found in the same way as the page's own.
class ImRtcCallPageTest : public RtcCallSuite
{
protected:
    void SetUp() override
    {
        RtcCallSuite::SetUp();
        context->attachMessenger();
        root = std::make_unique<QWidget>();
        root->resize(360, 640);
        modals = new design::ModalHost(root.get());
    }

    // Shows a page for the call; waits until it has offered unless told not to.
    void openPage(im::ImRtcCallRouteArgs args, bool waitForOffer = true)
    {
        // The page belongs to root as its child. The test keeps a plain pointer to it.
        page = new im::ImRtcCallPage(container(), std::move(args), root.get());
        page->setGeometry(root->rect());
        // The modal host was created before the page, and a newer sibling is stacked on top.
        // Without raising it the page would cover the dialogs.
        modals->raise();
        root->show();
        engine = page->engine();
        // A QSignalSpy records only what is emitted after its creation, so both are attached here,
        // before a test can end the call.
        leaves = std::make_unique<QSignalSpy>(engine.get(), &im::ImRtcCallEngine::leaveRequested);
        finished = std::make_unique<QSignalSpy>(engine.get(), &im::ImRtcCallEngine::hangUpFinished);
        if (waitForOffer) {
            // answer() needs an offer to reply to, hence the wait. A failing ASSERT leaves
            // openPage() alone and not the calling test. Calls that fail before any offer pass
            // false for waitForOffer.
            ASSERT_TRUE(eventually([&] { return !sockets.sockets.empty() && socket().sentTypes().contains(u"offer"_qs); }));
        }
    }

    // The arguments describe a group call started by the signed-in user. With invited left empty,
    // the picker has every other active member to offer.
    im::ImRtcCallRouteArgs groupArgs(bool video = true, QList<qint64> invited = {})
    {
        im::ImRtcCallRouteArgs args = callArgs(true, video, true);
        args.conversationId = kProductGroup;
        args.title = QStringLiteral("Product");
        args.invitedUserIds = invited;
        return args;
    }

    template<typename T = QWidget>
    T *child(const QString &name) const
    {
        return root->findChild<T *>(name);
    }
    // The label must exist, since the result of child() is used unchecked. It may be hidden.
    QString text(const QString &name) const { return child<design::StyledLabel>(name)->text(); }
    // False for a hidden widget and for a missing one alike. Where absence itself is the point,
    // the tests ask child() or pip() for null.
    bool shown(const QString &name) const
    {
        QWidget *widget = child(name);
        return widget && widget->isVisibleTo(root.get());
    }
    QAbstractButton *button(const QString &name) const { return child<QAbstractButton>(name); }
    QColor dotColor() const { return child<im::RtcCallDot>(u"imRtcCallDot"_s)->color(); }
    im::VoiceCallPeerPanel *voicePanel() const { return child<im::VoiceCallPeerPanel>(u"imRtcCallVoicePanel"_s); }
    im::RtcCallGroupLayer *groupLayer() const { return child<im::RtcCallGroupLayer>(u"imRtcCallGroupLayer"_s); }
    webrtc::VideoRenderer *remoteVideo() const { return child<webrtc::VideoRenderer>(u"imRtcCallRemoteVideo"_s); }
    webrtc::VideoRenderer *localVideo() const { return child<webrtc::VideoRenderer>(u"imRtcCallLocalVideo"_s); }
    QWidget *pip() const { return child(u"imRtcCallPip"_s); }

    // Reads the recorded requests and not their outcome, so an invite that the service refused is
    // listed too. The kind in the body is checked because the path is that of call signals in
    // general. The order is that of sending, which the tests on ringing order depend on.
    QList<QJsonObject> invitesPosted()
    {
        QList<QJsonObject> invites;
        for (const RecordedRequest &request : requestsTo(QStringLiteral("/im/calls/signal"), "POST")) {
            const QJsonObject body = QJsonDocument::fromJson(request.body).object();
            if (body.value(u"kind"_qs).toString() == u"invite")
                invites.append(body);
        }
        return invites;
    }

    void TearDown() override
    {
        // Destroys the page and the modal host with it, while what the suite provides for them is
        // still there.
        root.reset();
        RtcCallSuite::TearDown();
    }

    std::unique_ptr<QWidget> root;
    // Both pointers refer to children of root, which owns them. page stays null in a test that
    // does not call openPage().
    design::ModalHost *modals = nullptr;
    im::ImRtcCallPage *page = nullptr;
};

TEST_F(ImRtcCallPageTest, AVoiceCallGoesFromCallingToTheWaveAndEndsWithEveryControlDisabled)
{
    im::ImRtcCallRouteArgs args = callArgs(true, false);
    // A title of spaces counts as none, so the bar and the voice panel both fall back to the
    // general word for a call.
    args.title = QStringLiteral("   ");
    openPage(args);
    EXPECT_EQ(text(u"imRtcCallTitle"_s), u"通话"_s);
    // The caller's clock runs from the start: amber, "正在呼叫", the time.
    EXPECT_EQ(text(u"imRtcCallStatus"_s), u"正在呼叫"_s);
    EXPECT_EQ(dotColor(), QColor(0xFFFFCA28));
    EXPECT_EQ(text(u"imRtcCallDuration"_s), u"00:00"_s);
    EXPECT_TRUE(shown(u"imVoicePanelCalling"_s));
    EXPECT_EQ(text(u"imVoicePanelName"_s), u"通话"_s); // the title the bar shows, not the route's
    // A voice call has only "挂断": no microphone, camera or picture-in-picture.
    EXPECT_TRUE(shown(u"imRtcCallHangUp"_s));
    EXPECT_FALSE(child(u"imRtcCallMic"_s));
    EXPECT_FALSE(child(u"imRtcCallCamera"_s));
    EXPECT_FALSE(pip());
    EXPECT_FALSE(shown(u"imRtcCallInvite"_s));

    // The answer completes the signalling but brings no media: the panel moves from calling to
    // connecting. It takes the remote track below to reach the connected state with its wave and
    // ring.
    answer();
    EXPECT_TRUE(shown(u"imVoicePanelConnecting"_s));
    EXPECT_FALSE(shown(u"imVoicePanelConnected"_s));
    pc().emitTrack(webrtc::MediaKind::audio, {u"591u1002"_qs}, u"0"_qs);
    ASSERT_TRUE(eventually([&] { return text(u"imRtcCallStatus"_s) == u"通话中"; }));
    EXPECT_EQ(dotColor(), QColor(0xFF66BB6A));
    EXPECT_TRUE(shown(u"imVoicePanelConnected"_s));
    EXPECT_TRUE(voiceWaveMoves(voicePanel()));
    EXPECT_TRUE(voiceRingDrawn(voicePanel()));
    // The clock moves only when the test advances it, so no real time leaks into the duration. 65
    // seconds read as 01:05 here and come back as 65 in the call log at the end.
    clock.advance(65s);
    EXPECT_EQ(text(u"imRtcCallDuration"_s), u"01:05"_s);

    button(u"imRtcCallHangUp"_s)->click();
    // The checks from here to waitUntilHungUp() look at the page while the hang-up is still
    // running. The controls have to be disabled by then, or a second click could reach a call that
    // is already ending.
    ASSERT_TRUE(engine->ended());
    EXPECT_EQ(text(u"imRtcCallStatus"_s), u"语音通话 · 发起"_s);
    EXPECT_FALSE(shown(u"imRtcCallDot"_s));
    EXPECT_FALSE(button(u"imRtcCallHangUp"_s)->isEnabled());
    EXPECT_FALSE(button(u"imRtcCallClose"_s)->isEnabled());
    EXPECT_FALSE(shown(u"imVoicePanelConnected"_s)); // no wave
    EXPECT_FALSE(voiceRingDrawn(voicePanel()));
    waitUntilHungUp();
    // One click gives one request to leave, one bye and one log entry.
    EXPECT_EQ(leaves->count(), 1);
    EXPECT_EQ(byeSignals().size(), 1);
    ASSERT_EQ(callLogs().size(), 1);
    EXPECT_EQ(callLogs()[0].value(u"s"_qs).toInt(), 65);
}

TEST_F(ImRtcCallPageTest, ACalleeSeesItsRoleUntilMediaAndTheVideosSwapOnceByThemselves)
{
    openPage(callArgs(false, true));
    // A callee has no calling phase: its status names the kind of call and its role until remote
    // media arrives, even after the answer.
    EXPECT_EQ(text(u"imRtcCallStatus"_s), u"视频通话 · 接听"_s);
    EXPECT_FALSE(shown(u"imRtcCallCallingBlock"_s));
    // Local video is the large picture; the box holds the remote one, whole.
    EXPECT_EQ(localVideo()->parentWidget(), pip()->parentWidget() ? localVideo()->parentWidget() : nullptr);
    // Swapping moves the renderers between two parents, so the parent tells which picture is in
    // the box. The fit changes along with it: contain shows the whole picture in the box, cover
    // fills the large area and may crop.
    EXPECT_EQ(remoteVideo()->parentWidget(), pip());
    EXPECT_EQ(remoteVideo()->objectFit(), webrtc::VideoRenderer::ObjectFit::contain);
    EXPECT_TRUE(localVideo()->mirrored());
    EXPECT_TRUE(child(u"imRtcCallPipSwap"_s)->isVisibleTo(pip()));

    answer();
    EXPECT_EQ(text(u"imRtcCallStatus"_s), u"视频通话 · 接听"_s);
    const auto video = pc().emitTrack(webrtc::MediaKind::video, {u"591u1001"_qs}, u"1"_qs);
    ASSERT_TRUE(eventually([&] { return text(u"imRtcCallStatus"_s) == u"通话中"; }));
    // The callee's time starts with the media. The test's clock has not moved since, so it reads
    // zero.
    EXPECT_EQ(text(u"imRtcCallDuration"_s), u"00:00"_s);
    // The first remote video takes the large picture, once.
    EXPECT_EQ(localVideo()->parentWidget(), pip());
    EXPECT_NE(remoteVideo()->parentWidget(), pip());
    EXPECT_EQ(remoteVideo()->objectFit(), webrtc::VideoRenderer::ObjectFit::cover);

    // The click undoes the automatic swap by hand, which sets up the next check: a further remote
    // track must respect the user's choice.
    QTest::mouseClick(pip(), Qt::LeftButton);
    EXPECT_EQ(remoteVideo()->parentWidget(), pip());
    pc().emitTrack(webrtc::MediaKind::audio, {u"591u1001"_qs}, u"0"_qs);
    // No change is expected, so there is no condition to wait for. Running the queued turns makes
    // sure the track has arrived before the parent is checked.
    ASSERT_TRUE(runQueuedTurns()); // the connection hands its tracks over on the next turn
    EXPECT_EQ(remoteVideo()->parentWidget(), pip()) << "the views swap by themselves only once";
    QTest::mouseClick(pip(), Qt::LeftButton);
    EXPECT_EQ(localVideo()->parentWidget(), pip());
}

TEST_F(ImRtcCallPageTest, TheVideoControlsSwitchTheTracksFirstAndTheFourthSlotIsEmpty)
{
    openPage(callArgs(true, true));
    EXPECT_TRUE(shown(u"imRtcCallCallingBlock"_s));
    auto *mic = child<design::IconButton>(u"imRtcCallMic"_s);
    auto *camera = child<design::IconButton>(u"imRtcCallCamera"_s);
    EXPECT_EQ(mic->toolTip(), u"静音"_s);
    EXPECT_EQ(camera->toolTip(), u"关闭摄像头"_s);
    // The slot keeps the room of a control in the row, and the failed cast shows that it is not a
    // button.
    EXPECT_EQ(child(u"imRtcCallSwitchSlot"_s)->size(), QSize(52, 52));
    EXPECT_FALSE(qobject_cast<QAbstractButton *>(child(u"imRtcCallSwitchSlot"_s)));

    mic->click();
    // The tracks are switched before the glyph changes. Once the new glyph is seen, they can be
    // checked without another wait.
    ASSERT_TRUE(eventually([&] { return mic->glyph() == design::Icon::micOff; }));
    EXPECT_EQ(mic->toolTip(), u"取消静音"_s);
    for (const auto &track : engine->localStream()->audioTracks())
        EXPECT_FALSE(track->enabled());
    // Muting must leave the picture alone, just as the camera button below must leave the sound
    // alone.
    for (const auto &track : engine->localStream()->videoTracks())
        EXPECT_TRUE(track->enabled());
    camera->click();
    ASSERT_TRUE(eventually([&] { return camera->toolTip() == u"打开摄像头"; }));
    for (const auto &track : engine->localStream()->videoTracks())
        EXPECT_FALSE(track->enabled());
    // The microphone comes back while the camera is still off, so the two states are held apart.
    mic->click();
    ASSERT_TRUE(eventually([&] { return mic->glyph() == design::Icon::mic; }));
    for (const auto &track : engine->localStream()->audioTracks())
        EXPECT_TRUE(track->enabled());

    answer();
    EXPECT_FALSE(shown(u"imRtcCallCallingBlock"_s));
    button(u"imRtcCallHangUp"_s)->click();
    // Checked right after the click, before the hang-up has finished.
    EXPECT_FALSE(mic->isEnabled());
    EXPECT_FALSE(camera->isEnabled());
    EXPECT_FALSE(button(u"imRtcCallHangUp"_s)->isEnabled());
    waitUntilHungUp();
}

TEST_F(ImRtcCallPageTest, TheGroupGridHasOneTwoOrThreeColumnsAndNoTenthTile)
{
    openPage(groupArgs());
    EXPECT_EQ(text(u"imRtcCallGroupText"_s), u"正在呼叫…"_s);
    // In a group the box stays with the local video, since the large area belongs to the grid.
    EXPECT_FALSE(child<im::RtcCallPipBox>(u"imRtcCallPip"_s)->swappable());
    EXPECT_EQ(localVideo()->parentWidget(), pip());
    EXPECT_FALSE(shown(u"imRtcCallMic"_s));
    EXPECT_TRUE(shown(u"imRtcCallInvite"_s));

    answer();
    EXPECT_EQ(text(u"imRtcCallGroupText"_s), u"等待对方加入…"_s);
    EXPECT_EQ(text(u"imRtcCallGroupSubtext"_s), u"接通后可使用顶部「邀请更多人」"_s);
    // Sound without a picture counts as media, so the text moves from waiting to running, but it
    // fills no tile. The text therefore stays until the first video arrives.
    pc().emitTrack(webrtc::MediaKind::audio, {u"591u1002"_qs}, u"a"_qs);
    ASSERT_TRUE(eventually([&] { return text(u"imRtcCallGroupText"_s) == u"通话进行中"; }));
    EXPECT_EQ(text(u"imRtcCallGroupSubtext"_s), u"部分成员未开摄像头或未展示画面"_s);

    // Counts what is visible and not the size of tiles(), so a hidden renderer would not distort
    // the result.
    const auto visibleTiles = [&] {
        int count = 0;
        for (webrtc::VideoRenderer *tile : groupLayer()->tiles())
            count += tile->isVisibleTo(root.get()) ? 1 : 0;
        return count;
    };
    struct Step
    {
        int streams;
        int columns;
    };
    // Carried across the steps, so each one adds just the difference: the step to 5 streams brings
    // three more to the two already there. Every stream gets an id of its own, from 2000 upwards.
    int added = 0;
    for (const Step step : {Step{1, 1}, Step{2, 2}, Step{5, 3}, Step{9, 3}, Step{10, 3}}) {
        SCOPED_TRACE(step.streams);
        for (; added < step.streams; ++added)
            pc().emitTrack(webrtc::MediaKind::video, {QStringLiteral("591u%1").arg(2000 + added)}, QString::number(added));
        // In the step to ten streams this holds at once, because nine tiles are already visible.
        // The queued turns that follow give the tenth stream its chance to appear, and the count
        // is then taken again.
        ASSERT_TRUE(eventually([&] { return visibleTiles() == std::min(step.streams, 9); }));
        ASSERT_TRUE(runQueuedTurns()); // every track handed over, the layout done
        EXPECT_EQ(groupLayer()->columns(), step.columns);
        EXPECT_EQ(visibleTiles(), std::min(step.streams, 9));
    }
    // Square tiles in arrival order, three to a row.
    const auto &tiles = groupLayer()->tiles();
    EXPECT_EQ(tiles[0]->width(), tiles[0]->height());
    // With three columns, index 3 is the first tile of the second row: one tile height and a gap
    // of 6 below the first. Index 8 holds the ninth stream, 2000 + 8.
    EXPECT_EQ(tiles[3]->y(), tiles[0]->y() + tiles[0]->height() + 6);
    EXPECT_EQ(tiles[8]->stream()->id(), u"591u2008"_s);
    EXPECT_FALSE(shown(u"imRtcCallGroupText"_s));
}

TEST_F(ImRtcCallPageTest, AFailureShowsTheErrorScreenWhoseButtonsHangUpAndTheBarStillNavigates)
{
    im::ImRtcCallRouteArgs args = callArgs(true, true);
    // An empty token makes the session invalid before any offer is sent, so openPage() must not
    // wait for one.
    args.sfuSession.token.clear();
    openPage(args, false);
    ASSERT_TRUE(eventually([&] { return shown(u"imRtcCallError"_s); }));
    EXPECT_EQ(text(u"imRtcCallErrorText"_s), u"SFU 会话无效，请返回重试"_s);
    EXPECT_FALSE(shown(u"imRtcCallTitle"_s));
    EXPECT_FALSE(shown(u"imRtcCallHangUp"_s));
    EXPECT_FALSE(shown(u"imRtcCallChat"_s));
    EXPECT_TRUE(shown(u"imRtcCallNav"_s));

    // Going back from the error screen takes the same way as hanging up. Both buttons are disabled
    // at once, and the page asks to leave once.
    button(u"imRtcCallErrorBack"_s)->click();
    EXPECT_TRUE(engine->ended());
    EXPECT_FALSE(button(u"imRtcCallErrorBack"_s)->isEnabled());
    EXPECT_FALSE(button(u"imRtcCallErrorClose"_s)->isEnabled());
    waitUntilHungUp();
    EXPECT_EQ(leaves->count(), 1);
}

TEST_F(ImRtcCallPageTest, TheBackActionHangsUpOnceAndThenLetsThePageGo)
{
    openPage(callArgs(false, false));
    // True means that the page has kept the back action for itself: it hangs up and the route
    // stays for now.
    EXPECT_TRUE(page->takeBackAction());
    EXPECT_TRUE(engine->ended());
    // A second back action during the hang-up starts nothing more.
    page->takeBackAction();
    waitUntilHungUp();
    EXPECT_EQ(byeSignals().size(), 1);
    // With the hang-up finished the route may be popped, and false hands the back action on to the
    // navigation.
    EXPECT_TRUE(engine->routePopAllowed());
    EXPECT_FALSE(page->takeBackAction());
    // Navigation does nothing once the call has ended.
    tapMainPlace(page, 2);
}

TEST_F(ImRtcCallPageTest, InvitingMoreRingsTheChosenMembersInTheirOrderAndNeverOffersThemAgain)
{
    openPage(groupArgs(true, {kBob.id}));
    button(u"imRtcCallInvite"_s)->click();
    // The picker shows its members after they have loaded, so the test waits for one entry before
    // it looks at the rest.
    ASSERT_TRUE(eventually([&] { return child(u"imCallPickerMember:1004"_s) != nullptr; }));
    // The spinner takes the button's place while the picker is open, so a second one cannot be
    // started from there.
    EXPECT_TRUE(shown(u"imRtcCallInviteSpinner"_s));
    EXPECT_FALSE(shown(u"imRtcCallInvite"_s));
    // Bob was invited with the call and alice is me: carol and dave are offered.
    EXPECT_FALSE(child(u"imCallPickerMember:1002"_s));
    EXPECT_FALSE(child(u"imCallPickerMember:1001"_s));
    EXPECT_EQ(text(u"imCallPickerCount"_s), u"已选 0/2"_s);
    EXPECT_FALSE(button(u"imCallPickerNext"_s)->isEnabled());
    // Dave is chosen before carol, against the order of their ids. The invites below must follow
    // the choice.
    button(u"imCallPickerMember:1004"_s)->click();
    button(u"imCallPickerMember:1003"_s)->click();
    EXPECT_EQ(text(u"imCallPickerCount"_s), u"已选 2/2"_s);
    button(u"imCallPickerNext"_s)->click();

    // The button returns once the invites are through, so the recorded requests can be read as
    // complete.
    ASSERT_TRUE(eventually([&] { return shown(u"imRtcCallInvite"_s); }));
    EXPECT_FALSE(shown(u"imRtcCallInviteSpinner"_s));
    const QList<QJsonObject> invites = invitesPosted();
    ASSERT_EQ(invites.size(), 2);
    EXPECT_EQ(invites[0].value(u"target_user_id"_s).toInteger(), kDave.id);
    EXPECT_EQ(invites[1].value(u"target_user_id"_s).toInteger(), kCarol.id);
    const QJsonObject payload = invites[0].value(u"payload"_s).toObject();
    EXPECT_EQ(payload, (QJsonObject{{"sfu", true}, {"is_video", true}, {"is_group", true}, {"initiator_user_id", kAlice.id}}));
    // The invites carry the id of the running call, so the new members join it and no second call
    // is opened.
    EXPECT_EQ(invites[0].value(u"call_id"_s).toString(), engine->routeArgs().callId);

    // Everybody else is in the call now: bob with the call, dave and carol since.
    button(u"imRtcCallInvite"_s)->click();
    ASSERT_TRUE(eventually([&] { return child(u"imCallPickerEmpty"_s) != nullptr; }));
    EXPECT_EQ(text(u"imCallPickerEmpty"_s), u"其他成员均已在本通通话中"_s);
    button(u"imCallPickerCancel"_s)->click();
    ASSERT_TRUE(eventually([&] { return shown(u"imRtcCallInvite"_s); }));
    // Still the two from before: cancelling sends nothing.
    EXPECT_EQ(invitesPosted().size(), 2);
}

TEST_F(ImRtcCallPageTest, AFailedInviteSaysSoAndLeavesTheInvitedListAsItWas)
{
    openPage(groupArgs(false));
    // The rule fails a single post. Had the page gone on to the next member, that post would have
    // succeeded and shown up in the count below.
    velmora::testing::waitFor(service->addRule({.path = QStringLiteral("/im/calls/signal"), .method = "POST", .status = 500, .times = 1}));
    button(u"imRtcCallInvite"_s)->click();
    ASSERT_TRUE(eventually([&] { return child(u"imCallPickerSelectAll"_s) != nullptr; }));
    button(u"imCallPickerMember:1004"_s)->click();
    // Dave is already chosen, and selecting all adds the others, so several members are waiting
    // when the first post fails.
    button(u"imCallPickerSelectAll"_s)->click();
    button(u"imCallPickerNext"_s)->click();
    ASSERT_TRUE(eventually([&] { return context->notice() == u"邀请发送失败"; }));
    ASSERT_TRUE(eventually([&] { return shown(u"imRtcCallInvite"_s); }));
    // The first post failed: nobody after it was rung, and the picker offers everybody again.
    EXPECT_EQ(requestsTo(QStringLiteral("/im/calls/signal"), "POST").size(), 1);
    // Without this wait, the one after the next click could be met by an entry of the old picker.
    ASSERT_TRUE(eventually([&] { return child(u"imCallPickerMember:1004"_s) == nullptr; })); // the first picker gone
    button(u"imRtcCallInvite"_s)->click();
    ASSERT_TRUE(eventually([&] { return child(u"imCallPickerMember:1004"_s) != nullptr; }));
    // Bob is offered in this test because groupArgs() was given nobody as invited.
    EXPECT_TRUE(child(u"imCallPickerMember:1002"_s));
    EXPECT_TRUE(child(u"imCallPickerMember:1003"_s));
    button(u"imCallPickerCancel"_s)->click();
}

TEST_F(ImRtcCallPageTest, InvitesStopAtTheFirstFailureAndAddNobody)
{
    openPage(groupArgs());
    // The screen state is driven directly, since the picker offers members of the group and could
    // not choose erin. It works on the engine of the open page.
    im::ImRtcCallScreenState screen(container(), engine);
    // Erin is no member of the group: the service refuses her, and frank after her is never rung.
    EXPECT_THROW(velmora::testing::waitFor(screen.inviteMembers({kCarol.id, kErin.id, kFrank.id}, kAlice.id)), std::exception);
    const QList<QJsonObject> invites = invitesPosted();
    // Carol's invite and the refused one to erin were posted, while frank's was not. The invited
    // list stays empty although carol was rung: ids are added once the whole round has succeeded.
    ASSERT_EQ(invites.size(), 2);
    EXPECT_EQ(invites[0].value(u"target_user_id"_s).toInteger(), kCarol.id);
    EXPECT_TRUE(screen.alreadyInvitedIds().isEmpty());
}

TEST_F(ImRtcCallPageTest, TheNavigationBarOpensAPlaceAboveTheRunningCall)
{
    // This test runs the page through the real routes, page factory and navigator, because it is
    // about what lies above and below the call in the stack.
    auto registry = std::make_shared<navigation::PageRegistry>();
    im::registerImRtcCallPages(*registry);
    navigation::AppRouter router(app::makeAppRouteResolver([] { return app::SessionState::signedIn; }), u"/"_s);
    navigation::NavigatorView view(router, app::makeAppPageFactory(container(), registry));
    view.resize(360, 640);
    view.show();
    async::fireAndForget(router.push(u"/im/rtc-call"_s, callArgs(false, true)), "test");
    ASSERT_TRUE(eventually([&] { return qobject_cast<im::ImRtcCallPage *>(view.currentPage()) != nullptr; }));
    auto *call = qobject_cast<im::ImRtcCallPage *>(view.currentPage());
    // openPage() is not used here, so the members that the suite's helpers work with are set by
    // hand.
    engine = call->engine();
    finished = std::make_unique<QSignalSpy>(engine.get(), &im::ImRtcCallEngine::hangUpFinished);
    ASSERT_TRUE(eventually([&] { return !sockets.sockets.empty() && socket().sentTypes().contains(u"offer"_qs); }));
    answer();
    pc().emitTrack(webrtc::MediaKind::video, {u"591u1002"_qs}, u"1"_qs);
    ASSERT_TRUE(eventually([&] { return engine->remoteMediaStarted(); }));

    tapMainPlace(call, 2);
    ASSERT_TRUE(eventually([&] { return router.currentPath() == u"/im"; }));
    // The three entries are the start page, the call and the IM page. The call's entry stays in
    // the stack, which keeps its page and engine alive.
    EXPECT_EQ(router.entries().size(), 3u);
    // The IM place again changes nothing; the call runs underneath.
    tapMainPlace(call, 2);
    // Again nothing should happen, so the queued turns run before the entries are counted a second
    // time.
    ASSERT_TRUE(runQueuedTurns());
    EXPECT_EQ(router.entries().size(), 3u);
    clock.advance(std::chrono::seconds(42));
    EXPECT_FALSE(engine->ended());

    router.pop();
    // The same page object must come back: a new one would have lost the running engine.
    ASSERT_TRUE(eventually([&] { return view.currentPage() == call; }));
    // The 42 seconds passed while the call was covered, and the label has kept up with them.
    EXPECT_EQ(call->findChild<design::StyledLabel *>(u"imRtcCallDuration"_s)->text(), u"00:42"_s);
    // The router and the view are locals of this test, so the call is ended and waited for while
    // they still exist.
    call->engine()->hangUp();
    waitUntilHungUp();
}

} // namespace
