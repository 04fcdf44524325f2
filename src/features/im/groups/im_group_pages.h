#pragma once

namespace velmora::navigation {
class PageRegistry;
}

namespace velmora::im {

// Registers the group pages: "imGroupJoin" and "imGroupManage".
void registerImGroupPages(navigation::PageRegistry &registry);

} // namespace velmora::im
