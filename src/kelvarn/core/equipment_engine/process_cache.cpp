#include "kelvarn/core/equipment_engine/process_cache.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <list>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "kelvarn/base/clock.h"
#include "kelvarn/base/heap.h"
#include "kelvarn/base/pool.h"

namespace kelvarn::core::equipment_engine {

// Leaked on purpose, like the map below: safe to compare against while statics are destroyed.
const JsonPtr& PROCESS_CACHE_MISS = *new JsonPtr(std::make_shared<const Json>(Json::value_t::discarded));

namespace {

struct KeyHash
{
    std::size_t operator()(const ProcessCacheKey& key) const noexcept
    {
        std::size_t h = std::hash<std::string>{}(key.first);
        return h ^ (std::hash<std::string>{}(key.second) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2));
    }
};

struct Entry
{
    std::optional<double> expiry; // monotonic seconds; absent never expires
    JsonPtr data;
    std::list<const ProcessCacheKey*>::iterator position;
    std::size_t bytes = 0; // estimated, key included
};

// `_PROCESS_CACHE`: the map plus its recency order (front = least recently used). The order holds
// pointers to the map's keys, which stay put while the map rehashes.
struct ProcessCache
{
    std::recursive_mutex lock; // _PROCESS_CACHE_LOCK
    std::unordered_map<ProcessCacheKey, Entry, KeyHash> entries;
    std::list<const ProcessCacheKey*> order;
    std::size_t bytes = 0;

    void erase(std::unordered_map<ProcessCacheKey, Entry, KeyHash>::iterator it)
    {
        bytes -= it->second.bytes;
        order.erase(it->second.position);
        entries.erase(it);
    }
};

ProcessCache& cache()
{
    static ProcessCache* instance = new ProcessCache;
    return *instance;
}

const JsonPtr& json_null()
{
    static const JsonPtr* instance = new JsonPtr(std::make_shared<const Json>(nullptr));
    return *instance;
}

// One heap block's bookkeeping and rounding in glibc.
constexpr std::size_t BLOCK_OVERHEAD = 16;
// An entry beyond its answer: map node, recency node, the shared pointer's control block.
constexpr std::size_t ENTRY_OVERHEAD = 160;

std::size_t string_heap(const std::string& text)
{
    // Short texts live inside the string object itself.
    return text.capacity() > 15 ? text.capacity() + 1 + BLOCK_OVERHEAD : 0;
}

std::size_t key_bytes(const ProcessCacheKey& key)
{
    return string_heap(key.first) + string_heap(key.second);
}

// Releases its answers on the thread that destroys it, after the cache lock is let go.
using Dropped = std::vector<JsonPtr>;

// The release after a search: one thread, started on first use, that sweeps when asked and again
// at the latest expiry it was told of. Leaked like the cache, so exit never waits for it.
struct Releaser
{
    std::mutex mutex;
    std::condition_variable wake;
    bool started = false;
    bool sweep_now = false;
    bool trim_now = false;
    std::optional<double> deadline; // monotonic seconds

    void loop() noexcept
    {
        pool::set_current_thread_name("cache-release");
        std::unique_lock lock(mutex);
        for (;;) {
            wake.wait(lock, [this] { return sweep_now || trim_now || deadline; });
            bool sweep = sweep_now;
            double left = 0;
            if (!sweep && deadline) {
                left = *deadline - clock::monotonic();
                if (left <= 0) {
                    deadline.reset();
                    sweep = true;
                }
            }
            if (!sweep && !trim_now) {
                // In steps of a second: the clock seam's time may jump meanwhile.
                wake.wait_for(lock, std::chrono::duration<double>(std::min(left, 1.0)));
                continue;
            }
            sweep_now = false;
            trim_now = false;
            lock.unlock();
            if (sweep) {
                try {
                    _process_cache_sweep_expired();
                } catch (...) {
                    // Out of memory while sweeping: the entries still go at their lookup or eviction.
                }
            }
            heap::return_free_memory();
            lock.lock();
        }
    }

    // Starts the thread on first use; false when none can be started. Called with the lock held.
    bool start()
    {
        if (!started) {
            try {
                std::thread([this] { loop(); }).detach();
                started = true;
            } catch (...) {
                return false;
            }
        }
        return true;
    }
};

Releaser& releaser()
{
    static Releaser* instance = new Releaser;
    return *instance;
}

// While answers keep coming, what was freed goes back every so often too: a long search frees about
// as much as it allocates, and the allocator's arenas would keep the difference resident.
constexpr double TRIM_INTERVAL_SECONDS = 10.0;
std::atomic<double> last_trim_request{0.0};

double steady_seconds()
{
    // Real time, not the clock seam: this is about the machine's memory, not about lifetimes.
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void trim_now_and_then()
{
    const double now = steady_seconds();
    double last = last_trim_request.load();
    if (now - last < TRIM_INTERVAL_SECONDS || !last_trim_request.compare_exchange_strong(last, now))
        return;
    Releaser& r = releaser();
    {
        std::lock_guard lock(r.mutex);
        if (!r.start())
            return;
        r.trim_now = true;
    }
    r.wake.notify_one();
}

} // namespace

std::size_t json_footprint(const Json& value)
{
    std::size_t total = sizeof(Json);
    std::vector<const Json*> pending{&value}; // no recursion: nesting depth is the sender's choice
    while (!pending.empty()) {
        const Json& node = *pending.back();
        pending.pop_back();
        switch (node.type()) {
        case Json::value_t::object: {
            const auto& members = node.get_ref<const Json::object_t&>();
            total += BLOCK_OVERHEAD + sizeof(Json::object_t) + BLOCK_OVERHEAD +
                     members.capacity() * sizeof(Json::object_t::value_type);
            for (const auto& [name, member] : members) {
                total += string_heap(name);
                pending.push_back(&member);
            }
            break;
        }
        case Json::value_t::array: {
            const auto& items = node.get_ref<const Json::array_t&>();
            total += BLOCK_OVERHEAD + sizeof(Json::array_t) + BLOCK_OVERHEAD + items.capacity() * sizeof(Json);
            for (const Json& item : items)
                pending.push_back(&item);
            break;
        }
        case Json::value_t::string:
            total += BLOCK_OVERHEAD + sizeof(std::string) + string_heap(node.get_ref<const std::string&>());
            break;
        case Json::value_t::binary:
            total += BLOCK_OVERHEAD + sizeof(Json::binary_t) + BLOCK_OVERHEAD +
                     node.get_ref<const Json::binary_t&>().capacity();
            break;
        default:
            break;
        }
    }
    return total;
}

JsonPtr _process_cache_get(const ProcessCacheKey& url)
{
    double now = clock::monotonic();
    auto& c = cache();
    JsonPtr dropped; // released after the lock: the last owner may free a large answer
    std::lock_guard lock(c.lock);
    auto it = c.entries.find(url);
    if (it == c.entries.end())
        return PROCESS_CACHE_MISS;
    if (it->second.expiry && *it->second.expiry <= now) {
        dropped = std::move(it->second.data);
        c.erase(it);
        return PROCESS_CACHE_MISS;
    }
    c.order.splice(c.order.end(), c.order, it->second.position);
    return it->second.data;
}

void _process_cache_put(const ProcessCacheKey& url, JsonPtr data, std::optional<double> ttl)
{
    std::optional<double> expiry;
    if (ttl) {
        // max(0.1, ttl) as Python takes it: NaN gives 0.1.
        double lifetime = *ttl > 0.1 ? *ttl : 0.1;
        expiry = clock::monotonic() + lifetime;
    }
    if (!data)
        data = json_null();
    trim_now_and_then();
    // Measured before the lock: walking a large answer takes longer than any map operation.
    const std::size_t bytes = ENTRY_OVERHEAD + key_bytes(url) + (data == json_null() ? 0 : json_footprint(*data));
    auto& c = cache();
    Dropped dropped; // released after the lock: the last owner may free a large answer
    std::lock_guard lock(c.lock);
    auto it = c.entries.find(url);
    if (it != c.entries.end()) {
        it->second.expiry = expiry;
        dropped.push_back(std::exchange(it->second.data, std::move(data)));
        c.bytes = c.bytes - it->second.bytes + bytes;
        it->second.bytes = bytes;
        c.order.splice(c.order.end(), c.order, it->second.position);
    } else {
        auto inserted = c.entries.emplace(url, Entry{expiry, std::move(data), {}, bytes}).first;
        try {
            c.order.push_back(&inserted->first);
        } catch (...) {
            c.entries.erase(inserted);
            throw;
        }
        inserted->second.position = std::prev(c.order.end());
        c.bytes += bytes;
    }
    // The entry just stored is the newest, so it is never the one taken here.
    while (c.entries.size() > PROCESS_CACHE_LIMIT || (c.bytes > PROCESS_CACHE_BYTE_BUDGET && c.entries.size() > 1)) {
        auto oldest = c.entries.find(*c.order.front());
        dropped.push_back(std::move(oldest->second.data));
        c.erase(oldest);
    }
}

void clear_api_runtime_memory_cache()
{
    auto& c = cache();
    decltype(c.entries) entries; // freed after the lock
    std::lock_guard lock(c.lock);
    c.order.clear();
    entries.swap(c.entries);
    c.bytes = 0;
}

std::size_t _process_cache_bytes()
{
    auto& c = cache();
    std::lock_guard lock(c.lock);
    return c.bytes;
}

std::size_t _process_cache_size()
{
    auto& c = cache();
    std::lock_guard lock(c.lock);
    return c.entries.size();
}

std::size_t _process_cache_sweep_expired()
{
    const double now = clock::monotonic();
    auto& c = cache();
    Dropped dropped;
    std::size_t released = 0;
    std::lock_guard lock(c.lock);
    for (auto it = c.entries.begin(); it != c.entries.end();) {
        auto current = it++;
        if (current->second.expiry && *current->second.expiry <= now) {
            released += current->second.bytes;
            dropped.push_back(std::move(current->second.data));
            c.erase(current);
        }
    }
    return released;
}

void release_api_memory_after_search()
{
    std::optional<double> latest;
    {
        auto& c = cache();
        std::lock_guard lock(c.lock);
        for (const auto& [key, entry] : c.entries)
            if (entry.expiry && (!latest || *entry.expiry > *latest))
                latest = entry.expiry;
    }
    Releaser& r = releaser();
    {
        std::lock_guard lock(r.mutex);
        if (!r.start())
            return; // no thread: the entries still go at their next lookup or eviction
        r.sweep_now = true;
        if (latest && (!r.deadline || *latest > *r.deadline))
            r.deadline = latest;
    }
    r.wake.notify_one();
}

} // namespace kelvarn::core::equipment_engine
