#pragma once

#include "core/state/consumer_scope.h"

#include <QWidget>

#include <memory>

namespace velmora::l10n {
class LocalizationBinding;
}

namespace velmora::navigation {
class AppRouter;
class NavigatorView;
}

namespace velmora::design {
class AppRootCanvasStack;
class ModalHost;
class SnackBarMessenger;
}

namespace velmora::app {

class AppFirstLaunchPermissionsLayer;
class AppRootNavigatorBackHandler;
class ImIncomingCallLayer;
class ImRealtimeLifecycleObserver;

// The root view: the router's pages on the root canvas, wrapped in the root layers, with the modal
// layer and the root snackbar messenger, and the incoming-call layer above everything. It follows the
// language setting (every open page is retranslated when it changes) and lives as long as the window.
//
// Layers, outermost first: ForcePhoneLayout, AppRootNavigatorBackHandler,
// AppFirstLaunchPermissionsLayer, ImRealtimeLifecycleObserver, AppOverlayReturnObserver, then one stack
// filling the window that holds, bottom to top, AppRootCanvasStack (the navigator's pages, the
// snackbars), the modal layer and ImIncomingCallLayer. It keeps the IM realtime dispatcher
// (imRealtimeBootstrapProvider) alive.
class VelmoraxApp : public QWidget
{
    Q_OBJECT
public:
    explicit VelmoraxApp(state::ProviderContainer &container, QWidget *parent = nullptr);
    ~VelmoraxApp() override;

    navigation::AppRouter &router() const { return *m_router; }
    navigation::NavigatorView *navigatorView() const { return m_navigator; }
    design::ModalHost *modalHost() const { return m_modalHost; }
    design::SnackBarMessenger *messenger() const { return m_messenger; }
    design::AppRootCanvasStack *canvas() const { return m_canvas; }
    ImIncomingCallLayer *incomingCallLayer() const { return m_incomingCallLayer; }
    AppRootNavigatorBackHandler *backHandler() const { return m_backHandler; }
    AppFirstLaunchPermissionsLayer *firstLaunchLayer() const { return m_firstLaunchLayer; }
    ImRealtimeLifecycleObserver *lifecycleObserver() const { return m_lifecycleObserver; }

private:
    void retranslateOpenPages();

    state::ProviderContainer &m_container;
    std::shared_ptr<navigation::AppRouter> m_router;
    l10n::LocalizationBinding *m_localization = nullptr;
    AppRootNavigatorBackHandler *m_backHandler = nullptr;
    AppFirstLaunchPermissionsLayer *m_firstLaunchLayer = nullptr;
    ImRealtimeLifecycleObserver *m_lifecycleObserver = nullptr;
    design::AppRootCanvasStack *m_canvas = nullptr;
    navigation::NavigatorView *m_navigator = nullptr;
    design::ModalHost *m_modalHost = nullptr;
    design::SnackBarMessenger *m_messenger = nullptr;
    ImIncomingCallLayer *m_incomingCallLayer = nullptr;
    state::ConsumerScope m_scope; // last: ends first
};

} // namespace velmora::app
