#pragma once
// The C library's heap: its set-up at start-up and handing freed memory back to the system.

#include <cstddef>
#include <memory>

namespace kelvarn::heap {

// Call once at start-up, before any thread is started. glibc gives each thread that meets a busy
// lock an arena of its own (up to eight per core) and keeps what is freed in each: with dozens of
// search threads resident memory grows far past the heap in use. This caps the arenas and keeps
// large blocks (answer bodies) outside them, so that freeing one gives its pages back at once. The
// program on Linux runs on jemalloc instead (src/kelvarn/jemalloc_conf.cpp), which is set up before
// main and needs nothing here; the functions below serve either heap.
void tune_for_search_threads() noexcept;

// Hands the free memory at the top of each arena and the free whole pages inside it back to the
// system. Takes a while on a large heap: never call it on the GUI thread.
void return_free_memory() noexcept;

// The bytes the program holds allocated now (small blocks and mapped ones); 0 where unknown.
std::size_t bytes_in_use() noexcept;

// Drops `doomed` on a thread of its own, which frees it there when this was its last owner, and hands
// freed memory back once nothing more waits. A search's record of tens of thousands of decoded rows
// takes a second or more to free; its worker thread should end when its work is done, not after that.
// Never blocks; without that thread the reference is dropped here.
void release_later(std::shared_ptr<const void> doomed) noexcept;

} // namespace kelvarn::heap
