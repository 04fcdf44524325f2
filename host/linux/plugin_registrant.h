#pragma once

class QObject;

namespace velmora::platform {
class PluginRegistry;
}

namespace velmora::host {

// Creates the nine native services, owned by `owner`, and adds them to `registry` in the host's
// registration order (core/plugin_order.h).
void registerHostPlugins(platform::PluginRegistry &registry, QObject *owner);

} // namespace velmora::host
