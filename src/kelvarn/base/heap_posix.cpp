// The C library's heap on Linux: glibc's arenas capped, free memory handed back to the system.

#include "kelvarn/base/heap.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace kelvarn::heap {

namespace {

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
    malloc_trim(0);
#endif
}

std::size_t bytes_in_use() noexcept
{
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 33))
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
#else
    return 0;
#endif
}

} // namespace kelvarn::heap
