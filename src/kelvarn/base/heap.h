#pragma once
// The C library's heap: its set-up at start-up and handing freed memory back to the system.

#include <cstddef>

namespace kelvarn::heap {

// Call once at start-up, before any thread is started. glibc gives each thread that meets a busy
// lock an arena of its own (up to eight per core) and keeps what is freed in each: with dozens of
// search threads resident memory grows far past the heap in use. This caps the arenas and keeps
// large blocks (answer bodies) outside them, so that freeing one gives its pages back at once.
void tune_for_search_threads() noexcept;

// Hands the free memory at the top of each arena and the free whole pages inside it back to the
// system. Takes a while on a large heap: never call it on the GUI thread.
void return_free_memory() noexcept;

// The bytes the program holds allocated now (small blocks and mapped ones); 0 where unknown.
std::size_t bytes_in_use() noexcept;

} // namespace kelvarn::heap
