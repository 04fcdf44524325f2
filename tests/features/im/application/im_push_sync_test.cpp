// Push sync against the local test service: the desktop has no push service, so signing in and out
// sends no token request. With push services that exist (fakes), the tokens they hand over are
// registered once, unregistered at sign-out with the bearer of the session that registered them, and a
// change of the muted set starts the registration again. Also the foreground rule on a fake
// notification centre, the JPush repeat window and the token refresh after a resume.

#include "features/im/application/push/im_push_foreground.h"
#include "features/im/application/push/im_push_navigation.h"
#include "features/im/application/push/im_push_sync_manager.h"

#include "features/im/application/alerts/im_message_mute.h"
#include "features/im/application/alerts/im_notification_settings.h"
#include "features/im/application/im_conversations_notifier.h"
#include "features/im/application/notifications/im_push_conversation_dedup.h"
#include "features/im/application/notifications/im_push_local_notifications.h"
#include "features/im/application/realtime/im_realtime_hooks.h"

#include "features/auth/application/auth_profile.h"
#include "features/auth/application/auth_session.h"
#include "features/auth/data/auth_repository.h"

#include "core/platform/plugin_names.h"
#include "core/storage/preference_keys.h"
#include "features/auth/auth_test_context.h"
#include "features/im/application/fake_local_notification_platform.h"
#include "features/im/application/fake_push_services.h"
#include "support/manual_time_source.h"
#include "support/run_queued_turns.h"
#include "support/test_service_suite.h"
#include "support/wait_for.h"

#include <QJsonDocument>
#include <QTest>

#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::im;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
namespace vt = velmora::testing;

namespace im_push_sync_test {
namespace {

const QString kPushTokenPath = u"/me/devices/push-token"_s;
const QString kCachedIdKey = QString(storage::PreferenceKeys::kImPushCachedMyUserId);

QByteArray registration(const char *token, const char *provider)
{
    return QByteArray(R"({"platform":"unknown","push_token":")") + token + R"(","push_provider":")" + provider
        + R"("})";
}
QByteArray unregistration(const char *token)
{
    return QByteArray(R"({"push_token":")") + token + R"("})";
}

std::shared_ptr<ImPushLocalNotifications> fakeNotifications(
    state::ProviderContainer &container, std::shared_ptr<vt::FakeLocalNotificationPlatform::Record> record)
{
    auto *owner = &container;
    return std::make_shared<ImPushLocalNotifications>(
        std::make_unique<vt::FakeLocalNotificationPlatform>(std::move(record)),
        [owner]() -> QCoro::Task<std::shared_ptr<storage::PlatformPreferences>> {
            co_return co_await owner->future(storage::platformPreferencesProvider);
        },
        [](QString) -> QCoro::Task<std::optional<QByteArray>> { co_return std::nullopt; });
}

class ImPushSyncTest : public vt::TestServiceSuite
{
protected:
    // The push services of the client under test; unset ones are the desktop's.
    struct Services
    {
        std::shared_ptr<ImJPushBridge> bridge;
        std::shared_ptr<ImCloudMessaging> messaging;
        bool cloudApp = false;
        QString storedAccessToken; // a session kept from an earlier run
    };

    // A client with the bootstrap watched as the root view watches it, settled on the loaded muted
    // set (whose first load rebuilds the bootstrap), and the service answering token requests.
    void start(Services services)
    {
        context = std::make_unique<vt::AuthTestContext>(service->baseUrl());
        auto &container = context->container;
        if (services.cloudApp)
            context->registry.add(QString(platform::kCloudPlatformCorePlugin), &cloudPlatform);
        if (services.bridge)
            container.overrideWith(imJPushBridgeProvider, state::Provider<std::shared_ptr<ImJPushBridge>>(
                                                              [bridge = services.bridge](state::Ref) { return bridge; }));
        if (services.messaging)
            container.overrideWith(imCloudMessagingProvider,
                                   state::Provider<std::shared_ptr<ImCloudMessaging>>(
                                       [messaging = services.messaging](state::Ref) { return messaging; }));
        container.overrideWith(imPushLocalNotificationsProvider,
                               state::Provider<std::shared_ptr<ImPushLocalNotifications>>(
                                   [this, &container](state::Ref) { return fakeNotifications(container, record); }));
        if (!services.storedAccessToken.isEmpty())
            context->storage.values.insert(u"access_token"_s, services.storedAccessToken);
        bootstrap = container.listen(imPushBootstrapProvider, [](bool) {});
        vt::waitFor(container.future(imMessageMutedConversationIdsProvider));
        ASSERT_TRUE(vt::runQueuedTurns()); // the rebuild runs on a later turn
        for (const QByteArray method : {"POST", "DELETE"}) {
            vt::ServiceRule rule;
            rule.path = kPushTokenPath;
            rule.method = method;
            rule.status = 200;
            rule.body = QJsonObject();
            vt::waitFor(service->addRule(rule));
        }
    }

    void signIn(const char *login)
    {
        const auto tokens = vt::waitFor(context->container.read(auth::authRepositoryProvider)
                                            .login(QString::fromLatin1(login), QString::fromLatin1(login) + u"-password"_s));
        accessToken = tokens.accessToken;
        vt::waitFor(context->container.notifier(auth::authSessionProvider).signIn(tokens.accessToken, tokens.refreshToken));
    }
    void signOut() { vt::waitFor(context->container.notifier(auth::authSessionProvider).signOut()); }
    QByteArray bearer() const { return "Bearer " + accessToken.toUtf8(); }

    std::shared_ptr<storage::PlatformPreferences> preferences()
    {
        return vt::waitFor(context->container.future(storage::platformPreferencesProvider));
    }
    QList<vt::RecordedRequest> pushTokenRequests()
    {
        QList<vt::RecordedRequest> found;
        for (const vt::RecordedRequest &request : vt::waitFor(service->requests())) {
            if (request.path == kPushTokenPath)
                found.append(request);
        }
        return found;
    }
    // Waits for `count` token requests, then until the client is settled (settleClient), so that no
    // more can follow.
    QList<vt::RecordedRequest> settledPushTokenRequests(qsizetype count)
    {
        EXPECT_TRUE(QTest::qWaitFor([&] { return pushTokenRequests().size() >= count; }, 5000)) << count;
        settleClient();
        return pushTokenRequests();
    }

    // Lets what the client has started run its course (runQueuedTurns), then makes a request of its own
    // through the same HTTP client (a sign-in, which needs no session and changes none of the client's)
    // and waits for its answer: the requests the client made before it have reached the service by then.
    void settleClient()
    {
        ASSERT_TRUE(vt::runQueuedTurns());
        vt::waitFor(context->container.read(auth::authRepositoryProvider).login(u"carol"_s, u"carol-password"_s));
    }

    vt::FakeCloudPlatform cloudPlatform;
    std::shared_ptr<vt::FakeLocalNotificationPlatform::Record> record =
        std::make_shared<vt::FakeLocalNotificationPlatform::Record>();
    std::unique_ptr<vt::AuthTestContext> context;
    QString accessToken;
    state::Subscription profile;
    state::Subscription bootstrap;
};

TEST_F(ImPushSyncTest, DesktopSignInAndSignOutSendNoPushTokenRequest)
{
    // Without a cloud app, and with one (the desktop's cloud messaging then fails at every call).
    for (const bool cloudApp : {false, true}) {
        start({.cloudApp = cloudApp});
        profile = context->container.listen(auth::authProfileProvider, [](const auto &) {});
        signIn("alice");
        ASSERT_TRUE(QTest::qWaitFor([&] { return preferences()->getInt(kCachedIdKey) == vt::kAlice.id; }, 5000));
        ASSERT_TRUE(QTest::qWaitFor([&] { return record->initialisations == 1; }, 5000));

        signOut();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !preferences()->containsKey(kCachedIdKey); }, 5000));
        settleClient();
        EXPECT_TRUE(pushTokenRequests().isEmpty()) << cloudApp;
        EXPECT_TRUE(vt::waitFor(service->requests()).size() > 0); // the service did see the sign-in
        profile.cancel();
        bootstrap.cancel();
        context.reset();
        record->initialisations = 0;
        vt::waitFor(service->clearRequests());
    }
}

TEST_F(ImPushSyncTest, AStoredSessionAtStartSignsInOnce)
{
    vt::AuthTestContext earlierRun(service->baseUrl());
    const auto tokens = vt::waitFor(earlierRun.container.read(auth::authRepositoryProvider).login(u"alice"_s, u"alice-password"_s));
    auto bridge = std::make_shared<vt::FakeJPushBridge>();
    start({.bridge = bridge, .storedAccessToken = tokens.accessToken});
    ASSERT_TRUE(QTest::qWaitFor([&] { return bridge->initialisations > 0; }, 5000));
    ASSERT_TRUE(vt::runQueuedTurns());
    EXPECT_EQ(bridge->initialisations, 1);
    EXPECT_EQ(bridge->cleanups, 0);
}

TEST_F(ImPushSyncTest, AJPushIdIsRegisteredOnceAndUnregisteredWithTheBearerOfItsSession)
{
    auto bridge = std::make_shared<vt::FakeJPushBridge>();
    start({.bridge = bridge});
    signIn("alice");
    ASSERT_TRUE(QTest::qWaitFor([&] { return bool(bridge->callbacks.registrationId); }, 5000));
    EXPECT_EQ(bridge->initialisations, 1);

    // Handed over again while the first registration still waits for the service, and once after it.
    bridge->callbacks.registrationId(u"jp-1"_s);
    bridge->callbacks.registrationId(u"jp-1"_s);
    ASSERT_TRUE(QTest::qWaitFor([&] { return pushTokenRequests().size() == 1; }, 5000));
    bridge->callbacks.registrationId(u"jp-1"_s);
    const auto registered = settledPushTokenRequests(1);
    ASSERT_EQ(registered.size(), 1);
    EXPECT_EQ(registered[0].method, "POST");
    EXPECT_EQ(registered[0].body, registration("jp-1", "jpush"));
    EXPECT_EQ(registered[0].header("Authorization"), bearer());

    const QByteArray aliceBearer = bearer();
    signOut();
    const auto requests = settledPushTokenRequests(2);
    ASSERT_EQ(requests.size(), 2); // unregistered once
    EXPECT_EQ(requests[1].method, "DELETE");
    EXPECT_EQ(requests[1].body, unregistration("jp-1"));
    EXPECT_EQ(requests[1].header("Authorization"), aliceBearer);
    EXPECT_EQ(bridge->cleanups, 1);
}

TEST_F(ImPushSyncTest, AMuteChangeStartsTheSignInAndTheRegistrationAgain)
{
    auto bridge = std::make_shared<vt::FakeJPushBridge>();
    start({.bridge = bridge});
    signIn("alice");
    ASSERT_TRUE(QTest::qWaitFor([&] { return bool(bridge->callbacks.registrationId); }, 5000));
    bridge->callbacks.registrationId(u"jp-1"_s);
    ASSERT_EQ(settledPushTokenRequests(1).size(), 1);
    const ImJPushBridge::Callbacks before = bridge->callbacks;

    vt::waitFor(context->container.notifier(imMessageMutedConversationIdsProvider).setMuted(5, true));
    ASSERT_TRUE(QTest::qWaitFor([&] { return bridge->initialisations == 2; }, 5000));
    before.registrationId(u"jp-2"_s); // the manager that was replaced no longer answers
    bridge->callbacks.registrationId(u"jp-1"_s); // the new one registers the id again
    const auto requests = settledPushTokenRequests(2);
    ASSERT_EQ(requests.size(), 2);
    EXPECT_EQ(requests[1].body, registration("jp-1", "jpush"));

    signOut(); // the replaced manager dropped its id without unregistering; the new one unregisters it
    const auto afterSignOut = settledPushTokenRequests(3);
    ASSERT_EQ(afterSignOut.size(), 3);
    EXPECT_EQ(afterSignOut[2].method, "DELETE");
    EXPECT_EQ(afterSignOut[2].body, unregistration("jp-1"));
}

TEST_F(ImPushSyncTest, CloudMessagingRegistersItsTokenAtSignInAndGivesWayToJPush)
{
    auto bridge = std::make_shared<vt::FakeJPushBridge>();
    auto messaging = std::make_shared<vt::FakeCloudMessaging>();
    start({.bridge = bridge, .messaging = messaging, .cloudApp = true});
    signIn("alice");
    auto requests = settledPushTokenRequests(1);
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].body, registration("fcm-1", "fcm"));
    EXPECT_EQ(requests[0].header("Authorization"), bearer());
    ASSERT_EQ(messaging->foregroundMessages.size(), 1);
    ASSERT_EQ(messaging->tokenRefreshes.size(), 1);
    ASSERT_EQ(messaging->openedMessages.size(), 1);

    // A foreground message goes through the foreground rule, with the notification's own texts as
    // fallbacks.
    messaging->foregroundMessages[0]->handler(
        ImCloudMessage{QJsonObject{{"type", "im_message"}, {"conversation_id", "5"}, {"sender_id", "1002"}},
                       u"Team"_s, u"hello"_s});
    ASSERT_TRUE(QTest::qWaitFor([&] { return record->shown.size() == 1; }, 5000));
    EXPECT_EQ(record->shown[0].title, "Team");
    EXPECT_EQ(record->shown[0].body, "hello");

    messaging->tokenRefreshes[0]->handler(u"fcm-2"_s);
    requests = settledPushTokenRequests(2);
    ASSERT_EQ(requests.size(), 2);
    EXPECT_EQ(requests[1].body, registration("fcm-2", "fcm"));

    // A JPush id replaces cloud messaging: its token is unregistered and its streams end.
    bridge->callbacks.registrationId(u"jp-1"_s);
    requests = settledPushTokenRequests(4);
    ASSERT_EQ(requests.size(), 4);
    EXPECT_EQ(requests[2].method, "DELETE");
    EXPECT_EQ(requests[2].body, unregistration("fcm-2"));
    EXPECT_EQ(requests[3].body, registration("jp-1", "jpush"));
    EXPECT_EQ(vt::FakeCloudMessaging::live(messaging->tokenRefreshes), 0);
    EXPECT_EQ(vt::FakeCloudMessaging::live(messaging->foregroundMessages), 0);
    EXPECT_EQ(vt::FakeCloudMessaging::live(messaging->openedMessages), 0);

    signOut();
    requests = settledPushTokenRequests(5);
    ASSERT_EQ(requests.size(), 5);
    EXPECT_EQ(requests[4].body, unregistration("jp-1"));
}

TEST_F(ImPushSyncTest, SignOutUnregistersTheCloudMessagingTokenAndEndsItsStreams)
{
    auto messaging = std::make_shared<vt::FakeCloudMessaging>();
    start({.messaging = messaging, .cloudApp = true});
    signIn("alice");
    ASSERT_EQ(settledPushTokenRequests(1).size(), 1);
    const QByteArray aliceBearer = bearer();

    signOut();
    const auto requests = settledPushTokenRequests(2);
    ASSERT_EQ(requests.size(), 2);
    EXPECT_EQ(requests[1].method, "DELETE");
    EXPECT_EQ(requests[1].body, unregistration("fcm-1"));
    EXPECT_EQ(requests[1].header("Authorization"), aliceBearer);
    EXPECT_EQ(vt::FakeCloudMessaging::live(messaging->tokenRefreshes), 0);
    EXPECT_EQ(vt::FakeCloudMessaging::live(messaging->foregroundMessages), 0);
    EXPECT_EQ(vt::FakeCloudMessaging::live(messaging->openedMessages), 0);
}

TEST_F(ImPushSyncTest, JPushForegroundRepeatsWithin2200MsShowOnce)
{
    auto bridge = std::make_shared<vt::FakeJPushBridge>();
    start({.bridge = bridge});
    signIn("alice");
    ASSERT_TRUE(QTest::qWaitFor([&] { return bool(bridge->callbacks.foregroundMessage); }, 5000));
    vt::ManualTimeSource clock;
    async::ScopedTimeSource useClock(clock);

    const struct
    {
        const char *message;
        int shownAt0, shownAt1s, shownAt2500ms; // notifications shown after each arrival
    } cases[] = {
        // Without a conversation only the key check holds a repeat back.
        {R"({"alert": "hi", "extras": {"type": "im_message", "msg_id": "m1", "sender_id": 1002}})", 1, 1, 2},
        // Past the key check at 2.5 s, the conversation's 3 s pause still holds it back.
        {R"({"alert": "hi", "extras": {"type": "im_message", "msg_id": "m2", "conversation_id": 5, "sender_id": 1002}})",
         1, 1, 1},
    };
    for (const auto &c : cases) {
        record->shown.clear();
        const QJsonObject message = QJsonDocument::fromJson(c.message).object();
        const auto arrive = [&](std::chrono::milliseconds after) {
            clock.advance(after);
            bridge->callbacks.foregroundMessage(message);
            EXPECT_TRUE(vt::runQueuedTurns());
            return int(record->shown.size());
        };
        EXPECT_EQ(arrive(0ms), c.shownAt0) << c.message;
        EXPECT_EQ(arrive(1000ms), c.shownAt1s) << c.message;
        EXPECT_EQ(arrive(1500ms), c.shownAt2500ms) << c.message;
        clock.advance(10s);
    }
}

TEST_F(ImPushSyncTest, TheTokenIsAskedForAtMostOnceIn6MinutesOfResumes)
{
    auto messaging = std::make_shared<vt::FakeCloudMessaging>();
    cloudPlatform.hasApp = false;
    start({.messaging = messaging, .cloudApp = true});
    signIn("alice");
    ASSERT_TRUE(QTest::qWaitFor([&] { return record->initialisations == 1; }, 5000));
    ASSERT_TRUE(vt::runQueuedTurns()); // the sign-in has passed its look for a cloud app
    vt::ManualTimeSource clock;
    async::ScopedTimeSource useClock(clock);
    const ImRealtimeHooks hooks = imDefaultRealtimeHooks(); // what the lifecycle layer runs on a resume
    const auto resume = [&] { hooks.scheduleTokenRefreshAfterResume(context->container); };
    // How often the token was asked for once a resume's 400 ms have passed.
    const auto asked = [&] {
        clock.advance(400ms);
        EXPECT_TRUE(vt::runQueuedTurns());
        return messaging->tokenRequests;
    };
    qint64 attemptAt = 0;
    const auto afterAttempt = [&](qint64 ms) {
        clock.advance(std::chrono::milliseconds(attemptAt + ms - clock.monotonicMs()));
    };

    resume();
    EXPECT_EQ(asked(), 0); // no cloud app: no attempt, and none counted
    cloudPlatform.hasApp = true;
    messaging->currentToken = u"fcm-2"_s;
    attemptAt = clock.monotonicMs();
    resume();
    EXPECT_EQ(asked(), 1);
    auto requests = settledPushTokenRequests(1);
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests[0].body, registration("fcm-2", "fcm"));
    EXPECT_EQ(requests[0].header("Authorization"), bearer());

    afterAttempt(359'999);
    resume();
    EXPECT_EQ(asked(), 1);
    attemptAt = clock.monotonicMs();
    resume();
    EXPECT_EQ(asked(), 2);
    EXPECT_EQ(settledPushTokenRequests(2).size(), 2); // answered before the clock moves on

    messaging->fails = true;
    afterAttempt(360'000);
    resume();
    EXPECT_EQ(asked(), 3); // 6 minutes on: asked again; the failure is ignored...
    attemptAt += 360'000;
    afterAttempt(60'000);
    resume();
    EXPECT_EQ(asked(), 3); // ...but counts as an attempt
    EXPECT_EQ(pushTokenRequests().size(), 2);
}

// The foreground rule on its own: no service needed.
class ImPushForegroundTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        auto &container = context.container;
        container.overrideWith(imPushLocalNotificationsProvider,
                               state::Provider<std::shared_ptr<ImPushLocalNotifications>>(
                                   [this, &container](state::Ref) { return fakeNotifications(container, record); }));
        vt::waitFor(container.read(imPushLocalNotificationsProvider)->init([](const QJsonObject &) {}));
        container.set(imPushRouterProvider, QPointer<navigation::AppRouter>(&router));
    }
    void push(ImPushTextMap data) { vt::waitFor(imPushShowForegroundPush(context.container, std::move(data), ++seed)); }

    vt::ManualTimeSource clock;
    async::ScopedTimeSource useClock{clock};
    navigation::AppRouter router{navigation::RouteResolver({navigation::RouteDef{"/im", "im", {}, {}, {}},
                                                            navigation::RouteDef{"/im/chat/:id", "chat", {}, {}, {}}}),
                                 "/im"};
    std::shared_ptr<vt::FakeLocalNotificationPlatform::Record> record =
        std::make_shared<vt::FakeLocalNotificationPlatform::Record>();
    vt::AuthTestContext context;
    qint64 seed = 0;
};

TEST_F(ImPushForegroundTest, MessagesFollowTheSwitchesAndTheConversationPause)
{
    const ImPushTextMap message{{"type", "im_message"}, {"conversation_id", "5"}, {"sender_id", "7"}, {"body", "hi"}};
    push(message);
    ASSERT_EQ(record->shown.size(), 1);
    EXPECT_EQ(record->shown[0].id, ImPushConversationDedup::stableNotificationId(5, 0));

    clock.advance(std::chrono::milliseconds(2500));
    push(message); // within 3 s of the last one of conversation 5
    EXPECT_EQ(record->shown.size(), 1);

    clock.advance(std::chrono::milliseconds(1000));
    context.container.set(imActiveConversationIdProvider, std::optional<qint64>(5));
    push(message); // the open chat is silenced
    EXPECT_EQ(record->shown.size(), 1);
    push({{"type", "im_message"}, {"conversation_id", "6"}, {"body", "x"}});
    EXPECT_EQ(record->shown.size(), 2);

    push({{"type", "other"}, {"conversation_id", "8"}});
    EXPECT_EQ(record->shown.size(), 2);
    vt::waitFor(context.container.notifier(imNotificationSettingsProvider).setSoundEnabled(false));
    push({{"type", "im_message"}, {"conversation_id", "9"}});
    EXPECT_EQ(record->shown.size(), 2);
}

TEST_F(ImPushForegroundTest, CallInviteIsShownStoredAndOpened)
{
    push({{"call_invite", " Yes "}, {"conversation_id", "12"}, {"call_id", " c-9 "}, {"is_video", "1"},
          {"from_user_id", "1002"}, {"title", "Team"}});
    ASSERT_EQ(record->shown.size(), 1);
    EXPECT_EQ(record->shown[0].title, "视频通话");
    EXPECT_EQ(record->shown[0].body, "Team 邀请你通话");
    EXPECT_EQ(router.currentLocation(), "/im/chat/12?title=Team");
    const auto prefs = vt::waitFor(context.container.future(storage::platformPreferencesProvider));
    const QJsonObject stored =
        QJsonDocument::fromJson(prefs->getString(QString(storage::PreferenceKeys::kImPushPendingCallInviteJson))
                                    .value_or("")
                                    .toUtf8())
            .object();
    EXPECT_EQ(stored, QJsonObject({{"call_invite", true}, {"conversation_id", 12}, {"call_id", "c-9"},
                                   {"is_video", true}, {"from_user_id", 1002}, {"conversation_title", "Team"}}));

    push({{"call_invite", "true"}, {"conversation_id", "0"}, {"call_id", "c-10"}});
    EXPECT_EQ(record->shown.size(), 1);
}

TEST(ImJPushMessageTest, FlattenAndKey)
{
    const QJsonObject message = QJsonDocument::fromJson(
        R"({"title": "T", "alert": "A", "extras": {"conversation_id": 5, "msg_id": "m1", "title": "X"}, "message": "M"})")
                                    .object();
    const ImPushTextMap flat = imJpushFlattenExtras(message);
    EXPECT_EQ(flat.value("conversation_id"), "5");
    EXPECT_EQ(flat.value("conversation_title"), "T");
    EXPECT_EQ(flat.value("body"), "A");
    EXPECT_FALSE(flat.contains("extras"));
    const QString key = imPushJPushMessageKey(flat);
    EXPECT_TRUE(key.startsWith("5|m1|")) << key.toStdString();
    EXPECT_EQ(key, imPushJPushMessageKey(flat));
    EXPECT_EQ(imPushJPushMessageKey({{"other", "x"}}), "");
}

} // namespace
} // namespace im_push_sync_test
