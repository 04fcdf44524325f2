#include "features/im/application/push/im_push_sync_manager.h"

#include "features/im/application/alerts/im_message_mute.h"
#include "features/im/application/notifications/im_push_local_notifications.h"
#include "features/im/application/push/im_push_foreground.h"
#include "features/im/application/push/im_push_navigation.h"
#include "features/im/application/push/im_push_repository.h"

#include "features/auth/application/auth_profile.h"
#include "features/auth/application/auth_session.h"

#include "core/async/delay.h"
#include "core/async/fire_and_forget.h"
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

QString tokenOf(const state::AsyncValue<auth::AuthSession> &session)
{
    const auto &value = session.value();
    return value && *value ? **value : QString();
}

// When this process last asked cloud messaging for a token after a resume (monotonic).
inline const auto lastTokenRefreshProvider =
    state::StateProvider<std::optional<qint64>>([](state::Ref) { return std::optional<qint64>(); });

} // namespace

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

ImPushSyncManager::ImPushSyncManager(state::ProviderContainer &container)
    : m_container(container)
{
}

ImPushSyncManager::~ImPushSyncManager() = default;

void ImPushSyncManager::start()
{
    if (std::exchange(m_started, true))
        return;
    std::weak_ptr<ImPushSyncManager> weak = weak_from_this();
    m_subscriptions.push_back(m_container.listen(
        auth::authProfileProvider,
        [this, weak](const state::AsyncValue<std::optional<auth::AuthUser>> &profile) {
            if (!profile.hasValue() || weak.expired() || m_disposed)
                return;
            const qint64 id = *profile.value() ? (*profile.value())->id : 0;
            async::fireAndForget(
                [](state::ProviderContainer &container, qint64 userId) -> QCoro::Task<> {
                    const auto preferences = co_await container.future(storage::platformPreferencesProvider);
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
            const QString previous = std::exchange(m_sessionToken, tokenOf(session));
            if (previous.isEmpty() && !m_sessionToken.isEmpty())
                async::fireAndForget(signIn(), "im_push");
            else if (!previous.isEmpty() && m_sessionToken.isEmpty())
                async::fireAndForget(signOut(), "im_push");
        },
        {.fireImmediately = true}));
}

void ImPushSyncManager::dispose()
{
    m_disposed = true;
    m_subscriptions.clear();
}

ImJPushBridge::Callbacks ImPushSyncManager::jpushCallbacks()
{
    std::weak_ptr<ImPushSyncManager> weak = weak_from_this();
    ImJPushBridge::Callbacks callbacks;
    callbacks.foregroundMessage = [weak](const QJsonObject &message) {
        if (const auto self = weak.lock())
            self->onJPushForegroundMessage(message);
    };
    callbacks.openedMessage = [weak](const QJsonObject &message) {
        if (const auto self = weak.lock())
            self->onJPushOpenedMessage(message);
    };
    callbacks.registrationId = [weak](const QString &id) {
        if (const auto self = weak.lock())
            async::fireAndForget(self->onJPushRegistrationId(id), "im_push");
    };
    return callbacks;
}

QCoro::Task<> ImPushSyncManager::signIn()
{
    const auto self = shared_from_this();
    try {
        state::ProviderContainer *container = &m_container;
        const auto notifications = m_container.read(imPushLocalNotificationsProvider);
        QCoro::Task<> initialising = notifications->init(
            [container](const QJsonObject &payload) { imPushNavigateFromData(*container, payload); });
        co_await std::move(initialising);
        if (m_disposed)
            co_return;
        m_container.read(imJPushBridgeProvider)->ensureInitialized(jpushCallbacks());
        // Cloud messaging has no desktop side: with or without an app, nothing more happens here.
        co_await ensureForegroundKeepAliveRunning();
    } catch (const std::exception &error) {
        log::write(u"im", u"push_sign_in_failed", {{QStringLiteral("error"), error.what()}});
    }
}

QCoro::Task<> ImPushSyncManager::signOut()
{
    const auto self = shared_from_this();
    if (m_disposed)
        co_return; // a rebuilt bootstrap drops what it held; the new manager follows the session
    try {
        const auto preferences = co_await m_container.future(storage::platformPreferencesProvider);
        co_await imPushClearCachedMyUserIdForBackground(preferences);
    } catch (...) {
        log::write(u"im", u"push_cached_id_clear_failed");
    }
    co_await ensureForegroundKeepAliveRunning();
    const std::optional<QString> jpushId = std::exchange(m_jpushId, std::nullopt);
    const std::optional<QString> bearer = std::exchange(m_jpushBearer, std::nullopt);
    m_jpushRegistered = false;
    m_container.read(imJPushBridgeProvider)->signOutCleanup();
    if (jpushId && !jpushId->isEmpty()) {
        // The session has ended: the token goes with the bearer of the session that registered it.
        try {
            QCoro::Task<> unregistering = m_container.read(imPushRepositoryProvider).unregisterDeviceToken(*jpushId, bearer);
            co_await std::move(unregistering);
        } catch (...) {
            log::write(u"im", u"push_token_unregister_failed");
        }
    }
}

QCoro::Task<> ImPushSyncManager::onJPushRegistrationId(QString registrationId)
{
    const auto self = shared_from_this();
    if (registrationId.isEmpty() || (m_jpushRegistered && m_jpushId == registrationId) || m_disposed)
        co_return;
    const QString bearer = m_sessionToken;
    try {
        QCoro::Task<> registering = m_container.read(imPushRepositoryProvider)
                                        .registerDeviceToken(QStringLiteral("unknown"), registrationId,
                                                             QStringLiteral("jpush"), bearer);
        co_await std::move(registering);
    } catch (...) {
        log::write(u"im", u"push_token_register_failed");
        co_return;
    }
    if (m_disposed)
        co_return;
    m_jpushId = registrationId;
    m_jpushBearer = bearer;
    m_jpushRegistered = true;
}

void ImPushSyncManager::onJPushOpenedMessage(const QJsonObject &message)
{
    QJsonObject data;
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
    if (!key.isEmpty() && key == m_lastJPushKey && now - m_lastJPushMs < kJPushRepeatWindowMs)
        return;
    m_lastJPushKey = key;
    m_lastJPushMs = now;
    async::fireAndForget(imPushShowForegroundPush(m_container, flat, async::timeSource().wallMs() + ++m_seed), "im_push");
}

const state::Provider<bool> imPushBootstrapProvider([](state::Ref ref) {
    ref.watch(imMessageMutedConversationIdsProvider);
    auto manager = std::make_shared<ImPushSyncManager>(ref.container());
    manager->start();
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
        if (last && now - *last < kTokenRefreshGapMs)
            co_return;
        container.set(lastTokenRefreshProvider, std::optional<qint64>(now));
        co_await async::delay(std::chrono::milliseconds(400));
        const auto messaging = container.read(imCloudMessagingProvider);
        QCoro::Task<std::optional<QString>> asking = messaging->token();
        const std::optional<QString> token = co_await std::move(asking);
        if (!token || token->isEmpty())
            co_return;
        QCoro::Task<> registering =
            container.read(imPushRepositoryProvider).registerDeviceToken(QStringLiteral("unknown"), *token);
        co_await std::move(registering);
    } catch (const std::exception &error) {
        log::write(u"im", u"push_token_refresh_failed", {{QStringLiteral("error"), error.what()}});
    } catch (...) {
        log::write(u"im", u"push_token_refresh_failed");
    }
}

} // namespace velmora::im
