#pragma once
// Module kelvarn.core.equipment_statistics: the result rows of one equipment-finder search gathered
// into one record per character, answering the statistics view's level, job, group and world
// questions. GUI thread only; no locking, no cache (every query walks the records again).

#include <compare>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "kelvarn/base/json.h"
#include "kelvarn/core/job_catalog/job_catalog.h"

namespace kelvarn::core::equipment_statistics {

// The marker of a missing level or job.
inline constexpr std::string_view UNKNOWN = "미상";
// The group of a job outside every job group.
inline constexpr std::string_view UNGROUPED = "기타/미상";

// A level or "미상": integer levels sort first, ascending, then "미상".
struct LevelKey
{
    std::optional<std::int64_t> level; // none = "미상"

    std::string text() const; // "250" or "미상"
    Json to_json() const;     // 250 or "미상"

    friend bool operator==(const LevelKey&, const LevelKey&) = default;
    friend std::strong_ordering operator<=>(const LevelKey& a, const LevelKey& b);
};

// Insertion-ordered key -> positive count; a key never counted reads 0.
template <class Key, class Hash = std::hash<Key>> class CountMap
{
public:
    using Entry = std::pair<Key, std::int64_t>;

    std::int64_t operator[](const Key& key) const
    {
        const auto it = index_.find(key);
        return it == index_.end() ? 0 : entries_[it->second].second;
    }
    void add(const Key& key, std::int64_t n = 1)
    {
        const auto [it, inserted] = index_.try_emplace(key, entries_.size());
        if (inserted)
            entries_.emplace_back(key, 0);
        entries_[it->second].second += n;
    }
    std::size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }
    typename std::vector<Entry>::const_iterator begin() const { return entries_.begin(); }
    typename std::vector<Entry>::const_iterator end() const { return entries_.end(); }

private:
    std::vector<Entry> entries_;
    std::unordered_map<Key, std::size_t, Hash> index_;
};

// One character: the first row seen for it and how many rows it had.
struct StatisticsCharacter
{
    std::shared_ptr<const Json> row; // the caller's row, not copied
    std::string world;               // trimmed, never empty
    std::optional<std::int64_t> level;
    std::string job;   // trimmed; "미상" when missing
    std::string group; // "기타/미상" for a job of no group
    std::int64_t matches = 1;

    // record[key] for "world", "level" (null when none), "job", "group" and "matches"; null for any
    // other key.
    Json field(std::string_view key) const;
    // {"row", "world", "level", "job", "group", "matches"} in this order.
    Json to_json() const;
};

// (world, name) -> record, in the order characters first appeared. Records keep their address until
// clear(), so the pointers that select() returns stay valid while rows are added.
class CharacterMap
{
public:
    struct Entry
    {
        std::string name; // trimmed, never empty
        StatisticsCharacter record;

        std::pair<std::string_view, std::string_view> key() const { return {record.world, name}; }
    };

    class const_iterator
    {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = Entry;
        using difference_type = std::ptrdiff_t;
        using pointer = const Entry*;
        using reference = const Entry&;

        const_iterator() = default;
        reference operator*() const { return map_->at(index_); }
        pointer operator->() const { return &map_->at(index_); }
        const_iterator& operator++()
        {
            ++index_;
            return *this;
        }
        const_iterator operator++(int)
        {
            const_iterator old = *this;
            ++index_;
            return old;
        }
        friend bool operator==(const const_iterator& a, const const_iterator& b) { return a.index_ == b.index_; }

    private:
        friend class CharacterMap;
        const_iterator(const CharacterMap* map, std::size_t index) : map_(map), index_(index) {}
        const CharacterMap* map_ = nullptr;
        std::size_t index_ = 0;
    };

    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, size_}; }
    const StatisticsCharacter* find(std::string_view world, std::string_view name) const;

private:
    friend class EquipmentStatistics;
    static std::size_t hash(std::string_view world, std::string_view name);
    // The entry's index, or -1.
    std::ptrdiff_t index_of(std::string_view world, std::string_view name, std::size_t hash) const;
    void insert(Entry entry, std::size_t hash);

    static constexpr std::size_t kChunk = 256;
    const Entry& at(std::size_t index) const { return chunks_[index / kChunk][index % kChunk]; }
    Entry& at(std::size_t index) { return chunks_[index / kChunk][index % kChunk]; }

    // Fixed-size chunks keep every record's address for the model's life and cost one allocation per
    // kChunk characters.
    std::vector<std::unique_ptr<Entry[]>> chunks_;
    std::size_t size_ = 0;
    // Open addressing over entry indices (0 = empty slot, else index + 1): add is one probe, no node.
    std::vector<std::uint32_t> slots_;
    std::vector<std::size_t> hashes_;
};

// The integer level of a row's "레벨": an integer, a fractional number truncated, or a text that is a
// base-10 integer with an optional sign; none for anything else.
std::optional<std::int64_t> level_of(const Json& row);

// Named filters of select and distribution; an empty optional is no filter.
struct Filter
{
    std::optional<std::int64_t> level = std::nullopt;
    std::optional<std::string> group = std::nullopt;
    std::optional<std::string> job = std::nullopt;
    std::optional<std::string> world = std::nullopt;
};

using Bounds = std::pair<std::int64_t, std::int64_t>; // (lowest, highest), inclusive

struct MatrixOptions
{
    std::optional<std::string> group = std::nullopt;
    std::optional<Bounds> bounds = std::nullopt;
    std::optional<std::string> world = std::nullopt;
};

struct JsonHash
{
    std::size_t operator()(const Json& value) const { return std::hash<Json>{}(value); }
};
struct CellHash
{
    std::size_t operator()(const std::pair<LevelKey, Json>& cell) const;
};

struct Matrix
{
    std::vector<LevelKey> rows;
    std::vector<Json> columns;                            // values of the field
    CountMap<std::pair<LevelKey, Json>, CellHash> counts; // (row, column) -> characters
    std::int64_t cell(const LevelKey& row, const Json& column) const { return counts[{row, column}]; }
};

class EquipmentStatistics
{
public:
    // Jobs listed under several groups belong to the last of them.
    explicit EquipmentStatistics(job_catalog::JobGroups job_groups);

    void clear();
    // Counts the row; a row without name or world counts as unidentified. A null pointer or a value
    // that is not a map is such a row.
    void add(const std::shared_ptr<const Json>& row);
    void add(const Json& row) { add(std::make_shared<const Json>(row)); }

    // The stored records themselves, in first-appearance order.
    std::vector<const StatisticsCharacter*> select(const Filter& filter = {}) const;
    // The levels of all records, every level of the bounds (none when lowest > highest), then "미상"
    // when some record has no level.
    std::vector<LevelKey> levels(const std::optional<Bounds>& bounds = std::nullopt) const;
    // Selected characters per value of `field` (null counted as "미상"), in first-appearance order.
    CountMap<Json, JsonHash> distribution(std::string_view field, const Filter& filter = {}) const;
    // The jobs of the group (of every group when none or ""), in JOB_ORDER order.
    std::vector<std::string> job_choices(const std::optional<std::string>& group = std::nullopt) const;
    // Levels by values of `field` ("group" or a job-like field) over the group's and world's characters.
    Matrix matrix(std::string_view field, const MatrixOptions& options = {}) const;

    // Public as the view reads them directly.
    job_catalog::JobGroups job_groups;
    std::unordered_map<std::string, std::string> group_for;
    CharacterMap characters;
    std::int64_t row_count = 0;
    std::int64_t unidentified = 0;
};

} // namespace kelvarn::core::equipment_statistics
