// The item matcher of the equipment stage and the conditions that the option engine leaves to it.

#include "kelvarn/ui/character_finder_module/evaluation/equipment_conditions.h"

#include <array>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>

#include "kelvarn/base/errors.h"
#include "kelvarn/base/json.h"
#include "kelvarn/base/py.h"
#include "kelvarn/core/equipment_engine/matching.h"
#include "kelvarn/core/search_payloads/search_payloads.h"
#include "kelvarn/core/soul_catalog.h"
#include "kelvarn/ui/character_finder_module/evaluation/finder_values.h"
#include "kelvarn/ui/character_finder_module/evaluation/nested_search.h"
#include "kelvarn/ui/character_finder_module/evaluation/nested_search_internal.h"

namespace kelvarn::ui::character_finder_module {

namespace sp = core::search_payloads;
namespace souls = core::soul_catalog;

namespace {

const Json& null_json()
{
    static const Json kNull;
    return kNull;
}

const Json& empty_map()
{
    static const Json kMap = Json::object();
    return kMap;
}

// map.get(key): null when absent or when map is no map.
const Json& get(const Json& map, std::string_view key)
{
    if (!map.is_object())
        return null_json();
    const auto it = map.find(key);
    return it == map.end() ? null_json() : *it;
}

// A nested option map of the item; anything but a map reads as an empty one.
const Json& option_map(const Json& item, std::string_view key)
{
    const Json& value = get(item, key);
    return value.is_object() ? value : empty_map();
}

bool is_leaf(const Json& value)
{
    return !value.is_object() && !value.is_array();
}

// A soul field found by its aliases or, failing those, by the tokens of its key path.
struct SoulField
{
    AliasSet aliases;
    TokenTest tokens;
};

const SoulField& attack_field()
{
    static const SoulField field{AliasSet(SOUL_ATTACK_ALIASES), TokenTest(SOUL_ATTACK_TOKENS)};
    return field;
}

const SoulField& magic_field()
{
    static const SoulField field{AliasSet(SOUL_MAGIC_ALIASES), TokenTest(SOUL_MAGIC_TOKENS)};
    return field;
}

const SoulField& amplification_field()
{
    static const SoulField field{AliasSet(SOUL_AMPLIFICATION_ALIASES), TokenTest(SOUL_AMPLIFICATION_TOKENS)};
    return field;
}

const SoulField& activation_field()
{
    // The activation check names its own four tokens.
    static const SoulField field{AliasSet(SOUL_ACTIVATION_ALIASES),
                                 TokenTest({{"active", "activate", "activation", "활성"}})};
    return field;
}

// Whether a leaf under an alias, or else under a soul key path naming the field, passes `accept`.
// The two searches share one walk, as only their or-ed answer counts.
template <class Accept> bool soul_field_holds(const Json& item, const SoulField& field, const Accept& accept)
{
    NestedCursor walk(item, NestedCursor::Track::PathText);
    while (walk.next()) {
        if (!is_leaf(walk.value()))
            continue;
        const bool named =
            field.aliases.contains_form(walk.own_key_form()) || field.tokens.satisfied(walk.key_path_text());
        if (named && accept(walk.value()))
            return true;
    }
    return false;
}

} // namespace

// The configuration's extra conditions, read once so that each item costs only its own fields.
struct ExtraPlan
{
    struct Exact
    {
        const ExactField* field;
        WantedValue wanted;
    };
    struct Scroll
    {
        std::string name;
        WantedValue wanted;
    };
    struct Stat
    {
        const SoulField* field;
        WantedValue wanted;
    };

    std::string part; // _norm of "equipment_part"; empty for none
    std::vector<Exact> exact;
    bool scrolls_malformed = false; // set and no map: an error when reached
    std::vector<Scroll> scrolls;
    std::optional<WantedValue> exceptional;
    std::optional<std::string> soul_name; // its soul_key
    std::string soul_option;              // _norm of "soul_option"; empty for none
    std::vector<Stat> stats;
    std::optional<bool> activation;

    explicit ExtraPlan(const Json& cfg)
    {
        part = norm_text(_clean(get(cfg, "equipment_part")));
        for (const ExactField& field : exact_fields) {
            if (const std::string wanted = _clean(get(cfg, field.config_key)); !wanted.empty())
                exact.push_back({&field, WantedValue(wanted)});
        }
        if (const Json& conditions = get(cfg, "scroll_option_conditions"); py::truthy(conditions)) {
            scrolls_malformed = !conditions.is_object();
            for (auto it = conditions.begin(); !scrolls_malformed && it != conditions.end(); ++it) {
                // A wanted value that is no text counts by its cleaned text.
                if (const std::string wanted = _clean(*it); !wanted.empty())
                    scrolls.push_back({it.key(), WantedValue(wanted)});
            }
        }
        if (const std::string wanted = _clean(get(cfg, "exceptional_upgrade")); !wanted.empty())
            exceptional.emplace(wanted);
        if (const std::string wanted = _clean(get(cfg, "soul_name")); !wanted.empty())
            soul_name = souls::soul_key(souls::soul_name(wanted));
        soul_option = norm_text(_clean(get(cfg, "soul_option")));
        const std::array<std::pair<const char*, const SoulField*>, 3> soul_stats = {{
            {"soul_attack_power", &attack_field()},
            {"soul_magic_power", &magic_field()},
            {"soul_amplification", &amplification_field()},
        }};
        for (const auto& [key, field] : soul_stats) {
            if (const std::string wanted = _clean(get(cfg, key)); !wanted.empty())
                stats.push_back({field, WantedValue(wanted)});
        }
        const std::string state = _clean(get(cfg, "soul_activation"));
        if (!state.empty() && state != "미적용")
            activation = state == "활성"; // any other text, such as "비활성", wants inactive
    }
};

namespace {

bool extra_matches(const Json& item, const Json& cfg, const ExtraPlan& plan)
{
    // 1. Equipment part: the slot, or the part when the slot is empty.
    if (!plan.part.empty()) {
        const Json& slot = get(item, "item_equipment_slot");
        if (_norm(py::truthy(slot) ? slot : get(item, "item_equipment_part")) != plan.part)
            return false;
    }

    // 2. Fields compared value for value.
    for (const auto& [field, wanted] : plan.exact) {
        bool any = false;
        for (const std::string& key : field->item_keys)
            any = any || wanted.matches(get(item, key));
        if (!any)
            return false;
    }

    // 3. Scroll increases, by name.
    if (plan.scrolls_malformed)
        throw DataError("scroll_option_conditions is not a map");
    if (!plan.scrolls.empty()) {
        const Json& etc = option_map(item, "item_etc_option");
        for (const auto& [name, wanted] : plan.scrolls) {
            if (!wanted.matches(get(etc, name)))
                return false;
        }
    }

    // 4. Exceptional upgrade.
    if (plan.exceptional &&
        !plan.exceptional->matches(get(option_map(item, "item_exceptional_option"), "exceptional_upgrade")))
        return false;

    // 5. Soul name, without a trailing "적용".
    if (plan.soul_name && souls::soul_key(souls::soul_name(get(item, "soul_name"))) != *plan.soul_name)
        return false;

    // 6. Soul option line.
    if (!plan.soul_option.empty() && _norm(get(item, "soul_option")) != plan.soul_option)
        return false;

    // 7. Soul potential.
    if (!souls::soul_potential_matches(item, cfg))
        return false;

    // 8. Soul attack power, magic power and amplification.
    for (const auto& [field, wanted] : plan.stats) {
        if (!soul_field_holds(item, *field, [&wanted](const Json& v) { return wanted.matches(v); }))
            return false;
    }

    // 9. Soul activation: a value reading as neither state never matches.
    if (plan.activation) {
        const bool want = *plan.activation;
        if (!soul_field_holds(item, activation_field(), [want](const Json& v) { return _boolish(v) == want; }))
            return false;
    }
    return true;
}

} // namespace

const std::vector<ExactField> exact_fields = {{"cuttable_count", {"cuttable_count"}}};

Json base_cfg(const Json& cfg)
{
    // Built entry by entry: an initializer list would copy every value once more.
    Json base = Json::object();
    auto& entries = base.get_ref<Json::object_t&>();
    entries.reserve(11);
    auto put = [&](const char* key, const char* config_key, auto fallback) {
        const Json* value = cfg.is_object() ? json::find_member(cfg, config_key) : nullptr;
        if (value)
            entries.emplace_back(key, *value);
        else
            entries.emplace_back(key, Json(fallback));
    };
    const bool own_starforce = cfg.is_object() && cfg.contains("equipment_starforce");
    put("item_name", "item_name", "");
    put("item_name_mode", "item_name_mode", "이름 포함");
    put("starforce", own_starforce ? "equipment_starforce" : "starforce", "");
    put("potential_grade", "potential_grade", "미적용");
    put("potential_conditions", "potential_conditions", Json::array());
    put("potential_order", "potential_order", "순서까지 일치");
    put("additional_grade", "additional_grade", "미적용");
    put("additional_conditions", "additional_conditions", Json::array());
    put("additional_order", "additional_order", "순서까지 일치");
    put("flame_presence", "flame_presence", "미적용");
    put("flame_conditions", "flame_conditions", Json::array());
    return base;
}

EquipmentItemMatcher::EquipmentItemMatcher(const Json& cfg)
    : cfg_(&cfg), base_(base_cfg(cfg)), items_(base_), plan_(std::make_unique<ExtraPlan>(cfg))
{
}

EquipmentItemMatcher::~EquipmentItemMatcher() = default;

bool EquipmentItemMatcher::matches(const Json& item) const
{
    return items_.matches(item) && extra_matches(item, *cfg_, *plan_);
}

EquipmentMatchResult _equipment_matches(const Json& equip, const Json& cfg)
{
    if (!py::truthy(get(cfg, "use_equipment_filter")))
        return {true, Json(), ""};
    // The whole configuration is read once; a one-group configuration of the verdict gets its own reading.
    // The verdict asks again with each condition group's configuration, which it keeps in place for
    // the whole call: each one is read on first use and looked up by address after that.
    std::vector<std::unique_ptr<EquipmentItemMatcher>> readings;
    readings.push_back(std::make_unique<EquipmentItemMatcher>(cfg));
    const sp::RowMatcher matcher = [&](const Json& item, const Json& config) {
        const EquipmentItemMatcher* reading = nullptr;
        for (const auto& r : readings) {
            if (&r->config() == &config)
                reading = r.get();
        }
        if (reading == nullptr) {
            readings.push_back(std::make_unique<EquipmentItemMatcher>(config));
            reading = readings.back().get();
        }
        return reading->matches(item);
    };
    const sp::EquipmentFind found =
        sp::find_equipment_match(equip, py::truthy(get(cfg, "include_presets")), cfg, matcher);
    if (found.verdict == sp::Verdict::Match && found.item)
        return {true, *found.item, std::string(found.source)};
    return {false, Json(), ""};
}

bool _equipment_row_matches(const Json& item, const Json& cfg)
{
    return core::equipment_engine::item_matches(item, base_cfg(cfg)) && _equipment_extra_matches(item, cfg);
}

bool _equipment_extra_matches(const Json& item, const Json& cfg)
{
    return extra_matches(item, cfg, ExtraPlan(cfg));
}

bool _exact_line(const Json& actual, const Json& expected)
{
    const std::string wanted = _clean(expected);
    if (wanted.empty())
        return true;
    return _norm(actual) == norm_text(wanted);
}

} // namespace kelvarn::ui::character_finder_module
