#pragma once

#include "features/workspace/home/home_page.h"

namespace velmora::navigation {
class PageRegistry;
}

namespace velmora::workspace {

// Registers the home dashboard ("home"); `openMainPlace` opens the bottom navigation's places.
void registerHomePages(navigation::PageRegistry &registry, MainPlaceOpener openMainPlace);

} // namespace velmora::workspace
