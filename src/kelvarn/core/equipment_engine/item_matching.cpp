// Item-name matching, the equipment lists of a payload, and the whole-item equipment test.

#include "kelvarn/core/equipment_engine/matching.h"

#include <algorithm>
#include <array>

#include "kelvarn/base/errors.h"
#include "kelvarn/base/py.h"
#include "kelvarn/core/equipment_engine/options_internal.h"

namespace kelvarn::core::equipment_engine {

namespace {

// Static, so that a reference to it can stand in for an absent name without dangling.
const Json& null_json()
{
    static const Json kNull;
    return kNull;
}

// cfg[key] where the key must be present.
const Json& required(const Json& cfg, const char* key)
{
    // Throws only when a test asks for the key, so an item rejected earlier does not reveal that a
    // later key is missing.
    const Json* v = json::find_member(cfg, key);
    if (!v)
        throw DataError(std::string("search configuration lacks ") + key);
    return *v;
}

// cfg.get(key, fallback)
const Json& optional_member(const Json& cfg, const char* key, const Json& fallback)
{
    // The result may refer to the fallback itself, which must therefore outlive its use; callers
    // pass static values. A key present with null keeps its null.
    const Json* v = json::find_member(cfg, key);
    return v ? *v : fallback;
}

// The view points into the value's own string and lasts no longer than it. Another type reads as
// empty, which as a name mode means comparing whole names.
std::string_view text_or_empty(const Json& value)
{
    return value.is_string() ? std::string_view(value.get_ref<const std::string&>()) : std::string_view();
}

// Decodes whole code points so that only these four invisible characters go: an "A" and "B" with
// U+200B between them become "AB".
std::string without_zero_width(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t pos = 0; pos < text.size();) {
        char32_t cp;
        const std::size_t len = detail::utf8_next(text, pos, cp);
        if (cp != 0x200B && cp != 0x200C && cp != 0x200D && cp != 0xFEFF)
            out.append(text.substr(pos, len));
        pos += len;
    }
    return out;
}

// White space is collapsed last because the earlier steps can create more of it: two spaces parted
// by a zero-width character become neighbours only once that is removed. NFKC and case folding
// make a full-width "Ａ" equal to "a". Both the wanted and the actual name must pass through here
// to be comparable.
std::string normalized_name(std::string_view cleaned)
{
    return py::collapse_whitespace(without_zero_width(py::casefold(py::nfkc(cleaned))));
}

// casefold(text) with every "_" deleted: how _nested_scalar_values compares keys.
std::string key_form(std::string_view text)
{
    // "Item_Name", "item_name" and "itemname" all become "itemname".
    std::string folded = py::casefold(text);
    folded.erase(std::remove(folded.begin(), folded.end(), '_'), folded.end());
    return folded;
}

// The number 0, which the standalone form stores for a star force left untouched: no condition.
bool blank_starforce(const Json& value)
{
    // Only a number qualifies; the text "0" is a real condition that asks for zero stars.
    return value.is_number() && value.get<double>() == 0;
}

// item_matches reading cfg for this one item.
bool item_matches_once(const Json& item, const Json& cfg)
{
    // The tests run in the order name, star force, potential, additional, flame and stop at the
    // first failure. An error in a later setting is thus raised only for items that get that far,
    // and ItemMatcher::matches has to keep the same order to give the same results.
    const Json* name = json::find_member(item, "item_name");
    if (!item_name_match(name ? *name : null_json(), required(cfg, "item_name"),
                         text_or_empty(required(cfg, "item_name_mode"))))
        return false;

    const Json& wanted_star = required(cfg, "starforce");
    // Null, an empty text and the number 0 set no condition.
    if (py::truthy(wanted_star)) {
        static const Json kZero = 0;
        const Json* star = json::find_member(item, "starforce");
        // An item without a star force counts as 0 stars, so a wanted "0" accepts it. A value that
        // does not read as an integer on either side is a mismatch, not an error.
        const auto have = py::to_int(star && py::truthy(*star) ? *star : kZero);
        const auto want = py::to_int(wanted_star);
        if (!have || !want || *have != *want)
            return false;
    }

    static const Json kNoConditions = Json::array();
    static const Json kAnyOrder = "순서 무관";
    const Json& potential_grade = required(cfg, "potential_grade");
    // A grade must be present, but one that is no text rejects the item instead of throwing.
    if (!potential_grade.is_string() ||
        !potential_group_match(item, "potential", potential_grade.get_ref<const std::string&>(),
                               optional_member(cfg, "potential_conditions", kNoConditions),
                               text_or_empty(optional_member(cfg, "potential_order", kAnyOrder)), "potential"))
        return false;

    const Json& additional_grade = required(cfg, "additional_grade");
    if (!additional_grade.is_string() ||
        !potential_group_match(item, "additional", additional_grade.get_ref<const std::string&>(),
                               optional_member(cfg, "additional_conditions", kNoConditions),
                               text_or_empty(optional_member(cfg, "additional_order", kAnyOrder)), "additional"))
        return false;

    return flame_match(item, cfg);
}

} // namespace

// ---------------------------------------------------------------- item names

std::string _normalize_item_name(const Json& value)
{
    return normalized_name(clean_text(value));
}

// Splits the wanted text at ASCII and full-width commas, keeps the first of equal terms and drops
// empty ones: "Ａ, a，B" gives "a" and "b".
std::vector<std::string> item_name_terms(const Json& wanted)
{
    const std::string text = clean_text(wanted);
    std::vector<std::string> terms;
    const std::string_view view(text);
    static constexpr std::string_view kWideComma = "\xEF\xBC\x8C"; // U+FF0C
    std::size_t start = 0;
    // Captures start by reference, so it has to be called before start moves past the comma.
    auto take = [&](std::size_t end) {
        std::string term = normalized_name(py::strip(view.substr(start, end - start)));
        if (!term.empty() && std::find(terms.begin(), terms.end(), term) == terms.end())
            terms.push_back(std::move(term));
    };
    // Stepping byte by byte cannot split a character: in UTF-8 neither an ASCII byte nor the wide
    // comma's lead byte occurs inside another character.
    for (std::size_t pos = 0; pos < view.size();) {
        if (view[pos] == ',') {
            take(pos);
            start = pos + 1;
            pos = start;
        } else if (view.substr(pos).starts_with(kWideComma)) {
            take(pos);
            start = pos + kWideComma.size();
            pos = start;
        } else {
            ++pos;
        }
    }
    // The last term has no comma after it and would be lost without this call.
    take(view.size());
    return terms;
}

bool item_name_match(const Json& actual, const Json& wanted, std::string_view mode)
{
    // No wanted text accepts any item, even a nameless one. A wanted "," is different: it is not
    // empty but yields no terms, so nothing matches.
    if (clean_text(wanted).empty())
        return true;
    const auto terms = item_name_terms(wanted);
    const std::string name = _normalize_item_name(actual);
    if (name.empty())
        return false;
    // One fitting term is enough. For the terms "hat" and "ring", "red hat" passes in this mode;
    // in any other mode the name must equal a term.
    if (mode == "이름 포함")
        return std::any_of(terms.begin(), terms.end(), [&](const std::string& t) { return detail::contains(name, t); });
    return std::find(terms.begin(), terms.end(), name) != terms.end();
}

// Holds the part of item_name_match that depends on the wanted text alone, so many items can be
// tested without splitting it again. The two must give the same verdicts, as ItemMatcher uses this
// one and the single-item path the other.
ItemNameTest::ItemNameTest(const Json& wanted, std::string_view mode)
    : any_(clean_text(wanted).empty()), contains_(mode == "이름 포함")
{
    if (!any_)
        terms_ = item_name_terms(wanted);
}

bool ItemNameTest::matches(const Json& actual) const
{
    // Has to precede the empty-name test, or a search without a name would reject nameless items.
    if (any_)
        return true;
    const std::string name = _normalize_item_name(actual);
    if (name.empty())
        return false;
    if (contains_)
        return std::any_of(terms_.begin(), terms_.end(),
                           [&](const std::string& t) { return detail::contains(name, t); });
    return std::find(terms_.begin(), terms_.end(), name) != terms_.end();
}

// ---------------------------------------------------------------- equipment lists

ItemRange::iterator::iterator(const Json* payload, std::size_t lists) : payload_(payload), lists_(lists)
{
    // Puts a new iterator on its first item at once, so a malformed first list throws from begin()
    // and not from the first read.
    settle();
}

ItemRange::iterator& ItemRange::iterator::operator++()
{
    ++index_;
    settle();
    return *this;
}

// Keeps the iterator either on an existing element or, with list_ null, past the end. With a first
// list of two items, an absent second and a third of one, stepping past index 1 drops the first
// list, skips the second and lands on index 0 of the third.
void ItemRange::iterator::settle()
{
    while (list_ == nullptr || index_ >= list_->size()) {
        list_ = nullptr;
        index_ = 0;
        if (next_list_ >= lists_)
            return;
        // Advancing next_list_ here, before the checks, lets the continue below move on to another
        // list instead of trying the same one forever.
        const auto& [label, field] = EQUIP_LIST_KEYS[next_list_++];
        const Json* value = json::find_member(*payload_, field);
        // Missing, null and empty lists are skipped; only a non-empty value of another type is an
        // error, and only once the walk reaches it.
        if (!value || !py::truthy(*value))
            continue;
        if (!value->is_array())
            throw DataError("equipment list " + field + " is not a list");
        list_ = value;
        source_ = label;
    }
}

ItemRange::iterator ItemRange::begin() const
{
    if (!payload_->is_object())
        throw DataError("item-equipment payload is not a map");
    // Without presets only the first entry of EQUIP_LIST_KEYS is walked, so the order of that
    // table matters.
    return iterator(payload_, include_presets_ ? EQUIP_LIST_KEYS.size() : 1);
}

ItemRange iter_items(const Json& equipment_json, bool include_presets)
{
    return ItemRange(equipment_json, include_presets);
}

std::optional<EquipmentEntry> first_matching_item(const Json& equipment_json, bool include_presets,
                                                  const std::function<bool(const Json&)>& predicate)
{
    static const Json kEmpty = Json::object();
    // A null or empty payload means no items; passed on as it is, null would make begin() throw.
    const Json& payload = py::truthy(equipment_json) ? equipment_json : kEmpty;
    // The range is a temporary, but the iterator carries its own pointer to the payload and does
    // not need it. Since the search stops at the first hit, lists after it are not even checked
    // for their shape.
    for (auto it = iter_items(payload, include_presets).begin(); it != std::default_sentinel; ++it) {
        const EquipmentEntry entry = *it;
        if (predicate(*entry.item))
            return entry;
    }
    return std::nullopt;
}

// ---------------------------------------------------------------- conditions of a search

bool has_equipment_conditions(const Json& cfg)
{
    // Answers whether a search asks anything of the equipment, without looking at an item; the
    // first condition found settles it.
    if (!cfg.is_object())
        return false;
    static constexpr std::array<const char*, 11> kTexts = {
        "item_name",          "equipment_part",      "equipment_starforce", "starforce",
        "cuttable_count",     "exceptional_upgrade", "soul_name",           "soul_option",
        "soul_amplification", "soul_attack_power",   "soul_magic_power"};
    for (const char* key : kTexts) {
        const Json* v = json::find_member(cfg, key);
        if (!v || clean_text(*v).empty())
            continue;
        const bool starforce_key =
            std::string_view(key) == "starforce" || std::string_view(key) == "equipment_starforce";
        // The number 0 would otherwise clean to a non-empty text and turn an untouned field into a
        // condition.
        if (starforce_key && blank_starforce(*v))
            continue;
        return true;
    }
    static constexpr std::array<const char*, 4> kGrades = {"potential_grade", "additional_grade",
                                                           "soul_potential_grade", "soul_activation"};
    for (const char* key : kGrades) {
        const Json* v = json::find_member(cfg, key);
        if (!v)
            continue;
        const std::string text = clean_text(*v);
        // "미적용" switches a grade off, while "잠재없음" is a condition, as it demands an item without
        // potential.
        if (!text.empty() && text != "미적용")
            return true;
    }
    // The presence text alone decides for flames; entries in flame_conditions are not looked at.
    if (const Json* v = json::find_member(cfg, "flame_presence");
        v && v->is_string() && v->get_ref<const std::string&>() == "적용")
        return true;
    if (const Json* v = json::find_member(cfg, "soul_potential_conditions"); v && py::truthy(*v))
        return true;
    const Json* scroll = json::find_member(cfg, "scroll_option_conditions");
    if (!scroll || !py::truthy(*scroll))
        return false;
    if (!scroll->is_object())
        throw DataError("scroll_option_conditions is not a map");
    // A map with keys but only blank values, such as {"a": ""}, is truthy yet sets no condition,
    // hence the look at each value.
    return std::any_of(scroll->begin(), scroll->end(), [](const Json& v) { return !clean_text(v).empty(); });
}

bool item_matches(const Json& item, const Json& cfg)
{
    // One item: reading the configuration ahead would cost more than it saves.
    return item_matches_once(item, cfg);
}

// The settings of one search, read once and then used for many items. It is installed complete or
// not at all.
struct ItemMatcher::Plan
{
    std::optional<ItemNameTest> name;
    bool starforce = false; // a star-force condition
    // Stays empty when the wanted text is no integer; with starforce set, such a condition rejects
    // every item.
    std::optional<std::int64_t> wanted_star;
    // Empty for a grade that is no text, which no item meets.
    std::optional<OptionGroupMatcher> potential;
    std::optional<OptionGroupMatcher> additional;
    bool flame = false; // flame conditions apply
};

namespace {

// The option group of cfg read ahead; false when it cannot be.
bool read_group(const Json& cfg, const char* grade_key, const char* conditions_key, const char* order_key,
                std::string_view prefix, std::optional<OptionGroupMatcher>& group)
{
    static const Json kNoConditions = Json::array();
    static const Json kAnyOrder = "순서 무관";
    const Json* grade = json::find_member(cfg, grade_key);
    // A missing grade is an error of the single-item path, so no plan is made and that path gets
    // to throw it.
    if (!grade)
        return false;
    // Succeeds with the group left empty, which matches() takes as a rejection.
    if (!grade->is_string())
        return true;
    // The prefix is passed twice because it also names the mode, that is, which option definitions
    // apply.
    group.emplace(prefix, grade->get_ref<const std::string&>(), optional_member(cfg, conditions_key, kNoConditions),
                  text_or_empty(optional_member(cfg, order_key, kAnyOrder)), prefix);
    return group->valid();
}

} // namespace

// Keeps a pointer to cfg, which must outlive the matcher and stay unchanged, since the plan would
// not follow a change. Construction reports no bad setting: it leaves plan_ null and matches()
// falls back to item_matches_once, which raises the error for the item that reaches it.
ItemMatcher::ItemMatcher(const Json& cfg) : cfg_(&cfg)
{
    const Json* name = json::find_member(cfg, "item_name");
    const Json* name_mode = json::find_member(cfg, "item_name_mode");
    const Json* starforce = json::find_member(cfg, "starforce");
    if (!name || !name_mode || !starforce)
        return;
    try {
        auto plan = std::make_unique<Plan>();
        plan->name.emplace(*name, text_or_empty(*name_mode));
        plan->starforce = py::truthy(*starforce);
        if (plan->starforce)
            plan->wanted_star = py::to_int(*starforce);
        if (!read_group(cfg, "potential_grade", "potential_conditions", "potential_order", "potential",
                        plan->potential) ||
            !read_group(cfg, "additional_grade", "additional_conditions", "additional_order", "additional",
                        plan->additional))
            return;
        const Json* presence = json::find_member(cfg, "flame_presence");
        // The same test that opens flame_match; if one changes, so must the other, or flame
        // conditions would be skipped.
        plan->flame = presence && !(presence->is_string() && presence->get_ref<const std::string&>() == "미적용");
        // Assigned last, so an exception or early return above leaves no half-read plan behind.
        plan_ = std::move(plan);
    } catch (...) {
        // Whatever fails here fails again, at its own point, when each item is judged on its own.
    }
}

// Defaulted here, after Plan is complete, because destroying or replacing the owned plan needs its
// full type.
ItemMatcher::ItemMatcher(ItemMatcher&&) noexcept = default;
ItemMatcher& ItemMatcher::operator=(ItemMatcher&&) noexcept = default;
ItemMatcher::~ItemMatcher() = default;

bool ItemMatcher::matches(const Json& item) const
{
    // An item that is no map also takes the slow path, so it meets the same errors as in
    // item_matches.
    if (!plan_ || !item.is_object())
        return item_matches_once(item, *cfg_);
    const Plan& plan = *plan_;
    const Json* name = json::find_member(item, "item_name");
    if (!plan.name->matches(name ? *name : null_json()))
        return false;
    if (plan.starforce) {
        static const Json kZero = 0;
        const Json* star = json::find_member(item, "starforce");
        const auto have = py::to_int(star && py::truthy(*star) ? *star : kZero);
        if (!have || !plan.wanted_star || *have != *plan.wanted_star)
            return false;
    }
    // An empty matcher stands for a grade that is no text and rejects the item.
    if (!plan.potential || !plan.potential->matches(item))
        return false;
    if (!plan.additional || !plan.additional->matches(item))
        return false;
    // Without flame conditions flame_match only asks for a map, which the item is.
    return !plan.flame || flame_match(item, *cfg_);
}

// ---------------------------------------------------------------- nested values

std::vector<Json> _nested_scalar_values(const Json& obj, const std::vector<std::string>& aliases)
{
    std::set<std::string, std::less<>> wanted;
    for (const auto& alias : aliases)
        wanted.insert(key_form(alias));
    std::vector<Json> found;
    // Depth first in document order, with an explicit stack so no nesting can exhaust the call stack.
    std::vector<std::pair<const Json*, Json::const_iterator>> stack;
    // Scalars and empty containers are not pushed, so a scalar root yields nothing. The stack
    // points into obj, which must not change during the walk.
    auto enter = [&](const Json& value) {
        if ((value.is_object() || value.is_array()) && !value.empty())
            stack.emplace_back(&value, value.cbegin());
    };
    enter(obj);
    while (!stack.empty()) {
        auto& [container, it] = stack.back();
        if (it == container->cend()) {
            stack.pop_back();
            continue;
        }
        const Json& value = *it;
        if (container->is_object()) {
            // Only a scalar directly under a matching key counts. With the alias "soulname", {"a":
            // [{"Soul_Name": "x"}], "soul_name": ["y"]} yields "x" but not "y", as array elements
            // have no key.
            const bool scalar = !value.is_object() && !value.is_array();
            if (scalar && wanted.count(key_form(it.key())) && !clean_text(value).empty())
                found.push_back(value);
        }
        // The parent must move on before its child is entered; value stays usable because it
        // refers to the document, not to the stack.
        ++it;
        enter(value); // may reallocate the stack; `it` is not used after this
    }
    return found;
}

// The first hit in document order wins; the order of the aliases gives no priority.
std::string _first_equipment_value(const Json& item, const std::vector<std::string>& aliases)
{
    const auto values = _nested_scalar_values(item, aliases);
    return values.empty() ? std::string() : clean_text(values.front());
}

} // namespace kelvarn::core::equipment_engine
