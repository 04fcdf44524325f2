#pragma once

// Opening what a message points to outside the client, through the platform's URL-opening service.
// Only an http or https URL with a host is handed over: a peer's file:, smb: or custom-scheme link
// could run a program on some systems, so it is refused like a text that is no URL at all.

#include "core/state/provider_container.h"

#include <QCoro/QCoroTask>
#include <QString>

namespace velmora::im {

// True only when the trimmed text is a web URL, the service would open it and did. Never throws.
QCoro::Task<bool> imLaunchExternalUrl(state::ProviderContainer &container, QString text);

// The web map search page for a point (imMapSearchUrl on the build's map host), opened as above.
QCoro::Task<bool> imOpenLatLngOnMaps(state::ProviderContainer &container, double lat, double lng);

} // namespace velmora::im
