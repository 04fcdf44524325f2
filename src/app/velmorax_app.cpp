#include "app/velmorax_app.h"

#include "app/app_pages.h"
#include "app/app_root_layers.h"
#include "app/app_router_provider.h"
#include "app/im_incoming_call_layer.h"
#include "app/im_realtime_lifecycle_observer.h"
#include "core/navigation/navigator_view.h"
#include "core/navigation/page.h"
#include "design_system/components/app_root_canvas_stack.h"
#include "design_system/components/modal_host.h"
#include "design_system/components/snack_bar_messenger.h"
#include "features/auth/application/auth_session_kick_coordinator.h"
#include "features/im/application/push/im_push_navigation.h"
#include "features/im/application/push/im_push_sync_manager.h"
#include "features/im/application/realtime/im_event_dispatcher.h"
#include "l10n/locale_settings.h"
#include "l10n/localization_binding.h"

#include <QPointer>
#include <QResizeEvent>
#include <QVBoxLayout>

namespace velmora::app {
namespace {

// Children stacked over one another, each filling the whole widget; later children lie on top.
class FillStack : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QWidget::resizeEvent(event);
        for (QObject *child : children()) {
            if (auto *widget = qobject_cast<QWidget *>(child); widget && !widget->isWindow())
                widget->setGeometry(rect());
        }
    }
};

} // namespace

VelmoraxApp::VelmoraxApp(state::ProviderContainer &container, QWidget *parent)
    : QWidget(parent)
    , m_container(container)
    , m_router(container.read(appRouterProvider))
    , m_scope(container)
{
    setObjectName(QStringLiteral("VelmoraxApp"));
    setWindowTitle(QStringLiteral("Velmora"));

    // The shell follows the language setting: the active localization changes at once, and every open
    // page sets its texts again.
    m_localization = new l10n::LocalizationBinding(container, this);
    connect(m_localization, &l10n::LocalizationBinding::languageChanged, this, &VelmoraxApp::retranslateOpenPages);

    // Push navigation (tapped notifications, call invites) opens chats through the same router.
    container.set(im::imPushRouterProvider, QPointer<navigation::AppRouter>(m_router.get()));
    // The push path follows the session for the whole life of the root view.
    m_scope.listen(im::imPushBootstrapProvider, [](bool) {});

    // The layers, outermost first.
    auto *phone = new ForcePhoneLayout(this);
    m_backHandler = new AppRootNavigatorBackHandler(phone);
    phone->setChild(m_backHandler);
    m_firstLaunchLayer = new AppFirstLaunchPermissionsLayer(container, m_backHandler);
    m_backHandler->setChild(m_firstLaunchLayer);
    m_lifecycleObserver = new ImRealtimeLifecycleObserver(container, m_firstLaunchLayer);
    m_firstLaunchLayer->setChild(m_lifecycleObserver);
    auto *overlayReturn = new AppOverlayReturnObserver(m_lifecycleObserver);
    m_lifecycleObserver->setChild(overlayReturn);

    auto *rootStack = new FillStack(overlayReturn);
    overlayReturn->setChild(rootStack);

    // Bottom: the canvas with the routed pages and the snackbars, and the modals over it.
    auto *content = new FillStack(rootStack);
    m_canvas = new design::AppRootCanvasStack(nullptr, content);
    m_navigator = new navigation::NavigatorView(
        *m_router, makeAppPageFactory(container, container.read(appPageRegistryProvider)));
    m_canvas->setChild(m_navigator);
    // Its notices float over the canvas; every layer of the stack finds it, so a notice shown from a
    // dialog, a sheet or the incoming-call layer reaches it too.
    m_messenger = new design::SnackBarMessenger(m_canvas, rootStack);
    design::appRootScaffoldMessengerKey().attach(m_messenger);
    m_modalHost = new design::ModalHost(content);

    // A kick goes to the login page through the router. The sheets and dialogs open over the ended
    // session's pages close with them: nothing of that session stays over the sign-in page.
    container.set(auth::authKickNavigateProvider,
                  [router = QPointer<navigation::AppRouter>(m_router.get()),
                   modals = QPointer<design::ModalHost>(m_modalHost)](const QString &location) {
                      if (modals)
                          modals->dismissAll();
                      if (router)
                          router->go(location);
                  });

    // Top: the incoming-call layer, above every route.
    m_incomingCallLayer = new ImIncomingCallLayer(rootStack);
    m_incomingCallLayer->raise();
    m_incomingCallLayer->followIncomingCalls(container);

    m_backHandler->setTargets(m_modalHost, m_router.get());

    // The IM realtime dispatcher lives as long as the root view.
    m_scope.listen(im::imRealtimeBootstrapProvider, [](int) {});

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(phone);
}

VelmoraxApp::~VelmoraxApp()
{
    // The pages go before the router and the container they use.
    delete m_backHandler->parentWidget();
    m_container.set(auth::authKickNavigateProvider, auth::KickNavigate());
    m_container.set(im::imPushRouterProvider, QPointer<navigation::AppRouter>());
}

void VelmoraxApp::retranslateOpenPages()
{
    if (!m_navigator)
        return;
    for (navigation::Page *page : m_navigator->pages())
        page->retranslate();
}

} // namespace velmora::app
