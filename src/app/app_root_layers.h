#pragma once

// The layers that wrap every routed screen, outermost first: ForcePhoneLayout,
// AppRootNavigatorBackHandler, AppFirstLaunchPermissionsLayer, ImRealtimeLifecycleObserver,
// AppOverlayReturnObserver, then the window-filling stack of the root view. Each holds exactly one
// child, the next layer inward, and fills itself with it.

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include <functional>

namespace velmora::state {
class ProviderContainer;
}

namespace velmora::navigation {
class AppRouter;
}

namespace velmora::design {
class ModalHost;
}

namespace velmora::app {

class RootLayer : public QWidget
{
    Q_OBJECT
public:
    explicit RootLayer(QWidget *parent = nullptr);

    // Takes `child` (the next layer inward) and fills this layer with it.
    void setChild(QWidget *child);
    QWidget *child() const { return m_child; }

private:
    QWidget *m_child = nullptr;
};

// Shows its child unchanged: the window already has the phone's shape.
class ForcePhoneLayout : public RootLayer
{
    Q_OBJECT
public:
    using RootLayer::RootLayer;
};

// The back action of the window: Escape, Alt+Left and the mouse's back button, wherever the focus is.
// In this order: close the top modal (dialog, sheet, viewer); else pop the router; else ask the
// platform to move the application to the background. The root page never pops by itself.
class AppRootNavigatorBackHandler : public RootLayer
{
    Q_OBJECT
public:
    using MoveToBackground = std::function<QCoro::Task<>()>;

    // `moveToBackground` defaults to tryMoveAppToBackground.
    explicit AppRootNavigatorBackHandler(QWidget *parent = nullptr, MoveToBackground moveToBackground = {});
    ~AppRootNavigatorBackHandler() override;

    void setTargets(design::ModalHost *modalHost, navigation::AppRouter *router);
    void setMoveToBackground(MoveToBackground moveToBackground) { m_moveToBackground = std::move(moveToBackground); }

    // Runs the back action once.
    void handleBack();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool concernsThisWindow(QObject *watched) const;

    QPointer<design::ModalHost> m_modalHost;
    QPointer<navigation::AppRouter> m_router;
    MoveToBackground m_moveToBackground;
};

// After its first frame, marks the first launch as handled ("app_first_launch_battery_guide_v1" set to
// true, once per installation). The desktop shows no guide and asks for no permission.
class AppFirstLaunchPermissionsLayer : public RootLayer
{
    Q_OBJECT
public:
    explicit AppFirstLaunchPermissionsLayer(state::ProviderContainer &container, QWidget *parent = nullptr);

Q_SIGNALS:
    // The first-launch check has finished (written or not).
    void firstLaunchHandled();

protected:
    void showEvent(QShowEvent *event) override;

private:
    QCoro::Task<> markFirstLaunchHandled();

    state::ProviderContainer &m_container;
    bool m_started = false;
};

// Every time the application becomes active again, runs the platform's hook for the return from a
// floating overlay (nothing on the desktop).
class AppOverlayReturnObserver : public RootLayer
{
    Q_OBJECT
public:
    using ReturnHook = std::function<QCoro::Task<>()>;

    // `onReturn` defaults to appOverlayReturnToForeground.
    explicit AppOverlayReturnObserver(QWidget *parent = nullptr, ReturnHook onReturn = {});

private:
    ReturnHook m_onReturn;
};

} // namespace velmora::app
