/*
 * Provides widgets that each wrap one child and add a behaviour to it: handling the back action,
 * recording the first launch, or reacting when the application becomes active. The base layer does
 * the layout, and the others hook into Qt events or signals. Their asynchronous work is started
 * without anyone awaiting it, so a coroutine here must check that its layer still exists after
 * each await.
 */
#include "app/app_root_layers.h"

#include "app/app_background.h"
#include "core/async/fire_and_forget.h"
#include "core/navigation/app_router.h"
#include "core/navigation/navigator_view.h"
#include "core/navigation/page.h"
#include "core/storage/preference_keys.h"
#include "core/storage/storage_providers.h"
#include "design_system/components/modal_host.h"
#include "screen_kit/deferral.h"

#include <QApplication>
#include <QKeyEvent>
#include <QScopeGuard>
#include <QMouseEvent>
#include <QStackedLayout>

namespace velmora::app {

RootLayer::RootLayer(QWidget *parent)
    : QWidget(parent)
{
    auto *layout = new QStackedLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
}

void RootLayer::setChild(QWidget *child)
{
    // The cast relies on the constructor's layout; giving a layer another kind of layout would
    // break it.
    auto *stack = static_cast<QStackedLayout *>(layout());
    // Removing takes the old child out of the layout but does not delete it.
    if (m_child)
        stack->removeWidget(m_child);
    m_child = child;
    if (child)
        stack->addWidget(child);
}

AppRootNavigatorBackHandler::AppRootNavigatorBackHandler(QWidget *parent, MoveToBackground moveToBackground)
    : RootLayer(parent)
    , m_moveToBackground(moveToBackground ? std::move(moveToBackground) : MoveToBackground(tryMoveAppToBackground))
{
    // A filter on the application sees input before the focused widget does, so back works
    // wherever the focus is. It also sees other windows' input, which concernsThisWindow() sorts
    // out.
    qApp->installEventFilter(this);
}

AppRootNavigatorBackHandler::~AppRootNavigatorBackHandler()
{
    qApp->removeEventFilter(this);
}

void AppRootNavigatorBackHandler::setTargets(design::ModalHost *modalHost, navigation::AppRouter *router)
{
    m_modalHost = modalHost;
    m_router = router;
}

void AppRootNavigatorBackHandler::handleBack()
{
    // An open modal takes the action alone, so the page beneath it neither sees the action nor
    // gets popped.
    if (m_modalHost && m_modalHost->count() > 0) {
        m_modalHost->handleBack();
        return;
    }
    // The page on top may take the action instead of being popped.
    for (auto *navigator : window()->findChildren<navigation::NavigatorView *>()) {
        // The window may hold navigators of other routers; their pages must not take this action.
        if (navigator->router() != m_router)
            continue;
        if (navigation::Page *page = navigator->currentPage(); page && page->takeBackAction())
            return;
    }
    if (m_router && m_router->canPop()) {
        m_router->pop();
        return;
    }
    async::fireAndForget(m_moveToBackground(), "app_back");
}

bool AppRootNavigatorBackHandler::concernsThisWindow(QObject *watched) const
{
    // Qt hands input to the QWindow before the widget. The cast gives null for the QWindow, so one
    // press is not handled twice.
    auto *widget = qobject_cast<QWidget *>(watched);
    return widget && widget->window() == window();
}

bool AppRootNavigatorBackHandler::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::KeyPress: {
        auto *key = static_cast<QKeyEvent *>(event);
        const bool back = (key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier)
                          || (key->key() == Qt::Key_Left && key->modifiers() == Qt::AltModifier)
                          || key->key() == Qt::Key_Back;
        if (back && concernsThisWindow(watched)) {
            // Holding Escape goes back once: the first press acts, and its repeats are swallowed
            // so that they do not reach the focused widget.
            if (!key->isAutoRepeat())
                handleBack();
            return true;
        }
        break;
    }
    case QEvent::MouseButtonPress: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() == Qt::BackButton && concernsThisWindow(watched)) {
            handleBack();
            return true;
        }
        break;
    }
    default:
        break;
    }
    return RootLayer::eventFilter(watched, event);
}

AppFirstLaunchPermissionsLayer::AppFirstLaunchPermissionsLayer(state::ProviderContainer &container, QWidget *parent)
    : RootLayer(parent)
    , m_container(container)
{
}

void AppFirstLaunchPermissionsLayer::showEvent(QShowEvent *event)
{
    RootLayer::showEvent(event);
    // The exchange returns the old value: false on the first show, true on later ones, so hiding
    // and showing again starts nothing.
    if (std::exchange(m_started, true))
        return;
    // After the first frame: the event loop's next turn.
    kit::defer(this, [this] { async::fireAndForget(markFirstLaunchHandled(), "app_first_launch"); });
}

QCoro::Task<> AppFirstLaunchPermissionsLayer::markFirstLaunchHandled()
{
    const auto self = navigation::ownerGuard(this);
    state::ProviderContainer &container = m_container;
    // Runs on every way out, including an early return or an exception, so the signal means that
    // the attempt has ended, not that the flag was written.
    auto finished = qScopeGuard([self] {
        if (self)
            Q_EMIT self->firstLaunchHandled();
    });
    const auto preferences = co_await container.future(storage::platformPreferencesProvider);
    if (!self)
        co_return;
    const QString key(storage::PreferenceKeys::kFirstLaunchHandled);
    if (preferences->getBool(key) == true)
        co_return;
    co_await preferences->setBool(key, true);
}

AppOverlayReturnObserver::AppOverlayReturnObserver(QWidget *parent, ReturnHook onReturn)
    : RootLayer(parent)
    , m_onReturn(onReturn ? std::move(onReturn) : ReturnHook(appOverlayReturnToForeground))
{
    // Fires on each change to the active state, whatever came before it. Using this layer as
    // context ends the connection when the layer goes.
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive)
            async::fireAndForget(m_onReturn(), "app_overlay_return");
    });
}

} // namespace velmora::app
