#include "features/im/application/push/im_push_services.h"

#include "core/platform/platform_exception.h"

namespace velmora::im {
namespace {

class DesktopJPushBridge final : public ImJPushBridge
{
public:
    bool isConfigured() const override { return false; }
    void ensureInitialized(Callbacks) override {}
    void signOutCleanup() override {}
};

[[noreturn]] void noCloudMessaging()
{
    throw platform::PlatformException(QStringLiteral("unsupported"), QStringLiteral("No cloud messaging on this platform"));
}

class DesktopCloudMessaging final : public ImCloudMessaging
{
public:
    QCoro::Task<std::optional<QString>> token() override
    {
        // Inside a coroutine the exception is kept in the task and appears when the task is
        // awaited. The co_return below makes this function a coroutine. The three subscribing
        // methods are plain functions and throw at the call itself.
        noCloudMessaging();
        co_return std::nullopt;
    }
    Subscription onTokenRefresh(std::function<void(const QString &)>) override { noCloudMessaging(); }
    Subscription onMessage(std::function<void(const ImCloudMessage &)>) override { noCloudMessaging(); }
    Subscription onMessageOpenedApp(std::function<void(const ImCloudMessage &)>) override { noCloudMessaging(); }
};

} // namespace

std::shared_ptr<ImJPushBridge> createDesktopJPushBridge()
{
    return std::make_shared<DesktopJPushBridge>();
}

std::shared_ptr<ImCloudMessaging> createDesktopCloudMessaging()
{
    return std::make_shared<DesktopCloudMessaging>();
}

const state::Provider<std::shared_ptr<ImJPushBridge>> imJPushBridgeProvider(
    [](state::Ref) { return createDesktopJPushBridge(); });

const state::Provider<std::shared_ptr<ImCloudMessaging>> imCloudMessagingProvider(
    [](state::Ref) { return createDesktopCloudMessaging(); });

} // namespace velmora::im
