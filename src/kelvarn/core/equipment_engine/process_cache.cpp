#include "kelvarn/core/equipment_engine/process_cache.h"

#include <functional>
#include <list>
#include <mutex>
#include <unordered_map>
#include <utility>

#include "kelvarn/base/clock.h"

namespace kelvarn::core::equipment_engine {

// Leaked on purpose, like the map below: safe to compare against while statics are destroyed.
const JsonPtr& _PROCESS_CACHE_MISS = *new JsonPtr(std::make_shared<const Json>(Json::value_t::discarded));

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
};

// `_PROCESS_CACHE`: the map plus its recency order (front = least recently used). The order holds
// pointers to the map's keys, which stay put while the map rehashes.
struct ProcessCache
{
    std::recursive_mutex lock; // _PROCESS_CACHE_LOCK
    std::unordered_map<ProcessCacheKey, Entry, KeyHash> entries;
    std::list<const ProcessCacheKey*> order;

    void erase(std::unordered_map<ProcessCacheKey, Entry, KeyHash>::iterator it)
    {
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

} // namespace

JsonPtr _process_cache_get(const ProcessCacheKey& url)
{
    double now = clock::monotonic();
    auto& c = cache();
    JsonPtr dropped; // released after the lock: the last owner may free a large answer
    std::lock_guard lock(c.lock);
    auto it = c.entries.find(url);
    if (it == c.entries.end())
        return _PROCESS_CACHE_MISS;
    if (it->second.expiry && *it->second.expiry <= now) {
        dropped = std::move(it->second.data);
        c.erase(it);
        return _PROCESS_CACHE_MISS;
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
    auto& c = cache();
    JsonPtr dropped; // released after the lock
    std::lock_guard lock(c.lock);
    auto it = c.entries.find(url);
    if (it != c.entries.end()) {
        it->second.expiry = expiry;
        dropped = std::exchange(it->second.data, std::move(data));
        c.order.splice(c.order.end(), c.order, it->second.position);
        return; // no key was added, so nothing is evicted
    }
    auto inserted = c.entries.emplace(url, Entry{expiry, std::move(data), {}}).first;
    try {
        c.order.push_back(&inserted->first);
    } catch (...) {
        c.entries.erase(inserted);
        throw;
    }
    inserted->second.position = std::prev(c.order.end());
    while (c.entries.size() > _PROCESS_CACHE_LIMIT) {
        auto oldest = c.entries.find(*c.order.front());
        dropped = std::move(oldest->second.data);
        c.erase(oldest);
    }
}

void clear_api_runtime_memory_cache()
{
    auto& c = cache();
    std::lock_guard lock(c.lock);
    c.order.clear();
    c.entries.clear();
}

} // namespace kelvarn::core::equipment_engine
