// The pre-join page in the whole client against the local test service, signed in as alice, with the
// scripted WebRTC plug-in as the camera: the missing-room and error screens, the refused read that is
// retried through the meeting number, the switches' starting values for host and guest, what the join
// sends and the record it opens the in-meeting page with, the mirrored preview and its placeholder, and
// that no capture stays open when the mode changes or the page closes while the camera is opening.

#include "meeting_lobby_fixture.h"

#include "features/im/call_screen/call_test_pattern.h"
#include "features/meeting/lobby/meeting_prejoin_page.h"
#include "features/meeting/lobby/meeting_prejoin_preview.h"

#include "core/env/app_env.h"
#include "core/platform/platform_providers.h"
#include "core/webrtc/video_renderer.h"
#include "design_system/components/app_top_bar.h"
#include "design_system/components/icon_view.h"
#include "design_system/components/selectable_text.h"
#include "design_system/components/selection_controls.h"
#include "design_system/components/styled_label.h"
#include "l10n/locale_settings.h"
#include "support/fake_webrtc.h"

#include <QJsonArray>
#include <QScrollArea>
#include <QScrollBar>
#include <QUrl>

using namespace Qt::StringLiterals;
namespace vt = velmora::testing;

namespace velmora::meeting {
namespace {

class MeetingPrejoinPageTest : public MeetingLobbyFixture
{
protected:
    // Signed in as alice, with `webRtc` as the WebRTC plug-in.
    vt::ScreensOptions withCamera(QList<l10n::AppLocale> locales = {chinese()})
    {
        vt::ScreensOptions options = signedIn(std::move(locales));
        options.configure = [this](state::ProviderContainer &container) {
            container.overrideWith(platform::webRtcPluginProvider,
                                   state::Provider<platform::WebRtcPlugin *>(
                                       [plugin = &webRtc](state::Ref) -> platform::WebRtcPlugin * { return plugin; }));
        };
        return options;
    }

    static QString prejoinAddress(qint64 roomId, const std::optional<QString> &code, const QString &title = {})
    {
        QString address = u"/meeting/prejoin?roomId=%1&mode=video&t="_s.arg(roomId)
                          + QString::fromLatin1(QUrl::toPercentEncoding(title));
        if (code)
            address += u"&code="_s + QString::fromLatin1(QUrl::toPercentEncoding(*code));
        return address;
    }

    static MeetingPrejoinPage *page(vt::ScreensHarness &h) { return h.pageAs<MeetingPrejoinPage>(); }

    // Waits until the page shows the body `name` ("meetingPrejoinReady", "meetingPrejoinError", ...).
    static bool waitForBody(vt::ScreensHarness &h, const QString &name)
    {
        return QTest::qWaitFor(
            [&] {
                QWidget *body = h.page() ? h.page()->findChild<QWidget *>(name) : nullptr;
                return body && body->isVisibleTo(h.page());
            },
            5000);
    }

    // Every text the visible body `name` shows, one per line.
    static QString textsOf(vt::ScreensHarness &h, const QString &name)
    {
        QStringList texts;
        if (QWidget *body = h.page()->findChild<QWidget *>(name)) {
            for (auto *label : body->findChildren<design::StyledLabel *>())
                texts.append(label->text());
        }
        return texts.join(u'\n');
    }

    static void chooseMode(vt::ScreensHarness &h, int index)
    {
        auto *selector = h.find<design::SegmentedButton>(u"meetingPrejoinMode"_s);
        ASSERT_NE(selector, nullptr);
        QTest::mouseClick(selector, Qt::LeftButton, {}, selector->segmentRect(index).center());
    }

    static bool visible(vt::ScreensHarness &h, const QString &name)
    {
        QWidget *widget = h.page()->findChild<QWidget *>(name);
        return widget && widget->isVisibleTo(h.page());
    }

    static bool checked(vt::ScreensHarness &h, const QString &name)
    {
        auto *toggle = h.find<QAbstractButton>(name);
        return toggle && toggle->isChecked();
    }

    // The local camera track of the newest capture.
    std::shared_ptr<vt::FakeMediaStreamTrack> cameraTrack() const
    {
        for (auto it = webRtc.tracks.rbegin(); it != webRtc.tracks.rend(); ++it) {
            if ((*it)->kind() == webrtc::MediaKind::video && (*it)->peerConnectionId().isEmpty())
                return *it;
        }
        return nullptr;
    }

    // Feeds test-pattern frames into the camera until the preview has painted one.
    bool feedCamera(vt::ScreensHarness &h)
    {
        webrtc::VideoRenderer *renderer = page(h)->preview()->renderer();
        const quint64 before = renderer->framesShown();
        int frame = 0;
        return QTest::qWaitFor(
            [&] {
                if (auto track = cameraTrack())
                    track->pushFrame(vt::callTestPattern(320, 240, frame++));
                return renderer->framesShown() > before;
            },
            3000);
    }

    vt::FakeWebRtcPlugin webRtc;
};

TEST_F(MeetingPrejoinPageTest, WithoutARoomIdTheMissingScreenAsksNothingAndBackLeaves)
{
    vt::ScreensHarness h(*service, withCamera());
    openAt(h, u"/meeting/prejoin?mode=video&code=123456789"_s);
    ASSERT_TRUE(h.waitForRoute(u"meetingPrejoin"_s));
    ASSERT_TRUE(waitForBody(h, u"meetingPrejoinMissing"_s));
    EXPECT_TRUE(textsOf(h, u"meetingPrejoinMissing"_s).contains(u"缺少会议号，请返回重试。"_s));
    h.afterEarlierRequests();
    for (const vt::RecordedRequest &request : vt::waitFor(service->requests()))
        EXPECT_FALSE(request.path.startsWith(u"/meeting/rooms/"_s) && !request.path.endsWith(u"/mine"_s))
            << request.path.toStdString();
    EXPECT_TRUE(webRtc.userMediaRequests.isEmpty());
    h.click(h.find(u"meetingPrejoinBack"_s));
    ASSERT_TRUE(h.waitForRoute(u"home"_s));
}

// Alice may not read bob's room: the page looks the meeting number of its address up and takes the
// room when it is the same one; otherwise it says why it cannot go on.
TEST_F(MeetingPrejoinPageTest, ARefusedReadIsRetriedThroughTheMeetingNumber)
{
    const MeetingRoom room = createRoom(vt::kBob, std::nullopt);
    const MeetingRoom other = createRoom(vt::kBob, std::nullopt);
    struct Case
    {
        const char *name;
        std::optional<QString> code;
        QString error; // empty: the page loads
        int lookups;
    };
    const Case cases[] = {
        {"the room's own number", room.roomCode, {}, 1},
        {"another room's number", other.roomCode, u"链接中的房间与会议号不一致，请向主持人索取最新邀请。"_s, 1},
        {"no meeting number", std::nullopt,
         u"你尚未加入该会议。请使用包含会议号的完整邀请链接，或从会议大厅输入会议号加入。"_s, 0},
        {"a code too short to look up: the service's message", u"abc"_s, u"not a room member"_s, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        vt::waitFor(service->clearRequests());
        const qsizetype captures = webRtc.userMediaRequests.size();
        vt::ScreensHarness h(*service, withCamera());
        openAt(h, prejoinAddress(room.id, c.code));
        ASSERT_TRUE(h.waitForRoute(u"meetingPrejoin"_s));
        if (c.error.isEmpty()) {
            ASSERT_TRUE(waitForBody(h, u"meetingPrejoinReady"_s));
            EXPECT_EQ(h.find<design::SelectableText>(u"meetingPrejoinCode"_s)->toPlainText(), room.roomCode);
            EXPECT_EQ(h.find<design::StyledLabel>(u"meetingPrejoinTopic"_s)->text(), u"周会"_s)
                << "an empty title in the address gives the room's topic";
        } else {
            ASSERT_TRUE(waitForBody(h, u"meetingPrejoinError"_s));
            EXPECT_TRUE(textsOf(h, u"meetingPrejoinError"_s).contains(c.error))
                << textsOf(h, u"meetingPrejoinError"_s).toStdString();
            EXPECT_EQ(webRtc.userMediaRequests.size(), captures) << "no preview without a room";
        }
        EXPECT_EQ(sent("GET", u"/meeting/rooms/lookup"_s).size(), c.lookups);
    }
}

// The switches start from the room and the user: the host's camera is on in video, a guest's off; a
// room that mutes on join starts with the microphone off; an audio room starts in voice without preview.
TEST_F(MeetingPrejoinPageTest, TheSwitchesStartFromTheRoomAndWhoIsJoining)
{
    {
        SCOPED_TRACE("the host");
        const MeetingRoom room = createRoom(vt::kAlice, std::nullopt);
        vt::ScreensHarness h(*service, withCamera());
        openAt(h, prejoinAddress(room.id, room.roomCode));
        ASSERT_TRUE(waitForBody(h, u"meetingPrejoinReady"_s));
        EXPECT_TRUE(checked(h, u"meetingPrejoinMicrophone"_s));
        EXPECT_TRUE(checked(h, u"meetingPrejoinCamera"_s));
        chooseMode(h, 1);
        EXPECT_EQ(h.find<design::SegmentedButton>(u"meetingPrejoinMode"_s)->selected(), 1);
        EXPECT_FALSE(visible(h, u"meetingPrejoinCamera"_s));
        EXPECT_FALSE(visible(h, u"meetingPrejoinPreview"_s));
        EXPECT_FALSE(checked(h, u"meetingPrejoinCamera"_s)) << "voice turns the camera off";
        chooseMode(h, 0);
        EXPECT_TRUE(visible(h, u"meetingPrejoinPreview"_s));
        EXPECT_TRUE(checked(h, u"meetingPrejoinCamera"_s)) << "back in video the host's camera is on again";
    }
    {
        SCOPED_TRACE("a guest in a room that mutes on join");
        const MeetingRoom room = vt::waitFor(repositoryOf(vt::kBob).createRoom(
            {}, u"public_password"_s, u"video"_s, std::nullopt, u"周会"_s, false, {.muteOnJoin = true}));
        vt::ScreensHarness h(*service, withCamera());
        openAt(h, prejoinAddress(room.id, room.roomCode));
        ASSERT_TRUE(waitForBody(h, u"meetingPrejoinReady"_s));
        EXPECT_FALSE(checked(h, u"meetingPrejoinMicrophone"_s));
        EXPECT_FALSE(checked(h, u"meetingPrejoinCamera"_s));
        chooseMode(h, 1);
        chooseMode(h, 0);
        EXPECT_FALSE(checked(h, u"meetingPrejoinCamera"_s)) << "a guest's camera stays off";
    }
    {
        SCOPED_TRACE("an audio room opened in video");
        const qsizetype captures = webRtc.userMediaRequests.size();
        const MeetingRoom room = vt::waitFor(repositoryOf(vt::kAlice).createRoom(
            {}, u"public_password"_s, u"audio"_s, std::nullopt, u"周会"_s, false));
        vt::ScreensHarness h(*service, withCamera());
        openAt(h, prejoinAddress(room.id, room.roomCode));
        ASSERT_TRUE(waitForBody(h, u"meetingPrejoinReady"_s));
        EXPECT_EQ(h.find<design::SegmentedButton>(u"meetingPrejoinMode"_s)->selected(), 1);
        EXPECT_FALSE(visible(h, u"meetingPrejoinPreview"_s));
        EXPECT_FALSE(visible(h, u"meetingPrejoinCamera"_s));
        h.afterEarlierRequests();
        EXPECT_EQ(webRtc.userMediaRequests.size(), captures);
    }
}

// The creator opens the page with the password it knows: no field, the password in the card and the
// invitation text, the join sends it, and the in-meeting page gets it as the host's.
TEST_F(MeetingPrejoinPageTest, TheHostJoinsWithTheKnownPasswordAndHandsItOn)
{
    const MeetingRoom room = createRoom(vt::kAlice, u"246810"_s);
    vt::ScreensHarness h(*service, withCamera());
    openAt(h, prejoinAddress(room.id, room.roomCode, u"我的会议"_s), MeetingPrejoinExtra{u" 246810 "_s});
    ASSERT_TRUE(waitForBody(h, u"meetingPrejoinReady"_s));
    EXPECT_EQ(h.page()->findChild<QLineEdit *>(u"meetingPrejoinPassword"_s), nullptr);
    EXPECT_EQ(h.find<design::SelectableText>(u"meetingPrejoinKnownPassword"_s)->toPlainText(), u"246810"_s);
    const QString link = u"https://"_s + env::meetingInviteHost() + u"/j/"_s + room.roomCode + u"?rid="_s
                         + QString::number(room.id);
    EXPECT_EQ(h.find<design::SelectableText>(u"meetingPrejoinInvitation"_s)->toPlainText(),
              u"主题：我的会议\n入会方式：公开会议，需输入会议密码。\n会议号："_s + room.roomCode + u"\n链接："_s + link
                  + u"\n会议密码：246810"_s);

    ASSERT_TRUE(QTest::qWaitFor([&] { return page(h)->preview()->showsCamera(); }, 3000));
    const std::shared_ptr<vt::FakeMediaStreamTrack> preview = cameraTrack();
    vt::waitFor(service->clearRequests());
    h.click(h.find(u"meetingPrejoinJoin"_s));
    ASSERT_TRUE(h.waitForRoute(u"meetingInCall"_s)) << "at " << h.routeName().toStdString();
    EXPECT_TRUE(preview->ended()) << "the preview's camera is off";
    const QList<vt::RecordedRequest> joins = sent("POST", u"/join"_s);
    ASSERT_EQ(joins.size(), 1);
    EXPECT_EQ(bodyOf(joins[0]).value(u"password"_s), u"246810"_s);
    const MeetingInCallRouteArgs &args = inCallArgs(h);
    EXPECT_EQ(args.roomId, room.id);
    EXPECT_EQ(args.roomCode, room.roomCode);
    EXPECT_EQ(args.title, u"我的会议"_s);
    EXPECT_EQ(args.linkPreferredMode, MeetingCallMode::video);
    EXPECT_TRUE(args.startMic);
    EXPECT_TRUE(args.startCam);
    EXPECT_EQ(args.hostPassword, u"246810"_s);
    EXPECT_GT(args.joinedAtMs, 0);
    EXPECT_EQ(h.location(), u"/meeting/room/%1"_s.arg(room.id));
    EXPECT_EQ(h.router().depth(), 2) << "the in-meeting page replaces the pre-join";
}

// A guest types the password; a refusal is told and leaves the page as it was; the next join goes in
// with the chosen mode and switches and no password handed on.
TEST_F(MeetingPrejoinPageTest, AGuestJoinsWithTheTypedPasswordAndTheChosenSwitches)
{
    const MeetingRoom room = createRoom(vt::kBob, u"1357"_s);
    vt::ScreensHarness h(*service, withCamera({english()}));
    openAt(h, prejoinAddress(room.id, room.roomCode));
    ASSERT_TRUE(waitForBody(h, u"meetingPrejoinReady"_s));
    auto *password = h.find<QLineEdit>(u"meetingPrejoinPassword"_s);
    ASSERT_NE(password, nullptr);
    EXPECT_EQ(password->echoMode(), QLineEdit::Password);

    h.type(password, u"9999"_s);
    qsizetype before = h.notices.size();
    h.click(h.find(u"meetingPrejoinJoin"_s));
    ASSERT_TRUE(h.waitForNotice(before));
    EXPECT_EQ(h.lastNotice(), u"invalid password"_s) << "the service's message";
    EXPECT_EQ(h.routeName(), u"meetingPrejoin"_s);

    h.type(password, u" 1357 "_s);
    chooseMode(h, 1);
    h.click(h.find(u"meetingPrejoinMicrophone"_s));
    ASSERT_FALSE(checked(h, u"meetingPrejoinMicrophone"_s));
    vt::waitFor(service->clearRequests());
    h.click(h.find(u"meetingPrejoinJoin"_s));
    ASSERT_TRUE(h.waitForRoute(u"meetingInCall"_s));
    EXPECT_EQ(bodyOf(sent("POST", u"/join"_s).value(0)).value(u"password"_s), u"1357"_s);
    const MeetingInCallRouteArgs &args = inCallArgs(h);
    EXPECT_EQ(args.title, u"周会"_s);
    EXPECT_EQ(args.linkPreferredMode, MeetingCallMode::audio);
    EXPECT_FALSE(args.startMic);
    EXPECT_FALSE(args.startCam);
    EXPECT_EQ(args.hostPassword, std::nullopt);
}

// A meeting that has ended since its page opened: the join shows the service's "not found" as it came
// (only "not invited" has the page's own words); without a message, the request's own.
TEST_F(MeetingPrejoinPageTest, AJoinRefusedShowsTheServicesMessage)
{
    const MeetingRoom room = createRoom(vt::kBob, std::nullopt);
    vt::ScreensHarness h(*service, withCamera({chinese()}));
    openAt(h, prejoinAddress(room.id, room.roomCode));
    ASSERT_TRUE(waitForBody(h, u"meetingPrejoinReady"_s));
    vt::ServiceRule ended; // as the service answers the join of a meeting that has ended
    ended.path = u"/meeting/rooms/%1/join"_s.arg(room.id);
    ended.method = "POST";
    ended.status = 404;
    ended.body = QJsonObject{{u"message"_s, u"not found"_s}};
    ended.times = 1;
    vt::waitFor(service->addRule(ended));
    const qsizetype before = h.notices.size();
    h.click(h.find(u"meetingPrejoinJoin"_s));
    ASSERT_TRUE(h.waitForNotice(before));
    EXPECT_EQ(h.lastNotice(), u"not found"_s);
    EXPECT_EQ(h.routeName(), u"meetingPrejoin"_s);

    ended.body = QJsonObject{{u"message"_s, u"Not Invited"_s}};
    vt::waitFor(service->addRule(ended));
    h.click(h.find(u"meetingPrejoinJoin"_s));
    ASSERT_TRUE(h.waitForNotice(before + 1));
    EXPECT_EQ(h.lastNotice(), u"你不在受邀名单中，无法加入该会议"_s);

    ended.body.reset();
    vt::waitFor(service->addRule(ended));
    h.click(h.find(u"meetingPrejoinJoin"_s));
    ASSERT_TRUE(h.waitForNotice(before + 2));
    EXPECT_EQ(h.lastNotice(), u"The service answered 404"_s);
    EXPECT_EQ(h.routeName(), u"meetingPrejoin"_s);
}

// The user is admitted when the join answers: a failed read of the room after it still opens the
// meeting, with the room that the join answered.
TEST_F(MeetingPrejoinPageTest, AFailedRoomReadAfterTheJoinStillOpensTheMeeting)
{
    const MeetingRoom room = createRoom(vt::kAlice, std::nullopt);
    vt::ScreensHarness h(*service, withCamera());
    openAt(h, prejoinAddress(room.id, std::nullopt));
    ASSERT_TRUE(waitForBody(h, u"meetingPrejoinReady"_s));
    vt::ServiceRule broken;
    broken.path = u"/meeting/rooms/%1"_s.arg(room.id);
    broken.method = "GET";
    broken.status = 500;
    broken.body = QJsonObject{{u"message"_s, u"boom"_s}};
    vt::waitFor(service->addRule(broken));
    vt::waitFor(service->clearRequests());
    h.click(h.find(u"meetingPrejoinJoin"_s));
    ASSERT_TRUE(h.waitForRoute(u"meetingInCall"_s)) << "at " << h.routeName().toStdString();
    EXPECT_GE(sent("GET", u"/meeting/rooms/%1"_s.arg(room.id)).size(), 1) << "the read was tried";
    const MeetingInCallRouteArgs &args = inCallArgs(h);
    EXPECT_EQ(args.roomId, room.id);
    EXPECT_EQ(args.roomCode, room.roomCode);
    EXPECT_EQ(args.hostPassword, std::nullopt);
    EXPECT_TRUE(args.startCam) << "alice is the host of the room the join answered";
}

TEST_F(MeetingPrejoinPageTest, ThePreviewShowsTheCameraMirroredAndAFailingCameraThePlaceholder)
{
    const MeetingRoom room = createRoom(vt::kBob, std::nullopt);
    {
        vt::ScreensHarness h(*service, withCamera({english()}));
        openAt(h, prejoinAddress(room.id, room.roomCode));
        ASSERT_TRUE(waitForBody(h, u"meetingPrejoinReady"_s));
        ASSERT_TRUE(QTest::qWaitFor([&] { return page(h)->preview()->showsCamera(); }, 3000));
        ASSERT_EQ(webRtc.userMediaRequests.size(), 1);
        EXPECT_EQ(webRtc.userMediaRequests[0],
                  (QJsonObject{{u"audio"_s, false}, {u"video"_s, QJsonObject{{u"facingMode"_s, u"user"_s}}}}));
        // Until the camera's first frame the placeholder stays, not a black picture.
        EXPECT_TRUE(visible(h, u"meetingPrejoinPreviewPlaceholder"_s));
        EXPECT_FALSE(visible(h, u"meetingPrejoinPreviewVideo"_s));
        ASSERT_TRUE(feedCamera(h));
        EXPECT_EQ(h.find<design::StyledLabel>(u"meetingPrejoinPreviewStatus"_s)->text(), u"Local camera is connected"_s);
        EXPECT_FALSE(visible(h, u"meetingPrejoinPreviewPlaceholder"_s));
        EXPECT_TRUE(visible(h, u"meetingPrejoinPreviewVideo"_s));
        webrtc::VideoRenderer *renderer = page(h)->preview()->renderer();
        EXPECT_EQ(renderer->height(), MeetingPrejoinPreview::kHeight);
        // Mirrored: the pattern's green top-right quadrant shows on the left.
        const QImage shown = renderer->grab().toImage();
        const QColor left = shown.pixelColor(shown.width() / 4, shown.height() / 4);
        EXPECT_GT(left.green(), 120) << left.name().toStdString();
        EXPECT_LT(left.red(), 120) << left.name().toStdString();
    }
    {
        webRtc.failures->failNext(u"getUserMedia"_s, u"no camera"_s);
        vt::ScreensHarness h(*service, withCamera({english()}));
        openAt(h, prejoinAddress(room.id, room.roomCode));
        ASSERT_TRUE(waitForBody(h, u"meetingPrejoinReady"_s));
        ASSERT_TRUE(QTest::qWaitFor([&] { return webRtc.userMediaRequests.size() == 2; }, 3000));
        h.afterEarlierRequests(); // the failure handled
        EXPECT_FALSE(page(h)->preview()->showsCamera());
        EXPECT_TRUE(visible(h, u"meetingPrejoinPreviewPlaceholder"_s));
        EXPECT_EQ(h.find<design::StyledLabel>(u"meetingPrejoinPreviewStatus"_s)->text(),
                  u"Placeholder when the camera is unavailable or permission is denied"_s);
        EXPECT_EQ(h.notices.size(), 0) << "a camera problem is no notice";
    }
}

// A camera slow to open: switching to voice and back starts a second capture while the first is still
// opening; when both arrive only the second stays open. Voice closes it.
TEST_F(MeetingPrejoinPageTest, SwitchingModesWhileTheCameraOpensKeepsOneCapture)
{
    const MeetingRoom room = createRoom(vt::kBob, std::nullopt);
    vt::TestGate slowCamera;
    webRtc.captureGate = &slowCamera;
    vt::ScreensHarness h(*service, withCamera());
    openAt(h, prejoinAddress(room.id, room.roomCode));
    ASSERT_TRUE(waitForBody(h, u"meetingPrejoinReady"_s));
    ASSERT_TRUE(QTest::qWaitFor([&] { return slowCamera.waiting.size() == 1; }, 3000));
    chooseMode(h, 1);
    chooseMode(h, 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return slowCamera.waiting.size() == 2; }, 3000));
    slowCamera.release();
    ASSERT_TRUE(QTest::qWaitFor([&] { return page(h)->preview()->showsCamera(); }, 3000));
    h.afterEarlierRequests(); // the other capture, released with it, handled too
    EXPECT_EQ(webRtc.openCaptures(), 1);
    ASSERT_TRUE(feedCamera(h));

    chooseMode(h, 1);
    EXPECT_EQ(webRtc.openCaptures(), 0);
}

TEST_F(MeetingPrejoinPageTest, ClosingThePageReleasesTheCameraAlsoWhileItOpens)
{
    const MeetingRoom room = createRoom(vt::kBob, std::nullopt);
    {
        SCOPED_TRACE("closed with the camera on");
        vt::ScreensHarness h(*service, withCamera());
        openAt(h, prejoinAddress(room.id, room.roomCode));
        ASSERT_TRUE(QTest::qWaitFor([&] { return page(h) && page(h)->preview()->showsCamera(); }, 5000));
        EXPECT_EQ(webRtc.openCaptures(), 1);
        h.router().pop();
        ASSERT_TRUE(h.waitForRoute(u"home"_s));
        EXPECT_EQ(webRtc.openCaptures(), 0);
    }
    {
        SCOPED_TRACE("closed while the camera opens");
        vt::TestGate slowCamera;
        webRtc.captureGate = &slowCamera;
        vt::ScreensHarness h(*service, withCamera());
        openAt(h, prejoinAddress(room.id, room.roomCode));
        ASSERT_TRUE(QTest::qWaitFor([&] { return slowCamera.waiting.size() == 1; }, 5000));
        h.router().pop();
        ASSERT_TRUE(h.waitForRoute(u"home"_s));
        slowCamera.release();
        webRtc.captureGate = nullptr;
        ASSERT_TRUE(QTest::qWaitFor([&] { return webRtc.tracks.size() == 2; }, 3000)) << "the capture arrived";
        h.afterEarlierRequests(); // and was handled
        EXPECT_EQ(webRtc.openCaptures(), 0);
    }
}

// A change of language re-texts the page and keeps what the user typed and chose; the camera is not
// opened again.
TEST_F(MeetingPrejoinPageTest, AChangeOfLanguageKeepsWhatWasTypedAndChosen)
{
    const MeetingRoom room = createRoom(vt::kBob, u"1357"_s);
    vt::ScreensHarness h(*service, withCamera());
    openAt(h, prejoinAddress(room.id, room.roomCode));
    ASSERT_TRUE(waitForBody(h, u"meetingPrejoinReady"_s));
    ASSERT_TRUE(QTest::qWaitFor([&] { return page(h)->preview()->showsCamera(); }, 3000));
    h.type(h.find<QLineEdit>(u"meetingPrejoinPassword"_s), u"1357"_s);
    h.click(h.find(u"meetingPrejoinMicrophone"_s));
    const qsizetype captures = webRtc.userMediaRequests.size();

    vt::waitFor(h.container().notifier(l10n::localeSettingsProvider).setLanguage(l10n::AppLanguage::en));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return h.page()->findChild<design::AppTopBar *>()->title() == u"Join meeting"_s; }, 3000));
    ASSERT_TRUE(waitForBody(h, u"meetingPrejoinReady"_s));
    EXPECT_TRUE(textsOf(h, u"meetingPrejoinReady"_s).contains(u"Video preview"_s));
    EXPECT_FALSE(textsOf(h, u"meetingPrejoinReady"_s).contains(u"会议主题"_s));
    EXPECT_EQ(h.find<QLineEdit>(u"meetingPrejoinPassword"_s)->text(), u"1357"_s);
    EXPECT_FALSE(checked(h, u"meetingPrejoinMicrophone"_s));
    EXPECT_TRUE(visible(h, u"meetingPrejoinPreview"_s));
    EXPECT_TRUE(page(h)->preview()->showsCamera());
    EXPECT_EQ(webRtc.userMediaRequests.size(), captures);
    EXPECT_EQ(webRtc.openCaptures(), 1);

    vt::waitFor(service->clearRequests());
    h.click(h.find(u"meetingPrejoinJoin"_s));
    ASSERT_TRUE(h.waitForRoute(u"meetingInCall"_s));
    EXPECT_EQ(bodyOf(sent("POST", u"/join"_s).value(0)).value(u"password"_s), u"1357"_s);
    EXPECT_FALSE(inCallArgs(h).startMic);
}

// docs/screenshots/meeting/prejoin-video.png and prejoin-voice.png (see saveScreenshot).
TEST_F(MeetingPrejoinPageTest, VideoAndVoicePictures)
{
    const MeetingRoom room = vt::waitFor(repositoryOf(vt::kAlice).createRoom(
        {}, u"public_password"_s, u"video"_s, u"246810"_s, u"产品周会"_s, true));
    vt::ScreensHarness h(*service, withCamera());
    openAt(h, prejoinAddress(room.id, room.roomCode), MeetingPrejoinExtra{u"246810"_s});
    ASSERT_TRUE(QTest::qWaitFor([&] { return page(h) && page(h)->preview()->showsCamera(); }, 5000));
    ASSERT_TRUE(feedCamera(h));
    EXPECT_TRUE(visible(h, u"meetingPrejoinWaitingRoom"_s));
    // From the mode choice down: the preview and the switches.
    auto *selector = h.find<design::SegmentedButton>(u"meetingPrejoinMode"_s);
    auto *scroll = h.page()->findChild<QScrollArea *>();
    ASSERT_TRUE(selector && scroll);
    scroll->verticalScrollBar()->setValue(selector->mapTo(scroll->widget(), QPoint()).y() - 48);
    saveScreenshot(h, u"prejoin-video.png"_s);
    chooseMode(h, 1);
    EXPECT_FALSE(visible(h, u"meetingPrejoinPreview"_s));
    saveScreenshot(h, u"prejoin-voice.png"_s);
}

} // namespace
} // namespace velmora::meeting
