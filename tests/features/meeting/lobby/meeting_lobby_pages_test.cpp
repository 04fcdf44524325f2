// The invite landing and the ended page in the whole client against the local test service, signed in
// as alice: a protected room joined with the password found beside the link (as guest and as host), a
// wrong one leading to the pre-filled dialog, the number and room id checks that send no join, the
// blocking overlay (its texts, and that it closes itself rather than what was opened above it), and
// the ended page's three variants, its copy text, rejoin, rating and way back.

#include "meeting_lobby_fixture.h"

#include "features/auth/application/auth_profile.h"
#include "features/meeting/in_call/meeting_in_call_page.h"
#include "features/meeting/lobby/meeting_ended_page.h"

#include "core/env/app_env.h"
#include "design_system/components/app_confirm_dialog.h"
#include "design_system/components/app_top_bar.h"
#include "design_system/components/selectable_text.h"
#include "design_system/components/styled_label.h"

#include <QClipboard>

#include <string_view>

using namespace Qt::StringLiterals;
namespace vt = velmora::testing;

namespace velmora::meeting {
namespace {

// The landing tests first prepare the service with a room or a rule that delays or replaces an
// answer, then start a client, push an invite location and check where the route, the modals and
// the notices end up. The service's request log is the second witness: it shows whether a join was
// sent and what it carried, and createRoom empties it so that the room's own creation is not in
// it. The ended-page tests need no room, since the record of the finished meeting is handed to the
// route as its extra.
const l10n::AppLocale kEnglish = l10n::AppLocale::parse(u"en-US");

class MeetingLobbyPagesTest : public MeetingLobbyFixture
{
protected:
    // Matches by the end of the path, so a join sent to a wrong room is counted too and an empty
    // list means no join at all.
    static QList<vt::RecordedRequest> joins() { return sent("POST", u"/join"_s); }
    static int lookups() { return int(sent("GET", u"/meeting/rooms/lookup"_s).size()); }

    static void openLanding(vt::ScreensHarness &h, const QString &location, std::any extra = {})
    {
        // openAt waits for the home page before it pushes, so the landing lies directly above
        // home. In a loop, each round therefore has to be back home before the next one opens.
        openAt(h, location, std::move(extra));
    }

    // Waits until the landing page has gone and the home page is back.
    static void expectBackHome(vt::ScreensHarness &h)
    {
        // A failed ASSERT leaves only this helper; the calling test goes on with its next line.
        ASSERT_TRUE(h.waitForRoute(u"home"_s)) << "at " << h.routeName().toStdString();
        // Depth 1 tells a landing that was closed from one that pushed a second home page above
        // itself.
        EXPECT_EQ(h.router().depth(), 1);
    }
};

TEST_F(MeetingLobbyPagesTest, ARightPasswordBesideTheLinkJoinsAGuestWithoutADialog)
{
    const MeetingRoom room = createRoom(vt::kBob, u"123456"_s);
    vt::ScreensHarness h(*service, signedIn());
    // The padded, upper-case mode must still be read as audio. The %20 parts survive because each
    // arg() call fills the lowest numbered marker: %1 first, then %2, and no third call reaches
    // %20.
    openLanding(h, u"/meeting/invite?code=%1&rid=%2&mode=%20AUDIO%20"_s.arg(room.roomCode).arg(room.id),
                MeetingInviteLandingExtra{u"123456"_s});
    ASSERT_TRUE(h.waitForRoute(u"meetingInCall"_s)) << "at " << h.routeName().toStdString();

    const MeetingInCallRouteArgs &args = inCallArgs(h);
    EXPECT_EQ(args.roomId, room.id);
    EXPECT_EQ(args.roomCode, room.roomCode);
    EXPECT_EQ(args.title, u"周会"_s);
    EXPECT_EQ(args.linkPreferredMode, MeetingCallMode::audio);
    // The audio mode of the link starts the microphone but not the camera.
    EXPECT_TRUE(args.startMic);
    EXPECT_FALSE(args.startCam);
    // A guest's record carries no password even though one was used to join; the host's does, as
    // the next test shows.
    EXPECT_EQ(args.hostPassword, std::nullopt);
    EXPECT_GT(args.joinedAtMs, 0);
    EXPECT_EQ(h.location(), u"/meeting/room/%1"_s.arg(room.id));
    EXPECT_EQ(h.router().depth(), 2) << "the in-meeting page replaces the landing page";
    EXPECT_EQ(h.app()->modalHost()->count(), 0);

    const QList<vt::RecordedRequest> joinRequests = joins();
    ASSERT_EQ(joinRequests.size(), 1);
    // Compares the whole body, so an additional field would fail as well as a wrong password.
    EXPECT_EQ(bodyOf(joinRequests[0]), (QJsonObject{{u"password"_s, u"123456"_s}}));
}

TEST_F(MeetingLobbyPagesTest, TheHostJoiningWithThePasswordKeepsItAndStartsTheCamera)
{
    const MeetingRoom room = createRoom(vt::kAlice, u"123456"_s);
    vt::ScreensHarness h(*service, signedIn());
    // Waits for alice's profile so that the result does not depend on whether it has loaded by the
    // time the join completes.
    ASSERT_TRUE(QTest::qWaitFor([&] { return h.container().read(auth::authProfileProvider).hasValue(); }, 5000));
    openLanding(h, u"/meeting/invite?code=%1&mode=video"_s.arg(room.roomCode), MeetingInviteLandingExtra{u"123456"_s});
    ASSERT_TRUE(h.waitForRoute(u"meetingInCall"_s));
    const MeetingInCallRouteArgs &args = inCallArgs(h);
    EXPECT_EQ(args.hostPassword, u"123456"_s);
    EXPECT_TRUE(args.startCam);
    EXPECT_EQ(args.linkPreferredMode, MeetingCallMode::video);
    // The key joins the room id and the time of joining, so room 7 joined at 1700000000000 gives
    // meeting_in_call_7_1700000000000, and joining the same room later gives another key.
    EXPECT_EQ(h.router().current().match.pageKey,
              u"meeting_in_call_%1_%2"_s.arg(room.id).arg(args.joinedAtMs));
}

TEST_F(MeetingLobbyPagesTest, AWrongPasswordBesideTheLinkOpensTheDialogPrefilledWithIt)
{
    const MeetingRoom room = createRoom(vt::kBob, u"123456"_s);
    vt::ScreensHarness h(*service, signedIn());
    openLanding(h, u"/meeting/invite?code=%1&rid=%2"_s.arg(room.roomCode).arg(room.id),
                MeetingInviteLandingExtra{u"999999"_s});
    QWidget *dialog = waitForModal(h, u"meetingJoinPasswordDialog"_s);
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(h.notices.contains(u"会议密码不正确"_s)) << h.notices.join(u" | "_s).toStdString();
    auto *field = dialog->findChild<QLineEdit *>(u"meetingJoinPasswordField"_s);
    ASSERT_NE(field, nullptr);
    // The echo mode hides only what is painted; text() still returns the real characters, so the
    // prefilled value can be compared.
    EXPECT_EQ(field->text(), u"999999"_s);
    EXPECT_EQ(field->echoMode(), QLineEdit::Password);
    EXPECT_EQ(dialog->findChild<design::StyledLabel *>(u"meetingJoinPasswordTitle"_s)->text(), u"周会"_s);
    // The one join is the refused attempt with 999999; opening the dialog sends nothing more.
    EXPECT_EQ(joins().size(), 1);

    // "加入会议" with a blank field does nothing.
    h.type(field, u"   "_s);
    h.click(dialog->findChild<QAbstractButton *>(u"meetingJoinPasswordJoin"_s));
    // Lets pending events run, so that a dialog about to close would have gone before the check.
    h.settle();
    EXPECT_EQ(h.app()->modalHost()->topContent(), dialog);

    h.type(field, u"123456"_s);
    // Submits with the Return key, while the blank attempt above used the button.
    QTest::keyClick(field, Qt::Key_Return);
    ASSERT_TRUE(h.waitForRoute(u"meetingInCall"_s));
    EXPECT_EQ(inCallArgs(h).roomId, room.id);
    // The dialog says "麦克风与摄像头默认关闭": so they start.
    EXPECT_FALSE(inCallArgs(h).startMic);
    EXPECT_FALSE(inCallArgs(h).startCam);
    const QList<vt::RecordedRequest> joinRequests = joins();
    ASSERT_EQ(joinRequests.size(), 2);
    // Index 0 is still the refused join, as the log was not cleared in between; the corrected
    // password is in the second.
    EXPECT_EQ(bodyOf(joinRequests[1]), (QJsonObject{{u"password"_s, u"123456"_s}}));
}

TEST_F(MeetingLobbyPagesTest, CancellingTheDialogClosesTheLandingWithoutAJoin)
{
    const MeetingRoom room = createRoom(vt::kBob, u"123456"_s);
    vt::ScreensHarness h(*service, signedIn({kEnglish}));
    // No password is given beside the link, so the dialog opens straight away with an empty field
    // instead of after a refused join.
    openLanding(h, u"/meeting/invite?code=%1"_s.arg(room.roomCode));
    QWidget *dialog = waitForModal(h, u"meetingJoinPasswordDialog"_s);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->findChild<QLineEdit *>(u"meetingJoinPasswordField"_s)->text(), QString());
    h.click(dialog->findChild<QAbstractButton *>(u"meetingJoinPasswordCancel"_s));
    expectBackHome(h);
    EXPECT_TRUE(joins().isEmpty());
}

TEST_F(MeetingLobbyPagesTest, ARoomWithoutAPasswordIgnoresThePasswordBesideTheLink)
{
    const MeetingRoom room = createRoom(vt::kBob, std::nullopt);
    vt::ScreensHarness h(*service, signedIn());
    openLanding(h, u"/meeting/invite?code=%1"_s.arg(room.roomCode), MeetingInviteLandingExtra{u"4321"_s});
    ASSERT_TRUE(h.waitForRoute(u"meetingInCall"_s));
    const QList<vt::RecordedRequest> joinRequests = joins();
    ASSERT_EQ(joinRequests.size(), 1);
    // bodyOf also returns an empty object for a body that is not JSON, so this proves that the
    // password was dropped, not the exact bytes sent.
    EXPECT_EQ(bodyOf(joinRequests[0]), QJsonObject());
}

TEST_F(MeetingLobbyPagesTest, TheChecksBeforeTheJoinCloseTheLandingWithTheirNotice)
{
    const MeetingRoom room = createRoom(vt::kBob, std::nullopt);
    // The lookups count tells where a case stops: 0 means the client refused the number by its
    // form, 1 means it asked the service first.
    struct Case
    {
        const char *what;
        QString location;
        QString notice;
        int lookups;
    };
    // A number has to be exactly nine digits to be looked up. 899999999 has that form, so it
    // reaches the service and fails there, and id + 1 fails only once the found room is compared
    // with the link.
    const Case cases[] = {
        {"a room id that names another room", u"/meeting/invite?code=%1&rid=%2"_s.arg(room.roomCode).arg(room.id + 1),
         u"链接中的房间与会议号不一致，请使用最新邀请链接"_s, 1},
        {"eight digits", u"/meeting/invite?code=12345678"_s, u"会议号无效"_s, 0},
        {"ten digits", u"/meeting/invite?code=1234567890"_s, u"会议号无效"_s, 0},
        {"nine letters", u"/meeting/invite?code=abcdefghi"_s, u"会议号无效"_s, 0},
        {"an unknown number (404)", u"/meeting/invite?code=899999999"_s, u"未找到该会议号，请核对后重试"_s, 1},
    };
    // One client serves all the cases, so each round empties the request log and counts notices
    // from its own starting point.
    vt::ScreensHarness h(*service, signedIn());
    for (const Case &c : cases) {
        vt::waitFor(service->clearRequests());
        // Taken before the page opens; taken later, a quick notice would already be counted and
        // the wait would miss it.
        const qsizetype before = h.notices.size();
        openLanding(h, c.location);
        ASSERT_TRUE(h.waitForNotice(before)) << c.what;
        EXPECT_EQ(h.lastNotice(), c.notice) << c.what;
        expectBackHome(h);
        EXPECT_TRUE(joins().isEmpty()) << c.what;
        EXPECT_EQ(lookups(), c.lookups) << c.what;
    }
}

TEST_F(MeetingLobbyPagesTest, ALookupWithoutARoomSaysSo)
{
    vt::ServiceRule rule;
    rule.path = u"/meeting/rooms/lookup"_s;
    rule.status = 200;
    // The status reports success, so the id of 0 is all that tells the client there is no room.
    rule.body = QJsonObject{{u"id"_s, 0}};
    vt::waitFor(service->addRule(rule));
    vt::ScreensHarness h(*service, signedIn({kEnglish}));
    const qsizetype before = h.notices.size();
    openLanding(h, u"/meeting/invite?code=800000001"_s);
    ASSERT_TRUE(h.waitForNotice(before));
    EXPECT_EQ(h.lastNotice(), u"Meeting not found"_s);
    expectBackHome(h);
}

TEST_F(MeetingLobbyPagesTest, TheJoinOverlayClosesItselfNotWhatWasOpenedAboveIt)
{
    // Alice is on the list because the room is invite-only and would otherwise refuse her join.
    const MeetingRoom room = createRoom(vt::kBob, std::nullopt, u"invite_only"_s, {vt::kAlice.id});
    // The join is held long enough that the checks below, a few event-loop turns on a loaded machine,
    // all happen while it is out; the test then waits for its answer.
    vt::ServiceRule slow;
    slow.path = u"/meeting/rooms/%1/join"_s.arg(room.id);
    slow.delay = std::chrono::milliseconds(4000);
    vt::waitFor(service->addRule(slow));
    vt::ScreensHarness h(*service, signedIn());
    openLanding(h, u"/meeting/invite?code=%1"_s.arg(room.roomCode));
    QWidget *overlay = waitForModal(h, u"meetingJoinOverlay"_s);
    ASSERT_NE(overlay, nullptr);
    EXPECT_EQ(overlay->findChild<design::StyledLabel *>(u"meetingJoinOverlayText"_s)->text(), u"正在验证身份并加入…"_s);
    // Neither the back action nor a tap outside closes it.
    design::ModalHost *host = h.app()->modalHost();
    // The overlay has to outlive the back action; comparing the pointer afterwards shows that it
    // is the same one and not a new one.
    host->handleBack();
    h.settle();
    EXPECT_EQ(host->topContent(), overlay);

    // A dialog opened meanwhile (as an incoming call would) stays when the join completes.
    async::fireAndForget(design::AppConfirmDialog::show(h.page(), u"来电"_s, u"bob"_s), "test");
    ASSERT_TRUE(QTest::qWaitFor([&] { return host->count() == 2; }, 3000));
    QWidget *above = host->topContent();
    // The longer limit leaves room for the four seconds by which the join is held back.
    ASSERT_TRUE(h.waitForRoute(u"meetingInCall"_s, 15000));
    // The overlay now lies below the dialog, so closing whatever is on top would also bring the
    // count from 2 to 1. Only the comparison of the top content that follows tells the two apart.
    ASSERT_TRUE(QTest::qWaitFor([&] { return host->count() == 1; }, 3000));
    EXPECT_EQ(host->topContent(), above);
    h.answerDialog(false);
}

TEST_F(MeetingLobbyPagesTest, AJoinWithAPasswordShowsTheJoiningText)
{
    const MeetingRoom room = createRoom(vt::kBob, u"123456"_s);
    vt::ServiceRule slow;
    slow.path = u"/meeting/rooms/%1/join"_s.arg(room.id);
    // Half a second keeps the overlay up long enough for the polling in waitForModal to find it
    // and for its text to be read; an immediate answer could close it between two polls.
    slow.delay = std::chrono::milliseconds(500);
    vt::waitFor(service->addRule(slow));
    vt::ScreensHarness h(*service, signedIn({kEnglish}));
    openLanding(h, u"/meeting/invite?code=%1"_s.arg(room.roomCode), MeetingInviteLandingExtra{u"123456"_s});
    QWidget *overlay = waitForModal(h, u"meetingJoinOverlay"_s);
    ASSERT_NE(overlay, nullptr);
    EXPECT_EQ(overlay->findChild<design::StyledLabel *>(u"meetingJoinOverlayText"_s)->text(), u"Joining meeting…"_s);
    ASSERT_TRUE(h.waitForRoute(u"meetingInCall"_s));
}

TEST_F(MeetingLobbyPagesTest, AnInviteOnlyRoomRefusesAUserNotOnTheList)
{
    // No invitees are passed, so alice is not on the list and the service refuses her.
    const MeetingRoom room = createRoom(vt::kBob, std::nullopt, u"invite_only"_s);
    vt::ScreensHarness h(*service, signedIn());
    const qsizetype before = h.notices.size();
    openLanding(h, u"/meeting/invite?code=%1"_s.arg(room.roomCode));
    ASSERT_TRUE(h.waitForNotice(before));
    EXPECT_EQ(h.lastNotice(), u"你不在受邀名单中，无法加入该会议"_s);
    expectBackHome(h);
    // The refusal must take the overlay down too, and must not lead to a password dialog.
    EXPECT_EQ(h.app()->modalHost()->count(), 0);
}

TEST_F(MeetingLobbyPagesTest, TheLandingShowsOnlyItsWaitingIndicatorPictures)
{
    const MeetingRoom room = createRoom(vt::kBob, std::nullopt);
    for (const char *language : {"zh", "en"}) {
        vt::ServiceRule slow;
        slow.path = u"/meeting/rooms/lookup"_s;
        // The landing is visible only while the lookup is out. The delay has to outlast the checks
        // and the 800 ms that saveScreenshot waits before it takes a picture.
        slow.delay = std::chrono::milliseconds(1500);
        // The rule is used up by this round's lookup, so it does not add to the one set in the
        // next round.
        slow.times = 1;
        vt::waitFor(service->addRule(slow));
        // The string_view makes this compare characters; two plain char pointers would compare
        // addresses.
        const bool zh = language == std::string_view("zh");
        // A new client for each language, because the starting language comes from the platform
        // locales given here.
        vt::ScreensHarness h(*service, signedIn({l10n::AppLocale::parse(zh ? u"zh-CN"_s : u"en-US"_s)}));
        openLanding(h, u"/meeting/invite?code=%1"_s.arg(room.roomCode));
        ASSERT_TRUE(h.waitForRoute(u"meetingInviteLanding"_s));
        EXPECT_EQ(h.find<design::StyledLabel>(u"meetingInviteLandingText"_s)->text(),
                  zh ? u"正在打开会议…"_s : u"Opening meeting…"_s);
        EXPECT_EQ(h.page()->findChild<design::AppTopBar *>()->title(), zh ? u"进入会议"_s : u"Join meeting"_s);
        saveScreenshot(h, u"invite-landing-%1.png"_s.arg(QString::fromLatin1(language)));
        ASSERT_TRUE(h.waitForRoute(u"meetingInCall"_s, 8000));
    }
}

// --- The ended page ---

class MeetingEndedPageTest : public MeetingLobbyPagesTest
{
protected:
    static MeetingEndedPage *openEnded(vt::ScreensHarness &h, std::any record)
    {
        // Waits only for the splash page to go, not for home as openAt does, because one test
        // opens the ended page a second time from the hub. The checks are EXPECT because gtest's
        // fatal ones need a function that returns void.
        EXPECT_TRUE(QTest::qWaitFor([&] { return h.routeName() != u"splash"_s; }, 5000));
        async::fireAndForget(h.router().push(u"/meeting/ended"_s, std::move(record)), "test");
        EXPECT_TRUE(h.waitForRoute(u"meetingEnded"_s));
        return h.pageAs<MeetingEndedPage>();
    }
    static QString text(vt::ScreensHarness &h, const QString &name) { return h.find<design::StyledLabel>(name)->text(); }
    static bool shown(vt::ScreensHarness &h, const QString &name) { return h.find(name)->isVisibleTo(h.page()); }
};

TEST_F(MeetingEndedPageTest, TheThreeWaysAMeetingEnds)
{
    // byHost matters only when the meeting ended for everyone: it decides between "you ended it"
    // and "the host ended it". No line means that the reason label stays hidden.
    struct Case
    {
        bool forEveryone;
        bool byHost;
        std::optional<QString> line;
    };
    const Case cases[] = {
        {false, false, std::nullopt},
        {true, false, u"您已解散会议"_s},
        {true, true, u"主持人已解散会议"_s},
    };
    vt::ScreensHarness h(*service, signedIn());
    for (const Case &c : cases) {
        // Leaves the previous case's page first; otherwise the route would already be the ended
        // one and openEnded could return before the new page is up.
        h.router().go(u"/"_s);
        openEnded(h, MeetingEndedRouteArgs{125, 1, u"800000001"_s, u"周会"_s, c.forEveryone, c.byHost});
        EXPECT_EQ(text(h, u"meetingEndedHeadline"_s), u"会议已结束"_s);
        EXPECT_EQ(text(h, u"meetingEndedTitle"_s), u"周会"_s);
        // 125 seconds are 2 × 60 + 5, shown as 2 minutes 5 seconds.
        EXPECT_EQ(text(h, u"meetingEndedDuration"_s), u"2 分 5 秒"_s);
        EXPECT_EQ(h.find<design::SelectableText>(u"meetingEndedNumber"_s)->text(), u"800000001"_s);
        EXPECT_EQ(shown(h, u"meetingEndedReason"_s), c.line.has_value());
        if (c.line) {
            EXPECT_EQ(text(h, u"meetingEndedReason"_s), *c.line);
        }
        EXPECT_TRUE(h.find(u"meetingEndedRejoin"_s)->isEnabled());
    }
}

TEST_F(MeetingEndedPageTest, CopyPutsTheInvitationWithoutPolicyOrPasswordOnTheClipboard)
{
    vt::ScreensHarness h(*service, signedIn());
    openEnded(h, MeetingEndedRouteArgs{60, 1, u"800000001"_s, u"周会"_s, true, false});
    // Empties the clipboard so that text left by an earlier test cannot pass the check.
    QGuiApplication::clipboard()->clear();
    const qsizetype before = h.notices.size();
    h.click(h.find<QAbstractButton>(u"meetingEndedCopy"_s));
    // Read right after the click, so the copy has to happen before the click returns. The host
    // comes from the environment settings, the number goes in the path and the room id in rid.
    EXPECT_EQ(QGuiApplication::clipboard()->text(),
              u"主题：周会\n会议号：800000001\n链接：https://"_s + env::meetingInviteHost() + u"/j/800000001?rid=1"_s);
    ASSERT_TRUE(h.waitForNotice(before));
    EXPECT_EQ(h.lastNotice(), u"会议信息已复制"_s);
    EXPECT_EQ(h.find(u"meetingEndedCopy"_s)->toolTip(), u"复制会议信息"_s);
}

TEST_F(MeetingEndedPageTest, AnEmptyNumberShowsAndCopiesTheRoomIdAndRejoinPassesNoNumber)
{
    vt::ScreensHarness h(*service, signedIn({kEnglish}));
    // Number and title are both empty: the room id 42 stands in for the number, and a default
    // title in the client's language for the title.
    openEnded(h, MeetingEndedRouteArgs{5, 42, QString(), QString(), false, false});
    EXPECT_EQ(h.find<design::SelectableText>(u"meetingEndedNumber"_s)->text(), u"42"_s);
    EXPECT_EQ(text(h, u"meetingEndedTitle"_s), u"Velmora room"_s);
    h.click(h.find<QAbstractButton>(u"meetingEndedCopy"_s));
    EXPECT_EQ(QGuiApplication::clipboard()->text(),
              u"Topic: Velmora room\nMeeting ID: 42\nLink: https://"_s + env::meetingInviteHost() + u"/j/42?rid=42"_s);

    h.click(h.find<QAbstractButton>(u"meetingEndedRejoin"_s));
    ASSERT_TRUE(h.waitForRoute(u"meetingPrejoin"_s));
    // The code parameter is left out rather than filled with the room id, although 42 is what the
    // page shows and copies.
    EXPECT_EQ(h.location(), u"/meeting/prejoin?roomId=42&mode=video&t=Velmora+room"_s);
    EXPECT_EQ(h.router().depth(), 3) << "the ended page stays under the pre-join";
}

TEST_F(MeetingEndedPageTest, RejoinAfterAnAudioMeetingOpensThePrejoinInVideo)
{
    vt::ScreensHarness h(*service, signedIn());
    // The record has no field for the kind of meeting, so rejoining asks for video whatever the
    // meeting was.
    openEnded(h, MeetingEndedRouteArgs{5, 1, u"800000001"_s, u"周会"_s, false, false});
    h.click(h.find<QAbstractButton>(u"meetingEndedRejoin"_s));
    ASSERT_TRUE(h.waitForRoute(u"meetingPrejoin"_s));
    // The t value is 周会 as percent-encoded UTF-8, three bytes for each character. This time the
    // number is known, so code is added.
    EXPECT_EQ(h.location(), u"/meeting/prejoin?roomId=1&mode=video&t=%E5%91%A8%E4%BC%9A&code=800000001"_s);
    // Everything the pre-join needs is in the location; nothing travels beside it as an extra.
    EXPECT_FALSE(h.router().current().match.extra.has_value());
}

TEST_F(MeetingEndedPageTest, ThePageInBothLanguagesPictures)
{
    for (const char *language : {"zh", "en"}) {
        const bool zh = language == std::string_view("zh");
        vt::ScreensHarness h(*service, signedIn({l10n::AppLocale::parse(zh ? u"zh-CN"_s : u"en-US"_s)}));
        // 1925 seconds are 32 × 60 + 5, the 32 minutes 5 seconds expected below.
        openEnded(h, MeetingEndedRouteArgs{1925, 1, u"800000001"_s, zh ? u"产品周会"_s : u"Product weekly"_s, true, true});
        EXPECT_EQ(text(h, u"meetingEndedHeadline"_s), zh ? u"会议已结束"_s : u"Meeting ended"_s);
        EXPECT_EQ(text(h, u"meetingEndedReason"_s), zh ? u"主持人已解散会议"_s : u"The host has ended this meeting"_s);
        EXPECT_EQ(text(h, u"meetingEndedDuration"_s), zh ? u"32 分 5 秒"_s : u"32 min 5 sec"_s);
        EXPECT_EQ(h.find<QAbstractButton>(u"meetingEndedHall"_s)->text(), zh ? u"返回会议大厅"_s : u"Meeting hall"_s);
        // Clicked before the picture is taken, so that it shows a page with a rating chosen.
        h.click(h.find<QAbstractButton>(u"meetingEndedStar4"_s));
        saveScreenshot(h, u"meeting-ended-%1.png"_s.arg(QString::fromLatin1(language)));
    }
}

TEST_F(MeetingEndedPageTest, WithoutARecordThePageShowsTheDefaults)
{
    vt::ScreensHarness h(*service, signedIn());
    // The braces make an empty std::any, which is a route opened without its record.
    openEnded(h, {});
    EXPECT_EQ(text(h, u"meetingEndedDuration"_s), u"0 分 0 秒"_s);
    EXPECT_EQ(h.find<design::SelectableText>(u"meetingEndedNumber"_s)->text(), u"-"_s);
    EXPECT_EQ(text(h, u"meetingEndedTitle"_s), u"Velmora 会议"_s);
    EXPECT_FALSE(shown(h, u"meetingEndedReason"_s));
    // Without a record there is no room to go back to, so rejoin is disabled rather than opening a
    // pre-join for nothing.
    EXPECT_FALSE(h.find(u"meetingEndedRejoin"_s)->isEnabled());
}

TEST_F(MeetingEndedPageTest, TheRatingIsADemonstration)
{
    vt::ScreensHarness h(*service, signedIn({kEnglish}));
    MeetingEndedPage *page = openEnded(h, MeetingEndedRouteArgs{5, 1, u"800000001"_s, u"Weekly"_s, false, false});
    ASSERT_NE(page, nullptr);
    // The second round clicks the same star again: the rating has to stay 3 instead of being
    // switched off, and the notice has to appear once more.
    for (int round = 0; round < 2; ++round) {
        const qsizetype before = h.notices.size();
        h.click(h.find<QAbstractButton>(u"meetingEndedStar3"_s));
        ASSERT_TRUE(h.waitForNotice(before));
        EXPECT_EQ(h.lastNotice(), u"Rate this meeting (demo)"_s);
        EXPECT_EQ(page->rating(), 3);
    }
    EXPECT_EQ(h.find(u"meetingEndedStar2"_s)->toolTip(), u"2"_s);
}

TEST_F(MeetingEndedPageTest, TheWaysBackReplaceTheStack)
{
    vt::ScreensHarness h(*service, signedIn());
    openEnded(h, MeetingEndedRouteArgs{5, 1, u"800000001"_s, u"周会"_s, false, false});
    h.click(h.find<QAbstractButton>(u"meetingEndedHall"_s));
    ASSERT_TRUE(h.waitForRoute(u"meetingHub"_s));
    // The ended page was pushed above home, so a depth of 1 shows that the hub replaced the whole
    // stack.
    EXPECT_EQ(h.router().depth(), 1);
    // This time the page is pushed above the hub, and the home button must clear that stack as
    // well.
    openEnded(h, MeetingEndedRouteArgs{5, 1, u"800000001"_s, u"周会"_s, false, false});
    h.click(h.find<QAbstractButton>(u"meetingEndedHome"_s));
    ASSERT_TRUE(h.waitForRoute(u"home"_s));
    EXPECT_EQ(h.router().depth(), 1);
}

} // namespace
} // namespace velmora::meeting
