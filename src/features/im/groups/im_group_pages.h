#pragma once

namespace velmora::navigation {
class PageRegistry;
}

namespace velmora::im {

// Registers the group pages: "imGroupJoin", "imGroupManage" and "imGroupBulkFriend".
void registerImGroupPages(navigation::PageRegistry &registry);

} // namespace velmora::im
