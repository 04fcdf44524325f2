/*
 * Ties the page name "splash" to a factory that makes a new SplashPage, without a parent, on each
 * call.
 */
#include "features/splash/splash_pages.h"

#include "features/splash/splash_page.h"

#include "core/navigation/page_registry.h"

namespace velmora::splash {

void registerSplashPages(navigation::PageRegistry &registry)
{
    registry.add(QStringLiteral("splash"), [](const navigation::RouteMatch &, state::ProviderContainer &container) {
        return new SplashPage(container);
    });
}

} // namespace velmora::splash
