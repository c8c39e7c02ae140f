// Equipment payload completeness, the soul-field walk and the equipment verdict of a search.

#include "kelvarn/core/search_payloads.h"

#include <algorithm>
#include <set>
#include <utility>

#include "kelvarn/base/py.h"
#include "kelvarn/core/equipment_engine/matching.h"
#include "kelvarn/core/equipment_engine/options.h"

namespace kelvarn::core::search_payloads {

namespace ee = equipment_engine;

namespace {

const Json* member(const Json& map, std::string_view name)
{
    if (!map.is_object())
        return nullptr;
    const auto it = map.find(name);
    return it == map.end() ? nullptr : &*it;
}

bool is_text(const Json* value, std::string_view text)
{
    return value != nullptr && value->is_string() && value->get_ref<const std::string&>() == text;
}

bool is_set(const Json* value)
{
    return value != nullptr && py::truthy(*value);
}

// An absent grade is "미적용"; null and "" are grade conditions.
bool grade_active(const Json* value)
{
    return value != nullptr && !is_text(value, "미적용");
}

bool soul_active(const Json* value)
{
    return value != nullptr && !value->is_null() && !is_text(value, "") && !is_text(value, "미적용");
}

// The empty condition values of the verdict's groups: absent, null, "", "미적용", [] and {}.
bool condition_empty(const Json* value)
{
    if (value == nullptr || value->is_null() || is_text(value, "") || is_text(value, "미적용"))
        return true;
    return (value->is_array() || value->is_object()) && value->empty();
}

const Json& empty_map()
{
    static const Json map = Json::object();
    return map;
}

// Blanks and "_" removed, then case-folded.
std::string soul_key_form(std::string_view text)
{
    std::u32string kept;
    for (char32_t cp : py::to_u32(text)) {
        if (cp != U'_' && !py::is_space(cp))
            kept += cp;
    }
    return py::casefold(py::from_u32(kept));
}

struct SoulWalk
{
    std::set<std::string, std::less<>> aliases;
    const std::vector<std::vector<std::string>>& tokens;

    bool names_field(const std::string& name, const std::string& path) const
    {
        if (aliases.count(name) > 0)
            return true;
        if (path.find("soul") == std::string::npos)
            return false;
        for (const auto& group : tokens) {
            bool any = false;
            for (const std::string& token : group)
                any = any || path.find(token) != std::string::npos;
            if (!any)
                return false;
        }
        return true;
    }

    bool visit(const Json& value, const std::string& path) const
    {
        if (value.is_object()) {
            for (auto it = value.begin(); it != value.end(); ++it) {
                const std::string name = soul_key_form(it.key());
                const std::string full = path + name;
                const bool container = it->is_object() || it->is_array();
                if (!container && names_field(name, full))
                    return true;
                if (visit(*it, full))
                    return true;
            }
            return false;
        }
        if (value.is_array()) {
            for (const Json& element : value) {
                if (visit(element, path))
                    return true;
            }
        }
        return false;
    }
};

// equipment_complete of one row, as for the payload {"item_equipment": [row]}.
bool row_complete(const Json& row, const Json& cfg)
{
    if (!row.is_object() || !is_set(member(row, "item_name")))
        return false;
    auto cfg_value = [&cfg](std::string_view key) { return member(cfg, key); };

    std::vector<std::string> required;
    if (is_set(cfg_value("starforce")) || is_set(cfg_value("equipment_starforce")))
        required.push_back("starforce");
    using GradeFields = std::pair<const char*, const char*>; // configuration key, row key prefix
    for (const auto& [grade_key, prefix] :
         {GradeFields{"potential_grade", "potential"}, GradeFields{"additional_grade", "additional_potential"}}) {
        if (!grade_active(cfg_value(grade_key)))
            continue;
        required.push_back(std::string(prefix) + "_option_grade");
        for (const char* line : {"1", "2", "3"})
            required.push_back(std::string(prefix) + "_option_" + line);
    }
    if (is_text(cfg_value("flame_presence"), "적용"))
        required.push_back("item_add_option");
    const Json* scroll = cfg_value("scroll_option_conditions");
    if (is_set(scroll))
        required.push_back("item_etc_option");
    if (is_set(cfg_value("cuttable_count")))
        required.push_back("cuttable_count");

    if (is_set(cfg_value("equipment_part")) && !row.contains("item_equipment_slot") &&
        !row.contains("item_equipment_part"))
        return false;
    if (is_set(cfg_value("exceptional_upgrade"))) {
        required.push_back("item_exceptional_option");
        const Json* exceptional = member(row, "item_exceptional_option");
        if (exceptional != nullptr && exceptional->is_object() && !exceptional->contains("exceptional_upgrade"))
            return false;
    }
    if (is_set(cfg_value("soul_name")))
        required.push_back("soul_name");
    if (is_set(cfg_value("soul_option")))
        required.push_back("soul_option");
    if (grade_active(cfg_value("soul_potential_grade")) || is_set(cfg_value("soul_potential_conditions"))) {
        required.push_back("soul_potential_grade");
        for (const char* line : {"1", "2", "3"})
            required.push_back(std::string("soul_potential_option_") + line);
    }

    for (const SoulField& field : soul_fields) {
        if (soul_active(cfg_value(field.config_key)) && !_has_soul_field(row, field.aliases, field.tokens))
            return false;
    }
    for (const std::string& key : required) {
        if (!row.contains(key))
            return false;
    }
    for (const char* key : {"item_add_option", "item_etc_option"}) {
        const bool needed = std::find(required.begin(), required.end(), key) != required.end();
        if (needed && !row.at(key).is_object())
            return false;
    }
    if (is_set(scroll) && scroll->is_object()) {
        const Json& gains = row.at("item_etc_option");
        for (auto it = scroll->begin(); it != scroll->end(); ++it) {
            if (!py::strip(py::str(*it)).empty() && !gains.contains(it.key()))
                return false;
        }
    }
    for (const char* key : {"item_add_option", "item_etc_option", "item_exceptional_option"}) {
        const Json* value = member(row, key);
        if (value != nullptr && !value->is_null() && !value->is_object())
            return false;
    }
    return true;
}

Json base_config(const Json& cfg)
{
    Json base = cfg;
    for (const auto& group : _FILTER_GROUPS) {
        for (const std::string& key : group)
            base.erase(key);
    }
    base["item_name"] = "";
    base["item_name_mode"] = "이름 포함";
    base["starforce"] = "";
    base["potential_grade"] = "미적용";
    base["potential_conditions"] = Json::array();
    base["additional_grade"] = "미적용";
    base["additional_conditions"] = Json::array();
    base["flame_presence"] = "미적용";
    base["flame_conditions"] = Json::array();
    return base;
}

bool group_active(const Json& cfg, const std::vector<std::string>& group)
{
    for (const std::string& key : group) {
        if (!condition_empty(member(cfg, key)))
            return true;
    }
    return false;
}

} // namespace

bool _has_soul_field(const Json& row, const std::vector<std::string>& aliases,
                     const std::vector<std::vector<std::string>>& tokens)
{
    SoulWalk walk{{}, tokens};
    for (const std::string& alias : aliases)
        walk.aliases.insert(soul_key_form(alias));
    return walk.visit(row, std::string());
}

bool equipment_complete(const Json& payload, bool include_presets, const Json& cfg)
{
    const Json& config = cfg.is_object() ? cfg : empty_map();
    const std::size_t lists = include_presets ? ee::EQUIP_LIST_KEYS.size() : 1;
    for (std::size_t i = 0; i < lists; ++i) {
        const Json* rows = member(payload, ee::EQUIP_LIST_KEYS[i].second);
        if (rows == nullptr || (rows->is_null() && i == 0))
            return false;
        if (rows->is_null())
            continue;
        if (!rows->is_array())
            return false;
        for (const Json& row : *rows) {
            if (!row_complete(row, config))
                return false;
        }
    }
    return true;
}

std::string_view verdict_text(Verdict verdict)
{
    switch (verdict) {
    case Verdict::Match:
        return "match";
    case Verdict::NoMatch:
        return "no_match";
    case Verdict::Unknown:
        break;
    }
    return "unknown";
}

EquipmentVerdict equipment_verdict(const Json& payload, bool include_presets, const Json& cfg,
                                   const RowMatcher& matches)
{
    if (!payload.is_object())
        return {};
    const Json& config = cfg.is_object() ? cfg : empty_map();
    const Json base = base_config(config);
    // Each group's partial configuration depends on cfg alone: built once, on first need.
    std::vector<std::optional<Json>> partials(_FILTER_GROUPS.size());
    auto partial = [&](std::size_t g) -> const Json& {
        if (!partials[g]) {
            Json p = base;
            for (const std::string& key : _FILTER_GROUPS[g]) {
                if (const Json* value = member(config, key))
                    p[key] = *value;
            }
            partials[g] = std::move(p);
        }
        return *partials[g];
    };

    const Json* wanted = member(config, "item_name");
    const Json* mode = member(config, "item_name_mode");
    const Json wanted_name = wanted != nullptr ? *wanted : Json("");
    const std::string name_mode = mode == nullptr ? "이름 포함" : mode->is_string() ? mode->get<std::string>() : "";

    const std::size_t sources = include_presets ? ee::EQUIP_LIST_KEYS.size() : 1;
    for (std::size_t i = 0; i < sources; ++i) {
        const auto& [label, key] = ee::EQUIP_LIST_KEYS[i];
        const Json* rows = member(payload, key);
        if (rows == nullptr)
            return {};
        if (rows->is_null() && i > 0)
            continue;
        if (!rows->is_array())
            return {};
        for (const Json& row : *rows) {
            const Json* name = member(row, "item_name");
            if (name == nullptr || !py::truthy(*name))
                return {};
            if (!ee::item_name_match(*name, wanted_name, name_mode))
                continue;
            if (row_complete(row, config)) {
                if (matches(row, config))
                    return {Verdict::Match, EquipmentMatch{label, row}};
                continue;
            }
            bool rejected = false;
            for (std::size_t g = 0; g < _FILTER_GROUPS.size() && !rejected; ++g) {
                if (!group_active(config, _FILTER_GROUPS[g]))
                    continue;
                const Json& p = partial(g);
                rejected = row_complete(row, p) && !matches(row, p);
            }
            if (!rejected)
                return {};
        }
    }
    return {Verdict::NoMatch, std::nullopt};
}

} // namespace kelvarn::core::search_payloads
