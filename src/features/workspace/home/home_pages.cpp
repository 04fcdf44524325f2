/*
 * Adds a "home" entry to the page registry whose factory builds a new HomePage from the provider
 * container and the captured navigation callback.
 */
#include "features/workspace/home/home_pages.h"

#include "core/navigation/page_registry.h"

namespace velmora::workspace {

void registerHomePages(navigation::PageRegistry &registry, MainPlaceOpener openMainPlace)
{
    // The factory keeps its own copy of the callback, because the parameter is gone once
    // registration returns.
    registry.add(QStringLiteral("home"),
                 [openMainPlace](const navigation::RouteMatch &, state::ProviderContainer &container) {
                     return new HomePage(container, openMainPlace);
                 });
}

} // namespace velmora::workspace
