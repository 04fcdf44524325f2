/*
 * Maps route names to page factories for the group screens. When a route is opened, the matching
 * lambda reads the typed arguments carried by the RouteMatch and constructs the page with the
 * container passed in. Nothing is built at registration. The string names and argument types form
 * a contract with the code that navigates: a route must be opened with the argument type its
 * factory asks for.
 */
#include "features/im/groups/im_group_pages.h"

#include "features/im/groups/im_group_album_page.h"
#include "features/im/groups/im_group_announcement_page.h"
#include "features/im/groups/im_group_bulk_friend_page.h"
#include "features/im/groups/im_group_folder_page.h"
#include "features/im/groups/im_group_join_landing_page.h"
#include "features/im/groups/im_group_manage_page.h"

#include "core/navigation/page_registry.h"
#include "core/navigation/route_args/im_route_args.h"

namespace velmora::im {

// The lambdas capture nothing, so they hold no reference to `registry` or to this call. Each
// returns a new page without setting a parent here, leaving ownership to whoever invokes the
// factory.
void registerImGroupPages(navigation::PageRegistry &registry)
{
    // Joining has its own argument type because the landing page also needs the inviter's user id.
    registry.add(QStringLiteral("imGroupJoin"), [](const navigation::RouteMatch &match, state::ProviderContainer &container) {
        const auto &args = navigation::routeArgs<ImGroupJoinRouteArgs>(match);
        return new ImGroupJoinLandingPage(container, args.conversationId, args.inviterUserId);
    });
    registry.add(QStringLiteral("imGroupManage"), [](const navigation::RouteMatch &match, state::ProviderContainer &container) {
        const auto &args = navigation::routeArgs<ImGroupRouteArgs>(match);
        return new ImGroupManagePage(container, args.conversationId, args.title);
    });
    registry.add(QStringLiteral("imGroupBulkFriend"), [](const navigation::RouteMatch &match, state::ProviderContainer &container) {
        const auto &args = navigation::routeArgs<ImGroupRouteArgs>(match);
        return new ImGroupBulkFriendPage(container, args.conversationId, args.title);
    });
    // This page is given only the conversation id, with no title.
    registry.add(QStringLiteral("imGroupAnnouncement"), [](const navigation::RouteMatch &match, state::ProviderContainer &container) {
        return new ImGroupAnnouncementPage(container, navigation::routeArgs<ImGroupAnnouncementRouteArgs>(match).conversationId);
    });
    registry.add(QStringLiteral("imGroupFolder"), [](const navigation::RouteMatch &match, state::ProviderContainer &container) {
        const auto &args = navigation::routeArgs<ImGroupRouteArgs>(match);
        return new ImGroupFolderPage(container, args.conversationId, args.title);
    });
    registry.add(QStringLiteral("imGroupAlbum"), [](const navigation::RouteMatch &match, state::ProviderContainer &container) {
        const auto &args = navigation::routeArgs<ImGroupRouteArgs>(match);
        return new ImGroupAlbumPage(container, args.conversationId, args.title);
    });
}

} // namespace velmora::im
