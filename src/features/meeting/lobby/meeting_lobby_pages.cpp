/*
 * Binds each lobby page's name to a factory that builds it on demand. Three pages need only the
 * container. The other three read their typed arguments from the route match and yield null when
 * these are absent or of another type, so none of them is ever built without its arguments.
 */
#include "features/meeting/lobby/meeting_lobby_pages.h"

#include "features/meeting/lobby/meeting_ended_page.h"
#include "features/meeting/lobby/meeting_history_page.h"
#include "features/meeting/lobby/meeting_hub_page.h"
#include "features/meeting/lobby/meeting_invite_landing_page.h"
#include "features/meeting/lobby/meeting_prejoin_page.h"
#include "features/meeting/lobby/meeting_schedule_page.h"

#include "core/navigation/page_registry.h"

namespace velmora::meeting {

void registerMeetingLobbyPages(navigation::PageRegistry &registry)
{
    // The hub, the schedule and the history take no arguments, so their factories ignore the route
    // match.
    registry.add(QStringLiteral("meetingHub"), [](const navigation::RouteMatch &, state::ProviderContainer &container) {
        return new MeetingHubPage(container);
    });
    registry.add(QStringLiteral("meetingSchedule"),
                 [](const navigation::RouteMatch &, state::ProviderContainer &container) {
                     return new MeetingSchedulePage(container);
                 });
    registry.add(QStringLiteral("meetingHistory"),
                 [](const navigation::RouteMatch &, state::ProviderContainer &container) {
                     return new MeetingHistoryPage(container);
                 });
    registry.add(QStringLiteral("meetingInviteLanding"),
                 [](const navigation::RouteMatch &match, state::ProviderContainer &container) -> navigation::Page * {
                     const auto *args = std::any_cast<MeetingInviteLandingRouteArgs>(&match.args);
                     // The arguments are copied into the page, which therefore does not depend on
                     // how long the route match lives. A null result means that no page could be
                     // built.
                     return args ? new MeetingInviteLandingPage(container, *args) : nullptr;
                 });
    // any_cast matches the exact type: invite landing arguments sent to this name give null, not a
    // partly filled page.
    registry.add(QStringLiteral("meetingPrejoin"),
                 [](const navigation::RouteMatch &match, state::ProviderContainer &container) -> navigation::Page * {
                     const auto *args = std::any_cast<MeetingPrejoinRouteArgs>(&match.args);
                     return args ? new MeetingPrejoinPage(container, *args) : nullptr;
                 });
    registry.add(QStringLiteral("meetingEnded"),
                 [](const navigation::RouteMatch &match, state::ProviderContainer &container) -> navigation::Page * {
                     const auto *args = std::any_cast<MeetingEndedRouteArgs>(&match.args);
                     return args ? new MeetingEndedPage(container, *args) : nullptr;
                 });
}

} // namespace velmora::meeting
