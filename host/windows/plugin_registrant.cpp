#include "windows/plugin_registrant.h"

#include "core/plugin_order.h"

namespace velmora::host::win32 {

namespace {

std::vector<std::string> g_registeredNames;

// The plug-in libraries' registration functions. This build carries no plug-in libraries (they are the
// toolkit's, outside it), so each registration only keeps the registrar it was handed.
void registerPlugin(std::string_view name, PluginRegistrar *registrar)
{
    (void)registrar;
    g_registeredNames.emplace_back(name);
}

} // namespace

void RegisterHostPlugins(Engine &engine)
{
    g_registeredNames.clear();
    for (std::string_view name : kHostPluginOrder)
        registerPlugin(name, engine.registrarForPlugin(name));
}

const std::vector<std::string> &RegisteredPluginNames()
{
    return g_registeredNames;
}

} // namespace velmora::host::win32
