/*
 * Gives UTF-8 text and Json values Python's behaviour for printing, truth, number parsing, case
 * mapping, slicing, rounding and ISO dates. Text is mostly read through decode_one, which moves on
 * by at least one byte and turns malformed input into U+FFFD, so the scanning loops end on any
 * input. Case mapping and NFKC pass through UTF-16 to ICU unless the text is plain ASCII and
 * Hangul. Number parsing first reduces the text to ASCII, then applies its own grammar. ISO
 * parsing finds the separator between date and time, reads each side, and checks the ranges last.
 * Unparseable text gives an empty optional, while rounding throws when the result cannot be
 * represented.
 */
#include "kelvarn/base/py.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <climits>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <system_error>

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/ustring.h>

namespace kelvarn::py {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Decodes one well-formed UTF-8 sequence at text[pos]; anything else is one byte of U+FFFD.
inline std::size_t decode_one(std::string_view text, std::size_t pos, char32_t& cp)
{
    // The caller keeps pos below text.size(), because the first byte is read without a check.
    const auto* s = reinterpret_cast<const unsigned char*>(text.data()) + pos;
    const std::size_t left = text.size() - pos;
    const unsigned char b0 = s[0];
    if (b0 < 0x80) {
        cp = b0;
        return 1;
    }
    // Set before the checks, so each early return of 1 below already carries U+FFFD. A syllable
    // cut short to EA B0 at the end of the text gives two replacements, one for each byte.
    cp = kReplacement;
    // The bound is tested before the byte is read, so a truncated sequence never reads past the
    // text. The limits are narrowed only for the second byte after certain lead bytes.
    auto cont = [&](std::size_t i, unsigned char lo = 0x80, unsigned char hi = 0xBF) {
        return i < left && s[i] >= lo && s[i] <= hi;
    };
    // C0 and C1 are left out because they could only begin an overlong form of ASCII. C3 A9 gives
    // 3 << 6 | 0x29, which is U+00E9.
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        if (!cont(1))
            return 1;
        cp = char32_t((b0 & 0x1F) << 6 | (s[1] & 0x3F));
        return 2;
    }
    if (b0 >= 0xE0 && b0 <= 0xEF) {
        // After E0 a second byte under A0 would be an overlong form, and after ED one above 9F
        // would spell a surrogate. Both are refused, so decoded text never holds a surrogate.
        const unsigned char lo = b0 == 0xE0 ? 0xA0 : 0x80;
        const unsigned char hi = b0 == 0xED ? 0x9F : 0xBF;
        if (!cont(1, lo, hi) || !cont(2))
            return 1;
        cp = char32_t((b0 & 0x0F) << 12 | (s[1] & 0x3F) << 6 | (s[2] & 0x3F));
        return 3;
    }
    if (b0 >= 0xF0 && b0 <= 0xF4) {
        // After F0 a second byte under 90 would encode a value below U+10000, and after F4 one
        // above 8F would pass U+10FFFF.
        const unsigned char lo = b0 == 0xF0 ? 0x90 : 0x80;
        const unsigned char hi = b0 == 0xF4 ? 0x8F : 0xBF;
        if (!cont(1, lo, hi) || !cont(2) || !cont(3))
            return 1;
        cp = char32_t((b0 & 0x07) << 18 | (s[1] & 0x3F) << 12 | (s[2] & 0x3F) << 6 | (s[3] & 0x3F));
        return 4;
    }
    return 1;
}

// Does not check its input: the callers have already replaced surrogates and values above U+10FFFF
// with U+FFFD.
inline void append_utf8(std::string& out, char32_t cp)
{
    if (cp < 0x80)
        out += char(cp);
    else if (cp < 0x800) {
        out += char(0xC0 | (cp >> 6));
        out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += char(0xE0 | (cp >> 12));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    } else {
        out += char(0xF0 | (cp >> 18));
        out += char(0x80 | ((cp >> 12) & 0x3F));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
}

// Text made only of ASCII and precomposed Hangul syllables: case mappings touch only the ASCII
// letters and NFKC changes nothing, so the common Korean item name needs no ICU call.
bool ascii_or_hangul(std::string_view text)
{
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    for (std::size_t i = 0; i < n;) {
        if (s[i] < 0x80) {
            ++i;
            continue;
        }
        // U+AC00..U+D7A3 is EA B0 80 .. ED 9E A3.
        if (i + 2 >= n || s[i] < 0xEA || s[i] > 0xED)
            return false;
        // EA B0 80 gives A000 + C00 + 0 = U+AC00, the first syllable. The lead byte alone is too
        // coarse a test, as EA 80 80 is U+A000, so the code point is compared as well.
        const char32_t cp = char32_t((s[i] & 0x0F) << 12 | (s[i + 1] & 0x3F) << 6 | (s[i + 2] & 0x3F));
        if ((s[i + 1] & 0xC0) != 0x80 || (s[i + 2] & 0xC0) != 0x80 || cp < 0xAC00 || cp > 0xD7A3)
            return false;
        i += 3;
    }
    return true;
}

std::u16string to_u16(std::string_view text)
{
    std::u16string out;
    // Enough for any input: a UTF-8 sequence never becomes more UTF-16 units than it has bytes,
    // and four bytes become two units.
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        char32_t cp;
        i += decode_one(text, i, cp);
        if (cp < 0x10000)
            out += char16_t(cp);
        else {
            // U+1F600 leaves F600 after the subtraction; its upper ten bits give D83D and its
            // lower ten DE00.
            cp -= 0x10000;
            out += char16_t(0xD800 + (cp >> 10));
            out += char16_t(0xDC00 + (cp & 0x3FF));
        }
    }
    return out;
}

std::string from_u16(const char16_t* data, std::size_t size)
{
    std::string out;
    out.reserve(size);
    for (std::size_t i = 0; i < size; ++i) {
        char32_t cp = data[i];
        // A high surrogate is joined only with a low one right after it, and the extra step of the
        // index skips that second half. A surrogate left alone becomes U+FFFD, since UTF-8 has no
        // form for it.
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < size && data[i + 1] >= 0xDC00 && data[i + 1] <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (data[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp <= 0xDFFF)
            cp = kReplacement;
        append_utf8(out, cp);
    }
    return out;
}

enum class CaseOp
{
    Fold,
    Lower,
    Upper
};

std::string map_case(std::string_view text, CaseOp op)
{
    // Bytes of Hangul syllables lie outside the ASCII letter ranges, so the loop can work on
    // single bytes without damaging them. Fold and Lower are the same thing for such text.
    if (ascii_or_hangul(text)) {
        std::string out(text);
        for (char& c : out) {
            if (op == CaseOp::Upper) {
                if (c >= 'a' && c <= 'z')
                    c = char(c - 'a' + 'A');
            } else if (c >= 'A' && c <= 'Z')
                c = char(c - 'A' + 'a');
        }
        return out;
    }
    const std::u16string src = to_u16(text);
    // Kept as one callable so that the retry after an overflow repeats exactly the same mapping
    // with a larger buffer.
    auto run = [&](UChar* dest, int32_t capacity, UErrorCode& status) {
        const auto* s = reinterpret_cast<const UChar*>(src.data());
        const auto n = int32_t(src.size());
        switch (op) {
        case CaseOp::Fold:
            return u_strFoldCase(dest, capacity, s, n, U_FOLD_CASE_DEFAULT, &status);
        case CaseOp::Lower:
            return u_strToLower(dest, capacity, s, n, "", &status);
        case CaseOp::Upper:
            return u_strToUpper(dest, capacity, s, n, "", &status);
        }
        return int32_t(0);
    };
    // Full mappings grow text by at most three times (e.g. U+0390 upper-cases to three code points).
    std::u16string dest(src.size() * 3 + 4, u'\0');
    UErrorCode status = U_ZERO_ERROR;
    int32_t len = run(reinterpret_cast<UChar*>(dest.data()), int32_t(dest.size()), status);
    // On overflow ICU returns the length it needs, and the second run gets exactly that much. The
    // status has to be reset first, because ICU functions do nothing when they are handed a
    // failure.
    if (status == U_BUFFER_OVERFLOW_ERROR) {
        dest.assign(std::size_t(len), u'\0');
        status = U_ZERO_ERROR;
        len = run(reinterpret_cast<UChar*>(dest.data()), int32_t(dest.size()), status);
    }
    // A result that fills the buffer and leaves no room for a terminator is only a warning, which
    // U_FAILURE does not count. On a real failure the text comes back unchanged.
    if (U_FAILURE(status))
        return std::string(text);
    return from_u16(dest.data(), std::size_t(len));
}

// Python's str.isprintable() for one code point beyond ASCII.
bool is_printable_non_ascii(char32_t cp)
{
    switch (u_charType(UChar32(cp))) {
    case U_CONTROL_CHAR:
    case U_FORMAT_CHAR:
    case U_SURROGATE:
    case U_PRIVATE_USE_CHAR:
    case U_UNASSIGNED:
    case U_LINE_SEPARATOR:
    case U_PARAGRAPH_SEPARATOR:
    case U_SPACE_SEPARATOR:
        return false;
    default:
        return true;
    }
}

void append_repr_string(std::string& out, std::string_view text)
{
    // Double quotes are used only when the text holds a single quote and no double one: it's
    // becomes "it's". When it holds both, single quotes stay and the inner ones are escaped.
    bool has_single = false, has_double = false;
    for (char c : text) {
        has_single |= c == '\'';
        has_double |= c == '"';
    }
    const char quote = has_single && !has_double ? '"' : '\'';
    static constexpr char kHex[] = "0123456789abcdef";
    // Writes the digits from the highest down: U+001B with two digits takes shifts 4 and 0 and
    // gives \x1b.
    auto hex = [&](char lead, char32_t cp, int digits) {
        out += '\\';
        out += lead;
        for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4)
            out += kHex[(cp >> shift) & 0xF];
    };
    out += quote;
    for (std::size_t i = 0; i < text.size();) {
        char32_t cp;
        const std::size_t n = decode_one(text, i, cp);
        if (cp < 0x80) {
            const char c = char(cp);
            if (c == quote || c == '\\') {
                out += '\\';
                out += c;
            } else if (c == '\t')
                out += "\\t";
            else if (c == '\n')
                out += "\\n";
            else if (c == '\r')
                out += "\\r";
            else if (cp < 0x20 || cp == 0x7F)
                hex('x', cp, 2);
            else
                out += c;
        } else if (is_printable_non_ascii(cp)) {
            // A malformed byte also decodes to U+FFFD but with a length of 1, whereas the real
            // character takes three bytes. Writing the character instead of the raw byte keeps the
            // output well-formed UTF-8.
            if (cp == kReplacement && n == 1)
                append_utf8(out, cp);
            else
                out.append(text.substr(i, n));
        } else if (cp <= 0xFF)
            hex('x', cp, 2);
        else if (cp <= 0xFFFF)
            hex('u', cp, 4);
        else
            hex('U', cp, 8);
        i += n;
    }
    out += quote;
}

void append_repr(std::string& out, const Json& value);

void append_str(std::string& out, const Json& value)
{
    // Only a string at the top goes out bare; strings inside arrays and objects are written by
    // append_repr and get quotes. "a" prints as a, but ["a"] prints as ['a'].
    if (value.is_string())
        out += value.get_ref<const std::string&>();
    else
        append_repr(out, value);
}

// Calls itself for items and member values, so the recursion goes as deep as the value is nested.
void append_repr(std::string& out, const Json& value)
{
    switch (value.type()) {
    case Json::value_t::null:
    case Json::value_t::discarded:
        out += "None";
        break;
    case Json::value_t::boolean:
        out += value.get<bool>() ? "True" : "False";
        break;
    case Json::value_t::number_integer:
        out += std::to_string(value.get<std::int64_t>());
        break;
    case Json::value_t::number_unsigned:
        out += std::to_string(value.get<std::uint64_t>());
        break;
    case Json::value_t::number_float:
        out += json::float_repr(value.get<double>());
        break;
    case Json::value_t::string:
        append_repr_string(out, value.get_ref<const std::string&>());
        break;
    case Json::value_t::array: {
        out += '[';
        bool first = true;
        for (const auto& item : value) {
            if (!first)
                out += ", ";
            first = false;
            append_repr(out, item);
        }
        out += ']';
        break;
    }
    case Json::value_t::object: {
        out += '{';
        bool first = true;
        for (const auto& [key, item] : value.items()) {
            if (!first)
                out += ", ";
            first = false;
            append_repr_string(out, key);
            out += ": ";
            append_repr(out, item);
        }
        out += '}';
        break;
    }
    case Json::value_t::binary: {
        // bytes are never part of the records; shown as Python would show them.
        out += "b'";
        static constexpr char kHex[] = "0123456789abcdef";
        for (auto b : value.get_binary()) {
            out += "\\x";
            out += kHex[b >> 4];
            out += kHex[b & 0xF];
        }
        out += '\'';
        break;
    }
    }
}

inline bool ascii_space(char c)
{
    // Narrower than is_space: U+001C to U+001F are not trimmed here and make a number unparseable.
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// Python's _PyUnicode_TransformDecimalAndSpaceToASCII: ASCII kept, other white space becomes ' ',
// Nd digits become ASCII digits; anything else makes the text unparseable.
std::optional<std::string> numeric_ascii(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        char32_t cp;
        i += decode_one(text, i, cp);
        // U+007F misses this test and, being neither white space nor a digit, makes the text
        // unparseable. Digits of other scripts are mapped one by one, so full-width 12 comes out
        // as "12".
        if (cp < 0x7F)
            out += char(cp);
        else if (is_space(cp))
            out += ' ';
        else if (const int d = decimal_value(cp); d >= 0)
            out += char('0' + d);
        else
            return std::nullopt;
    }
    return out;
}

std::string_view trim_ascii_space(std::string_view s)
{
    // The result is a view into the argument, so the caller has to keep the underlying string
    // alive while using it.
    while (!s.empty() && ascii_space(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && ascii_space(s.back()))
        s.remove_suffix(1);
    return s;
}

inline bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}

bool match_nocase(std::string_view s, std::size_t pos, std::string_view word)
{
    // pos must not exceed the size, or the unsigned subtraction would wrap. word is given in lower
    // case, since only the text's letters are folded.
    if (s.size() - pos < word.size())
        return false;
    for (std::size_t i = 0; i < word.size(); ++i) {
        char c = s[pos + i];
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
        if (c != word[i])
            return false;
    }
    return true;
}

// Byte index `count` code points after `from_byte`.
std::size_t byte_offset(std::string_view text, std::size_t from_byte, std::int64_t count)
{
    std::size_t pos = from_byte;
    char32_t cp;
    // Stops at the end of the text when fewer code points are left, and a count of zero or less
    // gives from_byte back. Slices past the end therefore shorten instead of failing.
    while (count-- > 0 && pos < text.size())
        pos += decode_one(text, pos, cp);
    return pos;
}

// ---- ISO 8601, mirroring CPython 3.11's _datetimemodule.c byte by byte.

// Reads beyond the end as NUL, as the C code reads its NUL-terminated buffer.
struct Bytes
{
    std::string_view s;
    char at(std::size_t i) const { return i < s.size() ? s[i] : '\0'; }
};

bool parse_digits(const Bytes& b, std::size_t& p, int& var, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i) {
        // Characters below '0' wrap round to large unsigned values, so one comparison refuses them
        // along with those above '9'. var is extended, not reset, so the caller sets it to zero
        // first; p moves past the refused character as well.
        const unsigned tmp = unsigned(static_cast<unsigned char>(b.at(p++))) - unsigned('0');
        if (tmp > 9)
            return false;
        var = var * 10 + int(tmp);
    }
    return true;
}

constexpr bool is_leap(int y)
{
    return y % 4 == 0 && (y % 100 != 0 || y % 400 == 0);
}

constexpr int days_in_month(int y, int m)
{
    constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && is_leap(y) ? 29 : kDays[m - 1];
}

// Days since 1970-01-01 in the proleptic Gregorian calendar.
constexpr std::int64_t days_from_civil(std::int64_t y, int m, int d)
{
    // Years are counted from March, which puts the leap day at the end of the year. For 1970-01-01
    // this gives year 1969, era 4, year of era 369 and day 306; the day of era is 135080, and
    // 584388 + 135080 - 719468 = 0.
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const std::int64_t yoe = y - era * 400;
    const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

constexpr void civil_from_days(std::int64_t z, int& y, int& m, int& d)
{
    // Undoes days_from_civil. Day 0 becomes 719468, which is era 4 and day of era 135080, then
    // year of era 369 and day of year 306.
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const std::int64_t doe = z - era * 146097;
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // Months are numbered from March, so day of year 306 gives mp 10, which is January. January
    // and February belong to the next calendar year, so y gains one and 1969 becomes 1970.
    const std::int64_t mp = (5 * doy + 2) / 153;
    d = int(doy - (153 * mp + 2) / 5 + 1);
    m = int(mp < 10 ? mp + 3 : mp - 9);
    y = int(yoe + era * 400 + (m <= 2));
}

// Monday = 0.
constexpr int weekday(std::int64_t days)
{
    // Day 0 was a Thursday, hence the 3. The second remainder lifts negative results: day -4 gives
    // -1, then 6, a Sunday.
    return int(((days + 3) % 7 + 7) % 7);
}

bool iso_to_ymd(int iso_year, int week, int day, int& y, int& m, int& d)
{
    // Weeks 1 to 52 exist in every year, so only the others need the weekday of January 1.
    if (week <= 0 || week >= 53) {
        const int jan1 = weekday(days_from_civil(iso_year, 1, 1));
        // 53 weeks in years starting on a Thursday, and leap years starting on a Wednesday.
        if (!(week == 53 && (jan1 == 3 || (jan1 == 2 && is_leap(iso_year)))))
            return false;
    }
    if (day <= 0 || day >= 8)
        return false;
    // January 4 lies in ISO week 1 of its year, so the Monday on or before it starts the
    // numbering. For 2020 it is a Saturday and week 1 begins on 2019-12-30, so the result may fall
    // in a neighbouring year.
    const std::int64_t jan4 = days_from_civil(iso_year, 1, 4);
    const std::int64_t week1_monday = jan4 - weekday(jan4);
    civil_from_days(week1_monday + (week - 1) * 7 + day - 1, y, m, d);
    return true;
}

// parse_isoformat_date: the date in b[0, len); true when it parsed.
bool parse_iso_date(const Bytes& b, std::size_t len, int& year, int& month, int& day)
{
    std::size_t p = 0;
    year = month = day = 0;
    if (!parse_digits(b, p, year, 4))
        return false;
    // The character after the year fixes the style for the rest: 2024-01-31 and 20240131 pass,
    // while 2024-0131 and 202401-31 fail.
    const bool uses_separator = b.at(p) == '-';
    if (uses_separator)
        ++p;
    if (b.at(p) == 'W') {
        ++p;
        int week = 0, wday = 0;
        if (!parse_digits(b, p, week, 2))
            return false;
        // The week form may leave out the weekday, and len tells whether one is there. Without it
        // the Monday is meant: 2024-W05 is 2024-01-29.
        if (p < len) {
            if (uses_separator && b.at(p++) != '-')
                return false;
            if (!parse_digits(b, p, wday, 1))
                return false;
        } else
            wday = 1;
        return iso_to_ymd(year, week, wday, year, month, day);
    }
    if (!parse_digits(b, p, month, 2))
        return false;
    if (uses_separator && b.at(p++) != '-')
        return false;
    return parse_digits(b, p, day, 2);
}

bool valid_date(int y, int m, int d)
{
    // The month is tested before days_in_month, which uses it as an index into its table.
    return y >= 1 && y <= 9999 && m >= 1 && m <= 12 && d >= 1 && d <= days_in_month(y, m);
}

// _find_isoformat_datetime_separator; -1 when none can be found.
std::int64_t find_separator(const Bytes& b, std::size_t len)
{
    // Seven characters can only be a compact week date such as 2024W05. The result equals the
    // length, which means that no time follows.
    if (len == 7)
        return 7;
    if (b.at(4) == '-') {
        if (b.at(5) != 'W')
            return 10;
        if (len < 8)
            return -1;
        // After 2024-W05 a dash may lead to the weekday or be the separator itself. In
        // 2024-W05-10:30 index 10 is a digit, so the time starts after index 8; in 2024-W05-3T10
        // it is not, and the separator is at 10.
        if (len > 8 && b.at(8) == '-') {
            if (len == 9)
                return -1;
            if (len > 10 && is_digit(b.at(10)))
                return 8;
            return 10;
        }
        return 8;
    }
    if (b.at(4) == 'W') {
        std::size_t idx = 7;
        for (; idx < len; ++idx)
            if (!is_digit(b.at(idx)))
                break;
        // The digit run after the week ends at 7 in 2024W05T10 and at 8 in 2024W053T10, where a
        // weekday comes first. In a longer run the separator is a digit too; time digits come in
        // pairs, so an even end means no weekday and an odd one means there is one.
        if (idx < 9)
            return std::int64_t(idx);
        return idx % 2 == 0 ? 7 : 8;
    }
    return 8;
}

// parse_hh_mm_ss_ff over b[p, p_end): <0 on failure, 1 when text follows, 0 at the end.
int parse_hh_mm_ss_ff(const Bytes& b, std::size_t p, std::size_t p_end, int& hour, int& minute, int& second,
                      int& microsecond)
{
    hour = minute = second = microsecond = 0;
    int* vals[3] = {&hour, &minute, &second};
    bool has_separator = true;
    for (int i = 0; i < 3; ++i) {
        if (!parse_digits(b, p, *vals[i], 2))
            return -3;
        // Reads the character after the two digits and steps past it. When that reaches p_end, the
        // result is 1 if a character such as a zone sign stands there and 0 at the end of the
        // text.
        const char c = b.at(p++);
        if (i == 0)
            has_separator = c == ':';
        if (p >= p_end)
            return c != '\0';
        if (has_separator && c == ':')
            continue;
        if (c == '.' || c == ',')
            break;
        // In the compact form the character just read is the first digit of the next field, as the
        // 3 in 0930, so the position goes back by one.
        if (!has_separator)
            --p;
        else
            return -4;
    }
    const std::size_t remains = p_end - p;
    const std::size_t to_parse = remains >= 6 ? 6 : remains;
    if (!parse_digits(b, p, microsecond, to_parse))
        return -3;
    static constexpr int kCorrection[] = {100000, 10000, 1000, 100, 10};
    // Scales a short fraction to microseconds: .5 is 5 * 100000 and .25 is 25 * 10000. Digits
    // after the sixth are skipped without rounding.
    if (to_parse >= 1 && to_parse < 6)
        microsecond *= kCorrection[to_parse - 1];
    while (is_digit(b.at(p)))
        ++p;
    return b.at(p) != '\0';
}

struct TimeParts
{
    int hour = 0, minute = 0, second = 0, microsecond = 0;
    // Tells a time without a zone from one ending in Z, whose offset is zero as well.
    bool has_offset = false;
    int offset_seconds = 0, offset_microseconds = 0;
};

// parse_isoformat_time over b[start, start + len); false on failure.
bool parse_iso_time(const Bytes& b, std::size_t start, std::size_t len, TimeParts& t)
{
    const std::size_t p_end = start + len;
    std::size_t tz = start;
    do {
        const char c = b.at(tz);
        if (c == 'Z' || c == '+' || c == '-')
            break;
    } while (++tz < p_end);

    const int rv = parse_hh_mm_ss_ff(b, start, tz, t.hour, t.minute, t.second, t.microsecond);
    if (rv < 0)
        return false;
    // A result of 1 is normal when a zone sign stopped the clock part, so it counts as leftover
    // text only where no zone was found.
    if (tz == p_end)
        return rv != 1;
    t.has_offset = true;
    // Z has to be the last character; anything after it fails the parse.
    if (b.at(tz) == 'Z')
        return b.at(tz + 1) == '\0';
    const int sign = b.at(tz) == '-' ? -1 : 1;
    int h = 0, m = 0, s = 0, us = 0;
    if (parse_hh_mm_ss_ff(b, tz + 1, p_end, h, m, s, us) != 0)
        return false;
    // The sign covers all parts of the offset: -05:30 is -(18000 + 1800) = -19800 seconds.
    t.offset_seconds = sign * (h * 3600 + m * 60 + s);
    t.offset_microseconds = sign * us;
    return true;
}

} // namespace

bool truthy(const Json& value)
{
    switch (value.type()) {
    case Json::value_t::boolean:
        return value.get<bool>();
    case Json::value_t::number_integer:
        return value.get<std::int64_t>() != 0;
    case Json::value_t::number_unsigned:
        return value.get<std::uint64_t>() != 0;
    case Json::value_t::number_float:
        return value.get<double>() != 0.0; // NaN compares unequal: true, as in Python
    case Json::value_t::string:
        // Only the length counts, so "0" and "False" are true.
        return !value.get_ref<const std::string&>().empty();
    case Json::value_t::array:
    case Json::value_t::object:
        return !value.empty();
    case Json::value_t::binary:
        return !value.get_binary().empty();
    case Json::value_t::null:
    case Json::value_t::discarded:
        return false;
    }
    return false;
}

std::string str(const Json& value)
{
    std::string out;
    append_str(out, value);
    return out;
}

std::string repr(const Json& value)
{
    std::string out;
    append_repr(out, value);
    return out;
}

std::string repr_text(std::string_view text)
{
    std::string out;
    out.reserve(text.size() + 2);
    append_repr_string(out, text);
    return out;
}

std::optional<std::int64_t> parse_int(std::string_view text)
{
    const auto ascii = numeric_ascii(text);
    if (!ascii)
        return std::nullopt;
    std::string_view s = trim_ascii_space(*ascii);
    bool negative = false;
    // At most one sign is taken. In "+-5" the second one reaches the digit loop and is refused
    // there, as is a blank between sign and digits.
    if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    if (s.empty() || s.front() == '_' || s.back() == '_')
        return std::nullopt;
    // The negative side reaches one further, so that -9223372036854775808 parses while the same
    // digits without the sign do not.
    const std::uint64_t limit = negative ? std::uint64_t(INT64_MAX) + 1 : std::uint64_t(INT64_MAX);
    std::uint64_t magnitude = 0;
    char prev = '\0';
    for (char c : s) {
        if (c == '_') {
            if (prev == '_')
                return std::nullopt;
        } else if (is_digit(c)) {
            const unsigned d = unsigned(c - '0');
            // Tested before multiplying, so the magnitude cannot overflow. After
            // 922337203685477580 a positive number may still take the digit 7, but for 8 the bound
            // drops to 922337203685477579 and the text is refused.
            if (magnitude > (limit - d) / 10)
                return std::nullopt;
            magnitude = magnitude * 10 + d;
        } else
            return std::nullopt;
        prev = c;
    }
    // The magnitude of INT64_MIN has no positive int64 form to negate, so it is answered directly.
    if (negative)
        return magnitude == std::uint64_t(INT64_MAX) + 1 ? INT64_MIN : -std::int64_t(magnitude);
    return std::int64_t(magnitude);
}

std::optional<double> parse_float(std::string_view text)
{
    const auto ascii = numeric_ascii(text);
    if (!ascii)
        return std::nullopt;
    std::string_view s = trim_ascii_space(*ascii);
    if (s.empty())
        return std::nullopt;

    // Underscores only between digits; they are then dropped.
    std::string without_underscores;
    // "1_000.5" is read as 1000.5, while "_1", "1__0" and "1_.5" are refused. The cleaned text is
    // declared outside this block because s views it until the end of the function.
    if (s.find('_') != std::string_view::npos) {
        char prev = '\0';
        for (char c : s) {
            if (c == '_') {
                if (!is_digit(prev))
                    return std::nullopt;
            } else {
                if (prev == '_' && !is_digit(c))
                    return std::nullopt;
                without_underscores += c;
            }
            prev = c;
        }
        if (prev == '_')
            return std::nullopt;
        s = without_underscores;
    }

    std::size_t pos = 0;
    bool negative = false;
    if (s[pos] == '+' || s[pos] == '-')
        negative = s[pos++] == '-';
    // Applied to the finished value, so "-0" keeps its sign; the digits given to from_chars carry
    // none.
    const double sign = negative ? -1.0 : 1.0;

    if (match_nocase(s, pos, "inf")) {
        std::size_t end = pos + 3;
        // Only the full words count: "inf" and "infinity" match in any letter case, while "infi"
        // leaves text over and fails.
        if (match_nocase(s, end, "inity"))
            end += 5;
        if (end != s.size())
            return std::nullopt;
        return sign * std::numeric_limits<double>::infinity();
    }
    if (match_nocase(s, pos, "nan")) {
        if (pos + 3 != s.size())
            return std::nullopt;
        return std::copysign(std::numeric_limits<double>::quiet_NaN(), sign);
    }

    // digits [. digits] [e [sign] digits], at least one mantissa digit.
    const std::size_t start = pos;
    // Counts digits on both sides of the point together, so "5." and ".5" pass and a lone "." does
    // not.
    std::size_t mantissa_digits = 0;
    while (pos < s.size() && is_digit(s[pos]))
        ++pos, ++mantissa_digits;
    if (pos < s.size() && s[pos] == '.') {
        ++pos;
        while (pos < s.size() && is_digit(s[pos]))
            ++pos, ++mantissa_digits;
    }
    if (mantissa_digits == 0)
        return std::nullopt;
    if (pos < s.size() && (s[pos] == 'e' || s[pos] == 'E')) {
        ++pos;
        if (pos < s.size() && (s[pos] == '+' || s[pos] == '-'))
            ++pos;
        const std::size_t exp_start = pos;
        while (pos < s.size() && is_digit(s[pos]))
            ++pos;
        if (pos == exp_start)
            return std::nullopt;
    }
    if (pos != s.size())
        return std::nullopt;

    double value = 0.0;
    const char* first = s.data() + start;
    const char* last = s.data() + s.size();
    // The grammar was checked above because from_chars stops quietly at the first character it
    // cannot use and would accept a valid beginning.
    const auto [ptr, ec] = std::from_chars(first, last, value, std::chars_format::general);
    if (ec == std::errc::result_out_of_range) {
        // Overflow gives infinity and underflow zero, as Python's strtod does. The magnitude's side
        // is told by the first non-zero digit's decimal position.
        std::int64_t exponent = 0;
        const std::size_t e = s.find_first_of("eE", start);
        const std::string_view mant = s.substr(start, (e == std::string_view::npos ? s.size() : e) - start);
        if (e != std::string_view::npos) {
            // Long exponents saturate: the answer is the same.
            std::string_view ex = s.substr(e + 1);
            bool neg = false;
            if (!ex.empty() && (ex.front() == '+' || ex.front() == '-')) {
                neg = ex.front() == '-';
                ex.remove_prefix(1);
            }
            for (char c : ex)
                exponent = std::min<std::int64_t>(exponent * 10 + (c - '0'), std::int64_t(1) << 40);
            if (neg)
                exponent = -exponent;
        }
        const std::size_t dot = mant.find('.');
        const std::size_t int_len = dot == std::string_view::npos ? mant.size() : dot;
        // A non-zero digit exists here, since a mantissa of zeros is never out of range. In 1e400
        // it stands in the units place, and 400 + 0 gives infinity; in 0.001e-400 it stands three
        // places lower, and -400 - 3 gives zero.
        const std::size_t nz = mant.find_first_of("123456789");
        // Position of the leading digit relative to the units place.
        const std::int64_t lead = nz < int_len ? std::int64_t(int_len - nz - 1) : -std::int64_t(nz - int_len);
        value = exponent + lead > 0 ? std::numeric_limits<double>::infinity() : 0.0;
    } else if (ec != std::errc() || ptr != last)
        return std::nullopt;
    return sign * value;
}

std::optional<std::int64_t> to_int(const Json& value)
{
    switch (value.type()) {
    case Json::value_t::boolean:
        return value.get<bool>() ? 1 : 0;
    case Json::value_t::number_integer:
        return value.get<std::int64_t>();
    case Json::value_t::number_unsigned: {
        const auto u = value.get<std::uint64_t>();
        if (u > std::uint64_t(INT64_MAX))
            return std::nullopt;
        return std::int64_t(u);
    }
    case Json::value_t::number_float: {
        // Cuts towards zero, so -2.7 gives -2. The range test below is written as a negation so
        // that NaN, for which both comparisons are false, is refused too.
        const double t = std::trunc(value.get<double>());
        // [-2^63, 2^63): the doubles that fit.
        if (!(t >= -9223372036854775808.0 && t < 9223372036854775808.0))
            return std::nullopt;
        return std::int64_t(t);
    }
    case Json::value_t::string:
        return parse_int(value.get_ref<const std::string&>());
    default:
        return std::nullopt;
    }
}

std::optional<double> to_float(const Json& value)
{
    switch (value.type()) {
    case Json::value_t::boolean:
        return value.get<bool>() ? 1.0 : 0.0;
    // Integers beyond 2^53 may be rounded to the nearest double here.
    case Json::value_t::number_integer:
        return double(value.get<std::int64_t>());
    case Json::value_t::number_unsigned:
        return double(value.get<std::uint64_t>());
    case Json::value_t::number_float:
        return value.get<double>();
    case Json::value_t::string:
        return parse_float(value.get_ref<const std::string&>());
    default:
        return std::nullopt;
    }
}

std::string casefold(std::string_view text)
{
    return map_case(text, CaseOp::Fold);
}

std::string lower(std::string_view text)
{
    return map_case(text, CaseOp::Lower);
}

std::string upper(std::string_view text)
{
    return map_case(text, CaseOp::Upper);
}

std::string nfkc(std::string_view text)
{
    if (ascii_or_hangul(text))
        return std::string(text);
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* normalizer = icu::Normalizer2::getNFKCInstance(status);
    if (U_FAILURE(status))
        return std::string(text);
    // On this path malformed bytes come out as U+FFFD, whereas the early returns hand back the
    // original bytes.
    const std::u16string src = to_u16(text);
    const icu::UnicodeString in(reinterpret_cast<const UChar*>(src.data()), int32_t(src.size()));
    const icu::UnicodeString out = normalizer->normalize(in, status);
    if (U_FAILURE(status))
        return std::string(text);
    return from_u16(reinterpret_cast<const char16_t*>(out.getBuffer()), std::size_t(out.length()));
}

bool is_space(char32_t cp)
{
    // Python's set: bidirectional class WS, B or S, or category Zs. Stable since Unicode 6.3.
    if (cp < 0x80)
        return cp == ' ' || (cp >= 0x09 && cp <= 0x0D) || (cp >= 0x1C && cp <= 0x1F);
    switch (cp) {
    case 0x85:
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
        return true;
    default:
        // The range ends at U+200A, so the zero-width space U+200B is not white space.
        return cp >= 0x2000 && cp <= 0x200A;
    }
}

namespace {

// Byte index after the leading white space.
std::size_t space_prefix(std::string_view text)
{
    std::size_t pos = 0;
    while (pos < text.size()) {
        const auto b = static_cast<unsigned char>(text[pos]);
        if (b < 0x80) {
            if (!is_space(b))
                break;
            ++pos;
            continue;
        }
        char32_t cp;
        const std::size_t n = decode_one(text, pos, cp);
        if (!is_space(cp))
            break;
        pos += n;
    }
    return pos;
}

// Byte index where the trailing white space begins (not before `floor`).
std::size_t space_suffix(std::string_view text, std::size_t floor)
{
    std::size_t end = text.size();
    while (end > floor) {
        const auto b = static_cast<unsigned char>(text[end - 1]);
        if (b < 0x80) {
            if (!is_space(b))
                break;
            --end;
            continue;
        }
        // Back up to the lead byte; the sequence counts only if it decodes to exactly here.
        std::size_t start = end - 1;
        // Goes back at most three bytes, the longest tail a sequence can have, and never before
        // floor.
        while (start > floor && end - start < 4 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80)
            --start;
        char32_t cp;
        // The view is cut at end so that bytes already dropped cannot complete a sequence. E3 80
        // 80 decodes to three bytes and is dropped as U+3000; a stray continuation byte does not
        // fit and ends the trimming.
        if (decode_one(text.substr(0, end), start, cp) != end - start || !is_space(cp))
            break;
        end = start;
    }
    return end;
}

} // namespace

std::string strip(std::string_view text)
{
    const std::size_t begin = space_prefix(text);
    // Passing begin as the floor keeps the two scans from crossing. For text of white space only,
    // begin is the full size and the result is empty.
    return std::string(text.substr(begin, space_suffix(text, begin) - begin));
}

std::string lstrip(std::string_view text)
{
    return std::string(text.substr(space_prefix(text)));
}

std::string rstrip(std::string_view text)
{
    return std::string(text.substr(0, space_suffix(text, 0)));
}

std::string collapse_whitespace(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    bool pending_blank = false;
    for (std::size_t i = 0; i < text.size();) {
        char32_t cp;
        const std::size_t n = decode_one(text, i, cp);
        // The blank is only noted here and written before the next visible character, so leading
        // and trailing white space vanish and each inner run becomes one: "  a \t b " gives "a b".
        if (is_space(cp))
            pending_blank = !out.empty();
        else {
            if (pending_blank)
                out += ' ';
            pending_blank = false;
            out.append(text.substr(i, n));
        }
        i += n;
    }
    return out;
}

bool is_decimal(char32_t cp)
{
    if (cp < 0x80)
        return cp >= '0' && cp <= '9';
    return u_charType(UChar32(cp)) == U_DECIMAL_DIGIT_NUMBER;
}

int decimal_value(char32_t cp)
{
    if (cp < 0x80)
        return cp >= '0' && cp <= '9' ? int(cp - '0') : -1;
    // The category decides: U+00B2, a superscript two, is a number but not a decimal digit and
    // gives -1.
    if (u_charType(UChar32(cp)) != U_DECIMAL_DIGIT_NUMBER)
        return -1;
    return int(u_charDigitValue(UChar32(cp)));
}

bool is_decimal(std::string_view text)
{
    // Empty text is not decimal, as with Python's str.isdecimal.
    if (text.empty())
        return false;
    for (std::size_t i = 0; i < text.size();) {
        char32_t cp;
        i += decode_one(text, i, cp);
        if (!is_decimal(cp))
            return false;
    }
    return true;
}

std::u32string to_u32(std::string_view text)
{
    std::u32string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        char32_t cp;
        i += decode_one(text, i, cp);
        out += cp;
    }
    return out;
}

std::string from_u32(std::u32string_view text)
{
    std::string out;
    out.reserve(text.size());
    // Surrogates and values above U+10FFFF become U+FFFD, so the result is well-formed UTF-8.
    // date_fromisoformat relies on this to clean its input.
    for (char32_t cp : text)
        append_utf8(out, cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF) ? kReplacement : cp);
    return out;
}

std::size_t cp_len(std::string_view text)
{
    std::size_t count = 0;
    // A malformed byte counts as one code point, in step with decode_one, so lengths and slice
    // offsets agree.
    for (std::size_t i = 0; i < text.size(); ++count) {
        if (static_cast<unsigned char>(text[i]) < 0x80) {
            ++i;
            continue;
        }
        char32_t cp;
        i += decode_one(text, i, cp);
    }
    return count;
}

std::string cp_slice(std::string_view text, std::int64_t start, std::optional<std::int64_t> stop)
{
    std::int64_t len = -1;
    // The text is counted only when an index is negative, and then just once for both ends.
    auto length = [&] {
        if (len < 0)
            len = std::int64_t(cp_len(text));
        return len;
    };
    auto clamp = [&](std::int64_t index) {
        if (index < 0) {
            index += length();
            return index < 0 ? std::int64_t(0) : index;
        }
        return index;
    };
    // For "hello" with -3 and -1 the ends become 2 and 4, which gives "ll". A negative index
    // beyond the front is held at 0.
    start = clamp(start);
    const std::size_t begin = byte_offset(text, 0, start);
    if (!stop)
        return std::string(text.substr(begin));
    const std::int64_t end_index = clamp(*stop);
    if (end_index <= start)
        return {};
    // Goes on from begin, so the part before the slice is not walked twice.
    const std::size_t end = byte_offset(text, begin, end_index - start);
    return std::string(text.substr(begin, end - begin));
}

double round_half_even(double value, int ndigits)
{
    if (!std::isfinite(value))
        return value;
    // Beyond these every double rounds to itself, or to a signed zero.
    constexpr int kMaxDigits = 323;
    constexpr int kMinDigits = -308;
    if (ndigits > kMaxDigits)
        return value;
    // Multiplying by the value keeps its sign, so a negative number gives -0.0.
    if (ndigits < kMinDigits)
        return 0.0 * value;

    // Round the exact binary value to a decimal string (ties to even), then read it back.
    std::array<char, 1200> buf;
    std::string text;
    if (ndigits >= 0) {
        // The exact stored value is rounded, not its short decimal form: 2.675 is stored slightly
        // below that and gives 2.67 for two digits. The buffer has room for the 309 integer digits
        // of the largest double along with 323 decimals.
        const auto res = std::to_chars(buf.data(), buf.data() + buf.size(), value, std::chars_format::fixed, ndigits);
        text.assign(buf.data(), res.ptr);
    } else {
        const double magnitude = std::fabs(value);
        const double whole = std::trunc(magnitude);
        // A lost fraction breaks a tie. To tens, 25.0 is a true tie and goes to the even 20, while
        // 25.5 is more than halfway and goes to 30.
        const bool inexact = whole != magnitude;
        const auto res = std::to_chars(buf.data(), buf.data() + buf.size(), whole, std::chars_format::fixed, 0);
        std::string digits(buf.data(), res.ptr);
        const std::size_t drop = std::size_t(-ndigits);
        std::string kept;
        bool up = false;
        // With fewer digits than are dropped, the value is below a tenth of the rounding unit, so
        // it is zero: 4 to hundreds gives 0. With equally many, kept is empty and counts as an
        // even 0, so 50 gives 0 and 51 gives 100.
        if (digits.size() < drop)
            kept = "0";
        else {
            kept = digits.substr(0, digits.size() - drop);
            const std::string_view dropped = std::string_view(digits).substr(digits.size() - drop);
            if (dropped.front() > '5')
                up = true;
            else if (dropped.front() == '5') {
                const bool rest = inexact || dropped.find_first_not_of('0', 1) != std::string_view::npos;
                const int last = kept.empty() ? 0 : kept.back() - '0';
                up = rest || last % 2 == 1;
            }
            if (kept.empty())
                kept = "0";
        }
        if (up) {
            // Carries through trailing nines: 995 to tens keeps "99", which turns to "00" and then
            // "100", read back as 100e1.
            std::size_t i = kept.size();
            while (i > 0 && kept[i - 1] == '9')
                kept[--i] = '0';
            if (i == 0)
                kept.insert(kept.begin(), '1');
            else
                ++kept[i - 1];
        }
        text = (std::signbit(value) ? "-" : "") + kept + "e" + std::to_string(drop);
    }
    double result = 0.0;
    const char* first = text.data();
    const bool negative = !text.empty() && text.front() == '-';
    if (negative)
        ++first;
    const auto res = std::from_chars(first, text.data() + text.size(), result);
    // Rounding up can leave the range: the largest double, about 1.797e308, becomes 2e308 when 308
    // places are dropped.
    if (res.ec == std::errc::result_out_of_range || std::isinf(result))
        throw std::overflow_error("rounded value too large to represent");
    return negative ? -result : result;
}

std::int64_t round_to_int(double value)
{
    if (std::isnan(value))
        throw std::invalid_argument("cannot convert float NaN to integer");
    if (std::isinf(value))
        throw std::overflow_error("cannot convert float infinity to integer");
    double rounded = std::round(value);
    // std::round takes halves away from zero, so exact ties are redone through half the value: 2.5
    // gives 2 * round(1.25) = 2, and 3.5 gives 2 * round(1.75) = 4.
    if (std::fabs(value - rounded) == 0.5)
        rounded = 2.0 * std::round(value / 2.0);
    // The lower bound is itself a valid int64 and the upper one is not, so the test includes the
    // first and excludes the second before the cast.
    if (!(rounded >= -9223372036854775808.0 && rounded < 9223372036854775808.0))
        throw std::overflow_error("rounded value does not fit 64 bits");
    return std::int64_t(rounded);
}

std::string truthy_text(const Json& record, std::string_view key)
{
    if (!record.is_object())
        return {};
    const auto it = record.find(key);
    // A missing key and a falsy value look the same to the caller: 0, false, null and an empty
    // list all give empty text, never "0" or "None".
    return it != record.end() && truthy(*it) ? str(*it) : std::string();
}

int hex_digit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

std::string thousands(std::int64_t value)
{
    // Negated as an unsigned number, so INT64_MIN has its magnitude too.
    const std::uint64_t magnitude = value < 0 ? 0 - std::uint64_t(value) : std::uint64_t(value);
    const std::string digits = std::to_string(magnitude);
    std::string out;
    out.reserve(digits.size() + digits.size() / 3 + 1);
    if (value < 0)
        out += '-';
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // A comma goes where the digits still to come are a multiple of three: in 1234567 that is
        // before index 1 and before index 4, giving 1,234,567.
        if (i > 0 && (digits.size() - i) % 3 == 0)
            out += ',';
        out += digits[i];
    }
    return out;
}

std::int64_t IsoDateTime::epoch_microseconds(int naive_offset_seconds) const
{
    const std::int64_t days = days_from_civil(year, month, day);
    const std::int64_t seconds = days * 86400 + hour * 3600 + minute * 60 + second;
    // An offset from the text wins, and the caller's applies only to a time without one. It is
    // subtracted because local time runs ahead by it: 09:00 at +09:00 is midnight UTC.
    std::int64_t offset_us = offset_seconds ? std::int64_t(*offset_seconds) * 1000000 + offset_microseconds
                                            : std::int64_t(naive_offset_seconds) * 1000000;
    return seconds * 1000000 + microsecond - offset_us;
}

std::chrono::system_clock::time_point IsoDateTime::to_utc(int naive_offset_seconds) const
{
    using namespace std::chrono;
    using Clock = system_clock;
    const std::int64_t us = epoch_microseconds(naive_offset_seconds);
    // The clock counts nanoseconds on this platform (years 1678..2261); beyond that it saturates.
    const auto lo = duration_cast<microseconds>(Clock::time_point::min().time_since_epoch()).count();
    const auto hi = duration_cast<microseconds>(Clock::time_point::max().time_since_epoch()).count();
    // Compared in microseconds before the conversion, since turning a far date into the clock's
    // finer unit first could overflow.
    if (us <= lo)
        return Clock::time_point::min();
    if (us >= hi)
        return Clock::time_point::max();
    return Clock::time_point(duration_cast<Clock::duration>(microseconds(us)));
}

std::optional<IsoDateTime> fromisoformat(std::string_view text)
{
    std::u32string cps = to_u32(text);
    // Seven code points, as in 2024W05, are the shortest date accepted. The check also lets
    // find_separator look at indices 4 and 5 without concern for the length.
    if (cps.size() < 7)
        return std::nullopt;
    // The separator may be any one code point: the first non-ASCII one where a separator can
    // stand becomes 'T'; the rest is read as UTF-8 bytes, where other non-ASCII text fails.
    for (std::size_t pos : {7, 8, 10}) {
        if (pos >= cps.size())
            break;
        // Replacing the character with one ASCII byte makes code point and byte positions agree up
        // to there. A Hangul syllable at index 10 of a dashed date would otherwise take three
        // bytes and shift the time.
        if (cps[pos] >= 0x80) {
            cps[pos] = U'T';
            break;
        }
    }
    const std::string bytes = from_u32(cps);
    const Bytes b{bytes};
    const std::int64_t sep = find_separator(b, bytes.size());
    if (sep < 0)
        return std::nullopt;

    IsoDateTime result;
    if (!parse_iso_date(b, std::size_t(sep), result.year, result.month, result.day))
        return std::nullopt;
    TimeParts t;
    // When the text ends at the separator's place there is only a date, and the time stays at
    // midnight.
    if (bytes.size() > std::size_t(sep)) {
        if (!parse_iso_time(b, std::size_t(sep) + 1, bytes.size() - std::size_t(sep) - 1, t))
            return std::nullopt;
    }
    // The readers above check digits, not ranges, so hour 24 or second 60 is refused here. Week
    // dates need the test as well, since their result can fall outside the years 1 to 9999.
    if (!valid_date(result.year, result.month, result.day) || t.hour > 23 || t.minute > 59 || t.second > 59)
        return std::nullopt;
    result.hour = t.hour;
    result.minute = t.minute;
    result.second = t.second;
    result.microsecond = t.microsecond;
    if (t.has_offset) {
        // timezone() accepts offsets strictly inside one day.
        const std::int64_t total = std::int64_t(t.offset_seconds) * 1000000 + t.offset_microseconds;
        if (total <= -86400LL * 1000000 || total >= 86400LL * 1000000)
            return std::nullopt;
        // Normalized like timedelta: whole seconds rounded down, microseconds 0..999999.
        std::int64_t secs = total / 1000000, us = total % 1000000;
        // C++ division cuts towards zero, so a negative remainder borrows a second: a total of
        // -500000 microseconds becomes -1 second and 500000 microseconds.
        if (us < 0)
            us += 1000000, --secs;
        result.offset_seconds = int(secs);
        result.offset_microseconds = int(us);
    }
    return result;
}

std::optional<IsoDate> date_fromisoformat(std::string_view text)
{
    // Python measures the UTF-8 encoding of its text; invalid bytes stand for U+FFFD there.
    std::string clean;
    for (std::size_t i = 0; i < text.size();) {
        char32_t cp;
        const std::size_t n = decode_one(text, i, cp);
        // The length of 1 marks a malformed byte, as a real U+FFFD takes three. One such byte is
        // enough to rebuild the whole text, and text then views clean, which lives until the
        // function returns.
        if (cp == kReplacement && n == 1) {
            clean = from_u32(to_u32(text));
            text = clean;
            break;
        }
        i += n;
    }
    // Seven bytes fit 2024W05, eight fit 20240131, 2024W053 or 2024-W05, and ten fit 2024-01-31 or
    // 2024-W05-3.
    if (text.size() != 7 && text.size() != 8 && text.size() != 10)
        return std::nullopt;
    IsoDate result;
    if (!parse_iso_date(Bytes{text}, text.size(), result.year, result.month, result.day) ||
        !valid_date(result.year, result.month, result.day))
        return std::nullopt;
    return result;
}

} // namespace kelvarn::py
