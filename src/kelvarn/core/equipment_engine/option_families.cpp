// Candidate ranking of free option text, option families and units, and the semantic line comparison.

#include "kelvarn/core/equipment_engine/options.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <tuple>
#include <unordered_map>

#include "kelvarn/base/py.h"
#include "kelvarn/core/equipment_engine/options_internal.h"

namespace kelvarn::core::equipment_engine {

namespace {

using detail::contains;

// The normalised terms (label, display, aliases) of every definition. The tables never change, so
// they are normalised once instead of on every keystroke.
const std::vector<std::string>& normalised_terms(const OptionTypeDef& def)
{
    // Keyed by the address of the table's own elements and built on the first call. The map is
    // never freed, so the returned references stay valid. A term can shrink here: the alias "def%"
    // is kept as "def".
    static const auto* const cache = [] {
        auto* map = new std::unordered_map<const OptionTypeDef*, std::vector<std::string>>;
        for (const auto& [mode, defs] : OPTION_TYPE_DEFS) {
            for (const auto& d : defs) {
                auto& terms = (*map)[&d];
                terms.push_back(detail::query_without_number_text(d.label));
                terms.push_back(detail::query_without_number_text(d.display));
                for (const auto& alias : d.aliases)
                    terms.push_back(detail::query_without_number_text(alias));
            }
        }
        return map;
    }();
    // at() throws std::out_of_range for a copy of a definition, so pass only elements of
    // OPTION_TYPE_DEFS itself.
    return cache->at(&def);
}

struct StatAlias
{
    std::string_view alias;
    std::string_view family;
};

// _family_suggestions compares these with the whole case-folded query, so "힘" gives just "STR".
// Without the shortcut, "힘" in mode "additional" would also find "캐릭터 9레벨 당 STR" through its alias
// "9레벨당 힘".
constexpr std::array<StatAlias, 9> kStatAliases = {{
    {"힘", "STR"},
    {"민첩", "DEX"},
    {"덱스", "DEX"},
    {"지력", "INT"},
    {"지능", "INT"},
    {"인트", "INT"},
    {"운", "LUK"},
    {"행운", "LUK"},
    {"럭", "LUK"},
}};

// Sort position for _family_units: the lower rank comes first, and a unit not named here goes
// last.
int unit_rank(std::string_view unit)
{
    if (unit == "%")
        return 0;
    if (unit == "수치")
        return 1;
    if (unit == "초")
        return 2;
    if (unit == "값 없음")
        return 3;
    return 99;
}

} // namespace

// Finds the definitions with a normalised term that equals, contains or lies inside the typed
// text, narrows them by kind and ranks them best first. "보공 12" gives boss_damage by its exact
// alias, then attack_percent, whose alias "공" lies inside "보공". The pointers lead into the static
// table. Blank text, text that is only a number and an unknown mode give an empty list.
std::vector<const OptionTypeDef*> _option_candidates(const Json& value, std::string_view mode)
{
    const std::string text = py::strip(detail::loose_text(value));
    if (text.empty())
        return {};
    const std::string base = detail::query_without_number_text(text);
    if (base.empty())
        return {};
    // The signs are read from text, because base has already lost its numbers, "%", "+" and "초".
    const bool percent_sign = contains(text, "%") || contains(text, "퍼");
    const bool seconds_sign = contains(text, "초");
    const bool plus_sign = contains(text, "+") && !contains(text, "%");
    const bool has_number = _first_number(Json(text)).has_value();

    std::vector<const OptionTypeDef*> found;
    for (const auto& def : _defs_for_mode(mode)) {
        const auto& terms = normalised_terms(def);
        const bool hit = std::any_of(terms.begin(), terms.end(), [&](const std::string& t) {
            // Every string contains the empty one, so a term that normalises to nothing would
            // otherwise hit every query.
            return !t.empty() && (t == base || contains(t, base) || contains(base, t));
        });
        if (hit)
            found.push_back(&def);
    }
    if (found.empty())
        return {};

    // Only the first rule whose sign is present runs; a rule that would keep nobody keeps everyone.
    const char* wanted_kind = percent_sign   ? "percent"
                              : seconds_sign ? "seconds"
                              : plus_sign    ? "flat"
                              : has_number   ? "percent"
                                             : nullptr;
    // "공격력 +12" keeps attack_flat and "공격력 12" keeps attack_percent. "쓸컴뱃 3" asks for percent,
    // finds only a skill, and so keeps that skill.
    if (wanted_kind) {
        std::vector<const OptionTypeDef*> kept;
        std::copy_if(found.begin(), found.end(), std::back_inserter(kept),
                     [&](const OptionTypeDef* d) { return d->kind == wanted_kind; });
        if (!kept.empty())
            found = std::move(kept);
    }

    struct Ranked
    {
        int match;
        int kind;
        std::size_t label_length;
        const OptionTypeDef* def;
    };
    std::vector<Ranked> ranked;
    ranked.reserve(found.size());
    for (const OptionTypeDef* d : found) {
        // 0 is an exact term, 1 a term that begins with the typed text, 2 any other overlap. A
        // prefix hit does not end the loop, since a later alias may still be exact.
        int match = 2;
        for (const auto& t : normalised_terms(*d)) {
            if (t == base) {
                match = 0;
                break;
            }
            if (t.starts_with(base))
                match = 1;
        }
        // At equal match, flat options come after the other kinds, then shorter labels come first,
        // counted in code points rather than bytes.
        ranked.push_back({match, d->kind == "flat" ? 1 : 0, py::cp_len(d->label), d});
    }
    // UTF-8 byte order is code-point order.
    std::stable_sort(ranked.begin(), ranked.end(), [](const Ranked& a, const Ranked& b) {
        return std::tie(a.match, a.kind, a.label_length, a.def->label) <
               std::tie(b.match, b.kind, b.label_length, b.def->label);
    });
    std::vector<const OptionTypeDef*> out;
    out.reserve(ranked.size());
    for (const auto& r : ranked)
        out.push_back(r.def);
    return out;
}

// Gives the key index of one mode, or null for an unknown mode, which def_in accepts. The index is
// built once and then only read, so the pointer can be kept.
const detail::KeyIndex* detail::key_index(std::string_view mode)
{
    // Looked up for every condition of every judged item: an index beats a scan of 47 entries.
    static const auto* const index = [] {
        auto* map = new std::unordered_map<std::string, KeyIndex, TextHash, std::equal_to<>>;
        for (const auto& [m, defs] : OPTION_TYPE_DEFS) {
            auto& keys = (*map)[m];
            for (const auto& d : defs)
                keys.emplace(d.key, &d); // the first definition of a key wins
        }
        return map;
    }();
    const auto by_mode = index->find(mode);
    return by_mode == index->end() ? nullptr : &by_mode->second;
}

const OptionTypeDef* detail::def_in(const KeyIndex* keys, std::string_view key)
{
    if (!keys)
        return nullptr;
    const auto it = keys->find(key);
    return it == keys->end() ? nullptr : it->second;
}

// Null means that either the mode or the key is unknown; the two cases are not told apart.
const OptionTypeDef* _def_by_key(std::string_view mode, std::string_view key)
{
    return detail::def_in(detail::key_index(mode), key);
}

// Lists distinct display names in candidate order, at most limit of them. Several definitions can
// share a name: "공격력" finds attack_percent and attack_flat but yields one entry.
std::vector<std::string> _family_suggestions(const Json& query, std::string_view mode, int limit)
{
    const std::string text = clean_text(query);
    if (text.empty())
        return {};
    const std::string folded = py::casefold(text);
    for (const auto& s : kStatAliases) {
        if (folded == s.alias)
            return {std::string(s.family)};
    }
    std::vector<std::string> out;
    if (limit <= 0)
        return out;
    for (const OptionTypeDef* d : _option_candidates(Json(text), mode)) {
        const std::string& name = d->display.empty() ? d->label : d->display;
        if (!name.empty() && std::find(out.begin(), out.end(), name) == out.end())
            out.push_back(name);
        if (out.size() >= std::size_t(limit))
            break;
    }
    return out;
}

// Turns user text into one display name, trying the display itself, then labels and aliases, then
// the looser candidate search. Each later step runs only if the one before gave no single answer.
// Text that fits several families gives nullopt: "레벨당" in mode "additional" fits four.
std::optional<std::string> _resolve_family(std::string_view mode, const Json& value)
{
    const std::string text = clean_text(value);
    if (text.empty())
        return std::nullopt;
    const std::string folded = py::casefold(text);
    const auto& defs = _defs_for_mode(mode);
    for (const auto& d : defs) {
        if (py::casefold(d.display) == folded)
            return d.display;
    }
    // Collects families, not definitions, so "공" is unambiguous although both attack_percent and
    // attack_flat list it.
    std::set<std::string> families;
    for (const auto& d : defs) {
        bool hit = py::casefold(d.label) == folded;
        for (std::size_t i = 0; !hit && i < d.aliases.size(); ++i)
            hit = py::casefold(d.aliases[i]) == folded;
        if (hit)
            families.insert(d.display);
    }
    if (families.size() == 1)
        return *families.begin();
    std::vector<std::string> names = _family_suggestions(Json(text), mode, 20);
    std::vector<std::string> distinct;
    for (auto& n : names) {
        if (std::find(distinct.begin(), distinct.end(), n) == distinct.end())
            distinct.push_back(std::move(n));
    }
    if (distinct.size() == 1)
        return distinct.front();
    return std::nullopt;
}

// Needs the exact display name, as _resolve_family returns it; case is not folded here. The result
// follows table order.
std::vector<const OptionTypeDef*> _family_defs(std::string_view mode, std::string_view family)
{
    std::vector<const OptionTypeDef*> out;
    for (const auto& d : _defs_for_mode(mode)) {
        if (d.display == family)
            out.push_back(&d);
    }
    return out;
}

std::string _unit_for_kind(std::string_view kind)
{
    if (kind == "percent")
        return "%";
    if (kind == "flat")
        return "수치";
    if (kind == "seconds")
        return "초";
    return "값 없음";
}

// The reverse of _unit_for_kind for the three numeric units. "값 없음" gives nullopt, because both
// "skill" and "text" map to it.
std::optional<std::string> _kind_for_unit(std::string_view unit)
{
    if (unit == "%")
        return "percent";
    if (unit == "수치")
        return "flat";
    if (unit == "초")
        return "seconds";
    return std::nullopt;
}

// Units a family can be measured in, without repeats and in unit_rank order: "공격력" gives "%" and
// "수치".
std::vector<std::string> _family_units(std::string_view mode, std::string_view family)
{
    std::vector<std::string> units;
    for (const OptionTypeDef* d : _family_defs(mode, family)) {
        std::string unit = _unit_for_kind(d->kind);
        if (std::find(units.begin(), units.end(), unit) == units.end())
            units.push_back(std::move(unit));
    }
    std::stable_sort(units.begin(), units.end(),
                     [](const std::string& a, const std::string& b) { return unit_rank(a) < unit_rank(b); });
    return units;
}

// Picks the one definition that a family and unit name together: "공격력" with "수치" gives
// attack_flat. An unknown unit or an ambiguous pair gives null. The pointer refers to the static
// table, so it outlives the local list.
const OptionTypeDef* _resolve_condition_def(std::string_view mode, std::string_view family, std::string_view unit)
{
    const auto defs = _family_defs(mode, family);
    if (unit == "값 없음") {
        for (const OptionTypeDef* d : defs) {
            if (d->kind == "skill" || d->kind == "text")
                return d;
        }
        // A family without a skill or text definition still resolves if it has just one
        // definition, whatever its kind.
        return defs.size() == 1 ? defs.front() : nullptr;
    }
    const auto kind = _kind_for_unit(unit);
    if (!kind)
        return nullptr;
    const OptionTypeDef* only = nullptr;
    int count = 0;
    for (const OptionTypeDef* d : defs) {
        if (d->kind == *kind) {
            only = d;
            ++count;
        }
    }
    return count == 1 ? only : nullptr;
}

// Tells whether an actual option line satisfies a wanted one, by meaning where both sides have
// candidates and by normalised text otherwise. "스킬 재사용 대기시간 -2초" satisfies "쿨감 2초": both lead to
// cooldown, and the numbers are compared as magnitudes. "공격력 +12" does not satisfy "공격력 12%",
// since the signs lead to different keys.
bool _semantic_line_match(const Json& actual, const Json& wanted, std::string_view mode)
{
    const std::string a = clean_text(actual);
    const std::string w = clean_text(wanted);
    if (a.empty() || w.empty())
        return false;
    const Json aj(a);
    const Json wj(w);
    const auto wanted_candidates = _option_candidates(wj, mode);
    const auto actual_candidates = _option_candidates(aj, mode);
    if (!wanted_candidates.empty() && !actual_candidates.empty()) {
        const auto wanted_number = _first_number(wj);
        const auto actual_number = _first_number(aj);
        std::set<std::string_view> actual_keys;
        for (const OptionTypeDef* d : actual_candidates)
            actual_keys.insert(d->key);
        for (const OptionTypeDef* d : wanted_candidates) {
            if (!actual_keys.count(d->key))
                continue;
            // A wanted line without a number accepts any value of the shared option, even an
            // actual line with no number.
            if (!wanted_number)
                return true;
            if (actual_number && std::fabs(*actual_number - *wanted_number) < 1e-9)
                return true;
        }
        return false;
    }
    const std::string na = _opt_norm(aj);
    const std::string nw = _opt_norm(wj);
    // A digit in the wanted text demands equality; as a mere substring, a wanted "1" would also be
    // found in "12".
    bool has_digit = false;
    for (std::size_t pos = 0; pos < w.size() && !has_digit;) {
        char32_t cp;
        pos += detail::utf8_next(w, pos, cp);
        has_digit = py::is_decimal(cp);
    }
    return has_digit ? na == nw : contains(na, nw);
}

} // namespace kelvarn::core::equipment_engine
