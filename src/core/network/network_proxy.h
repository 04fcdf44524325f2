#pragma once

#include "core/state/providers.h"

#include <QCoro/QCoroTask>
#include <QString>

namespace velmora::state {
class ProviderContainer;
}

namespace velmora::network {

// Counts saved proxy changes; the shared HTTP client is rebuilt whenever it changes.
extern const state::StateProvider<int> networkProxyReloadProvider;

// At start-up, before the first connection: loads the proxy preferences into ClientHttpProxyRuntime and
// makes its rule the process-wide proxy rule (installed when the network library opens, before its first
// connection). The rule is installed even when the preferences cannot be loaded (the environment then
// decides).
QCoro::Task<> initAppHttpProxyFromPrefs(state::ProviderContainer &container);

// Saves the proxy settings, applies them to new connections at once and rebuilds the shared client.
// With the manual proxy on, an address that cannot be used is refused before anything is stored:
// throws std::invalid_argument carrying the reason's text in the language asked for.
QCoro::Task<> saveClientProxySettings(state::ProviderContainer &container, QString address, bool bypassSystem,
                                      bool useCustom, bool chinese = true);

} // namespace velmora::network
