/*
 * Ties two page names to functions that build a new page on each call. The route match is ignored,
 * and the pages have no parent, so whoever calls the function takes ownership.
 */
#include "features/im/qr/im_qr_pages.h"

#include "features/im/qr/im_my_qr_code_page.h"
#include "features/im/qr/im_qr_scan_page.h"

#include "core/navigation/page_registry.h"

namespace velmora::im {

void registerImQrPages(navigation::PageRegistry &registry)
{
    registry.add(QStringLiteral("imMyQr"), [](const navigation::RouteMatch &, state::ProviderContainer &container) {
        return new ImMyQrCodePage(container);
    });
    registry.add(QStringLiteral("imQrScan"), [](const navigation::RouteMatch &, state::ProviderContainer &container) {
        return new ImQrScanPage(container);
    });
}

} // namespace velmora::im
