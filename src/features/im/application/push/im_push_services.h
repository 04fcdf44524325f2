#pragma once

// The outside push services as the IM push path sees them. The desktop has neither: its JPush bridge
// is not configured and its cloud messaging gives no token. Tests put working fakes in their place.

#include "core/state/providers.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace velmora::im {

class ImJPushBridge
{
public:
    struct Callbacks
    {
        std::function<void(const QJsonObject &message)> foregroundMessage;
        std::function<void(const QJsonObject &message)> openedMessage;
        std::function<void(const QString &registrationId)> registrationId;
    };

    virtual ~ImJPushBridge() = default;
    // Configured only with a JPush app key, which the desktop build does not have.
    virtual bool isConfigured() const = 0;
    // Starts the client once and hands it the callbacks; nothing when not configured.
    virtual void ensureInitialized(Callbacks callbacks) = 0;
    // Forgets the callbacks and stops a started client (failures ignored).
    virtual void signOutCleanup() = 0;
};

class ImCloudMessaging
{
public:
    virtual ~ImCloudMessaging() = default;
    // The default app's messaging token; throws where there is no cloud messaging.
    virtual QCoro::Task<std::optional<QString>> token() = 0;
};

// The desktop's: an unconfigured bridge, and cloud messaging that fails.
std::shared_ptr<ImJPushBridge> createDesktopJPushBridge();
std::shared_ptr<ImCloudMessaging> createDesktopCloudMessaging();

inline const auto imJPushBridgeProvider =
    state::Provider<std::shared_ptr<ImJPushBridge>>([](state::Ref) { return createDesktopJPushBridge(); });
inline const auto imCloudMessagingProvider =
    state::Provider<std::shared_ptr<ImCloudMessaging>>([](state::Ref) { return createDesktopCloudMessaging(); });

// Keeps the platform's foreground keep-alive task running where there is one; the desktop has none,
// so it completes at once.
QCoro::Task<> ensureForegroundKeepAliveRunning();

} // namespace velmora::im
