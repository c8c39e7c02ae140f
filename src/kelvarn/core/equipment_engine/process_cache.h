#pragma once
// The in-process response cache: one LRU map of decoded Open API answers shared by every client and
// thread of the process, with an expiry per entry on the monotonic clock (kelvarn::clock), bounded by
// its entries' count and by the memory they take.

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

inline constexpr std::size_t PROCESS_CACHE_LIMIT = 1024;
// Answers differ in size by three orders of magnitude (an "id" answer takes a few hundred bytes, a
// decoded item-equipment answer about 0.9 MB), so the count alone does not bound the memory. A search
// reads each answer once, so what it stores here is read again only by a detail view opened soon after,
// which reads one character's answers: 2 MB keeps its equipment, stat and union answers, while small
// answers still fill all 1024 places. Every large answer held here outlives the ones decoded around
// it: at 400 answers a second, 8 MB of them kept a search's peak resident memory 4 to 16 MB higher.
// Answers of past days stay on disk; today's, rankings included, live here only.
inline constexpr std::size_t PROCESS_CACHE_BYTE_BUDGET = std::size_t(2) << 20;
inline constexpr double PROCESS_CACHE_SHORT_TTL = 15.0;

// The miss marker of `_process_cache_get`: one unique non-null pointer, tested by identity
// (`v == PROCESS_CACHE_MISS`). It differs from every stored value, JSON null included, and from
// api_cache::CACHE_MISS; its pointee is a discarded Json. Also serves the request flow as "no result
// yet". A lookup never answers a null pointer.
extern const JsonPtr& PROCESS_CACHE_MISS;

// The data of the key's live entry (the stored pointer itself), or PROCESS_CACHE_MISS. An entry whose
// expiry is at or before now is removed and missed. A hit makes the entry the most recently used.
JsonPtr _process_cache_get(const ProcessCacheKey& url);

// Keeps `data` under the key for max(0.1, ttl) seconds, or without expiry when ttl is absent; the
// entry becomes the most recently used, and beyond 1024 entries, or beyond the byte budget, the least
// recently used go (the entry just stored always stays). A null `data` is kept as JSON null.
void _process_cache_put(const ProcessCacheKey& url, JsonPtr data, std::optional<double> ttl);

// Empties the in-process cache only (not the disk caches nor the requests in flight).
void clear_api_runtime_memory_cache();

// The heap bytes a decoded value takes, estimated from its nodes, strings and containers.
std::size_t json_footprint(const Json& value);

// The estimated bytes and the number of the entries held now.
std::size_t _process_cache_bytes();
std::size_t _process_cache_size();

// Removes every entry whose lifetime has ended by now; returns the estimated bytes released.
std::size_t _process_cache_sweep_expired();

// Called when a search or lookup ends. On a thread of its own, and never on the caller's: removes
// what has expired, and again once the lifetimes of the entries held now have passed, and hands the
// freed memory back to the system each time. No lifetime is shortened.
void release_api_memory_after_search();

} // namespace kelvarn::core::equipment_engine
