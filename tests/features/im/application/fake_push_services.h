/*
 * Lets a test steer push code through public fields and read back from the same fields what that
 * code did. A test sets the token, a failure switch or the presence of an app before the code
 * under test calls in, and reads the counters afterwards. Handlers are stored and not called, so
 * an event happens when the test invokes the stored function. A stream is shared between the
 * caller that subscribed and the fake's lists, so the test sees a cancellation as soon as it is
 * made.
 */
#pragma once

// Push services that exist, for the paths the desktop never takes: a configured JPush client, cloud
// messaging that hands out a token and delivers what the test tells it to, and a cloud app platform
// with or without an app.

#include "features/im/application/push/im_push_services.h"

#include "core/platform/cloud_platform_core_plugin.h"
#include "core/platform/platform_exception.h"

#include <QList>
#include <QObject>

#include <functional>

namespace velmora::testing {

class FakeJPushBridge : public im::ImJPushBridge
{
public:
    bool isConfigured() const override { return true; }
    void ensureInitialized(Callbacks given) override
    {
        callbacks = std::move(given);
        ++initialisations;
    }
    // Emptying the stored callbacks lets a test see that nothing is left to deliver to after
    // sign-out, while the counter shows that the cleanup ran.
    void signOutCleanup() override
    {
        callbacks = {};
        ++cleanups;
    }

    Callbacks callbacks;
    int initialisations = 0;
    int cleanups = 0;
};

class FakeCloudMessaging : public im::ImCloudMessaging
{
public:
    // One stream's subscription; it stays in `subscriptions` after it is cancelled.
    struct Stream : im::ImCloudMessagingSubscription
    {
        // Sets a flag and leaves the handler in place, so a test can still invoke it and see how
        // the subscriber treats a late event.
        QCoro::Task<> cancel() override
        {
            cancelled = true;
            co_return;
        }
        bool cancelled = false;
    };
    struct TokenRefresh : Stream
    {
        std::function<void(const QString &)> handler;
    };
    struct Messages : Stream
    {
        std::function<void(const im::ImCloudMessage &)> handler;
    };

    QCoro::Task<std::optional<QString>> token() override
    {
        ++tokenRequests;
        // The request is counted before this check, so failed requests count too. The switch stays
        // on until the test clears it.
        if (fails)
            throw platform::PlatformException(QStringLiteral("unsupported"), QString());
        co_return std::optional<QString>(currentToken); // a copy: the member itself would be moved from
    }
    // The list and the caller hold the same stream object: the test calls `handler` through the
    // list and sees `cancelled` change when the caller cancels.
    Subscription onTokenRefresh(std::function<void(const QString &)> handler) override
    {
        auto stream = std::make_shared<TokenRefresh>();
        stream->handler = std::move(handler);
        tokenRefreshes.append(stream);
        return stream;
    }
    Subscription onMessage(std::function<void(const im::ImCloudMessage &)> handler) override
    {
        auto stream = std::make_shared<Messages>();
        stream->handler = std::move(handler);
        foregroundMessages.append(stream);
        return stream;
    }
    Subscription onMessageOpenedApp(std::function<void(const im::ImCloudMessage &)> handler) override
    {
        auto stream = std::make_shared<Messages>();
        stream->handler = std::move(handler);
        openedMessages.append(stream);
        return stream;
    }

    // The streams not cancelled.
    template<typename T>
    static int live(const QList<std::shared_ptr<T>> &streams)
    {
        // With three streams subscribed and one cancelled this gives 2; the cancelled one stays in
        // the list.
        return int(std::count_if(streams.begin(), streams.end(), [](const auto &s) { return !s->cancelled; }));
    }

    // Set to nullopt, it makes token() answer without a token, which differs from `fails`, where
    // the call throws.
    std::optional<QString> currentToken = QStringLiteral("fcm-1");
    bool fails = false;
    int tokenRequests = 0;
    QList<std::shared_ptr<TokenRefresh>> tokenRefreshes;
    QList<std::shared_ptr<Messages>> foregroundMessages;
    QList<std::shared_ptr<Messages>> openedMessages;
};

class FakeCloudPlatform : public QObject, public platform::CloudPlatformCorePlugin
{
    Q_OBJECT
    Q_INTERFACES(velmora::platform::CloudPlatformCorePlugin)
public:
    QCoro::Task<platform::CloudAppOptions> initializeApp() override
    {
        ++initialisations;
        if (!hasApp)
            throw platform::PlatformException(QStringLiteral("no-config"), QString());
        co_return platform::CloudAppOptions{};
    }
    // Follows the same switch as initializeApp() and does not depend on that call having been
    // made.
    std::optional<platform::CloudAppOptions> defaultApp() const override
    {
        return hasApp ? std::optional<platform::CloudAppOptions>(platform::CloudAppOptions{}) : std::nullopt;
    }

    bool hasApp = true;
    int initialisations = 0;
};

} // namespace velmora::testing
