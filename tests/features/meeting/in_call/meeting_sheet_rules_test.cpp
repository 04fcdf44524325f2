// The in-meeting sheets' rules without widgets: the members' rows, menus and mic-queue moves, and the
// chat's ordered rows with the fetch cursor that only fetches move.

#include "features/meeting/in_call/chat/meeting_chat_timeline.h"
#include "features/meeting/in_call/members/meeting_members_rules.h"

#include "support/active_language.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace velmora::meeting;

namespace {

// Checks the plain functions behind the member list and the mic queue, and the chat timeline, on
// rows built by hand with no window or service. For members and queue the order of the list
// matters: hands rank in row order and a move swaps neighbours. The timeline sorts by id however
// messages arrive, and its cursor, lastSeenId, is raised by mergeFetched and left alone by
// mergeEvent. Tests that compare translated texts fix the language for their scope.
MeetingMemberRow member(qint64 id, bool hand = false, QString role = u"member"_s, bool self = false)
{
    MeetingMemberRow row;
    row.userId = id;
    row.role = role;
    row.handRaised = hand;
    row.isSelf = self;
    return row;
}

TEST(MeetingMembersRulesTest, RanksNamesAndMenus)
{
    velmora::testing::ActiveLanguage language("en-US");
    // User 7 stands before user 3 on purpose: the rank follows the rows, not the ids. The host's
    // role is spelled with a capital here and must be recognised in that spelling.
    const QList<MeetingMemberRow> rows{member(7, true), member(3, true), member(1, false, u"Host"_s, true), member(9)};
    EXPECT_EQ(meetingSpeakQueueRank(rows, rows[0]), 1);
    EXPECT_EQ(meetingSpeakQueueRank(rows, rows[1]), 2);
    // Ranks start at 1 and count raised hands; a lowered hand has none.
    EXPECT_EQ(meetingSpeakQueueRank(rows, rows[3]), std::nullopt);

    // Neither row has a name: the own one falls back to `You`, another one to its id.
    EXPECT_EQ(meetingMemberTitle(rows[2]), u"You (You)"_s);
    EXPECT_EQ(meetingMemberTitle(rows[3]), u"#9"_s);
    MeetingMemberRow presenter = rows[1];
    presenter.micMutedByHost = presenter.camMutedByHost = presenter.chatMutedByHost = true;
    // The last argument is the presenter's id; 3 matches this row and adds `Sharing screen`, while
    // 0 below matches nobody.
    EXPECT_EQ(meetingMemberSubtitle(rows, presenter, 3),
              u"Guest · Hand raised · Speak queue #2 · Muted by host · Camera stopped by host · Chat muted by host · Sharing screen"_s);
    EXPECT_EQ(meetingMemberSubtitle(rows, rows[2], 0), u"Host"_s);

    EXPECT_FALSE(meetingMemberManageable(true, rows[2]));  // own and host
    EXPECT_FALSE(meetingMemberManageable(false, rows[3])); // a guest's view
    EXPECT_TRUE(meetingMemberManageable(true, rows[3]));
    QStringList labels;
    for (const MeetingMemberMenuItem &item : meetingMemberMenu(presenter))
        labels.append(item.label);
    // A restriction in force turns its entry into the one that lifts it. `Lower hand` needs a
    // raised hand, so user 9 gets three entries.
    EXPECT_EQ(labels, (QStringList{u"Unmute"_s, u"Allow video"_s, u"Allow chat"_s, u"Lower hand"_s}));
    EXPECT_EQ(meetingMemberMenu(rows[3]).size(), 3);

    EXPECT_EQ(meetingAllGuestTargets(rows, 1), (QList<qint64>{7, 3, 9}));
    EXPECT_EQ(meetingAllGuestTargets(rows, 7), (QList<qint64>{3, 9})); // the host row is skipped by role
    EXPECT_EQ(meetingAllGuestNotice(u"Mute state sent to guests"_s, 1), u"Mute state sent to guests（1 人未生效）"_s);
    EXPECT_EQ(meetingAllGuestNotice(u"x"_s, 0), u"x"_s);
}

TEST(MeetingMembersRulesTest, FirstCharacterLabels)
{
    // A label is the first character as a reader sees it, in upper case: the letter keeps its
    // combining accent and the emoji its skin tone, four UTF-16 units in all. Empty text gives
    // `?`.
    const struct
    {
        QString text;
        QString label;
    } cases[] = {{u""_s, u"?"_s}, {u"bob"_s, u"B"_s}, {u"王五"_s, u"王"_s}, {u"e\u0301va"_s, u"E\u0301"_s},
                 {u"👍🏽ok"_s, u"👍🏽"_s}};
    for (const auto &c : cases)
        EXPECT_EQ(meetingFirstCharLabel(c.text), c.label) << c.text.toStdString();
}

TEST(MeetingMembersRulesTest, MicQueueNamesAndMoves)
{
    velmora::testing::ActiveLanguage language("zh-CN");
    MeetingMemberRow named = member(2);
    named.fullName = u"王五"_s;
    const QList<MeetingMemberRow> rows{named, member(1, false, u"member"_s, true)};
    EXPECT_EQ(meetingMicUserName(rows, 2, 1), u"王五"_s);
    EXPECT_EQ(meetingMicUserName(rows, 1, 1), u"我"_s);
    // User 5 is in no row, so the id has to do.
    EXPECT_EQ(meetingMicUserName(rows, 5, 1), u"#5"_s);

    const QList<MeetingMicQueueEntry> queue{{10, 1}, {20, 2}, {30, 3}};
    EXPECT_TRUE(meetingSelfInMicQueue(queue, 20));
    EXPECT_FALSE(meetingSelfInMicQueue(queue, 40));
    const struct
    {
        qint64 user;
        int direction;
        // No order means no move: the first can't go up, the last can't go down, and user 40 isn't
        // queued. User 20 moved by -1 changes places with 10.
        std::optional<QList<qint64>> order;
    } moves[] = {{20, -1, QList<qint64>{20, 10, 30}}, {20, +1, QList<qint64>{10, 30, 20}},
                 {10, -1, std::nullopt}, {30, +1, std::nullopt}, {40, -1, std::nullopt}};
    for (const auto &m : moves)
        EXPECT_EQ(meetingMicQueueMoved(queue, m.user, m.direction), m.order) << m.user << " " << m.direction;
}

MeetingChatMessageRow message(qint64 id)
{
    MeetingChatMessageRow row;
    row.id = id;
    row.content = QString::number(id);
    return row;
}

QList<qint64> idsOf(const MeetingChatTimeline &timeline)
{
    QList<qint64> ids;
    for (const MeetingChatMessageRow &row : timeline.rows())
        ids.append(row.id);
    return ids;
}

// An event may bring a message newer than some that only a fetch brings: the cursor stays where the
// fetches left it, so the next fetch still asks for those.
TEST(MeetingChatTimelineTest, EventsAddRowsInOrderWithoutMovingTheCursor)
{
    MeetingChatTimeline timeline;
    EXPECT_TRUE(timeline.mergeFetched({message(5), message(10)}));
    EXPECT_EQ(timeline.lastSeenId(), 10);
    // The result is the index of the new row, here after 5 and 10; -1 means that nothing was
    // added, as for a repeated id or id 0.
    EXPECT_EQ(timeline.mergeEvent(message(12)), 2);
    EXPECT_EQ(timeline.lastSeenId(), 10);
    EXPECT_EQ(timeline.mergeEvent(message(12)), -1); // once
    EXPECT_EQ(timeline.mergeEvent(message(0)), -1);
    EXPECT_EQ(timeline.mergeEvent(message(7)), 1);

    QList<qsizetype> added;
    EXPECT_TRUE(timeline.mergeFetched({message(11), message(12)}, [&](qsizetype at) { added.append(at); }));
    // The rows were 5, 7, 10, 12, so 11 lands at index 3. Message 12 came by event and isn't
    // reported again, yet being fetched now it moves the cursor to 12.
    EXPECT_EQ(added, QList<qsizetype>{3});
    EXPECT_EQ(idsOf(timeline), (QList<qint64>{5, 7, 10, 11, 12}));
    EXPECT_EQ(timeline.lastSeenId(), 12);
    EXPECT_FALSE(timeline.mergeFetched({}));
    // An older message still counts as a change and goes to the front.
    EXPECT_TRUE(timeline.mergeFetched({message(3)}));
    EXPECT_EQ(timeline.lastSeenId(), 12); // never back
    EXPECT_EQ(idsOf(timeline), (QList<qint64>{3, 5, 7, 10, 11, 12}));
}

} // namespace
