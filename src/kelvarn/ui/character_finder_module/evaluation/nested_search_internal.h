#pragma once
// The prepared forms behind the nested searches, shared by the equipment conditions so that a wanted
// text, an alias list or a token list is normalised once per check rather than once per field.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "kelvarn/base/json.h"
#include "kelvarn/ui/character_finder_module/evaluation/nested_search.h"

namespace kelvarn::ui::character_finder_module {

// A wanted text as _value_matches_any compares it: by _norm first, then as a number (read on first
// need).
class WantedValue
{
public:
    explicit WantedValue(std::string_view expected);
    // A blank wanted text is met by anything.
    bool blank() const { return key_.empty(); }
    bool matches(const Json& value) const;

private:
    std::string text_;
    std::string key_;
    mutable std::optional<std::optional<double>> number_;
};

// key_form(text) appended to out; ASCII text without a case-folding pass.
void append_key_form(std::string& out, std::string_view text);

// The key_form of every alias, looked up by hashing.
class AliasSet
{
public:
    explicit AliasSet(const AliasList& aliases);
    // Whether key_form(key) is an alias's; `scratch` is the caller's buffer, reused across calls.
    bool contains(std::string_view key, std::string& scratch) const;
    // Whether a key already in key_form is an alias's.
    bool contains_form(std::string_view form) const
    {
        // Most keys differ from every alias in their first byte or their length: no hashing for them.
        if (!form.empty() && !first_[static_cast<unsigned char>(form.front())])
            return false;
        if (form.size() < 64 ? !(lengths_ >> form.size() & 1u) : !long_forms_)
            return false;
        return forms_.find(form) != forms_.end();
    }

private:
    std::array<bool, 256> first_{};
    std::uint64_t lengths_ = 0; // bit n: some alias form has n bytes
    bool long_forms_ = false;   // some alias form has 64 bytes or more
    struct Hash
    {
        using is_transparent = void;
        std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
    };
    std::unordered_set<std::string, Hash, std::equal_to<>> forms_;
};

// Token groups in key_form; a key path text meets them when it holds "soul" and a token of each group.
class TokenTest
{
public:
    explicit TokenTest(const TokenGroups& groups);
    bool satisfied(std::string_view text) const;

private:
    std::vector<std::vector<std::string>> groups_;
};

} // namespace kelvarn::ui::character_finder_module
