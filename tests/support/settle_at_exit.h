#pragma once

namespace velmora::testing {

// Before a test program or a test's client process returns from main: file and preferences writes
// still under way finish, and what is left queued (deleteLater, queued calls, coroutines resumed by
// those writes) runs, so that the sanitizer build's leak check at exit reports only what nothing would
// ever free. Says on standard error when writes were still under way after five seconds.
void settleWorkAtExit();

} // namespace velmora::testing
