/*
 * Binds two page names to factories. Each call of a factory makes a new page on the container it
 * is given, ignores the route match and returns the page without a parent, so the receiver must
 * own it.
 */
#include "features/auth/pages/auth_pages.h"

#include "features/auth/pages/login_page.h"
#include "features/auth/pages/register_page.h"

#include "core/navigation/page_registry.h"

namespace velmora::auth {

void registerAuthPages(navigation::PageRegistry &registry)
{
    registry.add(QStringLiteral("login"), [](const navigation::RouteMatch &, state::ProviderContainer &container) {
        return new LoginPage(container);
    });
    registry.add(QStringLiteral("register"), [](const navigation::RouteMatch &, state::ProviderContainer &container) {
        return new RegisterPage(container);
    });
}

} // namespace velmora::auth
