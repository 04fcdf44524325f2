#pragma once

namespace velmora::navigation {
class PageRegistry;
}

namespace velmora::meeting {

// "/meeting/room/:roomId" (the route hands its page a MeetingInCallRouteArgs, from the extra or the address).
void registerMeetingInCallPages(navigation::PageRegistry &registry);

} // namespace velmora::meeting
