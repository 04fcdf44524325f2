// The chat session without any widget, against the local test service: what it derives for the screen,
// what it stores, and the requests that events and sends cost (read marks only while the chat is being
// read, coalesced reloads and read marks, a client's own read mark reloading nothing).

#include "features/im/chat/im_chat_session.h"

#include "features/im/application/im_conversations_notifier.h"
#include "features/im/application/im_open_chats.h"
#include "features/im/application/realtime/im_event_dispatcher.h"
#include "features/im/chat/chat_local_store.h"
#include "features/im/data/im_replay_store.h"

#include "features/im/application/im_state_test_context.h"
#include "features/im/chat/settle_chat.h"
#include "support/qt_print.h"

#include <QDateTime>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;
namespace vt = velmora::testing;

namespace velmora::im::im_chat_session_test {
namespace {

// Holds one chat session at a time over the container and test service of the base suite. Alice is
// the signed-in user throughout, so her messages are the own ones and Bob's are the other
// member's. The cache lives in a temporary folder that tests also open directly, to plant or
// inspect stored messages.
class ImChatSessionTest : public vt::ImStateSuite
{
protected:
    void SetUp() override
    {
        ImStateSuite::SetUp();
        // The path is captured by value, so the provider never refers back to the fixture. The
        // override comes before the sign-in, so that nothing started by the sign-in can pick up
        // another folder.
        container().overrideWith(imLocalCacheFolderProvider,
                                 state::Provider<QString>([folder = folder.path()](state::Ref) { return folder; }));
        signIn(vt::kAlice);
        // The list is followed, as the shell follows it.
        listSubscription = container().listen(imConversationsProvider, [](const auto &) {});
        // Tests start with a loaded conversation list, so the list's first load does not mix with
        // the requests that they count.
        ASSERT_TRUE(vt::eventually([&] { return container().read(imConversationsProvider).hasValue(); }));
    }
    void TearDown() override
    {
        // The session was given the container, so it has to go before the base suite tears down.
        // Left to the member's destructor, it would be destroyed after TearDown.
        session.reset();
        listSubscription.cancel();
        ImStateSuite::TearDown();
    }

    // Opens the chat and puts it on top but does not say that it is being read; tests do that
    // through setReading. The reference holds until the next openChat or the end of the test. The
    // title passed here is provisional: the opening test sees the other member's name instead.
    ImChatSession &openChat(qint64 conversationId)
    {
        session = std::make_unique<ImChatSession>(container(), QString::number(conversationId), u"聊天"_s, std::nullopt);
        session->open();
        session->setOnTop(true);
        return *session;
    }

    // Waits until the session shows the service's page and the opening's requests have settled.
    void waitForFirstPage()
    {
        // A failed ASSERT in this helper leaves the helper only, and the test body goes on.
        ASSERT_TRUE(vt::eventually([&] { return session->view().timeline.entries.size() > 2; }));
        settleChat();
        // Requests are counted from zero after this, so the opening's own loads do not enter the
        // tests' totals. It must follow the settling, or a late request of the opening would still
        // be counted.
        vt::waitFor(service->clearRequests());
    }

    // The chat is quiet (settleChat) and the conversation list has its answer too.
    void settleChat()
    {
        ASSERT_TRUE(vt::settleChat(container(), *session));
        ASSERT_TRUE(vt::eventually([&] { return !container().read(imConversationsProvider).isLoading(); }));
    }

    // Builds the realtime event only; it puts no message on the service. With the default id 0 and
    // empty client id it names no particular message. Its content is always "x", so a test that
    // looks for real text must first send that text through the service.
    static QJsonObject created(qint64 conversationId, qint64 senderId, qint64 id = 0, const QString &clientMsgId = {})
    {
        return QJsonObject{{"event", "message_created"},
                           {"data", QJsonObject{{"conversation_id", conversationId}, {"sender_id", senderId}, {"id", id},
                                                {"client_msg_id", clientMsgId}, {"content", "x"},
                                                {"content_type", "text"}}}};
    }

    // Hands the event straight to the dispatcher, so tests decide exactly when it arrives.
    void dispatch(const QJsonObject &event) { imDispatchRealtimeEvent(container(), event); }

    // Counts what reached the service since the last clearRequests, unlike readMarks()->started(),
    // which is the session's own count.
    qsizetype readMarks(qint64 conversationId)
    {
        return requestsTo(u"/im/conversations/%1/read"_s.arg(conversationId), "POST").size();
    }
    qsizetype messageLoads()
    {
        return requestsTo(u"/im/messages"_s, "GET").size();
    }

    // Leaves out separators and other rows that are not text, and gives an absent body as an empty
    // string so that no text row drops out of the list.
    QStringList rowTexts() const
    {
        QStringList texts;
        for (const ImChatEntry &line : session->view().timeline.entries) {
            if (line.kind == ImMsgKind::text)
                texts.append(line.body.value_or(QString()));
        }
        return texts;
    }

    // Declared first and so destroyed last, after the members below that may still use the folder.
    QTemporaryDir folder;
    state::Subscription listSubscription;
    std::unique_ptr<ImChatSession> session;
};

TEST_F(ImChatSessionTest, OpeningDerivesTheScreenAndStoresThePageWithoutAnyWidget)
{
    ImChatSession &chat = openChat(vt::kAliceBobChat);
    waitForFirstPage();
    const ImChatPageState &view = chat.view();
    EXPECT_EQ(view.title, u"Bob Li"_s);
    EXPECT_EQ(view.presence.text, u"IM 离线"_s);
    EXPECT_EQ(view.composerHint, u"发消息…"_s);
    EXPECT_FALSE(view.showLoadError);
    // The active conversation follows the session's state: it is set once the chat is open and on
    // top, and the checks after close() expect it cleared at once, without a wait.
    EXPECT_EQ(container().read(imActiveConversationIdProvider), vt::kAliceBobChat);
    // The page is cached, in the service's order, for the next opening.
    ASSERT_TRUE(vt::eventually([&] { return !ImReplayStore(folder.path(), vt::kAlice.id).load(vt::kAliceBobChat).isEmpty(); }));

    // A presence event changes the view after the current turn; the session keeps no copy of the map.
    QSignalSpy changed(&chat, &ImChatSession::changed);
    dispatch(QJsonObject{{"event", "peer_presence"}, {"data", QJsonObject{{"user_id", vt::kBob.id}, {"online", true}}}});
    EXPECT_EQ(changed.size(), 0);
    ASSERT_TRUE(vt::eventually([&] { return chat.view().presence.text == u"IM 在线"_s; }));

    chat.close();
    EXPECT_EQ(container().read(imActiveConversationIdProvider), std::nullopt);
    EXPECT_TRUE(container().read(imOpenChatsProvider)->all().isEmpty());
}

TEST_F(ImChatSessionTest, ACachedLongTextShowsItsStartAtOnceAndThenWholeBeforeThePageArrives)
{
    holdRequests(u"/im/messages"_s, 30s); // what shows comes from the cache
    // This is the one message in the cache, and its 200,000 characters exceed what the store keeps
    // inline, so the text has to arrive in two steps.
    ImMessage cached;
    cached.id = 900001;
    cached.conversationId = vt::kAliceBobChat;
    cached.senderId = vt::kBob.id;
    cached.clientMsgId = u"long"_s;
    cached.content = QString(200'000, u'长');
    cached.createdAt = QDateTime::currentSecsSinceEpoch();
    // The save has to finish before the chat opens, or the opening could find an empty cache.
    vt::waitFor(ImReplayStore(folder.path(), vt::kAlice.id).save(vt::kAliceBobChat, {cached}));

    openChat(vt::kAliceBobChat);
    // Checked without waiting: the shortened text must be there as soon as openChat returns. The
    // next line waits, because the whole text is read afterwards.
    EXPECT_EQ(rowTexts(), QStringList{cached.content.left(ImReplayStore::kMaxInlineContent)});
    EXPECT_TRUE(vt::eventually([&] { return rowTexts() == QStringList{cached.content}; }));
}

TEST_F(ImChatSessionTest, OthersMessagesAreMarkedReadOnlyWhileTheChatIsBeingRead)
{
    ImChatSession &chat = openChat(vt::kAliceBobChat);
    waitForFirstPage();

    // Not being read (the window is minimised or behind another): the message loads, no read mark.
    chat.readMarks()->setReading(false);
    // The message has to be on the service before the event is dispatched, since the event merely
    // triggers a reload and the text comes from the loaded page.
    vt::waitFor(service->sendImMessageAs(vt::kBob.id, vt::kAliceBobChat, u"趁你不在"_s));
    dispatch(created(vt::kAliceBobChat, vt::kBob.id));
    ASSERT_TRUE(vt::eventually([&] { return rowTexts().contains(u"趁你不在"_s); }));
    // Settling first gives an unwanted read mark time to reach the service; a zero count taken
    // earlier would prove nothing.
    settleChat();
    EXPECT_EQ(readMarks(vt::kAliceBobChat), 0);

    // Being read again marks what arrived meanwhile, once.
    chat.readMarks()->setReading(true);
    ASSERT_TRUE(vt::eventually([&] { return readMarks(vt::kAliceBobChat) == 1; }));

    // While it is read, a message is marked at once.
    dispatch(created(vt::kAliceBobChat, vt::kBob.id));
    ASSERT_TRUE(vt::eventually([&] { return readMarks(vt::kAliceBobChat) == 2; }));
    // The wait above ends as soon as the count is 2; settling and counting again catches a third
    // mark.
    settleChat();
    EXPECT_EQ(readMarks(vt::kAliceBobChat), 2);
    EXPECT_EQ(readMarks(vt::kAliceCarolChat), 0);
}

TEST_F(ImChatSessionTest, TheOpeningReadMarkWaitsUntilTheChatIsBeingRead)
{
    ImChatSession &chat = openChat(vt::kAliceBobChat);
    // Waits by hand instead of calling waitForFirstPage, which clears the recorded requests and
    // would hide a read mark posted during the opening.
    ASSERT_TRUE(vt::eventually([&] { return chat.view().timeline.entries.size() > 2; }));
    settleChat();
    EXPECT_EQ(readMarks(vt::kAliceBobChat), 0) << "opened behind another window: nothing is read yet";

    chat.readMarks()->setReading(true);
    ASSERT_TRUE(vt::eventually([&] { return readMarks(vt::kAliceBobChat) == 1; }));
    settleChat();
    EXPECT_EQ(readMarks(vt::kAliceBobChat), 1);
    // Leaving and returning with no message in between must not post again, so the count stays at
    // 1.
    chat.readMarks()->setReading(false);
    chat.readMarks()->setReading(true);
    settleChat();
    EXPECT_EQ(readMarks(vt::kAliceBobChat), 1) << "nothing new arrived meanwhile";
}

TEST_F(ImChatSessionTest, ASentMessageStaysOnScreenUntilALoadedPageHoldsIt)
{
    ImChatSession &chat = openChat(vt::kAliceBobChat);
    chat.readMarks()->setReading(true);
    waitForFirstPage();
    // A slow read mark and a slow page: the row must not wait for either to show.
    for (const auto &[path, method] : {std::pair(u"/im/conversations/101/read"_s, QByteArray("POST")),
                                       std::pair(u"/im/messages"_s, QByteArray("GET"))}) {
        // Both the read mark and the page get the same 400 ms, which leaves time for a gap to show
        // between the pending row and the loaded one.
        vt::ServiceRule slow;
        slow.path = path;
        slow.method = method;
        slow.delay = 400ms;
        vt::waitFor(service->addRule(std::move(slow)));
    }

    const QString text = u"别走开"_s;
    const auto shown = [&] {
        const QList<ImChatEntry> &lines = chat.view().timeline.entries;
        return std::any_of(lines.cbegin(), lines.cend(), [&](const ImChatEntry &line) { return line.body == text; });
    };
    int frames = 0;
    int framesWithout = 0;
    bool appeared = false;
    QObject::connect(&chat, &ImChatSession::changed, &chat, [&] {
        // Once the text has been seen, appeared stays true, so each later change signal counts as
        // a frame and one without the text counts as a gap. Signals before the first sighting are
        // not counted.
        appeared = appeared || shown();
        if (appeared) {
            ++frames;
            framesWithout += shown() ? 0 : 1;
        }
    });
    ASSERT_TRUE(chat.send(text));
    // The send is complete when the last row has the text, is no longer pending and has a real id;
    // the pending row alone would meet just the first condition.
    ASSERT_TRUE(vt::eventually([&] {
        const ImChatEntry &last = chat.view().timeline.entries.constLast();
        return last.body == text && !last.isPending && last.id.value_or(0) >= 1;
    }, 5000));
    // Guards the next check, which would pass trivially if no frame had been counted.
    EXPECT_GT(frames, 1);
    EXPECT_EQ(framesWithout, 0) << "of " << frames << " frames since it first showed";
    EXPECT_TRUE(chat.timeline()->outbox()->entries().isEmpty());
}

TEST_F(ImChatSessionTest, ABurstOfEventsCostsAHandfulOfReloadsAndReadMarks)
{
    ImChatSession &chat = openChat(vt::kAliceBobChat);
    waitForFirstPage();
    chat.readMarks()->setReading(true);
    // Reloads are compared with this starting value because the opening may have started some
    // already.
    const int reloadsBefore = chat.timeline()->reloadsStarted();

    // The event loop runs on every hundredth event, 20 times in all, so the merging has to hold
    // across turns and not just within one uninterrupted burst.
    for (int i = 0; i < 2000; ++i) {
        dispatch(created(vt::kAliceBobChat, vt::kBob.id, 0));
        if (i % 100 == 0)
            QCoreApplication::processEvents();
    }
    settleChat();
    // The lower bounds matter as much as the upper ones: dropping all events would also keep the
    // cost low. The checks on readMarks and messageLoads then hold the same limits against what
    // the service received.
    EXPECT_GE(chat.readMarks()->started(), 1);
    EXPECT_LE(chat.readMarks()->started(), 6);
    EXPECT_GE(chat.timeline()->reloadsStarted() - reloadsBefore, 1);
    EXPECT_LE(chat.timeline()->reloadsStarted() - reloadsBefore, 12);
    EXPECT_LE(readMarks(vt::kAliceBobChat), 6);
    EXPECT_LE(messageLoads(), 12);
}

TEST_F(ImChatSessionTest, OnlyAnotherMembersReadMarkThatMovesTheReadLabelReloadsTheChat)
{
    ImChatSession &chat = openChat(vt::kAliceBobChat);
    waitForFirstPage();
    ASSERT_TRUE(chat.send(u"读到这里了吗"_s));
    // The index is optional and is tested before it is used. The wait ends when the labelled row
    // is the message just sent, not an older one of Alice's.
    ASSERT_TRUE(vt::eventually([&] {
        const ImChatEntries &rows = chat.view().timeline;
        return rows.readLabelIndex && rows.entries.at(*rows.readLabelIndex).body == u"读到这里了吗"_s;
    }));
    // Takes a copy, because the view may be rebuilt while the index and the entries are still
    // being used together.
    const ImChatEntries rows = chat.view().timeline;
    const qint64 mine = rows.entries.at(*rows.readLabelIndex).id.value_or(0);
    settleChat();
    vt::waitFor(service->clearRequests());

    // Builds the event by which a member reports having read up to a message. Bob's mark at mine -
    // 1 leaves the label as it was, while one at mine changes it.
    const auto read = [](qint64 userId, qint64 through) {
        return QJsonObject{{"event", "conversation_read"},
                           {"data", QJsonObject{{"conversation_id", vt::kAliceBobChat}, {"user_id", userId},
                                                {"read_through_msg_id", through}}}};
    };
    dispatch(read(vt::kAlice.id, mine));
    dispatch(read(vt::kBob.id, mine - 1));
    settleChat();
    EXPECT_EQ(messageLoads(), 0) << "this user's own read mark, and one short of my message, change nothing shown";

    dispatch(read(vt::kBob.id, mine));
    ASSERT_TRUE(vt::eventually([&] { return messageLoads() == 1; }));
    // The conversation list is not reloaded for a read mark.
    settleChat();
    EXPECT_TRUE(requestsTo(u"/im/conversations"_s, "GET").isEmpty());
}

TEST_F(ImChatSessionTest, SendingTakesTheTrimmedTextOnceAndItsOwnEventReloadsNothingMore)
{
    ImChatSession &chat = openChat(vt::kAliceBobChat);
    waitForFirstPage();

    // The post is held, so that the pending row shows.
    vt::ServiceRule hold;
    hold.path = u"/im/messages"_s;
    hold.method = "POST";
    hold.delay = 400ms;
    // Delays one post only; a later one would go through at once.
    hold.times = 1;
    vt::waitFor(service->addRule(std::move(hold)));
    vt::waitFor(service->clearRequests());

    // Blank text is refused before anything is sent, so it does not occupy the composer and the
    // next send is accepted.
    EXPECT_FALSE(chat.send(u"   "_s));
    ASSERT_TRUE(chat.send(u"  你好 Bob  "_s));
    EXPECT_TRUE(chat.draft()->isSending());
    EXPECT_FALSE(chat.send(u"second"_s)) << "one composer text at a time";
    // The entry may join the outbox after send() has returned, hence the wait before its client id
    // is read.
    ASSERT_TRUE(vt::eventually([&] { return chat.timeline()->outbox()->entries().size() == 1; }));
    const QString clientMsgId = chat.timeline()->outbox()->entries().constFirst().clientMsgId;
    ASSERT_TRUE(vt::eventually([&] { return chat.view().timeline.entries.constLast().isPending; }));

    // The service's event for this very message arrives while the post is under way: the send's own
    // reload covers it.
    dispatch(created(vt::kAliceBobChat, vt::kAlice.id, 990001, clientMsgId));
    // The event's id 990001 is made up, so the client id is what ties the event to this send. Both
    // conditions are awaited because the composer and the outbox may finish at different moments.
    ASSERT_TRUE(vt::eventually([&] { return !chat.draft()->isSending() && chat.timeline()->outbox()->entries().isEmpty(); }));
    ASSERT_TRUE(vt::eventually([&] { return rowTexts().constLast() == u"你好 Bob"_s; }));
    settleChat();
    // One page load covers both the send and its event; a second would mean that the event had
    // been taken for a new message.
    EXPECT_EQ(messageLoads(), 1);
    EXPECT_EQ(readMarks(vt::kAliceBobChat), 0) << "one's own message is never unread: a send posts no read mark";
    EXPECT_EQ(requestsTo(u"/im/conversations"_s, "GET").size(), 1);

    // The same user's message from another device loads.
    dispatch(created(vt::kAliceBobChat, vt::kAlice.id, 990002, u"other-device"_s));
    // The client id matches nothing sent from here, so although the sender is Alice, the event
    // costs one more load and the total rises from 1 to 2.
    ASSERT_TRUE(vt::eventually([&] { return messageLoads() == 2; }));
}

} // namespace
} // namespace velmora::im::im_chat_session_test
