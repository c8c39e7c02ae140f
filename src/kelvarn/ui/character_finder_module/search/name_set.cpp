/*
 * Stores names in insertion order and identifies them by position, counted through the sealed
 * chunks and on into the open one. The index keeps positions rather than text, so lookups compare
 * candidates through name_at. Sealing turns the open chunk into a shared, constant one that
 * snapshots can hold while inserts continue in a new chunk.
 */
#include "kelvarn/ui/character_finder_module/search/name_set.h"

#include <algorithm>
#include <limits>
#include <stdexcept>

namespace kelvarn::ui::character_finder_module {

bool NameSet::insert(std::string_view name)
{
    const std::uint64_t hash = PositionTable::hash_of(name);
    const auto same = [&](std::uint32_t at) { return name_at(at) == name; };
    if (index_.find(hash, same) != PositionTable::npos)
        return false;
    // Keeps the highest position at npos - 2, so none can be mistaken for the not-found value.
    if (count_ >= PositionTable::npos - 1)
        throw std::length_error("NameSet: too many names");
    // A chunk's offsets are 32-bit: a chunk that would pass them is sealed first.
    if (open_.text.size() + name.size() > std::numeric_limits<std::uint32_t>::max())
        seal();
    // Taken before the append: "ab" then "cde" gives starts 0 and 2.
    open_.starts.push_back(static_cast<std::uint32_t>(open_.text.size()));
    open_.text.append(name);
    index_.add(hash, static_cast<std::uint32_t>(count_));
    // Until this line starts and count_ disagree by one, so name_at must not be called in between.
    ++count_;
    return true;
}

bool NameSet::contains(std::string_view name) const
{
    const auto same = [&](std::uint32_t at) { return name_at(at) == name; };
    return index_.find(PositionTable::hash_of(name), same) != PositionTable::npos;
}

void NameSet::clear()
{
    sealed_.clear();
    firsts_.clear();
    open_ = Chunk{};
    count_ = 0;
    index_.clear();
}

const NameSet::Sealed& NameSet::seal()
{
    if (!open_.starts.empty()) {
        // With 10 names of which 4 are open, the chunk's first position is 6.
        firsts_.push_back(static_cast<std::uint32_t>(count_ - open_.starts.size()));
        open_.text.shrink_to_fit();
        open_.starts.shrink_to_fit();
        sealed_.push_back(std::make_shared<const Chunk>(std::move(open_)));
        open_ = Chunk{};
    }
    return sealed_;
}

void NameSet::add_names(const Chunk& chunk, std::vector<std::string_view>& names)
{
    for (std::size_t i = 0; i < chunk.size(); ++i)
        names.push_back(chunk.at(i));
}

// The views point into the set's own text; a later insert can move the open chunk's bytes and
// invalidate them.
std::vector<std::string_view> NameSet::sorted() const
{
    std::vector<std::string_view> names;
    names.reserve(count_);
    for (const auto& chunk : sealed_)
        add_names(*chunk, names);
    add_names(open_, names);
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::string_view> NameSet::sorted(const Sealed& chunks)
{
    std::vector<std::string_view> names;
    for (const auto& chunk : chunks)
        add_names(*chunk, names);
    std::sort(names.begin(), names.end());
    return names;
}

bool operator==(const NameSet& a, const NameSet& b)
{
    if (a.size() != b.size())
        return false;
    // Names are unique, so equal sizes and one-way containment prove equality.
    for (std::string_view name : a.sorted()) {
        if (!b.contains(name))
            return false;
    }
    return true;
}

std::string_view NameSet::name_at(std::uint32_t position) const
{
    const std::size_t open_first = count_ - open_.starts.size();
    if (position >= open_first)
        return open_.at(position - open_first);
    // With firsts_ {0, 3} and 7 sealed names, position 5 finds chunk 1 and its name 2.
    const auto after = std::upper_bound(firsts_.begin(), firsts_.end(), position);
    const std::size_t chunk = static_cast<std::size_t>(after - firsts_.begin()) - 1;
    return sealed_[chunk]->at(position - firsts_[chunk]);
}

} // namespace kelvarn::ui::character_finder_module
