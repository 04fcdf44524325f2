#pragma once

#include "windows/embedding.h"

#include <string>
#include <vector>

namespace velmora::host::win32 {

// Registers the nine plug-ins with `engine` in the host's order (core/plugin_order.h): for each, the
// engine's registrar for its name goes to that plug-in library's registration function.
void RegisterHostPlugins(Engine &engine);

// The registration names in the order RegisterHostPlugins asked the engine for registrars (for tests).
const std::vector<std::string> &RegisteredPluginNames();

} // namespace velmora::host::win32
