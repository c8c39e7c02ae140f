#pragma once
// Positions of a list's elements, found by a hash of their key: an open-addressing table of 8-byte
// slots. A long search keeps an index per candidate, and a node-based map spends about 120 bytes on
// each entry where this spends 16 to 32. The caller keeps the keys and says, through `same`, whether
// the element at a position is the one looked for.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

namespace kelvarn {

class PositionTable
{
public:
    static constexpr std::uint32_t npos = UINT32_MAX;

    static std::uint64_t hash_of(std::string_view key) { return std::hash<std::string_view>{}(key); }

    // The position remembered under `hash` for which same(position) holds, or npos. `mismatched`,
    // when given, is set when a position of the same hash failed `same`: a position gone stale when
    // the list was changed behind the table's back (or, rarely, another key of that hash).
    template <typename Same>
    std::uint32_t find(std::uint64_t hash, Same&& same, bool* mismatched = nullptr) const
    {
        if (slots_.empty())
            return npos;
        const std::uint32_t tag = tag_of(hash);
        const std::size_t mask = slots_.size() - 1;
        for (std::size_t at = tag & mask;; at = (at + 1) & mask) {
            const Slot& slot = slots_[at];
            if (slot.position == 0)
                return npos;
            if (slot.tag == tag) {
                if (same(slot.position - 1))
                    return slot.position - 1;
                if (mismatched)
                    *mismatched = true;
            }
        }
    }

    // Remembers `position` under `hash` unless same(p) holds for a position p remembered under it;
    // true when it was added.
    template <typename Same> bool insert(std::uint64_t hash, std::uint32_t position, Same&& same)
    {
        if ((count_ + 1) * 2 > slots_.size())
            grow(std::max<std::size_t>(64, slots_.size() * 2));
        const std::uint32_t tag = tag_of(hash);
        const std::size_t mask = slots_.size() - 1;
        for (std::size_t at = tag & mask;; at = (at + 1) & mask) {
            Slot& slot = slots_[at];
            if (slot.position == 0) {
                slot = {tag, position + 1};
                ++count_;
                return true;
            }
            if (slot.tag == tag && same(slot.position - 1))
                return false;
        }
    }

    // Remembers `position` under `hash`, for a key the caller knows is not remembered yet.
    void add(std::uint64_t hash, std::uint32_t position)
    {
        insert(hash, position, [](std::uint32_t) { return false; });
    }

    // Room for `count` positions without growing.
    void reserve(std::size_t count)
    {
        std::size_t wanted = 64;
        while (wanted < count * 2)
            wanted *= 2;
        if (wanted > slots_.size())
            grow(wanted);
    }

    void clear()
    {
        slots_.clear();
        slots_.shrink_to_fit();
        count_ = 0;
    }

    std::size_t size() const { return count_; }

private:
    struct Slot
    {
        std::uint32_t tag = 0;      // the hash folded to 32 bits: where the slot's probe starts
        std::uint32_t position = 0; // 0 = empty, else the position + 1
    };

    static std::uint32_t tag_of(std::uint64_t hash) { return static_cast<std::uint32_t>(hash ^ (hash >> 32)); }

    void grow(std::size_t size) // no parameter named "slots": Qt defines it as a macro
    {
        std::vector<Slot> old = std::move(slots_);
        slots_.assign(size, Slot{});
        const std::size_t mask = size - 1;
        for (const Slot& slot : old) {
            if (slot.position == 0)
                continue;
            std::size_t at = slot.tag & mask;
            while (slots_[at].position != 0)
                at = (at + 1) & mask;
            slots_[at] = slot;
        }
    }

    std::vector<Slot> slots_;
    std::size_t count_ = 0;
};

} // namespace kelvarn
