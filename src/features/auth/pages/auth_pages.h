#pragma once

namespace velmora::navigation {
class PageRegistry;
}

namespace velmora::auth {

// Registers the sign-in ("login") and registration ("register") pages.
void registerAuthPages(navigation::PageRegistry &registry);

} // namespace velmora::auth
