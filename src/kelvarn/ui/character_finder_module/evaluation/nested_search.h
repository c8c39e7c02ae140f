#pragma once
// Finding a field of an equipment item at any depth: by a list of possible key names (aliases) or
// by the words its key path contains (token groups), and comparing a found value with a wanted text.
// The walks keep their own stack, so no nesting depth can exhaust a worker's call stack, and they
// are lazy: a consumer that stops early leaves the rest unvisited. Stateless; any thread.

#include <cstddef>
#include <iterator>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "kelvarn/base/json.h"

namespace kelvarn::ui::character_finder_module {

using AliasList = std::vector<std::string>;
// Every group must be met by one of its alternative tokens.
using TokenGroups = std::vector<std::vector<std::string>>;

extern const AliasList SOUL_ATTACK_ALIASES;
extern const AliasList SOUL_MAGIC_ALIASES;
extern const AliasList SOUL_AMPLIFICATION_ALIASES;
extern const AliasList SOUL_ACTIVATION_ALIASES;
extern const TokenGroups SOUL_ATTACK_TOKENS;
extern const TokenGroups SOUL_MAGIC_TOKENS;
extern const TokenGroups SOUL_AMPLIFICATION_TOKENS;
extern const TokenGroups SOUL_ACTIVATION_TOKENS;
extern const TokenGroups SOUL_OPTION_TOKENS;

// _norm without any "_": the form in which keys, aliases and tokens are compared.
std::string key_form(std::string_view text);

// Depth-first walk over every map entry inside a value, each entry before what lies inside it; list
// elements give no entry of their own. The value must outlive the cursor.
class NestedCursor
{
public:
    enum class Track
    {
        Keys,     // key() only
        Paths,    // key() and path()
        PathText, // key() and key_path_text()
    };

    NestedCursor(const Json& root, Track track, std::vector<std::string> path = {});

    // Moves to the next entry; false when the walk is over.
    bool next();
    std::string_view key() const { return key_; }
    const Json& value() const { return *value_; }
    // Track::Paths: the key path of the entry, map keys unchanged, list positions in decimal.
    const std::vector<std::string>& path() const { return path_; }
    // Track::PathText: key_form of the key path joined with blanks, that is of its parts run together.
    std::string_view key_path_text() const { return {text_.data(), text_size_}; }
    // Track::PathText: key_form of the entry's own key, the end of key_path_text().
    std::string_view own_key_form() const { return key_path_text().substr(stack_.back().text_size); }

private:
    struct Frame
    {
        const Json* container;
        Json::const_iterator it;
        std::size_t index;     // position of `it` within a list
        std::size_t text_size; // key_path_text() before this frame's component
    };
    void enter(const Json& value);
    void set_component(const Frame& frame, std::string_view component, bool position);
    void append_text(std::string_view text, bool verbatim);

    Track track_;
    std::vector<Frame> stack_;
    std::vector<std::string> path_;
    std::string text_; // key_path_text(); text_size_ is its length
    std::size_t text_size_ = 0;
    std::string_view key_;
    const Json* value_ = nullptr;
    const Json* pending_ = nullptr; // the last entry's value, entered on the next step
};

struct NestedPair
{
    std::string_view key;
    const Json& value;
};

struct NestedPathPair
{
    const std::vector<std::string>& path; // valid until the walk moves on
    const Json& value;
};

// A lazy single-pass range over a NestedCursor; `Pair` is NestedPair or NestedPathPair.
template <class Pair> class NestedRange
{
public:
    class iterator
    {
    public:
        using iterator_category = std::input_iterator_tag;
        using value_type = Pair;
        using difference_type = std::ptrdiff_t;

        iterator() = default;
        Pair operator*() const
        {
            if constexpr (std::is_same_v<Pair, NestedPair>)
                return {cursor_->key(), cursor_->value()};
            else
                return {cursor_->path(), cursor_->value()};
        }
        iterator& operator++()
        {
            if (!cursor_->next())
                cursor_ = nullptr;
            return *this;
        }
        void operator++(int) { ++*this; }
        bool operator==(std::default_sentinel_t) const { return cursor_ == nullptr; }

    private:
        friend class NestedRange;
        explicit iterator(NestedCursor* cursor) : cursor_(cursor) {}
        NestedCursor* cursor_ = nullptr;
    };

    NestedRange(const Json& obj, NestedCursor::Track track, std::vector<std::string> path)
        : cursor_(obj, track, std::move(path))
    {
    }
    iterator begin() { return iterator(cursor_.next() ? &cursor_ : nullptr); }
    std::default_sentinel_t end() const { return {}; }

private:
    NestedCursor cursor_;
};

// (key, value) of every map entry inside obj, in walk order.
NestedRange<NestedPair> _iter_nested_pairs(const Json& obj);
// (key path, value) of every map entry inside obj; `path` is the key path of obj itself.
NestedRange<NestedPathPair> _iter_nested_path_pairs(const Json& obj, std::vector<std::string> path = {});

// The leaves (neither map nor list) under a key whose key_form is an alias's, at any depth, in walk
// order, unconverted; null and repeated values included.
std::vector<Json> _values_for_aliases(const Json& obj, const AliasList& aliases);
// Whether some value equals the wanted text by _norm, or both read by parse_human_number lie less
// than 1e-9 apart. A blank wanted text is met by anything, even by no value.
bool _value_matches_any(const std::vector<Json>& values, std::string_view expected);
// Whether a leaf whose key path text holds "soul" and a token of every group matches the wanted text.
bool _contains_soul_semantic(const Json& item, const TokenGroups& token_groups, std::string_view expected);
// The cleaned text of the first such leaf, or "".
std::string _first_soul_semantic(const Json& item, const TokenGroups& token_groups);
// The cleaned text of the first alias leaf (even when it is blank), or "".
std::string _first_alias_value(const Json& item, const AliasList& aliases);

} // namespace kelvarn::ui::character_finder_module
