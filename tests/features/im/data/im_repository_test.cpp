// ImRepository against the local test service: what every operation sends (method, path, query and
// the JSON body with its key order), the calls that send nothing, how answers of the wrong shape read,
// the repository's own failures, the SFU session's 503, the sent message's conversation id and the
// attachment's file name and size limit.

#include "features/im/data/im_repository.h"
#include "features/im/data/im_call_invite_payload.h"

#include "core/json/json_read_error.h"
#include "core/network/http_client.h"
#include "core/network/http_request_error.h"
#include "core/state/provider_container.h"
#include "support/test_service_launcher.h"
#include "support/test_service_suite.h"
#include "support/wait_for.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

using namespace Qt::StringLiterals;
using namespace velmora::im;
using velmora::network::HttpRequestError;
namespace vt = velmora::testing;

namespace {

// Every test here talks to the service through one signed-in client. SetUp logs in as alice, puts
// her token into the client's default headers and empties the service's request record. A test
// then plants the answers it needs with the rule helpers, runs an operation of a fresh
// repository() to its end with waitFor, and checks either the value that comes back or what
// imRequests() finds in the record. Rules pile up until clearRules, so a test that answers the
// same path twice has to clear them in between.
class ImRepositoryTest : public vt::TestServiceSuite
{
protected:
    void SetUp() override
    {
        // The base set-up goes first because the lines below already use `service`.
        TestServiceSuite::SetUp();
        velmora::network::HttpClientOptions options;
        options.baseUrl = service->baseUrl();
        // The login goes through the service helper and not through the client under test, since
        // the token must be known before HttpClient::create receives its options.
        const QString token = vt::waitFor(service->login(u"alice"_s, u"alice-password"_s));
        options.defaultHeaders.append({"Authorization", "Bearer " + token.toLatin1()});
        client = velmora::network::HttpClient::create(options);
        // Empties the record last, so that a test counts only its own requests. The big table test
        // leans on this by calling SetUp again for each row.
        vt::waitFor(service->clearRequests());
    }

    // Builds a new repository around the current client on every call. In
    // `waitFor(repository().x())` the temporary lives until the whole expression ends, so it
    // outlasts the operation. Keep the call and the wait in one expression: a task stored and
    // awaited later would run after its repository is gone.
    ImRepository repository() const { return ImRepository(client); }

    // The requests the service received under /im/.
    QList<vt::RecordedRequest> imRequests()
    {
        QList<vt::RecordedRequest> found;
        for (const vt::RecordedRequest &request : vt::waitFor(service->requests())) {
            // Tests the start of the path with the trailing slash, so `/media/im/...` or a login
            // path is left out and only calls to the messaging endpoints are counted.
            if (request.path.startsWith(u"/im/"_s))
                found.append(request);
        }
        return found;
    }

    // Plants a fixed JSON answer for a path. Only path, status and body are set, and the rule's
    // other fields keep their defaults. Callers that change the answer of one path within a test
    // call clearRules first, so that no earlier rule for it is left.
    void answer(const QString &path, int status, const QJsonValue &body)
    {
        vt::ServiceRule rule;
        rule.path = path;
        rule.status = status;
        rule.body = body;
        vt::waitFor(service->addRule(rule));
    }
    // Like answer(), but with status 200 and a plain text through `bodyText`. It serves the cases
    // where the request succeeds and yet brings no JSON object.
    void answerText(const QString &path, const QString &text)
    {
        vt::ServiceRule rule;
        rule.path = path;
        rule.status = 200;
        rule.bodyText = text;
        vt::waitFor(service->addRule(rule));
    }
    // Sets a transform and no status or body, because the service's real answer is what gets
    // altered. A fixed answer for the same path must therefore be cleared beforehand.
    void breakTypes(const QString &path)
    {
        vt::ServiceRule rule;
        rule.path = path;
        rule.transform = u"break_types"_s;
        vt::waitFor(service->addRule(rule));
    }

    // Writes a file into the test's temporary directory and returns its full path. WriteOnly
    // truncates, so a second call with the same name replaces the content. The local QFile is
    // closed and flushed when the function returns, before a caller can upload it.
    QString writeFile(const QString &name, const QByteArray &content)
    {
        const QString path = files.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        return path;
    }

    // Replaced whenever SetUp runs, so call repository() after SetUp to get one that uses the
    // current client.
    std::shared_ptr<velmora::network::HttpClient> client;
    // Removed with everything in it when the fixture goes. Each test has its own fixture, so file
    // names cannot clash between tests.
    QTemporaryDir files;
};

// A null pointer and not an empty text, because the table test compares pointers to tell "no body"
// from a body. "mark read" expects kNoBody, while "clear history" expects the two bytes `{}`.
constexpr const char *kNoBody = nullptr;

// Awaits an operation whose result the table does not look at. (The operations are awaited as named
// tasks: GCC 12 mishandles temporaries inside co_await expressions.)
template<typename T>
QCoro::Task<> discard(QCoro::Task<T> task)
{
    // Drops the result but not a failure: an exception from the task leaves through this co_await
    // and reaches whoever waits for discard(), which is how the table test can catch refusals.
    co_await std::move(task);
}

// One row of the table: an operation and the single request it has to cause. `run` takes the
// repository as an argument instead of capturing one, since every row gets a new client. When
// `method` is empty the other expectations are not looked at.
struct RequestCase
{
    const char *name;
    std::function<QCoro::Task<>(const ImRepository &)> run;
    QByteArray method; // empty: no request at all
    QString path;
    // Compared as the raw text after the question mark, so the order of the parameters counts as
    // well as their values.
    QString query;
    const char *body; // kNoBody: the request carries no body
};

// Runs each row from a fresh SetUp and compares the recorded request as text, so a changed key
// order, a default that suddenly appears or a second request all fail the row. A new operation of
// the repository should get its own row, and one row more for every argument that changes the
// request.
TEST_F(ImRepositoryTest, EveryOperationSendsItsRequest)
{
    using R = const ImRepository &;
    // Some rows show how arguments are cleaned. Mentions {9, 0, 4, 9} go out as [4,9]: the zero
    // and the duplicate are dropped and the rest is ascending. Forwarded messages {10006, 10001}
    // and new members {1003, 1002} keep the caller's order. An anchor of 0 leaves out the anchor
    // and both window parameters, while anchor 57 brings all three. Mentioning everybody sends
    // `mention_all` and no ids, even though {9, 4} was passed.
    const QList<RequestCase> cases = {
        {"list conversations", [](R r) { return discard(r.listConversations()); },
         "GET", u"/im/conversations"_s, u""_s, kNoBody},
        {"latest messages", [](R r) { return discard(r.listMessages(101)); },
         "GET", u"/im/messages"_s, u"conversation_id=101"_s, kNoBody},
        {"anchor 0 is no anchor", [](R r) { return discard(r.listMessages(101, 0)); },
         "GET", u"/im/messages"_s, u"conversation_id=101"_s, kNoBody},
        {"window around an anchor", [](R r) { return discard(r.listMessages(101, 57)); },
         "GET", u"/im/messages"_s, u"conversation_id=101&anchor_message_id=57&window_before=30&window_after=30"_s, kNoBody},
        {"plain message", [](R r) { return discard(r.sendMessage(101, u"c1"_s, u"hi"_s, u"text"_s)); },
         "POST", u"/im/messages"_s, u""_s,
         R"({"conversation_id":101,"client_msg_id":"c1","content":"hi","content_type":"text"})"},
        {"reply with mentions cleaned",
         [](R r) { return discard(r.sendMessage(103, u"c2"_s, u"hi"_s, u"text"_s, 10013, {9, 0, 4, 9})); },
         "POST", u"/im/messages"_s, u""_s,
         R"({"conversation_id":103,"client_msg_id":"c2","content":"hi","content_type":"text","reply_to_message_id":10013,"mentioned_user_ids":[4,9]})"},
        {"mention all drops the ids",
         [](R r) { return discard(r.sendMessage(103, u"c3"_s, u"hi"_s, u"text"_s, 0, {9, 4}, true)); },
         "POST", u"/im/messages"_s, u""_s,
         R"({"conversation_id":103,"client_msg_id":"c3","content":"hi","content_type":"text","mention_all":true})"},
        {"search by text, trimmed", [](R r) { return discard(r.searchMessages(101, u"  hello "_s)); },
         "GET", u"/im/messages/search"_s, u"conversation_id=101&limit=20&q=hello"_s, kNoBody},
        {"search by kind only",
         [](R r) { return discard(r.searchMessages(101, u"   "_s, std::nullopt, u" image "_s)); },
         "GET", u"/im/messages/search"_s, u"conversation_id=101&limit=20&content_type=image"_s, kNoBody},
        {"search the next page",
         [](R r) { return discard(r.searchMessages(101, u"x"_s, 10005, u"text"_s)); },
         "GET", u"/im/messages/search"_s, u"conversation_id=101&limit=20&q=x&before_id=10005&content_type=text"_s, kNoBody},
        {"search without text or kind", [](R r) { return discard(r.searchMessages(101, u"  "_s, 7)); },
         "", {}, {}, kNoBody},
        {"forward in the given order",
         [](R r) { return discard(r.forwardMessages(101, {10006, 10001}, 102)); },
         "POST", u"/im/messages/forward"_s, u""_s,
         R"({"from_conversation_id":101,"to_conversation_id":102,"message_ids":[10006,10001]})"},
        {"recall", [](R r) { return discard(r.recallMessage(10002)); },
         "POST", u"/im/messages/10002/recall"_s, u""_s, kNoBody},
        {"mark read", [](R r) { return discard(r.markConversationRead(101)); },
         "POST", u"/im/conversations/101/read"_s, u""_s, kNoBody},
        {"clear history", [](R r) { return discard(r.clearConversationHistory(101)); },
         "POST", u"/im/conversations/101/clear-history"_s, u""_s, "{}"},
        {"hide from the list", [](R r) { return discard(r.hideConversationFromList(101)); },
         "POST", u"/im/conversations/101/hide-from-list"_s, u""_s, "{}"},
        {"pin", [](R r) { return discard(r.setConversationPinned(101, true)); },
         "PATCH", u"/im/conversations/101/pin"_s, u""_s, R"({"pinned":true})"},
        {"time-to-live", [](R r) { return discard(r.patchConversationMessageTtl(101, 86400)); },
         "PATCH", u"/im/conversations/101/message-ttl"_s, u""_s, R"({"message_ttl_seconds":86400})"},
        {"open a direct chat", [](R r) { return discard(r.openOrCreateDirectConversation(1004)); },
         "POST", u"/im/conversations/open-direct"_s, u""_s, R"({"peer_user_id":1004})"},
        {"SFU session", [](R r) { return discard(r.getImCallSfuSession(101, u"rtc_1"_s)); },
         "GET", u"/im/calls/sfu-session"_s, u"conversation_id=101&call_id=rtc_1"_s, kNoBody},
        {"call signal to a target",
         [](R r) { return discard(r.postCallSignal(101, u"rtc_1"_s, u"invite"_s, imCallInvitePayload(true, true, 1001), 1002)); },
         "POST", u"/im/calls/signal"_s, u""_s,
         R"({"conversation_id":101,"call_id":"rtc_1","kind":"invite","payload":{"sfu":true,"is_video":true,"is_group":true,"initiator_user_id":1001},"target_user_id":1002})"},
        {"call signal with target 0",
         [](R r) { return discard(r.postCallSignal(101, u"rtc_1"_s, u"bye"_s, {}, 0)); },
         "POST", u"/im/calls/signal"_s, u""_s, R"({"conversation_id":101,"call_id":"rtc_1","kind":"bye","payload":{}})"},
        {"friends", [](R r) { return discard(r.listFriends()); },
         "GET", u"/im/friends"_s, u""_s, kNoBody},
        {"one friend", [](R r) { return discard(r.getFriend(1002)); },
         "GET", u"/im/friends/1002"_s, u""_s, kNoBody},
        {"remark, trimmed", [](R r) { return discard(r.patchFriendRemark(1002, u"  Bobby "_s)); },
         "PATCH", u"/im/friends/1002/remark"_s, u""_s, R"({"friend_remark":"Bobby"})"},
        {"delete a friend", [](R r) { return discard(r.deleteFriend(1004)); },
         "DELETE", u"/im/friends/1004"_s, u""_s, kNoBody},
        {"block", [](R r) { return discard(r.blockFriend(1004)); },
         "POST", u"/im/friends/1004/block"_s, u""_s, kNoBody},
        {"unblock", [](R r) { return discard(r.unblockFriend(1007)); },
         "DELETE", u"/im/friends/1007/block"_s, u""_s, kNoBody},
        {"blocked users", [](R r) { return discard(r.listBlockedFriends()); },
         "GET", u"/im/friends/blocked"_s, u""_s, kNoBody},
        {"friend request by login id",
         [](R r) { return discard(r.sendFriendRequest(u"  hi "_s, u"  frank "_s)); },
         "POST", u"/im/friends/request"_s, u""_s, R"({"remark":"hi","target_login_id":"frank"})"},
        {"friend request by number, login id too",
         [](R r) { return discard(r.sendFriendRequest(u"hi"_s, u"frank"_s, 880006)); },
         "POST", u"/im/friends/request"_s, u""_s,
         R"({"remark":"hi","target_public_user_no":880006,"target_login_id":"frank"})"},
        {"friend request without a target",
         [](R r) { return discard(r.sendFriendRequest(u"hi"_s, u"   "_s, 0)); },
         "", {}, {}, kNoBody},
        {"received requests", [](R r) { return discard(r.listFriendRequests()); },
         "GET", u"/im/friends/requests"_s, u""_s, kNoBody},
        {"sent requests", [](R r) { return discard(r.listMySentFriendRequests()); },
         "GET", u"/im/friends/requests/sent"_s, u""_s, kNoBody},
        {"accept", [](R r) { return discard(r.acceptFriendRequest(502)); },
         "POST", u"/im/friends/request/502/accept"_s, u""_s, kNoBody},
        {"reject", [](R r) { return discard(r.rejectFriendRequest(502)); },
         "POST", u"/im/friends/request/502/reject"_s, u""_s, kNoBody},
        {"create a group", [](R r) { return discard(r.createGroup({1003, 1002}, u"  新群 "_s)); },
         "POST", u"/im/groups"_s, u""_s, R"({"name":"新群","member_ids":[1003,1002]})"},
        {"group detail", [](R r) { return discard(r.getGroupDetail(103)); },
         "GET", u"/im/conversations/103/group"_s, u""_s, kNoBody},
        {"group detail of id 0", [](R r) { return discard(r.getGroupDetail(0)); }, "", {}, {}, kNoBody},
        {"group patch of one false flag",
         [](R r) {
             // Only one field is set, and it is set to false. The body has to be exactly
             // `{"mute_all":false}`: false is a value to send, and only fields that were never set
             // are left out.
             ImGroupPatch patch;
             patch.muteAll = false;
             return discard(r.patchGroup(103, patch));
         },
         "PATCH", u"/im/conversations/103/group"_s, u""_s, R"({"mute_all":false})"},
        {"group patch of every value, in order",
         [](R r) {
             ImGroupPatch patch;
             // The fields are assigned in the reverse of the expected key order, which shows that
             // the order of the body does not depend on the order in which a caller fills the
             // patch.
             patch.messageTtlSeconds = 3600;
             // A blank text is still a set value: it is trimmed to "" and sent as
             // `"album_cover_url":""`. That makes it different from leaving the field alone, which
             // sends no key.
             patch.albumCoverUrl = u" "_s;
             patch.avatarUrl = u" /a.png "_s;
             patch.allowViewMemberContact = false;
             patch.allowMemberInvite = true;
             patch.muteAll = true;
             patch.announcement = u" 公告 "_s;
             patch.name = u" 新名字 "_s;
             return discard(r.patchGroup(103, patch));
         },
         "PATCH", u"/im/conversations/103/group"_s, u""_s,
         R"({"name":"新名字","announcement":"公告","mute_all":true,"allow_member_invite":true,"allow_view_member_contact":false,"avatar_url":"/a.png","album_cover_url":"","message_ttl_seconds":3600})"},
        {"empty group patch", [](R r) { return discard(r.patchGroup(103, {})); }, "", {}, {}, kNoBody},
        {"announcement", [](R r) { return discard(r.updateGroupAnnouncement(103, u" 周会改期 "_s)); },
         "PATCH", u"/im/conversations/103/group"_s, u""_s, R"({"announcement":"周会改期"})"},
        {"join by invite", [](R r) { return discard(r.joinGroupByInviteLink(103, 1002)); },
         "POST", u"/im/conversations/103/group/join-invite"_s, u""_s, R"({"inviter_user_id":1002})"},
        {"leave", [](R r) { return discard(r.leaveGroup(103)); },
         "POST", u"/im/conversations/103/group/leave"_s, u""_s, kNoBody},
        {"dissolve", [](R r) { return discard(r.dissolveGroup(103)); },
         "POST", u"/im/conversations/103/group/dissolve"_s, u""_s, kNoBody},
        {"transfer", [](R r) { return discard(r.transferGroupOwner(103, 1003)); },
         "POST", u"/im/conversations/103/group/transfer-owner"_s, u""_s, R"({"new_owner_user_id":1003})"},
        {"add members", [](R r) { return discard(r.addGroupMembers(103, {1005, 1002})); },
         "POST", u"/im/conversations/103/group/members"_s, u""_s, R"({"member_ids":[1005,1002]})"},
        {"remove a member", [](R r) { return discard(r.removeGroupMember(103, 1004)); },
         "DELETE", u"/im/conversations/103/group/members/1004"_s, u""_s, kNoBody},
        {"mute a member", [](R r) { return discard(r.setGroupMemberMuted(103, 1004, true)); },
         "POST", u"/im/conversations/103/group/members/1004/mute"_s, u""_s, R"({"muted":true})"},
        {"role as given", [](R r) { return discard(r.setGroupMemberRole(103, 1004, u"Admin"_s)); },
         "PATCH", u"/im/conversations/103/group/members/1004"_s, u""_s, R"({"role":"Admin"})"},
    };
    for (const RequestCase &c : cases) {
        SCOPED_TRACE(c.name);
        // GoogleTest calls SetUp once per test, so it is called by hand here to give every row a
        // new login, a new client and an empty record. Without it the check for exactly one
        // request would also count the rows before.
        SetUp();
        try {
            // Waits for the operation to finish before the record is read. The temporary
            // repository stays alive until waitFor returns, which the row's task needs because it
            // was handed a reference.
            vt::waitFor(c.run(repository()));
        } catch (const HttpRequestError &error) {
            // The service may refuse (an old message cannot be recalled); the request is what counts here.
            EXPECT_TRUE(error.statusCode().has_value()) << error.description().toStdString();
        } catch (const ImArgumentError &) {
            // Refused before sending anything: checked below.
        }
        const QList<vt::RecordedRequest> sent = imRequests();
        // Rows without a method must leave the record empty. The `continue` is needed because
        // `sent[0]` does not exist for them.
        if (c.method.isEmpty()) {
            EXPECT_TRUE(sent.isEmpty());
            continue;
        }
        // ASSERT and not EXPECT, as the lines below index into the list. A failure here ends the
        // whole test, so the later rows are not run.
        ASSERT_EQ(sent.size(), 1);
        EXPECT_EQ(sent[0].method, c.method);
        EXPECT_EQ(sent[0].path, c.path);
        EXPECT_EQ(sent[0].query, c.query);
        // A comparison of pointers, see kNoBody: a row that expects `{}` takes the other branch.
        if (c.body == kNoBody) {
            EXPECT_TRUE(sent[0].body.isEmpty()) << sent[0].body.toStdString();
        } else {
            EXPECT_EQ(sent[0].body, QByteArray(c.body));
            // value_or turns a missing header into an empty value, so it shows up as a failed
            // comparison and not as access to an empty optional.
            EXPECT_EQ(sent[0].header("content-type").value_or(QByteArray()), QByteArray("application/json"));
        }
    }
}

// The counterpart of the planted answers below: no rules, only the service's own data, read
// through the repository into its types. The steps share one service state, so their order
// matters. The reads that count items come before the calls that add some.
TEST_F(ImRepositoryTest, AnswersOfTheSeededServiceAreRead)
{
    const QList<ImConversation> conversations = vt::waitFor(repository().listConversations());
    // The sizes are asserted before the lists are indexed, because QList does not allow an index
    // outside its range.
    ASSERT_EQ(conversations.size(), 3);
    EXPECT_EQ(conversations[0].id, vt::kProductGroup);
    EXPECT_TRUE(conversations[0].pinned);
    EXPECT_TRUE(conversations[0].isGroupConversation());

    const ImMessagesPage page = vt::waitFor(repository().listMessages(vt::kAliceBobChat));
    // This count has to be taken before sendMessage below, which adds a message to the same chat.
    ASSERT_EQ(page.items.size(), 6);
    EXPECT_EQ(page.items[2].contentType, u"image"_s);
    // Here the peer has read everything, so the marker equals the id of the last message on the
    // page.
    EXPECT_EQ(page.peerReadThroughMsgId, page.items.last().id);

    EXPECT_EQ(vt::waitFor(repository().sendMessage(vt::kAliceBobChat, u"c9"_s, u"hello"_s, u"text"_s)),
              vt::kAliceBobChat);
    // Searches in capitals for the word sent just before in small letters and expects one hit.
    // With no further page there is also no `nextBeforeId` to continue from.
    const ImSearchMessagesResult found = vt::waitFor(repository().searchMessages(vt::kAliceBobChat, u"HELLO"_s));
    ASSERT_EQ(found.items.size(), 1);
    EXPECT_FALSE(found.hasMore);
    EXPECT_FALSE(found.nextBeforeId);

    const auto detail = vt::waitFor(repository().getGroupDetail(vt::kProductGroup));
    ASSERT_TRUE(detail);
    EXPECT_TRUE(detail->viewerIsOwner(vt::kAlice.id));
    EXPECT_EQ(detail->members.size(), 4);
    // Alice and bob already have a chat, so opening one has to give back the existing id.
    EXPECT_EQ(vt::waitFor(repository().openOrCreateDirectConversation(vt::kBob.id)).conversationId, vt::kAliceBobChat);
    EXPECT_EQ(vt::waitFor(repository().getFriend(vt::kDave.id)).remark, u"Dave · 设计"_s);
    // first() needs a list that is not empty. This line and the two after it rely on the seeded
    // blocked user and friend requests being there.
    EXPECT_EQ(vt::waitFor(repository().listBlockedFriends()).first().friendUser.id, vt::kGrace.id);
    EXPECT_EQ(vt::waitFor(repository().listFriendRequests()).first().fromUser.loginId, u"erin"_s);
    EXPECT_EQ(vt::waitFor(repository().listMySentFriendRequests()).first().toUser.loginId, u"frank"_s);
    const auto session = vt::waitFor(repository().getImCallSfuSession(vt::kAliceBobChat, u"rtc_5"_s));
    ASSERT_TRUE(session);
    EXPECT_TRUE(session->isValid());
    EXPECT_FALSE(vt::waitFor(repository().createGroup({vt::kBob.id}, u"两人"_s)).groupNo.isEmpty());
}

// sendMessage completes with the `conversation_id` of the answer if that is a JSON number, and
// otherwise with the id it was called with. The rows answer 555 to a message for 101, so the
// result tells which of the two was taken. The text "555" is not converted and gives 101.
TEST_F(ImRepositoryTest, SentMessageCompletesWithTheAnswersNumericConversationIdOnly)
{
    struct Case
    {
        const char *name;
        // Plants the row's answer only when called. If the table planted the answers while being
        // built, all five rules would be in place for the first row already.
        std::function<void()> arrange;
        qint64 expected;
    };
    const QList<Case> cases = {
        {"a number", [&] { answer(u"/im/messages"_s, 200, QJsonObject{{"conversation_id", 555}}); }, 555},
        {"a text", [&] { answer(u"/im/messages"_s, 200, QJsonObject{{"conversation_id", "555"}}); }, 101},
        {"the text OK", [&] { answerText(u"/im/messages"_s, u"OK"_s); }, 101},
        {"no id", [&] { answer(u"/im/messages"_s, 200, QJsonObject{{"ok", true}}); }, 101},
        {"a list", [&] { answer(u"/im/messages"_s, 200, QJsonArray{1}); }, 101},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Every row answers the same path, so the rule of the row before has to go first.
        vt::waitFor(service->clearRules());
        c.arrange();
        EXPECT_EQ(vt::waitFor(repository().sendMessage(101, u"c"_s, u"x"_s, u"text"_s)), c.expected);
    }
}

// An empty result stands for "no usable session" and covers a 503, a blank url or token, and an
// answer that is no object. Every other trouble has to stay an exception, so that callers can tell
// a service without calls from one that is failing.
TEST_F(ImRepositoryTest, SfuSessionIsNoneOnlyFor503AndUnusableAnswers)
{
    const QString path = u"/im/calls/sfu-session"_s;
    // Sends a new request on each call, so it meets whatever rule was planted last.
    const auto session = [&] { return vt::waitFor(repository().getImCallSfuSession(101, u"rtc_1"_s)); };

    answer(path, 503, QJsonObject{{"message", "no SFU"}});
    EXPECT_FALSE(session());
    vt::waitFor(service->clearRules());
    // The url is fine and the token holds only blanks, which counts as missing. The next case is
    // the mirror image, with a good token and an empty url.
    answer(path, 200, QJsonObject{{"ws_url", "ws://127.0.0.1:1/sfu"}, {"token", "  "}});
    EXPECT_FALSE(session());
    vt::waitFor(service->clearRules());
    answer(path, 200, QJsonObject{{"ws_url", ""}, {"token", "t"}});
    EXPECT_FALSE(session());
    vt::waitFor(service->clearRules());
    answerText(path, u"busy"_s);
    EXPECT_FALSE(session());

    vt::waitFor(service->clearRules());
    answer(path, 500, QJsonObject{{"message", "down"}});
    try {
        session();
        // Reached only if the call above returned, so a 500 that is quietly read as "no session"
        // fails the test.
        ADD_FAILURE() << "a 500 must fail";
    } catch (const HttpRequestError &error) {
        EXPECT_EQ(error.statusCode(), 500);
    }
    vt::waitFor(service->clearRules());
    // A number where the url belongs is no missing value but a wrong type, so it must throw
    // although a blank url only gives no session.
    answer(path, 200, QJsonObject{{"ws_url", 5}, {"token", "t"}});
    EXPECT_THROW(session(), velmora::json::JsonReadError);
}

// Checks the failures the repository raises itself, by type and by exact text. The wordings are
// part of the contract here, including the differing capitals in "invalid" and "Invalid".
TEST_F(ImRepositoryTest, OwnFailuresCarryTheirMessages)
{
    // Turns the outcome of a call into one text with the exception's type in front, so a single
    // comparison covers both type and message. An exception of another type is not caught and
    // fails the test, and a call that succeeds gives "no failure", which matches no expectation.
    const auto messageOf = [](const auto &call) -> QString {
        try {
            call();
        } catch (const ImArgumentError &error) {
            return u"argument: "_s + error.message();
        } catch (const ImStateError &error) {
            return u"state: "_s + error.message();
        } catch (const ImFormatError &error) {
            return u"format: "_s + error.message();
        }
        return u"no failure"_s;
    };
    answerText(u"/im/conversations/open-direct"_s, u"OK"_s);
    answer(u"/im/friends/1002"_s, 200, QJsonArray{});
    answerText(u"/im/groups"_s, u"created"_s);
    // The answer has a name, but its url is only blanks. An upload without a usable url counts as
    // failed.
    answer(u"/im/attachments"_s, 200, QJsonObject{{"url", "  "}, {"name", "a.png"}});

    EXPECT_EQ(messageOf([&] { vt::waitFor(repository().openOrCreateDirectConversation(1002)); }),
              u"state: invalid open-direct response"_s);
    EXPECT_EQ(messageOf([&] { vt::waitFor(repository().getFriend(1002)); }), u"state: invalid friend response"_s);
    EXPECT_EQ(messageOf([&] { vt::waitFor(repository().createGroup({1002}, u"g"_s)); }),
              u"format: Invalid create group response"_s);
    // The upload needs a file that exists, so that the failure comes from the planted answer and
    // not from reading the file.
    const QString file = writeFile(u"a.png"_s, "png");
    EXPECT_EQ(messageOf([&] { vt::waitFor(repository().uploadImAttachment({file, u"a.png"_s})); }),
              u"format: Invalid /im/attachments response"_s);
    // The calls above were recorded as well. Clearing here makes the empty record below speak only
    // of the friend request without a target.
    vt::waitFor(service->clearRequests());
    EXPECT_EQ(messageOf([&] { vt::waitFor(repository().sendFriendRequest(u"hi"_s, u" "_s, 0)); }),
              u"argument: targetLoginId or targetPublicUserNo required"_s);
    EXPECT_TRUE(imRequests().isEmpty());
}

// Draws the line between two kinds of bad answer. A container of the wrong shape reads as empty,
// whereas an item of the right shape with a value of the wrong type fails the whole operation.
TEST_F(ImRepositoryTest, ListsOfTheWrongShapeAreEmptyAndBrokenTypesFail)
{
    // A bare list holding a plausible item. The list is expected under "items" of an object, so
    // the result is empty and the item is not picked up.
    answer(u"/im/conversations"_s, 200, QJsonArray{QJsonObject{{"id", 1}}});
    answer(u"/im/friends"_s, 200, QJsonObject{{"items", QJsonObject{{"id", 1}}}});
    answer(u"/im/friends/blocked"_s, 200, QJsonObject{{"items", QJsonArray{7, QJsonObject{{"id", 3}}}}});
    // `items` is a text, and the read marker 9 beside it is fine. The expected result is still a
    // default page, so the marker is dropped together with the list.
    answer(u"/im/messages"_s, 200, QJsonObject{{"items", "none"}, {"peer_read_through_msg_id", 9}});
    answerText(u"/im/messages/search"_s, u"nothing"_s);
    answer(u"/im/conversations/103/group"_s, 200, QJsonArray{});

    EXPECT_TRUE(vt::waitFor(repository().listConversations()).isEmpty());
    EXPECT_TRUE(vt::waitFor(repository().listFriends()).isEmpty());
    const QList<ImBlockedUser> blocked = vt::waitFor(repository().listBlockedFriends());
    ASSERT_EQ(blocked.size(), 1); // the number is skipped
    EXPECT_EQ(blocked[0].friendUser.id, 3);
    EXPECT_EQ(vt::waitFor(repository().listMessages(101)), ImMessagesPage{});
    EXPECT_EQ(vt::waitFor(repository().searchMessages(101, u"x"_s)), ImSearchMessagesResult{});
    EXPECT_FALSE(vt::waitFor(repository().getGroupDetail(103)));

    // The real answers with every number turned into text: the reader's type rule fails the operation.
    vt::waitFor(service->clearRules());
    // The transforms need the real answers underneath, hence the clearRules just before: the fixed
    // answer for the conversations would otherwise still be in place.
    breakTypes(u"/im/conversations"_s);
    breakTypes(u"/im/friends/requests"_s);
    EXPECT_THROW(vt::waitFor(repository().listConversations()), velmora::json::JsonReadError);
    EXPECT_THROW(vt::waitFor(repository().listFriendRequests()), velmora::json::JsonReadError);
}

// Each row uploads the same file under another name and checks the name twice, as bytes in the
// multipart body and as the service reads it back. This way both the cleaning and the escaping are
// covered.
TEST_F(ImRepositoryTest, AttachmentIsStreamedUnderACleanFileName)
{
    struct Case
    {
        const char *name;
        QString fileName;
        QByteArray onTheWire; // the part's filename parameter as sent
        QString stored;       // the name the service read back
    };
    // Control characters are removed and not replaced: "a.txt\r\nX-Injected: 1" becomes
    // "a.txtX-Injected: 1", one harmlessly long name on one line. A name with nothing left after
    // cleaning becomes "upload.jpg". In the quotes row the backslashes exist only on the wire, and
    // the stored name has none.
    const QList<Case> cases = {
        {"trimmed", u"  photo.png \t"_s, R"(filename="photo.png")", u"photo.png"_s},
        {"blank", u"   "_s, R"(filename="upload.jpg")", u"upload.jpg"_s},
        {"quotes escaped", u"say \"hi\".txt"_s, R"(filename="say \"hi\".txt")", u"say \"hi\".txt"_s},
        {"no header injection", u"a.txt\r\nX-Injected: 1"_s, R"(filename="a.txtX-Injected: 1")", u"a.txtX-Injected: 1"_s},
        {"only control characters", u"\r\n\t\x01"_s, R"(filename="upload.jpg")", u"upload.jpg"_s},
    };
    // The file on disk is called content.bin, and no row expects that name. The name sent comes
    // from the second argument and not from the path.
    const QString path = writeFile(u"content.bin"_s, QByteArray("attachment bytes"));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        vt::waitFor(service->clearRequests());
        const ImAttachmentUploadResult result = vt::waitFor(repository().uploadImAttachment({path, c.fileName}));
        EXPECT_EQ(result.name, c.stored);
        EXPECT_TRUE(result.url.startsWith(service->baseUrl() + u"/media/im/"_s));
        const QList<vt::RecordedRequest> sent = imRequests();
        ASSERT_EQ(sent.size(), 1);
        EXPECT_EQ(sent[0].method, QByteArray("POST"));
        EXPECT_EQ(sent[0].path, u"/im/attachments"_s);
        EXPECT_TRUE(sent[0].body.contains("name=\"file\"; " + c.onTheWire)) << sent[0].body.toStdString();
        // One Content-Disposition means that the body has exactly one part, so the file name has
        // not opened another.
        EXPECT_EQ(sent[0].body.count("Content-Disposition"), 1);
        EXPECT_FALSE(sent[0].body.contains("\r\nX-Injected"));
        // The empty line ends the part's headers. The content must follow it at once and
        // unchanged, up to the line break in front of the closing boundary.
        EXPECT_TRUE(sent[0].body.contains("\r\n\r\nattachment bytes\r\n"));
    }
}

// Tests both sides of the limit with the same file: one byte over is refused before anything is
// sent, and exactly the limit goes through.
TEST_F(ImRepositoryTest, AttachmentOverTheLimitFailsClearlyWithoutARequest)
{
    const QString path = files.filePath(u"big.bin"_s);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_TRUE(file.resize(ImRepository::kMaxAttachmentBytes + 1)); // sparse: nothing is written
    // Closed before the upload so that the repository opens the file at its final size.
    file.close();
    try {
        vt::waitFor(repository().uploadImAttachment({path, u"big.bin"_s}));
        ADD_FAILURE() << "an attachment over the limit must fail";
    } catch (const ImArgumentError &error) {
        EXPECT_TRUE(error.message().contains(u"20 MB"_s)) << error.message().toStdString();
    }
    EXPECT_TRUE(imRequests().isEmpty());

    // Takes away the one byte too many. The upload now has to succeed, which makes the limit
    // inclusive. The file is sent in full, so the wait gets 30 seconds.
    ASSERT_TRUE(QFile::resize(path, ImRepository::kMaxAttachmentBytes));
    const ImAttachmentUploadResult result = vt::waitFor(repository().uploadImAttachment({path, u"big.bin"_s}),
                                                        std::chrono::seconds(30));
    EXPECT_FALSE(result.url.isEmpty());
}

TEST(ImRepositoryRules, TypedTargetIsAPublicNumberAboveNineDigits)
{
    // The border lies between 999999999 and 1000000000, and the hexadecimal pair hits the same two
    // numbers: 0x3B9AC9FF is 999999999 and 0x3B9ACA00 is 1000000000. Blanks around the number and
    // a plus sign are accepted, a blank inside is not. 9223372036854775807 is the largest signed
    // 64-bit value, so the next number no longer parses and counts as a login. Full-width digits
    // are not taken as a number either.
    const QList<QPair<QString, bool>> cases = {
        {u"999999999"_s, false},       {u"1000000000"_s, true},     {u" 1000000000 "_s, true},
        {u"user01"_s, false},          {u""_s, false},              {u"   "_s, false},
        {u"+1000000000"_s, true},      {u"-1000000000"_s, false},   {u"0x3B9ACA00"_s, true},
        {u"0x3B9AC9FF"_s, false},      {u"0x"_s, false},            {u"1e10"_s, false},
        {u"12 345678901"_s, false},    {u"9223372036854775807"_s, true},
        {u"9223372036854775808"_s, false}, {u"１０００００００００"_s, false},
    };
    for (const auto &[text, expected] : cases)
        EXPECT_EQ(ImRepository::inputLooksLikePublicUserNo(text), expected) << text.toStdString();
}

// Puts a client of its own into the container and checks that the provided repository holds that
// very object. If the provider built its own client, the pointers would differ. No request is
// sent, so the service is not needed.
TEST(ImRepositoryRules, ProviderFollowsTheHttpClient)
{
    velmora::state::ProviderContainer container;
    auto first = velmora::network::HttpClient::create({});
    container.overrideWith(velmora::network::httpClientProvider,
                           velmora::state::Provider<std::shared_ptr<velmora::network::HttpClient>>(
                               [first](velmora::state::Ref) { return first; }));
    EXPECT_EQ(container.read(imRepositoryProvider).client(), first);
}

} // namespace
