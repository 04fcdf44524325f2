#pragma once

namespace velmora::navigation {
class PageRegistry;
}

namespace velmora::splash {

// Registers the splash page ("splash").
void registerSplashPages(navigation::PageRegistry &registry);

} // namespace velmora::splash
