/*
 * Turns an item's JSON into the texts of its tooltip: a title and one coloured HTML line per stat.
 * stat_rows finds the total and component maps, reads their values through numeric, and has
 * number_text and span write them back out. numeric yields no value for anything it cannot read as
 * a number of moderate size, and the callers treat that like a missing field. The functions share
 * no mutable state and work from their arguments and constant tables.
 */
#include "kelvarn/core/equipment_tooltip/equipment_tooltip.h"

#include <cstddef>
#include <cstdint>

#include "kelvarn/base/py.h"
#include "kelvarn/core/equipment_tooltip/equipment_tooltip_internal.h"

namespace kelvarn::core::equipment_tooltip {

namespace {

// Bounds the digits number_text writes; game values stay far inside.
constexpr std::int64_t kMaxAdjusted = 30;

constexpr std::string_view kTitleColor = "#76E4E7";
constexpr std::string_view kBracketColor = "#EEF0F4";
// Compared with the labels in COMPONENTS to find the base part, so both texts must stay equal;
// otherwise the base would be written with a plus and hidden when zero.
constexpr std::string_view kBaseLabel = "기본";
// Takes the total's place when the total is missing but some component is not zero.
constexpr std::string_view kNoTotal = "—";

// Sign, digits with at most one point (at least one digit), optional exponent; no blanks, no "_".
bool is_number_syntax(std::string_view text)
{
    // Decoded first so that py::is_decimal judges whole characters, not single UTF-8 bytes.
    const std::u32string cps = py::to_u32(text);
    std::size_t i = 0;
    const std::size_t n = cps.size();
    auto sign = [&] {
        if (i < n && (cps[i] == U'+' || cps[i] == U'-'))
            ++i;
    };
    auto digits = [&] {
        const std::size_t start = i;
        while (i < n && py::is_decimal(cps[i]))
            ++i;
        return i - start;
    };
    sign();
    // Counts digits on both sides of the point together, so ".5" and "5." pass while "." fails.
    std::size_t mantissa = digits();
    if (i < n && cps[i] == U'.') {
        ++i;
        mantissa += digits();
    }
    if (mantissa == 0)
        return false;
    if (i < n && (cps[i] == U'e' || cps[i] == U'E')) {
        ++i;
        sign();
        if (digits() == 0)
            return false;
    }
    // Leftover characters mean failure: "12px" stops at position 2 of 4.
    return i == n;
}

std::string grouped(std::string_view digits)
{
    std::string out;
    out.reserve(digits.size() + digits.size() / 3);
    // The first group takes the odd digits, or three when the length divides evenly, which avoids
    // a leading comma. "1234567" starts with "1" and becomes "1,234,567".
    const std::size_t first = digits.size() % 3 == 0 ? 3 : digits.size() % 3;
    out.append(digits.substr(0, first));
    for (std::size_t i = first; i < digits.size(); i += 3) {
        out += ',';
        out.append(digits.substr(i, 3));
    }
    return out;
}

std::string escape_html(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    // One pass over the input, so the ampersands written by the replacements are not escaped
    // again.
    for (char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&#x27;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

bool nonzero(const std::optional<Decimal>& value)
{
    return value && !value->is_zero();
}

} // namespace

namespace detail {

const Json* field(const Json& record, std::string_view key)
{
    if (!record.is_object())
        return nullptr;
    const auto it = record.find(key);
    return it == record.end() ? nullptr : &*it;
}

const Json* option_map(const Json& record, std::string_view key)
{
    const Json* map = field(record, key);
    // Missing, not an object and empty all give null, so callers need a single check.
    return map && map->is_object() && !map->empty() ? map : nullptr;
}

std::string signed_text(const Decimal& value)
{
    // A negative number brings its own minus from number_text. Zero gets a plus even when it
    // carries a negative sign, giving "+0".
    return (value.is_negative() && !value.is_zero() ? "" : "+") + number_text(value);
}

std::string span_value(const Json& value, std::string_view color)
{
    return span(py::str(value), color);
}

} // namespace detail

std::optional<Decimal> numeric(const Json& value)
{
    // Refused before py::str, which would otherwise turn them into text.
    if (value.is_null() || value.is_boolean())
        return std::nullopt;
    const std::string text = py::str(value);
    if (text.empty())
        return std::nullopt;
    std::string cleaned;
    cleaned.reserve(text.size());
    // Drops commas and percent signs wherever they stand, so "1,234" reads as 1234 and "12%" as
    // 12. Stripping follows, since "5 %" leaves a trailing blank.
    for (char c : text)
        if (c != ',' && c != '%')
            cleaned += c;
    cleaned = py::strip(cleaned);
    // Checked ahead of the parser so that words such as "NaN" or "Infinity" do not reach it.
    if (!is_number_syntax(cleaned))
        return std::nullopt;
    std::optional<Decimal> number = Decimal::parse(cleaned);
    if (!number || !number->is_finite())
        return std::nullopt;
    // The power of ten of the leading digit: "1e30" is accepted and "1e31" is not. This also
    // limits the zeros number_text has to write out.
    const std::int64_t adjusted = number->adjusted();
    if (adjusted < -kMaxAdjusted || adjusted > kMaxAdjusted)
        return std::nullopt;
    return number;
}

std::string number_text(const Decimal& value)
{
    if (!value.is_finite())
        return value.str();
    const std::string digits = value.digits();
    const std::int64_t exponent = value.exponent();
    std::string whole;
    std::string fraction;
    // The value is digits times ten to the exponent. Digits "12" with exponent 2 give "1,200";
    // "12500" with -2 splits into "125" and "00" and prints "125"; "5" with -3 is padded to "005"
    // and prints "0.005".
    if (exponent >= 0) {
        whole = digits;
        whole.append(static_cast<std::size_t>(exponent), '0');
    } else {
        const std::size_t scale = static_cast<std::size_t>(-exponent);
        if (digits.size() > scale) {
            whole = digits.substr(0, digits.size() - scale);
            fraction = digits.substr(digits.size() - scale);
        } else {
            fraction = std::string(scale - digits.size(), '0') + digits;
        }
    }
    const std::size_t lead = whole.find_first_not_of('0');
    whole = lead == std::string::npos ? "0" : whole.substr(lead);
    const std::size_t last = fraction.find_last_not_of('0');
    fraction = last == std::string::npos ? "" : fraction.substr(0, last + 1);
    // Decided after trimming, so a negative zero loses its minus sign.
    const bool zero = whole == "0" && fraction.empty();
    std::string out = value.is_negative() && !zero ? "-" : "";
    out += grouped(whole);
    if (!fraction.empty())
        out += "." + fraction;
    return out;
}

// Escapes text only; color is written as given and must already fit inside the attribute.
std::string span(std::string_view text, std::string_view color)
{
    std::string out = "<span style=\"color:";
    out += color;
    out += "\">";
    out += escape_html(text);
    out += "</span>";
    return out;
}

std::vector<StatRow> stat_rows(const Json& item)
{
    const Json* total_map = detail::option_map(item, "item_total_option");
    // Parallel to COMPONENTS and looked up once, ahead of the loop over the stats; null marks a
    // component the item lacks.
    std::array<const Json*, COMPONENTS.size()> sources{};
    for (std::size_t i = 0; i < COMPONENTS.size(); ++i)
        sources[i] = detail::option_map(item, COMPONENTS[i].source);
    auto read = [](const Json* map, std::string_view key) -> std::optional<Decimal> {
        const Json* value = map ? detail::field(*map, key) : nullptr;
        return value ? numeric(*value) : std::nullopt;
    };

    std::vector<StatRow> rows;
    for (const StatLabel& stat : STAT_LABELS) {
        StatRow row;
        row.key = stat.key;
        row.total = read(total_map, stat.key);
        // Keeps a stat if its total or one of its parts is not zero. Parts of +5 and -5 with a
        // total of 0 still make a row, shown as "+0".
        bool any = nonzero(row.total);
        for (std::size_t i = 0; i < COMPONENTS.size(); ++i) {
            row.components[i] = {COMPONENTS[i].label, read(sources[i], stat.key), COMPONENTS[i].color};
            any = any || nonzero(row.components[i].value);
        }
        if (!any)
            continue;

        const std::string_view suffix = is_percent_key(stat.key) ? "%" : "";
        std::string total_text =
            row.total ? detail::signed_text(*row.total) + std::string(suffix) : std::string(kNoTotal);
        std::vector<std::string> pieces;
        for (const ComponentValue& part : row.components) {
            if (!part.value)
                continue;
            // The base is written without a plus and shown even at zero, while other parts are
            // signed and dropped at zero. A total of 12 from base 0 and a part of 12 reads "+12 (0
            // +12)".
            const bool base = part.label == kBaseLabel;
            if (part.value->is_zero() && !base)
                continue;
            const std::string text = base ? number_text(*part.value) : detail::signed_text(*part.value);
            pieces.push_back(span(text + std::string(suffix), part.color));
        }

        row.html = span(std::string(stat.label) + " : " + total_text, kTitleColor);
        // Without any part to show, the brackets are left out as well.
        if (!pieces.empty()) {
            row.html += ' ';
            row.html += span("(", kBracketColor);
            for (std::size_t i = 0; i < pieces.size(); ++i) {
                if (i > 0)
                    row.html += ' ';
                row.html += pieces[i];
            }
            row.html += span(")", kBracketColor);
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

std::string item_title(const Json& item)
{
    const Json* name_value = detail::field(item, "item_name");
    const std::string name = name_value && py::truthy(*name_value) ? py::str(*name_value) : "이름 없음";
    const Json* upgrade_value = detail::field(item, "scroll_upgrade");
    const std::optional<Decimal> upgrade = upgrade_value ? numeric(*upgrade_value) : std::nullopt;
    // A name that already contains "(+" is left alone so the count does not appear twice;
    // otherwise "Sword" with an upgrade of 5 becomes "Sword (+5)". The title is plain text, not
    // escaped like the stat rows.
    if (nonzero(upgrade) && name.find("(+") == std::string::npos)
        return name + " (+" + number_text(*upgrade) + ")";
    return name;
}

} // namespace kelvarn::core::equipment_tooltip
