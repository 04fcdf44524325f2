#pragma once

#include "features/meeting/application/meeting_start_options.h"

namespace velmora::navigation {
class PageRegistry;
}

namespace velmora::workspace {

// Registers the negotiation list, the session summary and the negotiation room, whose meeting start asks
// through `startOptions`.
void registerNegotiationPages(navigation::PageRegistry &registry, meeting::MeetingStartOptionsOpener startOptions);

} // namespace velmora::workspace
