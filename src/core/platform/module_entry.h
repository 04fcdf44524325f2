#pragma once

// The one function that the host resolves in data/app.so. It receives the command-line arguments after
// the program path as UTF-8 strings and the registry of native services, and returns the module's root
// view (owned by the caller from then on), or nullptr when the module cannot start.

class QWidget;

namespace velmora::platform {
class PluginRegistry;

using ModuleEntryFunction = QWidget *(*)(int argc, const char *const *argv, PluginRegistry *registry);
inline constexpr const char kModuleEntrySymbol[] = "velmora_module_entry";
} // namespace velmora::platform
