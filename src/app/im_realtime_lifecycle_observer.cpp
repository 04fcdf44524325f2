#include "app/im_realtime_lifecycle_observer.h"

#include "features/im/application/im_conversations_notifier.h"
#include "features/im/application/im_list_refresh.h"
#include "features/im/application/realtime/im_realtime_hooks.h"
#include "features/im/application/realtime/im_realtime_provider.h"

#include "core/async/fire_and_forget.h"
#include "core/async/time_source.h"
#include "core/state/provider_container.h"
#include "screen_kit/deferral.h"

#include <QEvent>
#include <QGuiApplication>
#include <QWindow>

#include <utility>

namespace velmora::app {
namespace {

using platform::AppLifecycleState;

AppLifecycleState fromQt(Qt::ApplicationState state)
{
    switch (state) {
    case Qt::ApplicationActive: return AppLifecycleState::resumed;
    case Qt::ApplicationInactive: return AppLifecycleState::inactive;
    case Qt::ApplicationHidden: return AppLifecycleState::hidden;
    case Qt::ApplicationSuspended: return AppLifecycleState::paused;
    }
    return AppLifecycleState::inactive;
}

} // namespace

ImRealtimeLifecycleObserver::ImRealtimeLifecycleObserver(state::ProviderContainer &container, QWidget *parent)
    : RootLayer(parent)
    , m_container(container)
{
    connect(qApp, &QGuiApplication::applicationStateChanged, this,
            [this](Qt::ApplicationState state) { handleLifecycleState(fromQt(state)); });
}

ImRealtimeLifecycleObserver::~ImRealtimeLifecycleObserver() = default;

void ImRealtimeLifecycleObserver::showEvent(QShowEvent *event)
{
    RootLayer::showEvent(event);
    // A minimised window is a hidden application on the desktop.
    if (QWidget *top = window(); top != m_watchedWindow) {
        if (m_watchedWindow)
            m_watchedWindow->removeEventFilter(this);
        m_watchedWindow = top;
        top->installEventFilter(this);
    }
    if (m_shown)
        return;
    m_shown = true;
    // After the first frame: an invite tapped while the application was not running opens now.
    kit::defer(this, [this] {
        if (isVisible())
            drainPendingCallInvite();
    });
}

bool ImRealtimeLifecycleObserver::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_watchedWindow && event->type() == QEvent::WindowStateChange) {
        if (m_watchedWindow->isMinimized())
            handleLifecycleState(AppLifecycleState::hidden);
        else if (QGuiApplication::applicationState() == Qt::ApplicationActive)
            handleLifecycleState(AppLifecycleState::resumed);
    }
    return RootLayer::eventFilter(watched, event);
}

void ImRealtimeLifecycleObserver::handleLifecycleState(AppLifecycleState state)
{
    m_container.set(platform::appLifecycleStateProvider, state);
    switch (state) {
    case AppLifecycleState::hidden:
    case AppLifecycleState::paused:
        m_background = true;
        return;
    case AppLifecycleState::inactive:
        return;
    case AppLifecycleState::resumed:
        break;
    }
    // On the desktop the application turns inactive whenever another window takes the focus; coming
    // back from there is no return to the foreground, and rebuilding the socket would drop the events
    // (a call invite among them) that arrive between the old socket's close and the new one's open.
    if (!std::exchange(m_background, false))
        return;
    // Each resume runs its own delayed steps; the timer goes with this layer.
    async::Timer *timer = async::timeSource().createTimer().release();
    timer->setParent(this);
    timer->setSingleShot(true);
    connect(timer, &async::Timer::timeout, this, [this, timer] {
        timer->deleteLater();
        afterResume();
    });
    timer->start(kResumeDelay);
}

void ImRealtimeLifecycleObserver::afterResume()
{
    state::ProviderContainer &container = m_container;
    container.invalidate(im::imRealtimeProvider);
    im::imReloadConversationList(container);
    const im::ImRealtimeHooks hooks = container.read(im::imRealtimeHooksProvider);
    if (hooks.scheduleTokenRefreshAfterResume)
        hooks.scheduleTokenRefreshAfterResume(container);
    if (hooks.ensureForegroundKeepAliveRunning)
        hooks.ensureForegroundKeepAliveRunning(container);
    if (hooks.cancelRecordedLocalNotifications)
        async::fireAndForget(hooks.cancelRecordedLocalNotifications(container), "im_lifecycle");
    drainPendingCallInvite();
}

void ImRealtimeLifecycleObserver::drainPendingCallInvite()
{
    const im::ImRealtimeHooks hooks = m_container.read(im::imRealtimeHooksProvider);
    if (hooks.drainPendingCallInvite)
        async::fireAndForget(hooks.drainPendingCallInvite(m_container), "im_lifecycle");
}

} // namespace velmora::app
