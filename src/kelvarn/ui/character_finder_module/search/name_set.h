#pragma once
// A set of character names as a long search keeps them: the names' bytes one after another in chunks,
// found through a PositionTable. A node-based set of strings spent about 100 bytes a name and the
// record's saves held a second copy; here a name costs its bytes and 20 to 36 more, and a save takes
// the chunks themselves.

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "kelvarn/base/position_table.h"

namespace kelvarn::ui::character_finder_module {

class NameSet
{
public:
    // Names in the order they were added; never changed once sealed.
    struct Chunk
    {
        std::string text;
        std::vector<std::uint32_t> starts; // of each name in text; each one ends where the next starts
        std::size_t size() const { return starts.size(); }
        std::string_view at(std::size_t i) const
        {
            const std::size_t end = i + 1 < starts.size() ? starts[i + 1] : text.size();
            return std::string_view(text).substr(starts[i], end - starts[i]);
        }
    };
    using Sealed = std::vector<std::shared_ptr<const Chunk>>;

    NameSet() = default;
    NameSet(std::initializer_list<std::string_view> names) { insert(names); }

    // True when the name was not held yet.
    bool insert(std::string_view name);
    void insert(std::initializer_list<std::string_view> names)
    {
        for (std::string_view name : names)
            insert(name);
    }
    bool contains(std::string_view name) const;
    std::size_t size() const { return count_; }
    bool empty() const { return count_ == 0; }
    // Snapshots already taken keep their chunks.
    void clear();

    // Every chunk, the open one sealed first: what a snapshot of the set keeps. Later names go into a
    // new chunk, so the chunks handed out never change.
    const Sealed& seal();
    // Every name, in byte order (which is code-point order for UTF-8).
    std::vector<std::string_view> sorted() const;
    // Every name the chunks hold, in the same order.
    static std::vector<std::string_view> sorted(const Sealed& chunks);

    // Same names, in any order.
    friend bool operator==(const NameSet& a, const NameSet& b);

private:
    std::string_view name_at(std::uint32_t position) const;
    static void add_names(const Chunk& chunk, std::vector<std::string_view>& names);

    Sealed sealed_;
    std::vector<std::uint32_t> firsts_; // the position of each sealed chunk's first name
    Chunk open_;
    std::size_t count_ = 0;
    PositionTable index_;
};

} // namespace kelvarn::ui::character_finder_module
