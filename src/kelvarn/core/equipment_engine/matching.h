#pragma once
// Judging equipment items against the equipment conditions of a search: option lines, item names,
// star force, additional options (flames), and the one-line summaries of option maps.
//
// Items, payloads, conditions and configurations are the Open API's and the forms' JSON maps, read
// as they are and never changed. The matchers keep no state beyond the phrase-index memo and may
// run on any thread.

#include <cstddef>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "kelvarn/base/json.h"
#include "kelvarn/core/equipment_engine/options.h"

namespace kelvarn::core::equipment_engine {

// ---------------------------------------------------------------- option lines

// Phrase of a label, display or alias -> the keys it names, for one mode.
using PhraseIndex = std::unordered_map<std::string, std::set<std::string>, TextHash, std::equal_to<>>;

// The phrase index of a mode, built on first use and kept in a two-entry memo (least recently used
// goes first); the same object is handed out until it is dropped.
std::shared_ptr<const PhraseIndex> _actual_option_index(std::string_view mode);
// The option keys that a line's phrase leads to; empty when the phrase is unknown.
std::set<std::string> _actual_option_keys(const Json& actual, std::string_view mode);
// One option line against one OptionCondition (key, op, value). Throws InputError when a value
// that is no number is reached.
bool _actual_matches_condition(const Json& actual, const Json& condition, std::string_view mode);
// Whether an option value is worth showing: non-blank and either no number or above 1e-12.
bool _option_value_nonzero(const Json& value);
// The lines of one option group against its conditions: by slot when order_mode is
// "순서까지 일치", else each condition on a distinct line in any order.
bool structured_options_match(const Json& actual_lines, const Json& conditions, std::string_view order_mode,
                              std::string_view mode);
// The grade choice and conditions of one option group ("potential" or "additional" prefix).
bool potential_group_match(const Json& item, std::string_view prefix, std::string_view grade, const Json& conditions,
                           std::string_view order_mode, std::string_view mode);

// potential_group_match with the grade, conditions and order read once, for judging many items.
// valid() is false when they cannot be read ahead (a malformed list, a wanted value or slot that is
// no number): potential_group_match raises such errors only for an item that reaches them, so it
// must then judge each item itself. Strings and conditions are read at construction; matches()
// may run on several threads at once.
class OptionGroupMatcher
{
public:
    OptionGroupMatcher(std::string_view prefix, std::string_view grade, const Json& conditions,
                       std::string_view order_mode, std::string_view mode);
    OptionGroupMatcher(OptionGroupMatcher&&) noexcept;
    OptionGroupMatcher& operator=(OptionGroupMatcher&&) noexcept;
    ~OptionGroupMatcher();

    bool valid() const { return plan_ != nullptr; }
    // potential_group_match(item, ...); only when valid().
    bool matches(const Json& item) const;

private:
    struct Plan;
    std::unique_ptr<const Plan> plan_;
};

// ---------------------------------------------------------------- item names

// clean_text, NFKC, case folding, zero-width characters removed, white-space runs as one blank.
std::string _normalize_item_name(const Json& value);
// The distinct normalised terms of a wanted text, split at "," and "，".
std::vector<std::string> item_name_terms(const Json& wanted);
// mode "이름 포함": a term lies inside the name; any other mode: a term equals it.
bool item_name_match(const Json& actual, const Json& wanted, std::string_view mode);

// item_name_match with the wanted text and mode read once.
class ItemNameTest
{
public:
    ItemNameTest(const Json& wanted, std::string_view mode);
    bool matches(const Json& actual) const;

private:
    bool any_ = true; // no wanted name: every item passes
    std::vector<std::string> terms_;
    bool contains_ = false;
};

// ---------------------------------------------------------------- whole items

// One item of an equipment list with the label of its list ("현재 장비", "프리셋 1", ...). Both
// point into the payload and EQUIP_LIST_KEYS.
struct EquipmentEntry
{
    std::string_view source;
    const Json* item = nullptr;
};

// The items of an item-equipment payload, read lazily: the current equipment, then presets 1 to 3
// when asked for. Throws DataError when the payload is no map or a list field is no list. The
// payload must outlive the range.
class ItemRange
{
public:
    class iterator
    {
    public:
        using iterator_category = std::input_iterator_tag;
        using value_type = EquipmentEntry;
        using difference_type = std::ptrdiff_t;

        iterator() = default;
        EquipmentEntry operator*() const { return {source_, &(*list_)[index_]}; }
        iterator& operator++();
        void operator++(int) { ++*this; }
        bool operator==(std::default_sentinel_t) const { return list_ == nullptr; }

    private:
        friend class ItemRange;
        iterator(const Json* payload, std::size_t lists);
        void settle(); // moves to the next element, opening further lists as needed

        const Json* payload_ = nullptr;
        std::size_t lists_ = 0; // how many of EQUIP_LIST_KEYS are read
        std::size_t next_list_ = 0;
        const Json* list_ = nullptr;
        std::size_t index_ = 0;
        std::string_view source_;
    };

    ItemRange(const Json& payload, bool include_presets) : payload_(&payload), include_presets_(include_presets) {}
    iterator begin() const;
    std::default_sentinel_t end() const { return {}; }

private:
    const Json* payload_;
    bool include_presets_;
};

ItemRange iter_items(const Json& equipment_json, bool include_presets);
// The first item (with its source label) for which the predicate holds; a null payload has none.
std::optional<EquipmentEntry> first_matching_item(const Json& equipment_json, bool include_presets,
                                                  const std::function<bool(const Json&)>& predicate);
// Whether a search configuration holds any equipment condition (its use_equipment_filter).
bool has_equipment_conditions(const Json& cfg);
// Item name, star force, potential, additional potential and flames, in that order. Needs cfg's
// item_name, item_name_mode, starforce, potential_grade and additional_grade (DataError when a
// needed one is missing).
bool item_matches(const Json& item, const Json& cfg);

// item_matches with cfg read once, for judging many items against one configuration: the same
// answers, and the same errors raised at the same points. A configuration it cannot read ahead (a
// needed key missing, a condition that would raise an error when reached) is read for each item
// exactly as item_matches reads it. cfg must outlive the matcher; matches() may run on several
// threads at once.
class ItemMatcher
{
public:
    explicit ItemMatcher(const Json& cfg);
    ItemMatcher(ItemMatcher&&) noexcept;
    ItemMatcher& operator=(ItemMatcher&&) noexcept;
    ~ItemMatcher();

    bool matches(const Json& item) const;
    // Whether cfg was read ahead (else each item is judged by reading cfg again).
    bool read_ahead() const { return plan_ != nullptr; }

private:
    struct Plan;
    const Json* cfg_;
    std::unique_ptr<const Plan> plan_;
};

// Scalar values stored anywhere in obj under a key equal to one of the aliases, ignoring case and
// "_", in document order; blank values are skipped.
std::vector<Json> _nested_scalar_values(const Json& obj, const std::vector<std::string>& aliases);
// The cleaned text of the first such value, or "".
std::string _first_equipment_value(const Json& item, const std::vector<std::string>& aliases);

// ---------------------------------------------------------------- flames and summaries

// Tolerant number of an additional-option value: 0.0 for anything that does not read.
double _num(const Json& v);
// Whether an additional-option map carries any non-zero flame option.
bool flame_has_any(const Json& item_add_option);
// The flame conditions of cfg (flame_presence, flame_conditions), compared exactly (1e-9).
bool flame_match(const Json& item, const Json& cfg);
// "STR +12 | 보스 몬스터 데미지 +30% | 착용 제한 레벨 감소 -5", or "없음".
std::string flame_summary(const Json& item);
// "STR +12 / 보공 +30% / 착감 +5 / 기본 착용 레벨 160"; "" for no map or nothing worth showing.
std::string option_dict_summary(const Json& values);

} // namespace kelvarn::core::equipment_engine
