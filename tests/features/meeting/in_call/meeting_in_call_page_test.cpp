// The meeting page in the whole client: it runs the meeting through its controller, from the consent
// dialog to the ended page, with a scripted peer in place of the SFU's.

#include "meeting_in_call_fixture.h"

#include "features/meeting/application/room/meeting_room_controller.h"
#include "features/meeting/application/room/meeting_room_peer.h"
#include "features/meeting/in_call/controls/meeting_controls_sheet.h"
#include "features/meeting/in_call/meeting_in_call_page.h"
#include "features/meeting/in_call/members/meeting_members_sheet.h"
#include "features/meeting/in_call/stage/meeting_audio_stage.h"
#include "features/meeting/in_call/stage/meeting_in_call_stage.h"
#include "features/meeting/in_call/stage/meeting_presenter_overlay.h"
#include "features/meeting/in_call/stage/meeting_stage_tile.h"
#include "features/meeting/in_call/stage/meeting_tile_scroller.h"
#include "features/meeting/in_call/stage/meeting_video_stage.h"

#include "design_system/components/modal_host.h"
#include "design_system/components/snack_bar_messenger.h"
#include "design_system/utils/long_press.h"
#include "design_system/components/selection_controls.h"
#include "design_system/components/selectable_text.h"
#include "design_system/components/styled_label.h"
#include "design_system/components/virtual_list_view.h"

#include "support/painted_texts.h"
#include "support/qt_print.h"

#include <QAbstractScrollArea>
#include <QJsonArray>
#include <QJsonObject>
#include <QLineEdit>
#include <QScrollBar>
#include <QRegularExpression>

#include <algorithm>
#include <utility>

namespace velmora::meeting {
namespace {

using namespace Qt::StringLiterals;
namespace vt = velmora::testing;

class MeetingInCallPageTest : public MeetingInCallFixture
{
protected:
    // The tiles the stage shows, each as "<label>[ · host] · mic on|off · camera on|off".
    QStringList tileLines(vt::ScreensHarness &h)
    {
        QStringList lines;
        for (const auto *widget : h.page()->findChildren<MeetingStageTileWidget *>(u"meetingStageTile"_s)) {
            if (!widget->isVisible())
                continue;
            const MeetingStageTile &tile = widget->view().tile;
            lines.append(tile.label + (tile.isHost ? u" · host"_s : QString())
                         + (tile.micOn ? u" · mic on"_s : u" · mic off"_s)
                         + (tile.camOn ? u" · camera on"_s : u" · camera off"_s));
        }
        return lines;
    }
    // The control bar's button for `control` ("mic", "leave", ...), the controls expanded first.
    QWidget *control(vt::ScreensHarness &h, const QString &name)
    {
        auto *controls = h.find<MeetingControlsSheet>(u"meetingControlsSheet"_s);
        if (!controls)
            return nullptr;
        if (!controls->expanded())
            h.click(controls->findChild<QWidget *>(u"meetingControlsPeekBar"_s));
        EXPECT_TRUE(controls->expanded());
        return controls->findChild<QWidget *>(u"meetingControl:"_s + name);
    }
    QStringList controlNames(vt::ScreensHarness &h)
    {
        QStringList names;
        for (const QWidget *button : h.page()->findChildren<QWidget *>(QRegularExpression(u"^meetingControl:"_s)))
            names.append(button->objectName().mid(15));
        return names;
    }
};

TEST_F(MeetingInCallPageTest, ThePageRunsTheMeetingFromTheConsentToTheEndedPage)
{
    const MeetingRoom room = createRoom(vt::kAlice, std::nullopt);
    vt::waitFor(repositoryOf(vt::kAlice).joinRoom(room.id, std::nullopt));
    vt::ScreensHarness h(*service, withScriptedPeers());
    openAt(h, u"/meeting/room/%1"_s.arg(room.id),
           MeetingInCallRouteArgs{room.id, room.roomCode, u"周会"_s, MeetingCallMode::video, true, false, std::nullopt, 1});
    ASSERT_TRUE(h.waitForRoute(u"meetingInCall"_s));
    EXPECT_EQ(status(h), u"正在连接…"_s);
    EXPECT_TRUE(h.find(u"meetingTopBarNetwork"_s)->isHidden()) << "no network claim while connecting";
    EXPECT_EQ(h.find<design::StyledLabel>(u"meetingTopBarMeetingLine"_s)->text(), u"ID "_s + room.roomCode);

    QWidget *consent = waitForModal(h, u"confirmDialog"_s);
    EXPECT_EQ(inModal<design::StyledLabel>(consent, u"confirmDialogTitle"_s)->text(), u"Connect and capture media"_s);
    h.click(inModal(consent, u"confirmDialogConfirm"_s));
    ASSERT_TRUE(QTest::qWaitFor([&] { return status(h).startsWith(u"Connected (demo · secure transport) · 00:0"_s); }, 5000))
        << status(h).toStdString();
    EXPECT_FALSE(h.find(u"meetingTopBarNetwork"_s)->isHidden());
    EXPECT_EQ(h.find<design::StyledLabel>(u"meetingTopBarCount"_s)->text(), u"1 in meeting"_s);
    ASSERT_EQ(peers.size(), 1u);
    EXPECT_TRUE(peers[0]->connectOptions.micOn);
    EXPECT_FALSE(peers[0]->connectOptions.camOn);
    ASSERT_TRUE(QTest::qWaitFor([&] { return tileLines(h) == QStringList{u"You · host · mic on · camera off"_s}; }, 5000))
        << tileLines(h).join(u" | "_s).toStdString();

    // The back action opens the main screen above the meeting, which keeps running.
    auto *page = h.pageAs<MeetingInCallPage>();
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(page->takeBackAction());
    ASSERT_TRUE(h.waitForRoute(u"home"_s));
    h.router().pop();
    ASSERT_TRUE(h.waitForRoute(u"meetingInCall"_s));
    EXPECT_EQ(h.pageAs<MeetingInCallPage>(), page);
    EXPECT_TRUE(page->controller().rtcReady());

    // The host ends the meeting for everyone.
    h.click(control(h, u"leave"_s));
    QWidget *choice = waitForModal(h, u"confirmDialog"_s);
    EXPECT_EQ(inModal<design::StyledLabel>(choice, u"confirmDialogTitle"_s)->text(), u"You are the host"_s);
    EXPECT_NE(inModal(choice, u"meetingHostLeaveCancel"_s), nullptr);
    EXPECT_EQ(choice->findChild<QWidget *>(u"meetingHostLeaveTransfer"_s), nullptr) << "alone in the meeting";
    h.click(inModal(choice, u"meetingHostLeaveEnd"_s));
    QWidget *confirm = waitForModal(h, u"confirmDialog"_s);
    EXPECT_EQ(inModal<design::StyledLabel>(confirm, u"confirmDialogTitle"_s)->text(), u"End meeting for everyone?"_s);
    h.click(inModal(confirm, u"confirmDialogConfirm"_s));
    ASSERT_TRUE(h.waitForRoute(u"meetingEnded"_s));
    EXPECT_EQ(sent("DELETE", u"/meeting/rooms/%1"_s.arg(room.id)).size(), 1);
    EXPECT_TRUE(peers[0]->disposed);
    EXPECT_EQ(h.router().depth(), 2) << "the ended page replaces the meeting";
}

// The peer lost the SFU for good: the status line says so, without the network claim, while a new SFU
// session is asked for; once the service gives one, the page is connected again on a new peer.
TEST_F(MeetingInCallPageTest, TheStatusLineSaysTheConnectionIsLostWhileTheMeetingIsRestored)
{
    vt::ScreensHarness h(*service, withScriptedPeers());
    openConnected(h);
    vt::ServiceRule refusal;
    refusal.path = u"/meeting/calls/sfu-session"_s;
    refusal.method = "GET";
    refusal.status = 503;
    refusal.body = QJsonObject{{u"message"_s, u"SFU unavailable"_s}};
    refusal.times = 1;
    vt::waitFor(service->addRule(refusal));
    ASSERT_EQ(peers.size(), 1u);
    peers.front()->lost = true;
    peers.front()->changed();
    ASSERT_TRUE(QTest::qWaitFor([&] { return status(h) == u"Connection lost, reconnecting…"_s; }, 5000))
        << status(h).toStdString();
    EXPECT_TRUE(h.find(u"meetingTopBarNetwork"_s)->isHidden());
    // The next try, 2 s on, gets a session.
    ASSERT_TRUE(QTest::qWaitFor([&] { return peers.size() == 2 && status(h).startsWith(u"Connected"_s); }, 10000))
        << status(h).toStdString();
    EXPECT_FALSE(h.find(u"meetingTopBarNetwork"_s)->isHidden());
    EXPECT_TRUE(peers.front()->disposed);
}

// The peer's media stopped arriving though its connection claims to be up: the page never says connected
// meanwhile, and says so again once they arrive, on the same peer.
TEST_F(MeetingInCallPageTest, TheStatusLineSaysTheConnectionIsLostWhileItsMediaDoNotArrive)
{
    vt::ScreensHarness h(*service, withScriptedPeers());
    openConnected(h);
    ASSERT_EQ(peers.size(), 1u);
    peers.front()->mediaLost = true;
    peers.front()->changed();
    ASSERT_TRUE(QTest::qWaitFor([&] { return status(h) == u"Connection lost, reconnecting…"_s; }, 5000))
        << status(h).toStdString();
    peers.front()->mediaLost = false;
    peers.front()->changed();
    ASSERT_TRUE(QTest::qWaitFor([&] { return status(h).startsWith(u"Connected"_s); }, 5000)) << status(h).toStdString();
    EXPECT_EQ(peers.size(), 1u) << "no restore: the peer recovered by itself";
}

TEST_F(MeetingInCallPageTest, ClosingTheWindowInAMeetingLeavesTheRoomBeforeTheWindowGoes)
{
    vt::ScreensHarness h(*service, withScriptedPeers());
    const MeetingRoom room = openConnected(h);
    QWidget *window = h.entry->window();
    window->close();
    EXPECT_TRUE(window->isVisible()) << "held until the leave has gone out";
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window->isVisible(); }, 5000));
    EXPECT_EQ(sent("DELETE", u"/meeting/rooms/%1/members/me"_s.arg(room.id)).size(), 1);
}

// The page opens each live sheet from its control bar with the values it holds, and docks the chat panel
// in its controls.
TEST_F(MeetingInCallPageTest, ThePageOpensEachSheetForItsViewer)
{
    vt::ScreensHarness h(*service, withScriptedPeers());
    const MeetingRoom room = openConnected(h);
    ASSERT_TRUE(QTest::qWaitFor([&] { return h.pageAs<MeetingInCallPage>()->controller().isHost(); }, 5000));
    design::ModalHost *modals = h.app()->modalHost();

    h.click(control(h, u"members"_s));
    QWidget *members = waitForModal(h, u"meetingMembersSheet"_s);
    EXPECT_NE(inModal(members, u"meetingMembersMuteAll"_s), nullptr) << "opened for the host";
    modals->closeTop();

    h.click(control(h, u"invite"_s));
    QWidget *invite = waitForModal(h, u"meetingInviteSheet"_s);
    auto *text = inModal<design::SelectableText>(invite, u"meetingInviteText"_s);
    ASSERT_NE(text, nullptr);
    EXPECT_TRUE(text->text().contains(room.roomCode)) << text->text().toStdString();
    modals->closeTop();

    h.click(control(h, u"share"_s));
    QWidget *share = waitForModal(h, u"meetingShareSheet"_s);
    EXPECT_NE(inModal(share, u"meetingShareStopOthers"_s), nullptr) << "opened for the host of a video room";
    modals->closeTop();

    h.click(control(h, u"more"_s));
    QWidget *more = waitForModal(h, u"meetingMoreSheet"_s);
    EXPECT_NE(inModal(more, u"meetingMoreRecording"_s), nullptr);
    EXPECT_NE(inModal(more, u"meetingMoreRecordings"_s), nullptr);
    EXPECT_NE(more->findChild<QWidget *>(u"meetingMoreLayout"_s), nullptr) << "a video meeting has layouts";
    h.click(inModal(more, u"meetingMoreChat"_s));
    ASSERT_TRUE(QTest::qWaitFor([&] { return h.page()->findChild<QWidget *>(u"meetingChatPanel"_s) != nullptr; }, 5000));
    EXPECT_EQ(modals->count(), 0);
    h.click(h.page()->findChild<QWidget *>(u"meetingChatClose"_s));
    EXPECT_TRUE(QTest::qWaitFor([&] { return h.page()->findChild<QWidget *>(u"meetingChatPanel"_s) == nullptr; }, 5000));
}

// The chat panel follows the host's chat mute of the viewer as the page's members learn it.
TEST_F(MeetingInCallPageTest, TheChatPanelFollowsTheHostsChatMute)
{
    const MeetingRoom room = createRoom(vt::kBob, std::nullopt);
    const MeetingRepository bob = repositoryOf(vt::kBob);
    vt::waitFor(bob.joinRoom(room.id, std::nullopt));
    vt::waitFor(repositoryOf(vt::kAlice).joinRoom(room.id, std::nullopt));
    vt::waitFor(bob.startCall(room.id));
    vt::ScreensHarness h(*service, withScriptedPeers());
    connectTo(h, room, MeetingCallMode::video, false, false);

    h.click(control(h, u"chat"_s));
    auto *input = h.find<QLineEdit>(u"meetingChatInput"_s);
    ASSERT_NE(input, nullptr);
    EXPECT_FALSE(input->isReadOnly());
    MeetingMemberPatch mute;
    mute.chatMutedByHost = true;
    vt::waitFor(bob.hostPatchMeetingMember(room.id, vt::kAlice.id, mute));
    ASSERT_TRUE(QTest::qWaitFor([&] { return input->isReadOnly(); }, 5000));
    EXPECT_FALSE(h.find(u"meetingChatSend"_s)->isEnabled());
    mute.chatMutedByHost = false;
    vt::waitFor(bob.hostPatchMeetingMember(room.id, vt::kAlice.id, mute));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !input->isReadOnly(); }, 5000));
}

// The switches go through the controller: the peer follows once connected, a refusal comes as a notice
// and changes nothing, and the bar shows each switch's state.
TEST_F(MeetingInCallPageTest, TheSwitchesRunThroughTheControllerWithItsGuards)
{
    const MeetingRoom room = createRoom(vt::kBob, std::nullopt);
    const MeetingRepository bob = repositoryOf(vt::kBob);
    vt::waitFor(bob.joinRoom(room.id, std::nullopt));
    vt::waitFor(repositoryOf(vt::kAlice).joinRoom(room.id, std::nullopt));
    vt::waitFor(bob.startCall(room.id));
    vt::waitFor(bob.hostSetMemberMicMuted(room.id, vt::kAlice.id, true));
    vt::ScreensHarness h(*service, withScriptedPeers());
    connectTo(h, room, MeetingCallMode::video, false, false);
    MeetingRoomController &controller = h.pageAs<MeetingInCallPage>()->controller();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !controller.memberRows().isEmpty(); }, 5000));
    ASSERT_EQ(peers.size(), 1u);
    peers[0]->calls.clear();

    const qsizetype before = h.notices.size();
    h.click(control(h, u"mic"_s));
    ASSERT_TRUE(h.waitForNotice(before));
    EXPECT_EQ(h.lastNotice(), u"Muted by host"_s);
    EXPECT_FALSE(controller.micOn());

    h.click(control(h, u"video"_s));
    h.click(control(h, u"speaker"_s));
    EXPECT_TRUE(controller.camOn());
    EXPECT_FALSE(controller.speakerOn());
    EXPECT_TRUE(QTest::qWaitFor([&] {
        return peers[0]->calls.contains(u"cam:1"_s) && peers[0]->calls.contains(u"speaker:0"_s);
    }, 5000)) << peers[0]->calls.join(u", "_s).toStdString();
    EXPECT_FALSE(peers[0]->calls.contains(u"mic:1"_s));
}

TEST_F(MeetingInCallPageTest, AnAudioMeetingHasEightControlsNoLayoutEntryAndTheNavigationOpensAMainPlace)
{
    const MeetingRoom room = createRoom(vt::kAlice, std::nullopt);
    vt::waitFor(repositoryOf(vt::kAlice).joinRoom(room.id, std::nullopt));
    vt::ScreensHarness h(*service, withScriptedPeers());
    connectTo(h, room, MeetingCallMode::audio, true, false);
    EXPECT_EQ(controlNames(h), (QStringList{u"mic"_s, u"speaker"_s, u"share"_s, u"members"_s, u"invite"_s, u"chat"_s,
                                            u"more"_s, u"leave"_s}));

    // No layout entry in More.
    h.click(control(h, u"more"_s));
    QWidget *more = waitForModal(h, u"meetingMoreSheet"_s);
    EXPECT_NE(inModal(more, u"meetingMoreChat"_s), nullptr);
    EXPECT_EQ(more->findChild<QWidget *>(u"meetingMoreLayout"_s), nullptr);
    h.app()->modalHost()->closeTop();

    // The host opens the place above the meeting, which keeps running.
    ASSERT_NE(control(h, u"more"_s), nullptr);
    QWidget *nav = h.find(u"meetingControlsNav"_s)->findChild<QWidget *>(u"bar"_s);
    ASSERT_NE(nav, nullptr);
    QTest::mouseClick(nav, Qt::LeftButton, {}, QPoint(nav->width() / 10, nav->height() / 2));
    ASSERT_TRUE(h.waitForRoute(u"home"_s));
    h.router().pop();
    ASSERT_TRUE(h.waitForRoute(u"meetingInCall"_s));
    EXPECT_TRUE(h.pageAs<MeetingInCallPage>()->controller().rtcReady());
}

// docs/screenshots/meeting/in-call-controls-*.png (see saveScreenshot): the peek bar, the expanded
// controls, the chat docked in them, and the controls on a wide window, in both languages.
TEST_F(MeetingInCallPageTest, ControlsPictures)
{
    for (const auto &[locale, language] : {std::pair{chinese(), u"zh"_s}, std::pair{english(), u"en"_s}}) {
        const MeetingRoom room = createRoom(vt::kAlice, std::nullopt);
        vt::waitFor(repositoryOf(vt::kAlice).joinRoom(room.id, std::nullopt));
        vt::ScreensHarness h(*service, withScriptedPeers({locale}));
        connectTo(h, room, MeetingCallMode::video, false, true, u"产品周会"_s);
        saveScreenshot(h, u"in-call-controls-peek-%1.png"_s.arg(language));

        ASSERT_NE(control(h, u"mic"_s), nullptr);
        // On the phone-sized window the row does not fit: its right end says that more buttons follow.
        EXPECT_TRUE(h.find(u"meetingControlRowMoreRight"_s)->isVisible());
        saveScreenshot(h, u"in-call-controls-%1.png"_s.arg(language));
        h.click(control(h, u"chat"_s));
        ASSERT_NE(h.find(u"meetingChatPanel"_s), nullptr);
        saveScreenshot(h, u"in-call-controls-chat-%1.png"_s.arg(language));
        h.click(control(h, u"chat"_s));
        h.entry->window()->resize(1280, 800);
        saveScreenshot(h, u"in-call-controls-wide-%1.png"_s.arg(language));
        EXPECT_TRUE(h.find<MeetingControlsSheet>(u"meetingControlsSheet"_s)->expanded());
    }
}

// docs/screenshots/meeting/consent-*.png and members-sheet-*.png: the consent dialog with its whole text,
// and the host's members sheet listing several members on the phone-sized window, in both languages.
TEST_F(MeetingInCallPageTest, ConsentAndMembersPictures)
{
    for (const auto &[locale, language] : {std::pair{chinese(), u"zh"_s}, std::pair{english(), u"en"_s}}) {
        const MeetingRoom room = createRoom(vt::kAlice, std::nullopt);
        vt::waitFor(repositoryOf(vt::kAlice).joinRoom(room.id, std::nullopt));
        for (const vt::SeedUser *guest : {&vt::kBob, &vt::kCarol, &vt::kDave, &vt::kErin, &vt::kFrank})
            vt::waitFor(repositoryOf(*guest).joinRoom(room.id, std::nullopt));
        vt::waitFor(repositoryOf(vt::kCarol).raiseHand(room.id));
        vt::ScreensHarness h(*service, withScriptedPeers({locale}));
        openAt(h, u"/meeting/room/%1"_s.arg(room.id),
               MeetingInCallRouteArgs{room.id, room.roomCode, u"产品周会"_s, MeetingCallMode::video, true, false,
                                      std::nullopt, 1});
        QWidget *consent = waitForModal(h, u"confirmDialog"_s);
        ASSERT_NE(consent, nullptr);
        auto *scroll = inModal<QAbstractScrollArea>(consent, u"confirmDialogScroll"_s);
        EXPECT_EQ(scroll->verticalScrollBar()->maximum(), 0) << "the whole text shows";
        saveScreenshot(h, u"consent-%1.png"_s.arg(language));
        h.click(inModal(consent, u"confirmDialogConfirm"_s));
        ASSERT_TRUE(QTest::qWaitFor([&] { return h.pageAs<MeetingInCallPage>()->controller().isHost(); }, 5000));

        h.click(control(h, u"members"_s));
        auto *members = qobject_cast<MeetingMembersSheet *>(waitForModal(h, u"meetingMembersSheet"_s));
        ASSERT_NE(members, nullptr);
        auto *list = members->findChild<design::VirtualListView *>(u"meetingMembersList"_s);
        ASSERT_NE(list, nullptr);
        // Every member in the list (one row each), not only those whose rows are in view.
        const auto listed = [list] {
            int rows = 0;
            for (int i = 0; i < list->rowCount(); ++i)
                rows += list->row(i).key.startsWith(u"member:"_s) ? 1 : 0;
            return rows;
        };
        ASSERT_TRUE(QTest::qWaitFor([&] { return listed() == 6; }, 5000));
        saveScreenshot(h, u"members-sheet-%1.png"_s.arg(language));
        h.app()->modalHost()->closeTop();
    }
}

// A long press on the top bar's title block shows the media diagnostics as an emphasis notice, which
// stays with its action until dismissed.
TEST_F(MeetingInCallPageTest, TheMediaDiagnosticsComeAsAnEmphasisNotice)
{
    vt::ScreensHarness h(*service, withScriptedPeers());
    openConnected(h);
    auto *press = h.page()->findChild<design::LongPressDetector *>();
    ASSERT_NE(press, nullptr);
    const qsizetype before = h.notices.size();
    Q_EMIT press->longPressed(QPoint(4, 4));
    ASSERT_TRUE(h.waitForNotice(before));
    EXPECT_TRUE(h.lastNotice().startsWith(u"媒体调试 · "_s)) << h.lastNotice().toStdString();
    design::SnackBarMessenger *messenger = design::SnackBarMessenger::of(h.page());
    ASSERT_TRUE(messenger && messenger->currentSnackBar());
    EXPECT_NE(messenger->currentSnackBar()->findChild<QAbstractButton *>(), nullptr) << "the emphasis style's action";
}

// Every tile of the stage is captioned with its member's name from the service's members answer, the own
// tile with "You" / "我", in the gallery, the speaker's main tile and its strip; a member without a name
// in the answer by "#" and the user id. The captions are read from the tiles' painting.
TEST_F(MeetingInCallPageTest, TheStageNamesEveryMemberAndTheViewerAsYou)
{
    const struct
    {
        l10n::AppLocale locale;
        QString you;
        QString host;
    } languages[] = {{english(), u"You"_s, u"Host"_s}, {chinese(), u"我"_s, u"主持人"_s}};
    for (const auto &language : languages) {
        SCOPED_TRACE(language.you.toStdString());
        vt::ScreensHarness h(*service, withScriptedPeers({language.locale}));
        const MeetingRoom room = createRoom(vt::kAlice, std::nullopt);
        for (const vt::SeedUser *member : {&vt::kAlice, &vt::kBob, &vt::kCarol, &vt::kDave})
            vt::waitFor(repositoryOf(*member).joinRoom(room.id, std::nullopt));
        // Dave's row as the service sends it, but with neither name nor login.
        const QString access = vt::waitFor(service->login(u"alice"_s, u"alice-password"_s));
        QJsonObject members
            = vt::waitFor(service->callAs(access, "GET", u"/meeting/rooms/%1/members"_s.arg(room.id))).toObject();
        QJsonArray rows = members.value(u"members"_s).toArray();
        for (qsizetype i = 0; i < rows.size(); ++i) {
            QJsonObject row = rows.at(i).toObject();
            if (row.value(u"user_id"_s).toInteger() == vt::kDave.id) {
                row.insert(u"full_name"_s, u""_s);
                row.insert(u"login_id"_s, u""_s);
                rows.replace(i, row);
            }
        }
        members.insert(u"members"_s, rows);
        vt::ServiceRule answer;
        answer.path = u"/meeting/rooms/%1/members"_s.arg(room.id);
        answer.method = "GET";
        answer.status = 200;
        answer.body = members;
        vt::waitFor(service->addRule(answer));
        connectTo(h, room, MeetingCallMode::video, true, false);

        MeetingInCallStage &stage = h.pageAs<MeetingInCallPage>()->stage();
        // The captions of the tiles in one role, in the order they stand (rows top to bottom, left to right).
        const auto captions = [&](MeetingTileRole role) {
            QList<MeetingStageTileWidget *> tiles;
            for (MeetingStageTileWidget *tile : stage.findChildren<MeetingStageTileWidget *>()) {
                if (tile->isVisible() && tile->view().placement.role == role)
                    tiles.append(tile);
            }
            std::sort(tiles.begin(), tiles.end(), [&stage](QWidget *a, QWidget *b) {
                const QPoint at = a->mapTo(&stage, QPoint()), bt = b->mapTo(&stage, QPoint());
                return std::pair(at.y(), at.x()) < std::pair(bt.y(), bt.x());
            });
            QStringList shown;
            for (MeetingStageTileWidget *tile : std::as_const(tiles))
                shown += vt::paintedLines(tile);
            return shown;
        };
        const QStringList everyone{language.you + u" · "_s + language.host, u"Bob Li"_s, u"陈静"_s, u"#1004"_s};
        ASSERT_TRUE(QTest::qWaitFor([&] { return captions(MeetingTileRole::galleryCell).size() == 4; }, 5000))
            << captions(MeetingTileRole::galleryCell).join(u" | "_s).toStdString();
        EXPECT_EQ(captions(MeetingTileRole::galleryCell), everyone);

        // Bob in the main tile, the own card at its corner, everyone in the strip (without the host mark).
        stage.setStageLayout(MeetingStageLayout::speaker);
        MeetingStageTileWidget *bobsEntry = nullptr;
        ASSERT_TRUE(QTest::qWaitFor([&] {
            for (MeetingStageTileWidget *tile : stage.findChildren<MeetingStageTileWidget *>()) {
                if (tile->isVisible() && tile->view().placement.role == MeetingTileRole::stripEntry
                    && tile->view().tile.memberUid == vt::kBob.id)
                    bobsEntry = tile;
            }
            return bobsEntry != nullptr;
        }, 5000));
        h.click(bobsEntry);
        const QStringList bobWithTheOwnCard{u"Bob Li"_s, language.you};
        ASSERT_TRUE(QTest::qWaitFor([&] { return captions(MeetingTileRole::speakerMain) == bobWithTheOwnCard; }, 5000))
            << captions(MeetingTileRole::speakerMain).join(u" | "_s).toStdString();
        EXPECT_EQ(captions(MeetingTileRole::stripEntry), (QStringList{language.you, u"Bob Li"_s, u"陈静"_s, u"#1004"_s}));
        vt::waitFor(service->clearRules());
    }
}

// The stage ends above the collapsed controls: in the speaker layout no name of the strip lies under the
// peek bar.
TEST_F(MeetingInCallPageTest, TheStageEndsAboveThePeekBar)
{
    vt::ScreensHarness h(*service, withScriptedPeers());
    openConnected(h);
    auto *page = h.pageAs<MeetingInCallPage>();
    page->stage().setStageLayout(MeetingStageLayout::speaker);
    auto *controls = h.find<MeetingControlsSheet>(u"meetingControlsSheet"_s);
    ASSERT_FALSE(controls->expanded());
    QList<MeetingStageTileWidget *> strip;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        strip.clear();
        for (MeetingStageTileWidget *tile : page->findChildren<MeetingStageTileWidget *>()) {
            if (tile->isVisible() && tile->view().placement.role == MeetingTileRole::stripEntry)
                strip.append(tile);
        }
        return !strip.isEmpty();
    }, 5000));
    for (MeetingStageTileWidget *entry : std::as_const(strip)) {
        const QRect box(entry->parentWidget()->mapTo(page, entry->box().topLeft()), entry->box().size());
        EXPECT_LE(box.bottom(), controls->geometry().top()) << entry->nameLine().toStdString();
    }
}

// The More sheet's layout item switches the stage between gallery and speaker and names the new layout;
// the stage's own switch changes it without a notice.
TEST_F(MeetingInCallPageTest, TheLayoutItemOfMoreSwitchesTheStageAndSaysSo)
{
    vt::ScreensHarness h(*service, withScriptedPeers());
    openConnected(h);
    auto *page = h.pageAs<MeetingInCallPage>();
    MeetingInCallStage &stage = page->stage();
    EXPECT_EQ(stage.stageLayout(), MeetingStageLayout::gallery);
    EXPECT_TRUE(stage.videoStage()->gallery()->isVisible());

    const QStringList expected{u"Switched to Speaker"_s, u"Switched to Gallery"_s};
    for (const QString &notice : expected) {
        h.click(control(h, u"more"_s));
        h.click(inModal(waitForModal(h, u"meetingMoreSheet"_s), u"meetingMoreLayout"_s));
        ASSERT_TRUE(QTest::qWaitFor([&] { return h.notices.contains(notice); }, 5000)) << h.notices.join(u" | "_s).toStdString();
    }
    EXPECT_EQ(stage.stageLayout(), MeetingStageLayout::gallery);

    auto *toggle = stage.findChild<design::SegmentedButton *>(u"meetingStageLayoutSwitch"_s);
    const qsizetype notices = h.notices.size();
    QTest::mouseClick(toggle, Qt::LeftButton, {}, toggle->segmentRect(1).center());
    EXPECT_EQ(stage.stageLayout(), MeetingStageLayout::speaker);
    EXPECT_TRUE(stage.videoStage()->speaker()->isVisible());
    EXPECT_EQ(h.notices.size(), notices) << "the stage's switch shows no notice";
}

// An audio meeting has the audio stage: no layout switch, no layout item in More, no shared screen.
TEST_F(MeetingInCallPageTest, AnAudioMeetingShowsTheAudioStage)
{
    vt::ScreensHarness h(*service, withScriptedPeers());
    openConnected(h, MeetingCallMode::audio);
    MeetingInCallStage &stage = h.pageAs<MeetingInCallPage>()->stage();
    ASSERT_TRUE(QTest::qWaitFor([&] { return stage.audioStage()->tiles().size() == 1; }, 5000));
    EXPECT_TRUE(stage.audioStage()->isVisible());
    EXPECT_FALSE(stage.videoStage()->isVisible());
    EXPECT_FALSE(stage.presenterOverlay()->isVisible());
    h.click(control(h, u"more"_s));
    EXPECT_EQ(waitForModal(h, u"meetingMoreSheet"_s)->findChild<QWidget *>(u"meetingMoreLayout"_s), nullptr);
    EXPECT_EQ(peers.back()->shownVideo, QSet<qint64>{}) << "no video shown: none is forwarded";
}

// The peer hears whose video the stage shows, so that the SFU forwards only that: the gallery's cells in view
// as it scrolls, the speaker's strip in view, the presenter while her shared screen is expanded, and nothing
// while another page lies over the meeting.
TEST_F(MeetingInCallPageTest, ThePeerIsToldWhoseVideoTheStageShows)
{
    vt::ScreensHarness h(*service, withScriptedPeers());
    const MeetingRoom room = openConnected(h);
    const vt::SeedUser others[] = {vt::kBob, vt::kCarol, vt::kDave, vt::kErin, vt::kFrank, vt::kGrace};
    for (const vt::SeedUser &member : others)
        vt::waitFor(repositoryOf(member).joinRoom(room.id, std::nullopt));
    auto *page = h.pageAs<MeetingInCallPage>();
    MeetingInCallStage &stage = page->stage();
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->controller().memberRows().size() == 7; }, 5000));
    const auto shown = [&] { return peers.back()->shownVideo.value_or(QSet<qint64>{-1}); };
    const qint64 bob = vt::kBob.id, grace = vt::kGrace.id;

    // The gallery (two columns, alice first as host): its first rows in view, then its last ones.
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown().contains(bob) && !shown().contains(grace); }, 5000))
        << shown().size() << " shown";
    EXPECT_FALSE(shown().contains(vt::kAlice.id)) << "the own tile shows the own camera";
    MeetingTileScroller *grid = stage.videoStage()->gallery()->grid();
    grid->setOffset(grid->maxOffset());
    EXPECT_TRUE(shown().contains(grace));
    EXPECT_FALSE(shown().contains(bob));

    // The speaker layout: the main tile (alice's own) and the strip's first entries.
    stage.setStageLayout(MeetingStageLayout::speaker);
    EXPECT_TRUE(shown().contains(bob));
    EXPECT_FALSE(shown().contains(grace));
    // Grace presents: her screen is shown while its panel is expanded.
    vt::waitFor(repositoryOf(vt::kGrace).startScreenShare(room.id));
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown().contains(grace); }, 5000));
    h.click(stage.presenterOverlay()->findChild<QWidget *>(u"meetingPresenterHide"_s));
    EXPECT_FALSE(shown().contains(grace));

    // Another page above the meeting: nothing is shown; back in the meeting, the strip again.
    ASSERT_TRUE(page->takeBackAction());
    ASSERT_TRUE(h.waitForRoute(u"home"_s));
    EXPECT_EQ(shown(), QSet<qint64>{});
    h.router().pop();
    ASSERT_TRUE(h.waitForRoute(u"meetingInCall"_s));
    EXPECT_TRUE(QTest::qWaitFor([&] { return shown().contains(bob); }, 5000));
}

// Another participant's shared screen lies over the stage, expanded at first, collapsed and expanded by
// its buttons, gone when the presentation ends; the next one opens expanded again.
TEST_F(MeetingInCallPageTest, AnotherParticipantsSharedScreenLiesOverTheStage)
{
    vt::ScreensHarness h(*service, withScriptedPeers());
    const MeetingRoom room = openConnected(h);
    const MeetingRepository bob = repositoryOf(vt::kBob);
    vt::waitFor(bob.joinRoom(room.id, std::nullopt));
    MeetingInCallStage &stage = h.pageAs<MeetingInCallPage>()->stage();
    MeetingPresenterOverlay *overlay = stage.presenterOverlay();
    vt::waitFor(bob.startScreenShare(room.id));
    ASSERT_TRUE(QTest::qWaitFor([&] { return overlay->isVisible(); }, 5000));
    EXPECT_TRUE(overlay->expanded());
    EXPECT_FALSE(overlay->hasPresenterVideo()) << "no video of bob's yet: the waiting text";

    h.click(overlay->findChild<QWidget *>(u"meetingPresenterHide"_s));
    EXPECT_FALSE(overlay->expanded());
    h.click(overlay->findChild<QWidget *>(u"meetingPresenterShow"_s));
    EXPECT_TRUE(overlay->expanded());
    h.click(overlay->findChild<QWidget *>(u"meetingPresenterHide"_s));

    vt::waitFor(bob.stopScreenShare(room.id));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !overlay->isVisible(); }, 5000));
    vt::waitFor(bob.startScreenShare(room.id));
    ASSERT_TRUE(QTest::qWaitFor([&] { return overlay->isVisible(); }, 5000));
    EXPECT_TRUE(overlay->expanded()) << "a new presentation opens expanded";
}

} // namespace
} // namespace velmora::meeting
