/*
 * Counts heap allocations, and the bytes they request, while counting is switched on. It does this
 * by replacing malloc, calloc and realloc with wrappers that note each request and forward it to
 * glibc. start zeroes the shared totals and turns on the calling thread's flag. stop turns the
 * flag off, and the totals keep their values until the next start.
 */
#include "tests/support/AllocationCounting.h"

#include <atomic>
#include <cstdlib>

namespace
{
// Thread-local, so allocations made by other threads leave the shared totals alone.
thread_local bool countingAllocations = false;
std::atomic<int> allocationCount{0};
std::atomic<size_t> allocatedBytes{0};

// Unused when the allocator wrappers are compiled out.
[[maybe_unused]] void noteAllocation (size_t size) noexcept
{
    if (countingAllocations)
    {
        allocationCount.fetch_add (1, std::memory_order_relaxed);
        allocatedBytes.fetch_add (size, std::memory_order_relaxed);
    }
}
} // namespace

namespace allocationCounting
{
void start()
{
    allocationCount.store (0);
    allocatedBytes.store (0);
    countingAllocations = true;
}

void stop()
{
    countingAllocations = false;
}

int count()
{
    return allocationCount.load();
}

size_t bytes()
{
    return allocatedBytes.load();
}
} // namespace allocationCounting

#if TAMBORIX_COUNTS_ALLOCATIONS
extern "C"
{
    void* __libc_malloc (size_t size);
    void* __libc_calloc (size_t count, size_t size);
    void* __libc_realloc (void* block, size_t size);
    void __libc_free (void* block);

    void* malloc (size_t size) noexcept
    {
        noteAllocation (size);
        return __libc_malloc (size);
    }

    void* calloc (size_t count, size_t size) noexcept
    {
        noteAllocation (count * size);
        return __libc_calloc (count, size);
    }

    void* realloc (void* block, size_t size) noexcept
    {
        // Each realloc counts as one new allocation of the full new size, even when it shrinks the
        // block.
        noteAllocation (size);
        return __libc_realloc (block, size);
    }

    // Frees are forwarded without being counted.
    void free (void* block) noexcept
    {
        __libc_free (block);
    }
}
#endif
