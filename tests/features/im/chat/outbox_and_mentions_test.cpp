/*
 * Checks plain rule functions on hand-made values, with no chat session, network or timer behind
 * them. One group drives the outbox: a failed entry gets a status, a retry count and a due time,
 * and a second function picks out what is due at a given moment. Another follows a mention from
 * the offered members to the inserted text and the ids that go out. The last turns message content
 * into search hit lines.
 */
#include "features/im/chat/mention_picker_rules.h"
#include "features/im/chat/outbox_rules.h"
#include "features/im/chat/chat_search_rules.h"
#include "features/im/content/reply_payload.h"
#include "support/qt_print.h"

#include <gtest/gtest.h>

namespace velmora::im::outbox_and_mentions_test {
namespace {

TEST(ImOutboxRetryTest, FailuresScheduleTheNextRetryByTheTable)
{
    QList<ImPendingLocal> pending = {ImPendingLocal{.clientMsgId = "a"}, ImPendingLocal{.clientMsgId = "b"}};
    qint64 now = 1000;
    // Each failure happens at the moment the last retry fell due, so the due times run 1002, 1006,
    // 1014, 1030 and 1046. The repeated 16 shows that the delay stops growing.
    const qint64 expectedDelays[] = {2, 4, 8, 16, 16};
    for (qint64 delay : expectedDelays) {
        ASSERT_TRUE(imMarkPendingFailed(pending, "b", now));
        EXPECT_EQ(pending.at(1).status, QString("failed"));
        EXPECT_EQ(pending.at(1).nextRetryAt, now + delay);
        // Not due a second early, due on time.
        EXPECT_TRUE(imPendingDueForRetry(pending, now + delay - 1).isEmpty());
        ASSERT_EQ(imPendingDueForRetry(pending, now + delay).size(), 1);
        now += delay;
    }
    EXPECT_EQ(pending.at(1).retryCount, 5);
    // The first entry must still equal a freshly built one: a failure changes just the entry whose
    // id was given.
    EXPECT_EQ(pending.at(0), ImPendingLocal{.clientMsgId = "a"});
    EXPECT_FALSE(imMarkPendingFailed(pending, "missing", now));
}

TEST(ImOutboxRetryTest, OnlyFailedEntriesWithADueTimeAreRetried)
{
    // At time 100 the comparison is inclusive, so 100 is due and 101 is not. A due time of 0 means
    // none was set, and does not count as long overdue.
    const QList<ImPendingLocal> pending = {
        ImPendingLocal{.clientMsgId = "sending", .status = "pending", .nextRetryAt = 10},
        ImPendingLocal{.clientMsgId = "no-time", .status = "failed", .nextRetryAt = 0},
        ImPendingLocal{.clientMsgId = "later", .status = "failed", .nextRetryAt = 101},
        ImPendingLocal{.clientMsgId = "due", .status = "failed", .nextRetryAt = 100},
        ImPendingLocal{.clientMsgId = "overdue", .status = "failed", .nextRetryAt = 5},
    };
    QStringList due;
    for (const ImPendingLocal &entry : imPendingDueForRetry(pending, 100))
        due << entry.clientMsgId;
    EXPECT_EQ(due, QStringList({"due", "overdue"}));
}

TEST(ImOutboxRetryTest, MentionIdsSent)
{
    // Ids come out sorted and without repeats; zero, negative ids and the sender's own id 1 are
    // dropped. With the last argument true, no ids are sent at all.
    EXPECT_EQ(imMentionIdsToSend({5, 3, 5, 0, 1, -2}, 1, false), (QList<qint64>{3, 5}));
    EXPECT_EQ(imMentionIdsToSend({5, 3}, std::nullopt, false), (QList<qint64>{3, 5}));
    EXPECT_TRUE(imMentionIdsToSend({5, 3}, 1, true).isEmpty());
}

ImGroupMember member(qint64 userId, const QString &login = {}, const QString &name = {}, qint64 number = 0,
                     bool active = true)
{
    return ImGroupMember{.userId = userId, .displayName = name, .loginId = login, .publicUserNo = number,
                         .membershipActive = active};
}

TEST(ImMentionPickerTest, SegmentPerMember)
{
    // The first usable value wins: public number, trimmed login, trimmed name, then the user id.
    // The trailing space is part of the segment.
    const std::pair<ImGroupMember, const char *> cases[] = {
        {member(1, "li", "李雷", 1024), "@id1024 "},
        {member(1, " li ", "李雷", 0), "@li "},
        {member(1, "  ", " 李雷 "), "@李雷 "},
        {member(77), "@uid77 "},
    };
    for (const auto &[m, segment] : cases)
        EXPECT_EQ(imMentionSegmentForMember(m), QString(segment));
}

TEST(ImMentionPickerTest, MembersAndInsertsInListOrder)
{
    // With 1 as the own id, three members drop out: id 0, the own id and the inactive 3. When the
    // own id is unknown, member 1 stays, which makes four.
    const QList<ImGroupMember> group = {member(0, "zero"), member(1, "me"), member(2, "a"), member(3, "gone", "", 0, false),
                                        member(4, "b"), member(5, "c")};
    const QList<ImGroupMember> offered = imMentionPickerMembers(group, 1);
    QList<qint64> offeredIds;
    for (const ImGroupMember &m : offered)
        offeredIds << m.userId;
    EXPECT_EQ(offeredIds, (QList<qint64>{2, 4, 5}));
    EXPECT_EQ(imMentionPickerMembers(group, std::nullopt).size(), 4);

    // Ticked C then A: inserted A then C.
    EXPECT_EQ(imMentionPickerInserts(offered, {5, 2}, 1), (QList<ImMentionInsert>{{2, "@a "}, {5, "@c "}}));
    // The unfiltered group is passed here, so the inserts must leave out the own id themselves
    // even though it was ticked.
    EXPECT_EQ(imMentionPickerInserts(group, {1, 4}, 1), (QList<ImMentionInsert>{{4, "@b "}}));
}

TEST(ImChatSearchHitTest, HitTexts)
{
    const auto hit = [](const QString &type, const QString &content) {
        return imChatSearchHitText(ImMessage{.id = 1, .content = content, .contentType = type});
    };
    EXPECT_EQ(hit("text", "hello"), QString("hello"));
    // The type matches in any case, and media content follows its label as raw text.
    EXPECT_EQ(hit("IMAGE", R"({"url":"/a.png"})"), QString(R"([图片] {"url":"/a.png"})"));
    EXPECT_EQ(hit("contact_card", R"({"user_id":3,"login_id":"li","full_name":" 李雷 "})"), QString("[名片] 李雷"));
    EXPECT_EQ(hit("contact_card", R"({"user_id":3,"login_id":"li"})"), QString("[名片] li"));
    // An unreadable card leaves just the label, while an unreadable reply below still shows its
    // raw text.
    EXPECT_EQ(hit("contact_card", "broken"), QString("[名片]"));
    EXPECT_EQ(hit("reply", imEncodeReplyPayload("我的回复", false, {}, "text", "原文", 2, 3)), QString("[引用] 我的回复"));
    EXPECT_EQ(hit("reply", "raw"), QString("[引用] raw"));
    EXPECT_EQ(hit("call_log", R"({"v":1})"), QString(R"([通话] {"v":1})"));
}

} // namespace
} // namespace velmora::im::outbox_and_mentions_test
