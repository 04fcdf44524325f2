/*
 * Turns a move kind and a location into one navigation call, so the pages of the flow need not
 * deal with the router themselves.
 */
#include "features/workspace/contracts/contract_moves.h"

#include "core/navigation/app_router.h"
#include "core/navigation/navigator_view.h"
#include "screen_kit/push_location.h"

namespace velmora::workspace {

void moveContractFlow(QWidget *context, ContractMoveKind kind, const QString &location)
{
    navigation::AppRouter *router = navigation::NavigatorView::routerOf(context);
    if (!router)
        return;
    switch (kind) {
    case ContractMoveKind::push:
        // Push goes through the kit's helper, which takes the widget and not the router found
        // above; the other kinds call the router directly.
        kit::pushLocation(context, location);
        return;
    case ContractMoveKind::replace:
        router->pushReplacement(location);
        return;
    case ContractMoveKind::go:
        router->go(location);
        return;
    case ContractMoveKind::pop:
        router->pop();
        return;
    }
}

} // namespace velmora::workspace
