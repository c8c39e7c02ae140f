// The two nested walks, the alias search, the tolerant value comparison and the soul key-path search.

#include "kelvarn/ui/character_finder_module/evaluation/nested_search.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <optional>
#include <unordered_set>

#include "kelvarn/core/profile_display/profile_display.h"
#include "kelvarn/core/search_payloads/search_payloads.h"
#include "kelvarn/ui/character_finder_module/evaluation/finder_values.h"
#include "kelvarn/ui/character_finder_module/evaluation/nested_search_internal.h"

namespace kelvarn::ui::character_finder_module {

namespace {

// Searches JSON trees for values by key name or by key path. NestedCursor walks depth first on its
// own stack, reporting each object entry before going into its value; array elements are not
// reported, only the entries inside them. Its Track sets how much it records: keys, path
// components or one joined path text. AliasSet and TokenTest hold prepared key forms to test
// against that record, and WantedValue compares the values found. The search functions combine
// these parts and look only at leaves, meaning anything but an object or array.
bool is_leaf(const Json& value)
{
    return !value.is_object() && !value.is_array();
}

} // namespace

void append_key_form(std::string& out, std::string_view text)
{
    // Aliases, tokens and walked keys all get their form from the same routine, which is what
    // makes them comparable. This variant appends to a buffer the caller can reuse.
    core::search_payloads::append_soul_key_form(out, text);
}

std::string key_form(std::string_view text)
{
    return core::search_payloads::soul_key_form(text);
}

// ---------------------------------------------------------------- walks

NestedCursor::NestedCursor(const Json& root, Track track, std::vector<std::string> path)
    : track_(track), path_(std::move(path))
{
    // The given starting path goes into the text before the root is entered, so the root frame
    // records it as a prefix that later cuts leave in place.
    if (track_ == Track::PathText) {
        for (const std::string& part : path_)
            append_text(part, false);
    }
    enter(root);
}

void NestedCursor::enter(const Json& value)
{
    // Leaves and empty containers get no frame, so a walk over a plain scalar ends at once.
    if (is_leaf(value) || value.empty())
        return;
    // The frame remembers how long the path text was on entry, which is the prefix shared by all
    // its entries. With Track::Paths each open container also owns one slot at the end of path_,
    // removed again when its frame is popped.
    stack_.push_back(Frame{&value, value.cbegin(), 0, text_size_});
    if (track_ == Track::Paths)
        path_.emplace_back();
}

void NestedCursor::set_component(const Frame& frame, std::string_view component, bool position)
{
    // Each entry overwrites the component of the sibling before it. In text form the path is first
    // cut back to the container's prefix: after prefix "ab" and component "c" gave "abc", a
    // sibling "d" starts again from length 2 and gives "abd".
    if (track_ == Track::Paths) {
        path_.back().assign(component);
    } else if (track_ == Track::PathText) {
        text_size_ = frame.text_size;
        append_text(component, position);
    }
}

void NestedCursor::append_text(std::string_view text, bool verbatim)
{
    // Leaving a container only lowers text_size_, so text_ may still hold an old tail that must go
    // before anything is appended. Array positions are added verbatim, keys in their key form.
    text_.resize(text_size_);
    if (verbatim)
        text_.append(text);
    else
        core::search_payloads::append_soul_key_form(text_, text);
    text_size_ = text_.size();
}

bool NestedCursor::next()
{
    // The value reported last is entered only now. Entering it in the same call would add a path
    // slot before the caller had read the path of the reported entry.
    if (pending_ != nullptr) {
        const Json* inner = pending_;
        pending_ = nullptr;
        enter(*inner);
    }
    while (!stack_.empty()) {
        Frame& frame = stack_.back();
        if (frame.it == frame.container->cend()) {
            // The saved size is read before the pop, because `frame` refers to the stack element
            // that the pop destroys.
            text_size_ = frame.text_size;
            stack_.pop_back();
            if (track_ == Track::Paths)
                path_.pop_back();
            continue;
        }
        if (frame.container->is_object()) {
            key_ = frame.it.key();
            value_ = &*frame.it;
            if (track_ != Track::Keys)
                set_component(frame, key_, false);
            // The iterator moves on before returning, so the walk resumes at the next sibling once
            // the value just reported has been walked.
            ++frame.it;
            pending_ = value_;
            return true;
        }
        // An array element only adds its position to the path and is entered if it is a container.
        // {"a": [5, {"b": 1}]} reports "a" and then "b", the latter with path a, 1, b; the 5 is
        // never reported.
        const Json& element = *frame.it;
        if (track_ != Track::Keys) {
            // 24 characters hold any 64-bit index, which has at most 20 digits, so the error
            // result of to_chars needs no check.
            char digits[24];
            const auto end = std::to_chars(digits, digits + sizeof digits, frame.index).ptr;
            set_component(frame, std::string_view(digits, std::size_t(end - digits)), true);
        }
        ++frame.it;
        ++frame.index;
        enter(element); // may move the stack: `frame` is not used again
    }
    value_ = nullptr;
    return false;
}

NestedRange<NestedPair> _iter_nested_pairs(const Json& obj)
{
    return NestedRange<NestedPair>(obj, NestedCursor::Track::Keys, {});
}

NestedRange<NestedPathPair> _iter_nested_path_pairs(const Json& obj, std::vector<std::string> path)
{
    return NestedRange<NestedPathPair>(obj, NestedCursor::Track::Paths, std::move(path));
}

// ---------------------------------------------------------------- comparing found values

WantedValue::WantedValue(std::string_view expected) : text_(expected), key_(norm_text(expected)) {}

// Normalized text is compared first, then numbers, so "1억" matches 100000000 although the texts
// differ.
bool WantedValue::matches(const Json& value) const
{
    if (_norm(value) == key_)
        return true;
    const std::optional<double> actual = core::profile_display::parse_human_number(value);
    if (!actual)
        return false;
    // The outer optional records that parsing was tried, the inner one whether it gave a number.
    // The wanted text is thus parsed at most once, and not at all while the texts match or the
    // values found are not numbers.
    if (!number_)
        number_ = core::profile_display::parse_human_number(Json(text_));
    return *number_ && std::fabs(*actual - **number_) < 1e-9;
}

bool _value_matches_any(const std::vector<Json>& values, std::string_view expected)
{
    const WantedValue wanted(expected);
    // A blank wanted value sets no condition, so it matches even an empty list.
    if (wanted.blank())
        return true;
    for (const Json& value : values) {
        if (wanted.matches(value))
            return true;
    }
    return false;
}

// ---------------------------------------------------------------- searches

AliasSet::AliasSet(const AliasList& aliases)
{
    for (const std::string& alias : aliases) {
        std::string form = key_form(alias);
        // First bytes and lengths are noted beside the set: a form of 4 bytes sets bit 4 of
        // lengths_. Forms of 64 bytes or more share one flag, since shifting a 64-bit value by 64
        // is undefined.
        if (!form.empty())
            first_[static_cast<unsigned char>(form.front())] = true;
        if (form.size() < 64)
            lengths_ |= std::uint64_t(1) << form.size();
        else
            long_forms_ = true;
        // The move comes last because the lines above still read the form.
        forms_.insert(std::move(form));
    }
}

bool AliasSet::contains(std::string_view key, std::string& scratch) const
{
    // The caller owns the scratch buffer and passes it for every key, so a long walk does not
    // allocate a new string each time; its old content is lost.
    scratch.clear();
    append_key_form(scratch, key);
    return contains_form(scratch);
}

TokenTest::TokenTest(const TokenGroups& groups)
{
    groups_.reserve(groups.size());
    for (const auto& group : groups) {
        auto& forms = groups_.emplace_back();
        for (const std::string& token : group)
            forms.push_back(key_form(token));
    }
}

bool TokenTest::satisfied(std::string_view text) const
{
    // The text must contain "soul" whatever the groups are, and with no groups that alone is
    // enough. Beyond that each group needs at least one of its tokens in the text, so a group
    // without tokens can never be satisfied.
    if (text.find("soul") == std::string_view::npos)
        return false;
    for (const auto& group : groups_) {
        bool any = false;
        for (const std::string& token : group)
            any = any || text.find(token) != std::string_view::npos;
        if (!any)
            return false;
    }
    return true;
}

std::vector<Json> _values_for_aliases(const Json& obj, const AliasList& aliases)
{
    const AliasSet wanted(aliases);
    std::vector<Json> found;
    std::string scratch;
    NestedCursor walk(obj, NestedCursor::Track::Keys);
    while (walk.next()) {
        // Matches are copied in walk order with duplicates kept. A container under a wanted key is
        // not taken itself, but the walk still goes through its entries.
        if (is_leaf(walk.value()) && wanted.contains(walk.key(), scratch))
            found.push_back(walk.value());
    }
    return found;
}

bool _contains_soul_semantic(const Json& item, const TokenGroups& token_groups, std::string_view expected)
{
    const WantedValue wanted(expected);
    if (wanted.blank())
        return true;
    const TokenTest tokens(token_groups);
    NestedCursor walk(item, NestedCursor::Track::PathText);
    while (walk.next()) {
        // Path and value must fit on the same leaf. The path text includes the outer keys, so
        // "soul" may come from an enclosing object and another token from the leaf's own key.
        if (is_leaf(walk.value()) && tokens.satisfied(walk.key_path_text()) && wanted.matches(walk.value()))
            return true;
    }
    return false;
}

std::string _first_soul_semantic(const Json& item, const TokenGroups& token_groups)
{
    const TokenTest tokens(token_groups);
    NestedCursor walk(item, NestedCursor::Track::PathText);
    while (walk.next()) {
        // The first leaf with a fitting path decides, even if its value is blank, so an empty
        // result can mean a blank value or no match.
        if (is_leaf(walk.value()) && tokens.satisfied(walk.key_path_text()))
            return _clean(walk.value());
    }
    return {};
}

std::string _first_alias_value(const Json& item, const AliasList& aliases)
{
    // The first leaf decides, so the walk stops there.
    const AliasSet wanted(aliases);
    std::string scratch;
    NestedCursor walk(item, NestedCursor::Track::Keys);
    while (walk.next()) {
        if (is_leaf(walk.value()) && wanted.contains(walk.key(), scratch))
            return _clean(walk.value());
    }
    return {};
}

} // namespace kelvarn::ui::character_finder_module
