#pragma once
// The stages of the current-state audit (internal to the module): the payload view they read, the
// working state they share, the booking operations and the selection expressions of the walk.
//
// One audit call builds one AuditState with audit_inputs() and hands it to each later stage in turn;
// nothing of it outlives the call, so concurrent audits share only the constant tables.

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "kelvarn/base/decimal.h"
#include "kelvarn/base/json.h"
#include "kelvarn/core/combat_power/combat_power.h"
#include "kelvarn/core/combat_power/option_dating.h"

namespace kelvarn::core::combat_power {

// ---------------------------------------------------------------------------------------------
// Payload view: endpoint key -> payload, read-only. A re-run lays changed payloads over the
// caller's set without copying the rest.

class PayloadView
{
public:
    // Refers to `data`, which must outlive the view and every state built from it. A set that is
    // not a map is a DataError.
    explicit PayloadView(const Json& data);

    // The same set with `key` holding `payload` instead (shared, never copied); nullptr leaves the
    // key out of the set.
    PayloadView with(std::string key, std::shared_ptr<const Json> payload) const;

    bool contains(std::string_view key) const { return entry(key) != nullptr; }
    // The raw entry under the key, of any JSON type; nullptr when the key is absent.
    const Json* entry(std::string_view key) const;
    // A map whose "fetch_error_type" holds a non-empty value.
    bool failed(std::string_view key) const;
    // The entry when usable (a map, not failed), else nullptr.
    const Json* usable(std::string_view key) const;
    // The usable entry, or an empty map: the payload as the sources read it.
    const Json& payload(std::string_view key) const;
    // The whole set as one map, for the operations that read several payloads themselves: the
    // caller's map when nothing is laid over it, else `scratch` filled with the combined set.
    const Json& whole(Json& scratch) const;

private:
    const Json* base_;
    std::vector<std::pair<std::string, std::shared_ptr<const Json>>> overlay_;
};

// ---------------------------------------------------------------------------------------------
// Working state of one audit call. Item pointers point into the payloads of `data`.

struct AuditState
{
    explicit AuditState(PayloadView view) : data(std::move(view)) {}

    PayloadView data;

    std::string stamp;                            // becomes the report's "fetched_at"
    std::string option_stamp;                     // the basic "date", else stamp
    Moment observed_at;                           // the instant expiry and dated rules are judged at
    std::chrono::microseconds observed_offset{0}; // UTC offset as written; 0 for UTC or none
    std::string job;
    bool da = false; // Demon Avenger: HP is the main stat

    ValueMap values; // zero(da), then STRAbs..LUKAbs (and HPAbs for da)
    Json ledger = Json::array();
    std::vector<std::string> missing;
    std::vector<std::string> assumptions;
    Json source_adjustments = Json::array(); // {"source", "api_option", "reason", "reference"}
    Json expired_equipment = Json::array();  // {"name", "slot", "date_expire"}
    std::vector<std::string> source_consistency_warnings;
    SourceDatingResult source_date_evidence;
    SourceDatingResult xenon_dates; // null unless the job is Xenon

    Json stat = Json::object(); // "final_stat": text stat_name -> stat_value as given
    std::optional<std::int64_t> api_value;
    std::optional<int> ammunition_attack; // the accepted choice, as the listed whole number

    std::optional<std::string_view> main;
    std::vector<std::string_view> main_stats;
    std::string_view sub;
    std::optional<std::string_view> extra_sub;
    bool magic = false;

    const Json* equipment = nullptr; // the item-equipment payload, or an empty map
    std::int64_t level = 0;
    std::vector<const Json*> items;       // the worn items counted, each a map
    std::vector<const Json*> heart_items; // items in the slot "기계 심장"
    std::optional<bool> heart_active;
    bool zero_astra = false;

    const Json* weapon = nullptr; // the payload's own "무기" row
    Decimal multiplier{1};

    // Character-wide sources. Payload pointers point into `data` (or at a shared empty map).
    std::vector<std::string> set_skills;   // skill names the set effects make usable, first occurrence kept
    const Json* title = nullptr;           // the item-equipment "title" object, or an empty map
    ValueMap title_values;                 // its parsed options, or empty
    std::optional<bool> champion_eligible; // no value when the champion payload does not say
    const Json* union_raider = nullptr;    // the "user/union-raider" payload, or an empty map
    const Json* hyper = nullptr;           // the "character/hyper-stat" payload, or an empty map

    // Cash, other-stat, pet and skill sources.
    std::vector<const Json*> skills;                                  // skill maps with a non-empty "skill_name"
    std::vector<std::pair<std::string, ValueMap>> expired_skill_effects; // ended events the API still reports

    // Job formula.
    std::optional<std::int64_t> calculated;
    Json job_rule;              // null, the Xenon rule map or the Demon Avenger components
    Json xenon_legacy_estimate; // null or the legacy estimate record

    // The audit's option reader: parse_options with HP fields exactly for the Demon Avenger. The same
    // texts recur across items, sets and union rows, so each distinct text is parsed once per audit;
    // the result stays valid for the state's lifetime. The memo makes even these const reads unsafe
    // to share between threads, like the rest of a state that belongs to one call.
    const ValueMap& parse(const Json& text) const;
    const ValueMap& parse(std::string_view text) const;
    const ValueMap& parse(const std::string& text) const { return parse(std::string_view(text)); }

    // Books one source: every amount goes into `values` (stat amounts, and HP for da, into the
    // "Abs" field when absolute), and one ledger row lists the non-zero ones as decimal text. A
    // field that `values` lacks, or an amount that is no decimal, is a DataError.
    void add(std::string_view source, const ValueMap& changes, bool absolute = false);
    // Amounts given as integers or decimal texts.
    void add(std::string_view source, const Json& changes, bool absolute = false);

private:
    struct TextHash
    {
        using is_transparent = void;
        std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>()(text); }
    };

    // `position` is the amount's place in its map, a hint to the field's place in `values`.
    void book(std::string_view key, const Decimal& amount, bool absolute, Json& applied, std::size_t position);
    void push_row(std::string_view source, Json&& applied);

    mutable std::unordered_map<std::string, ValueMap, TextHash, std::equal_to<>> parsed_; // parse() memo
    mutable bool parsed_da_ = false; // the `da` the memo was filled under
};

// ---------------------------------------------------------------------------------------------
// The dating reads of option_dating.h over a payload view: the same results as the Json forms over
// the combined set, without building it.

SourceDatingResult _option_source_dates(const PayloadView& data, Moment observed_at, bool include_hp = false);
SourceDatingResult _xenon_source_dates(const PayloadView& data, Moment observed_at);
std::optional<bool> _champion_eligible(const PayloadView& data);

// ---------------------------------------------------------------------------------------------
// Stages, in call order.

// Inputs, job rule and working state: the stamp, observation time, job, value map, dating evidence,
// API combat power, ammunition check (InputError when refused), stat rule, missing payloads and AP
// entries, and the worn item list after the heart, job equipment and Astra rules.
AuditState audit_inputs(const PayloadView& data, const std::optional<std::string>& fetched_at = std::nullopt,
                        const Json& ammunition_attack = Json());

// Equipment and weapon: the item walk, then ammunition, soul, reference attack and multiplier.
void audit_equipment(AuditState& state);

// The missing weapon, the Ruin Force Shield, then AP, sets, title, artifact, champion, union
// placement and raiders, hyper stats, abilities, symbols and HEXA stat cores.
void audit_character_sources(AuditState& state);

// Cash items, other stats, pet equipment and skills, and the ended event effects.
void audit_other_sources(AuditState& state);

// The job formula: Xenon, Demon Avenger components, or the general formula.
void audit_job_formula(AuditState& state);

// The verdict and the report of the finished walk.
Json audit_report(AuditState& state);

// audit_current over a payload view: every stage in order. A re-run lays its changed payloads over the
// caller's set with PayloadView::with() instead of copying the set.
Json audit_current(const PayloadView& data, const std::optional<std::string>& fetched_at = std::nullopt,
                   const Json& ammunition_attack = Json());

// ---------------------------------------------------------------------------------------------
// Selection expressions of the walk, each giving the combined result the audit uses. Rows are maps.

std::string heart_item_names(std::span<const Json* const> heart_items); // joined with ", "
// The entries of Evan's or Mechanic's job equipment list whose slot no worn item fills; the slots
// are taken once, so two entries of one free slot both count. An entry that is no map is a DataError.
std::vector<const Json*> unworn_job_equipment(const Json& job_equipment, std::span<const Json* const> worn);
bool wears_astra_hourglass(std::span<const Json* const> items);
std::string replaced_item_names(std::span<const Json* const> replaced); // joined with ", "
// The first row of the payload's own "item_equipment" in the slot "무기", or nullptr.
const Json* equipped_weapon(const Json& equipment);
// Every amount other than "atk" and "magic" is zero.
bool other_amounts_zero(const ValueMap& changes);
// An expired item named "도전자의 ...". A row that is no map is a DataError.
bool challenger_item_expired(const Json& expired_equipment);
// The sum of "symbol_<stat>" over the rows of every list under a key beginning with "symbol".
Decimal symbol_stat_amounts(const Json& symbols, std::string_view symbol_stat);
// The largest value of `field` among the parsed blessings; 0 when there are none.
Decimal blessing_field_values(std::span<const ValueMap> blessings, std::string_view field);
bool conversion_skill_matches(std::span<const Json* const> skills);
// The star force of the items not enhanced by a star-force scroll.
Decimal counted_starforce(std::span<const Json* const> items);
// Every Xenon symbol row is "pre_patch"; true when there are none. A row without "state" is a DataError.
bool pre_patch_states(const Json& symbol_rows);

// ---------------------------------------------------------------------------------------------
// Strict reading of the audit: a value of the wrong kind is a DataError naming the field.

namespace audit_reading {

const Json& field(const Json& map, std::string_view key);          // null when missing; `map` is a map
std::string text_or(const Json& value, std::string_view fallback); // text form, or fallback when empty
const Json& map_of(const Json& value, std::string_view name);      // empty -> {}, a map, else DataError
const Json& list_of(const Json& value, std::string_view name);     // empty -> [], a list, else DataError
// An exact decimal of an integer, a finite float or a decimal text; anything else is a DataError.
Decimal amount(const Json& value, std::string_view name);
// A figure: absent or empty reads as 0, else amount().
Decimal figure(const Json& value, std::string_view name);
// int(value): an integer, a float cut toward zero, or the text of a whole number; else a DataError.
std::int64_t whole_number(const Json& value, std::string_view name);
// value += amount, skipping the additions that leave value as it is digit for digit (most option
// fields are zero). `value` must be a context-rounded sum or an exact zero, as every accumulated
// field is: value + 0 is then value itself when the zero's exponent is no finer and it does not
// turn a negative zero positive.
inline void accumulate(Decimal& value, const Decimal& amount)
{
    if (amount.is_finite() && value.is_finite() && amount.exponent() >= value.exponent() &&
        (!value.is_negative() || amount.is_negative() || !value.is_zero()) && amount.is_zero())
        return;
    value += amount;
}
// floor(amount x 0.8) as a decimal: the Demon Avenger's flat HP.
Decimal demon_avenger_hp(const Decimal& amount);
// A source adjustment record.
Json adjustment(std::string_view source, std::string_view api_option, std::string_view reason,
                std::string_view reference);

} // namespace audit_reading

// ---------------------------------------------------------------------------------------------
// Strict row reading of the character-wide, cash, other-stat, pet and skill sources: the fields a
// present row must carry. Each failure is a DataError naming the list and the field.

namespace audit_reading {

// The row when it is a map.
const Json& row_map(const Json& row, std::string_view list);
// row[key]: an absent key fails.
const Json& required(const Json& row, std::string_view key, std::string_view list);
// row[key] as text: an absent key or a value that is no text fails.
const std::string& required_text(const Json& row, std::string_view key, std::string_view list);
// map.get(key, []): only an absent key reads as empty; null or any other value than a list fails.
const Json& present_list(const Json& map, std::string_view key);
// A list element that is text.
const std::string& text_item(const Json& item, std::string_view list);

} // namespace audit_reading

} // namespace kelvarn::core::combat_power
