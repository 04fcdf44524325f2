/*
 * Resolves the WebRTC plug-in through findPlugin(), with the ref the provider gets.
 */
#include "core/webrtc/webrtc_plugin.h"

#include "core/platform/platform_providers.h"

namespace velmora::platform {

const state::Provider<WebRtcPlugin *> webRtcPluginProvider(
    [](state::Ref ref) { return findPlugin<WebRtcPlugin>(ref, kWebRtcPlugin); });

} // namespace velmora::platform
