/*
 * Turns text into a checked URL and passes it to the platform's opener, reporting each outcome as
 * a bool. The map function builds a search URL and goes through the same launch path, so it gets
 * the same check and the same error handling.
 */
#include "features/im/screens/im_external_links.h"

#include "features/im/content/media_links.h"

#include "core/env/app_env.h"
#include "core/log/log.h"
#include "core/platform/platform_providers.h"
#include "core/platform/url_opening_plugin.h"

#include <exception>

namespace velmora::im {

QCoro::Task<bool> imLaunchExternalUrl(state::ProviderContainer &container, QString text)
{
    const std::optional<QUrl> url = imExternalUrlToOpen(text);
    if (!url) {
        // The log gives only the reason, not the refused text.
        log::write(u"im_links", u"refused", {{QStringLiteral("reason"), QStringLiteral("not a web URL")}});
        co_return false;
    }
    platform::UrlOpeningPlugin *opener = container.read(platform::urlOpeningPluginProvider);
    if (!opener)
        co_return false;
    // Both awaits sit inside the try, because a failure in either task is rethrown at its
    // co_await; it is logged and becomes false.
    try {
        auto asking = opener->canOpen(*url);
        if (!co_await std::move(asking))
            co_return false;
        auto opening = opener->open(*url);
        const bool opened = co_await std::move(opening);
        co_return opened;
    } catch (const std::exception &failure) {
        log::write(u"im_links", u"open_failed", {{QStringLiteral("error"), QString::fromUtf8(failure.what())}});
        co_return false;
    }
}

QCoro::Task<bool> imOpenLatLngOnMaps(state::ProviderContainer &container, double lat, double lng)
{
    auto opening = imLaunchExternalUrl(container, imMapSearchUrl(lat, lng, env::mapSearchHost()));
    const bool opened = co_await std::move(opening);
    co_return opened;
}

} // namespace velmora::im
