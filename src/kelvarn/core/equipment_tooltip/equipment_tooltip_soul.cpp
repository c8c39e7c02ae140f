// The soul fields of an item: the summary the views show and the plain line list.

#include "kelvarn/core/equipment_tooltip/equipment_tooltip.h"

#include <algorithm>
#include <array>
#include <span>
#include <utility>

#include "kelvarn/base/py.h"
#include "kelvarn/core/equipment_tooltip/equipment_tooltip_internal.h"

namespace kelvarn::core::equipment_tooltip {

namespace {

using Pair = std::pair<std::string_view, std::string_view>;

// Reads the soul keys of one item record and gives them in two shapes. soul_display fills a
// SoulSummary, with effects, stage, potentials and hover text kept apart, while soul_lines walks a
// title table and returns plain lines. Both go through present, so they agree on what counts as
// absent, and both take the potential options from potential_lines. The key tables fix the order
// of the output, and nothing is shared between calls.
constexpr std::array<Pair, 2> kStatEffects = {{{"soul_pad", "공격력"}, {"soul_mad", "마력"}}};

// Order is precedence: first_present takes the first key that holds a value and ignores the rest.
constexpr std::array<std::string_view, 6> kAmplificationKeys = {
    "soul_potential_amplified_grade", "soul_amplification", "soul_amplification_stage", "soul_amplify_stage",
    "soul_amplification_level",       "soul_amplify_level",
};

constexpr std::array<std::string_view, 2> kActivationKeys = {"soul_active", "soul_activation_flag"};

// Keys are py::str forms, so a JSON true arrives as "True"; a text outside the table, such as
// "on", is shown unchanged.
constexpr std::array<Pair, 6> kActivationWords = {{
    {"0", "비활성"},
    {"1", "활성"},
    {"True", "활성"},
    {"False", "비활성"},
    {"Y", "활성"},
    {"N", "비활성"},
}};

constexpr std::array<std::string_view, 3> kPotentialKeys = {
    "soul_potential_option_1",
    "soul_potential_option_2",
    "soul_potential_option_3",
};

// An empty title means the value stands alone. Keys that share a title collapse into one line when
// their values are equal too.
constexpr std::array<Pair, 8> kLineTitles = {{
    {"soul_option", ""},
    {"soul_pad", "소울 공격력"},
    {"soul_mad", "소울 마력"},
    {"soul_potential_grade", "잠재 등급"},
    {"soul_potential_amplified_grade", "증폭 단계"},
    {"soul_amplification", "증폭 단계"},
    {"soul_active", "활성 상태"},
    {"soul_activation_flag", "활성 상태"},
}};

// Absent: missing, null or the empty text. Zero and false are present.
const Json* present(const Json& item, std::string_view key)
{
    const Json* value = detail::field(item, key);
    if (!value || value->is_null() || (value->is_string() && value->get_ref<const std::string&>().empty()))
        return nullptr;
    return value;
}

const Json* first_present(const Json& item, std::span<const std::string_view> keys)
{
    for (std::string_view key : keys)
        if (const Json* value = present(item, key))
            return value;
    return nullptr;
}

// Text that is no number is not zero, so it stays visible.
bool is_zero_number(const Json& value)
{
    const std::optional<Decimal> number = numeric(value);
    return number && number->is_zero();
}

// The first occurrence keeps its place; a later equal text is dropped.
void add_once(std::vector<std::string>& list, std::string text)
{
    if (std::ranges::find(list, text) == list.end())
        list.push_back(std::move(text));
}

std::string join(const std::vector<std::string>& parts, std::string_view separator)
{
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0)
            out += separator;
        out += parts[i];
    }
    return out;
}

// Tests truthiness rather than present, so 0 and false are skipped here too. Options 1 and 3 alone
// give two lines with no gap.
std::vector<std::string> potential_lines(const Json& item)
{
    std::vector<std::string> lines;
    for (std::string_view key : kPotentialKeys)
        if (const Json* value = detail::field(item, key); value && py::truthy(*value))
            lines.push_back(py::str(*value));
    return lines;
}

} // namespace

SoulSummary soul_display(const Json& item)
{
    SoulSummary summary;

    std::vector<std::string> effects;
    if (std::string option = py::strip(py::truthy_text(item, "soul_option")); !option.empty())
        effects.push_back(std::move(option));
    for (const auto& [key, title] : kStatEffects) {
        const Json* value = present(item, key);
        if (!value)
            continue;
        const std::optional<Decimal> number = numeric(*value);
        // A zero bonus adds no effect: 0 and "0" are both skipped, while 3 becomes "공격력 +3".
        if (number && number->is_zero())
            continue;
        const std::string text = number ? detail::signed_text(*number) : py::str(*value);
        // The option text may already read "공격력 +3"; the stat must not repeat it.
        add_once(effects, std::string(title) + " " + text);
    }
    summary.effects = join(effects, ", ");

    // The pointer is kept for has_potentials below, where a stage of 0 counts as well and reads
    // "증폭 0단계".
    const Json* stage = first_present(item, kAmplificationKeys);
    if (stage) {
        const std::optional<Decimal> number = numeric(*stage);
        // "3" gives "증폭 3단계"; a text such as "MAX" has no number and gives "증폭 단계: MAX".
        summary.amplification = number ? "증폭 " + number_text(*number) + "단계" : "증폭 단계: " + py::str(*stage);
    }

    summary.potentials = potential_lines(item);

    std::vector<std::string> metadata;
    const std::string grade = py::truthy_text(item, "soul_potential_grade");
    if (!grade.empty())
        metadata.push_back("소울 잠재능력 등급: " + grade);
    if (const Json* active = first_present(item, kActivationKeys)) {
        const std::string text = py::str(*active);
        const auto word = std::ranges::find(kActivationWords, text, &Pair::first);
        metadata.push_back("활성 상태: " + (word == kActivationWords.end() ? text : std::string(word->second)));
    }
    summary.metadata = join(metadata, "\n");

    summary.has_potentials = !summary.potentials.empty() || !grade.empty() || stage != nullptr;
    summary.name = py::truthy_text(item, "soul_name");
    return summary;
}

std::vector<std::string> soul_lines(const Json& item)
{
    std::vector<std::string> lines;
    for (const auto& [key, title] : kLineTitles) {
        const Json* value = present(item, key);
        if (!value)
            continue;
        if ((key == "soul_pad" || key == "soul_mad") && is_zero_number(*value))
            continue;
        std::string text = py::str(*value);
        // Just "0" and "1" are turned into words here; kActivationWords, with its further forms,
        // serves soul_display alone.
        if (key == "soul_active" || key == "soul_activation_flag") {
            if (text == "0")
                text = "비활성";
            else if (text == "1")
                text = "활성";
        }
        add_once(lines, title.empty() ? text : std::string(title) + " : " + text);
    }
    // Appended without add_once, as two potential options may carry the same text and both must
    // show.
    for (std::string& line : potential_lines(item))
        lines.push_back(std::move(line));
    return lines;
}

} // namespace kelvarn::core::equipment_tooltip
