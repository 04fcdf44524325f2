// The realtime dispatcher, event by event, against the loaded state of a signed-in client: which lists
// and pages load again, presence, the incoming call and its ringer (with the group-call sender rule),
// the enrichment of created messages, the kick, and events whose fields have the wrong type.

#include "features/im/application/realtime/im_event_dispatcher.h"
#include "features/im/application/realtime/im_realtime_hooks.h"
#include "features/im/application/im_conversations_notifier.h"
#include "features/im/application/im_peer_presence.h"
#include "features/im/application/im_state_providers.h"
#include "features/im/incoming_call/im_incoming_call.h"
#include "features/im/incoming_call/im_incoming_call_ring.h"
#include "features/im/application/im_state_test_context.h"

#include "core/async/time_source.h"
#include "core/json/json_read_error.h"
#include "support/manual_time_source.h"
#include "core/platform/app_lifecycle_state.h"

#include <QJsonDocument>
#include <QUrlQuery>

#include <gtest/gtest.h>

#include <map>

using namespace Qt::StringLiterals;
using namespace velmora;
using namespace velmora::im;
namespace vt = velmora::testing;

namespace {

// Builds an event as it arrives from the service. When no data is given the "data" key is left out
// altogether, not set to null, so a case can tell a missing payload from one of the wrong type.
QJsonObject event(const char *name, std::optional<QJsonValue> data = std::nullopt)
{
    QJsonObject object{{"event", QString::fromLatin1(name)}};
    if (data)
        object.insert("data", *data);
    return object;
}

// Parses a JSON literal as UTF-8, so Chinese text can be written as it is. Malformed text or a
// top-level array gives an empty object without an error, so a typo here shows up as missing
// fields.
QJsonObject object(const char *json)
{
    return QJsonDocument::fromJson(QByteArray(json)).object();
}

// Signs Alice in with the ringer and the realtime hooks replaced by recorders. What the dispatcher
// does outside the providers can then be read from ring, alerts, shownInvites and leftGroups.
class ImEventDispatcherTest : public vt::ImStateSuite
{
protected:
    void SetUp() override
    {
        // The base class creates the context that container() dereferences, so this has to come
        // first.
        ImStateSuite::SetUp();
        ring = std::make_shared<ImRecordingCallRing>();
        // The provider holds the ringer by its interface type. The fixture keeps the same object
        // by its concrete type, which has requests() and clear().
        container().set(imIncomingCallRingProvider, std::shared_ptr<ImIncomingCallRing>(ring));
        ImRealtimeHooks hooks;
        hooks.playAlertIfNeeded = [this](state::ProviderContainer &, const ImAlertInput &input) { alerts.append(input); };
        // The body never suspends, so the invite is recorded by the time the call returns its
        // task. An invite missing from the list therefore means the hook has not been called yet.
        hooks.showIncomingCallInvite = [this](state::ProviderContainer &, ImIncomingInvite invite) -> QCoro::Task<> {
            shownInvites.append(invite);
            co_return;
        };
        hooks.navigateAwayIfDissolvedGroup = [this](state::ProviderContainer &, qint64 id) -> QCoro::Task<> {
            leftGroups.append(id);
            co_return;
        };
        container().set(imRealtimeHooksProvider, hooks);
        signIn(vt::kAlice);
        // The recorders are in place before the sign-in, and the tests start with Alice's three
        // conversations loaded. Titles and last messages checked later come from that list.
        ASSERT_TRUE(vt::eventually([&] { return conversations().size() == 3; }));
    }
    void TearDown() override
    {
        // The subscriptions belong to this fixture, while the base class destroys the container.
        // They have to go first, or they would outlive the container they were taken from.
        watches.clear();
        ImStateSuite::TearDown();
    }

    // Gives an empty list while a load is under way, even if an older value is still held. A wait
    // on its size therefore ends on a settled list, not on one about to be replaced.
    QList<ImConversation> conversations()
    {
        const auto value = container().read(imConversationsProvider);
        return value.hasValue() && !value.isLoading() ? *value.value() : QList<ImConversation>();
    }

    // Keeps the lists and pages a screen would show loaded, so that an invalidation loads them again.
    void watchEverything()
    {
        // The predicate keeps a reference to the provider, not a copy, so a provider passed here
        // has to live as long as its entry in settled. The two vectors are filled together and
        // must be cleared together.
        const auto watch = [this](const auto &provider) {
            watches.push_back(container().listen(provider, [](const auto &) {}));
            settled.push_back([this, &provider] { return !container().read(provider).isLoading(); });
        };
        watch(imConversationsProvider);
        watch(imMessagesProvider(vt::kProductGroup));
        watch(imGroupDetailProvider(vt::kProductGroup));
        watch(imFriendsProvider);
        watch(imFriendRequestsProvider);
        watch(imSentFriendRequestsProvider);
        watch(imBlockedFriendsProvider);
        settleLoads();
    }

    // Waits until what the last event started has ended: its work for a later turn has run (the list's
    // reload among it), and then every watched list and page has its answer, so that every load it
    // asked for has been counted.
    void settleLoads()
    {
        // Has to come before the check below: a reload put off to a later turn has not started
        // yet, so its provider would still look settled and the load would be missed.
        ASSERT_TRUE(vt::runQueuedTurns());
        // With no entries in settled this holds at once. After a test has cleared the vector,
        // settleLoads() waits for queued turns and for no answers.
        ASSERT_TRUE(vt::eventually([&] { return std::all_of(settled.begin(), settled.end(), [](const auto &done) { return done(); }); }));
    }

    // What was loaded from the service since the last call, by resource.
    QStringList reloads()
    {
        QStringList loaded;
        for (const vt::RecordedRequest &request : vt::waitFor(service->requests())) {
            if (request.method != "GET")
                continue;
            const QString &path = request.path;
            if (path == u"/im/conversations"_s)
                loaded.append(u"list"_s);
            else if (path == u"/im/messages"_s)
                loaded.append(u"messages"_s);
            else if (path == u"/im/conversations/103/group"_s)
                loaded.append(u"group"_s);
            else if (path == u"/im/friends"_s)
                loaded.append(u"friends"_s);
            else if (path == u"/im/friends/requests"_s)
                loaded.append(u"requests"_s);
            else if (path == u"/im/friends/requests/sent"_s)
                loaded.append(u"sent"_s);
            else if (path == u"/im/friends/blocked"_s)
                loaded.append(u"blocked"_s);
        }
        // Emptying the log makes the next call start from nothing, which is why tests also call
        // reloads() just to drop earlier loads. Call settleLoads() first, or a late request is
        // counted for the wrong event.
        vt::waitFor(service->clearRequests());
        // Sorting makes the result independent of the order of arrival, so expected lists must be
        // written alphabetically, such as group, list, messages. With duplicates removed, two
        // loads of one resource look the same as one.
        loaded.sort();
        loaded.removeDuplicates();
        return loaded;
    }

    void dispatch(const QJsonObject &e) { imDispatchRealtimeEvent(container(), e, life); }

    vt::ManualTimeSource clock;
    // Declared after clock because it is built from it. Members are destroyed in reverse order, so
    // the scope ends while the clock still exists.
    async::ScopedTimeSource useClock{clock};
    std::shared_ptr<ImRecordingCallRing> ring;
    QList<ImAlertInput> alerts;
    QList<ImIncomingInvite> shownInvites;
    QList<qint64> leftGroups;
    std::vector<state::Subscription> watches;
    std::vector<std::function<bool()>> settled; // one per watch: true once it has its answer
    std::shared_ptr<int> life = std::make_shared<int>(0);
};

TEST_F(ImEventDispatcherTest, EachEventLoadsExactlyWhatItConcerns)
{
    watchEverything();
    // Drops the first loads of the watched providers, which would otherwise be counted for the
    // first case.
    reloads();
    const QJsonObject group{{"conversation_id", vt::kProductGroup}};
    struct Case
    {
        QJsonObject event;
        QStringList reloaded;
    };
    // The cases run in order on one container. Several pair an event with the same event lacking a
    // usable id: group_updated for 103 reloads the group, the list and the messages, while with id
    // 0 just the list is left, as there is no page to pick.
    const Case cases[] = {
        {event("conversation_read", group), {u"messages"_s}},
        // This user's own read mark changes nothing shown here.
        {event("conversation_read", QJsonObject{{"conversation_id", vt::kProductGroup}, {"user_id", vt::kAlice.id}}), {}},
        {event("conversation_message_ttl", group), {u"list"_s, u"messages"_s}},
        {event("conversation_message_ttl"), {u"list"_s}},
        {event("message_recalled", group), {u"list"_s, u"messages"_s}},
        {event("group_updated", group), {u"group"_s, u"list"_s, u"messages"_s}},
        {event("group_updated", QJsonObject{{"conversation_id", 0}}), {u"list"_s}},
        {event("group_dissolved", group), {u"list"_s, u"messages"_s}},
        {event("group_dissolved"), {}},
        {event("group_dissolved", QJsonObject{{"conversation_id", 0}}), {}},
        {event("friend_removed", QJsonObject{{"user_id", 1002}}),
         {u"blocked"_s, u"friends"_s, u"list"_s, u"requests"_s, u"sent"_s}},
        {event("friend_request_created", QJsonObject{{"id", 9}}), {u"list"_s, u"requests"_s, u"sent"_s}},
        {event("friend_request_rejected"), {u"list"_s, u"requests"_s, u"sent"_s}},
        {event("friend_request_accepted"), {u"friends"_s, u"list"_s, u"requests"_s, u"sent"_s}},
        {event("group_created", group), {u"list"_s}},
        {event("message_edited", group), {u"list"_s}},
        {event("message_created", QJsonValue(u"not an object"_s)), {u"list"_s}},
        {event("connected", QJsonObject{{"user_id", 1001}}), {u"list"_s}}, // catches up after a reconnect
        {event("something_new", group), {}},
        {QJsonObject{{"data", group}}, {}}, // no name at all
    };
    for (const Case &c : cases) {
        dispatch(c.event);
        // Without this wait a slow reload would be missing from its own case and turn up in the
        // next one.
        settleLoads();
        EXPECT_EQ(reloads(), c.reloaded) << QJsonDocument(c.event).toJson(QJsonDocument::Compact).toStdString();
    }
    // Three group_dissolved cases were dispatched, but just the first carries an id above zero, so
    // the hook ran once.
    EXPECT_EQ(leftGroups, (QList<qint64>{vt::kProductGroup}));
}

TEST_F(ImEventDispatcherTest, ACreatedMessageIsPatchedInEnrichedAndHandedToTheAlertRule)
{
    watchEverything();
    reloads();
    // The message is really stored by the service and its answer becomes the event's data, so the
    // patched list is checked against fields as the service writes them.
    const QJsonObject message = vt::waitFor(service->sendImMessageAs(vt::kBob.id, vt::kAliceBobChat, u"新消息"_s));
    dispatch(event("message_created", message));
    settleLoads();
    EXPECT_TRUE(reloads().isEmpty()); // patched, not reloaded
    const auto list = conversations();
    const auto it = std::find_if(list.begin(), list.end(), [](const ImConversation &c) { return c.id == vt::kAliceBobChat; });
    ASSERT_NE(it, list.end());
    EXPECT_EQ(it->lastMessage, u"新消息"_s);

    ASSERT_EQ(alerts.size(), 1);
    // The alert hook is given the event after enrichment. In a one-to-one chat the title is the
    // other person's name, so both fields read "Bob Li".
    const QJsonObject heard = alerts[0].event.value("data").toObject();
    EXPECT_EQ(heard.value("conversation_title").toString(), u"Bob Li"_s);
    EXPECT_EQ(heard.value("sender_name").toString(), u"Bob Li"_s);
    EXPECT_EQ(alerts[0].myUserId, vt::kAlice.id);

    // A group sender whose detail is not loaded is "群成员"; data that names the chat is left alone.
    QJsonObject inGroup{{"conversation_id", vt::kProductGroup}, {"sender_id", vt::kCarol.id}, {"id", 1}};
    QJsonObject enriched = inGroup;
    watches.clear();
    settled.clear();
    // The group detail has to be disposed of first. While it is alive its member list would supply
    // Carol's display name and the fallback would not be reached.
    ASSERT_TRUE(vt::eventually([&] { return !container().isAlive(imGroupDetailProvider(vt::kProductGroup)); }));
    imEnrichMessageCreated(container(), enriched);
    EXPECT_EQ(enriched.value("sender_name").toString(), u"群成员"_s);
    EXPECT_EQ(enriched.value("conversation_title").toString(), u"产品讨论组"_s);
    QJsonObject named = inGroup;
    named.insert("title", u"Null"_s); // "null" in any case counts as no name
    // The login id already names the sender, so no sender_name is added, although the title beside
    // it counts as missing.
    named.insert("login_id", u"carol"_s);
    imEnrichMessageCreated(container(), named);
    EXPECT_FALSE(named.contains("sender_name"));

    // With the detail loaded, the member's display name.
    watches.push_back(container().listen(imGroupDetailProvider(vt::kProductGroup), [](const auto &) {}));
    ASSERT_TRUE(vt::eventually([&] { return container().read(imGroupDetailProvider(vt::kProductGroup)).hasValue(); }));
    // Starts again from the bare data, because the earlier object already carries the fallback
    // name in sender_name.
    enriched = inGroup;
    imEnrichMessageCreated(container(), enriched);
    EXPECT_EQ(enriched.value("sender_name").toString(), u"陈静"_s);

    // A conversation the list does not hold makes the list load again.
    reloads();
    // The fields are complete and well typed, so it is the unknown conversation 999 that causes
    // the reload, not a message that cannot be read.
    dispatch(event("message_created", QJsonObject{{"conversation_id", 999}, {"sender_id", 1002}, {"id", 77},
                                                   {"content", "x"}, {"content_type", "text"}, {"created_at", 1}}));
    // settled is empty here, so settleLoads() would not wait for the answer. requestsTo() reads
    // the log without clearing it, which leaves the request for reloads() to find.
    ASSERT_TRUE(vt::eventually([&] { return !requestsTo(u"/im/conversations"_s, "GET").isEmpty(); }));
    EXPECT_EQ(reloads(), QStringList{u"list"_s}); // nothing else is watched any more
    // The alert rule hears of the message even though its conversation was not in the list.
    EXPECT_EQ(alerts.size(), 2);
}

TEST_F(ImEventDispatcherTest, PresenceTakesBooleansAndTheirTextForms)
{
    struct Case
    {
        QJsonValue online;
        std::optional<bool> expected;
    };
    // Text is trimmed and compared without regard to case, so " TRUE " is online. "yes" is offline
    // here, although the is_group field of a call invite accepts it.
    const Case cases[] = {
        {true, true},           {false, false},         {u"1"_s, true},  {u" TRUE "_s, true},
        {u"yes"_s, false},      {1, true},              {0, false},      {QJsonValue(QJsonValue::Undefined), std::nullopt},
    };
    qint64 userId = 5000;
    for (const Case &c : cases) {
        // Each case gets its own user, 5001 to 5008, so a value left by an earlier case cannot
        // pass for the result of this one.
        ++userId;
        QJsonObject data{{"user_id", userId}};
        if (!c.online.isUndefined())
            data.insert("online", c.online);
        dispatch(event("peer_presence", data));
        const ImPresenceMap map = container().read(imPeerPresenceProvider);
        // A map lookup gives false for an absent user, so contains() is needed to tell "no entry"
        // from "offline".
        EXPECT_EQ(map.contains(userId) ? std::optional<bool>(map.value(userId)) : std::nullopt, c.expected) << userId;
    }
    dispatch(event("peer_presence", QJsonObject{{"user_id", 0}, {"online", true}}));
    EXPECT_FALSE(container().read(imPeerPresenceProvider).contains(0));
}

TEST_F(ImEventDispatcherTest, CallSignalsOfferRingAndEndTheOfferedCall)
{
    const auto signal = [](const char *kind, const char *callId, qint64 from, QJsonObject payload = {},
                           std::optional<qint64> conversation = std::nullopt) {
        QJsonObject data{{"kind", QString::fromLatin1(kind)}, {"call_id", QString::fromLatin1(callId)},
                         {"from_user_id", from}, {"conversation_id", conversation.value_or(vt::kAliceBobChat)}};
        if (!payload.isEmpty())
            data.insert("payload", payload);
        return event("call_signal", data);
    };
    const QJsonObject sfu{{"sfu", true}, {"is_video", true}};
    using Request = ImRecordingCallRing::Request;

    // The refused invite does not use up its call id: the same "c1" is offered below once sfu is a
    // real boolean.
    dispatch(signal("invite", "c1", vt::kBob.id, QJsonObject{{"sfu", u"true"_s}})); // only the boolean counts
    EXPECT_FALSE(container().read(imIncomingCallProvider));

    container().set(platform::appLifecycleStateProvider, platform::AppLifecycleState::hidden);
    dispatch(signal("invite", "c1", vt::kBob.id, sfu));
    dispatch(signal("invite", "c1", vt::kBob.id, sfu)); // the same call again: one offer, one ring
    auto offered = container().read(imIncomingCallProvider);
    ASSERT_TRUE(offered);
    EXPECT_EQ(offered->chatTitle, u"Bob Li"_s); // from the conversation list
    EXPECT_TRUE(offered->isVideo);
    EXPECT_EQ(ring->requests(), (QList<Request>{{Request::Kind::start, u"c1"_s, vt::kAliceBobChat}}));
    ASSERT_TRUE(vt::runQueuedTurns()); // invites are shown a turn later
    // The repeated invite starts no second ring, but it does reach the notification hook again,
    // hence two entries for one call.
    ASSERT_EQ(shownInvites.size(), 2); // shown for whatever call is offered, while not resumed
    EXPECT_EQ(shownInvites[0].callId, u"c1"_s);

    // A bye for another call changes nothing; the caller's bye ends the offer and the ring.
    dispatch(signal("bye", "other", vt::kBob.id));
    EXPECT_TRUE(container().read(imIncomingCallProvider));
    dispatch(signal("bye", "c1", vt::kBob.id));
    EXPECT_FALSE(container().read(imIncomingCallProvider));
    EXPECT_EQ(ring->requests().constLast().kind, Request::Kind::stop);
    dispatch(signal("invite", "c1", vt::kBob.id, sfu)); // finished calls never come back
    EXPECT_FALSE(container().read(imIncomingCallProvider));

    // A group call: another member's decline is theirs alone; the caller's, or mine elsewhere, ends it.
    container().set(platform::appLifecycleStateProvider, platform::AppLifecycleState::resumed);
    const QJsonObject groupSfu{{"sfu", true}, {"is_group", u" yes "_s}};
    struct GroupCase
    {
        const char *callId;
        const char *kind;
        qint64 from;
        bool ends;
        bool senderIdOnly = false; // the sender named by "sender_id" alone ("from_user_id" 0)
    };
    // Bob is the caller in each case. An invite that a case leaves standing gives way to the next
    // one: g2 survives Dave's bye, and g3 is then offered and ended under its own id.
    const GroupCase groupCases[] = {
        {"g1", "decline", vt::kCarol.id, false},
        {"g2", "bye", vt::kDave.id, false},
        {"g3", "decline", vt::kBob.id, true},
        {"g4", "decline", vt::kAlice.id, true},
        {"g5", "bye", vt::kBob.id, true, true},
        {"g6", "decline", vt::kCarol.id, false, true},
    };
    for (const GroupCase &c : groupCases) {
        dispatch(signal("invite", c.callId, vt::kBob.id, groupSfu, vt::kProductGroup));
        ASSERT_TRUE(container().read(imIncomingCallProvider)) << c.callId;
        EXPECT_TRUE(container().read(imIncomingCallProvider)->isGroup);
        // Drops the start request and any stop from earlier cases, so a stop found below belongs
        // to this ending.
        ring->clear();
        // With from_user_id 0 the sender has to be taken from sender_id. g5 ends because that
        // names Bob, and g6 stays because it names Carol, so a zero sender is not simply taken for
        // the caller.
        QJsonObject ending = signal(c.kind, c.callId, c.senderIdOnly ? 0 : c.from, {}, vt::kProductGroup);
        if (c.senderIdOnly) {
            QJsonObject data = ending.value("data").toObject();
            data.insert("sender_id", c.from);
            // value() gave a copy of the data, so the changed object has to be put back.
            ending.insert("data", data);
        }
        dispatch(ending);
        EXPECT_EQ(!container().read(imIncomingCallProvider), c.ends) << c.callId;
        // The ringer follows the invite: stopped only when the invite went.
        EXPECT_EQ(ring->requests().contains({Request::Kind::stop, QString(), 0}), c.ends) << c.callId;
    }
    ASSERT_TRUE(vt::runQueuedTurns());
    EXPECT_EQ(shownInvites.size(), 2); // resumed: no notification
}

TEST_F(ImEventDispatcherTest, SessionRevokedKicksWithTheServicesText)
{
    struct Case
    {
        std::optional<QJsonValue> data;
        const char *expectedText; // null: the notice carries no text of the service
    };
    // "message" wins over "msg" when both are there. An empty text or data that is not an object
    // still kicks, but adds no text of the service to the notice.
    const Case cases[] = {
        {object(R"({"msg": "在别处登录"})"), "在别处登录"},
        {object(R"({"message": "Signed in elsewhere", "msg": "x"})"), "Signed in elsewhere"},
        {object(R"({"message": ""})"), nullptr},
        {QJsonValue(u"text"_s), nullptr},
    };
    context->attachMessenger();
    for (const Case &c : cases) {
        // The kick of the previous case ended the session, so each case needs a new sign-in.
        const QString token = vt::waitFor(service->login(u"alice"_s, u"alice-password"_s));
        vt::waitFor(container().notifier(auth::authSessionProvider).signIn(token, std::nullopt));
        // Without this the "/login" entry of the previous case would satisfy the wait below before
        // this event has had its effect.
        context->navigations.clear();
        dispatch(event("session_revoked", c.data));
        ASSERT_TRUE(vt::eventually([&] { return context->navigations.contains(u"/login"_s); }));
        EXPECT_FALSE(auth::isSignedIn(container().read(auth::authSessionProvider)));
        const QString notice = context->notice();
        // The service's text goes on a line of its own at the end of the notice, so a notice
        // without a line break carries none.
        if (c.expectedText)
            EXPECT_TRUE(notice.endsWith(u"\n"_s + QString::fromUtf8(c.expectedText))) << notice.toStdString();
        else
            EXPECT_FALSE(notice.contains(u'\n')) << notice.toStdString();
        ASSERT_TRUE(vt::runQueuedTurns());
        clock.advance(std::chrono::seconds(4)); // past the window in which kicks count as one
    }
}

TEST_F(ImEventDispatcherTest, AFieldOfTheWrongTypeFailsThatEventOnly)
{
    // Numbers written as text are not converted: "103" is refused as a conversation id. An event
    // name of the wrong type throws too, whereas an event with no name at all is ignored.
    const QJsonObject wrong[] = {
        QJsonObject{{"event", 5}},
        event("conversation_read", QJsonObject{{"conversation_id", u"103"_s}}),
        event("peer_presence", QJsonObject{{"user_id", u"1002"_s}, {"online", true}}),
        event("call_signal", QJsonObject{{"kind", 3}, {"call_id", u"c"_s}}),
    };
    for (const QJsonObject &e : wrong)
        EXPECT_THROW(dispatch(e), json::JsonReadError) << QJsonDocument(e).toJson().toStdString();
    // A fractional number is still a number: 1002.9 is cut to 1002, not rounded to 1003. It also
    // shows that the dispatcher goes on working after the failures above.
    dispatch(event("peer_presence", QJsonObject{{"user_id", 1002.9}, {"online", true}})); // truncated
    EXPECT_TRUE(container().read(imPeerPresenceProvider).value(1002));
}

} // namespace
