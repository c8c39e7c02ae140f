#pragma once
// Scanning helpers shared by the option readers and matchers; not part of the module's interface.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "kelvarn/base/json.h"
#include "kelvarn/core/equipment_engine/options.h"

namespace kelvarn::core::equipment_engine::detail {

// Decodes the code point at pos; a bad byte reads as U+FFFD and counts one byte.
inline std::size_t utf8_next(std::string_view text, std::size_t pos, char32_t& cp)
{
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t left = text.size() - pos;
    const unsigned char b = s[pos];
    if (b < 0x80) {
        cp = b;
        return 1;
    }
    std::size_t len = 0;
    char32_t value = 0;
    char32_t min = 0;
    if (b >= 0xC2 && b <= 0xDF) {
        len = 2, value = b & 0x1F, min = 0x80;
    } else if (b >= 0xE0 && b <= 0xEF) {
        len = 3, value = b & 0x0F, min = 0x800;
    } else if (b >= 0xF0 && b <= 0xF4) {
        len = 4, value = b & 0x07, min = 0x10000;
    }
    if (len == 0 || len > left) {
        cp = 0xFFFD;
        return 1;
    }
    for (std::size_t i = 1; i < len; ++i) {
        if ((s[pos + i] & 0xC0) != 0x80) {
            cp = 0xFFFD;
            return 1;
        }
        value = (value << 6) | (s[pos + i] & 0x3F);
    }
    if (value < min || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
        cp = 0xFFFD;
        return 1;
    }
    cp = value;
    return len;
}

// Only ASCII and precomposed Hangul syllables: NFKC keeps it and case folding lowers ASCII only.
bool simple_text(std::string_view text);

// The reading of most option readers: null and every falsy value give "", others their text form.
std::string loose_text(const Json& value);

// _query_without_number of a text already read.
std::string query_without_number_text(std::string_view text);

// _option_phrase of a text already read.
std::string option_phrase_text(std::string_view text);
// The same, into a buffer the caller reuses; answers whether simple_text holds for the text.
bool option_phrase_into(std::string& out, std::string_view text);

// One match of "[-+]?\d+(?:\.\d+)?" (or, without sign, "\d+(?:\.\d+)?"), Unicode digits allowed.
struct NumberMatch
{
    std::size_t begin = 0; // byte offsets into the scanned text
    std::size_t end = 0;
    std::string ascii; // the match with every digit as ASCII, ready for a float reader
};

// The leftmost match starting at or after `from`, or none. `simple`: the caller knows simple_text
// holds for the text.
std::optional<NumberMatch> find_number(std::string_view text, std::size_t from, bool with_sign, bool simple = false);
// The last of find_number's successive matches (each search starting at the previous match's end),
// found in one pass.
std::optional<NumberMatch> last_number(std::string_view text, bool with_sign, bool simple = false);
// The text with each of find_number's successive matches taken out, in one pass.
std::string without_numbers(std::string_view text, bool with_sign);

// Reads a match as a float's magnitude (the sign is dropped); none when it cannot be read.
std::optional<double> match_magnitude(const NumberMatch& match);

// A whole number as integer digits ("12", never "12.0"); any other value as Python's repr ("2.5",
// "5e-05", "inf", "nan").
std::string number_text(double value);

// Key -> first definition of that key, for one mode.
using KeyIndex = std::unordered_map<std::string, const OptionTypeDef*, TextHash, std::equal_to<>>;
// The key index of a mode, or null for a mode without definitions.
const KeyIndex* key_index(std::string_view mode);
// _def_by_key through a mode's index.
const OptionTypeDef* def_in(const KeyIndex* keys, std::string_view key);

inline bool contains(std::string_view text, std::string_view part)
{
    return text.find(part) != std::string_view::npos;
}

} // namespace kelvarn::core::equipment_engine::detail
