/*
 * Adds the messenger's home to a page registry as a factory that builds a new page from the given
 * container.
 */
#include "features/im/workspace/im_workspace_pages.h"

#include "features/im/workspace/im_workspace_page.h"

#include "core/navigation/page_registry.h"

namespace velmora::im {

void registerImWorkspacePages(navigation::PageRegistry &registry)
{
    registry.add(QStringLiteral("imWorkspace"), [](const navigation::RouteMatch &, state::ProviderContainer &container) {
        return new ImWorkspacePage(container);
    });
}

} // namespace velmora::im
