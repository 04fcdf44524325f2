// The meeting hub, the start options sheet, the scheduling page and the history in the whole client
// against the local test service, signed in as alice: the exact room requests of a quick voice meeting
// and the personal room, the invite-only refusal and the user lookup with no, one and several matches,
// the join sheet's typed and clipboard paths, the scheduled start under Asia/Shanghai with its switches
// and a double click, and the history's filters, search, taps and failed load.

#include "meeting_lobby_fixture.h"
#include "scoped_time_zone.h"

#include "features/meeting/lobby/meeting_history_page.h"
#include "features/meeting/lobby/meeting_schedule_page.h"
#include "features/meeting/screens/meeting_share_to_im_sheet.h"

#include "core/env/app_env.h"
#include "core/navigation/route_args/meeting_route_args.h"
#include "design_system/components/filter_button_row.h"
#include "design_system/components/selectable_text.h"
#include "design_system/components/selection_controls.h"
#include "design_system/components/theme_button.h"
#include "features/auth/application/auth_profile.h"
#include "screen_kit/tile.h"

#include <QClipboard>
#include <QJsonArray>
#include <QRegularExpression>
#include <QTimeZone>


using namespace Qt::StringLiterals;
namespace vt = velmora::testing;

namespace velmora::meeting {
namespace {

// The top-level keys of a flat JSON object as written, in their order.
QStringList keysInOrder(const QByteArray &json)
{
    // The order has to be read from the raw bytes: a parsed QJsonObject gives its keys back
    // sorted, not as they were sent.
    QStringList keys;
    // A quoted name counts only when a colon follows, so string values, which a comma or a brace
    // follows, are left out. The keys of a nested object would be listed too, which is why the
    // object must be flat.
    static const QRegularExpression key(u"\"([a-z_]+)\"\\s*:"_s);
    for (const QRegularExpressionMatch &match : key.globalMatch(QString::fromUtf8(json)))
        keys.append(match.captured(1));
    return keys;
}

// Drives the hub, its sheets and the scheduling page by object name, then compares the requests
// the service recorded with what the user chose. The helpers are static and take the harness,
// because each test builds its own client after it has prepared the service.
class MeetingHubPagesTest : public MeetingLobbyFixture
{
protected:
    // The tests that count rooms clear the recorded requests just before the action, so the list
    // holds the rooms made by that action alone.
    static QList<vt::RecordedRequest> creates() { return sent("POST", u"/meeting/rooms"_s); }

    // An ASSERT here ends this helper only, not the test that called it, and it needs the helper
    // to return void.
    static void openHub(vt::ScreensHarness &h)
    {
        openAt(h, u"/meeting"_s);
        ASSERT_TRUE(h.waitForRoute(u"meetingHub"_s));
    }

    // Taps a segment of a segmented control.
    static void chooseSegment(design::SegmentedButton *control, int index)
    {
        ASSERT_NE(control, nullptr);
        // The click must land within the rectangle of that one segment, so its centre is used. In
        // the invite policy control, 0 is the meeting with a password and 1 is invite-only.
        QTest::mouseClick(control, Qt::LeftButton, {}, control->segmentRect(index).center());
    }

    // The start options sheet, opened from the hub's quick meeting in `mode` ("meetingQuickVideo" or
    // "meetingQuickVoice").
    static QWidget *startOptionsFromQuick(vt::ScreensHarness &h, const QString &row)
    {
        // Two sheets follow each other: the quick sheet offers the mode, and the tapped row leads
        // to the start options. A null result means that one of them did not open, so callers
        // assert on it before they use the sheet.
        h.click(h.find(u"meetingHubQuick"_s));
        QWidget *quick = waitForModal(h, u"meetingQuickSheet"_s);
        if (!quick)
            return nullptr;
        h.click(inModal(quick, row));
        return waitForModal(h, u"meetingStartOptionsSheet"_s);
    }
};

TEST_F(MeetingHubPagesTest, AQuickVoiceMeetingSendsItsBodyInOrderAndOpensThePrejoinInAudio)
{
    vt::ScreensHarness h(*service, signedIn());
    openHub(h);
    // Cleared once the hub is open, so what its opening requested does not count.
    vt::waitFor(service->clearRequests());
    QWidget *sheet = startOptionsFromQuick(h, u"meetingQuickVoice"_s);
    ASSERT_NE(sheet, nullptr);
    saveScreenshot(h, u"meeting-start-options-zh.png"_s);
    h.click(inModal(sheet, u"meetingStartOptionsStart"_s));
    ASSERT_TRUE(h.waitForRoute(u"meetingPrejoin"_s)) << h.routeName().toStdString();

    const QList<vt::RecordedRequest> made = creates();
    ASSERT_EQ(made.size(), 1);
    // The whole list is compared, so an added, missing or moved key fails the test, even when the
    // values below are right.
    EXPECT_EQ(keysInOrder(made[0].body),
              (QStringList{u"topic"_s, u"mode"_s, u"personal"_s, u"waiting_room"_s, u"mute_on_join"_s,
                           u"scheduled_start_at"_s, u"duration_minutes"_s, u"join_policy"_s, u"password"_s}));
    const QJsonObject body = bodyOf(made[0]);
    EXPECT_EQ(body.value(u"topic"_s), u"Velmora 会议"_s);
    EXPECT_EQ(body.value(u"mode"_s), u"audio"_s);
    // A missing key reads as undefined, which equals neither false nor 0. These comparisons
    // therefore also prove that the key was sent, with the right JSON type.
    EXPECT_EQ(body.value(u"personal"_s), false);
    EXPECT_EQ(body.value(u"waiting_room"_s), true);
    EXPECT_EQ(body.value(u"mute_on_join"_s), false);
    EXPECT_EQ(body.value(u"scheduled_start_at"_s), 0);
    EXPECT_EQ(body.value(u"duration_minutes"_s), 0);
    EXPECT_EQ(body.value(u"join_policy"_s), u"public_password"_s);
    const QString password = body.value(u"password"_s).toString();
    // The password is generated, so only its form can be checked here: six digits and nothing
    // else. The value itself is compared with the one handed to the pre-join below.
    EXPECT_TRUE(QRegularExpression(u"^[0-9]{6}$"_s).match(password).hasMatch()) << password.toStdString();

    // The topic is form-encoded: the space becomes a plus and the two Chinese characters become
    // three UTF-8 bytes each. The password is not part of the location; it travels in the route's
    // extra.
    EXPECT_EQ(h.location(), u"/meeting/prejoin?roomId=1&mode=audio&t=Velmora+%E4%BC%9A%E8%AE%AE&code=800000001"_s);
    // Given a pointer, any_cast returns null instead of throwing when the extra is empty or of
    // another type, so the assertion below reports it.
    const auto *extra = std::any_cast<MeetingPrejoinExtra>(&h.router().current().match.extra);
    ASSERT_NE(extra, nullptr);
    EXPECT_EQ(extra->hostKnownPassword, password);
}

TEST_F(MeetingHubPagesTest, ThePersonalRoomIsAPersonalVideoRoom)
{
    // In English, so the topic sent is the translated "Personal room" and appears in the location
    // with a plus for its blank.
    vt::ScreensHarness h(*service, signedIn({english()}));
    openHub(h);
    vt::waitFor(service->clearRequests());
    h.click(h.find(u"meetingHubPersonal"_s));
    QWidget *sheet = waitForModal(h, u"meetingStartOptionsSheet"_s);
    ASSERT_NE(sheet, nullptr);
    h.click(inModal(sheet, u"meetingStartOptionsStart"_s));
    ASSERT_TRUE(h.waitForRoute(u"meetingPrejoin"_s));
    const QList<vt::RecordedRequest> made = creates();
    ASSERT_EQ(made.size(), 1);
    const QJsonObject body = bodyOf(made[0]);
    EXPECT_EQ(body.value(u"topic"_s), u"Personal room"_s);
    EXPECT_EQ(body.value(u"mode"_s), u"video"_s);
    EXPECT_EQ(body.value(u"personal"_s), true);
    EXPECT_TRUE(h.location().startsWith(u"/meeting/prejoin?roomId=1&mode=video&t=Personal+room"_s)) << h.location().toStdString();
}

TEST_F(MeetingHubPagesTest, ThePersonalRoomKeepsItsPasswordAndThePrejoinShowsThatOne)
{
    vt::ScreensHarness h(*service, signedIn());
    openHub(h);
    QStringList shown;
    // Both rounds go through the same steps. The requests are cleared in each, so exactly one
    // create request is expected per round, although both lead to the same room.
    for (int round = 0; round < 2; ++round) {
        vt::waitFor(service->clearRequests());
        h.click(h.find(u"meetingHubPersonal"_s));
        QWidget *sheet = waitForModal(h, u"meetingStartOptionsSheet"_s);
        ASSERT_NE(sheet, nullptr);
        h.click(inModal(sheet, u"meetingStartOptionsStart"_s));
        ASSERT_TRUE(h.waitForRoute(u"meetingPrejoin"_s));
        ASSERT_EQ(creates().size(), 1);
        // The ampersand ends the id, so a room 10 or 11 would not pass for room 1.
        EXPECT_TRUE(h.location().startsWith(u"/meeting/prejoin?roomId=1&"_s)) << "one personal room";
        const auto *extra = std::any_cast<MeetingPrejoinExtra>(&h.router().current().match.extra);
        ASSERT_NE(extra, nullptr);
        shown.append(extra->hostKnownPassword);
        // Back to the hub, where the second round starts from the same button.
        h.router().pop();
        ASSERT_TRUE(h.waitForRoute(u"meetingHub"_s));
    }
    // The second request sent a fresh password; the room kept the first, and the pre-join shows it.
    EXPECT_EQ(shown[1], shown[0]);
}

TEST_F(MeetingHubPagesTest, InviteOnlyWithoutInviteesIsRefusedAndCancellingCreatesNoRoom)
{
    vt::ScreensHarness h(*service, signedIn());
    openHub(h);
    vt::waitFor(service->clearRequests());
    QWidget *sheet = startOptionsFromQuick(h, u"meetingQuickVideo"_s);
    ASSERT_NE(sheet, nullptr);
    chooseSegment(inModal<design::SegmentedButton>(sheet, u"meetingInvitePolicy"_s), 1);
    // The lookup field is hidden until invite-only is chosen, so its appearance shows that the
    // segment click took effect.
    ASSERT_TRUE(QTest::qWaitFor([&] { return inModal(sheet, u"meetingInviteLookupField"_s)->isVisibleTo(sheet); }, 2000));
    // The count is taken before the click, so a notice that was already there cannot pass for the
    // answer to this one. The other notice checks follow the same order.
    const qsizetype before = h.notices.size();
    h.click(inModal(sheet, u"meetingStartOptionsStart"_s));
    ASSERT_TRUE(h.waitForNotice(before));
    EXPECT_EQ(h.lastNotice(), u"选择「仅限邀请」时至少添加一名受邀用户"_s);
    // The refusal leaves the sheet on top, so the user can add someone and start again.
    EXPECT_EQ(h.app()->modalHost()->topContent(), sheet);
    h.click(inModal(sheet, u"meetingStartOptionsCancel"_s));
    ASSERT_TRUE(QTest::qWaitFor([&] { return h.app()->modalHost()->count() == 0; }, 3000));
    // The absence of a request cannot be waited for. The client is left to settle first, so that a
    // create request sent on cancelling would have been recorded by the check below.
    h.settle();
    EXPECT_TRUE(creates().isEmpty());
    EXPECT_EQ(h.routeName(), u"meetingHub"_s);
}

TEST_F(MeetingHubPagesTest, TheLookupAddsOneMatchOffersSeveralAndSaysWhenThereIsNone)
{
    vt::ScreensHarness h(*service, signedIn());
    openHub(h);
    QWidget *sheet = startOptionsFromQuick(h, u"meetingQuickVideo"_s);
    ASSERT_NE(sheet, nullptr);
    chooseSegment(inModal<design::SegmentedButton>(sheet, u"meetingInvitePolicy"_s), 1);
    auto *field = inModal<QLineEdit>(sheet, u"meetingInviteLookupField"_s);
    ASSERT_NE(field, nullptr);
    QWidget *search = inModal(sheet, u"meetingInviteLookupButton"_s);

    // One character sends nothing.
    vt::waitFor(service->clearRequests());
    // With its blanks the text has three characters, without them one. That nothing is sent shows
    // that the length is taken after trimming.
    h.type(field, u" b "_s);
    h.click(search);
    h.settle();
    EXPECT_TRUE(sent("GET", u"/meeting/users/lookup"_s).isEmpty());

    // No match.
    qsizetype before = h.notices.size();
    h.type(field, u"nobody-here"_s);
    h.click(search);
    ASSERT_TRUE(h.waitForNotice(before));
    EXPECT_EQ(h.lastNotice(), u"未找到用户"_s);
    // The text stays after a failed lookup, so it can be corrected; only an added match clears the
    // field.
    EXPECT_EQ(field->text(), u"nobody-here"_s);

    // One match: added at once, the field cleared.
    h.type(field, u"bob"_s);
    h.click(search);
    // Chips carry the user id in their name; 1002 is bob.
    ASSERT_TRUE(QTest::qWaitFor([&] { return sheet->findChild<QWidget *>(u"meetingInviteChip1002"_s); }, 5000));
    EXPECT_EQ(field->text(), QString());

    // Several: chosen in a sheet.
    h.type(field, u"ra"_s);
    h.click(search);
    QWidget *choices = waitForModal(h, u"imActionSheet"_s);
    ASSERT_NE(choices, nullptr);
    h.click(inModal(choices, u"sheetEntry:Grace Wu"_s));
    ASSERT_TRUE(QTest::qWaitFor([&] { return sheet->findChild<QWidget *>(u"meetingInviteChip1007"_s); }, 5000));
    // Only the entry picked in the sheet becomes a chip. The lookup must not add the other user as
    // well.
    EXPECT_EQ(sheet->findChild<QWidget *>(u"meetingInviteChip1006"_s), nullptr);

    // A ticked friend and a deleted chip.
    auto *carol = inModal<QAbstractButton>(sheet, u"meetingInviteFriend1003"_s);
    ASSERT_NE(carol, nullptr);
    // Ticking a friend adds the same kind of chip as a lookup does, and removing the chip has to
    // clear the tick again: both show one selection.
    h.click(carol);
    ASSERT_TRUE(QTest::qWaitFor([&] { return sheet->findChild<QWidget *>(u"meetingInviteChip1003"_s); }, 2000));
    h.click(inModal(sheet, u"meetingInviteChipRemove1003"_s));
    // The box is looked up again at each poll, so the check does not rely on the earlier pointer
    // outliving a rebuild of the sheet.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        auto *box = sheet->findChild<QAbstractButton *>(u"meetingInviteFriend1003"_s);
        return !sheet->findChild<QWidget *>(u"meetingInviteChip1003"_s) && box && !box->isChecked();
    }, 2000));

    // Start carries the invitees, ascending.
    vt::waitFor(service->clearRequests());
    h.click(inModal(sheet, u"meetingStartOptionsStart"_s));
    ASSERT_TRUE(h.waitForRoute(u"meetingPrejoin"_s));
    const QList<vt::RecordedRequest> made = creates();
    ASSERT_EQ(made.size(), 1);
    EXPECT_EQ(bodyOf(made[0]).value(u"join_policy"_s), u"invite_only"_s);
    // Carol, 1003, was ticked and removed again, so she is not in the list. QJsonArray compares
    // element by element, so the order counts as well.
    EXPECT_EQ(bodyOf(made[0]).value(u"invite_user_ids"_s), (QJsonArray{1002, 1007}));
}

TEST_F(MeetingHubPagesTest, TheJoinSheetTakesATypedNumber)
{
    // A room without a password, so the number alone is enough to reach the in-meeting page.
    const MeetingRoom room = createRoom(vt::kBob, std::nullopt);
    vt::ScreensHarness h(*service, signedIn());
    openHub(h);
    saveScreenshot(h, u"meeting-hub-zh.png"_s);

    // Join on an empty field: the message; the done key on an empty field: nothing.
    h.click(h.find(u"meetingHubJoin"_s));
    QWidget *sheet = waitForModal(h, u"meetingJoinSheet"_s);
    ASSERT_NE(sheet, nullptr);
    qsizetype before = h.notices.size();
    h.click(inModal(sheet, u"meetingJoinSheetJoin"_s));
    ASSERT_TRUE(h.waitForNotice(before));
    EXPECT_EQ(h.lastNotice(), u"请输入 9 位数字会议号"_s);
    // Join closed the sheet although the number was refused, so each attempt opens it again from
    // the hub and takes the new sheet's pointer.
    h.click(h.find(u"meetingHubJoin"_s));
    sheet = waitForModal(h, u"meetingJoinSheet"_s);
    before = h.notices.size();
    QTest::keyClick(inModal(sheet, u"meetingJoinSheetField"_s), Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return h.app()->modalHost()->count() == 0; }, 3000));
    // No notice is expected, so there is none to wait for. The count is compared only after
    // earlier requests are through.
    h.afterEarlierRequests();
    EXPECT_EQ(h.notices.size(), before);

    // Eight digits: refused without a lookup.
    vt::waitFor(service->clearRequests());
    h.click(h.find(u"meetingHubJoin"_s));
    sheet = waitForModal(h, u"meetingJoinSheet"_s);
    // One digit short of a meeting number. The message is the same as for an empty field, and the
    // check happens in the client: the service sees no lookup.
    h.type(inModal<QLineEdit>(sheet, u"meetingJoinSheetField"_s), u"80000000"_s);
    before = h.notices.size();
    h.click(inModal(sheet, u"meetingJoinSheetJoin"_s));
    ASSERT_TRUE(h.waitForNotice(before));
    EXPECT_EQ(h.lastNotice(), u"请输入 9 位数字会议号"_s);
    EXPECT_TRUE(sent("GET", u"/meeting/rooms/lookup"_s).isEmpty());

    // Nine digits with blanks around: joined.
    h.click(h.find(u"meetingHubJoin"_s));
    sheet = waitForModal(h, u"meetingJoinSheet"_s);
    // The blanks around the code are dropped before the digits are counted, or twelve characters
    // would be refused. The return key joins just as the button does.
    h.type(inModal<QLineEdit>(sheet, u"meetingJoinSheetField"_s), u"  "_s + room.roomCode + u" "_s);
    QTest::keyClick(inModal(sheet, u"meetingJoinSheetField"_s), Qt::Key_Return);
    ASSERT_TRUE(h.waitForRoute(u"meetingInCall"_s));
    EXPECT_EQ(h.router().depth(), 3) << "the in-meeting page is pushed over the hub";
}

TEST_F(MeetingHubPagesTest, TheClipboardPaths)
{
    // Two rooms for two paths: the one with a password is joined by an invitation text that
    // carries it, the open one by its bare number.
    const MeetingRoom room = createRoom(vt::kBob, u"123456"_s);
    const MeetingRoom open = createRoom(vt::kBob, std::nullopt);
    QClipboard *clipboard = QGuiApplication::clipboard();
    vt::ScreensHarness h(*service, signedIn());
    openHub(h);
    // The text is put on the clipboard before the sheet opens, and nothing is typed into the
    // field, so the outcome depends on the clipboard alone.
    const auto joinFromClipboard = [&](const QString &text) {
        clipboard->setText(text);
        h.click(h.find(u"meetingHubJoin"_s));
        QWidget *sheet = waitForModal(h, u"meetingJoinSheet"_s);
        ASSERT_NE(sheet, nullptr);
        h.click(inModal(sheet, u"meetingJoinSheetFromClipboard"_s));
    };

    // Paste: an empty clipboard keeps the sheet and its field; a text fills the field.
    clipboard->clear();
    h.click(h.find(u"meetingHubJoin"_s));
    QWidget *sheet = waitForModal(h, u"meetingJoinSheet"_s);
    auto *field = inModal<QLineEdit>(sheet, u"meetingJoinSheetField"_s);
    // Some text is typed first, so that the failed paste can be seen to leave it alone.
    h.type(field, u"12"_s);
    qsizetype before = h.notices.size();
    h.click(inModal(sheet, u"meetingJoinSheetPaste"_s));
    ASSERT_TRUE(h.waitForNotice(before));
    EXPECT_EQ(h.lastNotice(), u"剪贴板为空"_s);
    EXPECT_EQ(field->text(), u"12"_s);
    EXPECT_EQ(h.app()->modalHost()->topContent(), sheet);
    clipboard->setText(u" 800000009 "_s);
    h.click(inModal(sheet, u"meetingJoinSheetPaste"_s));
    // The pasted text replaces the "12" and loses its blanks. The cursor stands behind the ninth
    // digit, ready for more typing.
    EXPECT_EQ(field->text(), u"800000009"_s);
    EXPECT_EQ(field->cursorPosition(), 9);
    h.click(inModal(sheet, u"meetingJoinSheetCancel"_s));
    ASSERT_TRUE(QTest::qWaitFor([&] { return h.app()->modalHost()->count() == 0; }, 3000));

    // Neither a link nor a number.
    before = h.notices.size();
    // The code is valid but a word follows it. A number has to be the whole text; it is not picked
    // out of a sentence.
    joinFromClipboard(room.roomCode + u" please"_s);
    ASSERT_TRUE(h.waitForNotice(before));
    EXPECT_EQ(h.lastNotice(), u"仅支持 9 位数字会议号，或剪贴板中的完整邀请链接"_s);

    // An invitation with its password: the invite landing, then the meeting without a dialog.
    joinFromClipboard(u"主题：周会\n会议号："_s + room.roomCode + u"\n链接：https://"_s + env::meetingInviteHost()
                      + u"/j/"_s + room.roomCode + u"?rid=%1\n会议密码：123456"_s.arg(room.id));
    ASSERT_TRUE(h.waitForRoute(u"meetingInCall"_s));
    // The password was read from the invitation's last line and is the only key of the join
    // request. The last request is taken, as it is the one this path sent.
    EXPECT_EQ(bodyOf(sent("POST", u"/join"_s).constLast()), (QJsonObject{{u"password"_s, u"123456"_s}}));

    // Nine digits alone: the number join.
    h.router().pop();
    ASSERT_TRUE(h.waitForRoute(u"meetingHub"_s));
    joinFromClipboard(u"  "_s + open.roomCode + u"\n"_s);
    ASSERT_TRUE(h.waitForRoute(u"meetingInCall"_s));
    // Both rooms belong to bob, so the id is checked to be sure that the number led to the open
    // one.
    EXPECT_EQ(h.router().current().match.pathParam(u"roomId"_s), QString::number(open.id));
}

TEST_F(MeetingHubPagesTest, TheScheduleSendsTheLocalStartOnceForADoubleClick)
{
    // Set before the client starts, so the form works out its day and time in this zone from the
    // beginning.
    ScopedTimeZone shanghai("Asia/Shanghai");
    vt::ServiceRule slow;
    slow.path = u"/meeting/rooms"_s;
    slow.method = "POST";
    // The delay holds the first request open while the second click arrives. With an instant
    // answer the dialog could already cover the form, and the double click would prove nothing.
    slow.delay = std::chrono::milliseconds(300);
    vt::waitFor(service->addRule(slow));
    vt::ScreensHarness h(*service, signedIn());
    openAt(h, u"/meeting/schedule"_s);
    ASSERT_TRUE(h.waitForRoute(u"meetingSchedule"_s));
    auto *page = h.pageAs<MeetingSchedulePage>();
    ASSERT_NE(page, nullptr);
    saveScreenshot(h, u"meeting-schedule-zh.png"_s);
    // This turns the password off. The field disappears, and the request, the dialog and the
    // pre-join below must all go without one.
    h.click(h.find(u"meetingScheduleRequirePassword"_s));
    EXPECT_FALSE(h.find(u"meetingSchedulePassword"_s)->isVisibleTo(page));
    vt::waitFor(service->clearRequests());

    QWidget *generate = h.find(u"meetingScheduleGenerate"_s);
    h.click(generate);
    h.click(generate);
    QWidget *dialog = waitForModal(h, u"meetingScheduleCreated"_s);
    ASSERT_NE(dialog, nullptr);
    const QList<vt::RecordedRequest> made = creates();
    ASSERT_EQ(made.size(), 1) << "one room for a double click";
    const QJsonObject body = bodyOf(made[0]);
    // The day the form shows, at the 10:00 it starts with.
    const QDate day = QDate::fromString(h.find<kit::Tile>(u"meetingScheduleDate"_s)->subtitle(), Qt::ISODate);
    ASSERT_TRUE(day.isValid());
    // 10:00 in Shanghai is 02:00 UTC. A start sent as if the form were in UTC would be 28800
    // seconds too late and fail the comparison.
    const QDateTime start(day, QTime(10, 0), QTimeZone("Asia/Shanghai"));
    EXPECT_EQ(body.value(u"scheduled_start_at"_s).toInteger(), start.toSecsSinceEpoch());
    // The key must be absent; an empty password would fail here too.
    EXPECT_FALSE(body.contains(u"password"_s));
    EXPECT_EQ(body.value(u"topic"_s), u"Velmora 会议"_s);
    EXPECT_EQ(body.value(u"duration_minutes"_s), 60);
    EXPECT_EQ(body.value(u"waiting_room"_s), true);
    EXPECT_EQ(body.value(u"mute_on_join"_s), true);
    EXPECT_EQ(body.value(u"allow_member_share"_s), true);
    EXPECT_EQ(body.value(u"mode"_s), u"video"_s);
    // The dialog does not create the password line at all, rather than leaving it empty.
    EXPECT_EQ(dialog->findChild<QWidget *>(u"meetingScheduleCreatedPassword"_s), nullptr);
    EXPECT_EQ(inModal<design::SelectableText>(dialog, u"meetingScheduleCreatedLink"_s)->text(),
              u"https://"_s + env::meetingInviteHost() + u"/j/800000001?rid=1"_s);

    // The pre-join in place of the form, without a password.
    h.click(inModal(dialog, u"meetingScheduleCreatedOpen"_s));
    ASSERT_TRUE(h.waitForRoute(u"meetingPrejoin"_s));
    EXPECT_EQ(h.location(), u"/meeting/prejoin?roomId=1&mode=video&t=Velmora+%E4%BC%9A%E8%AE%AE&code=800000001"_s);
    EXPECT_FALSE(h.router().current().match.extra.has_value());
    // The form was opened at depth 2, so the same depth here means it was replaced. Had the
    // pre-join been pushed over it, the depth would be 3.
    EXPECT_EQ(h.router().depth(), 2);
}

TEST_F(MeetingHubPagesTest, TheScheduleChecksInviteesBeforeThePassword)
{
    vt::ScreensHarness h(*service, signedIn({english()}));
    openAt(h, u"/meeting/schedule"_s);
    ASSERT_TRUE(h.waitForRoute(u"meetingSchedule"_s));
    auto *password = h.find<QLineEdit>(u"meetingSchedulePassword"_s);
    // The form starts with a generated six-digit password, so it can be sent without typing one.
    EXPECT_TRUE(QRegularExpression(u"^[0-9]{6}$"_s).match(password->text()).hasMatch());
    h.type(password, u"1234567"_s);
    EXPECT_EQ(password->text(), u"123456"_s) << "at most six characters";
    // Three digits are too few, and the next line also asks for invitees that are not there. With
    // both problems present at once, the first notice shows which check comes first.
    h.type(password, u"123"_s);
    chooseSegment(h.find<design::SegmentedButton>(u"meetingInvitePolicy"_s), 1);
    vt::waitFor(service->clearRequests());
    qsizetype before = h.notices.size();
    h.click(h.find(u"meetingScheduleGenerate"_s));
    ASSERT_TRUE(h.waitForNotice(before));
    EXPECT_EQ(h.lastNotice(), u"Invite-only meetings need at least one invited user"_s);
    // Back to the meeting with a password, which leaves the short password as the only problem.
    chooseSegment(h.find<design::SegmentedButton>(u"meetingInvitePolicy"_s), 0);
    before = h.notices.size();
    h.click(h.find(u"meetingScheduleGenerate"_s));
    ASSERT_TRUE(h.waitForNotice(before));
    EXPECT_EQ(h.lastNotice(), u"Password must be 4–6 digits"_s);
    // Neither refusal reached the service. This has to be checked before the next click, which
    // does create a room.
    EXPECT_TRUE(creates().isEmpty());

    // A password sent and shown; Close leaves the form.
    h.type(password, u"4321"_s);
    h.click(h.find(u"meetingScheduleGenerate"_s));
    QWidget *dialog = waitForModal(h, u"meetingScheduleCreated"_s);
    ASSERT_NE(dialog, nullptr);
    // The dialog shows only after the room was made, so the request is certain to be recorded by
    // now.
    EXPECT_EQ(bodyOf(creates().constFirst()).value(u"password"_s), u"4321"_s);
    EXPECT_EQ(inModal<design::SelectableText>(dialog, u"meetingScheduleCreatedPassword"_s)->text(), u"4321"_s);
    h.click(inModal(dialog, u"meetingScheduleCreatedClose"_s));
    ASSERT_TRUE(h.waitForRoute(u"home"_s));
}

TEST_F(MeetingHubPagesTest, TheScheduledInvitationIsSentIntoTheChosenChat)
{
    vt::ScreensHarness h(*service, signedIn());
    openAt(h, u"/meeting/schedule"_s);
    ASSERT_TRUE(h.waitForRoute(u"meetingSchedule"_s));
    // The blanks around the topic are gone from the message text compared below.
    h.find<QLineEdit>(u"meetingScheduleTopic"_s)->setText(u" 周会 "_s); // keyClicks types ASCII only
    h.type(h.find<QLineEdit>(u"meetingSchedulePassword"_s), u"2468"_s);
    h.click(h.find(u"meetingScheduleGenerate"_s));
    QWidget *dialog = waitForModal(h, u"meetingScheduleCreated"_s);
    ASSERT_NE(dialog, nullptr);
    h.click(inModal(dialog, u"meetingScheduleCreatedShare"_s));
    QWidget *sheet = waitForModal(h, u"meetingShareToImSheet"_s);
    ASSERT_NE(sheet, nullptr);
    QWidget *bobChat = nullptr;
    // The rows may come later than the sheet, so the search is repeated. The assignment inside the
    // condition keeps the row that the last poll found.
    ASSERT_TRUE(QTest::qWaitFor([&] { return (bobChat = sheet->findChild<QWidget *>(u"meetingShareToImRow%1"_s.arg(vt::kAliceBobChat))); }, 5000));
    // Creating the room is over by now, so only what the tap on the chat sends is counted.
    vt::waitFor(service->clearRequests());
    const qsizetype before = h.notices.size();
    h.click(bobChat);
    ASSERT_TRUE(h.waitForNotice(before));
    EXPECT_TRUE(h.lastNotice().startsWith(u"已发送至「"_s)) << h.lastNotice().toStdString();
    const QList<vt::RecordedRequest> posted = sent("POST", u"/im/messages"_s);
    ASSERT_EQ(posted.size(), 1);
    const QJsonObject body = bodyOf(posted[0]);
    EXPECT_EQ(body.value(u"conversation_id"_s), vt::kAliceBobChat);
    EXPECT_EQ(body.value(u"content_type"_s), u"text"_s);
    // One line each for the topic, the way to join, the number, the link and the password, in this
    // order and joined by line breaks.
    EXPECT_EQ(body.value(u"content"_s),
              u"主题：周会\n入会方式：公开会议，需输入会议密码。\n会议号：800000001\n链接：https://"_s + env::meetingInviteHost()
                  + u"/j/800000001?rid=1\n会议密码：2468"_s);
    EXPECT_EQ(h.routeName(), u"meetingSchedule"_s) << "the form stays open";
}

// In English, without policy or password: a refused send says so and posts nothing more; the next one
// is named with straight quotation marks, and its text has the number and link lines alone.
TEST_F(MeetingHubPagesTest, TheShareSheetTellsARefusedSendAndNamesTheChatItSentTo)
{
    vt::ScreensHarness h(*service, signedIn({english()}));
    openAt(h, u"/meeting"_s);
    ASSERT_TRUE(h.waitForRoute(u"meetingHub"_s));
    const auto share = [&]() -> QWidget * {
        // The sheet is started without waiting for it, because the test itself has to tap the row
        // that ends it. The last argument holds blanks only, and the text checked at the end has
        // no line for it, so blanks count as nothing given.
        async::fireAndForget(showMeetingShareToImSheet(h.page(), h.container(), std::nullopt, std::nullopt,
                                                       u"800000009"_s, 9, u"  "_s),
                             "test");
        QWidget *sheet = waitForModal(h, u"meetingShareToImSheet"_s);
        QWidget *row = nullptr;
        // An ASSERT cannot be used in a lambda that returns a value. A failure is recorded here,
        // and the null row then stops the caller at its own assertion.
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return sheet && (row = sheet->findChild<QWidget *>(u"meetingShareToImRow%1"_s.arg(vt::kAliceBobChat))); },
            5000));
        return row;
    };
    vt::ServiceRule refused;
    refused.path = u"/im/messages"_s;
    refused.method = "POST";
    refused.status = 500;
    // The rule answers one request only, so the second send gets through without removing it.
    refused.times = 1;
    vt::waitFor(service->addRule(refused));
    QWidget *row = share();
    ASSERT_NE(row, nullptr);
    qsizetype before = h.notices.size();
    h.click(row);
    ASSERT_TRUE(h.waitForNotice(before));
    EXPECT_TRUE(h.lastNotice().startsWith(u"Send failed: "_s)) << h.lastNotice().toStdString();
    // The sheet is gone even though the send failed, so trying again means opening it anew, as the
    // second call of share does.
    EXPECT_EQ(h.app()->modalHost()->count(), 0) << "the sheet closed at the tap";

    // Drops the refused message, which would otherwise be counted with the second one.
    vt::waitFor(service->clearRequests());
    row = share();
    ASSERT_NE(row, nullptr);
    before = h.notices.size();
    h.click(row);
    ASSERT_TRUE(h.waitForNotice(before));
    // The chat's name is left open but must not be empty; the pattern fixes the quotation marks
    // and that nothing follows them.
    EXPECT_TRUE(QRegularExpression(u"^Sent to \"[^\"]+\"$"_s).match(h.lastNotice()).hasMatch())
        << h.lastNotice().toStdString();
    const QList<vt::RecordedRequest> posted = sent("POST", u"/im/messages"_s);
    ASSERT_EQ(posted.size(), 1);
    EXPECT_EQ(bodyOf(posted[0]).value(u"content"_s),
              u"Meeting ID: 800000009\nLink: https://"_s + env::meetingInviteHost() + u"/j/800000009?rid=9"_s);
}

// The history tests prepare rooms directly through the repositories of alice and bob, then open
// the page as alice and compare the ids of the visible rows. They rely on rooms being numbered
// from 1 in the order they were created.
class MeetingHistoryPageTest : public MeetingHubPagesTest
{
protected:
    // Alice hosts "Weekly Sync" and a room without a topic; bob hosts "产品周会", which alice joined.
    void seedRooms()
    {
        // The order decides the ids that the tests use: 1 is "Weekly Sync" in audio, 2 the room
        // without a topic, 3 bob's.
        const MeetingRepository alice = repositoryOf(vt::kAlice);
        vt::waitFor(alice.createRoom({}, u"public_password"_s, u"audio"_s, std::nullopt, u"Weekly Sync"_s, false));
        vt::waitFor(alice.createRoom({}, u"public_password"_s, u"video"_s, std::nullopt, QString(), false));
        const MeetingRoom bobs = vt::waitFor(
            repositoryOf(vt::kBob).createRoom({}, u"public_password"_s, u"video"_s, std::nullopt, u"产品周会"_s, false));
        // Without joining, alice would have no part in bob's room, and it would not belong in her
        // history.
        vt::waitFor(alice.joinRoom(bobs.id, std::nullopt));
    }

    static QStringList shownRooms(vt::ScreensHarness &h)
    {
        QStringList names;
        for (QWidget *card : h.page()->findChildren<QWidget *>(QRegularExpression(u"^meetingHistoryRoom\\d+$"_s))) {
            // Rows that a filter hid may still exist as widgets, so only visible ones count. The
            // 18 characters cut off are "meetingHistoryRoom", which leaves the id.
            if (card->isVisibleTo(h.page()))
                names.append(card->objectName().mid(18));
        }
        // Sorted as text, so the comparison does not depend on the order of the rows on the page.
        // An id 10 would come before 2, and an expected list must be written that way.
        names.sort();
        return names;
    }

    static QStringList waitForRooms(vt::ScreensHarness &h, const QStringList &expected)
    {
        // The result of the wait is not used. After a timeout the caller compares the list that is
        // really shown, so the failure prints it.
        [[maybe_unused]] const bool shown = QTest::qWaitFor([&] { return shownRooms(h) == expected; }, 3000);
        return shownRooms(h);
    }
};

TEST_F(MeetingHistoryPageTest, FiltersAndSearch)
{
    seedRooms();
    vt::ScreensHarness h(*service, signedIn());
    // The filters tell alice's own rooms from those of others, so her profile is loaded before the
    // page opens.
    ASSERT_TRUE(QTest::qWaitFor([&] { return h.container().read(auth::authProfileProvider).hasValue(); }, 5000));
    openAt(h, u"/meeting/history"_s);
    ASSERT_TRUE(h.waitForRoute(u"meetingHistory"_s));
    EXPECT_EQ(waitForRooms(h, {u"1"_s, u"2"_s, u"3"_s}), (QStringList{u"1"_s, u"2"_s, u"3"_s}));
    auto *filters = h.find<design::FilterOutlineButtonRow>(u"meetingHistoryFilters"_s);
    // Button 1 leaves the rooms alice hosts, button 2 the one she only joined.
    h.click(filters->buttonAt(1));
    EXPECT_EQ(waitForRooms(h, {u"1"_s, u"2"_s}), (QStringList{u"1"_s, u"2"_s}));
    // The row of filters is looked up again for each tap, so no pointer is kept across a rebuild
    // of the page.
    h.click(h.find<design::FilterOutlineButtonRow>(u"meetingHistoryFilters"_s)->buttonAt(2));
    EXPECT_EQ(waitForRooms(h, {u"3"_s}), (QStringList{u"3"_s}));
    h.click(h.find<design::FilterOutlineButtonRow>(u"meetingHistoryFilters"_s)->buttonAt(2)); // deselect: all
    EXPECT_EQ(waitForRooms(h, {u"1"_s, u"2"_s, u"3"_s}), (QStringList{u"1"_s, u"2"_s, u"3"_s}));
    // The search ignores case and the blanks around the text: " WEEKLY " finds "Weekly Sync".
    h.type(h.find<QLineEdit>(u"meetingHistorySearch"_s), u" WEEKLY "_s);
    EXPECT_EQ(waitForRooms(h, {u"1"_s}), (QStringList{u"1"_s}));
    h.type(h.find<QLineEdit>(u"meetingHistorySearch"_s), u"zzz"_s);
    EXPECT_EQ(waitForRooms(h, {}), QStringList());
    EXPECT_TRUE(h.find(u"meetingHistoryEmpty"_s)->isVisibleTo(h.page()));

    // The audio room opens its pre-join in audio, without a password.
    h.type(h.find<QLineEdit>(u"meetingHistorySearch"_s), QString());
    // Room 1 was filtered out by the search, so its row has to be back before it can be tapped.
    // Only the wait matters here, not the returned list.
    waitForRooms(h, {u"1"_s, u"2"_s, u"3"_s});
    h.click(h.find(u"meetingHistoryRoom1"_s));
    ASSERT_TRUE(h.waitForRoute(u"meetingPrejoin"_s));
    EXPECT_EQ(h.location(), u"/meeting/prejoin?roomId=1&mode=audio&t=Weekly+Sync&code=800000001"_s);
    EXPECT_FALSE(h.router().current().match.extra.has_value());
}

// A meeting that ended after alice was in it: its row opens the pre-join, whose join is refused with the
// service's "not found", which the pre-join shows as it came, in Chinese too.
TEST_F(MeetingHistoryPageTest, JoiningAnEndedMeetingFromTheHistoryShowsTheServicesMessage)
{
    // Alice has to join before bob closes the room: the meeting is in her history because she was
    // in it.
    const MeetingRepository bob = repositoryOf(vt::kBob);
    const MeetingRoom ended =
        vt::waitFor(bob.createRoom({}, u"public_password"_s, u"video"_s, std::nullopt, u"产品周会"_s, false));
    vt::waitFor(bob.joinRoom(ended.id, std::nullopt));
    vt::waitFor(repositoryOf(vt::kAlice).joinRoom(ended.id, std::nullopt));
    vt::waitFor(bob.closeMeetingRoom(ended.id));
    // The joins made while preparing the room went to the same path. Left in the record, they
    // would make three requests of the one counted at the end.
    vt::waitFor(service->clearRequests());
    // Chinese is set explicitly, because the point is that the service's English message is not
    // translated.
    vt::ScreensHarness h(*service, signedIn({chinese()}));
    openAt(h, u"/meeting/history"_s);
    ASSERT_TRUE(h.waitForRoute(u"meetingHistory"_s));
    const QString row = QString::number(ended.id);
    ASSERT_EQ(waitForRooms(h, {row}), QStringList{row});
    h.click(h.find(u"meetingHistoryRoom"_s + row));
    ASSERT_TRUE(h.waitForRoute(u"meetingPrejoin"_s));
    QWidget *join = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            // Looked up at each poll, because the route can be reached before the page has built
            // or shown its button.
            join = h.page()->findChild<QWidget *>(u"meetingPrejoinJoin"_s);
            return join && join->isVisibleTo(h.page());
        },
        5000));
    const qsizetype before = h.notices.size();
    h.click(join);
    ASSERT_TRUE(h.waitForNotice(before));
    EXPECT_EQ(h.lastNotice(), u"not found"_s);
    // The refused join leaves the user on the pre-join page.
    EXPECT_EQ(h.routeName(), u"meetingPrejoin"_s);
    const QList<vt::RecordedRequest> joins = sent("POST", u"/meeting/rooms/%1/join"_s.arg(ended.id));
    EXPECT_EQ(joins.size(), 1) << "the service refused a real join";
}

TEST_F(MeetingHistoryPageTest, AFailedLoadSaysSoAndLoadsAgain)
{
    seedRooms();
    vt::ServiceRule broken;
    broken.path = u"/meeting/rooms/mine"_s;
    broken.status = 500;
    broken.body = QJsonObject{{u"message"_s, u"boom"_s}};
    // Only the first load fails, so the tap on reload gets the real list.
    broken.times = 1;
    vt::waitFor(service->addRule(broken));
    vt::ScreensHarness h(*service, signedIn());
    openAt(h, u"/meeting/history"_s);
    ASSERT_TRUE(h.waitForRoute(u"meetingHistory"_s));
    QWidget *reload = h.find(u"meetingHistoryReload"_s);
    // The button is there from the start and hidden, so the test waits for it to become visible,
    // not to exist.
    ASSERT_TRUE(QTest::qWaitFor([&] { return reload->isVisibleTo(h.page()); }, 5000));
    // A failed load must not look like an empty history, so the two messages exclude each other.
    EXPECT_FALSE(h.find(u"meetingHistoryEmpty"_s)->isVisibleTo(h.page()));
    h.click(reload);
    EXPECT_EQ(waitForRooms(h, {u"1"_s, u"2"_s, u"3"_s}), (QStringList{u"1"_s, u"2"_s, u"3"_s}));
}

} // namespace
} // namespace velmora::meeting
