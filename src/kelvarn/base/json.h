#pragma once
// The one JSON value type and its text forms, byte-exact with Python's json module.

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace kelvarn {

// Ordered: key order of records is visible in files, CSV headers and fingerprints.
using Json = nlohmann::ordered_json;

namespace json {

struct DumpOptions
{
    std::optional<int> indent;  // json.dumps(indent=N); no value = single line
    bool compact = false;       // separators=(",", ":") instead of (", ", ": ")
    bool sort_keys = false;     // by code point, like Python's sorted()
    bool ensure_ascii = false;  // false = non-ASCII written raw
    std::size_t expected_size = 0; // bytes reserved up front: a long text then grows by no doubling
};

// Reading value[key]: the member, or a shared null when `value` is no object or lacks the key.
const Json& member(const Json& value, std::string_view key);
// The same as a pointer: null when `value` is no object or lacks the key.
const Json* find_member(const Json& value, std::string_view key);
// a == b, testing the last eight bytes first: keys of one length mostly differ at their end.
inline bool same_key(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    if (a.size() < 8)
        return a == b;
    std::uint64_t x, y;
    std::memcpy(&x, a.data() + a.size() - 8, 8);
    std::memcpy(&y, b.data() + b.size() - 8, 8);
    return x == y && std::memcmp(a.data(), b.data(), a.size() - 8) == 0;
}

// json.dumps(value, ...). NaN and infinities are written as Python does ("NaN", "Infinity").
std::string dumps(const Json& value, const DumpOptions& options = {});
// separators=(",", ":"), ensure_ascii=False
std::string dumps_compact(const Json& value, bool sort_keys = false);
// indent=2, ensure_ascii=False
std::string dumps_indent2(const Json& value, bool sort_keys = false);

// repr(float): shortest round-trip text, "30.0", "1e-05", "1e+16", "inf", "nan".
std::string float_repr(double value);

// json.loads of UTF-8 text; a BOM is an error. Throws DataError with the position on bad input.
// Accepts NaN/Infinity/-Infinity like Python; integers stay integers, 8.0 stays a float.
// A repeated key keeps its first place and its last value. Integers beyond 64 bits become the
// nearest double, and lone surrogates (\ud800) become U+FFFD: neither fits this value type.
Json loads_strict(std::string_view utf8);

// Reads raw file bytes: UTF-8 with or without BOM, or UTF-16/UTF-32 (BOM or null-byte pattern).
Json loads_lenient(std::string_view bytes);

// Decodes bytes as the lenient reader would, to UTF-8 text. Throws DataError on undecodable input.
std::string decode_text_lenient(std::string_view bytes);

}  // namespace json
}  // namespace kelvarn
