#pragma once

// The outside push services as the IM push path sees them. The desktop has neither: its JPush bridge
// is not configured and every call to its cloud messaging fails. Tests put working fakes in their place.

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

// A message of cloud messaging: its data and the notification's own title and body, when it has them.
struct ImCloudMessage
{
    QJsonObject data;
    std::optional<QString> title;
    std::optional<QString> body;
};

// A subscription to one stream of cloud messaging; it ends at cancel().
class ImCloudMessagingSubscription
{
public:
    virtual ~ImCloudMessagingSubscription() = default;
    virtual QCoro::Task<> cancel() = 0;
};

class ImCloudMessaging
{
public:
    using Subscription = std::shared_ptr<ImCloudMessagingSubscription>;

    virtual ~ImCloudMessaging() = default;
    // The default app's messaging token (none while it has none). Each call below throws
    // platform::PlatformException where there is no cloud messaging.
    virtual QCoro::Task<std::optional<QString>> token() = 0;
    // A new token of the default app.
    virtual Subscription onTokenRefresh(std::function<void(const QString &token)> handler) = 0;
    // A message that arrives while the application is in front.
    virtual Subscription onMessage(std::function<void(const ImCloudMessage &message)> handler) = 0;
    // A notification of a message that the user opened.
    virtual Subscription onMessageOpenedApp(std::function<void(const ImCloudMessage &message)> handler) = 0;
};

// The desktop's: an unconfigured bridge, and cloud messaging that fails.
std::shared_ptr<ImJPushBridge> createDesktopJPushBridge();
std::shared_ptr<ImCloudMessaging> createDesktopCloudMessaging();

extern const state::Provider<std::shared_ptr<ImJPushBridge>> imJPushBridgeProvider;
extern const state::Provider<std::shared_ptr<ImCloudMessaging>> imCloudMessagingProvider;

} // namespace velmora::im
