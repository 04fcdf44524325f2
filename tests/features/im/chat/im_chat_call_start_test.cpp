// Starting a call from the chat session against the local test service: the one-to-one and group
// sequences, what the service must refuse, and a group whose conversation list has not loaded yet.

#include "composer_tools_fixture.h"

#include <QJsonArray>

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;
namespace vt = velmora::testing;

namespace velmora::im::im_chat_call_start_test {
namespace {

const QString kNoSfuText =
    u"语音/视频通话需 SFU：请在服务器配置 velmorax.sfu 并运行 Velmora/sfu（与 token-secret 一致）。"_s;

// Adds to the shared suite a scripted member picker and a reader for the call signals, so a test
// can check who was asked, who was invited and in which order.
class ImChatCallStartTest : public vt::ImChatComposerToolsSuite
{
protected:
    // A member picker that answers `chosen` and counts its openings.
    ImChatCalls::ImCallMemberPicker picking(std::optional<QList<qint64>> chosen)
    {
        // The body reads its captures through the closure object, so the returned picker, and the
        // fixture behind `this`, must still exist while the task runs.
        return [this, chosen](qint64 conversationId, qint64 me) -> QCoro::Task<std::optional<QList<qint64>>> {
            pickerOpenings.append({conversationId, me});
            co_return chosen;
        };
    }

    // The bodies come in the order the requests were recorded, which lets the group tests check
    // the order of the invites. They go back to the last clearing of the requests.
    QList<QJsonObject> signals_()
    {
        QList<QJsonObject> bodies;
        for (const vt::RecordedRequest &request : requestsTo(u"/im/calls/signal"_s, "POST"))
            bodies.append(QJsonDocument::fromJson(request.body).object());
        return bodies;
    }

    // Conversation id and own user id, one pair for each time the picker was opened.
    QList<std::pair<qint64, qint64>> pickerOpenings;
};

TEST_F(ImChatCallStartTest, AOneToOneCallAsksForASessionInvitesThePeerAndOpensTheCallAsCaller)
{
    ImChatSession &chat = openChat(vt::kAliceBobChat);
    // The call id is built from this time, so it must be set before the call starts: 1765000123456
    // ms become 1765000123456000 microseconds, giving rtc_1765000123456000.
    clock.setWallMs(1'765'000'123'456);
    const ImChatCallStart start = vt::waitFor(chat.calls()->startCall(true, picking(std::nullopt)));
    EXPECT_EQ(start.notice, QString());
    ASSERT_TRUE(start.call);
    const ImRtcCallRouteArgs &call = *start.call;
    EXPECT_EQ(call.conversationId, vt::kAliceBobChat);
    EXPECT_EQ(call.title, u"Bob Li"_s);
    EXPECT_FALSE(call.isGroup);
    // Unset, not an empty list: a one-to-one call has no list of invited members.
    EXPECT_EQ(call.invitedUserIds, std::nullopt);
    EXPECT_TRUE(call.isVideo);
    EXPECT_TRUE(call.isCaller);
    EXPECT_EQ(call.callId, u"rtc_1765000123456000"_s);
    EXPECT_TRUE(call.sfuSession.isValid());
    // The picker passed above would answer with no choice, yet the call went through, because a
    // one-to-one call does not ask for members.
    EXPECT_TRUE(pickerOpenings.isEmpty());

    const QList<vt::RecordedRequest> sessions = requestsTo(u"/im/calls/sfu-session"_s, "GET");
    ASSERT_EQ(sessions.size(), 1);
    // The session is requested with the same call id that the invite below carries, so both sides
    // end up in one call.
    EXPECT_EQ(sessions.first().query, u"conversation_id=101&call_id=rtc_1765000123456000"_s);
    const QList<QJsonObject> sent = signals_();
    ASSERT_EQ(sent.size(), 1);
    // The whole object is compared, so an additional key fails. Unlike a group invite, this one
    // names no target user and its payload names no initiator.
    EXPECT_EQ(sent.first(), (QJsonObject{{"conversation_id", vt::kAliceBobChat}, {"call_id", call.callId}, {"kind", "invite"},
                                         {"payload", QJsonObject{{"sfu", true}, {"is_video", true}, {"is_group", false}}}}));
    // A one-to-one call leaves no card in the chat; that belongs to group calls.
    EXPECT_TRUE(sentMessages().isEmpty());
}

TEST_F(ImChatCallStartTest, WithoutAUsableSfuSessionNobodyIsInvited)
{
    ImChatSession &chat = openChat(vt::kAliceBobChat);
    // No session at all and a session with an empty token must be treated alike: both end with the
    // same hint about the server configuration.
    for (const char *reply : {"unavailable", "empty_token"}) {
        SCOPED_TRACE(reply);
        vt::waitFor(service->setSfuFaults(QJsonObject{{"session_reply", reply}}));
        const ImChatCallStart start = vt::waitFor(chat.calls()->startCall(false, picking(std::nullopt)));
        EXPECT_FALSE(start.call);
        EXPECT_EQ(start.notice, kNoSfuText);
    }
    // Another failure of the session request ends the attempt without a word.
    vt::waitFor(service->setSfuFaults(QJsonObject{{"session_reply", "normal"}}));
    vt::ServiceRule broken;
    broken.path = u"/im/calls/sfu-session"_s;
    broken.method = "GET";
    broken.status = 500;
    broken.times = 1;
    vt::waitFor(service->addRule(broken));
    const ImChatCallStart start = vt::waitFor(chat.calls()->startCall(false, picking(std::nullopt)));
    EXPECT_FALSE(start.call);
    // A plain server error must not be shown as the missing configuration, so the notice stays
    // empty here.
    EXPECT_EQ(start.notice, QString());
    // No requests were cleared in this test, so this covers the three attempts together: the
    // session comes first, and without it no invite leaves.
    EXPECT_TRUE(signals_().isEmpty());
}

TEST_F(ImChatCallStartTest, AFailingInviteIsToldAndOpensNoCall)
{
    ImChatSession &chat = openChat(vt::kAliceBobChat);
    vt::ServiceRule refused;
    // Only the signal path fails. The session request still succeeds, so the attempt gets as far
    // as the invite.
    refused.path = u"/im/calls/signal"_s;
    refused.method = "POST";
    refused.status = 500;
    refused.times = 1;
    vt::waitFor(service->addRule(refused));
    const ImChatCallStart start = vt::waitFor(chat.calls()->startCall(false, picking(std::nullopt)));
    EXPECT_FALSE(start.call);
    EXPECT_EQ(start.notice, u"发起通话失败，请稍后重试"_s);
}

// Dave (1004) is chosen before Carol (1003), so the ids are not in ascending order. The invites,
// the call arguments and the card must all keep the order of the choice.
TEST_F(ImChatCallStartTest, AGroupCallInvitesEachChosenMemberThenPostsTheCard)
{
    ImChatSession &chat = openChat(vt::kProductGroup);
    const ImChatCallStart start = vt::waitFor(chat.calls()->startCall(false, picking(QList<qint64>{vt::kDave.id, vt::kCarol.id})));
    ASSERT_TRUE(start.call) << start.notice.toStdString();
    EXPECT_EQ(pickerOpenings, (QList<std::pair<qint64, qint64>>{{vt::kProductGroup, vt::kAlice.id}}));
    const ImRtcCallRouteArgs &call = *start.call;
    EXPECT_TRUE(call.isGroup);
    EXPECT_TRUE(call.isCaller);
    EXPECT_FALSE(call.isVideo);
    EXPECT_EQ(call.invitedUserIds, (QList<qint64>{vt::kDave.id, vt::kCarol.id}));

    // A group invite also names the initiator in its payload, which the one-to-one invite leaves
    // out.
    const QJsonObject payload{{"sfu", true}, {"is_video", false}, {"is_group", true}, {"initiator_user_id", vt::kAlice.id}};
    const QList<QJsonObject> sent = signals_();
    ASSERT_EQ(sent.size(), 2);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(sent.at(i).value("payload").toObject(), payload);
        EXPECT_EQ(sent.at(i).value("kind").toString(), u"invite"_s);
        EXPECT_EQ(sent.at(i).value("call_id").toString(), call.callId);
    }
    EXPECT_EQ(sent.at(0).value("target_user_id").toInteger(), vt::kDave.id);
    EXPECT_EQ(sent.at(1).value("target_user_id").toInteger(), vt::kCarol.id);
    const QList<std::pair<QString, QString>> cards = sentMessages();
    ASSERT_EQ(cards.size(), 1);
    EXPECT_EQ(cards.first().first, u"group_call"_s);
    // The card is compared as text, so the order of its keys counts too. 1001 is Alice, who
    // started the call, and the call id is the one the invites carried.
    EXPECT_EQ(cards.first().second, u"{\"v\":1,\"call_id\":\"%1\",\"is_video\":false,\"initiator_user_id\":1001,"
                                    "\"invited_user_ids\":[1004,1003]}"_s.arg(call.callId));
}

TEST_F(ImChatCallStartTest, AGroupCallStopsAtNobodyChosenAtAFailingSecondInviteAndAtARefusedCard)
{
    ImChatSession &chat = openChat(vt::kProductGroup);
    // No answer from the picker and an answer with an empty list must both end the attempt
    // quietly.
    for (const std::optional<QList<qint64>> &nobody : {std::optional<QList<qint64>>(), std::optional(QList<qint64>{})}) {
        const ImChatCallStart start = vt::waitFor(chat.calls()->startCall(true, picking(nobody)));
        EXPECT_FALSE(start.call);
        EXPECT_EQ(start.notice, QString());
    }
    // Members are chosen before the session is requested, so giving up in the picker costs the
    // service nothing.
    EXPECT_TRUE(requestsTo(u"/im/calls/sfu-session"_s).isEmpty());

    // Erin is no member: the service refuses her invite; Carol's stays sent, Bob is never invited.
    ImChatCallStart start = vt::waitFor(chat.calls()->startCall(true, picking(QList<qint64>{vt::kCarol.id, vt::kErin.id, vt::kBob.id})));
    EXPECT_FALSE(start.call);
    EXPECT_EQ(start.notice, u"发起通话失败，请稍后重试"_s);
    // Carol's accepted invite and Erin's refused one. A third request would mean that the loop
    // went on to Bob after the failure.
    EXPECT_EQ(requestsTo(u"/im/calls/signal"_s, "POST").size(), 2);
    // The card is posted after the invites have gone through, so a failing invite leaves no card
    // behind.
    EXPECT_TRUE(sentMessages().isEmpty());

    // The card refused: the outbox tells, and no call opens.
    vt::waitFor(service->clearRequests());
    // Refuses one post of a message. Invites use another path, so Carol's still succeeds and the
    // attempt fails at its last step.
    vt::ServiceRule refused;
    refused.path = u"/im/messages"_s;
    refused.method = "POST";
    refused.status = 500;
    refused.times = 1;
    vt::waitFor(service->addRule(refused));
    start = vt::waitFor(chat.calls()->startCall(true, picking(QList<qint64>{vt::kCarol.id})));
    EXPECT_FALSE(start.call);
    EXPECT_EQ(start.notice, QString());
    // The invite precedes the card, so Carol has already been invited when the card is refused.
    EXPECT_EQ(signals_().size(), 1);
    EXPECT_EQ(requestsTo(u"/im/messages"_s, "POST").size(), 1);
}

// The conversation list's first load held back (or failing), so that the chat opens before it.
class ImChatCallBeforeListTest : public ImChatCallStartTest
{
protected:
    // The rule has to be in place before the list is first requested; added later, it would miss
    // the load that these tests depend on.
    void beforeSignIn() override
    {
        vt::ServiceRule rule;
        rule.path = u"/im/conversations"_s;
        rule.method = "GET";
        rule.delay = 1500ms;
        if (listFails) {
            rule.delay = 0ms;
            rule.status = 500;
            rule.body = QJsonObject{{"message", "down"}};
        }
        vt::waitFor(service->addRule(rule));
    }
    // The tests here need the chat to open while the list is still missing, so the set-up must not
    // wait for it.
    bool waitsForTheList() const override { return false; }
    bool listFails = false;
};

class ImChatCallListFailingTest : public ImChatCallBeforeListTest
{
protected:
    // The test framework constructs the fixture before it runs the set-up, so the flag is already
    // true when the rule is built. Setting it in a test body would be too late.
    ImChatCallListFailingTest() { listFails = true; }
};

TEST_F(ImChatCallBeforeListTest, AGroupWhoseListHasNotLoadedIsCalledAsAGroupOnceItHas)
{
    ImChatSession &chat = openChat(vt::kProductGroup);
    // Guards the premise: if the list were already there, the test would pass without covering the
    // wait.
    ASSERT_FALSE(container().read(imConversationsProvider).hasValue());
    // The call has to wait for the delayed list, because the list tells whether this conversation
    // is a group. Guessing one-to-one would skip the picker and send an invite without a target.
    const ImChatCallStart start = vt::waitFor(chat.calls()->startCall(false, picking(QList<qint64>{vt::kCarol.id})));
    ASSERT_TRUE(start.call) << start.notice.toStdString();
    EXPECT_TRUE(start.call->isGroup);
    const QList<QJsonObject> sent = signals_();
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent.first().value("target_user_id").toInteger(), vt::kCarol.id);
}

TEST_F(ImChatCallListFailingTest, AGroupWhoseListCannotLoadIsRefusedAndNobodyIsRung)
{
    ImChatSession &chat = openChat(vt::kProductGroup);
    // Waits until the failure has arrived, so the call meets a list in error and not one that is
    // still loading.
    ASSERT_TRUE(vt::eventually([&] { return container().read(imConversationsProvider).hasError(); }));
    const ImChatCallStart start = vt::waitFor(chat.calls()->startCall(false, picking(QList<qint64>{vt::kCarol.id})));
    EXPECT_FALSE(start.call);
    EXPECT_EQ(start.notice, u"会话信息尚未加载，请稍后再试"_s);
    // The refusal comes before the first step of the sequence: no picker, no session request and
    // no invite.
    EXPECT_TRUE(pickerOpenings.isEmpty());
    EXPECT_TRUE(signals_().isEmpty());
    EXPECT_TRUE(requestsTo(u"/im/calls/sfu-session"_s).isEmpty());
}

} // namespace
} // namespace velmora::im::im_chat_call_start_test
