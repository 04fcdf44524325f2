// The Share sheet over a running controller with a scripted peer, against the test service: the items
// each viewer gets, the start through the source picker (the role before the capture), the stop, the
// refused start and stop, the host's end of someone else's share and the whiteboard's notice.

#include "../application/room/meeting_room_suite.h"

#include "features/meeting/in_call/share/meeting_share_sheet.h"

#include "core/async/fire_and_forget.h"
#include "core/platform/plugin_names.h"
#include "core/webrtc/webrtc_plugin.h"
#include "design_system/components/modal_host.h"
#include "design_system/components/snack_bar_messenger.h"
#include "design_system/components/styled_label.h"
#include "screen_kit/tile.h"
#include "support/fake_webrtc.h"
#include "support/run_queued_turns.h"

#include <QAbstractButton>
#include <QRegularExpression>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace velmora::testing {
namespace {

// Runs the Share sheet's flows in a real window with a modal host and a messenger, and judges them
// by their traces: the snack texts, the presenter stored on the service, the display calls the
// peer recorded and the requests sent. A test usually calls connect, then openForController, then
// taps an item or goes through shareSource. The sheet's coroutine sets sheetDone when it ends, and
// tests wait for that flag or for a snack before they check anything. Presenter reads go through
// alice's repository, so they show the service's state and not what the controller believes.
class MeetingShareSheetTest : public MeetingRoomSuite
{
protected:
    void SetUp() override
    {
        MeetingRoomSuite::SetUp();
        // The registry gets a pointer to a member of this fixture, which is destroyed after the
        // base TearDown has run.
        context->registry.add(QString(platform::kWebRtcPlugin), &plugin);
        // One screen and one window, so the id that reaches the peer tells which of the two was
        // picked.
        plugin.desktopSources = {
            {.id = u"screen:0"_s, .name = u"Screen 1"_s, .type = webrtc::DesktopSourceType::screen},
            {.id = u"window:7"_s, .name = u"Notes"_s, .type = webrtc::DesktopSourceType::window},
        };
        root.resize(480, 900);
        host = new design::ModalHost(&root);
        host->setGeometry(root.rect());
        messenger = new design::SnackBarMessenger(&root);
        // The handler reads the text from the messenger itself; an empty text means no message is
        // current and isn't recorded, so exact comparisons of `snacks` hold notices alone.
        QObject::connect(messenger, &design::SnackBarMessenger::currentChanged, messenger, [this] {
            if (!messenger->currentMessage().isEmpty())
                snacks.append(messenger->currentMessage());
        });
        root.show();
    }
    void TearDown() override
    {
        // Open sheets must go first: their coroutine writes sheetDone in this fixture and works
        // with the container, so it has to end before the base class tears its part down.
        host->dismissAll();
        EXPECT_TRUE(runQueuedTurns()); // the closed sheets' frames deleted and their awaiting flows ended
        MeetingRoomSuite::TearDown();
    }

    // `user` in a video room of alice's with a running call, connected with the camera on; every display
    // call of the peer notes who presents on the service at that moment.
    mt::MeetingRoom connect(const SeedUser &user, mt::MeetingCreateOptions options = {})
    {
        const mt::MeetingRoom room = testing::waitFor(repositoryOf(kAlice).createRoom(
            {}, u"public_password"_s, u"video"_s, std::nullopt, u"周会"_s, false, options));
        join(kAlice, room.id);
        // Alice has joined just above, so a second join is made only when the viewer is somebody
        // else.
        if (user.id != kAlice.id)
            join(user, room.id);
        startCall(kAlice, room.id);
        signIn(user);
        connectTo(argsFor(room));
        EXPECT_TRUE(controller->rtcReady());
        // The sheet's arguments are built from the controller, so its room has to be loaded before
        // a test opens the sheet.
        EXPECT_TRUE(eventually([&] { return controller->room().has_value(); }));
        // Reads the role inside the display call, which makes the order of role and capture
        // visible: bob's id at the start means that he had the role before the capture. The room
        // id is copied because the callback outlives this function's `room`.
        peer().onDisplayCall = [this, roomId = room.id] { presenterAtDisplayCall.append(presenter(roomId)); };
        return room;
    }
    // Asks the service afresh on each call; 0 means that nobody presents.
    qint64 presenter(qint64 roomId) { return testing::waitFor(repositoryOf(kAlice).getRoom(roomId)).presentingUserId; }

    using MeetingRoomSuite::open;
    // Returns once the sheet is on top, with its flow still running. This overload would hide the
    // suite's own `open`, hence the using-declaration above; the test that shares before
    // connecting needs that one as well.
    void open(mt::MeetingShareSheetArgs args)
    {
        // Reset before the flow starts, so that a later wait can't be met by the end of an earlier
        // sheet.
        sheetDone = false;
        // Not awaited: the flow ends only after the taps that the test has yet to make.
        async::fireAndForget(run(std::move(args)), "test");
        ASSERT_TRUE(eventually([&] { return sheet() != nullptr; }));
    }
    // Takes a new snapshot of the controller, so opening again after a start or a stop shows the
    // changed state.
    void openForController() { open(mt::meetingShareSheetArgs(*controller)); }
    // The arguments are taken by value because the coroutine outlives the call that started it.
    QCoro::Task<> run(mt::MeetingShareSheetArgs args)
    {
        co_await mt::showMeetingShareOptionsLive(&root, container(), std::move(args));
        sheetDone = true;
    }
    // Null when no modal is open and also while other content, such as the source picker, is on
    // top.
    QWidget *sheet()
    {
        QWidget *top = host->topContent();
        return top && top->objectName() == u"meetingShareSheet"_s ? top : nullptr;
    }
    // Needs an open sheet, as the result of sheet() is used unchecked. The names keep the order in
    // which findChildren returns them, so comparing the lists checks the order too.
    QStringList items()
    {
        QStringList names;
        // The lookahead leaves out names that go on with `Sheet`: `meetingShareScreen` matches,
        // `meetingShareSheet` doesn't.
        for (QWidget *item : sheet()->findChildren<QWidget *>(QRegularExpression(u"^meetingShare(?!Sheet)"_s)))
            names.append(item->objectName());
        return names;
    }
    // Null without a sheet, and for names that don't belong to a tile: `meetingShareAudioOnly` is
    // a label and has to be looked up as one.
    kit::Tile *item(const QString &name) { return sheet() ? sheet()->findChild<kit::Tile *>(name) : nullptr; }
    void tap(QWidget *widget)
    {
        // A fatal assertion in a helper leaves just the helper; the calling test runs on with the
        // failure recorded.
        ASSERT_NE(widget, nullptr);
        QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
    }
    // Taps the share item and picks `sourceId` in the picker it opens.
    void shareSource(const QString &sourceId)
    {
        tap(item(u"meetingShareScreen"_s));
        QAbstractButton *row = nullptr;
        // The picker opens in later turns of the event loop, so the top content is looked up again
        // on each try and may be null in between.
        ASSERT_TRUE(eventually([&] {
            QWidget *top = host->topContent();
            for (QAbstractButton *candidate : top ? top->findChildren<QAbstractButton *>(u"screenSharePickerRow"_s)
                                                  : QList<QAbstractButton *>()) {
                // Rows are told apart by the source id they carry as a property, not by the name
                // they show.
                if (candidate->property("sourceId").toString() == sourceId)
                    row = candidate;
            }
            return row != nullptr;
        }));
        EXPECT_EQ(host->topContent()->findChild<design::StyledLabel *>(u"screenSharePickerTitle"_s)->text(), u"Share screen"_s);
        tap(row);
        tap(host->topContent()->findChild<QAbstractButton *>(u"screenSharePickerStart"_s));
    }
    // Searches everything recorded since the last clear, so a text shown earlier in the test
    // satisfies it too.
    bool snackShown(const QString &text) { return eventually([&] { return snacks.contains(text); }); }
    // Keeps the calls whose name contains `DisplayCapture`, starts and stops alike, in the order
    // they were made. Needs a connected peer.
    QStringList displayCalls() { return peer().calls.filter(u"DisplayCapture"_s); }

    FakeWebRtcPlugin plugin;
    // Parent and thereby owner of the modal host and the messenger; the two pointers below are not
    // deleted by hand.
    QWidget root;
    design::ModalHost *host = nullptr;
    design::SnackBarMessenger *messenger = nullptr;
    QStringList snacks;
    bool sheetDone = false;
    QList<qint64> presenterAtDisplayCall;
};

TEST_F(MeetingShareSheetTest, EachViewerGetsTheItemsOfTheRoomAndTheirRights)
{
    const QStringList audio{u"meetingShareAudioOnly"_s, u"meetingShareWhiteboard"_s, u"meetingShareClose"_s};
    const QStringList member{u"meetingShareScreen"_s, u"meetingShareWhiteboard"_s, u"meetingShareClose"_s};
    // Hides the fixture's `host` within this test body; the helpers still use the member.
    const QStringList host{u"meetingShareScreen"_s, u"meetingShareStopOthers"_s, u"meetingShareWhiteboard"_s,
                           u"meetingShareClose"_s};
    const struct
    {
        const char *name;
        bool video;
        bool memberShareAllowed;
        bool host;
        bool sharing;
        QStringList items;
        // Has no effect in the audio cases: item() finds no share tile there, and both checks that
        // use the value are skipped.
        bool shareEnabled;
        QString shareSubtitle;
    } cases[] = {
        {"audio room, guest", false, true, false, false, audio, false, {}},
        {"audio room, host", false, true, true, false, audio, false, {}},
        {"video room, guest who may share", true, true, false, false, member, true, u"Share your window or entire screen"_s},
        {"video room, guest who may not share", true, false, false, false, member, false, u"Share your window or entire screen"_s},
        {"video room, host where guests may not share", true, false, true, false, host, true, u"Share your window or entire screen"_s},
        {"video room, guest sharing", true, true, false, true, member, true, u"You are sharing your screen"_s},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The arguments are written by hand with no room or call behind them, so the flags alone
        // decide what is shown. A host gets an enabled item even with memberShareAllowed false.
        open({.roomId = 1, .videoRoom = c.video, .memberShareAllowed = c.memberShareAllowed, .viewerIsHost = c.host,
              .sharing = c.sharing});
        EXPECT_EQ(items(), c.items);
        if (kit::Tile *share = item(u"meetingShareScreen"_s)) {
            EXPECT_EQ(share->title(), u"Share screen"_s);
            EXPECT_EQ(share->subtitle(), c.shareSubtitle);
            EXPECT_EQ(share->isEnabled(), c.shareEnabled);
        }
        if (!c.video) {
            EXPECT_EQ(sheet()->findChild<design::StyledLabel *>(u"meetingShareAudioOnly"_s)->text(),
                      u"Screen sharing is not available in audio-only meetings."_s);
        }
        // A share item that may not be used ignores its tap; the sheet stays. A tap's work is all on the
        // event loop (the sheet closing, the picker opening), so it has run after the queued turns.
        if (!c.shareEnabled && item(u"meetingShareScreen"_s)) {
            tap(item(u"meetingShareScreen"_s));
            ASSERT_TRUE(runQueuedTurns());
            EXPECT_NE(sheet(), nullptr);
            EXPECT_FALSE(sheetDone);
        }
        // The whiteboard is dimmed but answers: the sheet closes and says it is coming.
        EXPECT_TRUE(item(u"meetingShareWhiteboard"_s)->isEnabled());
        EXPECT_EQ(item(u"meetingShareWhiteboard"_s)->subtitle(), u"Coming soon"_s);
        // Each case expects exactly one notice, so those of the case before must go.
        snacks.clear();
        tap(item(u"meetingShareWhiteboard"_s));
        ASSERT_TRUE(eventually([&] { return sheetDone; }));
        EXPECT_EQ(sheet(), nullptr);
        EXPECT_EQ(snacks, QStringList{u"Whiteboard (coming soon)"_s});
    }
}

TEST_F(MeetingShareSheetTest, AGuestStartsWithThePickedWindowAndStopsAgain)
{
    const mt::MeetingRoom room = connect(kBob);
    openForController();
    shareSource(u"window:7"_s);
    ASSERT_TRUE(snackShown(u"Screen sharing started"_s)) << snacks.join(u" | "_s).toStdString();
    EXPECT_TRUE(controller->sharingScreen());
    EXPECT_EQ(presenter(room.id), kBob.id);
    // Checked fatally because the next line dereferences the optional.
    ASSERT_TRUE(peer().displaySource.has_value());
    EXPECT_EQ(peer().displaySource->id, u"window:7"_s);

    // Opened again, the item says so and stops: the role goes first, then the camera comes back.
    openForController();
    EXPECT_EQ(item(u"meetingShareScreen"_s)->subtitle(), u"You are sharing your screen"_s);
    tap(item(u"meetingShareScreen"_s));
    ASSERT_TRUE(snackShown(u"Screen sharing stopped"_s)) << snacks.join(u" | "_s).toStdString();
    EXPECT_FALSE(controller->sharingScreen());
    EXPECT_EQ(presenter(room.id), 0);
    // Two display calls: bob already presents when the capture starts, and the role is already
    // gone, 0, when it stops.
    EXPECT_EQ(presenterAtDisplayCall, (QList<qint64>{kBob.id, 0}));
    EXPECT_EQ(displayCalls(), (QStringList{u"startDisplayCapture"_s, u"stopDisplayCapture:1:1"_s}));
}

// Before the meeting has connected there is no peer: the role still changes and the flag follows.
TEST_F(MeetingShareSheetTest, ShareBeforeConnectingChangesOnlyTheRole)
{
    // Unlike connect(), this neither starts a call nor connects the controller, which is why no
    // peer exists.
    const mt::MeetingRoom room = createRoom(kAlice);
    join(kBob, room.id);
    signIn(kBob);
    open(argsFor(room));
    ASSERT_TRUE(peers.empty());
    openForController();
    shareSource(u"screen:0"_s);
    ASSERT_TRUE(snackShown(u"Screen sharing started"_s)) << snacks.join(u" | "_s).toStdString();
    EXPECT_TRUE(controller->sharingScreen());
    EXPECT_EQ(presenter(room.id), kBob.id);
    EXPECT_TRUE(peers.empty());
}

TEST_F(MeetingShareSheetTest, CancellingThePickerSendsNothing)
{
    const mt::MeetingRoom room = connect(kBob);
    // Drops the requests of the setup, so that the counts below belong to the cancelled picker.
    testing::waitFor(service->clearRequests());
    openForController();
    tap(item(u"meetingShareScreen"_s));
    QAbstractButton *cancel = nullptr;
    ASSERT_TRUE(eventually([&] {
        cancel = host->topContent() ? host->topContent()->findChild<QAbstractButton *>(u"screenSharePickerCancel"_s) : nullptr;
        return cancel != nullptr;
    }));
    tap(cancel);
    ASSERT_TRUE(eventually([&] { return sheetDone; }));
    // A request still under way would make the zero below pass too early.
    afterEarlierRequests();
    // Neither count can be negative, so a sum of 0 means that no role was taken and none was given
    // back.
    EXPECT_EQ(roomRequests(room.id, u"/me/screen-share"_s, "POST") + roomRequests(room.id, u"/me/screen-share"_s, "DELETE"), 0);
    EXPECT_TRUE(displayCalls().isEmpty());
    EXPECT_TRUE(snacks.isEmpty()) << snacks.join(u" | "_s).toStdString();
}

// Where guests may not share, the guest's item is dimmed; the host still shares.
TEST_F(MeetingShareSheetTest, TheRoomDecidesWhetherAGuestMayShare)
{
    connect(kBob, {.allowMemberShare = false});
    const mt::MeetingShareSheetArgs args = mt::meetingShareSheetArgs(*controller);
    EXPECT_FALSE(args.memberShareAllowed);
    EXPECT_FALSE(args.viewerIsHost);
    open(args);
    EXPECT_FALSE(item(u"meetingShareScreen"_s)->isEnabled());
}

TEST_F(MeetingShareSheetTest, ARefusedStartGivesTheRoleBackAndLeavesTheShareOff)
{
    const mt::MeetingRoom room = connect(kBob);
    refuse(u"/meeting/rooms/%1/me/screen-share"_s.arg(room.id), "POST", 409, u"有人正在共享"_s, 1);
    openForController();
    shareSource(u"screen:0"_s);
    ASSERT_TRUE(eventually([&] { return sheetDone; }));
    // A single notice also proves that no `started` message followed the refusal.
    ASSERT_EQ(snacks.size(), 1);
    EXPECT_EQ(snacks[0], u"有人正在共享"_s) << "the service's message";
    // The role is given back although the POST that asked for it was refused.
    EXPECT_EQ(roomRequests(room.id, u"/me/screen-share"_s, "DELETE"), 1);
    EXPECT_FALSE(controller->sharingScreen());
    EXPECT_TRUE(displayCalls().isEmpty()) << "the camera keeps going";
    openForController();
    EXPECT_EQ(item(u"meetingShareScreen"_s)->subtitle(), u"Share your window or entire screen"_s);
}

// A refused stop says why, and the screen is no longer sent all the same.
TEST_F(MeetingShareSheetTest, ARefusedStopStillEndsTheCapture)
{
    const mt::MeetingRoom room = connect(kBob);
    openForController();
    shareSource(u"window:7"_s);
    ASSERT_TRUE(snackShown(u"Screen sharing started"_s));
    refuse(u"/meeting/rooms/%1/me/screen-share"_s.arg(room.id), "DELETE", 500, u"服务繁忙"_s, 1);
    openForController();
    tap(item(u"meetingShareScreen"_s));
    ASSERT_TRUE(eventually([&] { return sheetDone; }));
    // The first notice is the one from the start; the second is the service's text in place of
    // `Screen sharing stopped`.
    ASSERT_EQ(snacks.size(), 2);
    EXPECT_EQ(snacks[1], u"服务繁忙"_s);
    // The capture is stopped even though the DELETE failed, so the refusal can't keep the screen
    // going out.
    EXPECT_EQ(displayCalls(), (QStringList{u"startDisplayCapture"_s, u"stopDisplayCapture:1:1"_s}));
    EXPECT_FALSE(controller->sharingScreen());
}

TEST_F(MeetingShareSheetTest, TheHostClearsWhoeverPresentsWithoutTouchingTheOwnShare)
{
    const mt::MeetingRoom room = connect(kAlice);
    join(kBob, room.id);
    // Bob shares straight on the service and not through the controller, so the peer has no
    // display call to record.
    testing::waitFor(repositoryOf(kBob).startScreenShare(room.id));
    ASSERT_EQ(presenter(room.id), kBob.id);
    openForController();
    ASSERT_TRUE(item(u"meetingShareStopOthers"_s));
    EXPECT_EQ(item(u"meetingShareStopOthers"_s)->title(), u"Stop someone’s share (host)"_s);
    tap(item(u"meetingShareStopOthers"_s));
    ASSERT_TRUE(eventually([&] { return sheetDone; }));
    EXPECT_EQ(snacks, QStringList{u"Presenter cleared"_s});
    EXPECT_EQ(presenter(room.id), 0);
    // Clearing the presenter must not reach for the host's own capture: not even a stop is sent to
    // the peer.
    EXPECT_TRUE(displayCalls().isEmpty());
    EXPECT_FALSE(controller->sharingScreen());

    // Sent whether anybody presents or not; a refusal says why.
    refuse(u"/meeting/rooms/%1/host/screen-share"_s.arg(room.id), "DELETE", 503, u"busy"_s, 1);
    openForController();
    tap(item(u"meetingShareStopOthers"_s));
    ASSERT_TRUE(eventually([&] { return sheetDone; }));
    ASSERT_EQ(snacks.size(), 2);
    EXPECT_EQ(snacks[1], u"busy"_s);
    // The log isn't cleared in between, so this counts the successful request and the refused one.
    EXPECT_EQ(roomRequests(room.id, u"/host/screen-share"_s, "DELETE"), 2);
}

} // namespace
} // namespace velmora::testing
