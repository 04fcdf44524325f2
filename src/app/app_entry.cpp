#include "app/app_entry.h"

#include "app/app_image_loader.h"
#include "app/app_window_close_guard.h"
#include "app/chat_meeting_invites.h"
#include "app/velmorax_app.h"
#include "core/async/fire_and_forget.h"
#include "core/log/log.h"
#include "core/navigation/page.h"
#include "core/network/network_proxy.h"
#include "core/platform/cloud_platform_core_plugin.h"
#include "core/platform/platform_providers.h"
#include "core/state/provider_container.h"
#include "design_system/theme/app_theme.h"
#include "design_system/theme/font_warm_up.h"
#include "design_system/utils/wheel_focus.h"
#include "screen_kit/deferral.h"
#include "screen_kit/failure_texts.h"
#include "features/auth/application/auth_session_kick_coordinator.h"
#include "features/meeting/application/meeting_recording_download.h"
#include "features/meeting/application/room/meeting_room_peer.h"

#include <QCoreApplication>
#include <QStandardPaths>
#include <QVBoxLayout>

#include <exception>

namespace velmora::app {
AppEntrySteps AppEntrySteps::defaults()
{
    AppEntrySteps steps;
    steps.initCloudPlatform = initCloudPlatformCore;
    steps.initHttpProxy = network::initAppHttpProxyFromPrefs;
    steps.onFailure = [](const QString &) {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [] { QCoreApplication::exit(1); }, Qt::QueuedConnection);
    };
    return steps;
}

QCoro::Task<> initCloudPlatformCore(state::ProviderContainer &container)
{
    platform::PluginRegistry *registry = container.read(platform::pluginRegistryProvider);
    auto *core = registry ? registry->find<platform::CloudPlatformCorePlugin>(
                                QString(platform::kCloudPlatformCorePlugin))
                          : nullptr;
    if (!core)
        co_return;
    co_await core->initializeApp();
}

AppEntryView::AppEntryView(std::unique_ptr<state::ProviderContainer> container, platform::PluginRegistry *registry,
                           AppEntrySteps steps, QWidget *parent)
    : QWidget(parent)
    , m_container(std::move(container))
    , m_steps(std::move(steps))
{
    // The first screen's colours and fonts are made ready on worker threads while the entry sequence runs.
    design::prepareLightTheme();
    m_fontWarmUp = design::warmUpFontsInBackground();
    design::installWheelFocusRule();
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_container->set(platform::pluginRegistryProvider, registry);
    // The entry runs once the host has taken the view.
    kit::defer(this, [this] { async::fireAndForget(run(), "app_entry"); });
}

AppEntryView::~AppEntryView()
{
    // The root view and its pages go before the container they use.
    delete m_app.data();
    uninstallAppImageLoader(m_imageLoader);
}

VelmoraxApp *AppEntryView::app() const
{
    return m_app.data();
}

QCoro::Task<> AppEntryView::run()
{
    const auto self = navigation::ownerGuard(this);
    std::exception_ptr failure;
    try {
        co_await runSteps();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure || !self)
        co_return;
    const QString reason = kit::failureText(failure, QStringLiteral("unknown failure"));
    log::write(u"app", u"entryFailed", {{QStringLiteral("reason"), reason}});
    Q_EMIT self->entryFailed(reason);
    if (self && self->m_steps.onFailure)
        self->m_steps.onFailure(reason);
}

QCoro::Task<> AppEntryView::runSteps()
{
    const auto self = navigation::ownerGuard(this);
    state::ProviderContainer &container = *m_container;

    // 1. The toolkit: the host's application object is running.

    // 2. The cloud app platform core; a failure, thrown at once or later, changes nothing.
    try {
        if (m_steps.initCloudPlatform)
            co_await m_steps.initCloudPlatform(container);
    } catch (...) {
        log::write(u"app", u"cloudPlatformInitIgnored");
    }
    if (!self)
        co_return;

    // 3. The proxy rule, before any connection is made.
    if (m_steps.initHttpProxy)
        co_await m_steps.initHttpProxy(container);
    if (!self)
        co_return;

    // 4. The root view answers the back action itself (AppRootNavigatorBackHandler); revoked sessions
    // reach the kick coordinator; pictures and avatars load through the shared HTTP client; a chat's
    // meeting invitations open the meeting's invite landing; meetings connect through the real SFU peer
    // (a test may have put a scripted one in place).
    auth::installAuthSessionKickHandler(container);
    m_imageLoader = installAppImageLoader(container);
    container.set(im::imMeetingInviteHookProvider, chatMeetingInvites());
    if (!container.read(meeting::meetingRoomPeerFactoryProvider))
        container.set(meeting::meetingRoomPeerFactoryProvider, meeting::meetingSfuRoomPeerFactory(container));
    if (container.read(meeting::meetingDownloadsFolderProvider).isEmpty())
        container.set(meeting::meetingDownloadsFolderProvider,
                      QStandardPaths::writableLocation(QStandardPaths::DownloadLocation));

    // 5. The root view.
    m_app = new VelmoraxApp(container, this);
    layout()->addWidget(m_app);
    m_closeGuard = new AppWindowCloseGuard(container, this);
    m_closeGuard->watch(window());
    // At once rather than from the event loop: work that the root view queued while it was built (opening
    // the keychain backend, for one) then runs after the host has shown its window.
    Q_EMIT firstFrameReady();
}

} // namespace velmora::app
