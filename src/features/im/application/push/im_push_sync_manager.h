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
    QCoro::Task<> signIn();
    QCoro::Task<> signOut();
    QCoro::Task<> onJPushRegistrationId(QString registrationId);
    void onJPushForegroundMessage(const QJsonObject &message);
    void onJPushOpenedMessage(const QJsonObject &message);
    ImJPushBridge::Callbacks jpushCallbacks();

    state::ProviderContainer &m_container;
    bool m_started = false;
    bool m_disposed = false;
    QString m_sessionToken; // the session the listeners last saw
    std::optional<QString> m_jpushId;
    std::optional<QString> m_jpushBearer; // the session that registered m_jpushId
    bool m_jpushRegistered = false;
    QString m_lastJPushKey;
    qint64 m_lastJPushMs = 0;
    qint64 m_seed = 0;
    std::vector<state::Subscription> m_subscriptions;
};

// Watched by the root view: a manager per build, started at once; rebuilt whenever the muted set
// changes.
extern const state::Provider<bool> imPushBootstrapProvider;

// Asks cloud messaging for a token after a return to the foreground, at most once per 6 minutes and
// only when the cloud app platform has an app; registers it. Failures are ignored.
QCoro::Task<> scheduleImPushTokenRefreshAfterResume(state::ProviderContainer &container);

// The signed-in user's id for the background handler ("im_push_cached_my_user_id_v1").
QCoro::Task<> imPushCacheMyUserIdForBackground(std::shared_ptr<storage::PlatformPreferences> preferences, qint64 userId);
QCoro::Task<> imPushClearCachedMyUserIdForBackground(std::shared_ptr<storage::PlatformPreferences> preferences);

} // namespace velmora::im
