// Additional-option (flame) matching and the one-line summaries of option maps.

#include "kelvarn/core/equipment_engine/matching.h"

#include <cmath>

#include "kelvarn/base/errors.h"
#include "kelvarn/base/py.h"
#include "kelvarn/core/equipment_engine/options_internal.h"

namespace kelvarn::core::equipment_engine {

namespace {

// Guards presence: a stored value this close to zero is no flame, so float residue is neither
// found nor printed.
constexpr double kZeroThreshold = 1e-12;
// Guards equality: a wanted 12 accepts a stored 12.0000000001, which is off by 1e-10, but not
// 12.1.
constexpr double kEqualTolerance = 1e-9;

// The item's item_add_option map; null (read as empty) when missing, falsy or of another shape.
const Json* add_options_of(const Json& item)
{
    if (!item.is_object())
        throw DataError("an equipment item must be a map");
    const Json* add = json::find_member(item, "item_add_option");
    return add && add->is_object() ? add : nullptr;
}

// A missing map, a missing key and an unreadable value all give 0.0, so callers cannot tell an
// absent flame from a zero one.
double flame_value(const Json* add, std::string_view key)
{
    const Json* v = add ? json::find_member(*add, key) : nullptr;
    return v ? _num(*v) : 0.0;
}

// float(value) of a wanted flame value: numbers as they are, texts as float literals.
double wanted_flame_value(const Json& value)
{
    // Stricter than _num on purpose of meaning: unreadable text in a condition throws here, while
    // the same text stored on an item counts as 0.0.
    if (value.is_string()) {
        const auto& text = value.get_ref<const std::string&>();
        if (const auto parsed = py::parse_float(text))
            return *parsed;
        throw InputError("could not convert string to float: " + py::repr_text(text));
    }
    if (value.is_number() || value.is_boolean())
        return *py::to_float(value);
    throw InputError("float() argument must be a string or a real number: " + py::repr(value));
}

} // namespace

double _num(const Json& v)
{
    if (!py::truthy(v))
        return 0.0;
    if (v.is_number() || v.is_boolean())
        return *py::to_float(v);
    if (v.is_string())
        return py::parse_float(v.get_ref<const std::string&>()).value_or(0.0);
    return 0.0;
}

bool flame_has_any(const Json& item_add_option)
{
    // Anything but a map is read as empty and so has no flame.
    const Json* add = item_add_option.is_object() ? &item_add_option : nullptr;
    for (const auto& def : FLAME_OPTION_DEFS) {
        if (std::fabs(flame_value(add, def.key)) > kZeroThreshold)
            return true;
    }
    return false;
}

// Answers in stages: filter off, no live conditions, item without flames, then every condition in
// turn. The order decides which malformed input raises an error and which is passed over.
bool flame_match(const Json& item, const Json& cfg)
{
    // Read before the presence test, so an item that is no map throws even when the filter is off.
    const Json* add = add_options_of(item);
    const Json* presence = json::find_member(cfg, "flame_presence");
    if (!presence || (presence->is_string() && presence->get_ref<const std::string&>() == "미적용"))
        return true;
    static const Json kEmpty = Json::object();
    const bool has = flame_has_any(add ? *add : kEmpty);

    std::vector<const Json*> conditions;
    if (const Json* list = json::find_member(cfg, "flame_conditions"); list && !list->is_null()) {
        if (!list->is_array())
            throw DataError("flame_conditions must be a list");
        for (const auto& c : *list) {
            if (py::truthy(c))
                conditions.push_back(&c);
        }
    }
    // With the filter on and no live condition, only an item without any flame passes.
    if (conditions.empty())
        return !has;
    // A flameless item fails before its conditions are read, so even a condition wanting 0 does
    // not accept it.
    if (!has)
        return false;
    for (const Json* c : conditions) {
        const Json* field = json::find_member(*c, "field");
        const Json* value = json::find_member(*c, "value");
        if (!field || !value)
            throw DataError("a flame condition needs field and value");
        // The field is looked up in the item's map directly, not in FLAME_OPTION_DEFS; an unknown
        // field or one that is no text compares as 0.0.
        const double actual = field->is_string() ? flame_value(add, field->get_ref<const std::string&>()) : 0.0;
        const double wanted = wanted_flame_value(*value);
        // Equality only, with no "at least" form. The finite test comes first because a comparison
        // with NaN is false and would let the condition pass.
        if (!std::isfinite(actual) || !std::isfinite(wanted) || std::fabs(actual - wanted) > kEqualTolerance)
            return false;
    }
    return true;
}

std::string flame_summary(const Json& item)
{
    const Json* add = add_options_of(item);
    std::string out;
    // The order of the definitions, not of the item's map, fixes the order of the summary.
    for (const auto& def : FLAME_OPTION_DEFS) {
        const double val = flame_value(add, def.key);
        if (std::fabs(val) < kZeroThreshold)
            continue;
        if (!out.empty())
            out += " | ";
        const std::string n = detail::number_text(val);
        // The sign written comes from the kind of the definition: a "level" value gets a minus,
        // the others a plus.
        if (def.kind == "percent")
            out += def.label + " +" + n + "%";
        else if (def.kind == "level")
            out += def.label + " -" + n;
        else
            out += def.label + " +" + n;
    }
    return out.empty() ? "없음" : out;
}

std::string option_dict_summary(const Json& values)
{
    if (!values.is_object())
        return {};
    std::string out;
    for (auto it = values.begin(); it != values.end(); ++it) {
        // Drops empty texts and numeric zeros such as "0" and "0%", but keeps text that is no
        // number.
        if (!_option_value_nonzero(it.value()))
            continue;
        const std::string& key = it.key();
        const auto label = _OPTION_SUMMARY_LABELS.find(key);
        const std::string text = clean_text(it.value());
        // The unit is added once: for a percent key both "5" and "5%" end as "+5%".
        const bool percent = _PERCENT_OPTION_KEYS.count(key) && !detail::contains(text, "%");
        const bool signed_text = text.starts_with('+') || text.starts_with('-');
        // Text with its own sign keeps it, so "-3" does not become "+-3"; a base level is a plain
        // quantity and gets no plus.
        const char* sign = key == "base_equipment_level" || signed_text ? "" : "+";
        if (!out.empty())
            out += " / ";
        out += (label == _OPTION_SUMMARY_LABELS.end() ? key : label->second) + " " + sign + text + (percent ? "%" : "");
    }
    return out;
}

} // namespace kelvarn::core::equipment_engine
