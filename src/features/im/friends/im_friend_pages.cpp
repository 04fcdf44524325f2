/*
 * Connects four route names to factories that build the friend pages. Nothing is constructed at
 * registration: each factory runs later with the matched route and a container, and takes the
 * typed arguments its page needs out of the match.
 */
#include "features/im/friends/im_friend_pages.h"

#include "features/im/friends/im_blocked_users_page.h"
#include "features/im/friends/im_friend_add_landing_page.h"
#include "features/im/friends/im_friend_detail_page.h"
#include "features/im/friends/im_friend_requests_page.h"

#include "core/navigation/page_registry.h"
#include "core/navigation/route_args/im_route_args.h"

namespace velmora::im {

void registerImFriendPages(navigation::PageRegistry &registry)
{
    using navigation::RouteMatch;
    registry.add(QStringLiteral("imFriendRequestsHub"), [](const RouteMatch &, state::ProviderContainer &container) {
        return new ImFriendRequestsHubPage(container);
    });
    registry.add(QStringLiteral("imBlockedUsers"), [](const RouteMatch &, state::ProviderContainer &container) {
        return new ImBlockedUsersPage(container);
    });
    // The login id comes out of the match through the argument type named here, which has to fit
    // this route; the two factories above read no arguments and ignore the match.
    registry.add(QStringLiteral("imFriendAddLanding"), [](const RouteMatch &match, state::ProviderContainer &container) {
        return new ImFriendAddLandingPage(container, navigation::routeArgs<ImFriendAddLandingRouteArgs>(match).loginId);
    });
    registry.add(QStringLiteral("imFriendDetail"), [](const RouteMatch &match, state::ProviderContainer &container) {
        return new ImFriendDetailPage(container, navigation::routeArgs<ImFriendDetailRouteArgs>(match).userId);
    });
}

} // namespace velmora::im
