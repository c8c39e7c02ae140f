// Equipment payload completeness, the soul-field walk and the equipment verdict of a search.

#include "kelvarn/core/search_payloads.h"

#include <algorithm>
#include <array>
#include <set>
#include <utility>

#include "kelvarn/base/py.h"
#include "kelvarn/core/equipment_engine/matching.h"
#include "kelvarn/core/equipment_engine/options.h"

namespace kelvarn::core::search_payloads {

namespace ee = equipment_engine;

namespace {

// Null stands for both a non-map and a missing key, so callers need no type test first. A key
// holding JSON null still gives a pointer, to that null value. The pointer leads into the map and
// lasts only as long as its entry.
const Json* member(const Json& map, std::string_view name)
{
    if (!map.is_object())
        return nullptr;
    const auto it = map.find(name);
    return it == map.end() ? nullptr : &*it;
}

bool is_text(const Json* value, std::string_view text)
{
    // The string test must precede get_ref, which demands a string; a number or list is simply
    // unequal.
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

// Unlike a grade, null and "" state no condition here. Other values do, even 0, false or an empty
// list.
bool soul_active(const Json* value)
{
    return value != nullptr && !value->is_null() && !is_text(value, "") && !is_text(value, "미적용");
}

// The empty condition values of the verdict's groups: absent, null, "", "미적용", [] and {}.
bool condition_empty(const Json* value)
{
    if (value == nullptr || value->is_null() || is_text(value, "") || is_text(value, "미적용"))
        return true;
    // Numbers and booleans are not empty, so 0 or false still makes its group active.
    return (value->is_array() || value->is_object()) && value->empty();
}

// The static map outlives every caller, so a reference bound to it in place of a non-map cfg stays
// valid.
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
        // The ranges are tab to carriage return and the four separators 0x1c to 0x1f, which Python
        // also counts as white space. The marker 0xFF cannot clash with a kept form, as those stay
        // below 128.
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
    // The sets follow the order of soul_fields, so one index serves both tables. row_complete
    // relies on this.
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

// One depth-first search through a row. The path is a single buffer that each level extends and
// cuts back, and the references must outlive the walk.
struct SoulWalk
{
    const std::set<std::string, std::less<>>& aliases;
    const std::vector<std::vector<std::string>>& tokens;
    std::string path; // the key forms of the keys from the row down, run together

    // The name is the last key's form alone, while the tokens may be spread over several levels of
    // the path. With no token groups, "soul" anywhere in the path is enough.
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

    // Only keys with a scalar or null value are tested, so {"soul_mad": null} counts as holding
    // the field, but {"soul_mad": []} does not: a container merely passes its key on to what lies
    // below.
    bool visit(const Json& value)
    {
        if (value.is_object()) {
            for (auto it = value.begin(); it != value.end(); ++it) {
                const std::size_t mark = path.size();
                append_soul_key_form(path, it.key());
                const bool container = it->is_object() || it->is_array();
                // The view is taken after the append, which may move the buffer, and is used
                // before the path changes again.
                if (container ? visit(*it) : names_field(std::string_view(path).substr(mark)))
                    return true;
                // Without this cut the next sibling would inherit this key's text and could
                // satisfy tokens it does not contain. A hit returns without it, since the walk
                // then ends.
                path.resize(mark);
            }
            return false;
        }
        // Elements add nothing to the path, so maps in a list are judged under the list's own key.
        // Scalar elements have no key and never match.
        if (value.is_array()) {
            for (const Json& element : value) {
                if (visit(element))
                    return true;
            }
        }
        return false;
    }
};

// The aliases must already be in soul key form, as they are compared with folded keys unchanged.
bool has_soul_field(const Json& row, const std::set<std::string, std::less<>>& aliases,
                    const std::vector<std::vector<std::string>>& tokens)
{
    SoulWalk walk{aliases, tokens, {}};
    return walk.visit(row);
}

// What the active equipment conditions of one configuration ask of every row, read once per
// configuration rather than once per row.
struct RowNeeds
{
    // Keys that must be present in the row; a null value satisfies this list, though later checks
    // may refuse it.
    std::vector<std::string> required;
    bool flame = false;
    bool etc = false;
    bool slot = false;
    bool exceptional = false;
    // Points into the configuration given to row_needs, which must therefore outlive this struct.
    const Json* scroll = nullptr; // the scroll conditions when set
    std::vector<std::size_t> soul; // indexes into soul_fields of the active soul conditions
};

// Translates conditions into row keys without looking at any row, so one result serves a whole
// payload.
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
        // A grade key set to null passes this test too: a null "potential_grade" asks for
        // potential_option_grade and potential_option_1 to potential_option_3.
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
    // Not a required key, because either of two row keys will do; row_complete tests the pair.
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
    return needs;
}

// equipment_complete of one row, as for the payload {"item_equipment": [row]}.
bool row_complete(const Json& row, const RowNeeds& needs)
{
    if (!row.is_object() || !is_set(member(row, "item_name")))
        return false;
    if (needs.slot && !row.contains("item_equipment_slot") && !row.contains("item_equipment_part"))
        return false;
    // Only a map lacking the inner key fails here. An absent option is refused by the required
    // keys below, while a null one passes both checks.
    if (needs.exceptional) {
        const Json* exceptional = member(row, "item_exceptional_option");
        if (exceptional != nullptr && exceptional->is_object() && !exceptional->contains("exceptional_upgrade"))
            return false;
    }
    for (std::size_t i : needs.soul) {
        if (!has_soul_field(row, soul_field_alias_forms()[i], soul_fields[i].tokens))
            return false;
    }
    // This must run before the at() calls below, which throw on a missing key.
    for (const std::string& key : needs.required) {
        if (!row.contains(key))
            return false;
    }
    if ((needs.flame && !row.at("item_add_option").is_object()) || (needs.etc && !row.at("item_etc_option").is_object()))
        return false;
    if (needs.scroll != nullptr && needs.scroll->is_object()) {
        const Json& gains = row.at("item_etc_option");
        // An entry whose text is blank after stripping asks for nothing: with {"a": " ", "b": "3"}
        // only "b" must be a key of item_etc_option. A scroll value that is not a map skips this
        // loop.
        for (auto it = needs.scroll->begin(); it != needs.scroll->end(); ++it) {
            if (!py::strip(py::str(*it)).empty() && !gains.contains(it.key()))
                return false;
        }
    }
    // Applies whatever the conditions are: each of these options may be absent or null, but any
    // other value must be a map.
    for (const char* key : {"item_add_option", "item_etc_option", "item_exceptional_option"}) {
        const Json* value = member(row, key);
        if (value != nullptr && !value->is_null() && !value->is_object())
            return false;
    }
    return true;
}

// Makes a configuration that states none of the group conditions. Keys outside _FILTER_GROUPS
// survive, so the matcher still sees them.
Json base_config(const Json& cfg)
{
    Json base = cfg;
    for (const auto& group : _FILTER_GROUPS) {
        for (const std::string& key : group)
            base.erase(key);
    }
    // These neutral values make row_needs ask for nothing. The partial configurations then
    // overwrite those of one group.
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

// Works in place at the end of out and leaves the earlier content alone. The text must not be a
// view into out, because the resize may move its buffer.
void append_soul_key_form(std::string& out, std::string_view text)
{
    const std::size_t start = out.size();
    out.resize(start + text.size());
    char* end = out.data() + start;
    for (const char c : text) {
        const auto b = static_cast<unsigned char>(c);
        // One such byte discards what was written so far and redoes the whole text from decoded
        // characters, since folding can change the length ("ß" becomes "ss"). "Soul_공격" gives
        // "soul공격".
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
        // The byte is always written, but the end moves only past a kept one, so the next write
        // covers a dropped one. "A_b" writes "a", then the marker, then "b" over the marker,
        // leaving "ab".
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

// Folds the aliases on every call but takes the tokens as given, so those must already be
// lower-case without blanks or "_".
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
        // A missing list fails even for a preset; null is allowed only after the first list. An
        // empty list passes, having no row to fail.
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

// Scans in list order and stops at the first answer: a match in the current equipment is returned
// before any preset is looked at, and an undecidable row gives "unknown" even if a later one would
// match.
EquipmentVerdict equipment_verdict(const Json& payload, bool include_presets, const Json& cfg,
                                   const RowMatcher& matches)
{
    if (!payload.is_object())
        return {};
    const Json& config = cfg.is_object() ? cfg : empty_map();
    const Json base = base_config(config);
    // Each group's partial configuration depends on cfg alone: built once, on first need.
    std::vector<std::optional<std::pair<Json, RowNeeds>>> partials(_FILTER_GROUPS.size());
    // The returned reference stays valid because partials has its full size from the start and a
    // filled slot is not replaced.
    auto partial = [&](std::size_t g) -> const std::pair<Json, RowNeeds>& {
        if (!partials[g]) {
            Json p = base;
            for (const std::string& key : _FILTER_GROUPS[g]) {
                if (const Json* value = member(config, key))
                    p[key] = *value;
            }
            // The scroll pointer in needs leads into p, so the move on the next line must hand
            // over p's contents; storing a copy would leave the pointer behind in the local p.
            RowNeeds needs = row_needs(p);
            partials[g].emplace(std::move(p), std::move(needs));
        }
        return *partials[g];
    };
    const RowNeeds needs = row_needs(config);
    std::vector<char> active(_FILTER_GROUPS.size());
    for (std::size_t g = 0; g < _FILTER_GROUPS.size(); ++g)
        active[g] = group_active(config, _FILTER_GROUPS[g]);

    const Json* wanted = member(config, "item_name");
    const Json* mode = member(config, "item_name_mode");
    const Json wanted_name = wanted != nullptr ? *wanted : Json("");
    // An absent mode means "이름 포함", but one that is present and not a string becomes "".
    const std::string name_mode = mode == nullptr ? "이름 포함" : mode->is_string() ? mode->get<std::string>() : "";

    const std::size_t sources = include_presets ? ee::EQUIP_LIST_KEYS.size() : 1;
    for (std::size_t i = 0; i < sources; ++i) {
        const auto& [label, key] = ee::EQUIP_LIST_KEYS[i];
        const Json* rows = member(payload, key);
        if (rows == nullptr)
            return {};
        // A null first list is not skipped; it fails the array test below and ends in "unknown".
        if (rows->is_null() && i > 0)
            continue;
        if (!rows->is_array())
            return {};
        for (const Json& row : *rows) {
            const Json* name = member(row, "item_name");
            // Without a name the name test cannot be judged, so the row can be neither accepted
            // nor passed over.
            if (name == nullptr || !py::truthy(*name))
                return {};
            // This precedes the completeness test, so missing data in an item of another name does
            // not spoil the verdict.
            if (!ee::item_name_match(*name, wanted_name, name_mode))
                continue;
            if (row_complete(row, needs)) {
                if (matches(row, config))
                    return {Verdict::Match, EquipmentMatch{label, row}};
                continue;
            }
            // Failing one condition is enough to rule an item out, whatever else is missing. Say
            // starforce and potential grade are both asked for and the row lacks
            // potential_option_1: if its starforce alone is rejected, the scan goes on; if it
            // passes, the potential group is incomplete too and the answer is "unknown". With no
            // active group nothing can reject the row.
            bool rejected = false;
            for (std::size_t g = 0; g < _FILTER_GROUPS.size() && !rejected; ++g) {
                if (!active[g])
                    continue;
                const auto& [p, p_needs] = partial(g);
                // Completeness is tested first, so the matcher only gets rows holding the data
                // this partial configuration needs.
                rejected = row_complete(row, p_needs) && !matches(row, p);
            }
            if (!rejected)
                return {};
        }
    }
    // Reached when each row was ruled out by name, by the full match or by one group, and also
    // when the lists are empty.
    return {Verdict::NoMatch, std::nullopt};
}

} // namespace kelvarn::core::search_payloads
