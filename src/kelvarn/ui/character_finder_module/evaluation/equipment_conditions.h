#pragma once
// The equipment stage's item conditions: whether one item, worn now or kept in a preset, meets every
// item condition of a search configuration. Pure; any thread.

#include <memory>
#include <string>
#include <vector>

#include "kelvarn/base/json.h"
#include "kelvarn/core/equipment_engine/matching.h"

namespace kelvarn::ui::character_finder_module {

struct EquipmentMatchResult
{
    bool matched = false;
    Json item;          // the fitting item, null when there is none
    std::string source; // "현재 장비", "프리셋 1" to "프리셋 3", or ""
};

// A configuration key compared value for value with the item's values under its item keys.
struct ExactField
{
    std::string config_key;
    std::vector<std::string> item_keys;
};
extern const std::vector<ExactField> exact_fields;

// The whole payload: (true, null, "") when the equipment filter is off; otherwise the first fitting
// item of the current equipment, then (with "include_presets") presets 1 to 3.
EquipmentMatchResult _equipment_matches(const Json& equip, const Json& cfg);
// One item: name, star force, potentials and flames by item_matches, then _equipment_extra_matches.
bool _equipment_row_matches(const Json& item, const Json& cfg);
// The eleven keys handed to item_matches, with their defaults; "equipment_starforce", when present,
// stands for "starforce" even when blank.
Json base_cfg(const Json& cfg);
// Part, exact fields, scrolls, exceptional upgrade, soul name, option, potential, stats and activation.
bool _equipment_extra_matches(const Json& item, const Json& cfg);

struct ExtraPlan;

// _equipment_row_matches with cfg read once, for judging many items against one configuration:
// the same answers and the same errors at the same points. cfg must outlive the matcher, which
// stays where it was made. One thread at a time: the extra conditions remember what they read.
class EquipmentItemMatcher
{
public:
    explicit EquipmentItemMatcher(const Json& cfg);
    EquipmentItemMatcher(const EquipmentItemMatcher&) = delete;
    EquipmentItemMatcher& operator=(const EquipmentItemMatcher&) = delete;
    ~EquipmentItemMatcher();

    bool matches(const Json& item) const;
    const Json& config() const { return *cfg_; }

private:
    const Json* cfg_;
    Json base_; // base_cfg(cfg), which items_ reads
    core::equipment_engine::ItemMatcher items_;
    std::unique_ptr<const ExtraPlan> plan_;
};
// True for a blank expected line; otherwise whether both read alike by _norm.
bool _exact_line(const Json& actual, const Json& expected);

} // namespace kelvarn::ui::character_finder_module
