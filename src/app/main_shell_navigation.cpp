/*
 * Keeps a main area from lying on top of itself in two places: push() compares the wanted path
 * with the router's current one beforehand, and the observer compares route names after a push it
 * is told of. The second check therefore also covers pushes that did not go through push().
 */
#include "app/main_shell_navigation.h"

#include "app/app_routes.h"
#include "core/async/fire_and_forget.h"
#include "core/navigation/navigator_view.h"
#include "core/navigation/page.h"
#include "screen_kit/deferral.h"

#include <QPointer>

#include <algorithm>

namespace velmora::app {
namespace {

// The nearest enclosing page decides, so a widget on a closed page counts as gone even while it
// still exists. A widget under no page counts as mounted.
bool isMounted(QWidget *context)
{
    if (!context)
        return false;
    for (QWidget *w = context; w; w = w->parentWidget()) {
        if (auto *page = qobject_cast<navigation::Page *>(w))
            return page->isOpen();
    }
    return true;
}

bool isMainTab(const QString &routeName)
{
    return std::any_of(kMainTabRouteNames.begin(), kMainTabRouteNames.end(),
                       [&routeName](QLatin1StringView name) { return routeName == name; });
}

} // namespace

void MainShellNavigation::push(QWidget *context, const QString &location)
{
    if (!isMounted(context))
        return;
    navigation::AppRouter *router = navigation::NavigatorView::routerOf(context);
    if (!router)
        return;
    const QString target = location.isEmpty() ? QStringLiteral("/") : location;
    const QString current = router->currentPath();
    if (current == target || (target == QLatin1StringView("/") && (current == target || current.isEmpty())))
        return;
    async::fireAndForget(router->push(target), "main_shell_navigation");
}

MainShellDuplicateRouteObserver &MainShellDuplicateRouteObserver::instance()
{
    static MainShellDuplicateRouteObserver observer;
    return observer;
}

void MainShellDuplicateRouteObserver::didPush(navigation::AppRouter &router, const navigation::RouteEntry &route,
                                              const navigation::RouteEntry *previous)
{
    if (!previous || route.name().isEmpty() || previous->name().isEmpty())
        return;
    if (route.name() != previous->name() || !isMainTab(route.name()))
        return;
    // The pop waits a turn so that it does not change the stack while the router is still
    // reporting the push. With the router as owner, the captured reference is never used after its
    // destruction.
    kit::defer(&router, [&router] {
        if (router.canPop())
            router.pop();
    });
}

} // namespace velmora::app
