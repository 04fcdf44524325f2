/*
 * Defines malloc, calloc and realloc so that each reports its size to note() and then forwards to
 * the C library. AllocationCount arms the count by setting a threshold and disarms it by setting
 * zero. The state is shared by the whole process, so a second object would reset the first one's
 * count, and destroying either stops both.
 */
#include "support/allocation_count.h"

#include <algorithm>
#include <atomic>

// AddressSanitizer defines the allocation functions itself (GCC says so with __SANITIZE_ADDRESS__, Clang
// through __has_feature).
#if defined(__SANITIZE_ADDRESS__)
#define VELMORA_ALLOCATIONS_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VELMORA_ALLOCATIONS_SANITIZED 1
#endif
#endif

namespace velmora::testing {

namespace {

// 0 while nothing is counted.
std::atomic<std::size_t> g_atLeast{0};
std::atomic<std::size_t> g_allocations{0};
constexpr std::size_t kSizesKept = 16;
std::atomic<std::size_t> g_sizes[kSizesKept];

// This runs inside malloc, so it must not allocate, or it would call itself; hence the fixed
// array.
void note(std::size_t size)
{
    const std::size_t atLeast = g_atLeast.load(std::memory_order_relaxed);
    if (atLeast == 0 || size < atLeast)
        return;
    // Each thread gets an index of its own, so no two write the same slot; from index 16 on,
    // blocks are counted without their size.
    const std::size_t index = g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (index < kSizesKept)
        g_sizes[index].store(size, std::memory_order_relaxed);
}

} // namespace

#if defined(VELMORA_ALLOCATIONS_SANITIZED)
bool AllocationCount::available()
{
    return false;
}
#else
bool AllocationCount::available()
{
    return true;
}
#endif

AllocationCount::AllocationCount(std::size_t atLeast)
{
    g_allocations.store(0);
    // Zero means off, so it becomes 1. The threshold is set after the counter is cleared, or
    // blocks counted in between would be lost.
    g_atLeast.store(atLeast == 0 ? 1 : atLeast);
}

AllocationCount::~AllocationCount()
{
    g_atLeast.store(0);
}

std::size_t AllocationCount::allocations() const
{
    return g_allocations.load();
}

std::vector<std::size_t> AllocationCount::firstSizes() const
{
    std::vector<std::size_t> sizes;
    for (std::size_t i = 0; i < std::min(allocations(), kSizesKept); ++i)
        sizes.push_back(g_sizes[i].load());
    return sizes;
}

} // namespace velmora::testing

#if !defined(VELMORA_ALLOCATIONS_SANITIZED)
// The C library's own allocator, under the names it exports for this.
extern "C" {
void *__libc_malloc(std::size_t size);
void *__libc_calloc(std::size_t count, std::size_t size);
void *__libc_realloc(void *block, std::size_t size);

void *malloc(std::size_t size)
{
    velmora::testing::note(size);
    return __libc_malloc(size);
}

void *calloc(std::size_t count, std::size_t size)
{
    velmora::testing::note(count * size);
    return __libc_calloc(count, size);
}

void *realloc(void *block, std::size_t size)
{
    // A resize counts with its full new size, even if the block grows in place.
    velmora::testing::note(size);
    return __libc_realloc(block, size);
}
}
#endif
