/*
 * Gives the settings screens a common scroll area and two ways to navigate that start from a
 * widget, so callers need not hold a navigator or router themselves.
 */
#include "features/settings/settings_page_parts.h"

#include "core/async/fire_and_forget.h"
#include "core/navigation/app_router.h"
#include "core/navigation/navigator.h"
#include "core/navigation/navigator_view.h"
#include "screen_kit/scroll_body.h"

#include <QScrollArea>

namespace velmora::settings {

QScrollArea *makeTransparentScrollArea(QWidget *content)
{
    QScrollArea *scroll = kit::scrollBody(content);
    scroll->setFocusPolicy(Qt::ClickFocus); // no Tab stop of its own: Tab goes from control to control
    return scroll;
}

void goToLocation(QWidget *context, const QString &location)
{
    // Without a navigator for this widget the call has no effect.
    if (navigation::Navigator *navigator = navigation::Navigator::of(context))
        navigator->go(location);
}

void pushLocation(QWidget *context, const QString &location)
{
    // The push is started but not awaited, so the caller continues at once.
    if (navigation::AppRouter *router = navigation::NavigatorView::routerOf(context))
        async::fireAndForget(router->push(location), "settings");
}

} // namespace velmora::settings
