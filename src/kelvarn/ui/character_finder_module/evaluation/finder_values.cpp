// Text, number and yes/no readings of loosely typed values, and the character request query.

#include "kelvarn/ui/character_finder_module/evaluation/finder_values.h"

#include <array>
#include <cmath>

#include "kelvarn/base/py.h"
#include "kelvarn/core/profile_display/profile_display.h"

namespace kelvarn::ui::character_finder_module {

namespace {

// Length of the UTF-8 sequence at text[pos] and its code point; a malformed byte counts alone.
std::size_t next_code_point(std::string_view text, std::size_t pos, char32_t& cp)
{
    // The high bits of the lead byte give the length: 0xEA shifted right by 4 is 0xE, so 3 bytes.
    // A continuation byte fits no pattern and gives 0.
    const auto lead = static_cast<unsigned char>(text[pos]);
    std::size_t len = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
    // A bad lead or a sequence cut off by the end of the text is consumed as one byte, so the
    // caller always moves forward and never reads past the end.
    if (len == 0 || pos + len > text.size()) {
        cp = 0xFFFD;
        return 1;
    }
    if (len == 1) {
        cp = lead;
        return 1;
    }
    // The mask keeps the payload bits of the lead byte, and each later byte adds six. For EA B0 80
    // the value goes 0xA, 0x2B0, 0xAC00, which is "가".
    cp = lead & (0x7F >> len);
    for (std::size_t i = 1; i < len; ++i) {
        const auto b = static_cast<unsigned char>(text[pos + i]);
        if ((b >> 6) != 0x2) {
            cp = 0xFFFD;
            return 1;
        }
        cp = (cp << 6) | (b & 0x3F);
    }
    return len;
}

bool one_of(std::string_view s, const std::array<std::string_view, 8>& words)
{
    for (std::string_view w : words) {
        if (s == w)
            return true;
    }
    return false;
}

// int(s) of a text of decimal digits of any script, as ASCII digits without leading zeros.
std::string decimal_digits(std::string_view s)
{
    std::string digits;
    // Works on text, so the length is not limited by an integer type. The input must already be
    // known to hold only decimal digits. "007" gives "7", and "000" drops every digit and falls
    // back to "0".
    for (char32_t cp : py::to_u32(s)) {
        const char d = char('0' + py::decimal_value(cp));
        if (!(digits.empty() && d == '0'))
            digits += d;
    }
    return digits.empty() ? std::string("0") : digits;
}

} // namespace

std::string clean_text(std::string_view text)
{
    return py::strip(text);
}

std::string norm_text(std::string_view text)
{
    std::string kept;
    kept.reserve(text.size());
    // The original bytes are copied, not the decoded code point, so malformed bytes reach the case
    // folding unchanged. " Sol Erda" becomes "solerda".
    for (std::size_t pos = 0; pos < text.size();) {
        char32_t cp;
        const std::size_t len = next_code_point(text, pos, cp);
        if (!py::is_space(cp))
            kept.append(text.substr(pos, len));
        pos += len;
    }
    return py::casefold(kept);
}

std::string _clean(const Json& value)
{
    if (value.is_null())
        return {};
    if (value.is_string())
        return py::strip(value.get_ref<const std::string&>());
    return py::strip(py::str(value));
}

std::string _norm(const Json& value)
{
    // A string can skip _clean, since norm_text removes the white space at the ends along with the
    // rest.
    if (value.is_string())
        return norm_text(value.get_ref<const std::string&>());
    return norm_text(_clean(value));
}

std::optional<std::int64_t> _as_int(const Json& value)
{
    const std::optional<double> n = core::profile_display::parse_human_number(value);
    // Infinity and NaN have no whole-number form, so they are refused before rounding.
    if (!n || !std::isfinite(*n))
        return std::nullopt;
    try {
        return py::round_to_int(*n);
    } catch (const std::exception&) {
        return std::nullopt; // beyond 64 bits
    }
}

std::optional<bool> _boolish(const Json& value)
{
    static constexpr std::array<std::string_view, 8> kTrue = {"1", "true", "y", "yes", "on", "활성", "적용", "완료"};
    static constexpr std::array<std::string_view, 8> kFalse = {"0",   "false",  "n",      "no",
                                                               "off", "비활성", "미적용", "미완료"};
    // The text is normalized before the exact comparison, so " Y es" counts as "yes"; words added
    // to the tables must be in that form, lower case and without spaces. Empty text is in neither
    // table and gives none.
    const std::string s = _norm(value);
    if (one_of(s, kTrue))
        return true;
    if (one_of(s, kFalse))
        return false;
    return std::nullopt;
}

std::optional<std::int64_t> _liberation_code(const Json& value)
{
    const std::string s = _clean(value);
    // Digits are tried before the words, so "2" stays code 2, while "true" falls through to
    // _boolish and becomes 1.
    if (py::is_decimal(s))
        return py::parse_int(s); // none only past 64 bits
    const std::optional<bool> b = _boolish(value);
    if (!b)
        return std::nullopt;
    return *b ? 1 : 0;
}

std::string _liberation_label(const Json& value)
{
    const std::string s = _clean(value);
    const std::optional<std::int64_t> code = _liberation_code(value);
    if (!code) // a digit text too long for 64 bits is still a code
        return py::is_decimal(s) ? "해방 코드 " + decimal_digits(s) : s;
    // Yes/no words arrive here as codes as well: "yes" is labelled like 1 and "no" like 0. Codes
    // without a label of their own show their number.
    switch (*code) {
    case 0:
        return "미해방";
    case 1:
        return "제네시스 해방";
    case 2:
        return "데스티니 1차 해방";
    default:
        return "해방 코드 " + std::to_string(*code);
    }
}

Json _date_params(const std::string& ocid, const Json& query_date)
{
    Json params = {{"ocid", ocid}};
    // A null or empty date leaves the key out altogether, so the query never carries a blank
    // "date".
    if (py::truthy(query_date))
        params["date"] = query_date;
    return params;
}

} // namespace kelvarn::ui::character_finder_module
