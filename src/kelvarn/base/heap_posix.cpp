// The C library's heap on Linux: glibc's arenas capped, free memory handed back to the system; or
// jemalloc's, when the program was linked with it.

#include "kelvarn/base/heap.h"

#include <cstdint>

#if defined(__GLIBC__)
#include <malloc.h>

// jemalloc's control call, present when the program was linked with it (see heap.h); the weak
// reference is null otherwise and glibc's heap is in charge.
extern "C" int mallctl(const char* name, void* oldp, std::size_t* oldlenp, void* newp, std::size_t newlen)
    __attribute__((weak));
#endif

namespace kelvarn::heap {

namespace {

bool jemalloc_heap() noexcept
{
#if defined(__GLIBC__)
    return mallctl != nullptr;
#else
    return false;
#endif
}

// Fewer arenas than this made the search threads queue on the allocator's locks (two arenas halved
// the request rate; four kept it at rest but lost 4 % of it on a machine loaded to 20); more let
// resident memory run away from the heap.
constexpr int ARENA_LIMIT = 8;
// A fixed threshold also stops glibc from raising it after each large free, which would move the
// answer bodies (about 200 KB) into the arenas.
constexpr int MMAP_THRESHOLD_BYTES = 128 * 1024;
constexpr int TRIM_THRESHOLD_BYTES = 8 * 1024 * 1024;

} // namespace

void tune_for_search_threads() noexcept
{
#if defined(__GLIBC__)
    if (jemalloc_heap())
        return; // set up by the program's malloc_conf (jemalloc_conf.cpp)
    mallopt(M_ARENA_MAX, ARENA_LIMIT);
    mallopt(M_MMAP_THRESHOLD, MMAP_THRESHOLD_BYTES);
    mallopt(M_TRIM_THRESHOLD, TRIM_THRESHOLD_BYTES);
#endif
}

#if defined(__SANITIZE_ADDRESS__)
#define KELVARN_SANITIZER_HEAP 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KELVARN_SANITIZER_HEAP 1
#endif
#endif

void return_free_memory() noexcept
{
#if defined(KELVARN_SANITIZER_HEAP)
    // The sanitizer's allocator holds the heap and glibc's arenas are never set up: two threads'
    // first trims at once would walk an arena list still being made.
#elif defined(__GLIBC__)
    if (jemalloc_heap()) {
        // Every arena's unused dirty pages back to the system at once (4096: all arenas).
        mallctl("arena.4096.purge", nullptr, nullptr, nullptr, 0);
        return;
    }
    malloc_trim(0);
#endif
}

std::size_t bytes_in_use() noexcept
{
#if defined(__GLIBC__)
    if (jemalloc_heap()) {
        std::uint64_t epoch = 1; // refreshes the statistics
        std::size_t size = sizeof epoch;
        mallctl("epoch", &epoch, &size, &epoch, sizeof epoch);
        std::size_t allocated = 0;
        size = sizeof allocated;
        return mallctl("stats.allocated", &allocated, &size, nullptr, 0) == 0 ? allocated : 0;
    }
#endif
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 33))
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
#else
    return 0;
#endif
}

} // namespace kelvarn::heap
