#pragma once

// Keeps the service's record of this device's push tokens in step with the session, and turns
// foreground pushes into notifications. On the desktop neither push service exists, so a sign-in and
// a sign-out send no token request.

#include "features/im/application/push/im_push_services.h"

#include "core/state/provider_container.h"
#include "core/state/providers.h"
#include "core/storage/platform_preferences.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <memory>
#include <optional>

namespace velmora::im {

class ImPushSyncManager : public std::enable_shared_from_this<ImPushSyncManager>
{
public:
    // Two identical JPush foreground messages closer than this show once.
    static constexpr qint64 kJPushRepeatWindowMs = 2200;

    explicit ImPushSyncManager(state::ProviderContainer &container);
    ~ImPushSyncManager();

    // Follows the profile (caching my id for the background handler) and the session (sign-in and
    // sign-out). Once per manager.
    void start();
    // Stops following; held tokens are dropped without unregistering.
    void dispose();

private:
    struct TokenTurn;
    QCoro::Task<std::shared_ptr<TokenTurn>> takeTokenTurn();

    QCoro::Task<> signIn();
    QCoro::Task<> signOut();
    QCoro::Task<> startCloudMessaging(QString session);
    QCoro::Task<> onCloudTokenRefreshed(QString token, QString session);
    QCoro::Task<> onJPushRegistrationId(QString registrationId, QString session);
    void onJPushForegroundMessage(const QJsonObject &message);
    void onJPushOpenedMessage(const QJsonObject &message);
    void onCloudForegroundMessage(const ImCloudMessage &message);
    ImJPushBridge::Callbacks jpushCallbacks();
    // Whether the work begun for `session` still applies.
    bool stillFor(const QString &session) const { return !m_disposed && !session.isEmpty() && m_sessionToken == session; }

    state::ProviderContainer &m_container;
    bool m_started = false;
    bool m_disposed = false;
    QString m_sessionToken; // the session the listeners last saw
    // A token registered with the service, and the session that registered it (its bearer at sign-out).
    struct HeldToken
    {
        QString token;
        QString bearer;
    };
    std::optional<HeldToken> m_cloudToken;
    std::optional<HeldToken> m_jpushId;
    bool m_jpushRegistered = false;
    ImCloudMessaging::Subscription m_tokenRefreshSubscription;
    ImCloudMessaging::Subscription m_foregroundMessageSubscription;
    ImCloudMessaging::Subscription m_openedMessageSubscription;
    // Token registrations and the sign-out's unregistering run one at a time, in order of arrival, so
    // an id handed over again while its first registration still waits for the service is seen as done.
    std::weak_ptr<TokenTurn> m_lastTokenTurn;
    QString m_lastJPushKey;
    qint64 m_lastJPushMs = 0;
    qint64 m_seed = 0;
    std::vector<state::Subscription> m_subscriptions;
};

// Watched by the root view: a manager per build, started once the muted set has loaded (true from
// then on); rebuilt whenever the muted set changes.
extern const state::Provider<bool> imPushBootstrapProvider;

// Asks cloud messaging for a token after a return to the foreground, at most once per 6 minutes and
// only when the cloud app platform has an app; registers it. Failures are ignored.
QCoro::Task<> scheduleImPushTokenRefreshAfterResume(state::ProviderContainer &container);

// The signed-in user's id for the background handler ("im_push_cached_my_user_id_v1").
QCoro::Task<> imPushCacheMyUserIdForBackground(std::shared_ptr<storage::PlatformPreferences> preferences, qint64 userId);
QCoro::Task<> imPushClearCachedMyUserIdForBackground(std::shared_ptr<storage::PlatformPreferences> preferences);

} // namespace velmora::im
