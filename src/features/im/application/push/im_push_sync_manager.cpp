/*
 * Keeps the service's record of this device's push token in step with the session. One listener
 * feeds the cached user id from the profile; the other starts signIn or signOut when the session
 * token changes between empty and set. The manager's token work runs in turns, one at a time, over
 * the shared m_cloudToken, m_jpushId and m_jpushRegistered. A registered JPush id displaces cloud
 * messaging. Incoming messages go on to the foreground rule or to navigation. The token refresh
 * after a resume works apart from the manager and its turns.
 */
#include "features/im/application/push/im_push_sync_manager.h"

#include "features/im/application/alerts/im_message_mute.h"
#include "features/im/application/alerts/im_push_values.h"
#include "features/im/application/notifications/im_push_local_notifications.h"
#include "features/im/application/push/im_foreground_keep_alive.h"
#include "features/im/application/push/im_push_foreground.h"
#include "features/im/application/push/im_push_navigation.h"
#include "features/im/application/push/im_push_repository.h"

#include "features/auth/application/auth_profile.h"
#include "features/auth/application/auth_session.h"

#include "core/async/delay.h"
#include "core/async/fire_and_forget.h"
#include "core/async/one_shot_result.h"
#include "core/async/time_source.h"
#include "core/log/log.h"
#include "core/platform/platform_providers.h"
#include "core/storage/preference_keys.h"
#include "core/storage/storage_providers.h"

namespace velmora::im {
namespace {

const QString kCachedUserIdKey = QString(storage::PreferenceKeys::kImPushCachedMyUserId);
// Token refreshes after a resume are at least this far apart (just under 6 minutes).
constexpr qint64 kTokenRefreshGapMs = 360'000;

// A session without a value or without a token gives an empty text, which the session listener
// treats as signed out.
QString tokenOf(const state::AsyncValue<auth::AuthSession> &session)
{
    const auto &value = session.value();
    return value && *value ? **value : QString();
}

// When this process last asked cloud messaging for a token after a resume (monotonic).
inline const auto lastTokenRefreshProvider =
    state::StateProvider<std::optional<qint64>>([](state::Ref) { return std::optional<qint64>(); });

} // namespace

// An id of 0 or below stands for nobody and takes the key away. With 7 stored, 7 writes nothing, 9
// overwrites it and 0 removes it.
QCoro::Task<> imPushCacheMyUserIdForBackground(std::shared_ptr<storage::PlatformPreferences> preferences, qint64 userId)
{
    // Only a change is written.
    if (userId > 0 && preferences->getInt(kCachedUserIdKey) != userId)
        co_await preferences->setInt(kCachedUserIdKey, userId);
    else if (userId <= 0 && preferences->containsKey(kCachedUserIdKey))
        co_await preferences->remove(kCachedUserIdKey);
}

QCoro::Task<> imPushClearCachedMyUserIdForBackground(std::shared_ptr<storage::PlatformPreferences> preferences)
{
    co_await imPushCacheMyUserIdForBackground(std::move(preferences), 0);
}

// One turn of the token work; the next turn starts when its holder lets go of it.
struct ImPushSyncManager::TokenTurn
{
    // Shared apart from the turn, so that a waiter can hold the result without holding the turn.
    // If it held the turn, the destructor that completes the result could not run and the waiter
    // would wait for ever.
    std::shared_ptr<async::OneShotResult<bool>> finished = std::make_shared<async::OneShotResult<bool>>();
    // Completing in the destructor covers early returns and exceptions as well, so a failed turn
    // does not block the next one.
    ~TokenTurn() { finished->complete(true); }
};

ImPushSyncManager::ImPushSyncManager(state::ProviderContainer &container)
    : m_container(container)
{
}

ImPushSyncManager::~ImPushSyncManager() = default;

// The manager must already be owned by a shared_ptr, since the listeners take a weak reference
// from it. A second call does nothing.
void ImPushSyncManager::start()
{
    if (std::exchange(m_started, true))
        return;
    std::weak_ptr<ImPushSyncManager> weak = weak_from_this();
    m_subscriptions.push_back(m_container.listen(
        auth::authProfileProvider,
        [this, weak](const state::AsyncValue<std::optional<auth::AuthUser>> &profile) {
            // A profile still loading is passed over, so the cached id is not removed at start
            // just because the profile has not arrived. A loaded profile without a user gives 0
            // and does remove it.
            if (!profile.hasValue() || weak.expired() || m_disposed)
                return;
            const qint64 id = *profile.value() ? (*profile.value())->id : 0;
            // The container and the id are passed as parameters, not captured: captures live in
            // the lambda object, which is gone at the end of this statement while the coroutine
            // may still be waiting.
            async::fireAndForget(
                [](state::ProviderContainer &container, qint64 userId) -> QCoro::Task<> {
                    std::shared_ptr<storage::PlatformPreferences> preferences;
                    try {
                        preferences = co_await container.future(storage::platformPreferencesProvider);
                    } catch (const state::ProviderDisposedError &) {
                        co_return; // the container went meanwhile
                    }
                    co_await imPushCacheMyUserIdForBackground(preferences, userId);
                }(m_container, id),
                "im_push");
        },
        {.fireImmediately = true}));
    m_subscriptions.push_back(m_container.listen(
        auth::authSessionProvider,
        [this, weak](const state::AsyncValue<auth::AuthSession> &session) {
            if (weak.expired() || m_disposed)
                return;
            // The new token is stored before the tasks start, because signIn reads it at once.
            // From empty to "a" signs in and from "a" to empty signs out; from "a" to "b" just
            // records the new token.
            const QString previous = std::exchange(m_sessionToken, tokenOf(session));
            if (previous.isEmpty() && !m_sessionToken.isEmpty())
                async::fireAndForget(signIn(), "im_push");
            else if (!previous.isEmpty() && m_sessionToken.isEmpty())
                async::fireAndForget(signOut(), "im_push");
        },
        {.fireImmediately = true}));
}

// The flag is set first, so that callbacks and tasks still under way stop at their next check.
// Tokens are not unregistered here: the session may well go on under a new manager.
void ImPushSyncManager::dispose()
{
    m_disposed = true;
    m_subscriptions.clear();
    for (ImCloudMessaging::Subscription *held :
         {&m_tokenRefreshSubscription, &m_foregroundMessageSubscription, &m_openedMessageSubscription}) {
        if (const ImCloudMessaging::Subscription subscription = std::exchange(*held, nullptr))
            async::fireAndForget(subscription->cancel(), "im_push");
    }
}

// Queues the caller behind the latest turn. If A holds the turn, B waits for A and C for B,
// because each call puts its own turn in place before it waits. The caller must keep the returned
// pointer for as long as its work lasts, since letting go of it starts the next one.
QCoro::Task<std::shared_ptr<ImPushSyncManager::TokenTurn>> ImPushSyncManager::takeTokenTurn()
{
    auto mine = std::make_shared<TokenTurn>();
    std::shared_ptr<async::OneShotResult<bool>> previousFinished;
    // The member is a weak reference, so the manager does not prolong a turn. A turn that has
    // already ended gives null here, and the caller goes ahead without waiting.
    if (const std::shared_ptr<TokenTurn> previous = std::exchange(m_lastTokenTurn, mine).lock())
        previousFinished = previous->finished; // the previous turn itself is not kept alive here
    if (previousFinished)
        co_await async::OneShotResult<bool>::wait(previousFinished);
    co_return mine;
}

ImJPushBridge::Callbacks ImPushSyncManager::jpushCallbacks()
{
    std::weak_ptr<ImPushSyncManager> weak = weak_from_this();
    // The bridge may keep these callbacks longer than the manager lives. They hold it weakly, and
    // the returned pointer keeps it alive for the length of one call; after dispose they do
    // nothing.
    const auto live = [weak]() -> std::shared_ptr<ImPushSyncManager> {
        auto self = weak.lock();
        return self && !self->m_disposed ? self : nullptr;
    };
    ImJPushBridge::Callbacks callbacks;
    callbacks.foregroundMessage = [live](const QJsonObject &message) {
        if (const auto self = live())
            self->onJPushForegroundMessage(message);
    };
    callbacks.openedMessage = [live](const QJsonObject &message) {
        if (const auto self = live())
            self->onJPushOpenedMessage(message);
    };
    callbacks.registrationId = [live](const QString &id) {
        // The session is the one current when the id arrives, not the one for which the callbacks
        // were made.
        if (const auto self = live())
            async::fireAndForget(self->onJPushRegistrationId(id, self->m_sessionToken), "im_push");
    };
    return callbacks;
}

QCoro::Task<> ImPushSyncManager::signIn()
{
    // Keeps the manager alive across the waits, also for startCloudMessaging, which takes no hold
    // of its own.
    const auto self = shared_from_this();
    const QString session = m_sessionToken;
    try {
        state::ProviderContainer *container = &m_container;
        const auto notifications = m_container.read(imPushLocalNotificationsProvider);
        // The notifications are ready before the bridge starts, since a message delivered right
        // after that already needs them.
        QCoro::Task<> initialising = notifications->init(
            [container](const QJsonObject &payload) { imPushNavigateFromData(*container, payload); });
        co_await std::move(initialising);
        // The user may have signed out during the initialisation; starting the bridge then would
        // undo the sign-out's cleanup.
        if (!stillFor(session))
            co_return;
        m_container.read(imJPushBridgeProvider)->ensureInitialized(jpushCallbacks());
    } catch (const std::exception &error) {
        log::write(u"im", u"push_sign_in_failed", {{QStringLiteral("error"), error.what()}});
        // A failure up to here ends the whole sign-in: neither cloud messaging nor the keep-alive
        // is started.
        co_return;
    }
    co_await startCloudMessaging(session);
    co_await ensureForegroundKeepAliveRunning();
}

QCoro::Task<> ImPushSyncManager::startCloudMessaging(QString session)
{
    platform::CloudPlatformCorePlugin *cloud = m_container.read(platform::cloudPlatformCorePluginProvider);
    if (!cloud || !cloud->defaultApp())
        co_return; // no cloud app: no cloud messaging
    // The turn comes before the check below, because a JPush registration or an earlier sign-in
    // under way may change what the check reads.
    const auto turn = co_await takeTokenTurn();
    // Once a JPush id is registered, JPush alone delivers pushes.
    if (!stillFor(session) || m_jpushRegistered || m_cloudToken)
        co_return;
    try {
        const auto messaging = m_container.read(imCloudMessagingProvider);
        QCoro::Task<std::optional<QString>> asking = messaging->token();
        const std::optional<QString> token = co_await std::move(asking);
        // Asking for the token can take a while, so the session is looked at again before the
        // service is told of it.
        if (!stillFor(session) || m_jpushRegistered || !token || token->isEmpty())
            co_return;
        // The request carries the session this task began with, so a change of user meanwhile
        // cannot attach the token to the wrong account.
        QCoro::Task<> registering = m_container.read(imPushRepositoryProvider)
                                        .registerDeviceToken(QStringLiteral("unknown"), *token, QStringLiteral("fcm"),
                                                             session);
        co_await std::move(registering);
        if (m_disposed)
            co_return; // its successor registers the token again
        // Held also when the session ended meanwhile: the sign-out waits for this turn and unregisters it.
        m_cloudToken = HeldToken{*token, session};
        // The token is held by now, but an ended session must not get message subscriptions.
        if (!stillFor(session))
            co_return;
        std::weak_ptr<ImPushSyncManager> weak = weak_from_this();
        const auto live = [weak]() -> std::shared_ptr<ImPushSyncManager> {
            auto self = weak.lock();
            return self && !self->m_disposed ? self : nullptr;
        };
        // The subscriptions are made after the token has been registered and are kept in members,
        // so that the sign-out, the switch to JPush and dispose can cancel them.
        m_tokenRefreshSubscription = messaging->onTokenRefresh([live](const QString &fresh) {
            if (const auto self = live())
                async::fireAndForget(self->onCloudTokenRefreshed(fresh, self->m_sessionToken), "im_push");
        });
        m_foregroundMessageSubscription = messaging->onMessage([live](const ImCloudMessage &message) {
            if (const auto self = live())
                self->onCloudForegroundMessage(message);
        });
        m_openedMessageSubscription = messaging->onMessageOpenedApp([live](const ImCloudMessage &message) {
            if (const auto self = live())
                imPushNavigateFromData(self->m_container, message.data);
        });
    } catch (const std::exception &error) {
        // Where there is no cloud messaging, token() throws and ends here; signIn then goes on to
        // the keep-alive.
        log::write(u"im", u"push_cloud_messaging_failed", {{QStringLiteral("error"), error.what()}});
    } catch (...) {
        log::write(u"im", u"push_cloud_messaging_failed");
    }
}

// The comparison with the held token waits for the turn, so a refresh that repeats a token being
// registered is recognised and sends nothing.
QCoro::Task<> ImPushSyncManager::onCloudTokenRefreshed(QString token, QString session)
{
    const auto self = shared_from_this();
    const auto turn = co_await takeTokenTurn();
    if (token.isEmpty() || !stillFor(session) || m_jpushRegistered || (m_cloudToken && m_cloudToken->token == token))
        co_return;
    try {
        QCoro::Task<> registering = m_container.read(imPushRepositoryProvider)
                                        .registerDeviceToken(QStringLiteral("unknown"), token, QStringLiteral("fcm"),
                                                             session);
        co_await std::move(registering);
    } catch (...) {
        log::write(u"im", u"push_token_register_failed");
        // The earlier token stays held, so the sign-out still unregisters that one.
        co_return;
    }
    // Recorded without looking at the session again: a sign-out waiting for this turn then finds
    // the token and unregisters it.
    if (!m_disposed)
        m_cloudToken = HeldToken{token, session};
}

void ImPushSyncManager::onCloudForegroundMessage(const ImCloudMessage &message)
{
    ImPushTextMap data;
    for (auto it = message.data.begin(); it != message.data.end(); ++it)
        data.insert(it.key(), imPushValueText(it.value()));
    // The counter tells apart messages of the same millisecond: at 5000 ms the first two get seeds
    // 5001 and 5002. Without it, two messages that have no conversation could share one
    // notification.
    async::fireAndForget(imPushShowForegroundPush(m_container, std::move(data), async::timeSource().wallMs() + ++m_seed,
                                                  message.title.value_or(QString()), message.body.value_or(QString())),
                         "im_push");
}

// Local state goes first, then the tokens. Each step that may throw while waiting for the
// preferences, a cancellation or the service has its own handler, so one failure does not keep the
// later steps from running.
QCoro::Task<> ImPushSyncManager::signOut()
{
    const auto self = shared_from_this();
    if (m_disposed)
        co_return; // a rebuilt bootstrap drops what it held; the new manager follows the session
    // Read now: a sign-out under way finishes even when the container goes meanwhile.
    const std::shared_ptr<ImJPushBridge> bridge = m_container.read(imJPushBridgeProvider);
    ImPushRepository repository = m_container.read(imPushRepositoryProvider);
    try {
        const auto preferences = co_await m_container.future(storage::platformPreferencesProvider);
        co_await imPushClearCachedMyUserIdForBackground(preferences);
    } catch (...) {
        log::write(u"im", u"push_cached_id_clear_failed");
    }
    co_await ensureForegroundKeepAliveRunning();
    // After any registration under way, so that what it registers is unregistered here.
    const auto turn = co_await takeTokenTurn();
    const std::optional<HeldToken> cloudToken = std::exchange(m_cloudToken, std::nullopt);
    // Tokens and flag are cleared before the requests, so the next session starts without them
    // even when the service cannot be reached.
    const std::optional<HeldToken> jpushId = std::exchange(m_jpushId, std::nullopt);
    m_jpushRegistered = false;
    bridge->signOutCleanup();
    for (ImCloudMessaging::Subscription *held :
         {&m_tokenRefreshSubscription, &m_foregroundMessageSubscription, &m_openedMessageSubscription}) {
        // The member is emptied before the wait, so that dispose, running meanwhile, does not
        // cancel the same subscription again.
        if (const ImCloudMessaging::Subscription subscription = std::exchange(*held, nullptr)) {
            try {
                QCoro::Task<> cancelling = subscription->cancel();
                co_await std::move(cancelling);
            } catch (...) {
                log::write(u"im", u"push_subscription_cancel_failed");
            }
        }
    }
    // The session has ended: each token goes with the bearer of the session that registered it.
    for (const std::optional<HeldToken> &held : {jpushId, cloudToken}) {
        if (!held || held->token.isEmpty())
            continue;
        try {
            QCoro::Task<> unregistering = repository.unregisterDeviceToken(held->token, held->bearer);
            co_await std::move(unregistering);
        } catch (...) {
            log::write(u"im", u"push_token_unregister_failed");
        }
    }
}

QCoro::Task<> ImPushSyncManager::onJPushRegistrationId(QString registrationId, QString session)
{
    const auto self = shared_from_this();
    // Waits for an earlier id's registration: an id handed over again meanwhile is then seen as registered.
    const auto turn = co_await takeTokenTurn();
    // The same id is skipped only after it was registered with success; after a failure the flag
    // is still false and handing it over again makes a new attempt. A different id is registered
    // and takes the place of the held one.
    if (registrationId.isEmpty() || !stillFor(session)
        || (m_jpushRegistered && m_jpushId && m_jpushId->token == registrationId))
        co_return;
    try {
        ImPushRepository repository = m_container.read(imPushRepositoryProvider);
        // The cloud token is unregistered before the JPush id is registered, so that the service
        // does not push to this device by both ways. A failure here is logged and the switch goes
        // on.
        if (const std::optional<HeldToken> cloudToken = std::exchange(m_cloudToken, std::nullopt)) {
            try {
                QCoro::Task<> unregistering = repository.unregisterDeviceToken(cloudToken->token, cloudToken->bearer);
                co_await std::move(unregistering);
            } catch (...) {
                log::write(u"im", u"push_token_unregister_failed");
            }
            // Ended together with the token, since a refresh would otherwise offer a new cloud
            // token while JPush takes over.
            if (const ImCloudMessaging::Subscription refresh = std::exchange(m_tokenRefreshSubscription, nullptr)) {
                QCoro::Task<> cancelling = refresh->cancel();
                co_await std::move(cancelling);
            }
        }
        if (m_disposed)
            co_return;
        QCoro::Task<> registering =
            repository.registerDeviceToken(QStringLiteral("unknown"), registrationId, QStringLiteral("jpush"), session);
        co_await std::move(registering);
        if (m_disposed)
            co_return;
        // Recorded after the service has accepted the id. From then on the flag makes the cloud
        // methods give up at their checks, and the sign-out finds the id with the bearer that
        // registered it.
        m_jpushId = HeldToken{registrationId, session};
        m_jpushRegistered = true;
        // From now on JPush alone delivers pushes.
        for (ImCloudMessaging::Subscription *held : {&m_foregroundMessageSubscription, &m_openedMessageSubscription}) {
            if (const ImCloudMessaging::Subscription subscription = std::exchange(*held, nullptr)) {
                QCoro::Task<> cancelling = subscription->cancel();
                co_await std::move(cancelling);
            }
        }
    } catch (const std::exception &error) {
        log::write(u"im", u"push_token_register_failed", {{QStringLiteral("error"), error.what()}});
    } catch (...) {
        log::write(u"im", u"push_token_register_failed");
    }
}

void ImPushSyncManager::onJPushOpenedMessage(const QJsonObject &message)
{
    QJsonObject data;
    // The conversation and call fields may lie inside "extras", where navigation would not look;
    // flattening brings them to the top. A call flag arrives as the text "true", which navigation
    // accepts.
    const ImPushTextMap flat = imJpushFlattenExtras(message);
    for (auto it = flat.begin(); it != flat.end(); ++it)
        data.insert(it.key(), it.value());
    imPushNavigateFromData(m_container, data);
}

void ImPushSyncManager::onJPushForegroundMessage(const QJsonObject &message)
{
    const ImPushTextMap flat = imJpushFlattenExtras(message);
    const QString key = imPushJPushMessageKey(flat);
    const qint64 now = async::timeSource().monotonicMs();
    // Compares with the last message alone: A, A within the window drops the second, while A, B, A
    // lets the three through. A dropped repeat does not renew the time, so the window counts from
    // the message that passed. An empty key identifies nothing and is not compared.
    if (!key.isEmpty() && key == m_lastJPushKey && now - m_lastJPushMs < kJPushRepeatWindowMs)
        return;
    m_lastJPushKey = key;
    m_lastJPushMs = now;
    async::fireAndForget(imPushShowForegroundPush(m_container, flat, async::timeSource().wallMs() + ++m_seed), "im_push");
}

const state::Provider<bool> imPushBootstrapProvider([](state::Ref ref) {
    // The manager starts once the muted set has loaded: a manager started meanwhile would be replaced
    // when the load ends and a stored session would sign in twice at start.
    const auto muted = ref.watch(imMessageMutedConversationIdsProvider);
    // A reload that still has its earlier value does not stop the manager; the first load, which
    // has none, does.
    if (muted.isLoading() && !muted.hasValue())
        return false;
    auto manager = std::make_shared<ImPushSyncManager>(ref.container());
    manager->start();
    // The disposer's copy keeps the manager alive for as long as this provider's value stands.
    // After that, tasks that hold it themselves can still finish, and the disposed flag tells them
    // to stop.
    ref.onDispose([manager] { manager->dispose(); });
    return true;
});

QCoro::Task<> scheduleImPushTokenRefreshAfterResume(state::ProviderContainer &container)
{
    try {
        platform::CloudPlatformCorePlugin *cloud = container.read(platform::cloudPlatformCorePluginProvider);
        if (!cloud || !cloud->defaultApp())
            co_return;
        const qint64 now = async::timeSource().monotonicMs();
        const std::optional<qint64> last = container.read(lastTokenRefreshProvider);
        // Measured on the monotonic clock, so a changed system time has no effect. After a request
        // at 1,000,000 ms, a resume at 1,300,000 is skipped and one at 1,360,000 goes ahead.
        if (last && now - *last < kTokenRefreshGapMs)
            co_return;
        // Set before the first wait, so a second resume during the delay is skipped. An attempt
        // that fails later uses up the gap too.
        container.set(lastTokenRefreshProvider, std::optional<qint64>(now));
        // Taken now: nothing below touches the container after a wait.
        const auto messaging = container.read(imCloudMessagingProvider);
        ImPushRepository repository = container.read(imPushRepositoryProvider);
        co_await async::delay(std::chrono::milliseconds(400));
        QCoro::Task<std::optional<QString>> asking = messaging->token();
        const std::optional<QString> token = co_await std::move(asking);
        if (!token || token->isEmpty())
            co_return;
        // Sent without a bearer, so the request goes out under the session stored at that moment,
        // and with the default provider "fcm".
        QCoro::Task<> registering = repository.registerDeviceToken(QStringLiteral("unknown"), *token);
        co_await std::move(registering);
    } catch (const std::exception &error) {
        log::write(u"im", u"push_token_refresh_failed", {{QStringLiteral("error"), error.what()}});
    } catch (...) {
        log::write(u"im", u"push_token_refresh_failed");
    }
}

} // namespace velmora::im
