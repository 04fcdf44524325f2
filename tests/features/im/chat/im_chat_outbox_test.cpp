// The outbox against the local test service on a manual clock: what a send posts and stores, the
// retry schedule, and the failures around an accepted or refused send (read mark, storage, a screen
// closed meanwhile, entries left pending by a client that stopped).

#include "features/im/chat/im_chat_outbox.h"

#include "features/im/chat/message_rows.h"
#include "features/im/data/im_replay_store.h"
#include "features/im/data/im_repository.h"

#include "features/im/application/im_state_test_context.h"
#include "support/manual_time_source.h"
#include "support/qt_print.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;
namespace vt = velmora::testing;

namespace velmora::im::im_chat_outbox_test {
namespace {

// In seconds, like the retry times of the entries, while the manual clock counts in milliseconds.
constexpr qint64 kStartSeconds = 1'700'000'000;
const QString kMessages = u"/im/messages"_s;

// Runs the outbox on a manual clock and a temporary cache folder, so the tests decide when a retry
// is due and can read what was written to disk.
class ImChatOutboxTest : public vt::ImStateSuite
{
protected:
    void SetUp() override
    {
        // The manual clock must be in force before the base set-up creates objects that may read
        // the time or start timers. The tear-down undoes the two in reverse order.
        scoped = std::make_unique<async::ScopedTimeSource>(clock);
        ImStateSuite::SetUp();
        // Set before signing in, so that the session works with the temporary folder from the
        // start. The path is captured by value, so the provider does not depend on the fixture
        // member.
        container().overrideWith(imLocalCacheFolderProvider,
                                 state::Provider<QString>([folder = folder.path()](state::Ref) { return folder; }));
        signIn(vt::kAlice);
    }
    void TearDown() override
    {
        ImStateSuite::TearDown();
        scoped.reset();
    }

    // A fresh store on the same folder and user as the outbox, so what it loads is what was saved
    // and not the entries an outbox holds in memory.
    ImReplayStore store() const { return ImReplayStore(folder.path(), vt::kAlice.id); }

    // Makes the next `times` posts of a message fail with 500.
    void failPosts(int times)
    {
        vt::ServiceRule rule;
        rule.path = kMessages;
        rule.method = "POST";
        rule.status = 500;
        rule.body = QJsonObject{{"message", "down"}};
        // Once these posts have failed, the rule is used up and the service answers as usual
        // again.
        rule.times = times;
        vt::waitFor(service->addRule(std::move(rule)));
    }

    QList<QJsonObject> postedBodies()
    {
        QList<QJsonObject> bodies;
        for (const vt::RecordedRequest &request : requestsTo(kMessages, "POST"))
            bodies.append(QJsonDocument::fromJson(request.body).object());
        return bodies;
    }

    // The messages the service stored in a conversation.
    QList<QJsonObject> stored(qint64 conversationId)
    {
        QList<QJsonObject> found;
        for (const vt::ServiceImEvent &event : vt::waitFor(service->imEvents())) {
            if (event.name == u"message_created"_s && event.data.value(u"conversation_id"_s).toInteger() == conversationId)
                found.append(event.data);
        }
        return found;
    }

    // The scoped time source refers to this clock. Members are destroyed in reverse order of
    // declaration, so the clock must stay declared before it.
    vt::ManualTimeSource clock{kStartSeconds * 1000};
    std::unique_ptr<async::ScopedTimeSource> scoped;
    QTemporaryDir folder;
};

TEST_F(ImChatOutboxTest, WhatASendPostsForMentionsQuotesAndContentTypes)
{
    const ImMessagesPage groupPage = vt::waitFor(container().read(imRepositoryProvider).listMessages(vt::kProductGroup));
    ASSERT_FALSE(groupPage.items.isEmpty());
    // The quote has to point to a message that the service knows in this group, so the id comes
    // from a real page.
    const qint64 quotedId = groupPage.items.constFirst().id;
    ImReplyComposerDraft quote{quotedId, vt::kBob.id, u"image"_s, u"[图片]"_s};
    struct Case
    {
        const char *name;
        QString contentType;
        ImOutgoingExtras extras;
        QJsonObject expected; // besides conversation, client id and content
        bool reply;
    };
    // In the first row 5, 3, 5, 0 and Alice's own id go in: 0 is not positive, Alice is the sender
    // and the second 5 is a repeat, which leaves 5 and 3, sorted to 3, 5.
    const Case cases[] = {
        {"mentions: positive, not mine, once, ascending", u"text"_s, {std::nullopt, {5, 3, 5, 0, vt::kAlice.id}, false},
         {{"content_type", "text"}, {"mentioned_user_ids", QJsonArray{3, 5}}}, false},
        {"mention-all sends no ids", u"text"_s, {std::nullopt, {5, 3}, true},
         {{"content_type", "text"}, {"mention_all", true}}, false},
        {"a quoted text is a reply", u"text"_s, {quote, {}, false},
         {{"content_type", "reply"}, {"reply_to_message_id", quotedId}}, true},
        {"the quote goes only with a text", u"image"_s, {quote, {}, false}, {{"content_type", "image"}}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        vt::waitFor(service->clearRequests());
        ImChatOutbox outbox(container(), vt::kProductGroup);
        // The text is padded with spaces and expected back without them below, so each row also
        // checks the trimming.
        EXPECT_TRUE(vt::waitFor(outbox.dispatch(u"  看这里  "_s, c.contentType, c.extras)));
        const QList<QJsonObject> bodies = postedBodies();
        ASSERT_EQ(bodies.size(), 1);
        const QJsonObject body = bodies.constFirst();
        EXPECT_EQ(body.value("conversation_id").toInteger(), vt::kProductGroup);
        EXPECT_FALSE(body.value("client_msg_id").toString().isEmpty());
        for (auto it = c.expected.begin(); it != c.expected.end(); ++it)
            EXPECT_EQ(body.value(it.key()), it.value()) << it.key().toStdString();
        // The loop above checks only the expected keys. These two lines also catch ids posted
        // beside mention-all and a quote attached to an image.
        EXPECT_EQ(body.contains("mentioned_user_ids"), c.expected.contains("mentioned_user_ids"));
        EXPECT_EQ(body.contains("reply_to_message_id"), c.reply);
        if (c.reply) {
            // The content of a reply is itself JSON held in a string, so it is parsed a second
            // time. It carries the typed text as "body" along with what is needed to show the
            // quote.
            const QJsonObject payload = QJsonDocument::fromJson(body.value("content").toString().toUtf8()).object();
            EXPECT_EQ(payload.value("body").toString(), u"看这里"_s);
            EXPECT_EQ(payload.value("reply_to_message_id").toInteger(), quotedId);
            EXPECT_EQ(payload.value("reply_sender_id").toInteger(), vt::kBob.id);
            EXPECT_EQ(payload.value("reply_content_type").toString(), u"image"_s);
            EXPECT_EQ(payload.value("reply_preview").toString(), u"[图片]"_s);
        } else {
            EXPECT_EQ(body.value("content").toString(), u"看这里"_s);
        }
        EXPECT_TRUE(outbox.entries().isEmpty());
    }

    // Conversation 0 and a text of mere white space are both refused with false, and the blank
    // text leaves no entry behind.
    ImChatOutbox nothing(container(), 0);
    EXPECT_FALSE(vt::waitFor(nothing.dispatch(u"hi"_s, u"text"_s)));
    ImChatOutbox blank(container(), vt::kAliceBobChat);
    EXPECT_FALSE(vt::waitFor(blank.dispatch(u" \n "_s, u"text"_s)));
    EXPECT_TRUE(blank.entries().isEmpty());
}

TEST_F(ImChatOutboxTest, FailedSendsAreRetriedAfter2_4_8_16And16SecondsWithTheSameClientId)
{
    // The first send and four retries fail, and the fifth retry goes through. That gives five
    // delays and six attempts.
    failPosts(5);
    ImChatOutbox outbox(container(), vt::kAliceBobChat);
    QSignalSpy failed(&outbox, &ImChatOutbox::sendFailed);
    QSignalSpy accepted(&outbox, &ImChatOutbox::accepted);
    outbox.startAutoRetry();
    EXPECT_FALSE(vt::waitFor(outbox.dispatch(u"hello"_s, u"text"_s)));
    EXPECT_EQ(failed.size(), 1);
    // Drops the first post from the record, which is why the counts below are one less than the
    // number of attempts.
    vt::waitFor(service->clearRequests());

    // Each failure sets the next time by the count of failures; the 4 s pass picks it when due.
    ASSERT_EQ(outbox.entries().size(), 1);
    QList<qint64> delays{outbox.entries().constFirst().nextRetryAt - kStartSeconds};
    QList<qint64> attemptSeconds{0};
    // The pass runs every 4 s, so an attempt happens at the first multiple of 4 that reaches the
    // due time. Failing at 0 makes it due at 2 and tried at 4; then 4 + 4 = 8, 8 + 8 = 16, 16 + 16
    // = 32 and 32 + 16 = 48, where it succeeds.
    for (qint64 second = 4; second <= 64 && !outbox.entries().isEmpty(); second += 4) {
        // Read before the clock moves, because the pass started by the move may already replace
        // it.
        const qint64 due = outbox.entries().constFirst().nextRetryAt;
        clock.advance(4s);
        if (due > kStartSeconds + second) {
            EXPECT_EQ(requestsTo(kMessages, "POST").size(), attemptSeconds.size() - 1) << "nothing before due: " << second;
            continue;
        }
        attemptSeconds.append(second);
        // The clock is manual but the post is real, so its answer must be awaited. The entry was
        // in the failed state before the retry too; the retry count equal to the number of
        // attempts is what shows that this one has ended.
        ASSERT_TRUE(vt::eventually([&] {
            return outbox.entries().isEmpty()
                   || (outbox.entries().constFirst().status == u"failed"_s
                       && outbox.entries().constFirst().retryCount == attemptSeconds.size());
        }));
        if (!outbox.entries().isEmpty())
            delays.append(outbox.entries().constFirst().nextRetryAt - (kStartSeconds + second));
    }
    EXPECT_EQ(delays, (QList<qint64>{2, 4, 8, 16, 16}));
    EXPECT_EQ(attemptSeconds, (QList<qint64>{0, 4, 8, 16, 32, 48}));
    EXPECT_TRUE(outbox.entries().isEmpty());
    EXPECT_EQ(accepted.size(), 1);
    EXPECT_EQ(failed.size(), 1) << "a failed retry shows nothing";

    const QList<QJsonObject> bodies = postedBodies();
    // Four failed retries and the accepted one; the first attempt was cleared above. The client id
    // stays the same throughout, and the service ends up with a single stored message.
    ASSERT_EQ(bodies.size(), 5);
    const QString clientId = bodies.constFirst().value("client_msg_id").toString();
    for (const QJsonObject &body : bodies)
        EXPECT_EQ(body.value("client_msg_id").toString(), clientId);
    EXPECT_EQ(stored(vt::kAliceBobChat).size(), 1);
    EXPECT_TRUE(requestsTo(u"/im/conversations/101/read"_s, "POST").isEmpty()) << "a retry posts no read mark";
    EXPECT_TRUE(store().loadPending(vt::kAliceBobChat).isEmpty());
}

TEST_F(ImChatOutboxTest, AnAcceptedSendHandsItsEntryOnAndPostsNoReadMark)
{
    ImChatOutbox outbox(container(), vt::kAliceBobChat);
    QSignalSpy failed(&outbox, &ImChatOutbox::sendFailed);
    // The accepted entry is handed on before changed() tells that the entries lost it, so whoever shows
    // the entries never shows the message gone.
    QStringList told;
    QObject::connect(&outbox, &ImChatOutbox::accepted, &outbox,
                     [&](const ImPendingLocal &entry) { told.append(u"accepted "_s + entry.content); });
    QObject::connect(&outbox, &ImChatOutbox::changed, &outbox, [&] { told.append(u"changed"_s); });
    EXPECT_TRUE(vt::waitFor(outbox.dispatch(u"hello"_s, u"text"_s)));
    EXPECT_EQ(failed.size(), 0);
    // The first change is the entry appearing as the send starts, the second is its removal after
    // the service took it.
    EXPECT_EQ(told, (QStringList{u"changed"_s, u"accepted hello"_s, u"changed"_s}));
    EXPECT_TRUE(outbox.entries().isEmpty());
    EXPECT_TRUE(requestsTo(u"/im/conversations/101/read"_s, "POST").isEmpty()) << "one's own message is never unread";
}

TEST_F(ImChatOutboxTest, AnOutboxThatCannotBeStoredStillSendsOrShowsTheEntryFailed)
{
    // The cache folder lies under a regular file: every write fails.
    QFile blocker(folder.filePath(u"blocker"_s));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // A folder cannot exist below a regular file, so this path can be neither created nor written.
    const QString unwritable = blocker.fileName() + u"/im_local"_s;
    container().overrideWith(imLocalCacheFolderProvider,
                             state::Provider<QString>([unwritable](state::Ref) { return unwritable; }));
    for (bool serviceUp : {true, false}) {
        SCOPED_TRACE(serviceUp ? "service up" : "service down");
        if (!serviceUp)
            failPosts(1);
        ImChatOutbox outbox(container(), vt::kAliceBobChat);
        QSignalSpy failed(&outbox, &ImChatOutbox::sendFailed);
        // The result follows the service alone: failing to store the entry neither stops the post
        // nor counts as a failed send.
        EXPECT_EQ(vt::waitFor(outbox.dispatch(u"kept in memory"_s, u"text"_s)), serviceUp);
        if (serviceUp) {
            EXPECT_TRUE(outbox.entries().isEmpty());
            EXPECT_EQ(failed.size(), 0);
        } else {
            ASSERT_EQ(outbox.entries().size(), 1);
            EXPECT_EQ(outbox.entries().constFirst().status, u"failed"_s) << "retried later, never stuck as sending";
            EXPECT_EQ(failed.size(), 1);
        }
    }
    // The message of the first pass. The second pass was refused, and its outbox is gone before a
    // retry could run.
    EXPECT_EQ(stored(vt::kAliceBobChat).size(), 1);
}

TEST_F(ImChatOutboxTest, AnEntryCutShortGoesOutOnceOnTheNextOpening)
{
    // A send in flight when the screen closes: the entry stays stored as pending.
    vt::ServiceRule slow;
    slow.path = kMessages;
    slow.method = "POST";
    slow.delay = 300ms;
    slow.times = 1;
    vt::waitFor(service->addRule(slow));
    auto first = std::make_unique<ImChatOutbox>(container(), vt::kAliceBobChat);
    auto sending = first->dispatch(u"in flight"_s, u"text"_s);
    // The entry must be on disk before the screen closes, since the rest of the test reads it back
    // from there.
    ASSERT_TRUE(vt::eventually([&] { return store().loadPending(vt::kAliceBobChat).size() == 1; }));
    first->close();
    EXPECT_TRUE(vt::waitFor(std::move(sending))) << "the service took it after the screen closed";
    // The closed outbox leaves the stored entry as it was although the service has the message.
    // The next opening must therefore find out whether it arrived before sending it again.
    ASSERT_EQ(store().loadPending(vt::kAliceBobChat).size(), 1);
    EXPECT_EQ(store().loadPending(vt::kAliceBobChat).constFirst().status, u"pending"_s);
    // Destroyed after its send has finished, so the running task does not lose the object it
    // belongs to.
    first.reset();

    // A second entry left pending that the service never got (the client was killed before the post).
    ImPendingLocal lost;
    lost.clientMsgId = u"1700000000000000_7"_s;
    lost.content = u"never posted"_s;
    lost.createdAt = kStartSeconds;
    // Appended to what is already stored, so that the next opening finds both kinds of entry: one
    // that arrived and one that did not.
    QList<ImPendingLocal> entries = store().loadPending(vt::kAliceBobChat);
    entries.append(lost);
    vt::waitFor(store().savePending(vt::kAliceBobChat, entries));

    ImChatOutbox next(container(), vt::kAliceBobChat);
    next.restore(store().loadPending(vt::kAliceBobChat));
    ASSERT_EQ(next.entries().size(), 2);
    // An automatic retry takes failed entries, not pending ones, so the count stays at the one
    // post made before the closing. Posting them now could repeat a message that had arrived.
    vt::waitFor(next.autoRetryFailed());
    EXPECT_EQ(requestsTo(kMessages, "POST").size(), 1) << "pending entries wait for the first page";

    // The first page holds the message that went out: the build drops it; the other one is revived.
    ImMessagesPage page = vt::waitFor(container().read(imRepositoryProvider).listMessages(vt::kAliceBobChat));
    // A working copy: building the rows removes the entries that the page confirms from it, and
    // the result is then handed back to the outbox.
    QList<ImPendingLocal> remaining = next.entries();
    const ImChatEntries rows = imBuildChatEntries(page.items, {}, remaining, vt::kAlice.id, std::nullopt, ImChatClock::current());
    ASSERT_TRUE(rows.pendingChanged);
    next.replaceAfterConfirmation(remaining);
    ASSERT_EQ(next.entries().size(), 1);
    // Whatever is still pending after the comparison with the page did not arrive. Reviving marks
    // it failed and due at once, as the next retry sends it although the clock has not moved.
    EXPECT_TRUE(next.reviveInterrupted());
    EXPECT_EQ(next.entries().constFirst().status, u"failed"_s);
    vt::waitFor(next.autoRetryFailed());
    EXPECT_TRUE(next.entries().isEmpty());

    QStringList contents;
    for (const QJsonObject &message : stored(vt::kAliceBobChat))
        contents.append(message.value("content").toString());
    // Each text appears once: the first was not posted again, and the second went out through the
    // retry.
    EXPECT_EQ(contents, (QStringList{u"in flight"_s, u"never posted"_s}));
    // The emptied list may reach the disk a little after the entries are gone from memory, so the
    // store is polled.
    ASSERT_TRUE(vt::eventually([&] { return store().loadPending(vt::kAliceBobChat).isEmpty(); }));
}

} // namespace
} // namespace velmora::im::im_chat_outbox_test
