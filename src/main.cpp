// Entry of the application module (data/app.so).

#include "app/root_view.h"
#include "core/platform/module_entry.h"

extern "C" Q_DECL_EXPORT QWidget *velmora_module_entry(int argc, const char *const *argv,
                                                      velmora::platform::PluginRegistry *registry)
{
    // The arguments are handed over by the host and not used by the module.
    Q_UNUSED(argc);
    Q_UNUSED(argv);
    return new velmora::app::RootView(registry);
}

// Checked at compile time: the exported function has the type the host resolves.
static_assert(std::is_same_v<decltype(&velmora_module_entry), velmora::platform::ModuleEntryFunction>);
