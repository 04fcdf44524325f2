#pragma once

#include <future>

namespace velmora::design {

// Fills Qt's font database (fontconfig's configuration and caches) and finds the faces of the design
// system's text on a worker thread: a few milliseconds that the first screen would otherwise spend.
// Qt's font database is thread-safe. The future's destructor waits for the work, so keep the future no
// longer than the application object. An invalid future when no thread could be started.
std::future<void> warmUpFontsInBackground();

} // namespace velmora::design
