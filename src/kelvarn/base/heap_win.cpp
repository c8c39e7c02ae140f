// The C runtime's heap on Windows.

#include "kelvarn/base/heap.h"

#include <malloc.h>

namespace kelvarn::heap {

// Windows' heap has no per-thread arenas to cap: its low-fragmentation front end is already on.
void tune_for_search_threads() noexcept {}

void return_free_memory() noexcept
{
    _heapmin(); // free blocks joined, large free ranges decommitted
}

std::size_t bytes_in_use() noexcept
{
    return 0; // only a walk over the whole heap, under its lock, would tell
}

} // namespace kelvarn::heap
