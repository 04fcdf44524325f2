#pragma once

#include "core/platform/plugin_names.h"
#include "core/platform/plugin_registry.h"
#include "core/platform/secure_storage_plugin.h"
#include "core/platform/webrtc_plugin.h"
#include "core/state/providers.h"

namespace velmora::platform {

// The registry of native services that the host handed to the module; the module entry sets it, tests
// set a registry of fakes.
inline const auto pluginRegistryProvider = state::StateProvider<PluginRegistry *>([](state::Ref) {
    return static_cast<PluginRegistry *>(nullptr);
});

// A registered service by name and interface, or nullptr when the host registered none.
template<typename Interface>
Interface *findPlugin(state::Ref ref, QLatin1StringView name)
{
    PluginRegistry *registry = ref.watch(pluginRegistryProvider);
    return registry ? registry->find<Interface>(QString(name)) : nullptr;
}

inline const auto secureStoragePluginProvider = state::Provider<SecureStoragePlugin *>([](state::Ref ref) {
    return findPlugin<SecureStoragePlugin>(ref, kSecureStoragePlugin);
});

inline const auto webRtcPluginProvider = state::Provider<WebRtcPlugin *>([](state::Ref ref) {
    return findPlugin<WebRtcPlugin>(ref, kWebRtcPlugin);
});

} // namespace velmora::platform
