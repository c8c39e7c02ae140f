#pragma once
// Module kelvarn.core.equipment_tooltip: the text of the item tooltip (title, coloured per-source stat
// rows, soul summary) from one equipment item record of the Open API. Pure functions over constant
// tables; any thread may call them.

#include <array>
#include <concepts>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kelvarn/base/decimal.h"
#include "kelvarn/base/json.h"

namespace kelvarn::core::equipment_tooltip {

// ---------------------------------------------------------------- tables

struct StatLabel
{
    std::string_view key;
    std::string_view label;
};
// The 18 option stats in row order; max_hp_rate and max_mp_rate share the labels of max_hp and max_mp.
extern const std::array<StatLabel, 18> STAT_LABELS;

// The stat keys whose values are percentages (shown with "%").
extern const std::array<std::string_view, 6> PERCENT_KEYS;
bool is_percent_key(std::string_view key);

struct Component
{
    std::string_view source; // the item's option map key
    std::string_view label;
    std::string_view color;
};
// The five option sources in breakdown and legend order; "기본" marks the base source.
extern const std::array<Component, 5> COMPONENTS;

struct GradeColor
{
    std::string_view grade;
    std::string_view color;
};
extern const std::array<GradeColor, 4> GRADE_COLORS;
// The colour of one of the four grades; none for any other grade (the caller picks its own).
std::optional<std::string_view> grade_color(std::string_view grade);

// ---------------------------------------------------------------- numbers and spans

// The exact decimal a JSON value stands for: "," and "%" removed, trimmed, sign, digits, one point,
// exponent. None for null, "", booleans, other text, non-finite values, and numbers whose adjusted
// exponent lies outside -30..30 (number_text writes every digit, so "1e999999999" must not pass).
std::optional<Decimal> numeric(const Json& value);

// "1,234.5", "1,000" (1E+3), "-0.5", "0" (also -0): positional, grouped integer part, no trailing zeros.
std::string number_text(const Decimal& value);

// <span style="color:COLOR">escaped text</span>; the colour is written unchanged.
std::string span(std::string_view text, std::string_view color);
// The value's text form ("3.0", "True", text unchanged), escaped.
template <class T>
requires std::same_as<T, Json> std::string span(const T& value, std::string_view color);

// ---------------------------------------------------------------- stat rows and title

struct ComponentValue
{
    std::string_view label;
    std::optional<Decimal> value; // none when the source map or its key is missing
    std::string_view color;
};

struct StatRow
{
    std::string_view key; // a STAT_LABELS key
    std::optional<Decimal> total;
    std::array<ComponentValue, 5> components; // one per COMPONENTS entry, always all five
    std::string html;
};

// One row per STAT_LABELS stat with a non-zero total or source value, in table order.
std::vector<StatRow> stat_rows(const Json& item);

// "X (+7)"; "이름 없음" for a missing name; no count when zero or when the name already holds "(+".
std::string item_title(const Json& item);

// ---------------------------------------------------------------- soul

struct SoulSummary
{
    std::string name;
    std::string effects;       // joined by ", "
    std::string amplification; // "", "증폭 3단계" or "증폭 단계: MAX"
    std::vector<std::string> potentials;
    bool has_potentials = false; // a potential line, a grade or any amplification stage
    std::string metadata;        // joined by "\n"; the hover hint

    bool operator==(const SoulSummary&) const = default;
};

SoulSummary soul_display(const Json& item);
// The soul fields as "title : value" lines, then the potential lines.
std::vector<std::string> soul_lines(const Json& item);

// ---------------------------------------------------------------- inline definitions

namespace detail {
std::string span_value(const Json& value, std::string_view color);
} // namespace detail

template <class T>
requires std::same_as<T, Json> std::string span(const T& value, std::string_view color)
{
    return detail::span_value(value, color);
}

} // namespace kelvarn::core::equipment_tooltip
