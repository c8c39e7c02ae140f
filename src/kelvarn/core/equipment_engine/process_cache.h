#pragma once
// The in-process response cache: one LRU map of decoded Open API answers shared by every client and
// thread of the process, with an expiry per entry on the monotonic clock (kelvarn::clock).

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "kelvarn/base/json.h"

namespace kelvarn::core::equipment_engine {

// Answers are held and handed out as one shared immutable value: a hit never copies.
using JsonPtr = std::shared_ptr<const Json>;

// The in-process key: (key scope `_api_key_scope`, request address).
using ProcessCacheKey = std::pair<std::string, std::string>;

inline constexpr std::size_t _PROCESS_CACHE_LIMIT = 1024;
// The short lifetime the cache policy uses; the operations here do not read it.
inline constexpr double _PROCESS_CACHE_SHORT_TTL = 15.0;

// The miss marker of `_process_cache_get`: one unique non-null pointer, tested by identity
// (`v == _PROCESS_CACHE_MISS`). It differs from every stored value, JSON null included, and from
// api_cache::CACHE_MISS; its pointee is a discarded Json. Also serves the request flow as "no result
// yet". A lookup never answers a null pointer.
extern const JsonPtr& _PROCESS_CACHE_MISS;

// The data of the key's live entry (the stored pointer itself), or _PROCESS_CACHE_MISS. An entry whose
// expiry is at or before now is removed and missed. A hit makes the entry the most recently used.
JsonPtr _process_cache_get(const ProcessCacheKey& url);

// Keeps `data` under the key for max(0.1, ttl) seconds, or without expiry when ttl is absent; the
// entry becomes the most recently used, and beyond 1024 entries the least recently used goes.
// A null `data` is kept as JSON null.
void _process_cache_put(const ProcessCacheKey& url, JsonPtr data, std::optional<double> ttl);

// Empties the in-process cache only (not the disk caches nor the requests in flight).
void clear_api_runtime_memory_cache();

} // namespace kelvarn::core::equipment_engine
