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

class DesktopCloudMessaging final : public ImCloudMessaging
{
public:
    QCoro::Task<std::optional<QString>> token() override
    {
        throw platform::PlatformException(QStringLiteral("unsupported"), QStringLiteral("No cloud messaging on this platform"));
        co_return std::nullopt;
    }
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

QCoro::Task<> ensureForegroundKeepAliveRunning()
{
    co_return;
}

} // namespace velmora::im
