// The members sheet against the test service: the rows and the host's menu with the bodies each item
// sends, the all-guest actions with one failure counted, the mic queue from both sides, the reloads
// that events start, and an older reload that answers last.

#include "meeting_sheets_suite.h"

#include "features/meeting/in_call/members/meeting_members_sheet.h"

#include "core/async/fire_and_forget.h"
#include "design_system/components/styled_label.h"
#include "design_system/components/virtual_list_view.h"

#include <QElapsedTimer>
#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace velmora::testing {
namespace {

// Runs the members sheet against the test service with Alice as the viewer, either as host or as
// guest. Tests change the room through the sheet's own buttons or through another user's
// repository, then push an event so that the sheet reads the room again. Results are checked on
// three sides: the widgets on show, the rows the list holds, and the requests the service
// recorded. Because reloads are asynchronous, a check on the new state first waits for something
// that only the reload can bring.
class MeetingMembersSheetTest : public MeetingSheetsSuite
{
protected:
    mt::MeetingMembersSheet *open(const mt::MeetingRoom &room, bool asHost = true)
    {
        // Events are fed before the sheet opens, so the tests can send one as soon as this
        // returns.
        feedEventsOf(room.id);
        async::fireAndForget(mt::showMeetingMembersSheetLive(&root, container(),
                                                             {.roomId = room.id, .viewerUserId = kAlice.id, .viewerIsHost = asHost}),
                             "test");
        // Null when no sheet appeared; the expectation below checks that first, before it starts
        // waiting.
        auto *sheet = find<mt::MeetingMembersSheet>(u"meetingMembersSheet"_s);
        // The first read has answered once the members (the host at least) or its failure show.
        EXPECT_TRUE(sheet && eventually([&] { return !listedMembers().isEmpty() || shown(u"meetingMembersError"_s); }));
        return sheet;
    }
    // The widget named `name` that the sheet shows now: a header built again leaves its old widgets hidden
    // until they are deleted.
    template<typename T = QWidget>
    T *shown(const QString &name)
    {
        for (T *widget : root.findChildren<T *>(name)) {
            if (widget->isVisibleTo(&root))
                return widget;
        }
        return nullptr;
    }
    // The mic queue's entries as the sheet lists them, each "<position>. <name>".
    QStringList micQueueShown()
    {
        QStringList entries;
        // The caret and the colon keep the match to the entries themselves, whose names continue
        // with a suffix after the colon.
        for (QWidget *entry : root.findChildren<QWidget *>(QRegularExpression(u"^meetingMicQueueEntry:"_s))) {
            if (entry->isVisibleTo(&root))
                entries.append(entry->findChild<design::StyledLabel *>()->text());
        }
        return entries;
    }
    QString subtitleOf(qint64 userId)
    {
        // A member without a row widget gives an empty string, so a polling caller simply tries
        // again.
        QWidget *row = find(u"meetingMember:%1"_s.arg(userId));
        auto *subtitle = row ? row->findChild<design::StyledLabel *>(u"meetingMemberSubtitle"_s) : nullptr;
        return subtitle ? subtitle->text() : QString();
    }
    QString titleOf(qint64 userId)
    {
        QWidget *row = find(u"meetingMember:%1"_s.arg(userId));
        auto *title = row ? row->findChild<design::StyledLabel *>(u"meetingMemberTitle"_s) : nullptr;
        return title ? title->text() : QString();
    }
    // The members the sheet's list holds, in its order: one row each after the row above them (only the
    // rows in view have widgets).
    QList<qint64> listedMembers()
    {
        // Read from the list's row keys instead of widgets, so members scrolled out of view count
        // too. A key such as "member:1002" loses its seven-character prefix and gives 1002; rows
        // with other keys are skipped.
        QList<qint64> members;
        if (auto *list = root.findChild<design::VirtualListView *>(u"meetingMembersList"_s)) {
            for (int i = 0; i < list->rowCount(); ++i) {
                if (const QString &key = list->row(i).key; key.startsWith(u"member:"_s))
                    members.append(key.mid(7).toLongLong());
            }
        }
        return members;
    }
    // Counts the reads the service has recorded since its requests were last cleared, so tests
    // compare it with an earlier value or with a known start.
    int memberReads(qint64 roomId) { return int(sent("GET", u"/meeting/rooms/%1/members"_s.arg(roomId)).size()); }
};

TEST_F(MeetingMembersSheetTest, TheHostsMenuSendsTheOppositeOfWhatTheRowShows)
{
    const mt::MeetingRoom room = roomWith(kAlice, {kBob});
    // Raised before the sheet opens, so the first list already carries the hand and its place in
    // the speak queue.
    testing::waitFor(repositoryOf(kBob).raiseHand(room.id));
    open(room);
    EXPECT_EQ(subtitleOf(kBob.id), u"Guest · Hand raised · Speak queue #1"_s);
    EXPECT_EQ(find<design::StyledLabel>(u"meetingMembersCount"_s)->text(), u"2 in this room"_s);
    EXPECT_NE(root.findChild<QWidget *>(u"meetingMembersHandHint"_s), nullptr);
    // Nobody manages the host's own row.
    EXPECT_EQ(root.findChild<QWidget *>(u"meetingMemberManage:%1"_s.arg(kAlice.id)), nullptr);

    struct Case
    {
        QString item;
        QByteArray body;
        QString subtitleAfter;
    };
    // The cases are one sequence, not independent: each starts from the state the previous one
    // left. The subtitle grows to three host restrictions, "Lower hand" then removes both the hand
    // and the queue place, and the last three items lift the restrictions one by one. Reordering
    // them breaks the expected subtitles.
    const Case cases[] = {
        {u"Mute"_s, R"({"mic_muted_by_host":true})", u"Guest · Hand raised · Speak queue #1 · Muted by host"_s},
        {u"Stop video"_s, R"({"cam_muted_by_host":true})", u"Guest · Hand raised · Speak queue #1 · Muted by host · Camera stopped by host"_s},
        {u"Mute chat"_s, R"({"chat_muted_by_host":true})", u"Guest · Hand raised · Speak queue #1 · Muted by host · Camera stopped by host · Chat muted by host"_s},
        {u"Lower hand"_s, R"({"hand_raised":false})", u"Guest · Muted by host · Camera stopped by host · Chat muted by host"_s},
        {u"Unmute"_s, R"({"mic_muted_by_host":false})", u"Guest · Camera stopped by host · Chat muted by host"_s},
        {u"Allow video"_s, R"({"cam_muted_by_host":false})", u"Guest · Chat muted by host"_s},
        {u"Allow chat"_s, R"({"chat_muted_by_host":false})", u"Guest"_s},
    };
    const QString path = u"/meeting/rooms/%1/host/members/%2"_s.arg(room.id).arg(kBob.id);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.item.toStdString());
        // Clearing per case lets the check below demand exactly one PATCH for the item just
        // picked.
        testing::waitFor(service->clearRequests());
        click(find(u"meetingMemberManage:%1"_s.arg(kBob.id)));
        pickInActionSheet(c.item);
        // The subtitle changes only after the request has been answered and the row filled again,
        // so the recorded requests can be read right after it.
        ASSERT_TRUE(eventually([&] { return subtitleOf(kBob.id) == c.subtitleAfter; })) << subtitleOf(kBob.id).toStdString();
        const QList<RecordedRequest> patches = sent("PATCH", path);
        ASSERT_EQ(patches.size(), 1);
        EXPECT_EQ(compactBody(patches[0]), c.body);
    }
    EXPECT_TRUE(notices.contains(u"Hand lowered"_s));
    // The hint was there at the start because of Bob's hand; with no hand left it must be gone
    // from the tree, not just hidden.
    EXPECT_EQ(root.findChild<QWidget *>(u"meetingMembersHandHint"_s), nullptr);
}

TEST_F(MeetingMembersSheetTest, AllGuestActionsSkipHostsAndCountTheirFailures)
{
    language.use("zh-CN");
    const mt::MeetingRoom room = roomWith(kAlice, {kBob, kCarol, kDave});
    ServiceRule failing;
    // Only Carol's PATCH fails. She is the middle guest, so Dave being reached afterwards shows
    // that a failure does not end the walk.
    failing.path = u"/meeting/rooms/%1/host/members/%2"_s.arg(room.id).arg(kCarol.id);
    failing.method = "PATCH";
    failing.status = 500;
    failing.body = QJsonObject{{"message", "boom"}};
    // Spent by the mute action, so the chat and video actions further down succeed for her and
    // their notices carry no failure count.
    failing.times = 1;
    testing::waitFor(service->addRule(failing));
    open(room);

    click(find(u"meetingMembersMuteAll"_s));
    ASSERT_TRUE(noticeShown(u"已向嘉宾发送静音状态（1 人未生效）"_s)) << notices.join(u" | "_s).toStdString();
    QList<qint64> reached;
    for (const RecordedRequest &request : sent("PATCH", QString())) {
        EXPECT_EQ(compactBody(request), QByteArray(R"({"mic_muted_by_host":true})"));
        // The last path segment is the user id: a path ending in "/host/members/1003" gives 1003.
        reached.append(request.path.section(u'/', -1).toLongLong());
    }
    // Compares the order as well as the members, and Alice's absence shows that the host is
    // skipped.
    EXPECT_EQ(reached, (QList<qint64>{kBob.id, kCarol.id, kDave.id}));
    EXPECT_TRUE(eventually([&] { return subtitleOf(kDave.id) == u"嘉宾 · 主持人静音"_s; }));
    // Checked once Dave's row shows the mute, so Carol's plain subtitle is the reloaded state and
    // not one still waiting for its update.
    EXPECT_EQ(subtitleOf(kCarol.id), u"嘉宾"_s);

    click(find(u"meetingMembersMuteAllChat"_s));
    ASSERT_TRUE(noticeShown(u"已向嘉宾发送禁言"_s)) << notices.join(u" | "_s).toStdString();
    click(find(u"meetingMembersStopAllVideo"_s));
    ASSERT_TRUE(noticeShown(u"已向嘉宾发送停止视频"_s));
    // Carol has the two later restrictions but not the mute that failed. The video part stands
    // before the chat part although chat was sent first: the subtitle's order is fixed, not the
    // order of the actions.
    EXPECT_TRUE(eventually([&] { return subtitleOf(kCarol.id) == u"嘉宾 · 主持人已关闭摄像头 · 主持人已禁言"_s; }));
}

// The walk over the guests belongs to nobody's sheet: closing the sheet halfway stops nothing.
TEST_F(MeetingMembersSheetTest, AnAllGuestActionReachesEveryGuestWhenTheSheetClosesMeanwhile)
{
    const mt::MeetingRoom room = roomWith(kAlice, {kBob, kCarol, kDave});
    ServiceRule slow;
    slow.path = u"/meeting/rooms/%1/host/members/%2"_s.arg(room.id).arg(kBob.id);
    slow.method = "PATCH";
    // Holds the first guest's answer long enough for the sheet to close while the walk is still
    // waiting on it.
    slow.delay = 300ms;
    slow.times = 1;
    testing::waitFor(service->addRule(slow));
    open(room);
    click(find(u"meetingMembersStopAllVideo"_s));
    // One recorded PATCH means the walk has started and stands at Bob, with Carol and Dave still
    // to come.
    ASSERT_TRUE(eventually([&] { return sent("PATCH", QString()).size() == 1; }));
    click(find(u"meetingMembersClose"_s));
    ASSERT_TRUE(eventually([&] { return host->count() == 0; }));
    ASSERT_TRUE(eventually([&] { return sent("PATCH", QString()).size() == 3; }, 5000));
    for (const SeedUser &guest : {kBob, kCarol, kDave}) {
        // With the sheet closed there are no rows to look at, so the result is read back from the
        // service.
        const mt::MeetingMembersSnapshot members = testing::waitFor(repositoryOf(kAlice).listMeetingMembers(room.id));
        const auto row = std::find_if(members.members.cbegin(), members.members.cend(),
                                      [&](const mt::MeetingMemberRow &member) { return member.userId == guest.id; });
        // Has to stop the test on failure, since the next line dereferences the iterator.
        ASSERT_NE(row, members.members.cend());
        EXPECT_TRUE(row->camMutedByHost) << guest.userName;
    }
}

// The host's sheet on the phone-sized window lists several members below what stands above them, and
// what stands above them scrolls away with the list.
TEST_F(MeetingMembersSheetTest, TheHostSeesSeveralMembersOnAPhoneSizedWindow)
{
    // Sized before opening, so the sheet is laid out for the small window from the start.
    root.resize(414, 736);
    host->setGeometry(root.rect());
    const mt::MeetingRoom room = roomWith(kAlice, {kBob, kCarol, kDave, kErin, kFrank, kGrace});
    // Turned on beforehand so that the mic queue's part is above the members as well, which leaves
    // them less room.
    testing::waitFor(repositoryOf(kAlice).hostSetMicQueueMode(room.id, true));
    open(room);
    auto *list = find<design::VirtualListView>(u"meetingMembersList"_s);
    // Alice and six guests make seven members; the eighth row of the list is the one that carries
    // what stands above them.
    ASSERT_TRUE(eventually([&] { return listedMembers().size() == 7 && list->rowCount() == 8; }));
    // Counts only rows lying entirely inside the viewport, so one cut off at an edge does not
    // help. The colon in the pattern keeps out the "meetingMemberManage:" buttons, and hidden
    // widgets are skipped because they may still have an old geometry.
    const auto wholeRowsInView = [&] {
        int whole = 0;
        for (QWidget *row : list->viewport()->findChildren<QWidget *>(QRegularExpression(u"^meetingMember:"_s))) {
            if (!row->isHidden() && list->viewport()->rect().contains(row->geometry()))
                ++whole;
        }
        return whole;
    };
    EXPECT_GE(wholeRowsInView(), 3);
    // What stands above the members scrolls away with them.
    QWidget *count = find(u"meetingMembersCount"_s);
    list->jumpTo(list->maxScrollOffset());
    ASSERT_TRUE(runQueuedTurns()); // the rows placed
    EXPECT_GE(wholeRowsInView(), 5);
    // Either the count's widget was hidden with its row, or its bottom edge, mapped into the
    // viewport, lies at or above the top.
    EXPECT_TRUE(count->isHidden() || count->mapTo(list->viewport(), QPoint(0, count->height())).y() <= 0);
}

// A reload fills again only the rows of members whose row changed; the others keep their widgets as
// they are (a title the test changed by hand stays changed).
TEST_F(MeetingMembersSheetTest, AReloadFillsOnlyTheRowsOfMembersThatChanged)
{
    const mt::MeetingRoom room = roomWith(kAlice, {kBob, kCarol});
    open(room);
    // Looks the label up on each call instead of keeping a pointer, so it reads whatever widget
    // the row has after the reload.
    const auto title = [&](const SeedUser &user) {
        return find(u"meetingMember:%1"_s.arg(user.id))->findChild<design::StyledLabel *>(u"meetingMemberTitle"_s);
    };
    for (const SeedUser &user : {kBob, kCarol})
        title(user)->setText(u"untouched"_s);
    testing::waitFor(repositoryOf(kBob).raiseHand(room.id));
    sendEvent(u"meeting_members"_s, {{"room_id", room.id}});
    // Bob's new subtitle proves that the reload has been applied; without this wait Carol's
    // unchanged title would prove nothing.
    ASSERT_TRUE(eventually([&] { return subtitleOf(kBob.id) == u"Guest · Hand raised · Speak queue #1"_s; }));
    EXPECT_NE(title(kBob)->text(), u"untouched"_s);
    EXPECT_EQ(title(kCarol)->text(), u"untouched"_s);
}

TEST_F(MeetingMembersSheetTest, TheMicQueueFromTheHostsSide)
{
    const mt::MeetingRoom room = roomWith(kAlice, {kBob, kCarol, kDave});
    open(room);
    EXPECT_EQ(root.findChild<QWidget *>(u"meetingMicQueueFloor"_s), nullptr);
    // Before the queue is on, only enabling makes sense; the two buttons swap once the mode
    // changes.
    EXPECT_FALSE(find(u"meetingMicQueueDisable"_s)->isEnabled());
    click(find(u"meetingMicQueueEnable"_s));
    ASSERT_TRUE(eventually([&] {
        // Looks for the visible button, since a rebuilt header can leave the old, disabled one in
        // the tree for a while. The null check covers the moment when neither is on show.
        auto *disable = shown(u"meetingMicQueueDisable"_s);
        return disable && disable->isEnabled();
    }));
    EXPECT_FALSE(shown(u"meetingMicQueueEnable"_s)->isEnabled());
    EXPECT_EQ(compactBody(sent("POST", u"/host/mic-queue/mode"_s).value(0)), QByteArray(R"({"enabled":true})"));
    EXPECT_EQ(shown<design::StyledLabel>(u"meetingMicQueueFloor"_s)->text(), u"No one on mic"_s);

    // The guests join one after another, each waited for, which fixes the order as Bob, Carol,
    // Dave for the steps below.
    for (const SeedUser &guest : {kBob, kCarol, kDave})
        testing::waitFor(repositoryOf(guest).joinMicQueue(room.id));
    sendEvent(u"meeting_members"_s, {{"room_id", room.id}});
    ASSERT_TRUE(eventually([&] { return micQueueShown().size() == 3; }));
    EXPECT_EQ(micQueueShown(),
              (QStringList{u"1. "_s + titleOf(kBob.id), u"2. "_s + titleOf(kCarol.id), u"3. "_s + titleOf(kDave.id)}));
    // The first entry cannot move up and the last cannot move down.
    EXPECT_FALSE(shown(u"meetingMicQueueUp:%1"_s.arg(kBob.id))->isEnabled());
    EXPECT_FALSE(shown(u"meetingMicQueueDown:%1"_s.arg(kDave.id))->isEnabled());

    testing::waitFor(service->clearRequests());
    // Moving Carol up turns 1002, 1003, 1004 into 1003, 1002, 1004, and the request carries the
    // whole new order, not just the one move.
    click(shown(u"meetingMicQueueUp:%1"_s.arg(kCarol.id)));
    ASSERT_TRUE(eventually([&] { return micQueueShown().value(0) == u"1. "_s + titleOf(kCarol.id); }));
    EXPECT_EQ(compactBody(sent("POST", u"/host/mic-queue/reorder"_s).value(0)),
              QByteArray(R"({"user_ids":[1003,1002,1004]})"));

    // Takes the first entry, now Carol, out of the queue and onto the mic. Bob and Dave remain, so
    // removing Dave leaves one entry for the clear button.
    click(shown(u"meetingMicQueueNext"_s));
    ASSERT_TRUE(eventually([&] {
        auto *floor = shown<design::StyledLabel>(u"meetingMicQueueFloor"_s);
        return floor && floor->text() == u"On mic: "_s + titleOf(kCarol.id);
    }));
    click(shown(u"meetingMicQueueRemove:%1"_s.arg(kDave.id)));
    ASSERT_TRUE(eventually([&] { return micQueueShown().size() == 1; }));
    click(shown(u"meetingMicQueueClear"_s));
    ASSERT_TRUE(eventually([&] { return micQueueShown().isEmpty(); }));
}

TEST_F(MeetingMembersSheetTest, AGuestJoinsAndLeavesTheQueue)
{
    // Alice is the guest here.
    const mt::MeetingRoom room = roomWith(kBob, {kAlice});
    // Alice stays the viewer; only the host flag changes.
    open(room, false);
    EXPECT_EQ(root.findChild<QWidget *>(u"meetingMicQueue"_s), nullptr);
    EXPECT_EQ(root.findChild<QWidget *>(u"meetingMembersMuteAll"_s), nullptr);
    testing::waitFor(repositoryOf(kBob).hostSetMicQueueMode(room.id, true));
    // The mode was switched by Bob outside this sheet, so it takes the room event to make the
    // sheet notice.
    sendEvent(u"meeting_room"_s, {{"room_id", room.id}});
    // A guest sees the queue only while it is on.
    ASSERT_TRUE(eventually([&] { return shown(u"meetingMicQueue"_s) != nullptr; }));
    EXPECT_EQ(shown<design::StyledLabel>(u"meetingMicQueueFloor"_s)->text(), u"No one on mic"_s);
    EXPECT_EQ(root.findChild<QWidget *>(u"meetingMicQueueEnable"_s), nullptr);
    // Exactly one of the two buttons is usable at a time, depending on whether the viewer is in
    // the queue; joining below flips them.
    EXPECT_TRUE(shown(u"meetingMicQueueJoin"_s)->isEnabled());
    EXPECT_FALSE(shown(u"meetingMicQueueLeave"_s)->isEnabled());
    click(shown(u"meetingMicQueueJoin"_s));
    ASSERT_TRUE(eventually([&] { return micQueueShown().size() == 1; }));
    EXPECT_FALSE(shown(u"meetingMicQueueJoin"_s)->isEnabled());
    click(shown(u"meetingMicQueueLeave"_s));
    ASSERT_TRUE(eventually([&] { return micQueueShown().isEmpty(); }));
    // A guest manages nobody.
    EXPECT_TRUE(root.findChildren<QWidget *>(QRegularExpression(u"^meetingMemberManage:"_s)).isEmpty());
}

TEST_F(MeetingMembersSheetTest, EventsOfThisRoomAndTheTimerReload)
{
    const mt::MeetingRoom room = roomWith(kAlice, {kBob});
    open(room);
    // Taken as a baseline, so the test does not depend on how many reads the opening itself
    // needed.
    const int first = memberReads(room.id);
    // Another room's members and this room's chat start no reload: the reload that this room's members
    // start, handled after them, is the only one.
    sendEvent(u"meeting_members"_s, {{"room_id", room.id + 1}});
    sendEvent(u"meeting_chat"_s, {{"room_id", room.id}, {"message", QJsonObject{{"id", 1}}}});
    sendEvent(u"meeting_members"_s, {{"room_id", room.id}});
    // At least, not exactly: a surplus read should not make this wait run out but fail at the
    // exact count below, after the earlier requests have been dealt with.
    ASSERT_TRUE(eventually([&] { return memberReads(room.id) >= first + 1; }));
    afterEarlierRequests();
    EXPECT_EQ(memberReads(room.id), first + 1);
    // Moves the fixture's clock by one full period, so the timer's reload comes without a real
    // wait.
    clock.advance(mt::MeetingMembersSheet::kRefreshPeriod);
    EXPECT_TRUE(eventually([&] { return memberReads(room.id) == first + 2; }));
}

TEST_F(MeetingMembersSheetTest, AnOlderReloadThatAnswersLastIsDropped)
{
    const mt::MeetingRoom room = roomWith(kAlice, {kBob});
    // The shared open() is not used here, because it waits for the first answer, which this test
    // needs to keep outstanding.
    feedEventsOf(room.id);
    // The opening's read answers late with a member list that is out of date.
    ServiceRule stale;
    stale.path = u"/meeting/rooms/%1/members"_s.arg(room.id);
    stale.method = "GET";
    stale.status = 200;
    // Holds only the host, so a list of one member would reveal that this answer had been applied
    // over the newer one of two.
    stale.body = QJsonObject{{"members", QJsonArray{QJsonObject{{"user_id", kAlice.id}, {"role", "host"}}}},
                             {"mic_queue", QJsonArray{}}};
    stale.delay = 600ms;
    // Used up by the opening's read, so the reload that the event starts gets the service's real
    // and prompt answer.
    stale.times = 1;
    testing::waitFor(service->addRule(stale));
    async::fireAndForget(mt::showMeetingMembersSheetLive(&root, container(), {.roomId = room.id, .viewerUserId = kAlice.id, .viewerIsHost = true}),
                         "test");
    auto *sheet = find<mt::MeetingMembersSheet>(u"meetingMembersSheet"_s);
    ASSERT_NE(sheet, nullptr);
    EXPECT_NE(root.findChild<QWidget *>(u"meetingMembersLoading"_s), nullptr);
    // The event may go out only after the service has taken the opening's read; otherwise the
    // reload could be the one to meet the slow rule.
    ASSERT_TRUE(eventually([&] { return memberReads(room.id) == 1; }));
    // Started after the service took the read, so 700 ms here means that more than the 600 ms
    // delay has passed there.
    QElapsedTimer sinceHeld;
    sinceHeld.start();
    sendEvent(u"meeting_members"_s, {{"room_id", room.id}});
    ASSERT_TRUE(eventually([&] { return listedMembers().size() == 2; }));
    // The service answers the opening's read 600 ms after it took it; once that time has passed (with a
    // margin for a late timer), a later request's answer comes after it, which has then been handled.
    ASSERT_TRUE(eventually([&] { return sinceHeld.elapsed() > 700; }));
    afterEarlierRequests();
    EXPECT_EQ(listedMembers().size(), 2);
}

// While the first list loads the sheet shows its spinner and no count, which would say nobody is there;
// the count comes with the list.
TEST_F(MeetingMembersSheetTest, TheCountWaitsForTheFirstList)
{
    const mt::MeetingRoom room = roomWith(kAlice, {kBob});
    feedEventsOf(room.id);
    ServiceRule slow;
    slow.path = u"/meeting/rooms/%1/members"_s.arg(room.id);
    slow.method = "GET";
    // Only a delay is set, with no status or body of its own, and the list that finally arrives
    // has the room's two real members.
    slow.delay = 600ms;
    slow.times = 1;
    testing::waitFor(service->addRule(slow));
    async::fireAndForget(mt::showMeetingMembersSheetLive(&root, container(), {.roomId = room.id, .viewerUserId = kAlice.id, .viewerIsHost = true}),
                         "test");
    ASSERT_TRUE(eventually([&] { return shown(u"meetingMembersLoading"_s) != nullptr; }));
    ASSERT_TRUE(eventually([&] { return memberReads(room.id) == 1; }));
    // The streamed text is evaluated only when the expectation fails, that is when the pointer is
    // not null, so the dereference is sound.
    EXPECT_EQ(shown(u"meetingMembersCount"_s), nullptr) << shown<design::StyledLabel>(u"meetingMembersCount"_s)->text().toStdString();
    design::StyledLabel *count = nullptr;
    // The assignment inside the condition keeps the label that ended the wait, which saves a
    // second lookup.
    ASSERT_TRUE(eventually([&] { return (count = shown<design::StyledLabel>(u"meetingMembersCount"_s)) != nullptr; }));
    EXPECT_EQ(count->text(), u"2 in this room"_s);
    EXPECT_EQ(listedMembers().size(), 2);
    EXPECT_EQ(shown(u"meetingMembersLoading"_s), nullptr);
}

TEST_F(MeetingMembersSheetTest, AFailedFirstReloadShowsItsTextInPlaceOfTheSpinner)
{
    const mt::MeetingRoom room = roomWith(kAlice, {kBob});
    ServiceRule failing;
    // The rule is on the room's own path, not on its members, so this shows that a failed room
    // read alone is enough to leave the list empty.
    failing.path = u"/meeting/rooms/%1"_s.arg(room.id);
    failing.method = "GET";
    failing.status = 500;
    failing.times = 1;
    testing::waitFor(service->addRule(failing));
    // Returns on the error label here, the other outcome that open() accepts as the first answer.
    open(room);
    auto *error = shown<design::StyledLabel>(u"meetingMembersError"_s);
    ASSERT_NE(error, nullptr);
    // The rule gives no message, so the text is made from the status; with a message in the body,
    // the other tests see that message instead.
    EXPECT_EQ(error->text(), u"The service answered 500"_s);
    EXPECT_EQ(shown(u"meetingMembersLoading"_s), nullptr);
    EXPECT_TRUE(listedMembers().isEmpty());
    // The rule is spent, so the reload that this event starts succeeds, and it must both fill the
    // list and take the error away.
    sendEvent(u"meeting_room"_s, {{"room_id", room.id}});
    ASSERT_TRUE(eventually([&] { return listedMembers().size() == 2 && !shown(u"meetingMembersError"_s); }));
    click(find(u"meetingMembersClose"_s));
    EXPECT_TRUE(eventually([&] { return host->count() == 0; }));
}

} // namespace
} // namespace velmora::testing
