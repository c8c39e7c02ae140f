/*
 * Turns a character's HEXA cores into totals of erda, energy and fragments, and tests such totals
 * against the limits of a search. Ordinary cores are priced from cumulative cost arrays in a data
 * file, loaded once and shared behind a mutex. Stat cores go through a precomputed table of
 * upgrade paths, which gives an expected fragment cost with a minimum and a maximum. Character
 * data that cannot be priced yields null, while an unreadable or malformed cost file throws. The
 * verdict functions read the fields that hexa_resources writes, so both sides must agree on the
 * key names.
 */
#include "kelvarn/core/hexa_resources/hexa_resources.h"

#include <cmath>
#include <limits>
#include <map>
#include <mutex>
#include <optional>
#include <stdexcept>

#include "kelvarn/base/atomic_file.h"
#include "kelvarn/base/errors.h"
#include "kelvarn/base/per_thread.h"
#include "kelvarn/base/py.h"
#include "kelvarn/core/hexa_catalog/hexa_catalog.h"
#include "kelvarn/core/soul_catalog.h"
#include "kelvarn/paths.h"

namespace kelvarn::core::hexa_resources {

namespace {

constexpr std::string_view SKILL_TYPE = "스킬 코어";
constexpr std::string_view MASTERY_TYPE = "마스터리 코어";
constexpr std::string_view ENHANCEMENT_TYPE = "강화 코어";
constexpr std::string_view COMMON_TYPE = "공용 코어";
// Indexed by a skill core's position in the character's list, so the order matters. A position of
// 3 or more has no family and makes the sum unavailable.
constexpr std::array<std::string_view, 3> SKILL_FAMILIES = {"origin", "ascent", "overdrive_2026"};

constexpr std::string_view BASIS_WITH_JANUS = "HEXA 스킬 누적 소모량 (공용 코어 포함)";
constexpr std::string_view BASIS_WITHOUT_JANUS = "HEXA 스킬 누적 소모량 (솔 야누스 제외)";
constexpr std::string_view BASIS_STAT_SUFFIX = " · HEXA 스탯 포함(조각 예상/가능 범위; 초기화·이벤트 제외)";

constexpr std::string_view NO_CORES = "조회 기준의 HEXA 코어 정보가 없습니다.";
constexpr std::string_view BAD_CORE_LIST = "HEXA 코어 응답 형식을 확인할 수 없습니다.";
constexpr std::string_view BAD_LEVEL = "의 강화 레벨을 확인할 수 없습니다.";
constexpr std::string_view CONFLICTING_LEVELS = "의 중복 레벨 정보가 서로 다릅니다.";
constexpr std::string_view NO_COST_TABLE = "의 검증된 강화 비용표가 없습니다. 누락 코어를 0으로 처리하지 않습니다.";
constexpr std::string_view NO_STAT_ESTIMATE = "조회 기준의 HEXA 스탯 강화 정보를 계산할 수 없습니다.";

constexpr std::string_view COST_FILE = "hexa_costs.json";

// The index of a slot here also selects its entry in _STAT_ACTIVATION, so both must keep the same
// order.
constexpr std::array<std::string_view, 3> STAT_SLOTS = {"character_hexa_stat_core", "character_hexa_stat_core_2",
                                                        "character_hexa_stat_core_3"};
constexpr int STAT_MAX_LEVEL = 10;
// Upper bound for the three levels of one stat core together: 10 + 6 + 4 is allowed, 10 + 10 + 1
// is not.
constexpr int STAT_MAX_GRADE = 20;

bool is_integer(const Json& value)
{
    return value.is_number_integer();
} // bools are not numbers here

// Python's + - * on the numbers of the cost tables: integers stay integers.
Json add(const Json& a, const Json& b)
{
    if (is_integer(a) && is_integer(b))
        return a.get<std::int64_t>() + b.get<std::int64_t>();
    return a.get<double>() + b.get<double>();
}
Json subtract(const Json& a, const Json& b)
{
    if (is_integer(a) && is_integer(b))
        return a.get<std::int64_t>() - b.get<std::int64_t>();
    return a.get<double>() - b.get<double>();
}
Json times_1000(const Json& a)
{
    if (is_integer(a))
        return a.get<std::int64_t>() * 1000;
    return a.get<double>() * 1000;
}

// int(value) whose decimal text equals str(value): 10 and "10", never "010", " 10", 10.0 or true.
std::optional<std::int64_t> plain_integer(const Json& value)
{
    const auto number = py::to_int(value);
    if (!number || py::str(value) != std::to_string(*number))
        return std::nullopt;
    return number;
}

std::string name_or(const Json& name, std::string_view fallback)
{
    return py::truthy(name) ? py::str(name) : std::string(fallback);
}

DataError cost_file_error(const std::string& detail)
{
    return DataError("HEXA 강화 비용표(" + std::string(COST_FILE) + ") 형식이 올바르지 않습니다: " + detail);
}

// Builds a complete CostData or throws, so a half-filled table is not published. An unreadable
// file stays a FileError and bad content becomes a DataError, which lets callers tell the two
// apart.
std::shared_ptr<const CostData> load_cost_data()
{
    const auto file = paths::DATA_DIR() / COST_FILE;
    Json document;
    try {
        document = json::loads_strict(atomic_file::read_bytes(file));
    } catch (const FileError& error) {
        throw FileError("HEXA 강화 비용표(" + std::string(COST_FILE) + ")를 읽을 수 없습니다: " + error.what());
    } catch (const DataError& error) {
        throw cost_file_error(error.what());
    }
    const Json& families = json::member(document, "families");
    if (!families.is_object())
        throw cost_file_error("\"families\"");
    const Json& name_families = json::member(document, "name_families");
    if (!name_families.is_object())
        throw cost_file_error("\"name_families\"");
    auto data = std::make_shared<CostData>();
    data->families = families;
    // Names are stored under soul_key because hexa_resources looks them up by a key made with the
    // same function. If two names share a key, the later one wins.
    for (const auto& [name, family] : name_families.items())
        data->names[soul_catalog::soul_key(Json(name))] = family;
    return data;
}

std::mutex cost_mutex;
std::shared_ptr<const CostData> cost_data;

// Text -> its normalised form, per thread: the same few core names and types come back for every
// character, and their normalisation (NFKC, case folding) costs more than the rest of the sum.
using TextMemo = std::unordered_map<std::string, std::string>;
// A full memo is dropped as a whole before the next insert, which bounds memory without tracking
// which entries are old.
constexpr std::size_t TEXT_MEMO_LIMIT = 1024;

// For normalize_hexa_type only. remembered looks up by text alone, so a map shared with the name
// keys could return the form made by the other function.
TextMemo& type_memo()
{
    return per_thread::get([] { return TextMemo(); });
}

TextMemo& name_memo()
{
    return per_thread::get([] { return TextMemo(); });
}

// normalize(value), remembered for text values.
std::string remembered(TextMemo& memo, const Json& value, std::string (*normalize)(const Json&))
{
    // Values that are not text have no key in the memo and are normalised on each call.
    if (!value.is_string())
        return normalize(value);
    const std::string& text = value.get_ref<const std::string&>();
    if (const auto it = memo.find(text); it != memo.end())
        return it->second;
    std::string form = normalize(value);
    if (memo.size() >= TEXT_MEMO_LIMIT)
        memo.clear();
    memo.emplace(text, form);
    return form;
}

// One element of a cumulative cost array; a malformed table is the cost file's fault.
const Json& cost_at(const Json& table, std::string_view key, std::int64_t level, const std::string& family)
{
    const Json& values = json::member(table, key);
    if (!values.is_array())
        throw cost_file_error(family + " \"" + std::string(key) + "\"");
    if (level < 0 || std::size_t(level) >= values.size())
        throw cost_file_error(family + " \"" + std::string(key) + "\" Lv." + std::to_string(level));
    const Json& value = values[std::size_t(level)];
    if (!value.is_number())
        throw cost_file_error(family + " \"" + std::string(key) + "\" Lv." + std::to_string(level));
    return value;
}

std::int64_t free_base_level(const Json& table, const std::string& family)
{
    const Json& value = json::member(table, "free_base_level");
    // Only an absent key means 0. A key written with an explicit null falls through to the check
    // below and is reported as a malformed table.
    if (value.is_null() && !table.contains("free_base_level"))
        return 0;
    if (!is_integer(value) || value.get<std::int64_t>() < 0)
        throw cost_file_error(family + " \"free_base_level\"");
    return value.get<std::int64_t>();
}

// Compares two numbers as Python does; other values are the caller's error.
int compare(const Json& a, const Json& b)
{
    auto number = [](const Json& v) { return v.is_number() || v.is_boolean(); };
    if (!number(a) || !number(b))
        throw DataError("비교할 수 없는 값입니다: " + py::repr(a) + ", " + py::repr(b));
    // Integers are compared as integers because a double cannot hold every 64-bit value: above
    // 2^53, two neighbouring integers could come out equal. Booleans take part as 0 and 1.
    if ((a.is_number_integer() || a.is_boolean()) && (b.is_number_integer() || b.is_boolean())) {
        const auto x = *py::to_int(a), y = *py::to_int(b);
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    const double x = *py::to_float(a), y = *py::to_float(b);
    return x < y ? -1 : (x > y ? 1 : 0);
}

// A missing total is an error and not a zero, since a zero would quietly pass an upper limit.
const Json& totals_field(const Json& totals, std::string_view key)
{
    if (totals.is_object())
        if (auto it = totals.find(key); it != totals.end())
            return *it;
    throw DataError("HEXA 자원 합계에 \"" + std::string(key) + "\" 값이 없습니다.");
}

} // namespace

// The lock is held while loading, so threads that arrive together cause one read. If loading
// throws, the pointer stays empty and the next call tries again.
std::shared_ptr<const CostData> _cost_data()
{
    std::lock_guard lock(cost_mutex);
    if (!cost_data)
        cost_data = load_cost_data();
    return cost_data;
}

// Drops only the shared pointer. A calculation already running keeps its own reference to the old
// table, and the next _cost_data call reads the file again.
void _reset_cost_data()
{
    std::lock_guard lock(cost_mutex);
    cost_data.reset();
}

// Gives the null result that stands for "no total". `issues` may be null, and otherwise the reason
// is appended after those already there.
Json unavailable(std::string_view reason, std::vector<std::string>* issues)
{
    if (issues)
        issues->emplace_back(reason);
    return nullptr;
}

// Works in three passes: normalise the identities, number the skill cores, then sum. One core that
// cannot be priced makes the whole result null, so a partial sum is not mistaken for a total. An
// empty core list is valid and gives zeros.
Json hexa_resources(const Json& payload, bool include_janus, const Json& stat_payload, std::vector<std::string>* issues)
{
    const Json& cores = json::member(payload, "character_hexa_core_equipment");
    if (!cores.is_array())
        return unavailable(NO_CORES, issues);
    // Kept for the whole call because `family` below points into this table, which
    // _reset_cost_data may meanwhile detach from the cache. It is fetched after the list check, so
    // a payload without cores does not need the file.
    const auto costs = _cost_data();

    using Identity = std::pair<std::string, std::string>;
    // Each core's identity, read once (null for a core that is no map).
    std::vector<std::optional<Identity>> identities;
    identities.reserve(cores.size());
    for (const Json& core : cores) {
        if (!core.is_object()) {
            // The placeholder keeps identities[i] in step with cores[i], which the summing loop
            // relies on.
            identities.emplace_back();
            continue;
        }
        identities.emplace_back(
            Identity{remembered(type_memo(), json::member(core, "hexa_core_type"), hexa_catalog::normalize_hexa_type),
                     remembered(name_memo(), json::member(core, "hexa_core_name"), soul_catalog::soul_key)});
    }

    // The position of a skill core is the number of its last listing among the skill cores.
    std::map<Identity, std::size_t> skill_position;
    // Repeats use up numbers too: skill cores listed as A, B, A give B position 1 and A position
    // 2. Level 0 cores are also numbered, so skipping them in the sum does not shift the family of
    // the others.
    std::size_t skill_count = 0;
    for (const auto& identity : identities)
        if (identity && identity->first == SKILL_TYPE)
            skill_position[*identity] = skill_count++;

    // Made with the same function as identity.second, otherwise the two could not be compared.
    static const std::string janus_key = soul_catalog::soul_key(Json("솔 야누스"));
    Json erda = 0;
    Json fragments = 0;
    std::map<Identity, std::int64_t> seen;
    for (std::size_t i = 0; i < cores.size(); ++i) {
        const Json& core = cores[i];
        // This must come before the identity is dereferenced, since such a core has none.
        if (!core.is_object())
            return unavailable(BAD_CORE_LIST, issues);
        const Identity& identity = *identities[i];
        const Json& name = json::member(core, "hexa_core_name");
        // The exclusion comes before the level is read, so an unreadable level on this core cannot
        // spoil a total that leaves it out.
        if (!include_janus && identity.second == janus_key)
            continue;
        const auto level = plain_integer(json::member(core, "hexa_core_level"));
        if (!level || *level < 0 || *level > hexa_catalog::HEXA_MAX_LEVEL)
            return unavailable(name_or(name, "코어") + std::string(BAD_LEVEL), issues);
        // Leaving before `seen` means that a listing at level 0 does not conflict with another
        // listing of the same core, and that a core without a cost table does no harm at level 0.
        if (*level == 0)
            continue;
        // A core listed twice at the same level is charged once. Two different levels leave no way
        // to choose, so the total is refused.
        if (auto it = seen.find(identity); it != seen.end()) {
            if (it->second != *level)
                return unavailable(name_or(name, "코어") + std::string(CONFLICTING_LEVELS), issues);
            continue;
        }
        seen.emplace(identity, *level);

        const Json* family = nullptr;
        Json family_id;
        const std::string& type = identity.first;
        // Mastery and enhancement cores have one table per type, skill cores are told apart by
        // position and common cores by name. Another type, or a common core with an unknown name,
        // leaves family_id null and ends in the refusal below.
        if (type == MASTERY_TYPE)
            family_id = "mastery";
        else if (type == ENHANCEMENT_TYPE)
            family_id = "enhancement";
        else if (type == SKILL_TYPE) {
            if (const std::size_t position = skill_position.at(identity); position < SKILL_FAMILIES.size())
                family_id = std::string(SKILL_FAMILIES[position]);
        } else if (type == COMMON_TYPE) {
            if (auto it = costs->names.find(identity.second); it != costs->names.end())
                family_id = it->second;
        }
        if (family_id.is_string())
            if (auto it = costs->families.find(family_id.get_ref<const std::string&>()); it != costs->families.end())
                family = &*it;
        if (!family)
            return unavailable(name_or(name, "이름 없는 코어") + std::string(NO_COST_TABLE), issues);

        const std::string& id = family_id.get_ref<const std::string&>();
        // The arrays are cumulative, so the cost of a core is its value at the level minus the
        // value at the free base. With erda values 0, 5, 12, 20 and a base of 1, a level 3 core
        // adds 20 - 5 = 15.
        const std::int64_t base = free_base_level(*family, id);
        erda = add(erda, subtract(cost_at(*family, "erda", *level, id), cost_at(*family, "erda", base, id)));
        fragments =
            add(fragments, subtract(cost_at(*family, "fragment", *level, id), cost_at(*family, "fragment", base, id)));
    }

    Json totals = Json::object();
    totals["erda"] = erda;
    totals["energy"] = times_1000(erda);
    totals["fragments"] = fragments;
    totals["basis"] = std::string(include_janus ? BASIS_WITH_JANUS : BASIS_WITHOUT_JANUS);
    if (!stat_payload.is_null()) {
        Json estimate = hexa_stat_resources(stat_payload);
        // A missing estimate voids the core totals as well, because the caller asked for a sum
        // that includes the stat cores.
        if (estimate.is_null())
            return unavailable(NO_STAT_ESTIMATE, issues);
        totals["erda"] = add(totals["erda"], estimate["erda"]);
        // Energy is derived from erda and must be computed again now that erda has grown.
        totals["energy"] = times_1000(totals["erda"]);
        // These two fields exist only when stat cores are included. The verdict uses `fragments`
        // for both ends when they are absent.
        totals["fragment_min"] = add(fragments, estimate["fragment_min"]);
        totals["fragment_max"] = add(fragments, estimate["fragment_max"]);
        totals["fragments"] = add(fragments, estimate["fragments"]);
        // The estimate is moved last, since the lines above still read from it.
        totals["stat"] = std::move(estimate);
        totals["basis"] = totals["basis"].get<std::string>() + std::string(BASIS_STAT_SUFFIX);
    }
    return totals;
}

// --- range checks ---

bool range_matches(const Json& actual, const Json& low, const Json& high)
{
    // A null limit is open and the limits are inclusive. Without limits even an unknown value
    // passes, but a single limit is enough to reject it: null against a minimum of 5 fails.
    if (low.is_null() && high.is_null())
        return true;
    if (actual.is_null())
        return false;
    if (!low.is_null() && compare(actual, low) < 0)
        return false;
    if (!high.is_null() && compare(actual, high) > 0)
        return false;
    return true;
}

bool total_starforce_matches(const Json& actual, const Json& cfg)
{
    // The exact value and the range are independent conditions, and both must hold when both are
    // set.
    const Json& exact = json::member(cfg, "total_starforce");
    if (!exact.is_null() && actual != exact)
        return false;
    return range_matches(actual, json::member(cfg, "total_starforce_min"), json::member(cfg, "total_starforce_max"));
}

Json hexa_resource_value(const Json& totals, const Json& cfg)
{
    const Json& unit = json::member(cfg, "hexa_resource_unit");
    // Any unit other than "energy", a missing one included, selects erda.
    return totals_field(totals, unit == "energy" ? "energy" : "erda");
}

std::string_view verdict_text(Verdict verdict)
{
    switch (verdict) {
    case Verdict::match:
        return "match";
    case Verdict::mismatch:
        return "mismatch";
    case Verdict::possible:
        return "possible";
    }
    return "mismatch";
}

// The fragment total is an interval, compared with the wanted range. For 40 to 60 fragments, a
// wanted minimum of 30 is a match, 50 is possible and 70 is a mismatch.
Verdict hexa_resource_verdict(const Json& totals, const Json& cfg)
{
    const Json& resource_min = json::member(cfg, "hexa_resource_min");
    const Json& resource_max = json::member(cfg, "hexa_resource_max");
    const Json& wanted_low = json::member(cfg, "hexa_fragment_min");
    const Json& wanted_high = json::member(cfg, "hexa_fragment_max");
    // A search without resource limits accepts characters whose totals are unavailable, so this
    // test must precede the null check.
    if (resource_min.is_null() && resource_max.is_null() && wanted_low.is_null() && wanted_high.is_null())
        return Verdict::match;
    if (totals.is_null())
        return Verdict::mismatch;
    // The value is fetched even when only fragment limits are set, so totals that are not null
    // need the erda or energy field in any case.
    if (!range_matches(hexa_resource_value(totals, cfg), resource_min, resource_max))
        return Verdict::mismatch;
    const Json& fragments = totals_field(totals, "fragments");
    const Json& low = totals.contains("fragment_min") ? totals["fragment_min"] : fragments;
    const Json& high = totals.contains("fragment_max") ? totals["fragment_max"] : fragments;
    // Both tests use the end most favourable to the character: only when even the highest count is
    // too small, or the lowest too large, is a match ruled out.
    if (!wanted_low.is_null() && compare(high, wanted_low) < 0)
        return Verdict::mismatch;
    if (!wanted_high.is_null() && compare(low, wanted_high) > 0)
        return Verdict::mismatch;
    if ((wanted_low.is_null() || compare(low, wanted_low) >= 0) &&
        (wanted_high.is_null() || compare(high, wanted_high) <= 0))
        return Verdict::match;
    return Verdict::possible;
}

bool hexa_resource_matches(const Json& totals, const Json& cfg)
{
    // A possible match counts as a match here, so characters whose estimate merely overlaps the
    // wanted range are kept.
    return hexa_resource_verdict(totals, cfg) != Verdict::mismatch;
}

// --- HEXA stat estimate ---

double _stat_transition(const std::array<int, 3>& state, int axis)
{
    if (state.at(std::size_t(axis)) >= STAT_MAX_LEVEL)
        return 0.0;
    const double p = _STAT_PROB.at(std::size_t(state[0]));
    if (axis == 0)
        return p;
    // At least 1 here, because the requested sub stat itself passed the level check above. The
    // division therefore has no zero case.
    const int growing = (state[1] < STAT_MAX_LEVEL ? 1 : 0) + (state[2] < STAT_MAX_LEVEL ? 1 : 0);
    return (1.0 - p) / growing;
}

namespace {

constexpr int STAT_SIDE = STAT_MAX_LEVEL + 1;

// Reads the three levels as digits in base 11: (1, 2, 3) becomes (1 * 11 + 2) * 11 + 3 = 146.
std::size_t state_index(int main, int sub1, int sub2)
{
    return std::size_t((main * STAT_SIDE + sub1) * STAT_SIDE + sub2);
}

// Every state's record, filled once (thread-safe static initialisation); each parent precedes its
// children in index order, so one pass in that order computes exactly what the recursion would.
const std::array<PathRecord, STAT_SIDE * STAT_SIDE * STAT_SIDE>& path_table()
{
    static const auto table = [] {
        std::array<PathRecord, STAT_SIDE * STAT_SIDE * STAT_SIDE> records{};
        for (int main = 0; main < STAT_SIDE; ++main)
            for (int sub1 = 0; sub1 < STAT_SIDE; ++sub1)
                for (int sub2 = 0; sub2 < STAT_SIDE; ++sub2) {
                    // The minimum starts at the largest integer so that the first reachable parent
                    // replaces it. A state that no path reaches keeps probability 0.
                    PathRecord record{0.0, 0.0, std::numeric_limits<std::int64_t>::max(), 0};
                    const std::array<int, 3> state{main, sub1, sub2};
                    if (main == 0 && sub1 == 0 && sub2 == 0)
                        record = {1.0, 0.0, 0, 0};
                    for (int axis = 0; axis < 3; ++axis) {
                        if (state[std::size_t(axis)] == 0)
                            continue;
                        std::array<int, 3> parent = state;
                        --parent[std::size_t(axis)];
                        const PathRecord& from = records[state_index(parent[0], parent[1], parent[2])];
                        const double t = _stat_transition(parent, axis);
                        // Skipping unreachable parents also keeps their placeholder minimum out of
                        // the addition below, where it would overflow.
                        if (from.probability == 0.0 || t == 0.0)
                            continue;
                        // An upgrade is priced by the main level before it, hence the parent's
                        // level and not that of the new state.
                        const int cost = _STAT_COST[std::size_t(parent[0])];
                        record.probability += from.probability * t;
                        // `weighted` sums path probability times path cost. If a parent has
                        // probability 0.5 and weighted 10, a step with cost 20 and t 0.2 adds 0.1
                        // to the probability and (10 + 0.5 * 20) * 0.2 = 4 here. Their quotient,
                        // 40, is the parent's mean of 20 plus the step.
                        record.weighted += (from.weighted + from.probability * cost) * t;
                        record.minimum = std::min(record.minimum, from.minimum + cost);
                        record.maximum = std::max(record.maximum, from.maximum + cost);
                    }
                    records[state_index(main, sub1, sub2)] = record;
                }
        return records;
    }();
    return table;
}

} // namespace

// Levels outside 0 to 10 throw, because their index could land on another state's record or past
// the end of the table.
PathRecord _stat_paths(int main, int sub1, int sub2)
{
    for (int level : {main, sub1, sub2})
        if (level < 0 || level > STAT_MAX_LEVEL)
            throw std::out_of_range("HEXA stat level " + std::to_string(level));
    return path_table()[state_index(main, sub1, sub2)];
}

// All three slot keys must hold arrays. An empty one is a slot without a core and adds nothing,
// while any malformed slot makes the whole estimate null.
Json hexa_stat_resources(const Json& payload)
{
    if (!payload.is_object())
        return nullptr;
    std::int64_t erda = 0, opening = 0, low = 0, high = 0, count = 0;
    double expected = 0.0;
    for (std::size_t slot = 0; slot < STAT_SLOTS.size(); ++slot) {
        const Json& cores = json::member(payload, STAT_SLOTS[slot]);
        if (!cores.is_array() || cores.size() > 1)
            return nullptr;
        if (cores.empty())
            continue;
        const Json& entry = cores[0];
        if (!entry.is_object())
            return nullptr;
        std::array<std::int64_t, 4> values{};
        const std::array<std::string_view, 4> keys = {"main_stat_level", "sub_stat_level_1", "sub_stat_level_2",
                                                      "stat_grade"};
        for (std::size_t i = 0; i < keys.size(); ++i) {
            const auto value = plain_integer(json::member(entry, keys[i]));
            if (!value)
                return nullptr;
            values[i] = *value;
        }
        // The range check must come before the narrowing to int and before _stat_paths, which
        // throws on such levels where this function promises null.
        for (std::size_t i = 0; i < 3; ++i)
            if (values[i] < 0 || values[i] > STAT_MAX_LEVEL)
                return nullptr;
        // The grade has to equal the sum of the levels, as in 5 + 8 + 7 = 20. A payload that
        // contradicts itself is refused.
        if (values[0] + values[1] + values[2] != values[3] || values[3] > STAT_MAX_GRADE)
            return nullptr;
        const PathRecord record = _stat_paths(int(values[0]), int(values[1]), int(values[2]));
        // An unreachable state has no mean cost, and the division below would be by zero.
        if (record.probability == 0.0)
            return nullptr;
        const auto [core_erda, core_fragments] = _STAT_ACTIVATION[slot];
        erda += core_erda;
        opening += core_fragments;
        // Dividing by the probability gives the mean cost of only those paths that end in this
        // state. Activation fragments are not part of it: they collect in `opening`, whereas low
        // and high include them at once.
        expected += record.weighted / record.probability;
        low += record.minimum + core_fragments;
        high += record.maximum + core_fragments;
        ++count;
    }
    Json estimate = Json::object();
    estimate["erda"] = erda;
    // Rounding happens once, on the sum over the slots, with halves going up: means of 10.25 and
    // 10.25 give 20.5 and then 21, where rounding each would give 20.
    estimate["fragments"] = opening + std::int64_t(std::floor(expected + 0.5));
    estimate["fragment_min"] = low;
    estimate["fragment_max"] = high;
    estimate["cores"] = count;
    estimate["estimated"] = true;
    return estimate;
}

} // namespace kelvarn::core::hexa_resources
