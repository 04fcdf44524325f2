// The incoming-call panel and the root layer that shows it, against the test service: what the panel
// says, taking the call as the callee, refusing it with the signal and the call log, the navigation that
// refuses first, and the busy state that keeps a second action from starting.

#include "features/im/incoming_call_screen/im_incoming_call_panel.h"

#include "../application/call_engine/rtc_call_test_suite.h"

#include "app/im_incoming_call_layer.h"
#include "core/async/one_shot_result.h"
#include "core/navigation/app_router.h"
#include "design_system/components/app_bottom_nav_bar.h"
#include "design_system/components/app_snack_bar.h"
#include "features/im/application/push/im_push_navigation.h"
#include "features/im/incoming_call/im_incoming_call.h"
#include "features/im/incoming_call/im_incoming_call_ring.h"

#include <QLabel>
#include <QTest>

using namespace velmora;
using namespace velmora::testing;
using namespace std::chrono_literals;

namespace {

// Tests that offer several calls append a suffix to this id, because a call that has finished
// ringing is not offered again under the same id.
const QString kCallId = QStringLiteral("rtc_1700000000000888");

// A ringer whose stop waits until the test lets it finish.
class GatedRing : public im::ImIncomingCallRing
{
public:
    // Starting is ignored, as these tests only care about when the ring is stopped.
    void start(const QString &, state::ProviderContainer &, qint64) override {}
    QCoro::Task<> stop() override
    {
        // Counted before the wait, so a test can see that stop was called while it is still held
        // at the gate.
        ++stops;
        // Without a gate the stop finishes at once, which is what all tests but the connecting one
        // use.
        if (!gate)
            co_return;
        auto waiting = async::OneShotResult<bool>::wait(gate);
        co_await waiting;
    }
    void open()
    {
        // Releases the stop that is waiting, then drops the gate so later stops pass straight
        // through. Calling it with no gate does nothing, which lets TearDown call it every time.
        if (gate)
            gate->complete(true);
        gate.reset();
    }

    std::shared_ptr<async::OneShotResult<bool>> gate;
    // Lets a test tell one stop from a repeated one.
    int stops = 0;
};

// Puts a real layer on a plain root widget and feeds it through the container, with a ring and a
// router the test controls. A test offers an invite, taps controls by object name, and then looks
// at the router, the invite state and the requests that reached the service.
class ImIncomingCallPanelTest : public RtcCallSuite
{
protected:
    void SetUp() override
    {
        // The base suite comes first, since the context and the container used below come from it.
        RtcCallSuite::SetUp();
        context->attachMessenger();
        // The ring and the router are set before the layer starts following calls, so the first
        // invite already meets the test's own.
        container().set(im::imIncomingCallRingProvider, std::shared_ptr<im::ImIncomingCallRing>(ring));
        container().set(im::imPushRouterProvider, QPointer<navigation::AppRouter>(&router));
        root.resize(414, 736);
        layer = new app::ImIncomingCallLayer(&root);
        // No layout manages the layer, so it is sized by hand. The panel's geometry is later
        // compared with this rectangle.
        layer->resize(root.size());
        layer->followIncomingCalls(container());
        // A child widget counts as visible only when its ancestors are shown, so the isVisible
        // checks need the root on screen.
        root.show();
    }

    void TearDown() override
    {
        // A stop still held at the gate must finish, and its follow-up turns run, while the layer
        // and the container are both still there.
        ring->open();
        EXPECT_TRUE(runQueuedTurns());
        // The container outlives this step, so it is made to let go of the fixture's router.
        container().set(im::imPushRouterProvider, QPointer<navigation::AppRouter>());
        // Deleted by hand before the suite tears down. Left to its parent, the layer would live
        // until the root widget is destroyed, after the container it follows has been taken down.
        delete layer;
        RtcCallSuite::TearDown();
    }

    // Bob's invite as the dispatcher offers it, to Alice.
    void offer(const QString &title = {}, bool video = true, bool group = false, const QString &callId = kCallId)
    {
        // The payload has "sfu" set, and the defaults describe a one-to-one video call.
        QJsonObject data{{"call_id", callId}, {"from_user_id", kBob.id}, {"conversation_id", kAliceBobChat},
                         {"payload", QJsonObject{{"sfu", true}, {"is_video", video}, {"is_group", group}}}};
        // An ASSERT in a helper leaves only the helper, so the calling test goes on and fails at
        // its next step.
        ASSERT_TRUE(container().notifier(im::imIncomingCallProvider).presentFromRealtimeEnvelope(data, kAlice.id));
        if (!title.isEmpty())
            container().notifier(im::imIncomingCallProvider).patchChatTitle(title);
        // The panel is built in a later turn of the event loop, so the helper waits until there is
        // something to tap.
        ASSERT_TRUE(eventually([&] { return panel() != nullptr; }));
    }

    // Null while no call is shown. text() and the tap helpers use it unchecked, so they need an
    // offered call.
    QWidget *panel() const { return layer->content(); }
    QString text(const char *name) const { return panel()->findChild<QLabel *>(QString::fromLatin1(name))->text(); }

    void tap(const char *name)
    {
        QWidget *target = panel()->findChild<QWidget *>(QString::fromLatin1(name));
        ASSERT_NE(target, nullptr) << name;
        // QTest hands the click to the named widget itself, so a layer lying above does not catch
        // it. The busy test therefore depends on the action being refused, not just covered.
        QTest::mouseClick(target, Qt::LeftButton, {}, target->rect().center());
    }

    void tapNavigation(int index)
    {
        auto *bar = panel()->findChild<design::AppBottomNavBar *>();
        ASSERT_NE(bar, nullptr);
        // The bar is one widget, so a destination is hit by clicking the centre of its rectangle.
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->destinationRect(index).center());
    }

    // The invite held in the container, which can be gone before the panel has left the screen.
    std::optional<im::ImIncomingInvite> offered() { return container().read(im::imIncomingCallProvider); }
    bool busy() const
    {
        // No panel counts as not busy, and a busy layer that exists but is hidden does too.
        const QWidget *busyLayer = panel() ? panel()->findChild<QWidget *>(u"imIncomingCallBusy"_qs) : nullptr;
        return busyLayer && busyLayer->isVisible();
    }

    int signalCount(const QString &kind)
    {
        int count = 0;
        // All signals are posted to the same path, so the kind has to be read from each request's
        // JSON body.
        for (const RecordedRequest &request : requestsTo(QStringLiteral("/im/calls/signal"), "POST"))
            count += QJsonDocument::fromJson(request.body).object().value(u"kind"_qs).toString() == kind;
        return count;
    }

    QString notice() const { return context->notice(); }

    // Shared with the container, so the count and the gate seen by the test belong to the very
    // ring the layer stops.
    std::shared_ptr<GatedRing> ring = std::make_shared<GatedRing>();
    // Starts at "/im" and knows just the places these tests go. A test that finds "/im" at the end
    // has proved that no navigation took place.
    navigation::AppRouter router{navigation::RouteResolver({
                                     navigation::RouteDef{"/", "home", {}, {}, {}},
                                     navigation::RouteDef{"/im", "im", {}, {}, {}},
                                     navigation::RouteDef{"/im/rtc-call", "rtc-call", {}, {}, {}},
                                     navigation::RouteDef{"/meeting", "meeting", {}, {}, {}},
                                 }),
                                 "/im"};
    QWidget root;
    app::ImIncomingCallLayer *layer = nullptr;
};

TEST_F(ImIncomingCallPanelTest, ThePanelNamesTheCallerAndTheKindOfCall)
{
    struct Case
    {
        QString title;
        bool video;
        bool group;
        QString shownTitle;
        QString initial;
        QString subtitle;
    };
    // The rows cover video and voice, alone and in a group. Without a title the panel falls back
    // to 通话邀请, "bob" gives the capital "B", and "  ops  " is trimmed before both the title and the
    // initial are taken.
    const Case cases[] = {
        {{}, true, false, u"通话邀请"_qs, u"通"_qs, u"邀请你视频通话"_qs},
        {u"bob"_qs, false, false, u"bob"_qs, u"B"_qs, u"邀请你语音通话"_qs},
        {u"产品群"_qs, true, true, u"产品群"_qs, u"产"_qs, u"邀请你加入群视频"_qs},
        {u"  ops  "_qs, false, true, u"ops"_qs, u"O"_qs, u"邀请你加入群语音"_qs},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.subtitle.toStdString());
        // Earlier invites are not dismissed, so each row also shows that a call with a new id is
        // accepted while another is on the panel.
        offer(c.title, c.video, c.group, kCallId + QString::number(++n));
        EXPECT_EQ(text("imIncomingCallTitle"), c.shownTitle);
        EXPECT_EQ(text("imIncomingCallSubtitle"), c.subtitle);
        EXPECT_EQ(panel()->findChild<QWidget *>(u"imIncomingCallAvatar"_qs)->accessibleName(), c.initial);
        EXPECT_EQ(panel()->findChild<QWidget *>(u"imIncomingCallAccept"_qs)->accessibleName(), u"接听"_qs);
        EXPECT_EQ(panel()->findChild<QWidget *>(u"imIncomingCallDecline"_qs)->accessibleName(), u"挂断"_qs);
        // The close button reads 拒绝 and the decline button 挂断, though both refuse the call.
        EXPECT_EQ(panel()->findChild<QWidget *>(u"imIncomingCallClose"_qs)->accessibleName(), u"拒绝"_qs);
        // The panel covers the whole layer, above what lies under it.
        EXPECT_EQ(panel()->geometry(), layer->rect());
    }
    // A blank title leaves no character to show, so "?" takes its place.
    EXPECT_EQ(im::imIncomingCallInitial(u"  "_qs), u"?"_qs);
    // Five destinations and one index past the end: index 5 must fall back to "/".
    const QString paths[] = {u"/"_qs, u"/matching"_qs, u"/im"_qs, u"/meeting"_qs, u"/evidence"_qs, u"/"_qs};
    for (int index = 0; index < 6; ++index)
        EXPECT_EQ(im::imIncomingCallNavigationPath(index), paths[index]) << index;
}

TEST_F(ImIncomingCallPanelTest, AcceptingOpensTheCallPageAsTheCallee)
{
    offer();
    tap("imIncomingCallAccept");
    ASSERT_TRUE(eventually([&] { return router.currentLocation() == u"/im/rtc-call"; }));
    const std::any extra = router.entries().back()->match.extra;
    // The pointer form of any_cast gives null for another type, so a wrong payload fails the test
    // here instead of throwing on the next line.
    ASSERT_TRUE(std::any_cast<im::ImRtcCallRouteArgs>(&extra));
    const auto args = std::any_cast<im::ImRtcCallRouteArgs>(extra);
    EXPECT_FALSE(args.isCaller);
    EXPECT_EQ(args.callId, kCallId);
    EXPECT_EQ(args.conversationId, kAliceBobChat);
    // The call page gets 通话 for an untitled call, not the 通话邀请 the panel shows.
    EXPECT_EQ(args.title, u"通话"_qs);
    EXPECT_TRUE(args.isVideo);
    EXPECT_TRUE(args.sfuSession.isValid());
    // The invite and the layer may go a few turns after the page has opened, so both are waited
    // for.
    ASSERT_TRUE(eventually([&] { return !offered() && !layer->isVisible(); }));
    EXPECT_EQ(ring->stops, 1);
    // The mark is kept per call id, and it is what stops a repeated invite from ringing again.
    EXPECT_TRUE(container().notifier(im::imIncomingCallProvider).isCallRingFinished(kCallId));
    // The callee sends no signal of its own.
    EXPECT_EQ(signalCount(u"decline"_qs), 0);
}

TEST_F(ImIncomingCallPanelTest, WithoutAnSfuTheInviteGoesWithANotice)
{
    // The fault must be in place before accepting, as that is when the session is asked for.
    velmora::testing::waitFor(service->setSfuFaults({{"session_reply", "unavailable"}}));
    offer();
    tap("imIncomingCallAccept");
    ASSERT_TRUE(eventually([&] { return !offered(); }));
    // The invite is dropped with a notice and no page opens, unlike a failed request, which keeps
    // the invite for another try.
    EXPECT_EQ(notice(), u"无法接听：SFU 不可用"_qs);
    EXPECT_EQ(router.currentLocation(), u"/im"_qs);
    // The call is finished: the same invite is not offered again.
    QJsonObject again{{"call_id", kCallId}, {"from_user_id", kBob.id}, {"conversation_id", kAliceBobChat},
                      {"payload", QJsonObject{{"sfu", true}}}};
    // The same call id is turned down by the return value itself, so no wait is needed to see that
    // nothing appears.
    EXPECT_FALSE(container().notifier(im::imIncomingCallProvider).presentFromRealtimeEnvelope(again, kAlice.id));
    // Giving up for want of an SFU is not a refusal by the user: no decline signal is sent and no
    // call is logged.
    EXPECT_EQ(signalCount(u"decline"_qs), 0);
    EXPECT_TRUE(callLogs().isEmpty());
}

TEST_F(ImIncomingCallPanelTest, AFailedAcceptSaysWhyAndKeepsTheInvite)
{
    // The rule answers one request with a 500 and is then used up, so later attempts reach the
    // service.
    velmora::testing::waitFor(service->addRule({.path = u"/im/calls/sfu-session"_qs, .method = "GET", .status = 500,
                              .body = QJsonObject{{"message", "会话服务繁忙"}}, .times = 1}));
    offer();
    tap("imIncomingCallAccept");
    ASSERT_TRUE(eventually([&] { return !notice().isEmpty(); }));
    // The service's own message follows the fixed prefix.
    EXPECT_EQ(notice(), u"无法接听：会话服务繁忙"_qs);
    ASSERT_TRUE(offered());
    // The busy state has to end with the failure, or the invite would stay with buttons that do
    // nothing.
    EXPECT_FALSE(busy());
    // Without the service at all: the network's own text.
    velmora::testing::waitFor(service->setOutage(true));
    tap("imIncomingCallAccept");
    // The old notice is still there, so the wait is for a different text. The longer limit leaves
    // time for the network failure to be reported.
    ASSERT_TRUE(eventually([&] { return notice() != u"无法接听：会话服务繁忙"_qs; }, 15000));
    EXPECT_TRUE(notice().startsWith(u"无法接听："_qs)) << qPrintable(notice());
    // The prefix 无法接听： is five characters long, so anything above 5 means a reason was added
    // without fixing its wording.
    EXPECT_GT(notice().size(), 5);
    ASSERT_TRUE(offered());
    ASSERT_TRUE(eventually([&] { return !busy(); }));
    velmora::testing::waitFor(service->setOutage(false));
    // Tried again, it goes through.
    tap("imIncomingCallAccept");
    ASSERT_TRUE(eventually([&] { return router.currentLocation() == u"/im/rtc-call"; }));
}

TEST_F(ImIncomingCallPanelTest, DecliningPostsTheSignalThenTheCallLog)
{
    // Both controls must take the same path, so each refuses a call of its own.
    for (const char *control : {"imIncomingCallDecline", "imIncomingCallClose"}) {
        SCOPED_TRACE(control);
        // The first call is finished once declined, so the second round needs another id.
        const QString callId = kCallId + QString::fromLatin1(control);
        offer({}, false, false, callId);
        tap(control);
        ASSERT_TRUE(eventually([&] { return !offered() && !layer->isVisible(); }));
    }
    EXPECT_EQ(signalCount(u"decline"_qs), 2);
    // The log is posted after the signal and may arrive once the panel has already closed, so it
    // is waited for while the signals are counted at once.
    ASSERT_TRUE(eventually([&] { return callLogs().size() == 2; }));
    for (const QJsonObject &log : callLogs()) {
        EXPECT_EQ(log.value(u"e"_qs).toString(), u"decline"_qs);
        // The calls were offered without video, which the log records as "voice".
        EXPECT_EQ(log.value(u"m"_qs).toString(), u"voice"_qs);
    }
    EXPECT_EQ(router.currentLocation(), u"/im"_qs);
}

TEST_F(ImIncomingCallPanelTest, TheNavigationDeclinesThenGoesWhereTapped)
{
    offer();
    // Index 3 is "/meeting" in the destination list checked above.
    tapNavigation(3);
    ASSERT_TRUE(eventually([&] { return router.currentLocation() == u"/meeting"; }));
    // These are checked without waiting: by the time the router has moved, the invite is gone and
    // the decline has been sent.
    EXPECT_FALSE(offered());
    EXPECT_EQ(signalCount(u"decline"_qs), 1);
    ASSERT_TRUE(eventually([&] { return callLogs().size() == 1; }));
    EXPECT_EQ(router.entries().size(), 1u); // in place of the stack, not above it
}

TEST_F(ImIncomingCallPanelTest, WhileConnectingNoOtherTapDoesAnything)
{
    // Holds the ring's stop, and with it the accept, half-way, so the connecting state lasts as
    // long as the test needs.
    ring->gate = std::make_shared<async::OneShotResult<bool>>();
    offer();
    tap("imIncomingCallAccept");
    // Checked without a wait: busy must be set within the tap itself, or a quick second tap could
    // slip in.
    ASSERT_TRUE(busy());
    tap("imIncomingCallDecline");
    tap("imIncomingCallClose");
    tap("imIncomingCallAccept");
    tapNavigation(3);
    // Gives any action wrongly started by the four taps a chance to run before the checks.
    ASSERT_TRUE(runQueuedTurns());
    // The one stop belongs to the first accept; the second accept has not added another.
    EXPECT_EQ(ring->stops, 1);
    EXPECT_EQ(router.currentLocation(), u"/im"_qs);
    ring->open();
    ASSERT_TRUE(eventually([&] { return router.currentLocation() == u"/im/rtc-call"; }));
    // A decline from the taps above would have gone out before the accept went on to the call.
    EXPECT_EQ(signalCount(u"decline"_qs), 0);
}

TEST_F(ImIncomingCallPanelTest, TheCallersByeTakesThePanelAwayWithoutACallLog)
{
    offer();
    // A QPointer turns null when its widget is deleted, so the wait below needs the panel
    // destroyed and not merely hidden.
    const QPointer<QWidget> shown = panel();
    // Ends the invite by call id with no tap on the panel, so nothing is logged as a refusal.
    container().notifier(im::imIncomingCallProvider).dismiss(kCallId);
    ASSERT_TRUE(eventually([&] { return !shown && !layer->isVisible(); }));
    EXPECT_TRUE(callLogs().isEmpty());

    // A new call gets a fresh panel.
    offer({}, true, false, u"rtc_next"_qs);
    EXPECT_NE(panel(), nullptr);
    // The busy state must not carry over from an earlier panel.
    EXPECT_FALSE(busy());
}

} // namespace
