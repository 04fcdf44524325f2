#pragma once

namespace velmora::navigation {
class PageRegistry;
}

namespace velmora::meeting {

// "/meeting", "/meeting/schedule", "/meeting/history", "/meeting/invite" and "/meeting/ended".
void registerMeetingLobbyPages(navigation::PageRegistry &registry);

} // namespace velmora::meeting
