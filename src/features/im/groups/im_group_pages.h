#pragma once

namespace velmora::navigation {
class PageRegistry;
}

namespace velmora::im {

// Registers the group pages: "imGroupJoin", "imGroupManage", "imGroupBulkFriend", "imGroupAlbum",
// "imGroupAnnouncement" and "imGroupFolder".
void registerImGroupPages(navigation::PageRegistry &registry);

} // namespace velmora::im
