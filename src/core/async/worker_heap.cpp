#include "core/async/worker_heap.h"

#include <mutex>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace velmora::async {

namespace {

// glibc gives each thread that allocates its own arena, and hands an arena's free top back to the kernel
// once it passes the trim threshold (128 KiB until a large block comes back). A worker builds results of
// megabytes (a room's 15,000 members) that the UI thread frees a moment later, so with the default the
// worker's arena shrinks after each result and the next one pays a page fault for every page: the members
// sheet of a large room opened in twice the time. An arena keeps up to this much free memory instead.
constexpr int kTrimThreshold = 32 * 1024 * 1024;

} // namespace

void keepWorkerHeapWarm()
{
#if defined(__GLIBC__)
    static std::once_flag once;
    std::call_once(once, [] { mallopt(M_TRIM_THRESHOLD, kTrimThreshold); });
#endif
}

} // namespace velmora::async
