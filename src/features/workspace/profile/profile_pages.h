#pragma once

namespace velmora::navigation {
class PageRegistry;
}

namespace velmora::workspace {

// Registers the signed-in user's own page, "profile".
void registerProfilePages(navigation::PageRegistry &registry);

} // namespace velmora::workspace
