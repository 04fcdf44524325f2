#pragma once

namespace velmora::navigation {
class PageRegistry;
}

namespace velmora::im {

// Registers the friend pages: "imFriendRequestsHub", "imBlockedUsers", "imFriendAddLanding" and
// "imFriendDetail".
void registerImFriendPages(navigation::PageRegistry &registry);

} // namespace velmora::im
