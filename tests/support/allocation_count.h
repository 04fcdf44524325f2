#pragma once

#include <cstddef>
#include <vector>

namespace velmora::testing {

// Counts the heap blocks of at least `atLeast` bytes that the process allocates, on any thread, while it
// exists (malloc, calloc and realloc, which operator new, QImage and libwebrtc use). It works by defining
// those functions in the test program in front of the C library's, which they call; a program links that
// only by using this class. One count at a time.
class AllocationCount
{
public:
    // False under AddressSanitizer, which defines the allocation functions itself.
    static bool available();

    explicit AllocationCount(std::size_t atLeast);
    ~AllocationCount();
    AllocationCount(const AllocationCount &) = delete;
    AllocationCount &operator=(const AllocationCount &) = delete;

    std::size_t allocations() const;
    // The sizes of the first blocks counted (up to 16), for a failure's message.
    std::vector<std::size_t> firstSizes() const;
};

} // namespace velmora::testing
