#pragma once

namespace velmora::navigation {
class PageRegistry;
}

namespace velmora::im {

// Registers the IM workspace ("imWorkspace").
void registerImWorkspacePages(navigation::PageRegistry &registry);

} // namespace velmora::im
