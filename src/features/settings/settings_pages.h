#pragma once

namespace velmora::navigation {
class PageRegistry;
}

namespace velmora::settings {

// Registers the settings hub ("settings"), the legal documents ("settingsLegalDoc") and the proxy
// settings ("settingsNetworkProxy").
void registerSettingsPages(navigation::PageRegistry &registry);

} // namespace velmora::settings
