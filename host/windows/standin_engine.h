#pragma once

// A stand-in for the UI toolkit's engine and the application module on Windows, where this build has
// neither: a child view window that paints a plain background and reports its first frame after its
// first paint. Used by velmorax.exe of the cross-build and by the Win32 test.

#include "windows/embedding.h"

namespace velmora::host::win32 {

struct StandinOptions
{
    bool failEngine = false; // make no engine, as when the module cannot be loaded
    bool failView = false;   // make no view
};

ViewControllerFactory standinViewControllerFactory(StandinOptions options = {});

} // namespace velmora::host::win32
