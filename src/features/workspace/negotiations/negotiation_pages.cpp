/*
 * Ties three route names to factories that each build a new page when called. The list page needs
 * just the container, while the room and the summary also take the id that negotiationIdOf() reads
 * from the match.
 */
#include "features/workspace/negotiations/negotiation_pages.h"

#include "core/navigation/page_registry.h"
#include "core/navigation/route_args/workspace_route_args.h"
#include "features/workspace/negotiations/negotiation_list_page.h"
#include "features/workspace/negotiations/negotiation_room_page.h"
#include "features/workspace/negotiations/negotiation_summary_page.h"

using namespace Qt::StringLiterals;

namespace velmora::workspace {
namespace {

QString negotiationIdOf(const navigation::RouteMatch &match)
{
    // The pointer form of any_cast gives null for a missing or different type instead of throwing,
    // so the page is then built with an empty id.
    const auto *args = std::any_cast<navigation::NegotiationRouteArgs>(&match.args);
    return args ? args->negotiationId : QString();
}

} // namespace

void registerNegotiationPages(navigation::PageRegistry &registry, meeting::MeetingStartOptionsOpener startOptions)
{
    registry.add(u"negotiations"_s, [](const navigation::RouteMatch &, state::ProviderContainer &container) {
        return new NegotiationListPage(container);
    });
    // The opener is captured by value because the factory is called after this function has
    // returned; every room gets its own copy.
    registry.add(u"negotiationRoom"_s, [startOptions](const navigation::RouteMatch &match,
                                                      state::ProviderContainer &container) {
        return new NegotiationRoomPage(container, negotiationIdOf(match), startOptions);
    });
    registry.add(u"negotiationSummary"_s, [](const navigation::RouteMatch &match, state::ProviderContainer &container) {
        return new NegotiationSummaryPage(container, negotiationIdOf(match));
    });
}

} // namespace velmora::workspace
