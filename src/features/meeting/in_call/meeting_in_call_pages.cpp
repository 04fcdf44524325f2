/*
 * Registers the builder that turns a "meetingInCall" route match into the running meeting's page.
 */
#include "features/meeting/in_call/meeting_in_call_pages.h"

#include "features/meeting/in_call/meeting_in_call_page.h"

#include "core/navigation/page_registry.h"

namespace velmora::meeting {

void registerMeetingInCallPages(navigation::PageRegistry &registry)
{
    registry.add(QStringLiteral("meetingInCall"),
                 [](const navigation::RouteMatch &match, state::ProviderContainer &container) -> navigation::Page * {
                     // A missing value or one of another type gives null here, and then no page is
                     // built.
                     const auto *args = std::any_cast<MeetingInCallRouteArgs>(&match.args);
                     return args ? new MeetingInCallPage(container, *args) : nullptr;
                 });
}

} // namespace velmora::meeting
