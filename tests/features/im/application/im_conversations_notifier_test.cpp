// The conversation list against the local test service: what it loads for whom, the patch from a
// created message in every case, the order and its ties, and the reloads.

#include "im_state_test_context.h"

#include "features/im/application/im_conversations_notifier.h"
#include "features/im/data/im_repository.h"

#include "core/async/fire_and_forget.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <algorithm>

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;
using namespace velmora::im;
namespace vt = velmora::testing;

namespace {

using ListValue = velmora::state::AsyncValue<QList<ImConversation>>;

constexpr qint64 kBobChat = 101;
constexpr qint64 kCarolChat = 102;
constexpr qint64 kProductGroup = 103; // pinned by Alice
constexpr qint64 kCarol = 1003;

// Keeps the list's order, which is what the comparisons in these tests are about.
QList<qint64> idsOf(const QList<ImConversation> &list)
{
    QList<qint64> ids;
    for (const ImConversation &conversation : list)
        ids.append(conversation.id);
    return ids;
}

// The message id is the same for each message built here; tests vary the conversation, sender,
// time and content. Times are in seconds, like the clock values passed in.
QJsonObject createdMessage(qint64 conversationId, qint64 senderId, qint64 createdAt,
                           const QString &contentType = u"text"_s, const QString &content = u"hello"_s)
{
    return {{"id", 20001},
            {"conversation_id", conversationId},
            {"sender_id", senderId},
            {"client_msg_id", "c-1"},
            {"content", content},
            {"content_type", contentType},
            {"created_at", createdAt}};
}

class ImConversationsNotifierTest : public vt::ImStateSuite
{
protected:
    // The watch lives in the container, so it is taken after the base set-up and cancelled before
    // the base tear-down.
    void SetUp() override
    {
        ImStateSuite::SetUp();
        listWatch = container().listen(imConversationsProvider, [](const ListValue &) {});
    }
    void TearDown() override
    {
        listWatch.cancel();
        ImStateSuite::TearDown();
    }

    ListValue list() { return container().read(imConversationsProvider); }
    // True for a settled list alone. A reload or a failure that still shows the previous list does
    // not count, which lets tests wait for the end of a load.
    bool isData() { return list().kind() == ListValue::Kind::Data; }
    // Gives an empty list while there is no value, so a polling condition may call it at any time.
    QList<qint64> ids() { return idsOf(list().value().value_or(QList<ImConversation>())); }
    ImConversationsNotifier &notifier() { return container().notifier(imConversationsProvider); }
    // Counts the list requests that reached the service, which is how the tests tell a local patch
    // from a reload.
    int listLoads() { return int(requestsTo(u"/im/conversations"_s, "GET").size()); }

    // Call it once the list holds a value. An unknown id records a failure and returns a default
    // conversation, so the test goes on to its other checks.
    ImConversation conversation(qint64 id)
    {
        const ListValue current = list();
        for (const ImConversation &c : *current.value())
            if (c.id == id)
                return c;
        ADD_FAILURE() << "no conversation " << id;
        return {};
    }

    // Waits for the order as well as for the data, because the signed-out list is also data, only
    // empty. It costs one list request, the starting point of the load counts in the tests that
    // use it.
    void signInAsAliceWithHerList()
    {
        signIn(vt::kAlice);
        ASSERT_TRUE(vt::eventually([&] { return isData() && ids() == QList<qint64>{kProductGroup, kBobChat, kCarolChat}; }));
    }

    velmora::state::Subscription listWatch;
};

TEST_F(ImConversationsNotifierTest, TheListBelongsToTheSignedInUser)
{
    ASSERT_TRUE(vt::eventually([&] { return isData(); }));
    EXPECT_TRUE(list().value()->isEmpty());
    EXPECT_EQ(listLoads(), 0); // no token, no request

    signInAsAliceWithHerList();
    const ImConversation group = conversation(kProductGroup);
    EXPECT_TRUE(group.pinned);
    EXPECT_EQ(group.unreadCount, 2);

    // The empty list is awaited before Bob signs in, so Alice's conversations cannot pass for his.
    signOut();
    ASSERT_TRUE(vt::eventually([&] { return isData() && list().value()->isEmpty(); }));
    signIn(vt::kBob);
    // The pin belongs to Alice: in Bob's list the group stands below their chat.
    ASSERT_TRUE(vt::eventually([&] { return isData() && ids() == QList<qint64>{kBobChat, kProductGroup}; }));
}

TEST_F(ImConversationsNotifierTest, ACreatedMessagePatchesItsConversation)
{
    signInAsAliceWithHerList();
    // A minute ahead of the clock, so that a message with this time is newer than the loaded ones
    // and moves its chat to the top of the unpinned ones.
    const qint64 now = QDateTime::currentSecsSinceEpoch() + 60;
    const qint64 bobChatTime = conversation(kBobChat).lastMessageAt;
    struct Case
    {
        const char *name;
        std::optional<qint64> openChat;
        qint64 conversationId;
        qint64 senderId;
        qint64 createdAt;
        QString contentType;
        QString content;
        QList<qint64> order;
        // The total after the patch, not the increase: the group loads with 2 unread, so one more
        // message gives 3.
        qint64 unread;
        QString preview;
    };
    // Unread grows for another user's message in a chat that is not open. Time 1 sends Bob's chat
    // below Carol's, since the message's time is taken even when it is older. In the tie case
    // Carol's chat gets exactly the time of Bob's, the two compare equal, and Bob's keeps its
    // earlier place. The pinned group stays first even with time 1, because the pin is compared
    // before the time.
    const QList<Case> cases{
        {"another user's message in a closed chat", {}, kCarolChat, kCarol, now, u"text"_s, u"你好"_s,
         {kProductGroup, kCarolChat, kBobChat}, 1, u"你好"_s},
        {"a message of the open chat moves it without counting", kCarolChat, kCarolChat, kCarol, now, u"text"_s,
         u"hi"_s, {kProductGroup, kCarolChat, kBobChat}, 0, u"hi"_s},
        {"another chat is open", kBobChat, kCarolChat, kCarol, now, u"text"_s, u"hi"_s,
         {kProductGroup, kCarolChat, kBobChat}, 1, u"hi"_s},
        {"my own message from another device", {}, kCarolChat, vt::kAlice.id, now, u"text"_s, u"mine"_s,
         {kProductGroup, kCarolChat, kBobChat}, 0, u"mine"_s},
        {"a picture shows its kind", {}, kCarolChat, kCarol, now, u"image"_s, uR"({"url":"/media/a.png"})"_s,
         {kProductGroup, kCarolChat, kBobChat}, 1, u"[图片]"_s},
        {"an older time is taken as it is", {}, kBobChat, vt::kBob.id, 1, u"text"_s, u"old"_s,
         {kProductGroup, kCarolChat, kBobChat}, 3, u"old"_s},
        {"the same time keeps the earlier place", {}, kCarolChat, kCarol, bobChatTime, u"text"_s, u"tie"_s,
         {kProductGroup, kBobChat, kCarolChat}, 1, u"tie"_s},
        {"the pinned group stays first with any time", {}, kProductGroup, vt::kBob.id, 1, u"text"_s, u"pin"_s,
         {kProductGroup, kBobChat, kCarolChat}, 3, u"pin"_s},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Patches change the local list alone, so a reload undoes the previous case and each one
        // starts from the same order and counts.
        vt::waitFor(notifier().reloadFromNetwork());
        ASSERT_EQ(ids(), (QList<qint64>{kProductGroup, kBobChat, kCarolChat}));
        const ImConversation before = conversation(c.conversationId);
        container().set(imActiveConversationIdProvider, c.openChat);

        int notified = 0;
        auto counting = container().listen(imConversationsProvider, [&](const ListValue &) { ++notified; });
        EXPECT_TRUE(notifier().tryPatchMessageCreatedFromWs(
            createdMessage(c.conversationId, c.senderId, c.createdAt, c.contentType, c.content)));
        // One patch must be one notification; a second would mean that listeners saw a
        // half-finished state, such as new text in the old position.
        EXPECT_EQ(notified, 1);
        EXPECT_TRUE(isData());
        EXPECT_EQ(ids(), c.order);
        const ImConversation after = conversation(c.conversationId);
        EXPECT_EQ(after.unreadCount, c.unread);
        EXPECT_EQ(after.lastMessage, c.preview);
        EXPECT_EQ(after.lastMessageAt, c.createdAt);
        // Puts the three patched fields back to their old values and compares the whole
        // conversation, so a change to any other field shows up here.
        EXPECT_EQ(after.copyWith(before.lastMessage, before.lastMessageAt, before.unreadCount), before);
    }
    container().set(imActiveConversationIdProvider, std::nullopt);
    // One load at sign-in plus one reload for each of the eight cases makes 9.
    EXPECT_EQ(listLoads(), 1 + int(cases.size())); // the patches themselves asked for nothing
}

TEST_F(ImConversationsNotifierTest, AMalformedMessageIsDeclinedAndChangesNothing)
{
    signInAsAliceWithHerList();
    const ListValue before = list();
    // The message is valid apart from this list, so the refusal shows that the older field name is
    // checked as well.
    QJsonObject withOldMentionNames = createdMessage(kBobChat, vt::kBob.id, 1);
    withOldMentionNames.insert("mention_user_ids", QJsonArray{"x"});
    // Ids must be JSON numbers above zero: "5" as text is refused, not converted. A field of the
    // wrong type declines the whole message, even when its ids are good.
    const QList<std::pair<const char *, QJsonObject>> cases{
        {"empty", QJsonObject{}},
        {"id 0", QJsonObject{{"id", 0}, {"conversation_id", kBobChat}}},
        {"no conversation", QJsonObject{{"id", 5}}},
        {"negative conversation", QJsonObject{{"id", 5}, {"conversation_id", -1}}},
        {"id as text", QJsonObject{{"id", "5"}, {"conversation_id", kBobChat}}},
        {"sender as text", QJsonObject{{"id", 5}, {"conversation_id", kBobChat}, {"sender_id", "x"}}},
        {"content as a number", QJsonObject{{"id", 5}, {"conversation_id", kBobChat}, {"content", 5}}},
        {"a bad mention list under the older name", withOldMentionNames},
    };
    for (const auto &[name, data] : cases) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(notifier().tryPatchMessageCreatedFromWs(data));
    }
    // Compares the whole list, so a patch that failed halfway and left a field changed would be
    // noticed.
    EXPECT_EQ(*list().value(), *before.value());
    // A patch that reloads sets the list loading before it returns.
    EXPECT_TRUE(isData());
    EXPECT_EQ(listLoads(), 1);
}

TEST_F(ImConversationsNotifierTest, AMessageForAnUnknownConversationReloadsTheListOnce)
{
    signInAsAliceWithHerList();
    // True means that the message is dealt with, here by a reload that the patch starts itself, so
    // the caller has nothing left to do.
    EXPECT_TRUE(notifier().tryPatchMessageCreatedFromWs(createdMessage(999, vt::kBob.id, 1)));
    ASSERT_TRUE(vt::eventually([&] { return listLoads() == 2 && isData(); }));
    EXPECT_EQ(ids(), (QList<qint64>{kProductGroup, kBobChat, kCarolChat}));
    // The reloads a patch starts are asked for before it returns: once a reload of our own, asked for
    // after them, has been answered, every one of them has been counted.
    vt::waitFor(notifier().reloadFromNetwork());
    // Sign-in, the patch's reload and our own make 3; a patch that asked twice would give 4.
    EXPECT_EQ(listLoads(), 3);
}

TEST_F(ImConversationsNotifierTest, APatchIsDeclinedWhileTheListLoadsOrHasFailed)
{
    // The message is valid and is accepted at the end of the test, so the refusals in between come
    // from the state of the list.
    const QJsonObject message = createdMessage(kBobChat, vt::kBob.id, 1);
    // The first load, held by the service.
    holdRequests(u"/im/conversations"_s, 500ms);
    signIn(vt::kAlice);
    // Waits until the service has the request, so the list is certainly in the middle of its first
    // load.
    ASSERT_TRUE(vt::eventually([&] { return listLoads() == 1; }));
    EXPECT_TRUE(list().isLoading());
    EXPECT_FALSE(notifier().tryPatchMessageCreatedFromWs(message));
    // The signed-out list is empty data, so the check for content makes sure that Alice's list is
    // the one that arrived.
    ASSERT_TRUE(vt::eventually([&] { return isData() && !list().value()->isEmpty(); }));
    const QList<ImConversation> loaded = *list().value();

    // A reload keeps the list visible, but the patch still waits for it.
    holdRequests(u"/im/conversations"_s, 300ms);
    // Started without waiting, since an awaited reload would be over before the loading state
    // could be looked at. The next line relies on that state being set before the call returns.
    velmora::async::fireAndForget(notifier().reloadFromNetwork(), "test");
    ASSERT_TRUE(list().isLoading());
    EXPECT_EQ(*list().value(), loaded);
    EXPECT_FALSE(notifier().tryPatchMessageCreatedFromWs(message));
    ASSERT_TRUE(vt::eventually([&] { return isData(); }));

    // A failed reload reports the failure beside the last list.
    holdRequests(u"/im/conversations"_s, 0ms, 500);
    vt::waitFor(notifier().reloadFromNetwork()); // never throws
    ASSERT_TRUE(list().hasError());
    EXPECT_EQ(*list().value(), loaded);
    // The old list is still shown, but a patch on it would hide the failure behind data that looks
    // current.
    EXPECT_FALSE(notifier().tryPatchMessageCreatedFromWs(message));

    // The invalidation that the declined patch leads to loads it again.
    container().invalidate(imConversationsProvider);
    ASSERT_TRUE(vt::eventually([&] { return isData(); }));
    EXPECT_TRUE(notifier().tryPatchMessageCreatedFromWs(message));
}

TEST_F(ImConversationsNotifierTest, AReloadOvertakenBySignOutLeavesTheSignedOutList)
{
    signInAsAliceWithHerList();
    holdRequests(u"/im/conversations"_s, 500ms);
    QCoro::Task<> reload = notifier().reloadFromNetwork();
    // Signing out before the request has reached the service would not test a late answer, so the
    // test waits for the second load to be counted.
    ASSERT_TRUE(vt::eventually([&] { return listLoads() == 2; }));
    signOut();
    // Waiting for the reload to end gives the late answer its chance to overwrite the list;
    // checking earlier would prove nothing.
    vt::waitFor(std::move(reload)); // Alice's held answer has arrived
    ASSERT_TRUE(isData());
    EXPECT_TRUE(list().value()->isEmpty());
}

TEST_F(ImConversationsNotifierTest, ConversationsThatTieKeepTheServicesOrderThroughAPatch)
{
    signInAsAliceWithHerList();
    // Groups made in a burst share their creation second.
    const ImRepository repository = container().read(imRepositoryProvider);
    // A sort that does not keep ties in place may still leave a short list in order by chance, so
    // there are enough groups to expose one.
    for (int i = 0; i < 40; ++i)
        vt::waitFor(repository.createGroup({vt::kBob.id}, u"g%1"_s.arg(i)));
    vt::waitFor(notifier().reloadFromNetwork());
    const QList<ImConversation> loaded = *list().value();
    ASSERT_EQ(loaded.size(), 43);
    // Counts neighbours that compare equal; each true comparison adds 1.
    int ties = 0;
    for (qsizetype i = 1; i < loaded.size(); ++i)
        ties += ImConversationsNotifier::comparePinnedThenRecency(loaded[i - 1], loaded[i]) == 0;
    // Guards the test itself: without many ties among the 42 neighbouring pairs, the order check
    // below would hold for an unstable sort too.
    ASSERT_GT(ties, 20);

    EXPECT_TRUE(notifier().tryPatchMessageCreatedFromWs(
        createdMessage(kCarolChat, kCarol, QDateTime::currentSecsSinceEpoch() + 3600)));
    // The service's own order with one chat moved, so any tied groups that swapped places make the
    // comparison fail.
    QList<qint64> expected = idsOf(loaded);
    expected.removeOne(kCarolChat);
    expected.insert(1, kCarolChat); // below the pinned group
    EXPECT_EQ(ids(), expected);
}

// The keys apply in turn: pinned or not, then pin time, then last message time. A pin at 20 comes
// before a pin at 10 although its last message is at 1 against 99. For unpinned chats the pin time
// is ignored, so 50 and 1 with equal recency compare as 0.
TEST(ImConversationOrderTest, PinnedFirstByPinTimeThenRecency)
{
    const auto make = [](bool pinned, qint64 pinnedAt, qint64 lastMessageAt) {
        ImConversation c;
        c.pinned = pinned;
        c.pinnedAt = pinnedAt;
        c.lastMessageAt = lastMessageAt;
        return c;
    };
    struct Case
    {
        const char *name;
        ImConversation a;
        ImConversation b;
        int expected; // the sign
    };
    const QList<Case> cases{
        {"pinned before a newer unpinned", make(true, 10, 1), make(false, 0, 99), -1},
        {"the later pin first", make(true, 20, 1), make(true, 10, 99), -1},
        {"equal pins by recency", make(true, 10, 5), make(true, 10, 6), 1},
        {"unpinned by recency", make(false, 0, 7), make(false, 0, 6), -1},
        {"an unpinned pin time never counts", make(false, 50, 6), make(false, 1, 6), 0},
        {"equal keys", make(true, 10, 6), make(true, 10, 6), 0},
    };
    // Reduces the result to -1, 0 or 1, because a comparison promises its sign and not its size.
    const auto sign = [](int v) { return (v > 0) - (v < 0); };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(sign(ImConversationsNotifier::comparePinnedThenRecency(c.a, c.b)), c.expected);
        // Swapping the arguments must flip the sign, and a tie must stay a tie. A sort built on a
        // comparison that breaks this has no defined order.
        EXPECT_EQ(sign(ImConversationsNotifier::comparePinnedThenRecency(c.b, c.a)), -c.expected);
    }
}

} // namespace
