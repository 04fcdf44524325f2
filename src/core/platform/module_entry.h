#pragma once

// The one function that the host resolves in data/app.so. It receives the command-line arguments after
// the program path as UTF-8 strings and the registry of native services, and returns the module's root
// view (owned by the caller from then on), or nullptr when the module cannot start.
//
// First frame: the host embeds the root view in its main window while that window is still hidden, and
// shows the window once the root view is ready to draw its first screen. A root view says so by emitting
// a signal with the signature kFirstFrameReadySignal, declared in its own class (no arguments; emitted
// once, on the GUI thread, after the entry has returned). The host finds the signal by name, so the
// module needs no host header for it. A root view that declares no such signal is taken as ready at once:
// the host shows the window on the next turn of the event loop, after the work that the entry queued.

class QWidget;

namespace velmora::platform {
class PluginRegistry;

using ModuleEntryFunction = QWidget *(*)(int argc, const char *const *argv, PluginRegistry *registry);
inline constexpr const char kModuleEntrySymbol[] = "velmora_module_entry";
inline constexpr const char kFirstFrameReadySignal[] = "firstFrameReady()";
} // namespace velmora::platform
