#pragma once

namespace velmora::navigation {
class PageRegistry;
}

namespace velmora::workspace {

// Registers the negotiation list, the session summary and the negotiation room.
void registerNegotiationPages(navigation::PageRegistry &registry);

} // namespace velmora::workspace
