#pragma once

#include <future>

namespace velmora::design {

// Fills Qt's font database (fontconfig's configuration and caches, a few milliseconds) on a worker thread,
// so the first screen finds it ready. Only the database: Qt keeps font engines and FreeType faces per
// thread, so faces made here would not serve the GUI thread, and making them would hold the database's
// lock while the GUI thread waits for it. Qt's font database is thread-safe. The future's destructor waits
// for the work, so keep the future no longer than the application object. An invalid future when no
// thread could be started.
std::future<void> warmUpFontsInBackground();

} // namespace velmora::design
