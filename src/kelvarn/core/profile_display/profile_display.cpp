#include "kelvarn/core/profile_display/profile_display.h"

#include <array>
#include <cstdint>
#include <limits>
#include <string_view>

#include "kelvarn/base/py.h"

namespace kelvarn::core::profile_display {

namespace {

// Beyond this many zeros of padding the plain form is not written out (1E+999999 would be a megabyte).
constexpr std::int64_t kMaxPadding = 1000;

struct Unit
{
    std::string_view name;
    char32_t code_point;
    std::int64_t value;
};

constexpr std::array<Unit, 3> kUnits = {{{"조", U'조', 1000000000000}, {"억", U'억', 100000000}, {"만", U'만', 10000}}};

std::string remove_all(std::string_view text, std::string_view what)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t pos = 0; pos < text.size();) {
        if (text.compare(pos, what.size(), what) == 0) {
            pos += what.size();
        } else {
            out += text[pos++];
        }
    }
    return out;
}

std::optional<Decimal> read_decimal_text(std::string_view text)
{
    const auto d = Decimal::parse(py::strip(remove_all(text, ",")));
    if (!d || !d->is_finite())
        return std::nullopt;
    return d;
}

// "1234567" -> "1,234,567"
std::string grouped(std::string_view digits)
{
    std::string out;
    out.reserve(digits.size() + digits.size() / 3);
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0)
            out += ',';
        out += digits[i];
    }
    return out;
}

// Integer and fraction digits of a finite value's plain positional form, sign left out.
struct PlainDigits
{
    std::string whole;
    std::string fraction;
};

PlainDigits plain_digits(const Decimal& d, bool with_fraction)
{
    const std::string digits = d.digits();
    const std::int64_t exp = d.exponent();
    PlainDigits out;
    if (exp >= 0) {
        out.whole = digits == "0" ? "0" : digits + std::string(std::size_t(exp), '0');
        return out;
    }
    const auto n = std::int64_t(digits.size());
    const std::int64_t k = -exp;
    if (k >= n) {
        out.whole = "0";
        if (with_fraction)
            out.fraction = std::string(std::size_t(k - n), '0') + digits;
    } else {
        out.whole = digits.substr(0, std::size_t(n - k));
        if (with_fraction)
            out.fraction = digits.substr(std::size_t(n - k));
    }
    return out;
}

bool too_long_for_plain(const Decimal& d)
{
    return d.exponent() > kMaxPadding || d.adjusted() < -kMaxPadding;
}

// A whole value with "," grouping; no sign for zero.
std::string write_integral(const Decimal& d)
{
    if (d.exponent() > kMaxPadding)
        return d.str();
    const PlainDigits p = plain_digits(d, false);
    const bool negative = d.is_negative() && p.whole != "0";
    return (negative ? "-" : "") + grouped(p.whole);
}

std::string write_exact(const Decimal& d)
{
    if (d == d.to_integral())
        return write_integral(d);
    if (too_long_for_plain(d))
        return d.str();
    PlainDigits p = plain_digits(d, true);
    while (!p.fraction.empty() && p.fraction.back() == '0')
        p.fraction.pop_back();
    return (d.is_negative() ? "-" : "") + grouped(p.whole) + "." + p.fraction;
}

std::string write_compact(const Decimal& d)
{
    const Decimal magnitude = d.abs();
    for (const Unit& unit : kUnits) {
        const Decimal unit_value(unit.value);
        if (unit_value > magnitude)
            continue;
        const Decimal q = d / unit_value;
        // From 10^27 up the quotient is whole and one decimal would exceed the 28 digits.
        if (q.adjusted() >= 27)
            return write_integral(q) + std::string(unit.name);
        static const Decimal one_decimal(std::string_view("0.1"));
        const Decimal r = q.quantize(one_decimal, Rounding::HalfEven);
        const PlainDigits p = plain_digits(r, true);
        std::string text = (r.is_negative() && !r.is_zero() ? "-" : "") + grouped(p.whole) + "." + p.fraction;
        while (text.back() == '0')
            text.pop_back();
        if (text.back() == '.')
            text.pop_back();
        return text + std::string(unit.name);
    }
    return write_exact(d);
}

bool is_unit(char32_t cp, std::int64_t& value)
{
    for (const Unit& unit : kUnits) {
        if (unit.code_point == cp) {
            value = unit.value;
            return true;
        }
    }
    return false;
}

// Length of "\d+(?:\.\d+)?" at pos (Unicode digits), 0 when none.
std::size_t number_length(const std::u32string& s, std::size_t pos)
{
    std::size_t i = pos;
    while (i < s.size() && py::is_decimal(s[i]))
        ++i;
    if (i == pos)
        return 0;
    if (i + 1 < s.size() && s[i] == U'.' && py::is_decimal(s[i + 1])) {
        i += 1;
        while (i < s.size() && py::is_decimal(s[i]))
            ++i;
    }
    return i - pos;
}

std::string ascii_digits(const std::u32string& s, std::size_t pos, std::size_t len)
{
    std::string out;
    out.reserve(len);
    for (std::size_t i = pos; i < pos + len; ++i)
        out += s[i] == U'.' ? '.' : char('0' + py::decimal_value(s[i]));
    return out;
}

std::optional<double> parse_human_text(std::string_view raw)
{
    std::string text = remove_all(remove_all(py::strip(raw), ","), " ");
    constexpr std::string_view won = "원";
    if (text.size() >= won.size() && std::string_view(text).substr(text.size() - won.size()) == won)
        text.resize(text.size() - won.size());
    if (text.empty())
        return std::nullopt;

    const std::u32string s = py::to_u32(text);
    const std::size_t sign_len = (s[0] == U'+' || s[0] == U'-') ? 1 : 0;
    // A sign alone is no amount (the segment reading would otherwise total it as 0).
    if (sign_len == s.size())
        return std::nullopt;
    if (number_length(s, sign_len) == s.size() - sign_len)
        return py::parse_float(text);

    const Decimal sign(s[0] == U'-' ? -1 : 1);
    Decimal total;
    std::int64_t previous = std::numeric_limits<std::int64_t>::max();
    for (std::size_t pos = sign_len; pos < s.size();) {
        const std::size_t len = number_length(s, pos);
        if (len == 0)
            return std::nullopt;
        const auto value = Decimal::parse(ascii_digits(s, pos, len));
        if (!value)
            return std::nullopt;
        pos += len;
        std::int64_t multiplier = 1;
        const bool has_unit = pos < s.size() && is_unit(s[pos], multiplier);
        if (multiplier >= previous)
            return std::nullopt;
        total += *value * Decimal(multiplier);
        previous = multiplier;
        if (has_unit)
            ++pos;
        else if (pos < s.size())
            return std::nullopt;
    }
    return (total * sign).to_double();
}

} // namespace

std::optional<Decimal> number(const Json& value)
{
    if (value.is_null() || value.is_boolean())
        return std::nullopt;
    if (value.is_string())
        return read_decimal_text(value.get_ref<const std::string&>());
    return read_decimal_text(py::str(value));
}

std::optional<Decimal> number(const Decimal& value)
{
    if (!value.is_finite())
        return std::nullopt;
    return value;
}

std::string exact_number(const Json& value)
{
    const auto d = number(value);
    return d ? exact_number(*d) : EMPTY_MARK;
}

std::string exact_number(const Decimal& value)
{
    if (!value.is_finite())
        return EMPTY_MARK;
    try {
        return write_exact(value);
    } catch (const DecimalError&) {
        return EMPTY_MARK;
    }
}

std::string compact_number(const Json& value)
{
    const auto d = number(value);
    return d ? compact_number(*d) : EMPTY_MARK;
}

std::string compact_number(const Decimal& value)
{
    if (!value.is_finite())
        return EMPTY_MARK;
    try {
        return write_compact(value);
    } catch (const DecimalError&) {
        return EMPTY_MARK;
    }
}

std::optional<double> parse_human_number(const Json& value)
{
    try {
        return parse_human_text(value.is_null() ? std::string() : py::str(value));
    } catch (const DecimalError&) {
        return std::nullopt;
    }
}

std::optional<double> parse_human_number(const Decimal& value)
{
    try {
        return parse_human_text(value.str());
    } catch (const DecimalError&) {
        return std::nullopt;
    }
}

} // namespace kelvarn::core::profile_display
