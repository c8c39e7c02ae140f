/*
 * Compares two JSON values by walking both in step. Numbers and booleans are settled first, by
 * value; after that the types must match, objects and arrays recurse into their members, and what
 * is left goes to the library's own comparison.
 */
#include "kelvarn/base/json_equal.h"

#include <cstdint>

namespace kelvarn::json {

namespace {

bool is_number(const Json& v)
{
    return v.is_number() || v.is_boolean();
}

bool integral(const Json& v)
{
    return v.is_boolean() || v.is_number_integer();
}

// A JSON integer is either signed or unsigned; true and false count as 1 and 0.
bool same_integer(const Json& a, const Json& b)
{
    // The signs are compared before the 64-bit patterns: cast to unsigned, -1 would otherwise
    // equal 18446744073709551615.
    auto negative = [](const Json& v) {
        return v.is_number_integer() && !v.is_number_unsigned() && v.get<std::int64_t>() < 0;
    };
    auto magnitude = [](const Json& v) -> std::uint64_t {
        if (v.is_boolean())
            return v.get<bool>() ? 1 : 0;
        if (v.is_number_unsigned())
            return v.get<std::uint64_t>();
        return static_cast<std::uint64_t>(v.get<std::int64_t>());
    };
    if (negative(a) != negative(b))
        return false;
    return magnitude(a) == magnitude(b);
}

double as_double(const Json& v)
{
    return v.is_boolean() ? (v.get<bool>() ? 1.0 : 0.0) : v.get<double>();
}

} // namespace

bool python_equal(const Json& a, const Json& b)
{
    if (is_number(a) || is_number(b)) {
        if (!is_number(a) || !is_number(b))
            return false;
        // Two integers never go through double, where 9007199254740993 and 9007199254740992 would
        // become the same number.
        if (integral(a) && integral(b))
            return same_integer(a, b);
        return as_double(a) == as_double(b);
    }
    if (a.type() != b.type())
        return false;
    if (a.is_object()) {
        // Keys are unique within an object, so with equal sizes finding each key of a in b proves
        // that b has no other.
        if (a.size() != b.size())
            return false;
        for (auto it = a.begin(); it != a.end(); ++it) {
            const Json* other = find_member(b, it.key());
            if (!other || !python_equal(it.value(), *other))
                return false;
        }
        return true;
    }
    if (a.is_array()) {
        if (a.size() != b.size())
            return false;
        for (std::size_t i = 0; i < a.size(); ++i)
            if (!python_equal(a[i], b[i]))
                return false;
        return true;
    }
    return a == b;
}

} // namespace kelvarn::json
