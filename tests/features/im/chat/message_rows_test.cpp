/*
 * Checks how the rows of a chat are put together from three sources: the page from the service,
 * the cached messages and the outbox of unsent ones. The page is merged into the cache by id or
 * client id, messages become rows, time separators go in between, and outbox entries follow at the
 * end. Building also removes outbox entries the page has confirmed, so it changes the list passed
 * in. Results are compared as short strings that show order, source and state at once. The clock
 * and zone are fixed, which keeps the labels the same on every machine.
 */
#include "features/im/chat/message_rows.h"
#include "features/im/content/reply_payload.h"
#include "support/qt_print.h"

#include <QDateTime>

#include <gtest/gtest.h>

namespace velmora::im::message_rows_test {
namespace {

const QTimeZone kZone("Asia/Shanghai");
const qint64 kMe = 1;
const qint64 kPeer = 2;

// Seconds since the epoch for a time of day in December 2026, read in kZone and not in the
// machine's own zone.
qint64 at(int day, int hour, int minute)
{
    return QDateTime(QDate(2026, 12, day), QTime(hour, minute), kZone).toSecsSinceEpoch();
}

// Now is 18:00 on the 14th, so a message from the 13th is labelled as yesterday's and one from the
// 14th by its time alone.
const ImChatClock kClock{at(14, 18, 0), kZone};

ImMessage message(qint64 id, qint64 createdAt, const QString &content = "m", const QString &clientMsgId = {},
                  qint64 sender = kPeer)
{
    return ImMessage{.id = id, .conversationId = 9, .senderId = sender, .clientMsgId = clientMsgId, .content = content,
                     .createdAt = createdAt};
}

// The content is made from the client id, so a row's body tells which entry it came from.
ImPendingLocal outbox(const QString &clientMsgId, qint64 createdAt, const QString &status = "pending")
{
    return ImPendingLocal{.clientMsgId = clientMsgId, .content = "out " + clientMsgId, .createdAt = createdAt, .status = status};
}

ImConversation conversation(const QString &type)
{
    return ImConversation{.id = 9, .type = type};
}

// Each row as "id", "cid" (no id), or "[label]", with "~" for rows only in the cache, "!" for failed
// and "…" for pending outbox rows.
QString shape(const QList<ImChatEntry> &rows)
{
    QStringList out;
    for (const ImChatEntry &row : rows) {
        if (row.kind == ImMsgKind::time) {
            out << "[" + row.timeLabel.value_or("?") + "]";
            continue;
        }
        // An id of zero counts as no id, just like an empty one, and the client id is shown
        // instead.
        QString text = row.id && *row.id > 0 ? QString::number(*row.id) : row.clientMsgId.value_or("?");
        if (row.isLocalReplay)
            text += "~";
        if (row.isFailed)
            text += "!";
        if (row.isPending)
            text += "…";
        out << text;
    }
    return out.join(' ');
}

// Shows the content next to the key, so a result tells which copy of a message won. A message with
// neither id nor client id appears as "-".
QString ids(const QList<ImMessage> &messages)
{
    QStringList out;
    for (const ImMessage &m : messages)
        out << (m.id > 0 ? QString::number(m.id) : m.clientMsgId.isEmpty() ? "-" : m.clientMsgId) + ":" + m.content;
    return out.join(' ');
}

TEST(ImMessageMergeTest, MergesThePageIntoTheCache)
{
    const qint64 t = at(14, 10, 0);
    struct Case
    {
        const char *what;
        QList<ImMessage> remote;
        QList<ImMessage> replay;
        QString merged;
    };
    // An empty page returns the cache untouched, even with its repeated 3. Otherwise the merge
    // drops keyless cached messages, lets the page's copy win and sorts by time: 10 and 12 from
    // the page with 9, 11 and 13 from the cache give 9 to 13. At equal times the cached message
    // stands before the page's.
    const Case cases[] = {
        {"empty page: the cache as loaded, unsorted, keyless kept",
         {},
         {message(3, t + 30, "c"), message(0, t, "k"), message(3, t + 30, "c")},
         "3:c -:k 3:c"},
        {"the page's copy replaces the cached one",
         {message(5, t + 5, "server")},
         {message(5, t + 5, "cached"), message(4, t, "old")},
         "4:old 5:server"},
        {"cached messages missing from the page fall in by time",
         {message(10, t + 10), message(12, t + 30)},
         {message(9, t), message(11, t + 20), message(13, t + 40)},
         "9:m 10:m 11:m 12:m 13:m"},
        {"a cached message with neither id nor client id goes",
         {message(10, t + 10)},
         {message(0, t, "ghost")},
         "10:m"},
        {"a page message matches a cached one by client id when it has no id",
         {message(0, t + 1, "server", "c1")},
         {message(0, t + 1, "cached", "c1")},
         "c1:server"},
        {"an id and a client id are different keys",
         {message(7, t + 1, "with id", "c7")},
         {message(0, t, "cached", "c7")},
         "c7:cached 7:with id"},
        {"equal times keep their merged order",
         {message(2, t, "b")},
         {message(1, t, "a")},
         "1:a 2:b"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ids(imMergeRemoteAndReplayMessages(c.remote, c.replay)), c.merged) << c.what;
}

TEST(ImMessageMergeTest, ContainsRemoteByIdThenClientId)
{
    const QList<ImMessage> page = {message(5, 1, "x", "c5"), message(0, 2, "y", "c6")};
    EXPECT_TRUE(imContainsRemote(page, message(5, 0)));
    EXPECT_FALSE(imContainsRemote(page, message(6, 0, "z", "c6"))); // an id is compared by id only
    EXPECT_TRUE(imContainsRemote(page, message(0, 0, "z", "c6")));
    EXPECT_FALSE(imContainsRemote(page, message(0, 0, "z")));
    EXPECT_FALSE(imContainsRemote({}, message(5, 0)));
}

TEST(ImMessageRowsTest, MessageRowsAndReplies)
{
    ImMessage reply = message(8, 100, imEncodeReplyPayload("答复 @li", false, {4, 3}, "image", "[图片]", kPeer, 6), "c8", kMe);
    reply.contentType = " Reply ";
    // The payload carries its own mentions, 4 and 3. They replace this 99 in the row and come out
    // sorted as 3, 4.
    reply.mentionedUserIds = {99};
    const ImChatEntry line = imChatEntryFromMessage(reply, kMe, true);
    EXPECT_EQ(line.kind, ImMsgKind::text);
    EXPECT_EQ(line.id, 8);
    EXPECT_TRUE(line.isMine);
    EXPECT_EQ(line.body, QString("答复 @li"));
    EXPECT_EQ(line.contentType, QString("reply"));
    EXPECT_EQ(line.replyToMessageId, 6);
    EXPECT_EQ(line.replySenderId, kPeer);
    EXPECT_EQ(line.replyContentType, QString("image"));
    EXPECT_EQ(line.replyPreview, QString("[图片]"));
    EXPECT_EQ(line.mentionedUserIds, (QList<qint64>{3, 4}));
    EXPECT_TRUE(line.isLocalReplay);
    EXPECT_EQ(line.clientMsgId, QString("c8"));

    // A reply that does not read stays as the service sent it.
    ImMessage broken = message(9, 100, "{", "", kPeer);
    broken.contentType = "reply";
    // With no readable payload to take it from, the flag has to come from the message itself.
    broken.mentionAll = true;
    const ImChatEntry plain = imChatEntryFromMessage(broken, kMe, false);
    EXPECT_EQ(plain.contentType, QString("reply"));
    EXPECT_EQ(plain.body, QString("{"));
    EXPECT_FALSE(plain.replyToMessageId);
    EXPECT_TRUE(plain.mentionAll);
    EXPECT_FALSE(plain.isMine);
    // Without a known user nothing is mine.
    EXPECT_FALSE(imChatEntryFromMessage(message(1, 1, "x", "", kMe), std::nullopt, false).isMine);
}

TEST(ImMessageRowsTest, OutboxRows)
{
    // An outbox entry holds its quote in separate fields, so the reply data is taken from them and
    // the content is not parsed as a payload.
    ImPendingLocal entry = outbox("c1", 100, "failed");
    entry.contentType = "reply";
    entry.quotedMessageId = 6;
    entry.quotedSenderId = 2;
    entry.quotedContentType = "text";
    entry.quotedPreview = "原文";
    entry.mentionAll = true;
    const ImChatEntry line = imChatEntryFromPending(entry, kMe);
    EXPECT_FALSE(line.id);
    EXPECT_TRUE(line.isMine);
    EXPECT_TRUE(line.isFailed);
    EXPECT_FALSE(line.isPending);
    EXPECT_EQ(line.senderId, kMe);
    EXPECT_EQ(line.body, QString("out c1"));
    EXPECT_EQ(line.contentType, QString("reply"));
    EXPECT_EQ(line.replyToMessageId, 6);
    EXPECT_EQ(line.replyPreview, QString("原文"));
    EXPECT_TRUE(line.mentionAll);
    // Without a known user the entry still becomes a row, but its senderId stays empty.
    EXPECT_TRUE(imChatEntryFromPending(outbox("c2", 1), std::nullopt).isPending);
    EXPECT_FALSE(imChatEntryFromPending(outbox("c2", 1), std::nullopt).senderId);
}

TEST(ImMessageRowsTest, BuildsRowsWithSeparatorsAndTheOutboxLast)
{
    const qint64 t = at(14, 10, 0);
    // The list is not const because the build takes confirmed entries out of it. Here "sent" goes,
    // since message 11 carries the same client id.
    QList<ImPendingLocal> pending = {outbox("sent", t - 600), outbox("c2", t - 7200, "failed"), outbox("c3", t + 60)};
    const QList<ImMessage> remote = {message(10, t, "a", "", kMe), message(11, t + 100, "b", "sent", kMe)};
    const QList<ImMessage> replay = {message(9, at(13, 21, 5)), message(0, t, "keyless")};

    const ImChatEntries rows = imBuildChatEntries(remote, replay, pending, kMe, conversation("direct"), kClock);
    // The separator depends on the row just before. c2 is from 08:00 and follows 11 from 10:01, a
    // step back in time, so it gets none. c3 is two hours after c2 and gets one, although it is
    // older than 11. The keyless cached message is gone.
    EXPECT_EQ(shape(rows.entries), QString("[昨天 21:05] 9~ [10:00] 10 11 c2! [10:01] c3…"));
    // The entry the page confirmed left the outbox; the rest keep their order.
    EXPECT_TRUE(rows.pendingChanged);
    ASSERT_EQ(pending.size(), 2);
    EXPECT_EQ(pending.at(0).clientMsgId, QString("c2"));
    // Separators count as rows: 11 stands at index 4 after two labels, 9 and 10. The failed and
    // pending rows below it are passed over.
    EXPECT_EQ(rows.readLabelIndex, 4);
    // The parts are the number of rows with separators (8), the id of the page's last message (11)
    // and the outbox entries with their status, so a change in one of these changes the signature.
    EXPECT_EQ(rows.scrollSignature, QString("8_11_c2:failed|c3:pending"));

    // Built again, nothing more leaves the outbox.
    const ImChatEntries again = imBuildChatEntries(remote, replay, pending, kMe, conversation("direct"), kClock);
    EXPECT_FALSE(again.pendingChanged);
}

TEST(ImMessageRowsTest, EmptyPageShowsTheCacheAsItIs)
{
    QList<ImPendingLocal> pending;
    const qint64 t = at(14, 10, 0);
    const QList<ImMessage> replay = {message(3, t + 400, "x", "", kMe), message(1, t), message(2, t + 10)};
    const ImChatEntries rows = imBuildChatEntries({}, replay, pending, kMe, conversation("direct"), kClock);
    // The stored order is kept, so 3 at 10:06 stands before the older 1 and 2, and the steps back
    // in time add no separator. The rows lack the "~" mark here, which lets the own message 3 take
    // the read label.
    EXPECT_EQ(shape(rows.entries), QString("[10:06] 3 1 2"));
    EXPECT_EQ(rows.readLabelIndex, 1);
    // Three messages and one separator make 4. The 0 stands for a page without messages, and the
    // outbox part is blank.
    EXPECT_EQ(rows.scrollSignature, QString("4_0_"));
    EXPECT_TRUE(imBuildChatEntries({}, {}, pending, kMe, std::nullopt, kClock).entries.isEmpty());
}

TEST(ImMessageRowsTest, ReadLabelOnTheNewestConfirmedOwnMessageOfADirectChat)
{
    ImChatEntry mine;
    mine.id = 5;
    mine.isMine = true;
    ImChatEntry theirs = mine;
    theirs.isMine = false;
    theirs.id = 6;
    ImChatEntry cachedOnly = mine;
    cachedOnly.id = 7;
    cachedOnly.isLocalReplay = true;
    ImChatEntry failed = mine;
    failed.id.reset();
    failed.isFailed = true;
    ImChatEntry noId = mine;
    noId.id = 0;
    // Seen from the end, the separator, the row with id 0, the failed row, the row found just in
    // the cache and the other person's row are all passed over, which leaves index 1.
    const QList<ImChatEntry> rows = {ImChatEntry::separator("x"), mine, theirs, cachedOnly, failed, noId, ImChatEntry::separator("y")};

    EXPECT_EQ(imReadLabelIndex(rows, conversation("direct")), 1);
    // An unknown type is treated like a direct chat. Only group and channel, whatever their case
    // and outer spaces, and a missing conversation turn the label off.
    EXPECT_EQ(imReadLabelIndex(rows, conversation("whatever")), 1);
    EXPECT_EQ(imReadLabelIndex(rows, conversation(" Group ")), std::nullopt);
    EXPECT_EQ(imReadLabelIndex(rows, conversation("channel")), std::nullopt);
    EXPECT_EQ(imReadLabelIndex(rows, std::nullopt), std::nullopt);
    EXPECT_EQ(imReadLabelIndex({theirs, failed}, conversation("direct")), std::nullopt);
}

TEST(ImMessageRowsTest, StickToBottomWithin120Pixels)
{
    EXPECT_TRUE(imChatStickToBottom(1000, 1000));
    // The limit itself is outside: 1000 - 881 = 119 still sticks, while 1000 - 880 = 120 does not.
    EXPECT_TRUE(imChatStickToBottom(881, 1000));
    EXPECT_FALSE(imChatStickToBottom(880, 1000));
    EXPECT_TRUE(imChatStickToBottom(0, 0));
}

} // namespace
} // namespace velmora::im::message_rows_test
