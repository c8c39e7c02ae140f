// The stat stage: combat power, total star force, arcane and authentic force of "character/stat".

#include <algorithm>
#include <array>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kelvarn/base/py.h"
#include "kelvarn/core/hexa_resources/hexa_resources.h"
#include "kelvarn/core/profile_display/profile_display.h"
#include "kelvarn/ui/character_finder_module/evaluation/evaluation.h"
#include "kelvarn/ui/character_finder_module/evaluation/evaluation_internal.h"
#include "kelvarn/ui/character_finder_module/evaluation/finder_values.h"

namespace kelvarn::ui::character_finder_module {

namespace hr = core::hexa_resources;
using core::profile_display::parse_human_number;

namespace {

// Requests the "character/stat" payload, accepts it only when it is well formed and gives a
// readable number for each flagged stat, then compares the flagged stats with the configured
// bounds. The rows of "final_stat" become a StatList, in which names are looked up first exactly
// and then in normalized form. The same lookup serves callers that hold the stats as a JSON
// object. A result of std::nullopt means the stage rejects nothing, while a Json result describes
// the failure.
struct StatRequirement
{
    std::string_view flag;
    std::vector<std::string_view> names;
};

// The flag that asks for each stat and the names it is looked up under, the preferred first.
const std::array<StatRequirement, 4>& stat_requirements()
{
    // The row order is part of the contract: stat_stage takes rows 0 to 3 as combat power, star
    // force, arcane and authentic force by position. A reordered row would put a value into the
    // wrong member while its flag still checked the right one.
    static const std::array<StatRequirement, 4> rows = {{
        {"need_combat_stat", {"전투력"}},
        {"need_starforce_total", {"스타포스"}},
        {"need_arcane_force", {"아케인포스", "아케인 포스"}},
        {"need_authentic_force", {"어센틱포스", "어센틱 포스"}},
    }};
    return rows;
}

Json number_or_null(const std::optional<double>& value)
{
    // An unreadable number travels on as JSON null, so it reaches the range check as "no value"
    // and not as 0.
    return value ? Json(*value) : Json();
}

Json int_or_null(const std::optional<std::int64_t>& value)
{
    return value ? Json(*value) : Json();
}

// A given bound without its fraction: 1320.9 acts as 1320.
Json whole_bound(const Json& bound, std::string_view key)
{
    // Null is tested first because it means "no bound"; only a bound that was really given is
    // turned into a whole number.
    return bound.is_null() ? Json() : Json(evaluation_detail::bound_int(bound, key));
}

} // namespace

namespace {

// The stat map as a plain list, for the stage's own lookups: the same entries as _stat_map in the
// same order, each with its (last) raw value, cleaned only when looked up.
using StatList = std::vector<std::pair<std::string, const Json*>>;

// The list owns its names but only points at the values inside `data`, so it can be used only
// while that payload stays alive and unchanged. A "final_stat" that is missing or not an array
// gives an empty list.
StatList stat_list(const Json& data)
{
    StatList stats;
    const Json& rows = json::member(data, "final_stat");
    if (!rows.is_array())
        return stats;
    stats.reserve(rows.size());
    for (const Json& row : rows) {
        std::string name = _clean(json::member(row, "stat_name"));
        if (name.empty())
            continue;
        const Json* value = &json::member(row, "stat_value");
        // A repeated name keeps its first position but takes the later value: rows A=1, B=2, A=3
        // give A=3, B=2. Position matters because the second pass of find_in takes the first entry
        // that fits.
        const auto same = std::find_if(stats.begin(), stats.end(), [&name](const auto& e) { return e.first == name; });
        if (same != stats.end())
            same->second = value;
        else
            stats.emplace_back(std::move(name), value);
    }
    return stats;
}

// _find_stat over a StatList or a stat map: `entries` gives (key, value text) pairs in map order.
template <class Entries, class Key, class Value>
std::string find_in(const Entries& entries, std::span<const std::string_view> names, Key key, Value value)
{
    // The exact pass loops over the names outside and the entries inside, so the preferred name
    // wins wherever it stands. If "아케인 포스" comes first in the list and "아케인포스" last, the value of
    // "아케인포스" is returned.
    for (std::string_view name : names) {
        for (const auto& entry : entries) {
            if (key(entry) == name)
                return value(entry);
        }
    }
    // Reached only when no name matched exactly. Here the entries form the outer loop, so map
    // order decides and not name preference. Both sides lose white space and case, so a key
    // written "전 투력" still answers to "전투력".
    std::vector<std::string> wanted;
    wanted.reserve(names.size());
    for (std::string_view name : names)
        wanted.push_back(norm_text(clean_text(name)));
    for (const auto& entry : entries) {
        const std::string form = norm_text(key(entry));
        if (std::find(wanted.begin(), wanted.end(), form) != wanted.end())
            return value(entry);
    }
    // An entry with a blank value also gives an empty text, so callers cannot tell it from a stat
    // that is absent.
    return {};
}

std::string find_stat(const StatList& stats, std::span<const std::string_view> names)
{
    // The key lambda states std::string_view as its return type, so comparing names copies no
    // strings; the text stays in the list.
    return find_in(
        stats, names, [](const auto& e) -> std::string_view { return e.first; },
        [](const auto& e) { return _clean(*e.second); });
}

} // namespace

Json _stat_map(const Json& data)
{
    Json stats = Json::object();
    // The loop keeps the temporary list alive until it ends and nobody else uses it, so its names
    // can be moved out.
    for (auto& [name, value] : stat_list(data))
        stats[std::move(name)] = _clean(*value);
    return stats;
}

std::string _find_stat(const Json& stats, std::span<const std::string_view> names)
{
    // Only an object has stat names as keys; any other value counts as holding no stats.
    if (!stats.is_object())
        return {};
    return find_in(
        stats.items(), names, [](const auto& e) -> std::string_view { return e.key(); },
        [](const auto& e) { return _clean(e.value()); });
}

namespace evaluation_detail {

Outcome Evaluation::stat_stage()
{
    // With the filter off nothing is requested, and the stat members keep whatever they held
    // before.
    if (!py::truthy(json::member(cfg, "use_stat_filter")))
        return std::nullopt;
    const auto flagged = [this](std::string_view flag) { return py::truthy(json::member(cfg, flag)); };
    // The map of the test's last call is that of the payload returned.
    StatList stats;
    // This test decides whether a payload counts as complete. An empty array passes if no stat is
    // flagged, and an unflagged stat may be missing or unreadable. Combat power must be readable
    // whenever "need_combat_stat" is set, even if "infer_preset_combat" later skips its bounds.
    const auto valid_stats = [&flagged, &stats](const Json& payload) {
        const Json& rows = json::member(payload, "final_stat");
        if (!rows.is_array())
            return false;
        for (const Json& row : rows) {
            if (!row.is_object())
                return false;
        }
        stats = stat_list(payload);
        for (const StatRequirement& requirement : stat_requirements()) {
            if (flagged(requirement.flag) && !parse_human_number(Json(find_stat(stats, requirement.names))))
                return false;
        }
        return true;
    };
    // This call must come before the lookups below, because its test is what fills `stats`.
    stat = required_json("character/stat", params, "종합 능력치", false, valid_stats);
    // Missing data is reported with a "data_issue" text, which keeps it apart from a character
    // whose values are merely out of range.
    if (!stat)
        return Json{{"stage", "stat_fail"}, {"data_issue", "종합 능력치 필수 항목 누락·응답 없음"}};

    // All four texts are stored whatever the flags say, so an unflagged one may be empty.
    const auto& rows = stat_requirements();
    combat = find_stat(stats, rows[0].names);
    starforce = find_stat(stats, rows[1].names);
    arcane = find_stat(stats, rows[2].names);
    authentic = find_stat(stats, rows[3].names);

    // Combat power is compared as parsed, without rounding, unlike the other three stats, which go
    // through _as_int.
    if (flagged("need_combat_stat") && !flagged("infer_preset_combat")) {
        if (!hr::range_matches(number_or_null(parse_human_number(Json(combat))), json::member(cfg, "combat_min"),
                               json::member(cfg, "combat_max")))
            return stage_result("stat_fail");
    }
    if (flagged("need_starforce_total")) {
        if (!hr::total_starforce_matches(int_or_null(_as_int(Json(starforce))), cfg))
            return stage_result("stat_fail");
    }
    // Value and bounds are both made whole, but by different rules: the value is rounded half to
    // even, while a bound loses its fraction. A minimum of 1320.9 is therefore compared as 1320.
    if (flagged("need_arcane_force")) {
        if (!hr::range_matches(int_or_null(_as_int(Json(arcane))),
                               whole_bound(json::member(cfg, "arcane_force_min"), "arcane_force_min"),
                               whole_bound(json::member(cfg, "arcane_force_max"), "arcane_force_max")))
            return stage_result("stat_fail");
    }
    if (flagged("need_authentic_force")) {
        if (!hr::range_matches(int_or_null(_as_int(Json(authentic))),
                               whole_bound(json::member(cfg, "authentic_force_min"), "authentic_force_min"),
                               whole_bound(json::member(cfg, "authentic_force_max"), "authentic_force_max")))
            return stage_result("stat_fail");
    }
    return std::nullopt;
}

} // namespace evaluation_detail

} // namespace kelvarn::ui::character_finder_module
