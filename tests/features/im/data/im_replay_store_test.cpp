/*
 * Exercises ImReplayStore, which keeps a message cache and an outbox of unsent entries for each
 * user and conversation as JSON files. Nearly every call builds a new store over the fixture's
 * temporary folder, so what one store saves is read back by another and must pass through state
 * outside the object. The tests compare three views of the same data: what was handed to a save,
 * what load() or loadPending() returns, and the raw bytes read without the store. Saves return
 * tasks. Some tests wait for them at once, others hold them back to check what is visible before
 * the write is finished. A manual clock fixes the time, so the age limit of the outbox can be
 * tested to the second.
 */
#include "features/im/data/im_replay_store.h"

#include "core/async/time_source.h"
#include "core/storage/atomic_file.h"
#include "core/storage/queued_file_writer.h"
#include "support/manual_time_source.h"
#include "support/wait_for.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <functional>

#include <sys/stat.h>

#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::im;

namespace {

constexpr qint64 kNowMs = 1'700'000'000'500; // half a second into a whole second
constexpr qint64 kNow = 1'700'000'000;
constexpr qint64 kUser = 41;
constexpr qint64 kOtherUser = 42;

// The id drives the other fields: id 3 gives client id "c-3" and a creation time of kNow - 997.
// Messages with rising ids therefore also have rising times, and two messages built from the same
// arguments compare equal.
ImMessage message(qint64 id, qint64 conversationId = 5)
{
    ImMessage m;
    m.id = id;
    m.conversationId = conversationId;
    m.senderId = kUser;
    m.clientMsgId = QStringLiteral("c-%1").arg(id);
    m.content = QStringLiteral("消息 %1").arg(id);
    m.createdAt = kNow - 1000 + id;
    return m;
}

// Both ends are included. A last id below the first gives an empty list, which is how messages(1,
// 0) supplies the case of saving nothing.
QList<ImMessage> messages(qint64 first, qint64 last, qint64 conversationId = 5)
{
    QList<ImMessage> list;
    for (qint64 id = first; id <= last; ++id)
        list.append(message(id, conversationId));
    return list;
}

// The default time is the fixture clock's current second, so an entry built without a time is
// never dropped for its age. Fields not set here keep the defaults of ImPendingLocal.
ImPendingLocal pending(const QString &clientMsgId, qint64 createdAt = kNow)
{
    ImPendingLocal entry;
    entry.clientMsgId = clientMsgId;
    entry.content = QStringLiteral("hello ") + clientMsgId;
    entry.createdAt = createdAt;
    return entry;
}

// Reduces entries to their ids in list order, so one comparison checks which entries survived and
// that their order did not change.
QStringList clientIds(const QList<ImPendingLocal> &entries)
{
    QStringList ids;
    for (const ImPendingLocal &entry : entries)
        ids << entry.clientMsgId;
    return ids;
}

QList<qint64> ids(const QList<ImMessage> &list)
{
    QList<qint64> out;
    for (const ImMessage &m : list)
        out << m.id;
    return out;
}

// Each test gets its own fixture object and with it an empty folder, which QTemporaryDir deletes
// at the end. Nothing on disk carries over from one test to the next.
class ImReplayStoreTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(m_folder.isValid()); }
    // The switch is set through a free function and outlives the fixture object. Resetting it here
    // keeps a test that ends early from making the writes of later tests fail.
    void TearDown() override { storage::testing::interruptAtomicWritesBeforeRename(false); }

    QString folder() const { return m_folder.path(); }
    // Returns a new object on each call, so a chain such as store().save() followed by
    // store().load() involves two stores that share only the folder and the user id.
    ImReplayStore store(qint64 user = kUser) const { return ImReplayStore(folder(), user); }

    // A file that cannot be opened and an empty file both give an empty array. Tests that need to
    // know whether a file is there ask QFile::exists instead.
    static QByteArray readDisk(const QString &path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // Creates the parent folder first, since a test may write before any store has made the user's
    // folder. The function has to return void because ASSERT_TRUE leaves it with a plain return; a
    // failed open ends only this helper, and the calling test goes on.
    static void writeDisk(const QString &path, const QByteArray &contents)
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(contents);
    }
    // Gives 0 for an empty array, but also for a missing file or text that is not a JSON array, so
    // a result of 0 alone does not prove that "[]" was written.
    static qsizetype arraySizeOnDisk(const QString &path) { return QJsonDocument::fromJson(readDisk(path)).array().size(); }
    // Parses the entries without going through loadPending(), so neither its age filter nor
    // anything a store remembers can influence the result.
    static QList<ImPendingLocal> readPendingOnDisk(const QString &path)
    {
        QList<ImPendingLocal> entries;
        for (const QJsonValue &value : QJsonDocument::fromJson(readDisk(path)).array())
            entries.append(ImPendingLocal::fromJson(value.toObject()));
        return entries;
    }

    velmora::testing::ManualTimeSource m_clock{kNowMs};
    // Declared after m_clock because it refers to it: members are built in order of declaration
    // and destroyed in reverse, so the clock exists for as long as it is installed.
    async::ScopedTimeSource m_useClock{m_clock};
    QTemporaryDir m_folder;
};

TEST_F(ImReplayStoreTest, CacheKeepsTheNewest200MessagesInOrder)
{
    // firstKept is the id of the oldest message that survives. Of 250 messages, ids 51 to 250
    // remain: mid(50) yields those 200, and 250 - 51 + 1 gives the same count for the file. The
    // zero case comes last, so it also shows that saving an empty list replaces the three messages
    // stored before it.
    const struct
    {
        qint64 count;
        qint64 firstKept;
    } cases[] = {{250, 51}, {201, 2}, {200, 1}, {3, 1}, {0, 1}};
    for (const auto &c : cases) {
        const QList<ImMessage> saved = messages(1, c.count);
        velmora::testing::waitFor(store().save(5, saved));
        const QList<ImMessage> loaded = store().load(5);
        EXPECT_EQ(loaded, saved.mid(c.firstKept - 1)) << c.count;
        EXPECT_EQ(arraySizeOnDisk(store().replayFilePath(5)), c.count - c.firstKept + 1) << c.count;
    }
}

// Pins the exact bytes: the array is the messages' own JSON joined by commas, with no spaces or
// line breaks around them. The second message carries mentions, so those fields are covered by the
// comparison and by the round trip.
TEST_F(ImReplayStoreTest, CacheTextIsTheMessagesAsTheyWriteThemselves)
{
    QList<ImMessage> saved = messages(1, 2);
    saved[1].mentionedUserIds = {7};
    saved[1].mentionAll = true;
    velmora::testing::waitFor(store().save(5, saved));
    EXPECT_EQ(readDisk(store().replayFilePath(5)),
              '[' + saved[0].toJson().toJson() + ',' + saved[1].toJson().toJson() + ']');
    EXPECT_EQ(store().load(5), saved);
}

TEST_F(ImReplayStoreTest, UnreadableStoredTextLoadsEmptyAndStaysAsItIs)
{
    // Each text is written to both the cache file and the outbox file, so a text malformed for one
    // kind must also read as empty for the other. One wrong element spoils the whole list: the
    // message with the number id 1 is not returned when its neighbour has the id "2".
    const struct
    {
        const char *name;
        const char *text;
    } cases[] = {
        {"not JSON", "[{\"id\":1"},
        {"an object", R"({"id":1})"},
        {"a message with a text id", R"([{"id":1},{"id":"2"}])"},
        {"a pending entry with a text time", R"([{"client_msg_id":"a","created_at":"x"}])"},
        {"a pending entry with a text mention", R"([{"client_msg_id":"a","mentioned_user_ids":["3"]}])"},
        {"empty", ""},
        {"bytes", "\xff\xfe\x00"},
    };
    for (const auto &c : cases) {
        // The conversion to QByteArray stops at the first NUL, so the "bytes" case puts two bytes
        // on disk. The comparison below converts the same pointer and is cut at the same place.
        writeDisk(store().replayFilePath(5), c.text);
        writeDisk(store().pendingFilePath(5), c.text);
        EXPECT_TRUE(store().load(5).isEmpty()) << c.name;
        EXPECT_TRUE(store().loadPending(5).isEmpty()) << c.name;
        EXPECT_EQ(readDisk(store().replayFilePath(5)), QByteArray(c.text)) << c.name;
    }
    // Elements that are not objects are skipped, the others still read.
    writeDisk(store().replayFilePath(5), R"([1,{"id":3},"x",null])");
    EXPECT_EQ(ids(store().load(5)), QList<qint64>{3});
}

TEST_F(ImReplayStoreTest, OutboxDropsEntriesWithoutIdOrOlderThanSevenDaysOnSaveAndLoad)
{
    // Age counts in whole seconds, and 604800 is 7 * 24 * 3600. The clock stands at half a second
    // past kNow, so a comparison in milliseconds would see 604800500 for the first entry and
    // wrongly drop it. The two extreme times guard the arithmetic: subtracting the smallest value
    // from the present, or adding seven days to the largest, would overflow a qint64.
    const QList<ImPendingLocal> entries = {
        pending(QStringLiteral("exactly-7-days"), kNow - 604800),
        pending(QStringLiteral("one-second-more"), kNow - 604801),
        pending(QString(), kNow),
        pending(QStringLiteral("future"), kNow + 3600),
        pending(QStringLiteral("ancient"), std::numeric_limits<qint64>::min()),
        pending(QStringLiteral("far-future"), std::numeric_limits<qint64>::max()),
    };
    const QStringList kept = {QStringLiteral("exactly-7-days"), QStringLiteral("future"), QStringLiteral("far-future")};

    velmora::testing::waitFor(store().savePending(5, entries));
    EXPECT_EQ(arraySizeOnDisk(store().pendingFilePath(5)), 3);
    EXPECT_EQ(clientIds(store().loadPending(5)), kept);

    // The same entries written by someone else are filtered on loading.
    json::OrderedJsonArray raw;
    for (const ImPendingLocal &entry : entries)
        raw.append(entry.toJson());
    writeDisk(store().pendingFilePath(6), raw.toJson());
    EXPECT_EQ(clientIds(store().loadPending(6)), kept);

    // One second later the seven-day-old entry has expired.
    m_clock.setWallMs(kNowMs + 1000);
    EXPECT_EQ(clientIds(store().loadPending(6)), kept.mid(1));
}

// The cap belongs to saving alone. From m0 to m119 the last hundred start at m20, while a file
// that already holds 120 entries is returned in full. Saving an empty outbox writes "[]" and
// leaves the file in place.
TEST_F(ImReplayStoreTest, OutboxWritesTheLast100ButLoadsAllThatAreStored)
{
    QList<ImPendingLocal> entries;
    for (int i = 0; i < 120; ++i)
        entries.append(pending(QStringLiteral("m%1").arg(i)));
    velmora::testing::waitFor(store().savePending(5, entries));
    const QList<ImPendingLocal> loaded = store().loadPending(5);
    ASSERT_EQ(loaded.size(), 100);
    EXPECT_EQ(loaded.first().clientMsgId, QStringLiteral("m20"));
    EXPECT_EQ(loaded.last().clientMsgId, QStringLiteral("m119"));

    json::OrderedJsonArray raw;
    for (const ImPendingLocal &entry : entries)
        raw.append(entry.toJson());
    writeDisk(store().pendingFilePath(6), raw.toJson());
    EXPECT_EQ(store().loadPending(6).size(), 120);

    velmora::testing::waitFor(store().savePending(5, {}));
    EXPECT_EQ(readDisk(store().pendingFilePath(5)), QByteArray("[]"));
}

TEST_F(ImReplayStoreTest, OutboxEntryFieldRules)
{
    // One entry gathers the lenient cases. A blank type and a null status fall back to their
    // defaults, 9.7 is cut to 9, and " image " is trimmed. Of the mentions, null, 0 and -2 are
    // dropped while the repeated 4 stays twice. The text "true" does not count as a boolean, so
    // mentionAll stays false.
    writeDisk(store().pendingFilePath(5), R"([{"client_msg_id":"a","content_type":"  ","created_at":1700000000,)"
                                          R"("status":null,"quoted_message_id":9.7,"quoted_preview":"  ",)"
                                          R"("quoted_content_type":" image ","mentioned_user_ids":[4,null,0,-2,4],)"
                                          R"("mention_all":"true"}])");
    const QList<ImPendingLocal> loaded = store().loadPending(5);
    ASSERT_EQ(loaded.size(), 1);
    const ImPendingLocal &entry = loaded.first();
    EXPECT_EQ(entry.contentType, QStringLiteral("text"));
    EXPECT_EQ(entry.status, QStringLiteral("pending"));
    EXPECT_EQ(entry.quotedMessageId, 9);
    EXPECT_EQ(entry.quotedSenderId, std::nullopt);
    EXPECT_EQ(entry.quotedPreview, QString());
    EXPECT_EQ(entry.quotedContentType, QStringLiteral("image"));
    EXPECT_EQ(entry.mentionedUserIds, (QList<qint64>{4, 4}));
    EXPECT_FALSE(entry.mentionAll);
    // The blank preview is written back without its key.
    EXPECT_EQ(entry.toJson().toJson(),
              QByteArray(R"({"client_msg_id":"a","content":"","content_type":"text","created_at":1700000000,)"
                         R"("status":"pending","retry_count":0,"next_retry_at":0,"quoted_message_id":9,)"
                         R"("quoted_content_type":"image","mentioned_user_ids":[4,4]})"));

    ImPendingLocal full = pending(QStringLiteral("b"));
    full.status = QStringLiteral("failed");
    full.retryCount = 2;
    full.nextRetryAt = kNow + 30;
    // Zero is a present value here and must not come back as absent.
    full.quotedMessageId = 0;
    // The largest qint64 checks that ids are read as integers. As a double it would round to
    // 9223372036854775808, which no longer fits the type.
    full.quotedSenderId = 9223372036854775807;
    full.quotedContentType = QStringLiteral("text");
    full.quotedPreview = QStringLiteral("引用");
    full.mentionAll = true;
    EXPECT_EQ(ImPendingLocal::fromJson(QJsonDocument::fromJson(full.toJson().toJson()).object()), full);

    // Without a third argument the retry count is carried over, so it stays 2; the call further
    // down passes 3 and replaces it. The time and the status are always taken from the arguments.
    const ImPendingLocal retried = full.copyWith(0, QStringLiteral("pending"));
    EXPECT_EQ(retried.retryCount, 2);
    EXPECT_EQ(retried.nextRetryAt, 0);
    EXPECT_EQ(retried.status, QStringLiteral("pending"));
    EXPECT_EQ(retried.quotedPreview, full.quotedPreview);
    EXPECT_EQ(full.copyWith(kNow + 60, QStringLiteral("failed"), 3).retryCount, 3);
}

TEST_F(ImReplayStoreTest, ClearingOneConversationRemovesBothOfItsFilesOnly)
{
    // Conversation 6 and the other user's conversation 5 are the neighbours that clearing must
    // leave alone: one shares the user's folder, the other shares the conversation id.
    for (qint64 conversation : {5, 6}) {
        velmora::testing::waitFor(store().save(conversation, messages(1, 3, conversation)));
        velmora::testing::waitFor(store().savePending(conversation, {pending(QStringLiteral("p"))}));
    }
    velmora::testing::waitFor(store(kOtherUser).save(5, messages(1, 2)));

    // The task is held rather than awaited, so the load on the next line runs before the test has
    // waited for the removal.
    QCoro::Task<> clearing = store().clearConversationLocalCache(5);
    EXPECT_TRUE(store().load(5).isEmpty()) << "a load right after the call sees the cache gone";
    velmora::testing::waitFor(std::move(clearing));

    EXPECT_FALSE(QFile::exists(store().replayFilePath(5)));
    EXPECT_FALSE(QFile::exists(store().pendingFilePath(5)));
    EXPECT_TRUE(store().loadPending(5).isEmpty());
    EXPECT_EQ(store().load(6).size(), 3);
    EXPECT_EQ(store().loadPending(6).size(), 1);
    EXPECT_EQ(store(kOtherUser).load(5).size(), 2);
    // Clearing what is not there is no failure.
    velmora::testing::waitFor(store().clearConversationLocalCache(5));
}

TEST_F(ImReplayStoreTest, ALongContentIsCutInTheCacheAndKeptWholeBeside)
{
    const qsizetype limit = ImReplayStore::kMaxInlineContent;
    // A text whose cut would fall between the two halves of a surrogate pair keeps the pair out.
    const QString splitPair = QString(limit - 1, u'a') + QStringLiteral("😀") + QString(10, u'b');
    const struct
    {
        const char *name;
        QString content;
        QString loaded; // what load() gives
    } cases[] = {
        {"at the limit", QString(limit, u'x'), QString(limit, u'x')},
        {"one past it", QString(limit + 1, u'x'), QString(limit, u'x')},
        {"three million", QString(3'000'000, u'y'), QString(limit, u'y')},
        {"a pair at the cut", splitPair, QString(limit - 1, u'a')},
    };
    for (const auto &c : cases) {
        QList<ImMessage> saved = messages(1, 3);
        saved[1].content = c.content;
        velmora::testing::waitFor(store().save(5, saved));
        // Only the middle message is long. Its neighbours must come back unchanged, and
        // loadLongMessages() must return that one message alone, with its content uncut.
        QList<ImMessage> cut = saved;
        cut[1].content = c.loaded;
        EXPECT_EQ(store().load(5), cut) << c.name;
        // The bound holds for the three-million case as well, because the full text goes to the
        // separate long contents file and the cache file stays small to read.
        EXPECT_LE(readDisk(store().replayFilePath(5)).size(), 3 * limit) << c.name;
        const QList<ImMessage> whole = velmora::testing::waitFor(store().loadLongMessages(5));
        if (c.loaded == c.content) {
            // This branch relies on the case at the limit running first. No earlier case has
            // written a long contents file by then, so its absence shows that a text of exactly
            // the limit does not create one.
            EXPECT_TRUE(whole.isEmpty()) << c.name;
            EXPECT_FALSE(QFile::exists(store().longContentsFilePath(5))) << c.name;
        } else {
            EXPECT_EQ(whole, saved.mid(1, 1)) << c.name;
        }
    }

    // A later cache without long texts leaves none behind; clearing removes the file with the cache.
    QList<ImMessage> saved = messages(1, 2);
    saved[0].content = QString(limit * 2, u'z');
    velmora::testing::waitFor(store().save(5, saved));
    ASSERT_TRUE(QFile::exists(store().longContentsFilePath(5)));
    velmora::testing::waitFor(store().clearConversationLocalCache(5));
    EXPECT_FALSE(QFile::exists(store().longContentsFilePath(5)));
    EXPECT_TRUE(velmora::testing::waitFor(store().loadLongMessages(5)).isEmpty());
}

TEST_F(ImReplayStoreTest, EachUserSeesOnlyTheirOwnCacheAndOutbox)
{
    velmora::testing::waitFor(store(kUser).save(5, messages(1, 4)));
    velmora::testing::waitFor(store(kUser).savePending(5, {pending(QStringLiteral("mine"))}));

    EXPECT_TRUE(store(kOtherUser).load(5).isEmpty());
    EXPECT_TRUE(store(kOtherUser).loadPending(5).isEmpty()) << "another account must never retry these";

    velmora::testing::waitFor(store(kOtherUser).savePending(5, {pending(QStringLiteral("theirs"))}));
    EXPECT_EQ(clientIds(store(kUser).loadPending(5)), QStringList{QStringLiteral("mine")});
    EXPECT_EQ(clientIds(store(kOtherUser).loadPending(5)), QStringList{QStringLiteral("theirs")});

    // Nobody signed in: nothing is stored and nothing is shown.
    for (qint64 nobody : {0, -1}) {
        velmora::testing::waitFor(store(nobody).save(5, messages(1, 2)));
        velmora::testing::waitFor(store(nobody).savePending(5, {pending(QStringLiteral("x"))}));
        EXPECT_TRUE(store(nobody).load(5).isEmpty());
        EXPECT_TRUE(store(nobody).loadPending(5).isEmpty());
    }
    EXPECT_EQ(QDir(folder()).entryList(QDir::Dirs | QDir::NoDotAndDotDot),
              (QStringList{QString::number(kUser), QString::number(kOtherUser)}));
}

TEST_F(ImReplayStoreTest, StoresOverOneFolderActAsOneAndWritesLandInOrder)
{
    // Three saves in a row without waiting: each load sees the latest at once, and the file ends with
    // the last one.
    QCoro::Task<> first = store().save(5, messages(1, 1));
    QCoro::Task<> second = store().save(5, messages(1, 2));
    EXPECT_EQ(ids(store().load(5)), (QList<qint64>{1, 2}));
    QCoro::Task<> third = store().save(5, messages(1, 3));
    EXPECT_EQ(ids(store().load(5)), (QList<qint64>{1, 2, 3}));
    velmora::testing::waitFor(std::move(first));
    velmora::testing::waitFor(std::move(second));
    velmora::testing::waitFor(std::move(third));
    EXPECT_EQ(arraySizeOnDisk(store().replayFilePath(5)), 3);
    EXPECT_EQ(ids(store().load(5)), (QList<qint64>{1, 2, 3}));
}

TEST_F(ImReplayStoreTest, AWriteInterruptedBeforeItsRenameLeavesThePreviousFile)
{
    velmora::testing::waitFor(store().save(5, messages(1, 3)));
    const QByteArray before = readDisk(store().replayFilePath(5));

    // With the switch on, a write stops after its temporary file is complete and before that file
    // takes the final name. The save reports this as FileWriteError, and the old file is never
    // opened for writing.
    storage::testing::interruptAtomicWritesBeforeRename(true);
    EXPECT_THROW(velmora::testing::waitFor(store().save(5, messages(1, 4))), storage::FileWriteError);
    storage::testing::interruptAtomicWritesBeforeRename(false);

    EXPECT_EQ(readDisk(store().replayFilePath(5)), before);
    EXPECT_EQ(ids(store().load(5)), (QList<qint64>{1, 2, 3})) << "the failed change is not shown as stored";
    // The abandoned temporary file holds the new text in full, beside the untouched file.
    const QStringList leftovers = QDir(QFileInfo(store().replayFilePath(5)).absolutePath())
                                      .entryList({QStringLiteral("replay_5.json.*")}, QDir::Files);
    ASSERT_EQ(leftovers.size(), 1);
    const QString leftover = QFileInfo(store().replayFilePath(5)).absolutePath() + u'/' + leftovers.first();
    EXPECT_EQ(QJsonDocument::fromJson(readDisk(leftover)).array().size(), 4);
    EXPECT_EQ(store().load(6), QList<ImMessage>()) << "the leftover is no conversation's file";

    velmora::testing::waitFor(store().save(5, messages(1, 5)));
    EXPECT_EQ(ids(store().load(5)), (QList<qint64>{1, 2, 3, 4, 5}));
}

// What may stand in a file's place: each reads as empty at once, without blocking or filling the
// memory, is moved aside, and the next save writes a real file again.
TEST_F(ImReplayStoreTest, AnythingButARegularFileOfSaneSizeReadsAsEmptyAndIsSetAside)
{
    // Each prepare function puts one obstacle at the given path and returns whether that worked,
    // so a failed setup is not mistaken for a failure of the store.
    struct Case
    {
        const char *name;
        std::function<bool(const QString &path)> prepare;
    };
    const Case cases[] = {
        {"a FIFO", [](const QString &path) { return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0; }},
        {"a link to /dev/zero", [](const QString &path) { return QFile::link(QStringLiteral("/dev/zero"), path); }},
        {"a sparse file of 3 GB", [](const QString &path) {
             // resize() sets the length to 3 * 2^30 bytes without writing data, so on file systems
             // with sparse files the case takes almost no disk space.
             QFile file(path);
             return file.open(QIODevice::WriteOnly) && file.resize(qint64(3) << 30);
         }},
        {"a file one byte over the limit", [](const QString &path) {
             QFile file(path);
             return file.open(QIODevice::WriteOnly) && file.write(QByteArray(ImReplayStore::kMaxFileBytes + 1, ' '))
                                                           == ImReplayStore::kMaxFileBytes + 1;
         }},
        {"a folder", [](const QString &path) { return QDir().mkpath(path); }},
    };
    // No save has run yet, and mkfifo and link do not create missing parent folders.
    QDir().mkpath(QFileInfo(store().replayFilePath(5)).absolutePath());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        for (const QString &path : {store().replayFilePath(5), store().pendingFilePath(5)}) {
            // Clears what the previous case set aside, so the check below can only be met by this
            // case. Two calls are needed because the leftover may be a file, pipe or link, which
            // remove() handles, or a folder, which needs removeRecursively().
            QFile::remove(path + QStringLiteral(".damaged"));
            QDir(path + QStringLiteral(".damaged")).removeRecursively();
            ASSERT_TRUE(c.prepare(path));
        }
        // One second covers both loads. Opening a pipe that has no writer would block, and reading
        // /dev/zero to its end would never finish, so the time limit shows that neither is
        // attempted.
        QElapsedTimer took;
        took.start();
        EXPECT_TRUE(store().load(5).isEmpty());
        EXPECT_TRUE(store().loadPending(5).isEmpty());
        EXPECT_LT(took.elapsed(), 1000);
        for (const QString &path : {store().replayFilePath(5), store().pendingFilePath(5)}) {
            // QFileInfo::exists() follows links and reports on the target, so the link itself is
            // asked about separately.
            EXPECT_FALSE(QFileInfo::exists(path) || QFileInfo(path).isSymLink()) << "not set aside";
            EXPECT_TRUE(QFileInfo(path + QStringLiteral(".damaged")).isSymLink()
                        || QFileInfo::exists(path + QStringLiteral(".damaged")));
        }
        velmora::testing::waitFor(store().save(5, messages(1, 2)));
        velmora::testing::waitFor(store().savePending(5, {pending(QStringLiteral("a"))}));
        EXPECT_EQ(ids(store().load(5)), (QList<qint64>{1, 2}));
        EXPECT_EQ(clientIds(store().loadPending(5)), QStringList{QStringLiteral("a")});
        // Frees both paths for the next case, since mkfifo, link and mkpath all fail where a
        // regular file already stands.
        QFile::remove(store().replayFilePath(5));
        QFile::remove(store().pendingFilePath(5));
    }
}

TEST_F(ImReplayStoreTest, TheCacheKeepsWhatFitsTheFileLimitAndTheOutboxRefusesMore)
{
    // Four messages of 5 MiB: the newest three fit 16 MiB.
    QList<ImMessage> big = messages(1, 4);
    for (ImMessage &m : big)
        m.content = QString(5 * 1024 * 1024, u'x');
    velmora::testing::waitFor(store().save(5, big));
    // Only ids are compared because load() returns contents of this length cut. The oldest message
    // is the one given up: four contents make 20 MiB, three make 15 MiB.
    EXPECT_EQ(ids(store().load(5)), (QList<qint64>{2, 3, 4}));

    QList<ImPendingLocal> entries;
    for (const QString &id : {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d")}) {
        entries.append(pending(id));
        entries.last().content = QString(5 * 1024 * 1024, u'y');
    }
    velmora::testing::waitFor(store().savePending(5, entries.mid(0, 1)));
    // Unlike the cache, the outbox does not shed old entries to fit, as that would silently lose
    // unsent messages. The save fails as a whole, and the single entry stored before it remains.
    EXPECT_THROW(velmora::testing::waitFor(store().savePending(5, entries)), storage::FileWriteError);
    EXPECT_EQ(clientIds(store().loadPending(5)), QStringList{QStringLiteral("a")}) << "the stored outbox stays";
}

TEST_F(ImReplayStoreTest, TheOutboxIsInPlaceWhenSavePendingReturns)
{
    // A slow queued write of an older outbox never lands over the one written at once.
    QCoro::Task<> older = storage::QueuedFileWriter::shared().write(store().pendingFilePath(5), "[]");
    QCoro::Task<> saving = store().savePending(5, {pending(QStringLiteral("now"))});
    // Reads the disk before either task is awaited, which shows that savePending() has written the
    // file by the time it returns its task.
    EXPECT_EQ(clientIds(ImReplayStoreTest::readPendingOnDisk(store().pendingFilePath(5))), QStringList{QStringLiteral("now")});
    // Waiting for the older write gives it every chance to finish; the file must still hold "now"
    // afterwards.
    velmora::testing::waitFor(std::move(older));
    velmora::testing::waitFor(std::move(saving));
    EXPECT_EQ(clientIds(readPendingOnDisk(store().pendingFilePath(5))), QStringList{QStringLiteral("now")});
    EXPECT_EQ(clientIds(store().loadPending(5)), QStringList{QStringLiteral("now")});
}

TEST_F(ImReplayStoreTest, AFileThatCannotBeWrittenFailsTheSave)
{
    // A plain file where the user's folder should be.
    writeDisk(folder() + QStringLiteral("/blocked"), "x");
    // The store's root is itself a plain file, so no folder for the user can be created beneath it
    // and both kinds of save have to throw.
    const ImReplayStore blocked(folder() + QStringLiteral("/blocked"), kUser);
    EXPECT_THROW(velmora::testing::waitFor(blocked.save(5, messages(1, 1))), storage::FileWriteError);
    EXPECT_THROW(velmora::testing::waitFor(blocked.savePending(5, {pending(QStringLiteral("a"))})),
                 storage::FileWriteError);
    // The failed save must not linger as if it were stored: the message handed to it is not
    // returned.
    EXPECT_TRUE(blocked.load(5).isEmpty());
}

} // namespace
