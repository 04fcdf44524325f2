#pragma once

namespace velmora::navigation {
class PageRegistry;
}

namespace velmora::im {

// Registers the group pages that stand outside a chat: "imGroupJoin".
void registerImGroupPages(navigation::PageRegistry &registry);

} // namespace velmora::im
