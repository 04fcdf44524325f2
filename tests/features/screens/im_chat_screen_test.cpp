// The conversation screen in the whole client against the local test service, on a manual clock:
// opening (read mark, cache and outbox, the active conversation), sending through the outbox and its
// retries, the reloads that realtime events cause, the load-failure view, the header and the quote.

#include "screens_harness.h"

#include "features/im/application/im_conversations_notifier.h"
#include "features/im/application/im_state_providers.h"
#include "features/im/application/realtime/im_realtime_provider.h"
#include "features/im/chat/chat_local_store.h"
#include "features/im/chat/im_chat_composer.h"
#include "features/im/chat/im_chat_header.h"
#include "features/im/chat/im_chat_page.h"
#include "features/im/chat/im_chat_session.h"
#include "features/im/chat/im_emoji_sheet.h"
#include "features/im/chat/mention_picker_rules.h"
#include "features/im/data/im_replay_store.h"
#include "features/im/widgets/im_chat_list_view.h"
#include "features/im/widgets/im_message_row.h"

#include "core/async/fire_and_forget.h"
#include "core/env/app_env.h"
#include "core/navigation/app_router.h"
#include "core/platform/platform_providers.h"
#include "core/platform/url_opening_plugin.h"
#include "core/storage/queued_file_writer.h"
#include "design_system/components/icon_button.h"
#include "design_system/components/styled_label.h"
#include "design_system/components/virtual_list_view.h"
#include "screen_kit/tile.h"
#include "support/manual_time_source.h"
#include "support/test_service_suite.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDir>
#include <QGridLayout>
#include <QTextCursor>
#include <QGuiApplication>
#include <QJsonArray>
#include <QPixmap>
#include <QScreen>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrlQuery>

#include <functional>

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;
namespace vt = velmora::testing;

namespace velmora {
namespace {

using im::ImChatPage;
using im::ImMessage;
using im::ImPendingLocal;

// Without a status the request gets its normal answer, merely held back by `delay`, which opens a
// window for looking at pending states. The default of -1 keeps the rule in force until the rules
// are cleared, as the load failure test relies on.
vt::ServiceRule rule(const QString &path, QByteArray method, std::optional<int> status, int times = -1,
                     std::chrono::milliseconds delay = 0ms)
{
    vt::ServiceRule made;
    made.path = path;
    made.method = std::move(method);
    made.status = status;
    if (status)
        made.body = QJsonObject{{"message", "injected"}, {"code", "injected"}};
    // A positive number limits how often the rule applies: with 2, the first two matching requests
    // meet it and the third is answered normally.
    made.times = times;
    made.delay = delay;
    return made;
}

// The client runs on a clock that no test here moves forward, so the outbox's periodic tick does
// not fire by itself and a retry seen in a test has another cause. The waits of QTest still run on
// real time.
class ImChatScreenTest : public vt::TestServiceSuite
{
protected:
    void SetUp() override
    {
        TestServiceSuite::SetUp();
        // Begins at the real present, so times that tests derive from it, such as now + 600, fit
        // the messages the service stamps.
        clock = std::make_unique<vt::ManualTimeSource>(QDateTime::currentMSecsSinceEpoch());
        // Installed before start() builds the client, so that the client runs on this clock from
        // its first moment.
        scopedClock = std::make_unique<async::ScopedTimeSource>(*clock);
    }
    void TearDown() override
    {
        // Cache and outbox files are written on a worker thread: let the last ones land before their
        // folder goes.
        EXPECT_TRUE(QTest::qWaitFor([] { return storage::QueuedFileWriter::shared().isIdle(); }, 5000));
        // The client goes first because it uses the clock. The scoped source refers to the clock
        // object, so it must go before that object does.
        harness.reset();
        scopedClock.reset();
        clock.reset();
    }

    // The client signed in as alice, on the home screen.
    vt::ScreensHarness &start(vt::ScreensOptions options = {})
    {
        // The token comes from a real login at the service and is laid in the secure values before
        // the client is built, so the client comes up signed in. The other options a test passes
        // are kept.
        options.secureValues.insert(u"access_token"_s,
                                    vt::waitFor(service->login(u"alice"_s, QString::fromLatin1(vt::kAlice.password))));
        harness = std::make_unique<vt::ScreensHarness>(*service, std::move(options));
        EXPECT_TRUE(harness->waitForRoute(u"home"_s)) << harness->routeName().toStdString();
        // The profile names the folder of the cache and the outbox.
        EXPECT_TRUE(QTest::qWaitFor([&] { return im::imSignedInUserId(harness->container()) == vt::kAlice.id; }, 5000));
        return *harness;
    }

    ImChatPage *open(const QString &location)
    {
        // The push is not awaited. The poll below asks for the page type and the exact location
        // together, because another chat may already be on top and the type alone would match that
        // one.
        async::fireAndForget(harness->router().push(location), "test");
        const bool shown = QTest::qWaitFor([&] {
            auto *page = harness->pageAs<ImChatPage>();
            return page && harness->location() == location;
        }, 5000);
        EXPECT_TRUE(shown) << "at " << harness->location().toStdString();
        // Gives whatever chat page is on top, or null when the top page is of another type, so
        // callers assert on it before going on.
        return harness->pageAs<ImChatPage>();
    }

    // An empty method or query leaves that test out. The query is matched as a piece of text and
    // not parsed, so conversation_id=101 would also match 1011; the ids used in a test must not
    // begin with one another.
    static QList<vt::RecordedRequest> requests(const QString &path, QByteArrayView method = {},
                                               const QString &query = {})
    {
        QList<vt::RecordedRequest> found;
        for (const vt::RecordedRequest &request : vt::waitFor(service->requests())) {
            if (request.path == path && (method.isEmpty() || request.method == method)
                && (query.isEmpty() || request.query.contains(query)))
                found.append(request);
        }
        return found;
    }

    // Counts page loads at the service, so tests can tell a reload from a mere repaint. It is a
    // running total: compare it with a value taken earlier.
    static int messageLoads(qint64 conversationId)
    {
        return int(requests(u"/im/messages"_s, "GET", u"conversation_id=%1"_s.arg(conversationId)).size());
    }

    // The texts of the list's message rows, in order.
    static QStringList rowTexts(ImChatPage *page)
    {
        QStringList texts;
        for (const im::ImChatRow &row : page->messageList()->rows()) {
            if (row.kind == im::ImChatRowKind::message)
                texts.append(row.text);
        }
        return texts;
    }

    // The pointer leads into the list's current rows and may not outlive a change to them. Tests
    // therefore look the row up again inside each wait and do not keep it.
    static const im::ImChatRow *rowWithText(ImChatPage *page, const QString &text)
    {
        for (const im::ImChatRow &row : page->messageList()->rows()) {
            if (row.kind == im::ImChatRowKind::message && row.text == text)
                return &row;
        }
        return nullptr;
    }

    // Text as an input method gives it (key clicks carry ASCII only), then Enter from the keyboard.
    static void typeAndPressEnter(ImChatPage *page, const QString &text)
    {
        auto *input = page->composer()->input();
        input->setFocus();
        input->insertPlainText(text);
        QTest::keyClick(input, Qt::Key_Return);
    }

    // The messages the service holds for alice in a conversation, oldest first.
    static QList<QJsonObject> serviceMessages(qint64 conversationId)
    {
        // Built from the creation events and not from the stored messages, so the history the
        // service starts with does not count: after a single send the list has one element.
        // storedImMessages, used further down, does include that history.
        QList<QJsonObject> found;
        for (const vt::ServiceImEvent &event : vt::waitFor(service->imEvents())) {
            if (event.name == u"message_created"_s
                && event.data.value(u"conversation_id"_s).toInteger() == conversationId)
                found.append(event.data);
        }
        return found;
    }

    // Empty when no chat with a valid id is on top, which tests compare with std::nullopt.
    std::optional<qint64> activeConversation() const
    {
        return harness->container().read(im::imActiveConversationIdProvider);
    }

    // A new store object at each call, so it can serve both to lay out files before a chat opens
    // and to see what the client has written since.
    im::ImReplayStore aliceStore() const { return im::ImReplayStore(harness->imLocalFolder, vt::kAlice.id); }

    // Declared clock, scope, client, so even without TearDown the members would be destroyed in
    // the order it uses: client, scope, clock.
    std::unique_ptr<vt::ManualTimeSource> clock;
    std::unique_ptr<async::ScopedTimeSource> scopedClock;
    std::unique_ptr<vt::ScreensHarness> harness;
};

// Follows one text through its stages: locked composer, pending row, stored entry, service
// message, and at last the service's row in place of the outbox's.
TEST_F(ImChatScreenTest, EnterSendsTheTrimmedTextThroughTheOutboxAndTheRowComesBackFromTheService)
{
    vt::ScreensHarness &h = start();
    ImChatPage *page = open(u"/im/chat/101"_s);
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return rowTexts(page).size() >= 3; }, 5000));

    // Held by the service for a moment, the entry shows as a pending row and is stored first.
    vt::waitFor(service->addRule(rule(u"/im/messages"_s, "POST", std::nullopt, 1, 300ms)));
    typeAndPressEnter(page, u"  你好，鲍勃  "_s);
    // Checked straight after the key, before the held request can be answered: the field is
    // emptied and locked by the key press itself and not by the reply.
    EXPECT_TRUE(page->composer()->text().isEmpty());
    EXPECT_TRUE(page->isSending());
    EXPECT_TRUE(page->composer()->input()->isReadOnly());
    ASSERT_TRUE(QTest::qWaitFor([&] { return rowWithText(page, u"你好，鲍勃"_s) != nullptr; }, 2000));
    EXPECT_TRUE(rowWithText(page, u"你好，鲍勃"_s)->pending);
    // The entry is on disk while the request is still held, so a client stopped at this moment
    // would find it again.
    ASSERT_TRUE(QTest::qWaitFor([&] { return aliceStore().loadPending(101).size() == 1; }, 2000));
    EXPECT_EQ(aliceStore().loadPending(101).constFirst().status, u"pending"_s);

    ASSERT_TRUE(QTest::qWaitFor([&] { return !page->isSending(); }, 5000));
    ASSERT_TRUE(QTest::qWaitFor([&] {
        const auto *row = rowWithText(page, u"你好，鲍勃"_s);
        // A key that begins with "id_" carries the service's message id, which shows that the row
        // now comes from a loaded page and not from the outbox.
        return row && !row->pending && row->key.startsWith(u"id_"_s);
    }, 5000));
    EXPECT_TRUE(page->outbox()->entries().isEmpty());
    ASSERT_TRUE(QTest::qWaitFor([&] { return aliceStore().loadPending(101).isEmpty(); }, 2000));
    const QList<QJsonObject> sent = serviceMessages(101);
    // Exactly one, so neither the outbox nor a reload sent the text a second time.
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent.constFirst().value(u"content"_s).toString(), u"你好，鲍勃"_s);
    EXPECT_EQ(sent.constFirst().value(u"content_type"_s).toString(), u"text"_s);
    EXPECT_FALSE(sent.constFirst().value(u"client_msg_id"_s).toString().isEmpty());
    EXPECT_FALSE(page->composer()->input()->isReadOnly());
    // The opening's read mark; one's own message is never unread.
    EXPECT_EQ(requests(u"/im/conversations/101/read"_s, "POST").size(), 1);
    EXPECT_TRUE(h.notices.isEmpty()) << h.notices.join(u" | "_s).toStdString();
}

TEST_F(ImChatScreenTest, ShiftEnterBreaksTheLineAndBlankTextStaysUnsent)
{
    start();
    ImChatPage *page = open(u"/im/chat/101"_s);
    ASSERT_NE(page, nullptr);
    auto *input = page->composer()->input();
    input->setFocus();
    QTest::keyClicks(input, u"first"_s);
    QTest::keyClick(input, Qt::Key_Return, Qt::ShiftModifier);
    QTest::keyClicks(input, u"second"_s);
    EXPECT_EQ(page->composer()->text(), u"first\nsecond"_s);
    EXPECT_EQ(input->visibleLines(), 2);
    // Two lines and five more breaks make seven, while the field reports four, its limit.
    for (int i = 0; i < 5; ++i)
        QTest::keyClick(input, Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_EQ(input->visibleLines(), 4) << "the field grows to four lines, then scrolls";

    input->clear();
    QTest::keyClicks(input, u"   "_s);
    QTest::keyClick(input, Qt::Key_Return);
    // Gives a send that should not happen the time to show itself before the checks below.
    vt::ScreensHarness::settle();
    EXPECT_EQ(page->composer()->text(), u"   "_s) << "spaces only: nothing is sent and the text stays";
    EXPECT_FALSE(page->isSending());
    EXPECT_TRUE(page->outbox()->entries().isEmpty());
}

// Made by bob in chat 101. The callers' small `createdAt` puts the message before whatever the
// service returns.
ImMessage cachedMessage(qint64 id, const QString &content, qint64 createdAt)
{
    ImMessage made;
    made.id = id;
    made.conversationId = 101;
    made.senderId = vt::kBob.id;
    made.content = content;
    made.createdAt = createdAt;
    return made;
}

TEST_F(ImChatScreenTest, OpeningMarksReadShowsTheCacheAndTheOutboxAndMakesTheChatActive)
{
    for (const bool readMarkFails : {false, true}) {
        SCOPED_TRACE(readMarkFails ? "the read mark fails" : "the read mark succeeds");
        // Both turns run inside one test, so the service is put back to its initial state and each
        // turn builds its own client.
        vt::waitFor(service->reset());
        if (readMarkFails)
            vt::waitFor(service->addRule(rule(u"/im/conversations/101/read"_s, "POST", 500)));
        // The first page comes late, so what shows before it is seen.
        vt::waitFor(service->addRule(rule(u"/im/messages"_s, "GET", std::nullopt, 1, 300ms)));
        start();
        // The stored times are in seconds while the clock gives milliseconds.
        const qint64 now = clock->wallMs() / 1000;
        // Created at second 1, this message is older than anything the service holds, so it must
        // stay first after the page has been merged in.
        vt::waitFor(aliceStore().save(101, {cachedMessage(99001, u"本地回放"_s, 1)}));
        ImPendingLocal waiting;
        waiting.clientMsgId = u"1_1"_s;
        waiting.content = u"还没发出去"_s;
        waiting.createdAt = now;
        waiting.status = u"failed"_s;
        waiting.retryCount = 2;
        // Due in ten minutes on a clock that stands still, so neither the opening nor a retry pass
        // sends it and the row stays failed.
        waiting.nextRetryAt = now + 600;
        vt::waitFor(aliceStore().savePending(101, {waiting}));

        ImChatPage *page = open(u"/im/chat/101"_s);
        ASSERT_NE(page, nullptr);
        // The cache and the outbox come first, before the service answers.
        EXPECT_EQ(rowTexts(page), (QStringList{u"本地回放"_s, u"还没发出去"_s}));
        // Two rows came from disk, so a third means that the service's page has arrived.
        ASSERT_TRUE(QTest::qWaitFor([&] { return rowTexts(page).size() > 2; }, 5000));
        const QStringList texts = rowTexts(page);
        EXPECT_EQ(texts.constFirst(), u"本地回放"_s) << "the oldest";
        EXPECT_EQ(texts.constLast(), u"还没发出去"_s) << "outbox rows stay at the end";
        EXPECT_TRUE(rowWithText(page, u"本地回放"_s)->localReplay);
        EXPECT_TRUE(rowWithText(page, u"还没发出去"_s)->failed);
        // The opening's read mark goes out once the chat is being read, which may be after the rows.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !requests(u"/im/conversations/101/read"_s, "POST").isEmpty(); }, 5000));
        // One in both turns: a read mark that failed is not repeated by the opening.
        EXPECT_EQ(requests(u"/im/conversations/101/read"_s, "POST").size(), 1);
        ASSERT_TRUE(QTest::qWaitFor([&] { return activeConversation() == 101; }, 2000));
        // The page is cached for the next opening, the service's order kept.
        ASSERT_TRUE(QTest::qWaitFor([&] { return aliceStore().load(101).size() > 1; }, 2000));
        // Before the opening, 99001 was the single stored message. Another id in first place shows
        // that the service's page was written and that the cached one was not put ahead of it.
        EXPECT_NE(aliceStore().load(101).constFirst().id, 99001);
        // The reload that the read mark's event causes ends before this client goes.
        harness->afterEarlierRequests();
        // The client is taken down inside the loop, so the next reset of the service does not pull
        // the data from under a running one.
        harness.reset();
    }
}

// Chat 101 stays open beneath 102 and is not built anew, so the mark has to be set again when the
// page above it goes, not just when a page opens.
TEST_F(ImChatScreenTest, TheTopChatIsTheActiveConversationAlsoWhenItComesBackToTheTop)
{
    vt::ScreensHarness &h = start();
    ASSERT_NE(open(u"/im/chat/101"_s), nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return activeConversation() == 101; }, 2000));
    ASSERT_NE(open(u"/im/chat/102"_s), nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return activeConversation() == 102; }, 2000));

    h.router().pop();
    ASSERT_TRUE(QTest::qWaitFor([&] { return h.location() == u"/im/chat/101"_s; }, 2000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return activeConversation() == 101; }, 2000))
        << "closing the chat on top gives the mark back to the chat below";
    h.router().pop();
    ASSERT_TRUE(QTest::qWaitFor([&] { return h.routeName() == u"home"_s; }, 2000));
    // With no chat left the mark is empty, so later messages cannot be taken for ones already on
    // screen.
    EXPECT_TRUE(QTest::qWaitFor([&] { return activeConversation() == std::nullopt; }, 2000));
}

TEST_F(ImChatScreenTest, EventsOfThisConversationReloadItAndConnectedStartsARetryPass)
{
    // Filled when the client first listens to the stream; from then on the test feeds events
    // through it by hand.
    std::optional<state::StreamSink<QJsonObject>> sink;
    vt::ScreensOptions options;
    // Replaces the live event source, so the service's own events do not reach the client and
    // every reload counted below goes back to an event the test added.
    options.configure = [&sink](state::ProviderContainer &container) {
        container.overrideWith(im::imRealtimeProvider,
                               state::StreamProvider<QJsonObject>(
                                   [&sink](state::Ref, state::StreamSink<QJsonObject> given) { sink = given; }));
    };
    start(options);
    const qint64 now = clock->wallMs() / 1000;
    ImPendingLocal due;
    due.clientMsgId = u"1_2"_s;
    due.content = u"重连后补发"_s;
    due.createdAt = now;
    due.status = u"failed"_s;
    due.retryCount = 1;
    // Already due by one second, yet it must wait: with the clock standing still, nothing but the
    // reconnect at the end may start the retry.
    due.nextRetryAt = now - 1;
    vt::waitFor(aliceStore().savePending(101, {due}));
    ImChatPage *page = open(u"/im/chat/101"_s);
    ASSERT_NE(page, nullptr);
    // Checked before sink-> is used below: it is empty until the client has asked for the stream.
    ASSERT_TRUE(sink.has_value());
    ASSERT_TRUE(QTest::qWaitFor([&] { return messageLoads(101) == 1; }, 5000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return rowTexts(page).size() > 1; }, 5000));

    struct Case
    {
        const char *name;
        QJsonObject event;
        int reloads;
    };
    // The id must be a JSON number: "101" as a string is ignored, while 101.0 counts because JSON
    // does not tell it from 101. A number out of range in another field discards the whole event,
    // although its conversation id fits.
    const Case cases[] = {
        {"another conversation", QJsonObject{{"event", "message_created"}, {"data", QJsonObject{{"conversation_id", 102}}}}, 0},
        {"a call signal of this one", QJsonObject{{"event", "call_signal"}, {"data", QJsonObject{{"conversation_id", 101}}}}, 0},
        {"an id of the wrong type", QJsonObject{{"event", "message_recalled"}, {"data", QJsonObject{{"conversation_id", "101"}}}}, 0},
        {"a message of this one", QJsonObject{{"event", "message_created"}, {"data", QJsonObject{{"conversation_id", 101}}}}, 1},
        {"a sender id beyond 64 bits: the event is refused", QJsonObject{{"event", "message_created"}, {"data", QJsonObject{{"conversation_id", 101}, {"sender_id", 1e300}}}}, 0},
        {"any event of this one", QJsonObject{{"event", "conversation_message_ttl"}, {"data", QJsonObject{{"conversation_id", 101.0}}}}, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const int before = messageLoads(101);
        sink->add(c.event);
        // Lets a reload that the event started reach the service. Without it a count of zero might
        // only mean that the request was not out yet.
        harness->afterEarlierRequests();
        EXPECT_EQ(messageLoads(101) - before, c.reloads);
    }
    EXPECT_TRUE(requests(u"/im/messages"_s, "POST").isEmpty()) << "no retry without the tick or a reconnect";

    // A reconnect reloads and sends the due entry at once, without the 4 s tick.
    const int before = messageLoads(101);
    // Carries no conversation id, so it is the event's kind that makes the open chat reload and
    // look through its outbox.
    sink->add(QJsonObject{{"event", "connected"}, {"data", QJsonObject{{"user_id", 1001}}}});
    ASSERT_TRUE(QTest::qWaitFor([&] { return serviceMessages(101).size() == 1; }, 3000));
    // The entry goes out under the id it was stored with, so the service and the chat can
    // recognise it as the same message.
    EXPECT_EQ(serviceMessages(101).constFirst().value(u"client_msg_id"_s).toString(), u"1_2"_s);
    // More than before, not exactly one more, since both the reconnect and the message it sends
    // can cause a load.
    EXPECT_GT(messageLoads(101), before);
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->outbox()->entries().isEmpty(); }, 3000));
    ASSERT_TRUE(QTest::qWaitFor([&] {
        const auto *row = rowWithText(page, u"重连后补发"_s);
        return row && !row->pending && !row->failed;
    }, 3000));
}

TEST_F(ImChatScreenTest, AnotherUsersMessageAppearsAndOtherConversationsLeaveTheChatAlone)
{
    start();
    ImChatPage *page = open(u"/im/chat/101"_s);
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return rowTexts(page).size() > 1; }, 5000));
    // The opening's own read mark comes back as an event of this conversation and loads nothing.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !requests(u"/im/conversations/101/read"_s, "POST").isEmpty(); }, 5000));
    // The baseline is taken after the opening has come to rest; a late load of its own would
    // otherwise be blamed on the messages below.
    harness->afterEarlierRequests();
    const int settled = messageLoads(101);
    // The service sends its event before it answers the message.
    vt::waitFor(service->sendImMessageAs(vt::kCarol.id, 102, u"给爱丽丝"_s));
    harness->afterEarlierRequests();
    // A message in chat 102 leaves the count where it was.
    EXPECT_EQ(messageLoads(101), settled);
    vt::waitFor(service->sendImMessageAs(vt::kBob.id, 101, u"鲍勃来了"_s));
    EXPECT_TRUE(QTest::qWaitFor([&] { return rowTexts(page).constLast() == u"鲍勃来了"_s; }, 5000));
    // The chat on screen reads the message; its read mark comes back as an event too, and loads nothing.
    ASSERT_TRUE(QTest::qWaitFor([&] { return requests(u"/im/conversations/101/read"_s, "POST").size() >= 2; }, 5000));
    harness->afterEarlierRequests();
    // One load for bob's message. A read mark answered by another load would make it two, and that
    // load could lead to a further mark.
    EXPECT_EQ(messageLoads(101), settled + 1);
    // One from the opening and one for bob's message.
    EXPECT_EQ(requests(u"/im/conversations/101/read"_s, "POST").size(), 2);
}

TEST_F(ImChatScreenTest, AMessageArrivingWhileTheWindowIsInactiveIsReadOnlyOnceItIsActivated)
{
    start();
    ImChatPage *page = open(u"/im/chat/101"_s);
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return rowTexts(page).size() > 1; }, 5000));
    QWidget *chatWindow = page->window();
    chatWindow->activateWindow();
    ASSERT_TRUE(QTest::qWaitFor([&] { return chatWindow->isActiveWindow(); }, 2000));
    harness->afterEarlierRequests();
    // The count after the opening serves as the baseline. The window was activated first, so no
    // mark of the opening is still held back by an inactive window.
    const qsizetype opened = requests(u"/im/conversations/101/read"_s, "POST").size();

    // Another window comes to the front: what bob sends shows, but is not reported read.
    QWidget other;
    other.resize(200, 200);
    other.show();
    other.activateWindow();
    // Window activation takes effect through the event loop. Messages sent before this point could
    // still be read by the active chat.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !chatWindow->isActiveWindow(); }, 2000));
    vt::waitFor(service->sendImMessageAs(vt::kBob.id, 101, u"你还在吗"_s));
    vt::waitFor(service->sendImMessageAs(vt::kBob.id, 101, u"在的话回个话"_s));
    ASSERT_TRUE(QTest::qWaitFor([&] { return rowTexts(page).constLast() == u"在的话回个话"_s; }, 5000));
    harness->afterEarlierRequests();
    // The rows have been updated while the count stands still: loading and reading are separate
    // steps.
    EXPECT_EQ(requests(u"/im/conversations/101/read"_s, "POST").size(), opened);

    // Back at the chat: one read mark for both.
    chatWindow->activateWindow();
    ASSERT_TRUE(QTest::qWaitFor([&] { return chatWindow->isActiveWindow(); }, 2000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return requests(u"/im/conversations/101/read"_s, "POST").size() == opened + 1; }, 3000));
    harness->afterEarlierRequests();
    // Checked a second time after the requests have settled, because a separate mark for the
    // second message could still follow the first.
    EXPECT_EQ(requests(u"/im/conversations/101/read"_s, "POST").size(), opened + 1);

    // Minimised (Qt still counts the window as visible): the same.
    other.hide();
    chatWindow->showMinimized();
    ASSERT_TRUE(QTest::qWaitFor([&] { return chatWindow->isMinimized(); }, 2000));
    vt::waitFor(service->sendImMessageAs(vt::kBob.id, 101, u"最小化时发的"_s));
    ASSERT_TRUE(QTest::qWaitFor([&] { return rowTexts(page).constLast() == u"最小化时发的"_s; }, 5000));
    harness->afterEarlierRequests();
    EXPECT_EQ(requests(u"/im/conversations/101/read"_s, "POST").size(), opened + 1);
    chatWindow->showNormal();
    chatWindow->activateWindow();
    EXPECT_TRUE(QTest::qWaitFor([&] { return requests(u"/im/conversations/101/read"_s, "POST").size() == opened + 2; }, 3000));
}

// Goes through three loads: the opening and a pull, which both fail, and one from the reload
// button, which succeeds and must bring the message list back.
TEST_F(ImChatScreenTest, TheLoadFailureViewStandsInUntilAReloadSucceeds)
{
    // Set before the client starts and without a limit, so the first load and the pull below both
    // meet it.
    vt::waitFor(service->addRule(rule(u"/im/messages"_s, "GET", 500)));
    vt::ScreensHarness &h = start();
    ImChatPage *page = open(u"/im/chat/101"_s);
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->isShowingLoadError(); }, 5000));
    EXPECT_TRUE(h.find(u"imChatLoadError"_s)->isVisible());

    // A pull while the service still fails keeps the view.
    vt::waitFor(page->onRefreshImMessages());
    EXPECT_TRUE(QTest::qWaitFor([&] { return page->isShowingLoadError(); }, 2000));

    vt::waitFor(service->clearRules());
    // The rules are cleared just before, so this click is the first load that can succeed.
    vt::ScreensHarness::click(h.find(u"imChatReloadButton"_s));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !page->isShowingLoadError() && rowTexts(page).size() > 1; }, 5000));
    EXPECT_TRUE(h.find(u"imChatMessageList"_s)->isVisible());
}

// The page that would clear the entry is gone when the answer comes. The entry therefore stays on
// disk until the next opening matches it, by its client id, with the message the service returns.
TEST_F(ImChatScreenTest, AChatClosedWhileSendingDropsTheStoredEntryByItsClientIdOnTheNextOpening)
{
    vt::ScreensHarness &h = start();
    ImChatPage *page = open(u"/im/chat/101"_s);
    ASSERT_NE(page, nullptr);
    // Holding the request for 400 ms leaves time to close the chat while the send is on its way.
    vt::waitFor(service->addRule(rule(u"/im/messages"_s, "POST", std::nullopt, 1, 400ms)));
    typeAndPressEnter(page, u"路上的消息"_s);
    ASSERT_TRUE(QTest::qWaitFor([&] { return aliceStore().loadPending(101).size() == 1; }, 2000));
    // Read from disk while the send is under way, and compared at the end with the id the service
    // received.
    const QString clientId = aliceStore().loadPending(101).constFirst().clientMsgId;
    h.router().pop();
    ASSERT_TRUE(QTest::qWaitFor([&] { return h.routeName() == u"home"_s; }, 2000));
    // Closing the page does not call the request back: the message still arrives.
    ASSERT_TRUE(QTest::qWaitFor([&] { return serviceMessages(101).size() == 1; }, 3000));
    h.afterEarlierRequests(); // the send's answer handled, and what it wrote written
    ASSERT_TRUE(QTest::qWaitFor([] { return storage::QueuedFileWriter::shared().isIdle(); }, 5000));
    ASSERT_EQ(aliceStore().loadPending(101).size(), 1) << "the closed chat leaves the stored entry alone";
    EXPECT_EQ(aliceStore().loadPending(101).constFirst().status, u"pending"_s);

    page = open(u"/im/chat/101"_s);
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] {
        const auto *row = rowWithText(page, u"路上的消息"_s);
        return row && row->key.startsWith(u"id_"_s);
    }, 5000));
    // One row: the stored entry and the service's message with the same client id are not shown
    // side by side.
    EXPECT_EQ(rowTexts(page).count(u"路上的消息"_s), 1);
    EXPECT_TRUE(page->outbox()->entries().isEmpty());
    ASSERT_TRUE(QTest::qWaitFor([&] { return aliceStore().loadPending(101).isEmpty(); }, 2000));
    // Still one, so the reopened chat dropped its stored entry and did not send it again.
    EXPECT_EQ(serviceMessages(101).size(), 1);
    EXPECT_EQ(serviceMessages(101).constFirst().value(u"client_msg_id"_s).toString(), clientId);
}

TEST_F(ImChatScreenTest, AFailedSendIsShownFailedWithANoticeAndTheComposerComesBack)
{
    vt::ScreensHarness &h = start();
    ImChatPage *page = open(u"/im/chat/101"_s);
    ASSERT_NE(page, nullptr);
    // No limit is given, so whatever sends the entry again during this test fails too and cannot
    // turn the row into a sent one.
    vt::waitFor(service->addRule(rule(u"/im/messages"_s, "POST", 503)));
    typeAndPressEnter(page, u"发不出去"_s);
    // Zero is the number of notices seen so far, as nothing before the send should have raised
    // one.
    ASSERT_TRUE(h.waitForNotice(0));
    EXPECT_EQ(h.lastNotice(), u"发送失败，请重试"_s);
    ASSERT_TRUE(QTest::qWaitFor([&] {
        const auto *row = rowWithText(page, u"发不出去"_s);
        return row && row->failed;
    }, 2000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !page->isSending(); }, 2000));
    EXPECT_FALSE(page->composer()->input()->isReadOnly());
    // The failure is stored too, so the next opening can show the row as failed and not as still
    // being sent.
    EXPECT_EQ(aliceStore().loadPending(101).constFirst().status, u"failed"_s);
}

TEST_F(ImChatScreenTest, HeaderTitlePresenceAndHintFollowTheConversation)
{
    start();
    struct Case
    {
        QString location;
        QString title;
        QString subtitle;
        // Three states: true or false for a friend whose presence is known, and empty for a group
        // or a chat without a usable id, where no presence applies.
        std::optional<bool> online;
        QString hint;
    };
    // The title comes from the friend's record, else from the route, else from a fallback. A route
    // title that is present but empty is kept as it is and does not bring in the fallback.
    const Case cases[] = {
        // The friend's name over the route's title; bob has no event socket open: offline.
        {u"/im/chat/101?title=T"_s, u"Bob Li"_s, u"IM 离线"_s, false, u"发消息…"_s},
        {u"/im/chat/103?title=%E4%BA%A7%E5%93%81"_s, u"产品"_s, u"群聊"_s, std::nullopt, u"发消息…（输入 @ 提醒成员）"_s},
        {u"/im/chat/abc"_s, u"聊天"_s, u"ID · abc"_s, std::nullopt, u"发消息…"_s},
        {u"/im/chat/0?title="_s, QString(), u"ID · 0"_s, std::nullopt, u"发消息…"_s},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.location.toStdString());
        vt::waitFor(service->clearRequests());
        ImChatPage *page = open(c.location);
        ASSERT_NE(page, nullptr);
        const auto shown = [&](const QString &name) {
            return page->header()->findChild<design::StyledLabel *>(name)->text();
        };
        // Both labels are awaited together, since the page can show the route's title until the
        // friend's record has loaded.
        EXPECT_TRUE(QTest::qWaitFor([&] {
            return shown(u"imChatTitle"_s) == c.title && shown(u"imChatSubtitle"_s) == c.subtitle;
        }, 5000)) << shown(u"imChatTitle"_s).toStdString() << " / " << shown(u"imChatSubtitle"_s).toStdString();
        EXPECT_EQ(page->header()->online(), c.online);
        EXPECT_EQ(page->composer()->input()->placeholderText(), c.hint);
        // True for "abc", which is not a number, as well as for "0".
        if (page->conversationId() < 1) {
            harness->afterEarlierRequests();
            // Asks whether the provider was ever brought to life, which is stronger than seeing no
            // request.
            EXPECT_FALSE(harness->container().isAlive(im::imMessagesProvider(0)))
                << "no messages for a chat without an id";
            EXPECT_TRUE(QTest::qWaitFor([&] { return activeConversation() == std::nullopt; }, 2000));
            typeAndPressEnter(page, u"hi"_s);
            EXPECT_FALSE(page->isSending()) << "sending does nothing";
        }
        harness->router().pop();
        vt::ScreensHarness::settle();
    }
    // Requests are cleared at the start of every turn, so this covers the last case, the chat with
    // id 0.
    EXPECT_TRUE(requests(u"/im/conversations/0/read"_s).isEmpty());
}

// Covers the three ways the strip names an author: me, the other side of a direct chat, and a
// member of a group.
TEST_F(ImChatScreenTest, AQuoteShowsItsAuthorAndGoesWithTheNextText)
{
    vt::ScreensHarness &h = start();
    ImChatPage *page = open(u"/im/chat/101"_s);
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return rowTexts(page).size() > 1; }, 5000));
    const auto *strip = h.find(u"imChatQuoteStrip"_s);
    EXPECT_FALSE(strip->isVisible());

    page->setReplyDraft(im::ImReplyComposerDraft{10001, vt::kAlice.id, u"text"_s, u"我说过的话"_s});
    ASSERT_TRUE(QTest::qWaitFor([&] { return strip->isVisible(); }, 1000));
    EXPECT_EQ(h.find<design::StyledLabel>(u"imChatQuoteAuthor"_s)->text(), u"引用 我"_s);
    vt::ScreensHarness::click(h.find(u"imChatQuoteClose"_s));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !strip->isVisible(); }, 1000));
    // Closing the strip must also drop the draft; otherwise the next text would go out as a reply
    // to something no longer shown.
    EXPECT_FALSE(page->replyDraft().has_value());

    page->setReplyDraft(im::ImReplyComposerDraft{10001, vt::kBob.id, u"text"_s, u"Hi Alice"_s});
    ASSERT_TRUE(QTest::qWaitFor([&] { return strip->isVisible(); }, 1000));
    EXPECT_EQ(h.find<design::StyledLabel>(u"imChatQuoteAuthor"_s)->text(), u"引用 对方"_s);
    EXPECT_EQ(h.find<design::StyledLabel>(u"imChatQuoteExcerpt"_s)->text(), u"Hi Alice"_s);
    typeAndPressEnter(page, u"回复你"_s);
    // Checked without waiting: the send takes the draft with it at once, so a second text typed
    // quickly would not quote the same message again.
    EXPECT_FALSE(page->replyDraft().has_value());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !strip->isVisible(); }, 1000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return serviceMessages(101).size() == 1; }, 3000));
    const QJsonObject sent = serviceMessages(101).constFirst();
    EXPECT_EQ(sent.value(u"content_type"_s).toString(), u"reply"_s);
    EXPECT_EQ(sent.value(u"reply_to_message_id"_s).toInteger(), 10001);
    // The row shows the plain text although the message was sent as a reply. The wait also covers
    // the reload that brings the service's version.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        const auto *row = rowWithText(page, u"回复你"_s);
        return row && row->body == im::ImBubbleBodyKind::reply && row->quoteAuthor == u"对方"_s;
    }, 3000));

    // In a group the author is the member's name, once the group's details have loaded.
    h.router().pop();
    page = open(u"/im/chat/103"_s);
    ASSERT_NE(page, nullptr);
    page->setReplyDraft(im::ImReplyComposerDraft{1, vt::kDave.id, u"text"_s, u"onboarding"_s});
    // Two levels: the provider must have finished loading, and the result it holds must contain a
    // group. Both are needed before the members are read below.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        const auto detail = h.container().read(im::imGroupDetailProvider(103));
        return detail.hasValue() && detail.value()->has_value();
    }, 5000));
    QString daveName;
    const auto detail = h.container().read(im::imGroupDetailProvider(103));
    for (const im::ImGroupMember &member : (*detail.value())->members) {
        if (member.userId == vt::kDave.id)
            daveName = member.displayName.trimmed();
    }
    // With an empty name the last check would compare against the bare prefix and could pass
    // without a member's name on screen.
    ASSERT_FALSE(daveName.isEmpty());
    EXPECT_TRUE(QTest::qWaitFor([&] {
        return h.find<design::StyledLabel>(u"imChatQuoteAuthor"_s)->text() == u"引用 "_s + daveName;
    }, 3000)) << h.find<design::StyledLabel>(u"imChatQuoteAuthor"_s)->text().toStdString();
}

// Also leaves a picture of the conversation in $VELMORA_SCREENSHOT_DIR when that is set; under Xvfb
// with the xcb platform it is what the X server shows (docs/screenshots/im/chat-zh.png):
//   xvfb-run -a -s "-screen 0 1280x1024x24" env QT_QPA_PLATFORM=xcb VELMORA_SCREENSHOT_DIR=<dir>
//       build/tests/features/screens/im_chat_screen_test --gtest_filter=*LongConversation*
// (one command line)
TEST_F(ImChatScreenTest, ALongConversationOpensAtItsEnd)
{
    // Six short lines that, together with the chat's earlier messages, are meant to be taller than
    // the view.
    const QStringList lines{u"今天下午的评审改到四点"_s, u"好的，我把新版原型发到群里"_s, u"Sounds good, see you then."_s,
                            u"记得带上上周的数据"_s, u"已经整理好了"_s, u"会议室换成 3 楼"_s};
    for (const QString &line : lines)
        vt::waitFor(service->sendImMessageAs(vt::kBob.id, 101, line));
    vt::ScreensHarness &h = start();
    ImChatPage *page = open(u"/im/chat/101?title=Bob"_s);
    ASSERT_NE(page, nullptr);
    // More rows than lines were sent, so the earlier history has been loaded as well.
    ASSERT_TRUE(QTest::qWaitFor([&] { return rowTexts(page).size() > lines.size(); }, 5000));
    typeAndPressEnter(page, u"收到，四点见"_s);
    ASSERT_TRUE(QTest::qWaitFor([&] {
        const auto *row = rowWithText(page, u"收到，四点见"_s);
        // The read label is awaited too, since it is checked below and a row can stop being
        // pending before the label is there.
        return row && !row->pending && !row->readLabel.isEmpty();
    }, 5000));
    design::VirtualListView *list = page->messageList()->list();
    // If the rows fitted, the largest offset would be 0 and the check for the end of the list
    // would pass without any scrolling.
    ASSERT_GT(list->maxScrollOffset(), 0) << "the rows overflow the view";
    // The offset is compared only once the list rests, because a running scroll can pass through
    // intermediate values.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !list->isAnimating() && list->scrollOffset() == list->maxScrollOffset(); },
                                3000));
    EXPECT_EQ(rowWithText(page, u"收到，四点见"_s)->readLabel, u"未读"_s);
    // The composer has to be unlocked with its hint back, so that the picture shows the chat at
    // rest.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !page->isSending(); }, 3000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return page->composer()->input()->placeholderText() == u"发消息…"_s; }, 3000));

    const QString dir = qEnvironmentVariable("VELMORA_SCREENSHOT_DIR");
    if (!dir.isEmpty()) {
        QTest::qWait(500); // pictures and the last paint
        QWidget *window = h.entry->window();
        QPixmap shot = QGuiApplication::platformName() == u"xcb"_s
                           ? window->screen()->grabWindow(window->winId())
                           : window->grab();
        ASSERT_TRUE(shot.save(QDir(dir).filePath(u"chat-zh.png"_s)));
    }
}

TEST_F(ImChatScreenTest, AnEntryLeftSendingByAStoppedClientGoesOutOnceAfterTheFirstPage)
{
    start();
    // As a client killed during two sends leaves them: one reached the service, one never did.
    vt::waitFor(service->sendImMessageAs(vt::kAlice.id, 101, u"送到了"_s, u"text"_s, u"1700000000000000_1"_s));
    const qint64 now = clock->wallMs() / 1000;
    // Status, retry count and retry time are left at their defaults, which here stand for a send
    // that was under way when the client stopped.
    ImPendingLocal reached;
    reached.clientMsgId = u"1700000000000000_1"_s;
    reached.content = u"送到了"_s;
    reached.createdAt = now;
    // Copied from the first entry, so the two differ in id and text alone and whether the service
    // knows the id decides what happens to each.
    ImPendingLocal lost = reached;
    lost.clientMsgId = u"1700000000000000_2"_s;
    lost.content = u"没送到"_s;
    vt::waitFor(aliceStore().savePending(101, {reached, lost}));

    ImChatPage *page = open(u"/im/chat/101"_s);
    ASSERT_NE(page, nullptr);
    // One message was put there by the test, so the second is the lost entry, sent by the opening
    // itself.
    ASSERT_TRUE(QTest::qWaitFor([&] { return serviceMessages(101).size() == 2; }, 5000)) << "sent without the 4 s tick";
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->outbox()->entries().isEmpty(); }, 5000));
    harness->afterEarlierRequests(); // a second send of either would have gone out by now
    QStringList sent;
    for (const QJsonObject &message : serviceMessages(101))
        sent.append(message.value(u"client_msg_id"_s).toString());
    // A list and not a set, so an id sent twice would show. The order also tells that the lost
    // entry went out after the one that had arrived.
    EXPECT_EQ(sent, (QStringList{u"1700000000000000_1"_s, u"1700000000000000_2"_s}));
    // The stored entry and the service's message share a client id and come out as one row.
    EXPECT_EQ(rowTexts(page).count(u"送到了"_s), 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return rowTexts(page).count(u"没送到"_s) == 1 && rowTexts(page).constLast() == u"没送到"_s; }, 3000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return aliceStore().loadPending(101).isEmpty(); }, 2000));
}

TEST_F(ImChatScreenTest, AnAnchorOfOneOrMoreOpensTheWindowAroundIt)
{
    start();
    struct Case
    {
        QString location;
        bool anchored;
    };
    // Ids start at 1, so an anchor of 0 counts as none and the chat opens at its end.
    const Case cases[] = {{u"/im/chat/101?anchor=10002"_s, true}, {u"/im/chat/101?anchor=0"_s, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.location.toStdString());
        // Leaves only this opening's loads in the record, since both cases ask for the same path.
        vt::waitFor(service->clearRequests());
        ImChatPage *page = open(c.location);
        ASSERT_NE(page, nullptr);
        ASSERT_TRUE(QTest::qWaitFor([&] { return rowTexts(page).size() > 1; }, 5000));
        // The second opening shows the cache the first one wrote before its page is asked for.
        QList<vt::RecordedRequest> loads;
        // The assignment sits inside the condition so that the list that ended the wait is the one
        // checked below.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !(loads = requests(u"/im/messages"_s, "GET")).isEmpty(); }, 5000));
        // Every load of the opening is checked, so a second one that lost the anchor would fail
        // the first case.
        for (const vt::RecordedRequest &load : loads)
            EXPECT_EQ(load.query.contains(u"anchor_message_id=10002"_s), c.anchored) << load.query.toStdString();
        harness->router().pop();
        harness->afterEarlierRequests();
    }
}

// The message action sheet: what each row offers, and what the actions do at the service.
class ImChatActionsTest : public ImChatScreenTest
{
protected:
    // Looked up afresh at each call and null when no sheet is open. The list of forward targets
    // answers to the same name, so the helpers below serve both sheets.
    QWidget *sheet() const { return harness->app()->findChild<QWidget *>(u"imActionSheet"_s); }

    // The key of the first row the predicate picks, or "".
    static QString keyOf(ImChatPage *page, const std::function<bool(const im::ImChatRow &)> &pick)
    {
        for (const im::ImChatRow &row : page->messageList()->rows()) {
            if (pick(row))
                return row.key;
        }
        return QString();
    }
    // Gives "" when no message row has the text, which requestActions then reports. Group event
    // lines are left out; their keys are found with keyOf.
    static QString keyOfText(ImChatPage *page, const QString &text)
    {
        return keyOf(page, [&](const im::ImChatRow &row) { return row.kind == im::ImChatRowKind::message && row.text == text; });
    }

    // Asks for the row's actions as a long press does; the titles of the sheet that opens (none when
    // nothing opens).
    QStringList requestActions(ImChatPage *page, const QString &key)
    {
        EXPECT_FALSE(key.isEmpty());
        // Raises the list's own signal, so the test needs neither a real long press nor a row that
        // is scrolled into view.
        Q_EMIT page->messageList()->rowActionsRequested(key, QPoint());
        return sheetTitles();
    }
    // Waits up to a second for a sheet and returns an empty list if none comes. Tests also call it
    // just for the wait, because choose looks for its entry at once.
    QStringList sheetTitles()
    {
        if (!QTest::qWaitFor([&] { return sheet() != nullptr; }, 1000))
            return {};
        QStringList titles;
        for (const kit::Tile *tile : sheet()->findChildren<kit::Tile *>())
            titles.append(tile->title());
        return titles;
    }
    // Ends when the old sheet has been destroyed, so a sheet opened by the choice can be looked up
    // next without confusion. The assertions leave only this helper, as GoogleTest's fatal checks
    // do, and the test itself goes on.
    void choose(const QString &title)
    {
        QWidget *entry = sheet() ? sheet()->findChild<QWidget *>(u"sheetEntry:"_s + title) : nullptr;
        ASSERT_NE(entry, nullptr) << title.toStdString();
        const QPointer<QWidget> was = sheet();
        vt::ScreensHarness::click(entry);
        ASSERT_TRUE(QTest::qWaitFor([&] { return was.isNull(); }, 2000));
    }
    // Also waits for the sheet to be destroyed, so the next requestActions cannot read the titles
    // of the one just closed.
    void cancel()
    {
        QWidget *button = sheet() ? sheet()->findChild<QWidget *>(u"sheetCancel"_s) : nullptr;
        ASSERT_NE(button, nullptr);
        const QPointer<QWidget> was = sheet();
        vt::ScreensHarness::click(button);
        ASSERT_TRUE(QTest::qWaitFor([&] { return was.isNull(); }, 2000));
    }
};

TEST_F(ImChatActionsTest, EachRowKindOffersItsActionsInOrder)
{
    vt::ScreensHarness &h = start();
    ImChatPage *page = open(u"/im/chat/101"_s);
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return rowTexts(page).size() >= 6; }, 5000));
    // A failed row of mine and a pending one.
    vt::waitFor(service->addRule(rule(u"/im/messages"_s, "POST", 503, 1)));
    typeAndPressEnter(page, u"没发出去"_s);
    ASSERT_TRUE(QTest::qWaitFor([&] { return rowWithText(page, u"没发出去"_s) && rowWithText(page, u"没发出去"_s)->failed; }, 3000));
    // The composer is read-only during a send, so the second text may be typed only after the
    // first attempt has ended.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !page->isSending(); }, 3000));
    // Three seconds keep the second text pending while the sheets below are opened.
    vt::waitFor(service->addRule(rule(u"/im/messages"_s, "POST", std::nullopt, 1, 3000ms)));
    typeAndPressEnter(page, u"还在路上"_s);
    ASSERT_TRUE(QTest::qWaitFor([&] { return rowWithText(page, u"还在路上"_s) != nullptr; }, 3000));

    struct Case
    {
        const char *row;
        QString key;
        QStringList offered;
    };
    // The pending row comes first because it stays pending for three seconds only. Recall appears
    // for my sent messages, resend for the failed one, and the picture has no copy since it has no
    // text.
    const Case cases[] = {
        {"my pending text", keyOfText(page, u"还在路上"_s), {u"复制"_s}},
        {"another member's text", keyOfText(page, u"Hi Alice, are we still on for the 3pm review?"_s),
         {u"复制"_s, u"引用"_s, u"转发"_s}},
        {"my text", keyOfText(page, u"Yes! 议程我已经发到群里了。"_s), {u"复制"_s, u"引用"_s, u"转发"_s, u"撤回"_s}},
        {"my reply", keyOfText(page, u"Looks great, thanks!"_s), {u"复制"_s, u"引用"_s, u"转发"_s, u"撤回"_s}},
        {"another member's picture",
         keyOf(page, [](const im::ImChatRow &row) { return row.body == im::ImBubbleBodyKind::image; }),
         {u"引用"_s, u"转发"_s}},
        {"my failed text", keyOfText(page, u"没发出去"_s), {u"复制"_s, u"重新发送"_s}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.row);
        EXPECT_EQ(requestActions(page, c.key), c.offered);
        cancel();
    }
    // The tour through the sheets must not raise a notice of its own; the single one belongs to
    // the text that failed.
    EXPECT_TRUE(h.notices.size() == 1) << "only the failed send's notice: " << h.notices.join(u" | "_s).toStdString();

    // A group event line offers copy and quote only.
    h.router().pop();
    page = open(u"/im/chat/103"_s);
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return rowTexts(page).size() >= 3; }, 5000));
    // An event line is not a message row, so it is found by its kind and not by its text.
    const QString eventKey = keyOf(page, [](const im::ImChatRow &row) { return row.kind == im::ImChatRowKind::systemLine; });
    EXPECT_EQ(requestActions(page, eventKey), (QStringList{u"复制"_s, u"引用"_s}));
    cancel();
}

TEST_F(ImChatActionsTest, TheRightButtonAndTheMenuKeyOpenTheSheetAndCopyPutsTheTextOnTheClipboard)
{
    vt::ScreensHarness &h = start();
    ImChatPage *page = open(u"/im/chat/101"_s);
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return rowTexts(page).size() >= 6; }, 5000));
    // The newest row, at the end of the list, is built.
    const qsizetype last = page->messageList()->rows().size() - 1;
    QWidget *row = nullptr;
    // The list builds widgets just for rows near the view. The newest row gets one because the
    // chat opens at its end, and the wait gives it time to appear.
    ASSERT_TRUE(QTest::qWaitFor([&] { return (row = page->messageList()->rowWidget(int(last))) != nullptr; }, 3000));
    auto *messageRow = qobject_cast<im::ImMessageRow *>(row);
    ASSERT_NE(messageRow, nullptr);
    // The event is aimed at the middle of the bubble, since the row also has space beside it.
    const QPoint inBubble = messageRow->bubbleRect().center();
    QContextMenuEvent rightButton(QContextMenuEvent::Mouse, inBubble, row->mapToGlobal(inBubble));
    QApplication::sendEvent(row, &rightButton);
    EXPECT_EQ(sheetTitles(), (QStringList{u"复制"_s, u"引用"_s, u"转发"_s}));
    cancel();

    row->setFocus();
    // The menu key has no pointer position, so the event carries the row's corner. The sheet must
    // open all the same, for the row that has the focus.
    QContextMenuEvent menuKey(QContextMenuEvent::Keyboard, QPoint(0, 0), row->mapToGlobal(QPoint(0, 0)));
    QApplication::sendEvent(row, &menuKey);
    EXPECT_EQ(sheetTitles(), (QStringList{u"复制"_s, u"引用"_s, u"转发"_s}));
    const qsizetype before = h.notices.size();
    choose(u"复制"_s);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), u"See you then 👋"_s);
    ASSERT_TRUE(h.waitForNotice(before));
    EXPECT_EQ(h.lastNotice(), u"已复制到剪贴板"_s);
}

TEST_F(ImChatActionsTest, AQuotedRowGoesOutAsAnEncodedReplyWithItsKeysInOrder)
{
    vt::ScreensHarness &h = start();
    ImChatPage *page = open(u"/im/chat/101"_s);
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return rowTexts(page).size() >= 6; }, 5000));
    const QString key = keyOfText(page, u"Hi Alice, are we still on for the 3pm review?"_s);
    // Keys have the form "id_" and the number, so dropping three characters turns id_10001 into
    // 10001.
    const qint64 quotedId = key.mid(3).toLongLong();
    requestActions(page, key);
    choose(u"引用"_s);
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->replyDraft().has_value(); }, 1000));
    // Compares the whole draft: message id, author, content type and excerpt. All four return in
    // the content that is sent.
    EXPECT_EQ(*page->replyDraft(), (im::ImReplyComposerDraft{quotedId, vt::kBob.id, u"text"_s,
                                                             u"Hi Alice, are we still on for the 3pm review?"_s}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return h.find(u"imChatQuoteStrip"_s)->isVisible(); }, 1000));

    typeAndPressEnter(page, u"还在，三点见"_s);
    ASSERT_TRUE(QTest::qWaitFor([&] { return serviceMessages(101).size() == 1; }, 3000));
    const QJsonObject sent = serviceMessages(101).constFirst();
    EXPECT_EQ(sent.value(u"content_type"_s).toString(), u"reply"_s);
    EXPECT_EQ(sent.value(u"reply_to_message_id"_s).toInteger(), quotedId);
    // The stored content is the text as the client wrote it.
    const QString content = sent.value(u"content"_s).toString();
    // Written out as text because the order of the keys is part of the check. A QJsonObject sorts
    // its keys, so comparing objects would let another order pass.
    const QString expected = u"{\"body\":\"还在，三点见\",\"reply_to_message_id\":%1,\"reply_sender_id\":%2,"
                             "\"reply_content_type\":\"text\",\"reply_preview\":\"Hi Alice, are we still on for the 3pm review?\"}"_s
                                 .arg(quotedId)
                                 .arg(vt::kBob.id);
    EXPECT_EQ(content, expected);
}

TEST_F(ImChatActionsTest, RecallReachesTheServiceAndARefusalShowsItsText)
{
    // Sent before the client starts, so it arrives with the first page and is still recent enough
    // to be recalled.
    vt::waitFor(service->sendImMessageAs(vt::kAlice.id, 101, u"说错了"_s));
    vt::ScreensHarness &h = start();
    ImChatPage *page = open(u"/im/chat/101"_s);
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return rowWithText(page, u"说错了"_s) != nullptr; }, 5000));
    // Kept from before the recall: the row keeps its key but loses its text, so a search by text
    // would no longer find it.
    const QString fresh = keyOfText(page, u"说错了"_s);

    qsizetype before = h.notices.size();
    requestActions(page, fresh);
    choose(u"撤回"_s);
    ASSERT_TRUE(h.waitForNotice(before));
    EXPECT_EQ(h.lastNotice(), u"消息已撤回"_s);
    // The path takes the bare number, hence the key without its "id_".
    EXPECT_EQ(requests(u"/im/messages/%1/recall"_s.arg(fresh.mid(3)), "POST").size(), 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return rowWithText(page, u"说错了"_s) == nullptr; }, 3000)) << "the row shows the recall";
    // A recalled row offers nothing: no sheet opens.
    EXPECT_TRUE(requestActions(page, fresh).isEmpty());

    // The service refuses an old message (past its recall window).
    before = h.notices.size();
    // One of the messages the service starts with. The client still offers the recall, and it is
    // the service that turns it down.
    requestActions(page, keyOfText(page, u"Yes! 议程我已经发到群里了。"_s));
    choose(u"撤回"_s);
    ASSERT_TRUE(h.waitForNotice(before));
    EXPECT_EQ(h.lastNotice(), u"撤回失败（可能超时）"_s);
    // After a refusal the row must keep its text and not show a recall that did not happen.
    EXPECT_NE(rowWithText(page, u"Yes! 议程我已经发到群里了。"_s), nullptr);
}

TEST_F(ImChatActionsTest, ForwardPicksAnotherConversationAndReportsSuccessAndFailure)
{
    vt::ScreensHarness &h = start();
    // The targets are taken from the conversation list, so it has to be loaded before the sheet
    // that offers them is opened.
    ASSERT_TRUE(QTest::qWaitFor([&] { return h.container().read(im::imConversationsProvider).hasValue(); }, 5000));
    ImChatPage *page = open(u"/im/chat/101"_s);
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return rowTexts(page).size() >= 6; }, 5000));
    const QString key = keyOfText(page, u"See you then 👋"_s);

    requestActions(page, key);
    choose(u"转发"_s);
    const QStringList targets = sheetTitles();
    EXPECT_FALSE(targets.isEmpty());
    EXPECT_FALSE(targets.contains(u"Bob Li"_s)) << "not the open conversation";
    EXPECT_TRUE(targets.contains(u"产品讨论组"_s));
    EXPECT_EQ(sheet()->findChild<design::StyledLabel *>(u"sheetHeader"_s)->text(), u"转发到"_s);
    // The group already has messages, so success is measured as one more than this and failure as
    // no change.
    const qsizetype storedBefore = vt::waitFor(service->storedImMessages(vt::kProductGroup)).size();
    qsizetype before = h.notices.size();
    choose(u"产品讨论组"_s);
    ASSERT_TRUE(h.waitForNotice(before));
    EXPECT_EQ(h.lastNotice(), u"已转发"_s);
    const QList<QJsonObject> stored = vt::waitFor(service->storedImMessages(vt::kProductGroup));
    ASSERT_EQ(stored.size(), storedBefore + 1);
    EXPECT_EQ(stored.constLast().value(u"content"_s).toString(), u"See you then 👋"_s);
    // The forwarded copy is stored as alice's own message.
    EXPECT_EQ(stored.constLast().value(u"sender_id"_s).toInteger(), vt::kAlice.id);

    // A refusal keeps the service's reason.
    vt::waitFor(service->addRule(rule(u"/im/messages/forward"_s, "POST", 500, 1)));
    before = h.notices.size();
    requestActions(page, key);
    choose(u"转发"_s);
    // Called for its wait: the target sheet opens after the action sheet has gone, and choose
    // would fail if it were not there yet.
    sheetTitles();
    choose(u"产品讨论组"_s);
    ASSERT_TRUE(h.waitForNotice(before));
    EXPECT_EQ(h.lastNotice(), u"转发失败：injected"_s);
    // Still one more than at the start, so the refused forward stored nothing.
    EXPECT_EQ(vt::waitFor(service->storedImMessages(vt::kProductGroup)).size(), storedBefore + 1);
}

TEST_F(ImChatActionsTest, ResendSendsTheFailedRowAgainAndAFailureIsTold)
{
    vt::ScreensHarness &h = start();
    ImChatPage *page = open(u"/im/chat/101"_s);
    ASSERT_NE(page, nullptr);
    // Two failures: the first send uses one and the first resend the other, so the second resend
    // is the one that gets through.
    vt::waitFor(service->addRule(rule(u"/im/messages"_s, "POST", 503, 2)));
    typeAndPressEnter(page, u"再试一次"_s);
    ASSERT_TRUE(QTest::qWaitFor([&] { return rowWithText(page, u"再试一次"_s) && rowWithText(page, u"再试一次"_s)->failed; }, 3000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !page->isSending(); }, 3000));

    // Read after the first failure, so the wait below is for the notice of the resend.
    qsizetype before = h.notices.size();
    requestActions(page, keyOfText(page, u"再试一次"_s));
    choose(u"重新发送"_s);
    ASSERT_TRUE(h.waitForNotice(before));
    EXPECT_EQ(h.lastNotice(), u"发送失败，请重试"_s);
    ASSERT_TRUE(QTest::qWaitFor([&] { return rowWithText(page, u"再试一次"_s) && rowWithText(page, u"再试一次"_s)->failed; }, 3000));

    requestActions(page, keyOfText(page, u"再试一次"_s));
    choose(u"重新发送"_s);
    // One creation event after three attempts, since the two refused ones stored nothing.
    ASSERT_TRUE(QTest::qWaitFor([&] { return serviceMessages(101).size() == 1; }, 3000));
    ASSERT_TRUE(QTest::qWaitFor([&] {
        const auto *row = rowWithText(page, u"再试一次"_s);
        return row && !row->failed && !row->pending && row->key.startsWith(u"id_"_s);
    }, 3000));
}

// Also leaves pictures of the action sheet over a chat and of the emoji sheet in $VELMORA_SCREENSHOT_DIR
// when that is set (docs/screenshots/im/message-actions-zh.png and emoji-sheet-zh.png), as the long
// conversation's test does.
TEST_F(ImChatActionsTest, TheEmojiSheetReplacesTheSelectionWithTheChosenEmoji)
{
    vt::ScreensHarness &h = start();
    ImChatPage *page = open(u"/im/chat/101?title=Bob"_s);
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return rowTexts(page).size() >= 6; }, 5000));
    const QString dir = qEnvironmentVariable("VELMORA_SCREENSHOT_DIR");
    // Does nothing unless the directory is set, so an ordinary run has neither the extra waiting
    // nor the files.
    const auto shoot = [&](const QString &name) {
        if (dir.isEmpty())
            return;
        QTest::qWait(600); // the sheet's rise and the last paint
        QWidget *window = h.entry->window();
        QPixmap shot = QGuiApplication::platformName() == u"xcb"_s ? window->screen()->grabWindow(window->winId())
                                                                   : window->grab();
        EXPECT_TRUE(shot.save(QDir(dir).filePath(name)));
    };
    EXPECT_EQ(requestActions(page, keyOfText(page, u"Yes! 议程我已经发到群里了。"_s)),
              (QStringList{u"复制"_s, u"引用"_s, u"转发"_s, u"撤回"_s}));
    shoot(u"message-actions-zh.png"_s);
    cancel();

    page->composer()->setTextAndCaret(u"好的收到"_s, 0);
    QTextCursor cursor = page->composer()->input()->textCursor();
    cursor.setPosition(2);
    // Positions 2 to 4 cover the last two characters of the four, so the emoji must replace them
    // and leave the first two.
    cursor.setPosition(4, QTextCursor::KeepAnchor); // "收到" selected
    page->composer()->input()->setTextCursor(cursor);
    vt::ScreensHarness::click(page->composer()->emojiButton());
    QWidget *grid = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (grid = h.app()->findChild<QWidget *>(u"imEmojiGrid"_s)) != nullptr; }, 2000));
    const auto *cells = qobject_cast<QGridLayout *>(grid->layout());
    ASSERT_NE(cells, nullptr);
    // 23 rows of 8 cells make 184, so the last row is full and has no gaps.
    EXPECT_EQ(cells->count(), 184);
    EXPECT_EQ(cells->rowCount(), 23);
    EXPECT_EQ(cells->columnCount(), 8);
    // Four code points joined into one picture. Cutting the set into single code points would tear
    // such an entry apart and shift those after it.
    EXPECT_EQ(im::imEmojiSet().at(53), u"\U0001F636\u200D\U0001F32B\uFE0F"_s) << "the joined sequence keeps its joiner";
    shoot(u"emoji-sheet-zh.png"_s);

    QWidget *thumbs = grid->findChild<QWidget *>(u"imEmoji:👍"_s);
    ASSERT_NE(thumbs, nullptr);
    vt::ScreensHarness::click(thumbs);
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->composer()->text() == u"好的👍"_s; }, 2000)) << page->composer()->text().toStdString();
    // Qt counts UTF-16 units: two for the kept characters and two for the emoji, so the caret
    // stands at 4 and not at 3. Equal ends mean that nothing is selected.
    EXPECT_EQ(page->composer()->selection(), (std::pair<qsizetype, qsizetype>(4, 4))) << "the caret after the emoji";

    // Dismissed, the sheet changes nothing.
    vt::ScreensHarness::click(page->composer()->emojiButton());
    ASSERT_TRUE(QTest::qWaitFor([&] { return h.app()->findChild<QWidget *>(u"imEmojiGrid"_s) != nullptr; }, 2000));
    // Sent to the grid inside the sheet, which shows that Escape closes the sheet from there.
    QTest::keyClick(h.app()->findChild<QWidget *>(u"imEmojiGrid"_s), Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return h.app()->findChild<QWidget *>(u"imEmojiGrid"_s) == nullptr; }, 2000));
    EXPECT_EQ(page->composer()->text(), u"好的👍"_s);
}

// The "@" trigger and the member picker, and the mentions that reach the service.
class ImChatMentionsTest : public ImChatActionsTest
{
protected:
    // Null while no picker is open; tests use that both to see that none opened and to wait for
    // its closing.
    QWidget *picker() const { return harness->app()->findChild<QWidget *>(u"imMentionPicker"_s); }
    template<typename T = QWidget>
    T *inPicker(const QString &name) const
    {
        // Gives null without a picker, so it can be polled while the picker is still opening.
        return picker() ? picker()->findChild<T *>(name) : nullptr;
    }
    // Inserts at the caret and does not press Enter, unlike typeAndPressEnter, so the effect of an
    // "@" can be seen before anything is sent.
    static void type(ImChatPage *page, const QString &text)
    {
        page->composer()->input()->setFocus();
        page->composer()->input()->insertPlainText(text);
    }
    // Builds the text with the client's own rule, so the expectation does not repeat the members'
    // names. The group's details must have loaded, because they are read here without a check.
    QString segmentOf(qint64 userId) const
    {
        const auto detail = harness->container().read(im::imGroupDetailProvider(vt::kProductGroup));
        for (const im::ImGroupMember &member : (*detail.value())->members) {
            if (member.userId == userId)
                return im::imMentionSegmentForMember(member);
        }
        return QString();
    }
    // Asks the service for the newest stored message, the earlier history included, so a test
    // waits for the expected content before it looks at other fields.
    static QJsonObject lastStored(qint64 conversationId)
    {
        return vt::waitFor(service->storedImMessages(conversationId)).constLast();
    }
};

TEST_F(ImChatMentionsTest, AnAtInAGroupOpensThePickerAndTheChosenMentionsGoWithTheText)
{
    vt::ScreensHarness &h = start();
    ImChatPage *page = open(u"/im/chat/103"_s);
    ASSERT_NE(page, nullptr);
    // The "@" depends on knowing that this is a group and who belongs to it, so both must be there
    // before the first key.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        const auto detail = h.container().read(im::imGroupDetailProvider(vt::kProductGroup));
        return page->session()->view().conversation && detail.hasValue() && detail.value()->has_value();
    }, 5000));

    // After a letter (an address) nothing opens.
    type(page, u"mail a@"_s);
    // Gives a picker that should not open the time to do so.
    h.afterEarlierRequests();
    EXPECT_EQ(picker(), nullptr);
    page->composer()->setTextAndCaret(u"看这里"_s, 3);

    // The character before it is Chinese and not a Latin letter as in "a@", so the picker opens
    // although no space comes first.
    type(page, u"@"_s);
    ASSERT_TRUE(QTest::qWaitFor([&] { return inPicker(u"imMentionInsert"_s) != nullptr; }, 5000));
    EXPECT_EQ(page->composer()->text(), u"看这里"_s) << "the typed @ goes";
    EXPECT_EQ(inPicker(u"imMentionMember:%1"_s.arg(vt::kAlice.id)), nullptr) << "never me";
    // Nothing is ticked yet, so there is nothing to insert.
    EXPECT_FALSE(inPicker(u"imMentionInsert"_s)->isEnabled());
    // Ticked carol then bob: the texts follow the list's order.
    vt::ScreensHarness::click(inPicker(u"imMentionMember:%1"_s.arg(vt::kCarol.id)));
    vt::ScreensHarness::click(inPicker(u"imMentionMember:%1"_s.arg(vt::kBob.id)));
    EXPECT_EQ(inPicker<design::StyledLabel>(u"imMentionCount"_s)->text(), u"已选 2 人"_s);
    vt::ScreensHarness::click(inPicker(u"imMentionInsert"_s));
    ASSERT_TRUE(QTest::qWaitFor([&] { return picker() == nullptr; }, 2000));
    // Bob comes before carol although carol was ticked first, and the typed "@" is not left in
    // front of them.
    const QString expected = u"看这里"_s + segmentOf(vt::kBob.id) + segmentOf(vt::kCarol.id);
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->composer()->text() == expected; }, 2000))
        << page->composer()->text().toStdString();
    QTest::keyClick(page->composer()->input(), Qt::Key_Return);
    // Sending trims the text, so a space at the end of the last mention does not reach the
    // service.
    ASSERT_TRUE(QTest::qWaitFor([&] { return lastStored(vt::kProductGroup).value(u"content"_s).toString() == expected.trimmed(); }, 3000));
    QJsonObject sent = lastStored(vt::kProductGroup);
    EXPECT_EQ(sent.value(u"mentioned_user_ids"_s).toArray(), (QJsonArray{vt::kBob.id, vt::kCarol.id}));
    // The key is absent and not false, and the same holds for the id list when everyone is
    // mentioned.
    EXPECT_FALSE(sent.contains(u"mention_all"_s));

    // Everyone: the member rows go inert and mention-all is sent.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !page->isSending(); }, 3000));
    type(page, u"@"_s);
    ASSERT_TRUE(QTest::qWaitFor([&] { return inPicker(u"imMentionInsert"_s) != nullptr; }, 5000));
    // Ticked before everyone is chosen, to show that the choice of everyone clears a tick already
    // made.
    vt::ScreensHarness::click(inPicker(u"imMentionMember:%1"_s.arg(vt::kDave.id)));
    vt::ScreensHarness::click(inPicker(u"imMentionAll"_s));
    EXPECT_EQ(inPicker<design::StyledLabel>(u"imMentionCount"_s)->text(), u"全体成员"_s);
    EXPECT_FALSE(inPicker(u"imMentionMember:%1"_s.arg(vt::kDave.id))->isEnabled());
    EXPECT_FALSE(qobject_cast<QAbstractButton *>(inPicker(u"imMentionMember:%1"_s.arg(vt::kDave.id)))->isChecked());
    vt::ScreensHarness::click(inPicker(u"imMentionInsert"_s));
    // The inserted text ends in a space, so what is typed next stays apart from the mention.
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->composer()->text() == u"@全体成员 "_s; }, 2000));
    type(page, u"开会"_s);
    QTest::keyClick(page->composer()->input(), Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return lastStored(vt::kProductGroup).value(u"content"_s).toString() == u"@全体成员 开会"_s; }, 3000));
    sent = lastStored(vt::kProductGroup);
    EXPECT_TRUE(sent.value(u"mention_all"_s).toBool());
    EXPECT_FALSE(sent.contains(u"mentioned_user_ids"_s));

    // A mention whose text was deleted is not sent.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !page->isSending(); }, 3000));
    type(page, u"@"_s);
    ASSERT_TRUE(QTest::qWaitFor([&] { return inPicker(u"imMentionInsert"_s) != nullptr; }, 5000));
    vt::ScreensHarness::click(inPicker(u"imMentionMember:%1"_s.arg(vt::kDave.id)));
    vt::ScreensHarness::click(inPicker(u"imMentionInsert"_s));
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->composer()->text() == segmentOf(vt::kDave.id); }, 2000));
    // Replacing the text takes the mention's characters away while the earlier choice of dave has
    // been made. The ids sent must follow from the text that is left.
    page->composer()->setTextAndCaret(u"算了"_s, 2);
    QTest::keyClick(page->composer()->input(), Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return lastStored(vt::kProductGroup).value(u"content"_s).toString() == u"算了"_s; }, 3000));
    EXPECT_FALSE(lastStored(vt::kProductGroup).contains(u"mentioned_user_ids"_s));
}

TEST_F(ImChatMentionsTest, InADirectChatAnAtIsJustText)
{
    start();
    ImChatPage *page = open(u"/im/chat/101"_s);
    ASSERT_NE(page, nullptr);
    // Once the record is there the chat is known to be direct. Without the wait, no picker might
    // only mean that the kind of chat was still unknown.
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->session()->view().conversation.has_value(); }, 5000));
    type(page, u"@"_s);
    harness->afterEarlierRequests();
    EXPECT_EQ(picker(), nullptr);
    EXPECT_EQ(page->composer()->text(), u"@"_s);
}

TEST_F(ImChatActionsTest, AGroupCallCardOpensTheCallRouteWithTheMergedIds)
{
    // Built to need tidying: spaces around the call id, a repeated 3, a string and a zero among
    // the invited, and the initiator in a field of its own.
    const QJsonObject record{{"call_id", " rtc_42 "}, {"is_video", true}, {"invited_user_ids", QJsonArray{3, 3, "x", 0, 5}},
                             {"initiator_user_id", 7}};
    // Sent first, so the card without a call id is the first in the list and the usable one the
    // last.
    vt::waitFor(service->sendImMessageAs(vt::kBob.id, vt::kProductGroup, u"{\"call_id\":\"\"}"_s, u"group_call"_s));
    vt::waitFor(service->sendImMessageAs(vt::kBob.id, vt::kProductGroup,
                                         QString::fromUtf8(QJsonDocument(record).toJson(QJsonDocument::Compact)),
                                         u"group_call"_s));
    vt::ScreensHarness &h = start();
    ImChatPage *page = open(u"/im/chat/103"_s);
    ASSERT_NE(page, nullptr);
    QStringList cards;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        // Emptied at each poll; otherwise the keys would pile up and the count of two could be
        // reached with one card.
        cards.clear();
        for (const im::ImChatRow &row : page->messageList()->rows()) {
            if (row.kind == im::ImChatRowKind::groupCall)
                cards.append(row.key);
        }
        // The conversation's record is awaited as well, because the route here has no title and
        // the call's title is checked below.
        return cards.size() == 2 && page->session()->view().conversation.has_value();
    }, 5000));
    // A card only offers the copy of its caption.
    EXPECT_EQ(requestActions(page, cards.constLast()), QStringList{u"复制"_s});
    cancel();

    // A record without a call id is refused at once.
    const qsizetype before = h.notices.size();
    Q_EMIT page->messageList()->rowTapped(cards.constFirst());
    ASSERT_TRUE(h.waitForNotice(before));
    EXPECT_EQ(h.lastNotice(), u"通话记录无效"_s);

    // The call route's arguments as the router opened it (the call page may end the call at once here).
    std::optional<im::ImRtcCallRouteArgs> opened;
    // The context of the connection. Declared after `opened`, it is destroyed before it, so the
    // lambda cannot write to a variable that is gone.
    QObject watch;
    QObject::connect(&h.router(), &navigation::AppRouter::stackChanged, &watch, [&] {
        const navigation::RouteEntry &top = h.router().current();
        if (top.name() == u"imRtcCall"_s && !opened) {
            // The pointer form of any_cast gives null for another type instead of throwing. The
            // arguments are copied because the route entry may leave the stack soon after.
            if (const auto *args = std::any_cast<im::ImRtcCallRouteArgs>(&top.match.args))
                opened = *args;
        }
    });
    Q_EMIT page->messageList()->rowTapped(cards.constLast());
    ASSERT_TRUE(QTest::qWaitFor([&] { return opened.has_value(); }, 5000)) << h.routeName().toStdString();
    EXPECT_EQ(opened->conversationId, vt::kProductGroup);
    EXPECT_EQ(opened->title, u"产品讨论组"_s);
    EXPECT_TRUE(opened->isGroup);
    // From 3, 3, "x", 0, 5 and the initiator 7: the repeat, the string and the zero drop out and
    // the initiator joins, which gives 3, 5, 7.
    EXPECT_EQ(opened->invitedUserIds.value_or(QList<qint64>()), (QList<qint64>{3, 5, 7}));
    EXPECT_TRUE(opened->isVideo);
    // Tapping a card joins a call that exists, so alice does not enter as the one who starts it.
    EXPECT_FALSE(opened->isCaller);
    EXPECT_EQ(opened->callId, u"rtc_42"_s);
    EXPECT_TRUE(opened->sfuSession.isValid());
    // One request for two taps: the card without a call id was turned down before the service was
    // asked.
    EXPECT_EQ(requests(u"/im/calls/sfu-session"_s, "GET").size(), 1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return h.app()->findChild<QWidget *>(u"imJoiningCall"_s) == nullptr; }, 2000))
        << "the progress dialog has closed";
    // Leaving the call: its hang-up ("bye") ends before the client does.
    if (h.routeName() == u"imRtcCall"_s)
        h.router().pop();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !requests(u"/im/calls/signal"_s, "POST").isEmpty(); }, 5000));
    h.afterEarlierRequests();
}

// The platform's URL opener as a test sees it: what it was asked to open, and the answer it gives.
class RecordingUrlOpener : public platform::UrlOpeningPlugin
{
public:
    // Agrees to every URL, so a refusal in these tests comes from open() and its `accept`.
    QCoro::Task<bool> canOpen(QUrl) override { co_return true; }
    QCoro::Task<bool> open(QUrl url) override
    {
        // Recorded before the answer, so a URL that is then refused can still be compared.
        opened.append(url);
        co_return accept;
    }

    QList<QUrl> opened;
    bool accept = true;
};

TEST_F(ImChatScreenTest, ALocationTapOpensTheMapAndACardTapItsPageOrEachSaysWhyNot)
{
    RecordingUrlOpener opener;
    vt::ScreensOptions options;
    // The client gets this opener in place of the platform's, so no map or browser starts and the
    // exact URL can be read.
    options.configure = [&opener](state::ProviderContainer &container) {
        container.overrideWith(platform::urlOpeningPluginProvider,
                               state::Provider<platform::UrlOpeningPlugin *>([&opener](state::Ref) { return &opener; }));
    };
    start(std::move(options));
    // The host is taken from the same setting the client uses, while the rest of the address is
    // spelled out, with latitude before longitude.
    const QString mapUrl = u"https://"_s + env::mapSearchHost() + u"/maps/search/?api=1&query=39.9042,116.4074"_s;
    const QString located = uR"({"lat":39.9042,"lng":116.4074,"label":"示例位置（北京）"})"_s;
    const auto card = [](qint64 userId, const QString &loginId) {
        return uR"({"user_id":%1,"login_id":"%2","full_name":"名片"})"_s.arg(userId).arg(loginId);
    };
    struct Case
    {
        const char *name;
        QString type;
        QString content;
        bool openerAccepts;
        QString opened;   // the URL handed to the opener, or empty
        QString notice;   // or empty
        QString location; // the page pushed, or empty
    };
    // The refused map case expects a URL and a notice, since the system is asked first. The point
    // without coordinates expects no URL at all. The stranger's login has a space and a Chinese
    // character, to show that both are encoded in the route.
    const Case cases[] = {
        {"a located point", u"location"_s, located, true, mapUrl, {}, {}},
        {"a point the system will not open", u"location"_s, located, false, mapUrl, u"无法打开地图"_s, {}},
        {"a point without coordinates", u"location"_s, u"北京"_s, true, {}, u"该位置无坐标，无法打开地图"_s, {}},
        {"my own card", u"contact_card"_s, card(vt::kAlice.id, u"alice"_s), true, {}, u"这是你的名片"_s, {}},
        {"a friend's card", u"contact_card"_s, card(vt::kDave.id, u"dave"_s), true, {}, {}, u"/im/friend/%1"_s.arg(vt::kDave.id)},
        {"a stranger's card", u"contact_card"_s, card(vt::kErin.id, u"erin 刘"_s), true, {}, {},
         u"/im/add-friend?login_id=erin%20%E5%88%98"_s},
        {"a card without a login", u"contact_card"_s, card(99999, QString()), true, {}, u"该名片缺少登录账号，无法添加"_s, {}},
    };
    QStringList keys;
    for (const Case &c : cases) {
        const QJsonObject sent = vt::waitFor(service->sendImMessageAs(vt::kBob.id, vt::kAliceBobChat, c.content, c.type));
        // The key is built from the id the service gives back, so keys[i] belongs to cases[i] even
        // where two messages have the same content.
        keys.append(u"id_%1"_s.arg(sent.value(u"id"_s).toInteger()));
    }
    const QString chat = u"/im/chat/%1"_s.arg(vt::kAliceBobChat);
    ImChatPage *page = open(chat);
    ASSERT_NE(page, nullptr);
    const auto hasRow = [&](const QString &key) {
        const auto &rows = page->messageList()->rows();
        return std::any_of(rows.begin(), rows.end(), [&key](const im::ImChatRow &row) { return row.key == key; });
    };
    // The messages were sent in order, so once the last one has a row the earlier ones are in the
    // list too.
    ASSERT_TRUE(QTest::qWaitFor([&] { return hasRow(keys.last()); }, 5000));

    for (qsizetype i = 0; i < keys.size(); ++i) {
        const Case &c = cases[i];
        SCOPED_TRACE(c.name);
        opener.opened.clear();
        opener.accept = c.openerAccepts;
        // The opener, its answer and the notices start fresh for each tap, because the checks
        // below compare whole lists.
        harness->notices.clear();
        Q_EMIT page->messageList()->rowTapped(keys[i]);
        // A case that opens a page is checked by its location, one with a notice by its text, and
        // what remains is the accepted map, where silence is expected.
        if (!c.location.isEmpty()) {
            EXPECT_TRUE(QTest::qWaitFor([&] { return harness->location() == c.location; }, 5000))
                << harness->location().toStdString();
            harness->router().pop();
            ASSERT_TRUE(QTest::qWaitFor([&] { return harness->location() == chat; }, 5000));
        } else if (!c.notice.isEmpty()) {
            EXPECT_TRUE(QTest::qWaitFor([&] { return harness->notices.contains(c.notice); }, 5000))
                << harness->notices.join(u" | ").toStdString();
        } else {
            EXPECT_TRUE(QTest::qWaitFor([&] { return !opener.opened.isEmpty(); }, 5000));
            harness->afterEarlierRequests();
            EXPECT_TRUE(harness->notices.isEmpty()) << harness->notices.join(u" | ").toStdString();
        }
        // Compared for every case, so a tap that wrongly asks the opener, or asks it twice, fails
        // here too.
        EXPECT_EQ(opener.opened, c.opened.isEmpty() ? QList<QUrl>() : QList<QUrl>{QUrl(c.opened)});
        // Each case must end on the chat, which is where the next tap starts.
        EXPECT_EQ(harness->location(), chat);
    }
}

} // namespace
} // namespace velmora
