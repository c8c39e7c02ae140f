#pragma once
// Pieces shared by the engine's own files (and its benchmark): the looks of a payload before their
// records are written out, and matching on comparison keys.
//
// The scan matches every look of every candidate but writes records only for the few looks that
// match, so a look is first planned: its items, its beauty records and the keys of every record.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kelvarn/base/json.h"
#include "kelvarn/core/coordi_engine/coordi_engine.h"

namespace kelvarn::core::coordi_engine {

// "part:name" of one record, the slot standing in for an empty part and "?" for neither.
std::string outfit_piece(const Json& rec);

// The comparison form of a text with every blank removed.
std::string match_key(const Json& value);
// match_key of a text value.
std::string text_key(std::string_view text);
// The key of a cash item's name, or no value when the name is blank.
std::optional<std::string> name_key(const Json& name);

// The keys one record is found under, and whether it is a cash item.
struct RecordKeys
{
    // Most records have one key; it is kept apart so that they need no list.
    std::string first;
    std::vector<std::string> rest;
    std::size_t count = 0;
    bool cash = false;

    void add(std::string key)
    {
        if (count++ == 0)
            first = std::move(key);
        else
            rest.push_back(std::move(key));
    }
};
RecordKeys record_keys(const Json& rec);
// The keys of a list of wanted names, in order.
std::vector<std::string> wanted_keys(const Json& wanted_names);

// The record position given to each wanted key, in the keys' order, or no value. The records are
// `first` followed by `second`. Throws InputError(UNSUPPORTED_MATCH_MODE) for a mode other than
// "contains" and "exact" when there are keys.
std::optional<std::vector<std::size_t>> match_keys(const std::vector<RecordKeys>& first,
                                                   const std::vector<RecordKeys>& second,
                                                   const std::vector<std::string>& wanted_keys, std::string_view mode);

struct LookPlan
{
    const ConfigurationRow* row = nullptr;
    bool is_current = false;
    const Json* raw = nullptr; // a preset's payload list
    Json base;                 // a base look's own list
    bool uses_base = false;
    std::vector<RecordKeys> cash_keys; // of the named cash items; the look's beauty records follow them

    const Json& items() const { return uses_base ? base : *raw; }
};

// One hair, face or skin before it is written out as a record.
struct BeautyFacts
{
    std::string kind; // "hair", "face" or any other text for a skin
    std::string_view part;
    std::string raw;
    std::string coloured; // the colour, a blank and the raw name; empty when there is none
    bool freestyle = false;
    bool additional = false;
};
// No value for a missing or nameless beauty value; DataError for one that is neither text nor map.
std::optional<BeautyFacts> beauty_facts(const Json& obj, std::string_view kind, bool additional);
Json beauty_json(const BeautyFacts& facts);

struct OutfitPlan
{
    std::vector<BeautyFacts> beauty_primary;
    std::vector<BeautyFacts> beauty_additional;
    std::vector<RecordKeys> beauty_keys_primary;
    std::vector<RecordKeys> beauty_keys_additional;
    std::vector<LookPlan> looks;

    const std::vector<RecordKeys>& beauty_keys(const LookPlan& look) const
    {
        return look.row->group == "additional" ? beauty_keys_additional : beauty_keys_primary;
    }
};

// match_keys for one planned look.
std::optional<std::vector<std::size_t>> match_look(const OutfitPlan& plan, const LookPlan& look,
                                                   const std::vector<std::string>& wanted_keys, std::string_view mode);

// Every check of the payload happens here, so writing a planned look out cannot fail. `cash` and
// `beauty` must outlive the plan (presets are read in place).
OutfitPlan plan_outfit_configurations(const Json& cash, const Json& beauty, std::string_view job);
// The OutfitConfiguration of one planned look.
Json write_configuration(const OutfitPlan& plan, const LookPlan& look);

} // namespace kelvarn::core::coordi_engine
