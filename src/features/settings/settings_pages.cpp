/*
 * Ties three route names to factories, each of which creates a new page without a parent when it
 * is called and passes on the container it receives.
 */
#include "features/settings/settings_pages.h"

#include "features/settings/legal_document_page.h"
#include "features/settings/network_proxy_settings_page.h"
#include "features/settings/settings_hub_page.h"

#include "core/navigation/page_registry.h"
#include "core/navigation/route_args/workspace_route_args.h"

namespace velmora::settings {

void registerSettingsPages(navigation::PageRegistry &registry)
{
    registry.add(QStringLiteral("settings"), [](const navigation::RouteMatch &, state::ProviderContainer &container) {
        return new SettingsHubPage(container);
    });
    registry.add(QStringLiteral("settingsLegalDoc"),
                 [](const navigation::RouteMatch &match, state::ProviderContainer &container) {
                     // The pointer form of any_cast gives null instead of throwing when the route
                     // carries no arguments of this type. The document type then comes from the
                     // path parameter, so both ways of opening the page work.
                     const auto *args = std::any_cast<navigation::LegalDocumentRouteArgs>(&match.args);
                     return new LegalDocumentPage(container, args ? args->type : match.pathParam(QStringLiteral("type")));
                 });
    registry.add(QStringLiteral("settingsNetworkProxy"),
                 [](const navigation::RouteMatch &, state::ProviderContainer &container) {
                     return new NetworkProxySettingsPage(container);
                 });
}

} // namespace velmora::settings
