// Equipment payload completeness, the soul-field walk and the equipment verdict of a search.

#include "kelvarn/core/search_payloads/search_payloads.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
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

// Each ASCII byte's soul key form: itself, lower-cased, or kDropped for white space and "_".
constexpr unsigned char kDropped = 0xFF;
constexpr std::array<unsigned char, 128> kAsciiForm = [] {
    std::array<unsigned char, 128> form{};
    for (int c = 0; c < 128; ++c) {
        const bool dropped = c == '_' || c == ' ' || (c >= '\t' && c <= '\r') || (c >= 0x1c && c <= 0x1f);
        form[std::size_t(c)] = static_cast<unsigned char>(dropped                  ? kDropped
                                                          : (c >= 'A' && c <= 'Z') ? c - 'A' + 'a'
                                                                                   : c);
    }
    return form;
}();

// The soul key form of each alias of each soul field, made once.
const std::vector<std::set<std::string, std::less<>>>& soul_field_alias_forms()
{
    static const std::vector<std::set<std::string, std::less<>>> forms = [] {
        std::vector<std::set<std::string, std::less<>>> all;
        for (const SoulField& field : soul_fields) {
            std::set<std::string, std::less<>> aliases;
            for (const std::string& alias : field.aliases)
                aliases.insert(soul_key_form(alias));
            all.push_back(std::move(aliases));
        }
        return all;
    }();
    return forms;
}

struct SoulWalk
{
    const std::set<std::string, std::less<>>& aliases;
    const std::vector<std::vector<std::string>>& tokens;
    std::string path; // the key forms of the keys from the row down, run together

    bool names_field(std::string_view name) const
    {
        if (aliases.find(name) != aliases.end())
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

    bool visit(const Json& value)
    {
        if (value.is_object()) {
            for (auto it = value.begin(); it != value.end(); ++it) {
                const std::size_t mark = path.size();
                append_soul_key_form(path, it.key());
                const bool container = it->is_object() || it->is_array();
                if (container ? visit(*it) : names_field(std::string_view(path).substr(mark)))
                    return true;
                path.resize(mark);
            }
            return false;
        }
        if (value.is_array()) {
            for (const Json& element : value) {
                if (visit(element))
                    return true;
            }
        }
        return false;
    }
};

bool has_soul_field(const Json& row, const std::set<std::string, std::less<>>& aliases,
                    const std::vector<std::vector<std::string>>& tokens)
{
    SoulWalk walk{aliases, tokens, {}};
    return walk.visit(row);
}

// The fixed fields of a row that row_complete looks at.
enum class RowField
{
    Name,
    Slot,
    Part,
    Exceptional,
    Add,
    Etc,
};
constexpr std::array<std::string_view, 6> kRowFieldKeys = {"item_name",           "item_equipment_slot",
                                                           "item_equipment_part", "item_exceptional_option",
                                                           "item_add_option",     "item_etc_option"};

constexpr std::size_t length_slot(std::size_t length)
{
    return std::min<std::size_t>(length, 63);
}

// What the active equipment conditions of one configuration ask of every row, read once per
// configuration rather than once per row.
struct RowNeeds
{
    std::vector<std::string> required; // distinct keys
    // The keys scan_row looks for (the fixed fields, then the required keys) by their length;
    // longer keys share the last list.
    struct Wanted
    {
        std::string_view key;
        std::size_t index; // below kRowFieldKeys.size(): a fixed field; else a required key
    };
    std::vector<Wanted> wanted; // the fixed fields, then the required keys: wanted[i].index == i
    std::array<std::vector<Wanted>, 64> by_length;
    // Where the last row scanned held each wanted key (npos: it lacked it). The rows of a payload
    // list their keys alike, so the next row is looked at there first.
    mutable std::vector<std::size_t> hints;
    bool flame = false;
    bool etc = false;
    bool slot = false;
    bool exceptional = false;
    const Json* scroll = nullptr;  // the scroll conditions when set
    std::vector<std::size_t> soul; // indexes into soul_fields of the active soul conditions
};

RowNeeds row_needs(const Json& cfg)
{
    RowNeeds needs;
    auto cfg_value = [&cfg](std::string_view key) { return member(cfg, key); };
    std::vector<std::string>& required = needs.required;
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
    if (is_text(cfg_value("flame_presence"), "적용")) {
        required.push_back("item_add_option");
        needs.flame = true;
    }
    const Json* scroll = cfg_value("scroll_option_conditions");
    if (is_set(scroll)) {
        required.push_back("item_etc_option");
        needs.etc = true;
        needs.scroll = scroll;
    }
    if (is_set(cfg_value("cuttable_count")))
        required.push_back("cuttable_count");
    needs.slot = is_set(cfg_value("equipment_part"));
    if (is_set(cfg_value("exceptional_upgrade"))) {
        required.push_back("item_exceptional_option");
        needs.exceptional = true;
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
    for (std::size_t i = 0; i < soul_fields.size(); ++i) {
        if (soul_active(cfg_value(soul_fields[i].config_key)))
            needs.soul.push_back(i);
    }
    for (std::size_t f = 0; f < kRowFieldKeys.size(); ++f)
        needs.wanted.push_back({kRowFieldKeys[f], f});
    for (std::size_t r = 0; r < required.size(); ++r)
        needs.wanted.push_back({required[r], kRowFieldKeys.size() + r});
    for (const RowNeeds::Wanted& wanted : needs.wanted)
        needs.by_length[length_slot(wanted.key.size())].push_back(wanted);
    needs.hints.assign(needs.wanted.size(), std::string::npos);
    return needs;
}

// The fields of a row that row_complete reads, found in one pass over the row (a lookup is a scan
// of the row's keys, and a row has some forty).
struct RowFields
{
    std::array<const Json*, kRowFieldKeys.size()> fields{}; // by kRowFieldKeys
    std::size_t required = 0;                               // how many of RowNeeds::required it holds

    const Json* operator[](RowField field) const { return fields[std::size_t(field)]; }
};


RowFields scan_row(const Json& row, const RowNeeds& needs)
{
    const auto& map = row.get_ref<const Json::object_t&>();
    const auto entries = map.begin(); // by position; the map's own [] takes keys
    const std::size_t count = map.size();
    RowFields found;
    auto take = [&found](const RowNeeds::Wanted& wanted, const Json& value) {
        // item_add_option and the like are fixed fields and may be required keys too.
        if (wanted.index < kRowFieldKeys.size())
            found.fields[wanted.index] = &value;
        else
            ++found.required;
    };
    // Every wanted key where the last row held it: as a map's keys are distinct, that is all the
    // scan below would find.
    bool hinted = true;
    for (std::size_t i = 0; hinted && i < needs.wanted.size(); ++i) {
        const std::size_t at = needs.hints[i];
        hinted = at < count && json::same_key(entries[at].first, needs.wanted[i].key);
        if (hinted)
            take(needs.wanted[i], entries[at].second);
    }
    if (hinted)
        return found;

    found = RowFields();
    std::fill(needs.hints.begin(), needs.hints.end(), std::string::npos);
    for (std::size_t at = 0; at < count; ++at) {
        const std::string& name = entries[at].first;
        // No wanted key is empty, so an empty name meets an empty list.
        for (const RowNeeds::Wanted& wanted : needs.by_length[length_slot(name.size())]) {
            if (!json::same_key(name, wanted.key))
                continue;
            take(wanted, entries[at].second);
            needs.hints[wanted.index] = at;
        }
    }
    return found;
}

// equipment_complete of one row, as for the payload {"item_equipment": [row]}.
bool row_complete(const Json& row, const RowNeeds& needs)
{
    if (!row.is_object())
        return false;
    const RowFields found = scan_row(row, needs);
    if (!is_set(found[RowField::Name]))
        return false;
    if (needs.slot && !found[RowField::Slot] && !found[RowField::Part])
        return false;
    const Json* exceptional = found[RowField::Exceptional];
    if (needs.exceptional && exceptional != nullptr && exceptional->is_object() &&
        !exceptional->contains("exceptional_upgrade"))
        return false;
    for (std::size_t i : needs.soul) {
        if (!has_soul_field(row, soul_field_alias_forms()[i], soul_fields[i].tokens))
            return false;
    }
    if (found.required != needs.required.size())
        return false;
    // Both are required keys when asked for, so present here.
    if ((needs.flame && !found[RowField::Add]->is_object()) || (needs.etc && !found[RowField::Etc]->is_object()))
        return false;
    if (needs.scroll != nullptr && needs.scroll->is_object()) {
        const Json& gains = *found[RowField::Etc];
        for (auto it = needs.scroll->begin(); it != needs.scroll->end(); ++it) {
            if (!py::strip(py::str(*it)).empty() && !gains.contains(it.key()))
                return false;
        }
    }
    for (const RowField field : {RowField::Add, RowField::Etc, RowField::Exceptional}) {
        const Json* value = found[field];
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

void append_soul_key_form(std::string& out, std::string_view text)
{
    const std::size_t start = out.size();
    out.resize(start + text.size());
    char* end = out.data() + start;
    for (const char c : text) {
        const auto b = static_cast<unsigned char>(c);
        if (b >= 0x80) {
            // Beyond ASCII: white space of any script, then full case folding.
            out.resize(start);
            std::u32string kept;
            for (char32_t cp : py::to_u32(text)) {
                if (cp != U'_' && !py::is_space(cp))
                    kept += cp;
            }
            out += py::casefold(py::from_u32(kept));
            return;
        }
        const unsigned char form = kAsciiForm[b];
        *end = char(form);
        end += form != kDropped;
    }
    out.resize(std::size_t(end - out.data()));
}

std::string soul_key_form(std::string_view text)
{
    std::string form;
    append_soul_key_form(form, text);
    return form;
}

bool _has_soul_field(const Json& row, const std::vector<std::string>& aliases,
                     const std::vector<std::vector<std::string>>& tokens)
{
    std::set<std::string, std::less<>> forms;
    for (const std::string& alias : aliases)
        forms.insert(soul_key_form(alias));
    return has_soul_field(row, forms, tokens);
}

bool equipment_complete(const Json& payload, bool include_presets, const Json& cfg)
{
    const Json& config = cfg.is_object() ? cfg : empty_map();
    const RowNeeds needs = row_needs(config);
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
            if (!row_complete(row, needs))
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

EquipmentFind find_equipment_match(const Json& payload, bool include_presets, const Json& cfg,
                                   const RowMatcher& matches)
{
    if (!payload.is_object())
        return {};
    const Json& config = cfg.is_object() ? cfg : empty_map();
    // The partial configurations depend on cfg alone: built once, on first need (seldom: only
    // for rows whose data is incomplete).
    std::optional<Json> base;
    std::vector<std::optional<std::pair<Json, RowNeeds>>> partials(_FILTER_GROUPS.size());
    auto partial = [&](std::size_t g) -> const std::pair<Json, RowNeeds>& {
        if (!partials[g]) {
            if (!base)
                base = base_config(config);
            Json p = *base;
            for (const std::string& key : _FILTER_GROUPS[g]) {
                if (const Json* value = member(config, key))
                    p[key] = *value;
            }
            RowNeeds needs = row_needs(p);
            partials[g].emplace(std::move(p), std::move(needs));
        }
        return *partials[g];
    };
    const RowNeeds needs = row_needs(config);
    std::vector<char> active(_FILTER_GROUPS.size());
    for (std::size_t g = 0; g < _FILTER_GROUPS.size(); ++g)
        active[g] = group_active(config, _FILTER_GROUPS[g]);

    static const Json kNoName = "";
    const Json* wanted = member(config, "item_name");
    const Json* mode = member(config, "item_name_mode");
    const std::string_view name_mode = mode == nullptr     ? "이름 포함"
                                       : mode->is_string() ? std::string_view(mode->get_ref<const std::string&>())
                                                           : "";
    const ee::ItemNameTest name_test(wanted != nullptr ? *wanted : kNoName, name_mode);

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
            if (!name_test.matches(*name))
                continue;
            if (row_complete(row, needs)) {
                if (matches(row, config))
                    return {Verdict::Match, label, &row};
                continue;
            }
            bool rejected = false;
            for (std::size_t g = 0; g < _FILTER_GROUPS.size() && !rejected; ++g) {
                if (!active[g])
                    continue;
                const auto& [p, p_needs] = partial(g);
                rejected = row_complete(row, p_needs) && !matches(row, p);
            }
            if (!rejected)
                return {};
        }
    }
    return {Verdict::NoMatch, {}, nullptr};
}

EquipmentVerdict equipment_verdict(const Json& payload, bool include_presets, const Json& cfg,
                                   const RowMatcher& matches)
{
    const EquipmentFind found = find_equipment_match(payload, include_presets, cfg, matches);
    if (found.verdict != Verdict::Match)
        return {found.verdict, std::nullopt};
    return {Verdict::Match, EquipmentMatch{std::string(found.source), *found.item}};
}

} // namespace kelvarn::core::search_payloads
