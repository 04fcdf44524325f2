// The negotiation room's meeting start in the whole client against the local test service, signed in
// as alice: the exact room request for video and audio, invitees only when picked, the pre-join
// location with the host's password, and the replies and closings after which nothing is opened.

#include "../../meeting/lobby/meeting_lobby_fixture.h"

#include "core/navigation/route_args/meeting_route_args.h"
#include "design_system/components/selection_controls.h"
#include "features/workspace/negotiations/negotiation_locations.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QRegularExpression>

using namespace Qt::StringLiterals;
namespace vt = velmora::testing;

namespace velmora::meeting {
namespace {

// Starts meetings from the negotiation room in a whole client, then compares the recorded POST to
// /meeting/rooms with what the router and the notices show. A test enters the room with openRoom,
// which also clears the recorded requests, opens the sheet with startOptions, presses a button in
// it and reads the creations made since. The service outlives the client harness, so tests that
// run several cases reset it before building each new client. Where a test needs a special reply,
// it adds a rule to the service that sets the reply's status and body or delays it.
class NegotiationMeetingStartTest : public MeetingLobbyFixture
{
protected:
    // The seeded service again, alice signed in anew (a reset ends every token).
    void resetService()
    {
        vt::waitFor(service->reset());
        aliceToken = vt::waitFor(service->login(u"alice"_s, QString::fromLatin1(vt::kAlice.password)));
    }

    static QList<vt::RecordedRequest> creates() { return sent("POST", u"/meeting/rooms"_s); }

    static void openRoom(vt::ScreensHarness &h, const QString &id = u"demo-1"_s)
    {
        openAt(h, workspace::negotiationRoomLocation(id));
        // A failed assertion leaves only this helper, not the test that called it; the test goes
        // on to its own checks.
        ASSERT_TRUE(h.waitForRoute(u"negotiationRoom"_s)) << h.routeName().toStdString();
        // Cleared only once the room is up, so that requests recorded on the way there are not
        // counted with the test's own.
        vt::waitFor(service->clearRequests());
    }

    // Opens the start options sheet from the title bar (video) or the plus panel (voice).
    static QWidget *startOptions(vt::ScreensHarness &h, MeetingCallMode mode)
    {
        if (mode == MeetingCallMode::video) {
            h.click(h.find(u"negotiationVideoCall"_s));
        } else {
            // The voice entry sits in the plus panel, so the panel has to be opened before the
            // entry can be clicked.
            h.click(h.find(u"negotiationPlus"_s));
            h.click(h.find(u"negotiationPlus:voice"_s));
        }
        // Callers check the returned sheet for null before they look for anything inside it.
        return waitForModal(h, u"meetingStartOptionsSheet"_s);
    }

    static QString hostKnownPassword(vt::ScreensHarness &h)
    {
        // The password travels in the route's extra and not in the location. The pointer form of
        // any_cast gives null instead of throwing when the extra holds another type, and the empty
        // string returned then cannot pass for a six-digit password.
        const auto *extra = std::any_cast<MeetingPrejoinExtra>(&h.router().current().match.extra);
        return extra ? extra->hostKnownPassword : QString();
    }
};

TEST_F(NegotiationMeetingStartTest, VideoAndAudioCreateTheLinkedRoomAndOpenThePrejoinWithItsPassword)
{
    const struct
    {
        MeetingCallMode mode;
        l10n::AppLocale locale;
        QString topic;
        // The topic is form-encoded in the query: a space becomes "+" and the middle dot "%C2%B7",
        // so "Linked · negotiation" reads "Linked+%C2%B7+negotiation".
        QString location;
    } cases[] = {
        {MeetingCallMode::video, chinese(), u"关联 · 磋商 demo-1"_s,
         u"/meeting/prejoin?roomId=1&mode=video&t=%E5%85%B3%E8%81%94+%C2%B7+%E7%A3%8B%E5%95%86+demo-1&code=800000001"_s},
        {MeetingCallMode::audio, english(), u"Linked · negotiation demo-1"_s,
         u"/meeting/prejoin?roomId=1&mode=audio&t=Linked+%C2%B7+negotiation+demo-1&code=800000001"_s},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.topic.toStdString());
        // Both cases expect room 1 with code 800000001, so the service has to be back at its
        // seeded state in each round.
        resetService();
        vt::ScreensHarness h(*service, signedIn({c.locale}));
        openRoom(h);
        QWidget *sheet = startOptions(h, c.mode);
        ASSERT_NE(sheet, nullptr);
        h.click(inModal(sheet, u"meetingStartOptionsStart"_s));
        ASSERT_TRUE(h.waitForRoute(u"meetingPrejoin"_s)) << h.routeName().toStdString();

        const QList<vt::RecordedRequest> made = creates();
        ASSERT_EQ(made.size(), 1);
        const QJsonObject body = bodyOf(made[0]);
        EXPECT_EQ(body.value(u"topic"_s), c.topic);
        EXPECT_EQ(body.value(u"mode"_s), meetingCallModeName(c.mode));
        EXPECT_EQ(body.value(u"waiting_room"_s), true);
        EXPECT_EQ(body.value(u"personal"_s), false);
        EXPECT_EQ(body.value(u"mute_on_join"_s), false);
        EXPECT_EQ(body.value(u"join_policy"_s), u"public_password"_s);
        EXPECT_FALSE(body.contains(u"invite_user_ids"_s)) << "no invitees were picked";
        // The key must be left out altogether; sending it as false would fail here.
        EXPECT_FALSE(body.contains(u"allow_member_share"_s));
        // The test typed no password, so this one was chosen by the client. toString() gives an
        // empty string for a JSON number, so the pattern also requires that the six digits are
        // sent as text, which keeps leading zeros.
        const QString password = body.value(u"password"_s).toString();
        EXPECT_TRUE(QRegularExpression(u"^[0-9]{6}$"_s).match(password).hasMatch()) << password.toStdString();

        EXPECT_EQ(h.location(), c.location);
        EXPECT_EQ(hostKnownPassword(h), password);
        // The room stays below the pre-join screen, with its four messages.
        const auto &entries = h.router().entries();
        // Guards the index below, which needs at least one entry under the current one.
        ASSERT_GE(entries.size(), 2);
        EXPECT_EQ(entries[entries.size() - 2]->location, u"/negotiations/demo-1/room"_s);
    }
}

TEST_F(NegotiationMeetingStartTest, PickedInviteesGoWithAnInviteOnlyRoom)
{
    vt::ScreensHarness h(*service, signedIn());
    openRoom(h);
    QWidget *sheet = startOptions(h, MeetingCallMode::video);
    ASSERT_NE(sheet, nullptr);
    auto *policy = inModal<design::SegmentedButton>(sheet, u"meetingInvitePolicy"_s);
    ASSERT_NE(policy, nullptr);
    // Segments count from 0, so this picks the second one, which the request below must carry as
    // "invite_only".
    QTest::mouseClick(policy, Qt::LeftButton, {}, policy->segmentRect(1).center());
    // The friends list is rebuilt as it loads and the sheet slides in: tick carol once her box stays.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        // The chip is the proof that the tick was taken. A click alone does not end the wait; a
        // later poll has to find the chip.
        if (sheet->findChild<QWidget *>(u"meetingInviteChip1003"_s))
            return true;
        // Looked up again at each poll, since a rebuilt list may have replaced the box found
        // before.
        auto *carol = sheet->findChild<QAbstractButton *>(u"meetingInviteFriend1003"_s);
        // Without the isChecked() test, a second poll could click a ticked box and untick it.
        if (carol && carol->isVisibleTo(sheet) && !carol->isChecked())
            h.click(carol);
        return false;
    }, 5000));
    h.click(inModal(sheet, u"meetingStartOptionsStart"_s));
    ASSERT_TRUE(h.waitForRoute(u"meetingPrejoin"_s));
    const QList<vt::RecordedRequest> made = creates();
    ASSERT_EQ(made.size(), 1);
    EXPECT_EQ(bodyOf(made[0]).value(u"join_policy"_s), u"invite_only"_s);
    // Ids go out as JSON numbers, and 1003 is the same id that names the friend's box and chip.
    EXPECT_EQ(bodyOf(made[0]).value(u"invite_user_ids"_s), (QJsonArray{1003}));
}

TEST_F(NegotiationMeetingStartTest, ACancelledSheetSendsNothing)
{
    vt::ScreensHarness h(*service, signedIn());
    openRoom(h);
    QWidget *sheet = startOptions(h, MeetingCallMode::audio);
    ASSERT_NE(sheet, nullptr);
    const qsizetype before = h.notices.size();
    h.click(inModal(sheet, u"meetingStartOptionsCancel"_s));
    ASSERT_TRUE(QTest::qWaitFor([&] { return h.app()->modalHost()->count() == 0; }, 3000));
    // That nothing was sent can only be judged once earlier requests have been dealt with, so this
    // comes before creates() is read.
    h.afterEarlierRequests();
    EXPECT_TRUE(creates().isEmpty());
    EXPECT_EQ(h.routeName(), u"negotiationRoom"_s);
    EXPECT_EQ(h.notices.size(), before);
}

TEST_F(NegotiationMeetingStartTest, AFailedOrUnusableReplyGivesANoticeAndNoPrejoin)
{
    // An error status shows the service's own message. The other two replies have status 200 but
    // no usable room, one with id 0 and one with no room at all, so the body has to be checked as
    // well as the status.
    const struct
    {
        int status;
        QJsonValue body;
        QString noticeHas;
    } replies[] = {
        {500, QJsonObject{{u"message"_s, u"database down"_s}}, u"database down"_s},
        {200, QJsonObject{{u"room"_s, QJsonObject{{u"id"_s, 0}}}}, u"invalid create meeting response"_s},
        {200, QJsonObject{{u"ok"_s, true}}, u"invalid create meeting response"_s},
    };
    for (const auto &reply : replies) {
        SCOPED_TRACE(QJsonDocument(reply.body.toObject()).toJson(QJsonDocument::Compact).toStdString());
        resetService();
        vt::ServiceRule rule;
        rule.path = u"/meeting/rooms"_s;
        rule.method = "POST";
        rule.status = reply.status;
        rule.body = reply.body;
        vt::waitFor(service->addRule(rule));
        vt::ScreensHarness h(*service, signedIn({english()}));
        openRoom(h);
        QWidget *sheet = startOptions(h, MeetingCallMode::video);
        ASSERT_NE(sheet, nullptr);
        // Counted before Start is pressed, so that a notice which comes at once is still seen as
        // new.
        const qsizetype before = h.notices.size();
        h.click(inModal(sheet, u"meetingStartOptionsStart"_s));
        ASSERT_TRUE(h.waitForNotice(before));
        EXPECT_FALSE(h.lastNotice().isEmpty());
        if (!reply.noticeHas.isEmpty()) {
            EXPECT_TRUE(h.lastNotice().contains(reply.noticeHas)) << h.lastNotice().toStdString();
        }
        // One request and no more: a failed creation is not sent again.
        EXPECT_EQ(creates().size(), 1);
        EXPECT_EQ(h.routeName(), u"negotiationRoom"_s);
        EXPECT_EQ(h.location(), u"/negotiations/demo-1/room"_s);
    }
}

TEST_F(NegotiationMeetingStartTest, ARoomWithABlankTopicIsTitledAfterTheNegotiation)
{
    vt::ServiceRule rule;
    rule.path = u"/meeting/rooms"_s;
    rule.method = "POST";
    rule.status = 200;
    // The topic is two spaces, not an empty string, so the fallback has to ignore white space. The
    // title then comes from the negotiation's id, while room id 42 and the code are taken from
    // this reply.
    rule.body = QJsonObject{{u"room"_s, QJsonObject{{u"id"_s, 42}, {u"room_code"_s, u"800000042"_s}, {u"topic"_s, u"  "_s}}}};
    vt::waitFor(service->addRule(rule));
    vt::ScreensHarness h(*service, signedIn({english()}));
    openRoom(h, u"deal/7"_s);
    EXPECT_EQ(h.location(), u"/negotiations/deal%2F7/room"_s);
    QWidget *sheet = startOptions(h, MeetingCallMode::video);
    ASSERT_NE(sheet, nullptr);
    h.click(inModal(sheet, u"meetingStartOptionsStart"_s));
    ASSERT_TRUE(h.waitForRoute(u"meetingPrejoin"_s));
    // The slash of "deal/7" is encoded in the query as well, as "deal%2F7".
    EXPECT_EQ(h.location(), u"/meeting/prejoin?roomId=42&mode=video&t=Linked+%C2%B7+negotiation+deal%2F7&code=800000042"_s);
}

TEST_F(NegotiationMeetingStartTest, ARoomPageClosedBeforeTheReplyOpensNothing)
{
    vt::ServiceRule slow;
    slow.path = u"/meeting/rooms"_s;
    slow.method = "POST";
    slow.delay = std::chrono::milliseconds(1000);
    vt::waitFor(service->addRule(slow));
    vt::ScreensHarness h(*service, signedIn());
    openRoom(h);
    QWidget *sheet = startOptions(h, MeetingCallMode::video);
    ASSERT_NE(sheet, nullptr);
    const qsizetype before = h.notices.size();
    h.click(inModal(sheet, u"meetingStartOptionsStart"_s));
    ASSERT_TRUE(QTest::qWaitFor([&] { return h.app()->modalHost()->count() == 0; }, 3000));
    // The request has reached the service, which holds it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !creates().isEmpty(); }, 3000));
    // Started after the request was seen at the service, so 1100 ms on this clock ends at least
    // 100 ms past the 1000 ms hold.
    QElapsedTimer sinceHeld;
    sinceHeld.start();
    h.router().pop();
    ASSERT_TRUE(h.waitForRoute(u"home"_s));
    // The room is created after the wait; the closed page neither opens it nor says anything. Once the
    // hold has passed (with a margin for a late timer), a later request's answer comes after the
    // creation's, which has then been handled.
    ASSERT_TRUE(QTest::qWaitFor([&] { return sinceHeld.elapsed() > 1100; }, 3000));
    h.afterEarlierRequests();
    EXPECT_EQ(h.routeName(), u"home"_s);
    EXPECT_EQ(h.notices.size(), before);
}

} // namespace
} // namespace velmora::meeting
