#pragma once

#include <cstddef>

// Counting replaces the C allocator for the whole test program, forwarding to
// glibc's own entry points; every C++ allocation ends up there too. Sanitizers
// bring their own allocator, so under them nothing is counted.
#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define TAMBORIX_UNDER_SANITIZER 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define TAMBORIX_UNDER_SANITIZER 1
#endif

#if defined(__GLIBC__) && !defined(TAMBORIX_UNDER_SANITIZER)
#define TAMBORIX_COUNTS_ALLOCATIONS 1
#else
#define TAMBORIX_COUNTS_ALLOCATIONS 0
#endif

namespace allocationCounting
{
void start();
void stop();
int count();
size_t bytes();
} // namespace allocationCounting

/** Counts the allocations of the calling thread, and the bytes they ask for,
    for its lifetime (only the thread under test counts). */
struct ScopedAllocationCount
{
    ScopedAllocationCount() { allocationCounting::start(); }
    ~ScopedAllocationCount() { allocationCounting::stop(); }
    int count() const { return allocationCounting::count(); }
    size_t bytes() const { return allocationCounting::bytes(); }
};
