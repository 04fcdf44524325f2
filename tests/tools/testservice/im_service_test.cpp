// The messaging side of tools/testservice as its README promises it: a retried message stored once,
// the group rights each refused with a message, hidden and cleared history per user, the blocked
// sender, the time-to-live, anchor windows, search pages and the events that writes produce.

#include "support/test_service_launcher.h"
#include "support/test_service_suite.h"
#include "support/wait_for.h"

#include <QCoro/QCoroNetworkReply>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>

#include <gtest/gtest.h>

#include <memory>

using namespace Qt::StringLiterals;
namespace vt = velmora::testing;

namespace {

// One reply reduced to what the tests compare. The body is an empty object when the reply is no
// JSON object, so reading a field of it gives that type's default, such as 0 or an empty string,
// instead of failing.
struct Answer
{
    // Stays 0 when the reply carries no HTTP status, for example after a failed connection.
    int status = 0;
    QJsonObject body;

    // A missing "items", or one that is no array, reads as an empty list. An error reply therefore
    // looks like an empty page here; compare the status where that difference matters.
    QJsonArray items() const { return body.value("items").toArray(); }
};

// Fixture for requests made as a seeded user. A test calls call(), which fetches the user's token
// through tokenOf(), runs send() and blocks until the answer is there; sendText(), messageIds()
// and listRow() are shortcuts built on call(). GoogleTest builds a new fixture for each test, so
// the token cache starts empty every time.
class ImServiceTest : public vt::TestServiceSuite
{
protected:
    void SetUp() override
    {
        TestServiceSuite::SetUp();
        // Requests go straight to the service, whatever proxy the machine has configured.
        network.setProxy(QNetworkProxy::NoProxy);
    }

    // Logs the user in on first use and returns the cached token afterwards, so a test with many
    // calls logs in once per user. A test that resets the service has to clear the cache as well,
    // as the reset loops here do.
    QString tokenOf(const vt::SeedUser &user)
    {
        const QString name = QString::fromLatin1(user.userName);
        if (!tokens.contains(name))
            tokens.insert(name, vt::waitFor(service->login(name, QString::fromLatin1(user.password))));
        return tokens.value(name);
    }

    // Sends one request as the user and waits for the complete answer, which keeps the tests
    // sequential. A refusal is returned like any other answer, without a test failure, so the
    // caller has to compare the status. A body given for GET or DELETE is not sent.
    Answer call(const vt::SeedUser &user, const QByteArray &method, const QString &path,
                const QJsonObject &body = {})
    {
        return vt::waitFor(send(tokenOf(user), method, path, body));
    }

    // The parameters are taken by value on purpose: a coroutine keeps by-value parameters in its
    // own frame, while references to the caller's temporaries could dangle once it is suspended at
    // co_await.
    QCoro::Task<Answer> send(QString token, QByteArray method, QString path, QJsonObject body)
    {
        QNetworkRequest request(QUrl(service->baseUrl() + path));
        request.setRawHeader("Authorization", "Bearer " + token.toLatin1());
        QByteArray payload;
        // The other methods always carry a JSON object, so a POST without a body argument sends
        // "{}" rather than nothing.
        if (method != "GET" && method != "DELETE") {
            request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
            payload = QJsonDocument(body).toJson(QJsonDocument::Compact);
        }
        // The unique_ptr keeps the reply alive across the co_await and until status and body are
        // read, then deletes it when the coroutine ends.
        std::unique_ptr<QNetworkReply> reply(network.sendCustomRequest(request, method, payload));
        co_await reply.get();
        Answer answer;
        // The status comes from the attribute and not from the reply's error code, so 403, 404 or
        // 422 are plain results that a test can expect.
        answer.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        answer.body = QJsonDocument::fromJson(reply->readAll()).object();
        co_return answer;
    }

    // Sends a text message that is expected to succeed; use call() for one that should be refused.
    // The status check does not stop the test, so after a failure the returned body is the error
    // answer and its "id" reads as 0. Without a client id the field is still sent, as an empty
    // string.
    QJsonObject sendText(const vt::SeedUser &user, qint64 conversationId, const QString &text,
                         const QString &clientMsgId = {})
    {
        const Answer answer = call(user, "POST", u"/im/messages"_s,
                                   {{"conversation_id", conversationId},
                                    {"client_msg_id", clientMsgId},
                                    {"content", text},
                                    {"content_type", "text"}});
        EXPECT_EQ(answer.status, 200) << answer.body.value("message").toString().toStdString();
        return answer.body;
    }

    // Returns the ids of one page in the order the service lists them. The tests rely on that
    // order being oldest first, with the newest message last. The extra query is appended as it
    // is, so it must begin with "&".
    QList<qint64> messageIds(const vt::SeedUser &user, qint64 conversationId, const QString &extraQuery = {})
    {
        const Answer answer = call(user, "GET", u"/im/messages?conversation_id=%1"_s.arg(conversationId) + extraQuery);
        EXPECT_EQ(answer.status, 200);
        QList<qint64> ids;
        for (const QJsonValue &item : answer.items())
            ids.append(item.toObject().value("id").toInteger());
        return ids;
    }

    // The viewer's list row of the conversation; an empty object when the list does not show it.
    QJsonObject listRow(const vt::SeedUser &user, qint64 conversationId)
    {
        for (const QJsonValue &item : call(user, "GET", u"/im/conversations"_s).items()) {
            if (item.toObject().value("id").toInteger() == conversationId)
                return item.toObject();
        }
        return {};
    }

    QNetworkAccessManager network;
    // Login tokens by user name, filled by tokenOf().
    QHash<QString, QString> tokens;
};

TEST_F(ImServiceTest, RepeatedClientMessageIdIsStoredOnceAndAnsweredAsTheFirstTime)
{
    // The event count further down is exact, so events recorded earlier have to go first.
    vt::waitFor(service->clearImEvents());
    const QJsonObject first = sendText(vt::kAlice, vt::kAliceBobChat, u"hello once"_s, u"c-42"_s);
    const QJsonObject again = sendText(vt::kAlice, vt::kAliceBobChat, u"hello once"_s, u"c-42"_s);
    // Compares the whole body, not just the id: the retry must be indistinguishable from the first
    // answer.
    EXPECT_EQ(again, first);

    const QList<qint64> ids = messageIds(vt::kBob, vt::kAliceBobChat);
    EXPECT_EQ(ids.count(first.value("id").toInteger()), 1);
    EXPECT_EQ(ids.last(), first.value("id").toInteger());
    // The control API lists what the conversation stores: the message once, with its client id.
    const QList<QJsonObject> stored = vt::waitFor(service->storedImMessages(vt::kAliceBobChat));
    EXPECT_EQ(std::count_if(stored.begin(), stored.end(),
                            [](const QJsonObject &m) { return m.value("client_msg_id").toString() == u"c-42"_s; }),
              1);
    EXPECT_EQ(stored.last(), first);
    const auto events = vt::waitFor(service->imEvents());
    // Two sends, one event: the retry must not announce the message a second time.
    ASSERT_EQ(events.size(), 1);
    EXPECT_EQ(events.first().name, u"message_created"_s);
    // The sender is a recipient too, and the list is compared with its order.
    EXPECT_EQ(events.first().recipients, (QList<qint64>{vt::kAlice.id, vt::kBob.id}));

    // The id is the sender's own: another sender, or another conversation, may use it too.
    const QJsonObject bobs = sendText(vt::kBob, vt::kAliceBobChat, u"mine"_s, u"c-42"_s);
    EXPECT_NE(bobs.value("id"), first.value("id"));
    const QJsonObject elsewhere = sendText(vt::kAlice, vt::kAliceCarolChat, u"there"_s, u"c-42"_s);
    EXPECT_NE(elsewhere.value("id"), first.value("id"));
}

// One request and the status it should get. The name only labels a failure in the test output, and
// the actor points to a seed user that outlives the table.
struct RightCase
{
    const char *name;
    const vt::SeedUser *actor;
    QByteArray method;
    QString path;
    QJsonObject body;
    int status;
};

// Every case runs on the fresh seed: alice owns the group, bob administers it, carol and dave are members.
TEST_F(ImServiceTest, GroupRightsAreEnforcedByTheService)
{
    const QString group = u"/im/conversations/%1/group"_s.arg(vt::kProductGroup);
    // Ends with a slash, so a case appends the user id and, for muting, the "/mute" suffix.
    const QString member = group + u"/members/"_s;
    const QList<RightCase> cases = {
        {"a member cannot rename", &vt::kCarol, "PATCH", group, {{"name", "x"}}, 403},
        {"an admin renames", &vt::kBob, "PATCH", group, {{"name", "新名字"}}, 200},
        {"a member cannot write the announcement", &vt::kCarol, "PATCH", group, {{"announcement", "x"}}, 403},
        {"an admin writes the announcement", &vt::kBob, "PATCH", group, {{"announcement", "周会改到周四"}}, 200},
        {"a member cannot switch member invites", &vt::kCarol, "PATCH", group, {{"allow_member_invite", false}}, 403},
        {"a member cannot switch contact visibility", &vt::kDave, "PATCH", group,
         {{"allow_view_member_contact", false}}, 403},
        {"an admin switches member invites", &vt::kBob, "PATCH", group, {{"allow_member_invite", false}}, 200},
        {"a member cannot set the time-to-live", &vt::kCarol, "PATCH", group, {{"message_ttl_seconds", 3600}}, 403},
        {"nor through the conversation", &vt::kCarol, "PATCH",
         u"/im/conversations/%1/message-ttl"_s.arg(vt::kProductGroup), {{"message_ttl_seconds", 3600}}, 403},
        {"an admin sets the time-to-live", &vt::kBob, "PATCH", group, {{"message_ttl_seconds", 3600}}, 200},
        {"an admin cannot mute everyone", &vt::kBob, "PATCH", group, {{"mute_all", true}}, 403},
        {"the owner mutes everyone", &vt::kAlice, "PATCH", group, {{"mute_all", true}}, 200},
        {"one value beyond the admin's rights refuses the whole change", &vt::kBob, "PATCH", group, {{"name", "y"}, {"mute_all", true}}, 403},
        {"an admin cannot dissolve", &vt::kBob, "POST", group + u"/dissolve"_s, {}, 403},
        {"an admin cannot transfer", &vt::kBob, "POST", group + u"/transfer-owner"_s,
         {{"new_owner_user_id", vt::kCarol.id}}, 403},
        {"an admin cannot change roles", &vt::kBob, "PATCH", member + QString::number(vt::kCarol.id),
         {{"role", "admin"}}, 403},
        {"the owner makes an admin", &vt::kAlice, "PATCH", member + QString::number(vt::kCarol.id),
         {{"role", "admin"}}, 200},
        {"a member cannot remove", &vt::kCarol, "DELETE", member + QString::number(vt::kDave.id), {}, 403},
        {"a member cannot mute", &vt::kCarol, "POST", member + QString::number(vt::kDave.id) + u"/mute"_s,
         {{"muted", true}}, 403},
        {"an admin cannot remove the owner", &vt::kBob, "DELETE", member + QString::number(vt::kAlice.id), {}, 403},
        {"an admin cannot mute the owner", &vt::kBob, "POST", member + QString::number(vt::kAlice.id) + u"/mute"_s,
         {{"muted", true}}, 403},
        {"an admin mutes a member", &vt::kBob, "POST", member + QString::number(vt::kDave.id) + u"/mute"_s,
         {{"muted", true}}, 200},
        {"an admin removes a member", &vt::kBob, "DELETE", member + QString::number(vt::kDave.id), {}, 200},
        {"the owner removes an admin", &vt::kAlice, "DELETE", member + QString::number(vt::kBob.id), {}, 200},
        {"a member cannot dissolve", &vt::kCarol, "POST", group + u"/dissolve"_s, {}, 403},
        {"the owner cannot leave while others stay", &vt::kAlice, "POST", group + u"/leave"_s, {}, 403},
    };
    // The reset makes the cases independent of their order. Without it, "the owner makes an admin"
    // would leave carol an admin, and the next case, "a member cannot remove", would no longer
    // test a plain member. The checks do not abort, so one wrong right does not hide the results
    // of the later cases.
    for (const RightCase &c : cases) {
        SCOPED_TRACE(c.name);
        vt::waitFor(service->reset());
        // The cached tokens come from logins before the reset; clearing them makes the actor log
        // in again.
        tokens.clear();
        const Answer answer = call(*c.actor, c.method, c.path, c.body);
        EXPECT_EQ(answer.status, c.status) << answer.body.value("message").toString().toStdString();
        // A refusal must also carry a text, not just the status.
        if (c.status == 403) {
            EXPECT_FALSE(answer.body.value("message").toString().isEmpty());
        }
    }
}

TEST_F(ImServiceTest, AdminsAreManagedByTheOwnerOnly)
{
    const QString member = u"/im/conversations/%1/group/members/"_s.arg(vt::kProductGroup);
    // Bob is an admin in the seed, so promoting dave gives two of equal rank. The test stops here
    // if that fails, because the refusals below would then prove nothing about admins.
    ASSERT_EQ(call(vt::kAlice, "PATCH", member + QString::number(vt::kDave.id), {{"role", "admin"}}).status, 200);

    // Bob and Dave are both admins now: neither may remove or mute the other.
    EXPECT_EQ(call(vt::kBob, "DELETE", member + QString::number(vt::kDave.id)).status, 403);
    EXPECT_EQ(call(vt::kDave, "POST", member + QString::number(vt::kBob.id) + u"/mute"_s, {{"muted", true}}).status,
              403);
    // The same kind of request succeeds for the owner, which shows that the refusals above depend
    // on who asks and not on dave being an admin.
    EXPECT_EQ(call(vt::kAlice, "POST", member + QString::number(vt::kDave.id) + u"/mute"_s, {{"muted", true}}).status,
              200);

    // Read as carol, a plain member, to show that the change is visible beyond those who made it.
    // Being muted does not cost dave his role: he is listed as admin and muted at once.
    const QJsonObject detail = call(vt::kCarol, "GET", u"/im/conversations/%1/group"_s.arg(vt::kProductGroup)).body;
    for (const QJsonValue &item : detail.value("members").toArray()) {
        if (item.toObject().value("user_id").toInteger() == vt::kDave.id) {
            EXPECT_EQ(item.toObject().value("role").toString(), u"admin"_s);
            EXPECT_TRUE(item.toObject().value("muted").toBool());
        }
    }
}

TEST_F(ImServiceTest, AddingMembersAndJoinInvitesFollowTheInviteSwitch)
{
    const QString group = u"/im/conversations/%1/group"_s.arg(vt::kProductGroup);
    const QJsonObject addErin{{"member_ids", QJsonArray{vt::kErin.id}}};

    // While members may invite, a plain member adds a friend.
    EXPECT_EQ(call(vt::kCarol, "POST", group + u"/members"_s, addErin).status, 200);
    // The group detail answers 200 to a member and 404 to an outsider, so this request doubles as
    // a membership test; the 404 further down uses it the other way round.
    EXPECT_TRUE(call(vt::kErin, "GET", group).status == 200);

    // Puts erin outside the group again and restores the invite switch, so the second half starts
    // where the first one did.
    vt::waitFor(service->reset());
    tokens.clear();
    ASSERT_EQ(call(vt::kBob, "PATCH", group, {{"allow_member_invite", false}}).status, 200);
    const Answer refused = call(vt::kCarol, "POST", group + u"/members"_s, addErin);
    EXPECT_EQ(refused.status, 403);
    EXPECT_FALSE(refused.body.value("message").toString().isEmpty());
    // The one who joins makes the call and names the inviter in the body. Erin is refused because
    // of carol's rights: with the switch off, an invite from a plain member does not count.
    EXPECT_EQ(call(vt::kErin, "POST", group + u"/join-invite"_s, {{"inviter_user_id", vt::kCarol.id}}).status, 403);
    // Someone outside the group cannot invite at all.
    EXPECT_EQ(call(vt::kErin, "POST", group + u"/join-invite"_s, {{"inviter_user_id", vt::kFrank.id}}).status, 403);
    EXPECT_EQ(call(vt::kErin, "GET", group).status, 404);

    // An admin's invite works, and the group tells who joined through whom.
    ASSERT_EQ(call(vt::kErin, "POST", group + u"/join-invite"_s, {{"inviter_user_id", vt::kBob.id}}).status, 200);
    const QJsonArray page = call(vt::kErin, "GET", u"/im/messages?conversation_id=%1"_s.arg(vt::kProductGroup)).items();
    // The single item is the notice of erin's own joining; nothing written before it is shown to
    // her.
    ASSERT_EQ(page.size(), 1); // a new member starts with an empty history
    EXPECT_EQ(page.first().toObject().value("content_type").toString(), u"group_event"_s);
    // The content of a "group_event" message is itself JSON stored as a string, so it has to be
    // parsed a second time.
    const QJsonObject notice = QJsonDocument::fromJson(page.first().toObject().value("content").toString().toUtf8()).object();
    EXPECT_EQ(notice.value("event").toString(), u"member_join"_s);
    EXPECT_EQ(notice.value("inviter").toObject().value("user_id").toInteger(), vt::kBob.id);
}

TEST_F(ImServiceTest, MutedMembersAndMuteAllSilencePlainMembersOnly)
{
    const QString group = u"/im/conversations/%1/group"_s.arg(vt::kProductGroup);
    ASSERT_EQ(call(vt::kBob, "POST", group + u"/members/%1/mute"_s.arg(vt::kDave.id), {{"muted", true}}).status, 200);
    // The same body is used for every sender, so a different status can only come from the
    // sender's role or mute state.
    const QJsonObject text{{"conversation_id", vt::kProductGroup}, {"content", "hi"}, {"content_type", "text"}};
    EXPECT_EQ(call(vt::kDave, "POST", u"/im/messages"_s, text).status, 403);
    EXPECT_EQ(call(vt::kCarol, "POST", u"/im/messages"_s, text).status, 200);

    // Carol could write a moment ago and is now refused, while bob, an admin, still gets through.
    ASSERT_EQ(call(vt::kAlice, "PATCH", group, {{"mute_all", true}}).status, 200);
    EXPECT_EQ(call(vt::kCarol, "POST", u"/im/messages"_s, text).status, 403);
    EXPECT_EQ(call(vt::kBob, "POST", u"/im/messages"_s, text).status, 200);
}

TEST_F(ImServiceTest, ABlockedUserCannotSendToTheOneWhoBlockedThem)
{
    // The block is part of the seed. It does not stop grace from opening the chat; what it refuses
    // is the message and the friend request that follow.
    const Answer opened = call(vt::kGrace, "POST", u"/im/conversations/open-direct"_s, {{"peer_user_id", vt::kAlice.id}});
    ASSERT_EQ(opened.status, 200);
    const qint64 chat = opened.body.value("conversation_id").toInteger();
    const Answer refused = call(vt::kGrace, "POST", u"/im/messages"_s,
                                {{"conversation_id", chat}, {"content", "hi"}, {"content_type", "text"}});
    EXPECT_EQ(refused.status, 403);
    EXPECT_FALSE(refused.body.value("message").toString().isEmpty());
    EXPECT_EQ(call(vt::kGrace, "POST", u"/im/friends/request"_s, {{"target_login_id", "alice"}}).status, 403);

    // The one who blocked may still write, and after unblocking both may.
    sendText(vt::kAlice, chat, u"please stop"_s);
    // Lifting the block takes effect at once in the existing chat. The send after it needs no
    // check of its own, since sendText() expects 200.
    ASSERT_EQ(call(vt::kAlice, "DELETE", u"/im/friends/%1/block"_s.arg(vt::kGrace.id)).status, 200);
    sendText(vt::kGrace, chat, u"sorry"_s);
}

TEST_F(ImServiceTest, ClearedHistoryIsGoneForTheClearingUserOnly)
{
    // Bob's page before the clearing, used as the reference that alice's action must not change.
    const QList<qint64> before = messageIds(vt::kBob, vt::kAliceBobChat);
    ASSERT_EQ(call(vt::kAlice, "POST", u"/im/conversations/%1/clear-history"_s.arg(vt::kAliceBobChat)).status, 200);

    EXPECT_TRUE(messageIds(vt::kAlice, vt::kAliceBobChat).isEmpty());
    EXPECT_EQ(messageIds(vt::kBob, vt::kAliceBobChat), before);
    const QJsonObject row = listRow(vt::kAlice, vt::kAliceBobChat);
    EXPECT_EQ(row.value("last_message").toString(), QString());
    EXPECT_EQ(row.value("unread_count").toInt(), 0);
    // Search has to respect the cleared history as well, not only the message list and the list
    // row.
    const Answer search = call(vt::kAlice, "GET", u"/im/messages/search?conversation_id=%1&q=review&limit=20"_s.arg(vt::kAliceBobChat));
    EXPECT_TRUE(search.items().isEmpty());

    // A new message is seen by both, and is all that alice has.
    const qint64 next = sendText(vt::kBob, vt::kAliceBobChat, u"new start"_s).value("id").toInteger();
    EXPECT_EQ(messageIds(vt::kAlice, vt::kAliceBobChat), QList<qint64>{next});
    EXPECT_EQ(messageIds(vt::kBob, vt::kAliceBobChat), before + QList<qint64>{next});
    // The counter starts again from the clearing: 0 before, 1 after bob's new message, with none
    // of the older ones counted.
    EXPECT_EQ(listRow(vt::kAlice, vt::kAliceBobChat).value("unread_count").toInt(), 1);
}

TEST_F(ImServiceTest, AHiddenConversationComesBackWithItsNextMessageForTheHidingUserOnly)
{
    // Kept to show that hiding touches the list only; the same ids must come back afterwards.
    const QList<qint64> history = messageIds(vt::kAlice, vt::kAliceCarolChat);
    ASSERT_EQ(call(vt::kAlice, "POST", u"/im/conversations/%1/hide-from-list"_s.arg(vt::kAliceCarolChat)).status, 200);
    EXPECT_TRUE(listRow(vt::kAlice, vt::kAliceCarolChat).isEmpty());
    EXPECT_FALSE(listRow(vt::kCarol, vt::kAliceCarolChat).isEmpty());
    // Hiding keeps the history.
    EXPECT_EQ(messageIds(vt::kAlice, vt::kAliceCarolChat), history);

    // Written through the control API as carol, so the row returns through the new message alone,
    // without any action by alice.
    vt::waitFor(service->sendImMessageAs(vt::kCarol.id, vt::kAliceCarolChat, u"还在吗？"_s));
    const QJsonObject row = listRow(vt::kAlice, vt::kAliceCarolChat);
    EXPECT_EQ(row.value("last_message").toString(), u"还在吗？"_s);
    EXPECT_EQ(row.value("unread_count").toInt(), 1);

    // Opening the chat again also brings it back.
    ASSERT_EQ(call(vt::kAlice, "POST", u"/im/conversations/%1/hide-from-list"_s.arg(vt::kAliceCarolChat)).status, 200);
    // Opening returns the id of the existing conversation instead of creating a second one, and
    // lifts the hiding on the way.
    ASSERT_EQ(call(vt::kAlice, "POST", u"/im/conversations/open-direct"_s, {{"peer_user_id", vt::kCarol.id}})
                  .body.value("conversation_id")
                  .toInteger(),
              vt::kAliceCarolChat);
    EXPECT_FALSE(listRow(vt::kAlice, vt::kAliceCarolChat).isEmpty());
}

TEST_F(ImServiceTest, ReadMarksAreKeptPerUser)
{
    const qint64 last = sendText(vt::kBob, vt::kAliceBobChat, u"ping"_s).value("id").toInteger();
    // Two messages are unread in the seed and bob's makes the third: 2 + 1 = 3.
    EXPECT_EQ(listRow(vt::kAlice, vt::kAliceBobChat).value("unread_count").toInt(), 3);
    // The request names no message, so it marks everything up to the newest one as read.
    ASSERT_EQ(call(vt::kAlice, "POST", u"/im/conversations/%1/read"_s.arg(vt::kAliceBobChat)).status, 200);
    EXPECT_EQ(listRow(vt::kAlice, vt::kAliceBobChat).value("unread_count").toInt(), 0);
    const Answer page = call(vt::kBob, "GET", u"/im/messages?conversation_id=%1"_s.arg(vt::kAliceBobChat));
    // Seen from bob's side the peer is alice, so her reading moves this mark to the id of the
    // message he just sent.
    EXPECT_EQ(page.body.value("peer_read_through_msg_id").toInteger(), last);
}

TEST_F(ImServiceTest, TimeToLiveHidesOldMessagesFromEveryone)
{
    // One hour is far below the age of the seeded messages, so they disappear as soon as the
    // setting is made.
    ASSERT_EQ(call(vt::kAlice, "PATCH", u"/im/conversations/%1/message-ttl"_s.arg(vt::kAliceCarolChat),
                   {{"message_ttl_seconds", 3600}})
                  .status,
              200);
    // The seeded messages are a day old.
    EXPECT_TRUE(messageIds(vt::kAlice, vt::kAliceCarolChat).isEmpty());
    const qint64 fresh = sendText(vt::kCarol, vt::kAliceCarolChat, u"new"_s).value("id").toInteger();
    EXPECT_EQ(messageIds(vt::kAlice, vt::kAliceCarolChat), QList<qint64>{fresh});
    // Moves the service's clock by the full time-to-live, so the message sent just above reaches
    // its limit without the test waiting an hour.
    vt::waitFor(service->advanceClock(3600));
    EXPECT_TRUE(messageIds(vt::kCarol, vt::kAliceCarolChat).isEmpty());
    // Alice set the value and carol reads it: the setting belongs to the conversation, not to a
    // user.
    EXPECT_EQ(call(vt::kCarol, "GET", u"/im/messages?conversation_id=%1"_s.arg(vt::kAliceCarolChat))
                  .body.value("message_ttl_seconds")
                  .toInt(),
              3600);
}

TEST_F(ImServiceTest, AnchorWindowsAndSearchPages)
{
    // Ids in sending order, so an index here is also the number in the message text: sent.at(10)
    // is "batch 10".
    QList<qint64> sent;
    for (int i = 0; i < 30; ++i)
        sent.append(sendText(i % 2 ? vt::kAlice : vt::kCarol, vt::kAliceCarolChat, u"batch %1"_s.arg(i)).value("id").toInteger());

    const QList<qint64> window = messageIds(vt::kAlice, vt::kAliceCarolChat,
                                            u"&anchor_message_id=%1&window_before=2&window_after=3"_s.arg(sent.at(10)));
    // Two before, the anchor itself and three after make six messages: indexes 8 to 13, with the
    // anchor at index 10.
    EXPECT_EQ(window, sent.mid(8, 6));

    // Search pages run from newest to oldest. With 30 hits and a limit of 20, the first page holds
    // indexes 29 down to 10 and the second 9 down to 0. The query is in capitals while the texts
    // are in lower case, so the search must ignore case.
    QList<qint64> found;
    qint64 beforeId = 0;
    int pages = 0;
    for (;;) {
        QString path = u"/im/messages/search?conversation_id=%1&limit=20&q=BATCH"_s.arg(vt::kAliceCarolChat);
        // The first request has no cursor and therefore starts at the newest hit.
        if (beforeId > 0)
            path += u"&before_id=%1"_s.arg(beforeId);
        const Answer page = call(vt::kAlice, "GET", path);
        ++pages;
        for (const QJsonValue &item : page.items())
            found.append(item.toObject().value("id").toInteger());
        // The last page says so twice: "has_more" is false and the cursor is null.
        if (!page.body.value("has_more").toBool()) {
            EXPECT_TRUE(page.body.value("next_before_id").isNull());
            break;
        }
        beforeId = page.body.value("next_before_id").toInteger();
        // The cursor is the oldest id of the page just read, and the next page continues below it.
        // On a mismatch the test ends here instead of requesting pages with a wrong cursor.
        ASSERT_EQ(beforeId, found.last());
    }
    EXPECT_EQ(pages, 2);
    // Turned round to sending order. Equality with the sent ids then proves that no hit was lost,
    // repeated or misplaced at the page border.
    std::reverse(found.begin(), found.end());
    EXPECT_EQ(found, sent);

    const Answer images = call(vt::kAlice, "GET", u"/im/messages/search?conversation_id=%1&limit=20&content_type=image"_s.arg(vt::kAliceBobChat));
    ASSERT_EQ(images.items().size(), 1);
    EXPECT_EQ(images.items().first().toObject().value("content_type").toString(), u"image"_s);
}

TEST_F(ImServiceTest, FriendRequestsLeadToFriendship)
{
    const Answer received = call(vt::kAlice, "GET", u"/im/friends/requests"_s);
    // The seed holds exactly one open request to alice, and it comes from erin.
    ASSERT_EQ(received.items().size(), 1);
    const QJsonObject request = received.items().first().toObject();
    EXPECT_EQ(request.value("from_user").toObject().value("login_id").toString(), u"erin"_s);

    // Only the one asked may answer.
    const QString accept = u"/im/friends/request/%1/accept"_s.arg(request.value("id").toInteger());
    // For bob the request does not exist: the answer is 404, not 403, and the request stays open
    // for alice.
    EXPECT_EQ(call(vt::kBob, "POST", accept).status, 404);
    ASSERT_EQ(call(vt::kAlice, "POST", accept).status, 200);
    EXPECT_EQ(call(vt::kAlice, "GET", u"/im/friends/%1"_s.arg(vt::kErin.id)).status, 200);
    // An accepted request leaves the receiver's list, but the sender still finds it among the sent
    // ones, now marked as accepted.
    EXPECT_TRUE(call(vt::kAlice, "GET", u"/im/friends/requests"_s).items().isEmpty());
    const QJsonArray sent = call(vt::kErin, "GET", u"/im/friends/requests/sent"_s).items();
    ASSERT_FALSE(sent.isEmpty());
    EXPECT_EQ(sent.first().toObject().value("status").toString(), u"accepted"_s);

    // A request by public number or login id, to an existing friend or to nobody.
    EXPECT_EQ(call(vt::kAlice, "POST", u"/im/friends/request"_s, {{"target_public_user_no", 880002}}).status, 409);
    EXPECT_EQ(call(vt::kAlice, "POST", u"/im/friends/request"_s, {{"target_login_id", "nobody"}}).status, 404);
    // A number where a login id belongs is refused for its type with 422, before it could count as
    // an unknown user, which gives 404.
    EXPECT_EQ(call(vt::kAlice, "POST", u"/im/friends/request"_s, {{"target_login_id", 5}}).status, 422);
}

TEST_F(ImServiceTest, RecallReplacesTheMessageForEveryoneWithinTwoMinutes)
{
    const qint64 id = sendText(vt::kAlice, vt::kAliceBobChat, u"oops"_s).value("id").toInteger();
    // In a direct chat the other side may read the message but not recall it; that is left to its
    // sender.
    EXPECT_EQ(call(vt::kBob, "POST", u"/im/messages/%1/recall"_s.arg(id)).status, 403);
    ASSERT_EQ(call(vt::kAlice, "POST", u"/im/messages/%1/recall"_s.arg(id)).status, 200);
    const QJsonArray page = call(vt::kBob, "GET", u"/im/messages?conversation_id=%1"_s.arg(vt::kAliceBobChat)).items();
    // The recalled message keeps its place as the last entry of bob's page and only changes its
    // content type, so clients can show a notice there.
    EXPECT_EQ(page.last().toObject().value("content_type").toString(), u"recall"_s);

    const qint64 late = sendText(vt::kAlice, vt::kAliceBobChat, u"too late"_s).value("id").toInteger();
    // Two minutes are 120 seconds, so 121 is just past the limit.
    vt::waitFor(service->advanceClock(121));
    EXPECT_EQ(call(vt::kAlice, "POST", u"/im/messages/%1/recall"_s.arg(late)).status, 403);
}

TEST_F(ImServiceTest, AttachmentsAreStoredAndServedBack)
{
    const QByteArray boundary = "b0undary";
    // Built by hand to control every byte. The file name goes out as a\"b.txt, with a backslash
    // escaping the quote, and the service must return it unescaped. The line break before the
    // closing boundary belongs to the boundary and not to the file, so the stored content is
    // exactly "hello file".
    const QByteArray body = "--" + boundary
                            + "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"a\\\"b.txt\"\r\n"
                              "Content-Type: text/plain\r\n\r\nhello file\r\n--"
                            + boundary + "--\r\n";
    QNetworkRequest request(QUrl(service->baseUrl() + u"/im/attachments"_s));
    request.setRawHeader("Authorization", "Bearer " + tokenOf(vt::kAlice).toLatin1());
    // The boundary named here has to match the one in the body, where it is preceded by two extra
    // dashes.
    request.setRawHeader("Content-Type", "multipart/form-data; boundary=" + boundary);
    std::unique_ptr<QNetworkReply> reply(network.post(request, body));
    // The reply is passed as a parameter and not captured: the lambda is a temporary, and captures
    // would live in it rather than in the coroutine's frame.
    vt::waitFor([](QNetworkReply *r) -> QCoro::Task<> { co_await r; }(reply.get()));
    ASSERT_EQ(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
    const QJsonObject answer = QJsonDocument::fromJson(reply->readAll()).object();
    EXPECT_EQ(answer.value("name").toString(), u"a\"b.txt"_s);
    const QString url = answer.value("url").toString();
    ASSERT_TRUE(url.startsWith(service->baseUrl() + u"/media/im/"_s)) << url.toStdString();

    // Sent without an Authorization header: the URL alone is enough to fetch the file.
    std::unique_ptr<QNetworkReply> download(network.get(QNetworkRequest(QUrl(url))));
    vt::waitFor([](QNetworkReply *r) -> QCoro::Task<> { co_await r; }(download.get()));
    EXPECT_EQ(download->readAll(), QByteArray("hello file"));
}

TEST_F(ImServiceTest, CallSignalsGoToTheirTargetAndSessionsToMembers)
{
    // Alice is in the conversation and gets a session address with a token; erin is not and gets
    // 404 for the same call.
    const Answer session = call(vt::kAlice, "GET", u"/im/calls/sfu-session?conversation_id=%1&call_id=rtc_1"_s.arg(vt::kAliceBobChat));
    ASSERT_EQ(session.status, 200);
    EXPECT_TRUE(session.body.value("ws_url").toString().startsWith(u"ws://127.0.0.1:"_s));
    EXPECT_FALSE(session.body.value("token").toString().isEmpty());
    EXPECT_EQ(call(vt::kErin, "GET", u"/im/calls/sfu-session?conversation_id=%1&call_id=rtc_1"_s.arg(vt::kAliceBobChat)).status,
              404);

    vt::waitFor(service->clearImEvents());
    ASSERT_EQ(call(vt::kAlice, "POST", u"/im/calls/signal"_s,
                   {{"conversation_id", vt::kProductGroup},
                    {"call_id", "rtc_2"},
                    {"kind", "invite"},
                    {"payload", QJsonObject{{"sfu", true}}},
                    {"target_user_id", vt::kCarol.id}})
                  .status,
              200);
    const auto events = vt::waitFor(service->imEvents());
    ASSERT_EQ(events.size(), 1);
    EXPECT_EQ(events.first().name, u"call_signal"_s);
    // The signal is posted to the group, but with a target it goes to the sender and that one
    // member only.
    EXPECT_EQ(events.first().recipients, (QList<qint64>{vt::kAlice.id, vt::kCarol.id}));
    // The request has no such field; the service fills in the sender from the token.
    EXPECT_EQ(events.first().data.value("from_user_id").toInteger(), vt::kAlice.id);
    EXPECT_EQ(events.first().data.value("payload").toObject().value("sfu"), QJsonValue(true));
}

TEST_F(ImServiceTest, RulesReshapeTheUsualAnswer)
{
    vt::ServiceRule broken;
    broken.path = u"/im/conversations"_s;
    broken.transform = u"break_types"_s;
    // Applies to a single answer, after which the path answers normally again.
    broken.times = 1;
    vt::waitFor(service->addRule(broken));
    const QJsonObject row = call(vt::kAlice, "GET", u"/im/conversations"_s).items().first().toObject();
    // The id arrives as the string "103" instead of a number, while the title, a string already,
    // is unchanged.
    EXPECT_EQ(row.value("id"), QJsonValue(u"103"_s));
    EXPECT_EQ(row.value("title").toString(), u"产品讨论组"_s);

    vt::ServiceRule text;
    text.path = u"/im/messages"_s;
    // Limits the rule to sending, so bob's GET on the same path at the end still returns the real
    // page.
    text.method = "POST";
    text.transform = u"non_object"_s;
    vt::waitFor(service->addRule(text));
    // Sent by hand because call() parses the body as an object, and the bare string expected here
    // would be lost as an empty one.
    const QByteArray raw = [&] {
        QNetworkRequest request(QUrl(service->baseUrl() + u"/im/messages"_s));
        request.setRawHeader("Authorization", "Bearer " + tokenOf(vt::kAlice).toLatin1());
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
        std::unique_ptr<QNetworkReply> reply(network.post(
            request, QByteArray(R"({"conversation_id":101,"content":"still stored","content_type":"text"})")));
        vt::waitFor([](QNetworkReply *r) -> QCoro::Task<> { co_await r; }(reply.get()));
        return reply->readAll();
    }();
    EXPECT_EQ(raw, QByteArray("\"OK\""));
    // The message went through as usual; only its answer was replaced.
    const QJsonArray page = call(vt::kBob, "GET", u"/im/messages?conversation_id=101"_s).items();
    EXPECT_EQ(page.last().toObject().value("content").toString(), u"still stored"_s);
}

TEST_F(ImServiceTest, ValuesOfTheWrongTypeAreRefused)
{
    // The id is a string of digits, and the service does not convert it to a number.
    EXPECT_EQ(call(vt::kAlice, "POST", u"/im/messages"_s,
                   {{"conversation_id", "101"}, {"content", "x"}, {"content_type", "text"}})
                  .status,
              422);
    // Likewise 1 is not taken for true.
    EXPECT_EQ(call(vt::kAlice, "PATCH", u"/im/conversations/%1/pin"_s.arg(vt::kAliceBobChat), {{"pinned", 1}}).status,
              422);
    EXPECT_EQ(call(vt::kAlice, "GET", u"/im/nothing"_s).status, 404);
    // The path exists but not with this method, hence 405; the unknown path above gives 404.
    EXPECT_EQ(call(vt::kAlice, "PUT", u"/im/conversations"_s).status, 405);
}

} // namespace
