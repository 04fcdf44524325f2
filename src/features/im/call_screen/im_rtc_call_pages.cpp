/*
 * Registers the builder that turns a matched "imRtcCall" route into a call page.
 */
#include "features/im/call_screen/im_rtc_call_pages.h"

#include "features/im/call_screen/im_rtc_call_page.h"

#include "core/navigation/page_registry.h"

namespace velmora::im {

void registerImRtcCallPages(navigation::PageRegistry &registry)
{
    registry.add(QStringLiteral("imRtcCall"),
                 [](const navigation::RouteMatch &match, state::ProviderContainer &container) -> navigation::Page * {
                     // The pointer form of any_cast gives null for missing or foreign arguments
                     // instead of throwing, and then no page is built.
                     const auto *args = std::any_cast<ImRtcCallRouteArgs>(&match.args);
                     if (!args)
                         return nullptr;
                     return new ImRtcCallPage(container, *args);
                 });
}

} // namespace velmora::im
