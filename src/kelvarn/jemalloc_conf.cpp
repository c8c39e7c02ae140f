// jemalloc's set-up, read by it before the first allocation, in each program linked with it (Linux).
// Eight arenas as with glibc's heap (heap.cpp): more let resident memory grow with the threads. Each
// thread caches freed blocks of up to 4 KB only: with 120 requests in flight on slow answers, caches of
// the larger blocks held 20 MB more. Freed pages go back to the system within a second, on jemalloc's
// own thread, instead of after ten.

extern "C" {
extern const char* malloc_conf;
const char* malloc_conf = "narenas:8,tcache_max:4096,dirty_decay_ms:1000,muzzy_decay_ms:0,background_thread:true";
}
