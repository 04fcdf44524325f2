/*
 * Starts the push as fire-and-forget work on the router found above the widget; with no router
 * there, the call does nothing.
 */
#include "screen_kit/push_location.h"

#include "core/async/fire_and_forget.h"
#include "core/navigation/app_router.h"
#include "core/navigation/navigator_view.h"

namespace velmora::kit {

void pushLocation(QWidget *context, const QString &location, std::any extra)
{
    if (navigation::AppRouter *router = navigation::NavigatorView::routerOf(context))
        async::fireAndForget(router->push(location, std::move(extra)), "screen_kit");
}

} // namespace velmora::kit
