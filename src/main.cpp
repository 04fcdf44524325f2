// Entry of the application module (data/app.so).

#include "app/app_entry.h"
#include "core/platform/module_entry.h"
#include "core/state/provider_container.h"

#include <memory>

extern "C" Q_DECL_EXPORT QWidget *velmora_module_entry(int argc, const char *const *argv,
                                                      velmora::platform::PluginRegistry *registry)
{
    // The arguments are handed over by the host and not used by the module.
    Q_UNUSED(argc);
    Q_UNUSED(argv);
    // The root view runs the entry sequence (cloud platform, proxy rule, root view) and tells the host
    // when its first frame is ready.
    return new velmora::app::AppEntryView(std::make_unique<velmora::state::ProviderContainer>(), registry);
}

// Checked at compile time: the exported function has the type the host resolves.
static_assert(std::is_same_v<decltype(&velmora_module_entry), velmora::platform::ModuleEntryFunction>);
