/*
 * Fills the registry with one builder per route name. Registering constructs no page; a builder
 * makes a new one each time it is called. Pages that need nothing but the container share the
 * plainPage() template, while the evidence detail page has its own builder because it also takes
 * an ID from the route's arguments.
 */
#include "features/workspace/side_pages.h"

#include "core/navigation/page_registry.h"
#include "core/navigation/route_args/workspace_route_args.h"
#include "features/workspace/customers/customer_management_page.h"
#include "features/workspace/devices/device_management_page.h"
#include "features/workspace/evidence/evidence_detail_page.h"
#include "features/workspace/evidence/evidence_hub_page.h"
#include "features/workspace/evidence/evidence_records_page.h"
#include "features/workspace/help/help_center_page.h"
#include "features/workspace/identity/identity_page.h"
#include "features/workspace/matching/matching_pages.h"
#include "features/workspace/messages/message_center_page.h"
#include "features/workspace/support/online_support_page.h"

using namespace Qt::StringLiterals;

namespace velmora::workspace {
namespace {

// PageType must be constructible from the container alone, so any further constructor parameter
// needs a default value. The page is returned without a parent.
template<typename PageType>
navigation::PageRegistry::Builder plainPage()
{
    return [](const navigation::RouteMatch &, state::ProviderContainer &container) { return new PageType(container); };
}

} // namespace

void registerSidePages(navigation::PageRegistry &registry)
{
    registry.add(u"matching"_s, plainPage<MatchingPage>());
    registry.add(u"messages"_s, plainPage<MessageCenterPage>());
    registry.add(u"resources"_s, plainPage<ResourceMatchingPage>());
    registry.add(u"support"_s, plainPage<OnlineSupportPage>());
    registry.add(u"help"_s, plainPage<HelpCenterPage>());
    registry.add(u"identity"_s, plainPage<IdentityPage>());
    registry.add(u"customers"_s, plainPage<CustomerManagementPage>());
    registry.add(u"devices"_s, plainPage<DeviceManagementPage>());
    registry.add(u"evidence"_s, plainPage<EvidenceHubPage>());
    registry.add(u"evidenceRecords"_s, plainPage<EvidenceRecordsPage>());
    registry.add(u"evidenceDetail"_s, [](const navigation::RouteMatch &match, state::ProviderContainer &container) {
        // Null when the route carries no arguments or arguments of another type; the page is then
        // built with an empty evidence ID.
        const auto *args = std::any_cast<navigation::EvidenceDetailRouteArgs>(&match.args);
        return new EvidenceDetailPage(container, args ? args->evidenceId : QString());
    });
}

} // namespace velmora::workspace
