#pragma once

namespace velmora::host {

// The host process on Qt: collects the entry arguments, registers the plug-ins, loads the module from
// data/ beside the executable, embeds its root view in the hidden main window, shows the window on the
// module's first frame and runs the event loop. Returns 1 when the module cannot be started (missing
// library, missing entry, no root view) and the event loop's result (0) after the window was closed.
int runHost(int argc, char **argv);

} // namespace velmora::host
