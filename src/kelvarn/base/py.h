#pragma once
// Python-compatible semantics the records and messages depend on. Text is UTF-8 std::string;
// lengths and indices count code points, as Python's str does.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <QString>

#include "kelvarn/base/json.h"

namespace kelvarn::py {

// bool(value): null, false, 0, 0.0, "", [] and {} are false.
bool truthy(const Json& value);

// str(value): "True", "None", "30.0", "1e-05", text unchanged, lists and maps in repr form.
std::string str(const Json& value);
// repr(value): strings quoted as Python does ('a', "it's").
std::string repr(const Json& value);
// repr(text) of one string, without building a Json.
std::string repr_text(std::string_view text);

// int(text): optional sign, Unicode decimal digits, underscores between digits, surrounding white
// space. No value when Python would raise ValueError or the number does not fit 64 bits.
std::optional<std::int64_t> parse_int(std::string_view text);
// float(text): Python's syntax, including "inf", "nan", "1_000.5" and Unicode digits.
std::optional<double> parse_float(std::string_view text);
// int(value) of a JSON value as Python would apply it: bools, ints, floats (truncated), texts.
std::optional<std::int64_t> to_int(const Json& value);
// float(value) likewise.
std::optional<double> to_float(const Json& value);

// str.casefold() (full case folding), str.lower(), str.upper().
std::string casefold(std::string_view text);
std::string lower(std::string_view text);
std::string upper(std::string_view text);
// unicodedata.normalize("NFKC", text)
std::string nfkc(std::string_view text);

// str.isspace() for one code point, and str.strip()/lstrip()/rstrip() without arguments.
bool is_space(char32_t cp);
std::string strip(std::string_view text);
std::string lstrip(std::string_view text);
std::string rstrip(std::string_view text);
// " ".join(text.split()): runs of Unicode white space folded to one blank, ends trimmed.
std::string collapse_whitespace(std::string_view text);

// str.isdecimal() for one code point (category Nd) and its value 0..9, or -1.
bool is_decimal(char32_t cp);
int decimal_value(char32_t cp);
bool is_decimal(std::string_view text);  // non-empty and every code point Nd

// Code points of UTF-8 text (invalid bytes count as U+FFFD each).
std::u32string to_u32(std::string_view text);
std::string from_u32(std::u32string_view text);
std::size_t cp_len(std::string_view text);
// text[start:stop] with Python's slice rules (negative indices count from the end).
std::string cp_slice(std::string_view text, std::int64_t start, std::optional<std::int64_t> stop = std::nullopt);

// round(x, ndigits) for floats: exact, ties to even, like Python. NaN and infinities round to
// themselves; throws std::overflow_error where Python raises OverflowError (round(1.7e308, -308)).
double round_half_even(double value, int ndigits = 0);
// round(x) to an integer; throws std::invalid_argument for NaN, std::overflow_error for infinities
// and results outside 64 bits.
std::int64_t round_to_int(double value);

// str(record[key]) of a truthy member; "" for a missing or falsy one (None, 0, False, "", [], {}).
std::string truthy_text(const Json& record, std::string_view key);

// The value of one ASCII hexadecimal digit (either case), or -1.
int hex_digit(char c);

// f"{n:,}": thousands separated by commas.
std::string thousands(std::int64_t value);

// datetime.fromisoformat (Python 3.11 rules). offset_seconds is empty for naive times.
struct IsoDateTime
{
    int year = 1, month = 1, day = 1, hour = 0, minute = 0, second = 0, microsecond = 0;
    std::optional<int> offset_seconds;
    // Sub-second part of the offset ("+09:00:00.5"), normalized like timedelta: 0..999999.
    int offset_microseconds = 0;
    // Microseconds since the epoch, exact for years 1..9999; a naive time is taken as
    // `naive_offset_seconds` east of UTC.
    std::int64_t epoch_microseconds(int naive_offset_seconds = 0) const;
    // The same instant; the clock's range (years 1678..2261) saturates.
    std::chrono::system_clock::time_point to_utc(int naive_offset_seconds = 0) const;
};
std::optional<IsoDateTime> fromisoformat(std::string_view text);
// date.fromisoformat: "YYYY-MM-DD", "YYYYMMDD" and ISO week dates ("2024-W01-1"), as 3.11 accepts.
struct IsoDate
{
    int year = 1, month = 1, day = 1;
};
std::optional<IsoDate> date_fromisoformat(std::string_view text);

// UTF-8 <-> QString without surprises.
inline QString qs(std::string_view text) { return QString::fromUtf8(text.data(), qsizetype(text.size())); }
inline std::string u8(const QString& text) { return text.toStdString(); }

}  // namespace kelvarn::py
