/*
 * Ties the route name "profile" to a builder that returns a new ProfilePage on each call and
 * ignores the route match.
 */
#include "features/workspace/profile/profile_pages.h"

#include "features/workspace/profile/profile_page.h"

#include "core/navigation/page_registry.h"

namespace velmora::workspace {

void registerProfilePages(navigation::PageRegistry &registry)
{
    registry.add(QStringLiteral("profile"), [](const navigation::RouteMatch &, state::ProviderContainer &container) {
        return new ProfilePage(container);
    });
}

} // namespace velmora::workspace
