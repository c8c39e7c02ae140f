/*
 * Answers name searches and exact name lookups over the catalog. A search goes from suggestions
 * through cached_suggestions, which keeps the results, to compute, which filters, ranks and merges
 * the matches; compute then asks the exact index which record represents each name, so both kinds
 * of lookup draw on the same record. The exact index is built on first use from the catalog and
 * the sets. Cache and index hold pointers to catalog records and have to be cleared whenever the
 * catalog is.
 */
#include "kelvarn/core/coordi_catalog/coordi_catalog.h"

#include <algorithm>
#include <functional>
#include <list>
#include <memory>
#include <tuple>
#include <unordered_set>

#include "kelvarn/core/coordi_catalog/catalog_internal.h"

namespace kelvarn::core::coordi_catalog {

namespace {

using detail::Entry;

constexpr std::size_t CACHE_SIZE = 512;

std::unique_ptr<const ExactIndex> exact;

// The limit belongs to the key because a result cut at 2 cannot answer a request for 10.
struct CacheKey
{
    std::string query;
    std::string part;
    std::size_t limit;
    bool operator==(const CacheKey&) const = default;
};

struct CacheKeyHash
{
    std::size_t operator()(const CacheKey& k) const
    {
        const std::hash<std::string> text;
        std::size_t h = text(k.query);
        h ^= text(k.part) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
        h ^= std::hash<std::size_t>()(k.limit) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
        return h;
    }
};

// The most recently used results at the back.
class SuggestionCache
{
public:
    std::shared_ptr<const ItemList> get(const CacheKey& k)
    {
        const auto found = index_.find(k);
        if (found == index_.end())
            return nullptr;
        // Splicing relinks the node without invalidating iterators, so the index entry stays
        // correct.
        order_.splice(order_.end(), order_, found->second);
        return found->second->second;
    }

    // The key must not be in the cache yet: emplace would keep the old index entry while the list
    // gained a second node. cached_suggestions ensures this by calling get first.
    void put(CacheKey k, std::shared_ptr<const ItemList> result)
    {
        order_.emplace_back(std::move(k), std::move(result));
        index_.emplace(order_.back().first, std::prev(order_.end()));
        while (order_.size() > CACHE_SIZE) {
            // The index entry goes first, since its key is read from the node about to be freed.
            index_.erase(order_.front().first);
            order_.pop_front();
        }
    }

    std::size_t size() const { return order_.size(); }
    bool contains(const CacheKey& k) const { return index_.count(k) != 0; }
    void clear()
    {
        index_.clear();
        order_.clear();
    }

private:
    using Entries = std::list<std::pair<CacheKey, std::shared_ptr<const ItemList>>>;
    Entries order_;
    std::unordered_map<CacheKey, Entries::iterator, CacheKeyHash> index_;
};

SuggestionCache cache;

// A key's records by slot, in the order its slots were first entered.
using SlotTable = std::vector<std::pair<std::string_view, const OutfitCatalogItem*>>;

// Keeps one record per slot; with replace the newcomer takes over the slot's record but not its
// place in the order.
void enter(SlotTable& table, const Entry& entry, bool replace)
{
    for (auto& [part, record] : table) {
        if (part == entry.part) {
            if (replace)
                record = entry.record;
            return;
        }
    }
    table.emplace_back(entry.part, entry.record);
}

std::unique_ptr<const ExactIndex> build_exact_index()
{
    const auto& loaded = detail::loaded_catalog();
    const Json& sets = set_catalog();

    std::vector<const Entry*> by_id;
    by_id.reserve(loaded.entries.size());
    for (const Entry& entry : loaded.entries)
        by_id.push_back(&entry);
    // Smallest id first, so enter without replace keeps it: of ids 45 and 120 under one key and
    // slot, 45 stays. Equal ids keep catalog order.
    std::stable_sort(by_id.begin(), by_id.end(), [](const Entry* a, const Entry* b) { return a->id < b->id; });

    // Among records of one key and slot, the smallest id stays.
    std::unordered_map<std::string, SlotTable> tables;
    tables.reserve(loaded.entries.size());
    const std::string bare_key = key(detail::BARE_STYLE_NAME);
    for (const Entry* entry : by_id) {
        enter(tables[std::string(entry->key)], *entry, false);
        // Replace gives this record the bare key's slot even if a smaller id already took it.
        if (entry->id == detail::BUILT_IN_HAIR_ID)
            enter(tables[bare_key], *entry, true);
    }

    // A set entry's own spelling names its catalog item and nothing else.
    auto take_entries = [&](const Json* entries) {
        if (!entries || entries->is_null())
            return;
        for (const Json& entry : *entries) {
            const Json& id = json::member(entry, "id");
            if (!id.is_number_integer())
                continue;
            const auto found = loaded.by_id.find(id.get<std::int64_t>());
            if (found == loaded.by_id.end())
                continue;
            const OutfitCatalogItem* record = found->second;
            // The assignment discards the whole table: a key known for a hat and a top keeps just
            // the hat once a set entry spells it with the hat's id. This must run after the
            // catalog pass, and a later entry overrides an earlier one.
            tables[key(json::member(entry, "name").get_ref<const std::string&>())] =
                SlotTable{{(*record)["part"].get_ref<const std::string&>(), record}};
        }
    };
    for (const Json& set : sets) {
        take_entries(json::find_member(set, "items"));
        take_entries(json::find_member(set, "rewards"));
    }

    auto result = std::make_unique<ExactIndex>();
    result->reserve(tables.size());
    for (auto& [name_key, table] : tables) {
        ItemList records;
        records.reserve(table.size());
        for (const auto& slot : table)
            records.push_back(slot.second);
        result->emplace(name_key, std::move(records));
    }
    return result;
}

struct IdentityHash
{
    std::size_t operator()(const std::pair<std::string_view, std::string_view>& p) const
    {
        const std::hash<std::string_view> text;
        return text(p.first) * 31 + text(p.second);
    }
};

ItemList compute(const std::string& query, std::string_view part, std::size_t limit)
{
    ItemList result;
    // An empty query would match every key.
    if (query.empty())
        return result;
    const auto& loaded = detail::loaded_catalog();
    const ExactIndex& exact_names = exact_index();
    // Tested after the loads, so a set file of the wrong shape throws even for a limit of 0.
    if (limit == 0)
        return result;

    // The order's first two criteria as one small number, so ordering compares integers only.
    struct Candidate
    {
        int rank; // 0 the exact key, 1 a key beginning with the query, 2 any other
        std::size_t length;
        std::int64_t id;
        std::size_t position; // catalog order keeps the order stable
        const Entry* entry;
    };
    std::vector<Candidate> candidates;
    const std::uint64_t letters = detail::letter_mask(query);
    // The searcher keeps iterators into query, which outlives it here.
    const std::boyer_moore_horspool_searcher searcher(query.begin(), query.end());
    for (std::size_t i = 0; i < loaded.entries.size(); ++i) {
        const Entry& entry = loaded.entries[i];
        if ((entry.letters & letters) != letters || (!part.empty() && entry.part != part))
            continue;
        const auto at = std::search(entry.key.begin(), entry.key.end(), searcher);
        if (at == entry.key.end())
            continue;
        // For query ab, key ab ranks 0, abc 1 and cab 2; a match at the start with equal size is
        // the whole key.
        const int rank = at != entry.key.begin() ? 2 : entry.key.size() == query.size() ? 0 : 1;
        candidates.push_back(Candidate{rank, entry.length, entry.id, i, &entry});
    }
    // Only the best few are wanted: a heap yields them in order without sorting every match.
    const auto after = [](const Candidate& a, const Candidate& b) {
        // The standard heap keeps the greatest element on top, so comparing with > puts the
        // smallest, the best match, there.
        return std::tie(a.rank, a.length, a.id, a.position) > std::tie(b.rank, b.length, b.id, b.position);
    };
    std::make_heap(candidates.begin(), candidates.end(), after);
    auto heap_end = candidates.end();
    auto next_best = [&]() -> const Entry* {
        if (heap_end == candidates.begin())
            return nullptr;
        // pop_heap moves the top to the last position, which the shrinking heap_end then leaves
        // outside.
        std::pop_heap(candidates.begin(), heap_end, after);
        --heap_end;
        return heap_end->entry;
    };

    std::unordered_set<std::pair<std::string_view, std::string_view>, IdentityHash> seen;
    while (result.size() < limit) {
        const Entry* candidate = next_best();
        if (!candidate)
            break;
        if (!seen.emplace(candidate->key, candidate->part).second)
            continue;
        const OutfitCatalogItem* suggested = candidate->record;
        // A set entry may have tied this key and slot to another record; that one is shown.
        // Without a record for the slot, the candidate stands.
        if (const auto found = exact_names.find(std::string(candidate->key)); found != exact_names.end()) {
            for (const OutfitCatalogItem* record : found->second) {
                if ((*record)["part"].get_ref<const std::string&>() == candidate->part) {
                    suggested = record;
                    break;
                }
            }
        }
        result.push_back(suggested);
    }
    return result;
}

} // namespace

namespace detail {

std::shared_ptr<const ItemList> cached_suggestions(const std::string& query, std::string_view part, std::size_t limit)
{
    CacheKey cache_key{query, std::string(part), limit};
    if (auto hit = cache.get(cache_key))
        return hit;
    auto result = std::make_shared<const ItemList>(compute(query, part, limit));
    // Stored after compute returns, so a throw leaves no entry.
    cache.put(std::move(cache_key), result);
    return result;
}

void reset_suggestions()
{
    cache.clear();
    exact.reset();
}

} // namespace detail

const ExactIndex& exact_index()
{
    if (!exact)
        exact = build_exact_index();
    return *exact;
}

ItemList suggestions(std::string_view text, std::string_view part, std::size_t limit)
{
    // Copies the list, so callers keep theirs when the cache evicts it.
    return *detail::cached_suggestions(key(text), part, limit);
}

std::size_t _suggestion_cache_size()
{
    return cache.size();
}

bool _suggestion_cached(std::string_view text, std::string_view part, std::size_t limit)
{
    // Looks without changing the order of use.
    return cache.contains(CacheKey{key(text), std::string(part), limit});
}

} // namespace kelvarn::core::coordi_catalog
