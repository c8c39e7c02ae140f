#pragma once
// Module kelvarn.core.combat_power: the stat vocabulary and fixed tables of the combat-power engine,
// the option text parser, the combat-power formulas and the reference weapon attack.
//
// Every table is constant-initialised (built at compile time), so any thread reads it without locks;
// every function is pure and keeps no state between calls.

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kelvarn/base/clock.h"
#include "kelvarn/base/decimal.h"
#include "kelvarn/base/json.h"
#include "kelvarn/core/combat_power/job_warnings.h"

namespace kelvarn::core::combat_power {

using D = Decimal;

// ---------------------------------------------------------------------------------------------
// Value map: stat field -> decimal, in insertion order (the order shows in ledgers and reports).
// The names of the 22 fields of STAT_LABELS point into that table, so copying a map costs little
// more than copying its decimals; any other name is kept in shared immutable storage.

class ValueMap
{
public:
    using Entry = std::pair<std::string_view, Decimal>;

    ValueMap() = default;
    ValueMap(std::initializer_list<Entry> entries);

    std::size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }
    bool contains(std::string_view field) const { return find(field) != nullptr; }
    const Decimal* find(std::string_view field) const;
    Decimal* find(std::string_view field);
    // values[field]: a field the map does not hold is a DataError naming it, never an implicit 0.
    const Decimal& at(std::string_view field) const;
    Decimal& at(std::string_view field);
    // at(field), looking at position `hint` first: maps built alike (zero(), parse_options) hold the
    // same fields, named by the same table storage, at the same positions.
    Decimal& at(std::string_view field, std::size_t hint)
    {
        if (hint < entries_.size() && entries_[hint].first.data() == field.data() &&
            entries_[hint].first.size() == field.size())
            return entries_[hint].second;
        return at(field);
    }
    // values[field] = value: replaces in place, or appends the field at the end.
    void set(std::string_view field, const Decimal& value);
    void reserve(std::size_t n) { entries_.reserve(n); }

    std::vector<Entry>::const_iterator begin() const { return entries_.begin(); }
    std::vector<Entry>::const_iterator end() const { return entries_.end(); }

    // {field: str(value)} in map order (the report's "inputs", a ledger row's "values").
    Json to_json() const;

    // Dict equality: the same fields with numerically equal values, in any order.
    friend bool operator==(const ValueMap& a, const ValueMap& b);

private:
    std::vector<Entry> entries_;
    std::vector<std::shared_ptr<const std::string>> names_; // the names outside STAT_LABELS
};

// ---------------------------------------------------------------------------------------------
// Constant table shapes.

// An ordered list of names with membership (tuples and sets of the vocabulary).
class Names
{
public:
    constexpr Names(std::span<const std::string_view> names) : names_(names) {}
    constexpr std::size_t size() const { return names_.size(); }
    constexpr std::string_view operator[](std::size_t i) const { return names_[i]; }
    constexpr auto begin() const { return names_.begin(); }
    constexpr auto end() const { return names_.end(); }
    constexpr bool contains(std::string_view name) const
    {
        for (std::string_view n : names_)
            if (n == name)
                return true;
        return false;
    }

private:
    std::span<const std::string_view> names_;
};

template <typename V> struct Row
{
    std::string_view key;
    V value;
};

// An ordered map keyed by exact text; find() gives no value for a key it does not hold.
template <typename V> class Table
{
public:
    constexpr Table(std::span<const Row<V>> rows) : rows_(rows) {}
    constexpr std::size_t size() const { return rows_.size(); }
    constexpr auto begin() const { return rows_.begin(); }
    constexpr auto end() const { return rows_.end(); }
    constexpr const V* find(std::string_view key) const
    {
        for (const Row<V>& row : rows_)
            if (row.key == key)
                return &row.value;
        return nullptr;
    }
    constexpr bool contains(std::string_view key) const { return find(key) != nullptr; }

private:
    std::span<const Row<V>> rows_;
};

// A moment: an instant (the dated rules are written in Korea time, compared as instants).
using Moment = clock::UtcTime;

// Start included, end excluded.
struct Window
{
    Moment start;
    Moment end;
    constexpr bool contains(Moment t) const { return start <= t && t < end; }
};

struct Ammunition
{
    std::string_view name;
    int attack; // the default ammunition attack
};

// ---------------------------------------------------------------------------------------------
// Stat vocabulary.

extern const Names STATS;                            // "STR", "DEX", "INT", "LUK"
extern const Names FIELDS;                           // the 15 fields of every value map
extern const Table<std::string_view> STAT_LABELS;    // 22 fields -> Korean label
extern const Table<std::string_view> STAT_ALIASES;   // Korean stat word -> stat
extern const Table<std::string_view> JOB_MAIN_STATS; // 46 jobs -> main stat; not Xenon or Demon Avenger
extern const Names XENON_STATS;                      // "STR", "DEX", "LUK"
extern const Names TWO_SUBSTAT_JOBS;                 // LUK jobs that also count STR as a second sub stat

// Ammunition of the projectile jobs, which the Open API does not return.
extern const Table<Ammunition> AMMUNITION;
extern const Table<std::string_view> AMMUNITION_NAMES;       // AMMUNITION's names, then "와일드헌터"
extern const Table<std::span<const int>> AMMUNITION_OPTIONS; // first = default; 0 = no projectile

// Dated rules.
extern const Moment XENON_PATCH;
extern const Moment ANGELIC_CASH_PATCH;
extern const Moment CHALLENGER_SET_START;
extern const Moment CHALLENGER_SET_END;
extern const Names DESCRIPTION_CRIT_ITEMS;
extern const Table<int> FIXED_ITEM_CRIT; // whole percentage points; Decimal(value) is the amount
extern const Names ACTIVE_COMBAT_EVENT_SKILLS;
extern const Table<Window> HISTORICAL_COMBAT_EVENT_WINDOWS;
extern const Table<std::string_view> ENDED_COMBAT_EVENT_SKILLS; // ISO 8601 text of the last moment

// Endpoints of a payload set.
extern const Names ENDPOINTS; // the 15 source endpoints
extern const std::string_view ANDROID_ENDPOINT;
extern const Names LIVE_ENDPOINTS;                 // ENDPOINTS, then ANDROID_ENDPOINT
extern const Table<std::string_view> SOURCE_NAMES; // endpoint -> Korean source name (15)

// The publications that the audit's adjustments and job rules cite. Their web addresses are not
// known to this program, so each reference is a Korean text naming the publication, never a link.
enum class Reference
{
    AngelicCashSlots,   // cash slot rule of Angelic Buster
    ChallengerSet,      // the 2026 item-burning event's challenger set
    FixedItemCrit,      // critical damage of 용연도 items
    MechanicalHeart,    // heart without an android
    ZeroAstraSecondary, // Zero's secondary replaced by the Astra Hourglass
    ZeroAstraBaseBoss,  // Astra Hourglass base boss damage
    XenonLegacyTrial,   // the 2.975 coefficient trial
    XenonRule,          // first notice of the Xenon rule
    SpecialJobPatch,    // second Xenon notice, also the Demon Avenger rule
    ConversionTable,    // Demon Avenger conversion star force table
};
struct ReferenceSource
{
    Reference reference;
    std::string_view text;
};
extern const std::array<ReferenceSource, 10> REFERENCE_SOURCES; // in the order of Reference
std::string_view reference_source(Reference reference);
extern const std::string_view ANGELIC_CASH_SOURCE;
extern const std::string_view CHALLENGER_SET_SOURCE;
extern const std::string_view FIXED_ITEM_CRIT_SOURCE;

// A new value map: the FIELDS, then "HP" and "HPPer" when include_hp, each the integral decimal 0.
ValueMap zero(bool include_hp = false);

// ---------------------------------------------------------------------------------------------
// Option text parser.

// Sums the options of one Korean option text into a new zero(include_hp) map. A null text is the
// empty text; any other non-text value is read in its text form.
ValueMap parse_options(std::string_view text, bool include_hp = false);
ValueMap parse_options(const std::string& text, bool include_hp = false);
ValueMap parse_options(const char* text, bool include_hp = false); // nullptr: absent
ValueMap parse_options(const Json& text, bool include_hp = false);

// The winter power-up effect: a subset of "boss", "atk", "magic", in that order, each non-zero.
// An absent effect, or one that is not text, gives an empty map.
ValueMap _winter_powerup(const Json& effect);

// ---------------------------------------------------------------------------------------------
// Formulas.

// Toward negative infinity, exact; a value outside 64 bits (or not finite) is a DataError.
std::int64_t floor(const Decimal& value);

// The general combat power. extra_sub: empty means none. A field the map lacks is a DataError.
std::int64_t combat_formula(const ValueMap& values, std::string_view main, std::string_view sub,
                            const Decimal& final_multiplier, bool magic = false, std::string_view extra_sub = {});
// The unfloored product P of combat_formula (combat_formula = floor of it).
Decimal combat_product(const ValueMap& values, std::string_view main, std::string_view sub,
                       const Decimal& final_multiplier, bool magic = false, std::string_view extra_sub = {});

struct XenonResult
{
    std::optional<std::int64_t> combat_power; // no value for a negative base or a coefficient <= 0
    Json rule;                                // the ten-key rule map
};
XenonResult xenon_formula(const ValueMap& values, const Decimal& final_multiplier, const Decimal& conversion);

// Conversion star force HP of the Demon Avenger for a total star count (cut toward zero, 0..550).
std::int64_t demon_avenger_conversion(const Decimal& stars);

// ---------------------------------------------------------------------------------------------
// Reference weapon attack.

// (base, flame, scroll, star force) attack of a weapon, read with one attack field.
using OptionParts = std::array<std::int64_t, 4>;

// The reference attack of an equipped weapon item, or no value when no rule covers it. A present
// figure that is not a number is a DataError.
std::optional<Decimal> reference_weapon_attack(const Json& weapon, bool magic = false);

// The star-force attack of a weapon, or no value outside the rule.
std::optional<std::int64_t> _checked_weapon_starforce(std::int64_t base, std::int64_t scroll, std::int64_t stars,
                                                      std::int64_t level);
std::optional<Decimal> _desperado_reference_attack(const Json& weapon, const OptionParts& parts,
                                                   std::string_view stars);
std::optional<Decimal> _energy_reference_attack(const Json& weapon, const OptionParts& parts, std::string_view stars);

// ---------------------------------------------------------------------------------------------
// Current-state audit.

// The combat audit report (43 keys, "schema_version" 2) of one payload set: endpoint key -> payload.
// fetched_at, when non-empty, becomes the report's "fetched_at" (else the current UTC time);
// ammunition_attack, when not null, is the projectile attack the user chose for a job whose
// ammunition the API does not report. Missing data is reported in the report. A refused
// ammunition choice is an InputError; a set that is not a map, or a field of the wrong kind, a
// DataError.
Json audit_current(const Json& data, const std::optional<std::string>& fetched_at = std::nullopt,
                   const Json& ammunition_attack = Json());

// Preset numbers of the payloads: int(value) when it lies in 1..maximum; no value for anything else
// (null, "2.0", "", a map, a list, 0).
std::optional<std::int64_t> preset_number(const Json& value, std::int64_t maximum = 3);
// An element of the union-state preset list describes preset i: its "preset_no" reads as the text of
// i and its "union_state_stat" is a list. An element that is not a map describes none.
bool union_preset_matches(const Json& union_state_presets, std::int64_t i);
// The "preset_no" of each union-state preset row of the union raider payload that is a map, all decimal
// digits, in 1..10, with a "union_state_stat" list; in row order, repeats kept.
std::vector<std::int64_t> union_state_presets_available(const Json& union_raider);
// The union presets (1..10 when the payload has "union_state_stat_preset", else 1..5) that neither a
// "union_raider_preset_<i>" map nor a matching union-state row describes; ascending.
std::vector<std::int64_t> unavailable_union_presets(const Json& union_raider);

// ---------------------------------------------------------------------------------------------
// Preset combination and ammunition re-runs. Both read the caller's payload set and report and
// never change them: a re-run lays copies of the swapped payloads over the caller's set.

// The item names that may differ between equipment presets without changing the set effects.
extern const Names NON_SET_RINGS;

// The names of the items (text form; a missing or empty name is ""), without NON_SET_RINGS, sorted:
// two lists hold the same set pieces exactly when their signatures are equal. `items` is a list of
// maps (an item that is no map, or a value that is no list, is a DataError).
std::vector<std::string> set_signature(const Json& items);

// The title to wear with equipment preset `number` of the item-equipment payload: its title map,
// an empty map for "no title", or no value when the payload does not tell.
std::optional<Json> preset_title(const Json& equipment, std::int64_t number);

// One estimate report per other combination of the equipment, hyper-stat and ability presets of
// `data` (equipment varying slowest, ability fastest; the worn combination left out), each a full
// audit report with "active_presets" of that combination, "api_combat_power" null,
// "current_api_combat_power", "status" "preview" (or "unavailable" with one reason in "missing")
// and "scope". An empty list when the baseline's job warning excludes the character. `baseline` is
// the audit report of `data`; a required key it lacks, or an audit error, is thrown, never a
// partial list.
Json audit_preset_combinations(const Json& data, const Json& baseline);

// One audit report per ammunition choice of the baseline's job (AMMUNITION_OPTIONS order; the
// default one audited without an explicit attack), each with the baseline's "snapshot_changed" and
// its own "preset_reports". An empty list, and no audit, for a job without choices.
Json audit_ammunition_choices(const Json& data, const Json& baseline);

} // namespace kelvarn::core::combat_power

// Last, since it builds on the types above.
#include "kelvarn/core/combat_power/option_dating.h"
