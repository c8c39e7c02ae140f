// The preset combination re-runs: every other combination of the equipment, hyper-stat and ability
// presets, audited over the caller's payloads with only the swapped payloads laid over them.
//
// A swapped payload depends on one preset number only, so each is built once per call (when a
// combination first needs it) and shared by the views of every combination that uses it; each
// audit still builds its own report.

#include "kelvarn/core/combat_power/combat_power.h"

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kelvarn/base/errors.h"
#include "kelvarn/base/py.h"
#include "kelvarn/core/combat_power/audit_internal.h"
#include "kelvarn/core/combat_power/payload_reading.h"
#include "kelvarn/core/combat_power/preset_rerun_internal.h"

namespace kelvarn::core::combat_power {

namespace {

using reading::field;

constexpr std::string_view kEquipmentEndpoint = "character/item-equipment";
constexpr std::string_view kHyperEndpoint = "character/hyper-stat";
constexpr std::string_view kAbilityEndpoint = "character/ability";
constexpr std::string_view kEquipmentKind = "장비";
constexpr std::string_view kHyperKind = "하이퍼";
constexpr std::string_view kAbilityKind = "어빌리티";
constexpr std::string_view kEquipmentPrefix = "item_equipment_preset_";
constexpr std::string_view kHyperPrefix = "hyper_stat_preset_";
constexpr std::string_view kAbilityPrefix = "ability_preset_";
constexpr std::string_view kAndroidPrefix = "android_preset_";
constexpr std::string_view kHeartSlot = "기계 심장";

constexpr std::string_view kScope = "프리셋 조합 예상값 · 유니온은 현재 적용 상태 유지";
constexpr std::string_view kMismatchReason =
    "현재 옵션의 직접 계산이 API 전투력과 일치하지 않아 조합 계산을 보류합니다.";
constexpr std::string_view kWarningsReason =
    "옵션 유효기간 또는 API 데이터의 갱신 시점을 확정할 수 없습니다. 게임 접속 후 다시 조회하세요.";
constexpr std::string_view kSetReason =
    "장비 세트 구성이 달라 세트 효과를 확정할 수 없습니다. 이 프리셋을 착용한 뒤 다시 조회하세요.";
constexpr std::string_view kTitleReason = "선택한 장비 프리셋의 칭호 정보가 없습니다.";
constexpr std::string_view kAndroidReason =
    "선택한 프리셋의 안드로이드 적용 상태를 확정할 수 없습니다. 착용 후 다시 조회하세요.";

// The baseline keys a blocked report does not take over, in the order they are reset.
constexpr std::array<std::string_view, 6> kBlockedKeys = {
    "calculated_combat_power", "job_rule", "xenon_legacy_estimate", "inputs", "ledger", "missing",
};

std::string preset_key(std::string_view prefix, std::int64_t number)
{
    return std::string(prefix) + std::to_string(number);
}

// data.get(key) or {}: the payload as fetched, before any check of its contents.
const Json& fetched_payload(const PayloadView& data, std::string_view key)
{
    const Json* entry = data.entry(key);
    return reading::as_map(entry == nullptr ? reading::absent() : *entry);
}

bool nonempty_list(const Json& value)
{
    return value.is_array() && !value.empty();
}

bool ability_present(const Json& value)
{
    return value.is_object() && field(value, "ability_info").is_array();
}

// The active number first, then every other present preset, ascending.
std::vector<Json> preset_options(const Json& active, const Json& payload, std::string_view prefix,
                                 bool (*present)(const Json&))
{
    std::vector<Json> options{active};
    for (std::int64_t number = 1; number <= 3; ++number) {
        if (!present(field(payload, preset_key(prefix, number))))
            continue;
        const Json value(number);
        bool listed = false;
        for (const Json& option : options)
            listed = listed || option == value;
        if (!listed)
            options.push_back(value);
    }
    return options;
}

// A copy of `payload` as if each change were assigned in turn: a key keeps its place and takes its
// last value; new keys follow in the order first assigned. Replaced values are never copied.
using Changes = std::vector<std::pair<std::string_view, const Json*>>;

std::shared_ptr<const Json> changed_copy(const Json& payload, const Changes& changes)
{
    const auto last = [&](std::string_view key) -> const Json* {
        const Json* value = nullptr;
        for (const auto& [changed, changed_value] : changes)
            if (changed == key)
                value = changed_value;
        return value;
    };
    auto copy = std::make_shared<Json>(Json::object());
    Json::object_t& entries = copy->get_ref<Json::object_t&>();
    entries.reserve(payload.size() + changes.size());
    for (const auto& [key, value] : payload.get_ref<const Json::object_t&>()) {
        const Json* changed = last(key);
        entries.emplace_back(key, changed == nullptr ? value : *changed);
    }
    for (const auto& [key, value] : changes)
        if (!payload.contains(key) && copy->find(key) == copy->end())
            entries.emplace_back(std::string(key), *last(key));
    return copy;
}

// What swapping in one equipment preset does: the reason it cannot be estimated, or what its copies
// of the item-equipment payload (and, for a preset with a mechanical heart, the android payload)
// hold. The copies are made when the first estimate needs them.
struct GearSwap
{
    std::int64_t gear = 0;
    std::optional<std::string_view> reason;
    const Json* items = nullptr;
    std::optional<Json> title;
    bool android_swap = false;            // else the android payload stays as fetched
    const Json* android_target = nullptr; // the preset's android map merged in, or nullptr
    std::shared_ptr<const Json> equipment;
    std::shared_ptr<const Json> android;
};

GearSwap swap_gear(const PayloadView& data, const Json& equipment, std::int64_t gear,
                   const std::vector<std::string>& worn_signature)
{
    GearSwap swap;
    swap.gear = gear;
    swap.items = &field(equipment, preset_key(kEquipmentPrefix, gear));
    if (set_signature(*swap.items) != worn_signature) {
        // The set-effect payload is never swapped, so another set composition cannot be estimated.
        swap.reason = kSetReason;
    } else {
        swap.title = preset_title(equipment, gear);
        if (!swap.title)
            swap.reason = kTitleReason;
    }

    // The android check runs whatever the outcome above, so its reason wins.
    const Json* android_entry = data.entry(ANDROID_ENDPOINT);
    bool heart = false;
    for (const Json& item : *swap.items)
        heart = heart || reading::is_text(field(item, "item_equipment_slot"), kHeartSlot);
    if (android_entry == nullptr || !heart)
        return swap;
    if (py::truthy(*android_entry) && !android_entry->is_object())
        throw DataError("전투력 검산의 '" + std::string(ANDROID_ENDPOINT) +
                        "' 값이 맵이 아닙니다: " + py::repr(*android_entry));
    const Json& android = reading::as_map(*android_entry);
    const Json& target = field(android, preset_key(kAndroidPrefix, gear));
    const Json& target_name = field(target, "android_name");
    if (target.is_object() && target_name.is_string() &&
        !py::strip(target_name.get_ref<const std::string&>()).empty()) {
        swap.android_swap = true;
        swap.android_target = &target;
        return swap;
    }
    bool no_presets = field(android, "android_name").is_null();
    for (std::int64_t i = 1; i <= 3; ++i)
        no_presets = no_presets && field(android, preset_key(kAndroidPrefix, i)).is_null();
    if (no_presets)
        swap.android_swap = true;
    else
        swap.reason = kAndroidReason;
    return swap;
}

// The copies of an estimable swap.
void build_copies(GearSwap& swap, const PayloadView& data, const Json& equipment)
{
    if (swap.equipment != nullptr)
        return;
    const Json number(swap.gear);
    swap.equipment =
        changed_copy(equipment, {{"item_equipment", swap.items}, {"preset_no", &number}, {"title", &*swap.title}});
    if (!swap.android_swap)
        return;
    const Json& android = reading::as_map(*data.entry(ANDROID_ENDPOINT));
    Changes changes;
    if (swap.android_target != nullptr)
        for (const auto& [key, value] : swap.android_target->get_ref<const Json::object_t&>())
            changes.emplace_back(key, &value);
    changes.emplace_back("preset_no", &number);
    swap.android = changed_copy(android, changes);
}

// The report of a blocked combination: the baseline's values without its estimates or walk.
Json blocked_report(const Json& baseline, std::string_view reason)
{
    const auto reset = [reason](std::size_t i) -> Json {
        switch (i) {
        case 3:
            return Json::object();
        case 4:
            return Json::array();
        case 5:
            return Json::array({reason});
        default:
            return Json();
        }
    };
    Json report = Json::object();
    Json::object_t& entries = report.get_ref<Json::object_t&>();
    entries.reserve(baseline.size() + 8);
    std::array<bool, kBlockedKeys.size()> placed{};
    for (const auto& [key, value] : baseline.get_ref<const Json::object_t&>()) {
        if (key == "preset_reports")
            continue;
        std::size_t i = 0;
        while (i < kBlockedKeys.size() && kBlockedKeys[i] != key)
            ++i;
        if (i < kBlockedKeys.size()) {
            placed[i] = true;
            entries.emplace_back(key, reset(i));
        } else {
            entries.emplace_back(key, value);
        }
    }
    for (std::size_t i = 0; i < kBlockedKeys.size(); ++i)
        if (!placed[i])
            entries.emplace_back(std::string(kBlockedKeys[i]), reset(i));
    return report;
}

// The eight keys every estimate report ends with.
void finish(Json& report, Json selection, const Json& baseline)
{
    const Json& current = rerun::required(baseline, "api_combat_power");
    const bool estimated = !field(report, "calculated_combat_power").is_null();
    rerun::set_key(report, "active_presets", std::move(selection));
    rerun::set_key(report, "api_combat_power", nullptr);
    rerun::set_key(report, "current_api_combat_power", current);
    rerun::set_key(report, "difference", nullptr);
    rerun::set_key(report, "difference_percent", nullptr);
    rerun::set_key(report, "usable_for_search", false);
    rerun::set_key(report, "status", estimated ? "preview" : "unavailable");
    rerun::set_key(report, "scope", kScope);
}

// The swapped payload of one preset number, built when first asked for.
template <typename Build> const std::shared_ptr<const Json>& built(std::shared_ptr<const Json>& slot, Build build)
{
    if (slot == nullptr)
        slot = build();
    return slot;
}

} // namespace

Json audit_preset_combinations(const Json& data, const Json& baseline)
{
    rerun::baseline_map(baseline);
    // A job warning excludes the character, except Xenon when its current value was computed.
    if (py::truthy(field(baseline, "job_warning")) &&
        (!reading::is_text(field(baseline, "job"), "제논") || field(baseline, "calculated_combat_power").is_null()))
        return Json::array();

    const Json& active = rerun::required(baseline, "active_presets");
    if (!active.is_object())
        throw DataError("전투력 검산 보고서의 'active_presets' 값이 맵이 아닙니다: " + py::repr(active));
    const PayloadView view(data);
    const Json& equipment = fetched_payload(view, kEquipmentEndpoint);
    const Json& hyper = fetched_payload(view, kHyperEndpoint);
    const Json& ability = fetched_payload(view, kAbilityEndpoint);

    const Json& active_gear = field(active, kEquipmentKind);
    const Json& active_hyper = field(active, kHyperKind);
    const Json& active_ability = field(active, kAbilityKind);
    const std::vector<Json> gears = preset_options(active_gear, equipment, kEquipmentPrefix, nonempty_list);
    const std::vector<Json> hypers = preset_options(active_hyper, hyper, kHyperPrefix, nonempty_list);
    const std::vector<Json> abilities = preset_options(active_ability, ability, kAbilityPrefix, ability_present);

    // The reasons that hold for every combination, the later one winning.
    std::optional<std::string_view> common_reason;
    if (py::truthy(field(baseline, "snapshot_changed")) || !reading::is_text(field(baseline, "status"), "matched"))
        common_reason = kMismatchReason;
    if (py::truthy(field(baseline, "source_consistency_warnings")))
        common_reason = kWarningsReason;

    std::optional<std::vector<std::string>> worn_signature;
    std::vector<std::optional<GearSwap>> gear_swaps(gears.size());
    std::vector<std::shared_ptr<const Json>> hyper_copies(hypers.size());
    std::vector<std::shared_ptr<const Json>> ability_copies(abilities.size());
    std::optional<std::optional<std::string>> stamp; // read when the first audit runs
    Json ammunition;

    Json reports = Json::array();
    for (std::size_t g = 0; g < gears.size(); ++g) {
        const bool swap_equipment = gears[g] != active_gear;
        GearSwap* gear_swap = nullptr;
        if (swap_equipment) {
            if (!worn_signature)
                worn_signature = set_signature(reading::as_list(field(equipment, "item_equipment")));
            if (!gear_swaps[g])
                gear_swaps[g] = swap_gear(view, equipment, gears[g].get<std::int64_t>(), *worn_signature);
            gear_swap = &*gear_swaps[g];
        }
        for (std::size_t h = 0; h < hypers.size(); ++h) {
            for (std::size_t a = 0; a < abilities.size(); ++a) {
                Json selection = active;
                selection[std::string(kEquipmentKind)] = gears[g];
                selection[std::string(kHyperKind)] = hypers[h];
                selection[std::string(kAbilityKind)] = abilities[a];
                if (selection == active)
                    continue;

                std::optional<std::string_view> reason = common_reason;
                if (gear_swap != nullptr && gear_swap->reason)
                    reason = gear_swap->reason;
                if (reason) {
                    Json report = blocked_report(baseline, *reason);
                    finish(report, std::move(selection), baseline);
                    reports.push_back(std::move(report));
                    continue;
                }

                PayloadView swapped = view;
                if (gear_swap != nullptr) {
                    build_copies(*gear_swap, view, equipment);
                    swapped = swapped.with(std::string(kEquipmentEndpoint), gear_swap->equipment);
                    if (gear_swap->android != nullptr)
                        swapped = swapped.with(std::string(ANDROID_ENDPOINT), gear_swap->android);
                }
                if (hypers[h] != active_hyper) {
                    const Json number = hypers[h];
                    swapped = swapped.with(std::string(kHyperEndpoint), built(hyper_copies[h], [&] {
                                               return changed_copy(hyper, {{"use_preset_no", &number}});
                                           }));
                }
                if (abilities[a] != active_ability) {
                    const Json number = abilities[a];
                    const Json& lines =
                        field(field(ability, preset_key(kAbilityPrefix, number.get<std::int64_t>())), "ability_info");
                    swapped = swapped.with(
                        std::string(kAbilityEndpoint), built(ability_copies[a], [&] {
                            return changed_copy(ability, {{"ability_info", &lines}, {"preset_no", &number}});
                        }));
                }
                if (!stamp) {
                    stamp = rerun::observation_time(baseline);
                    // An estimate keeps the ammunition the baseline was computed with.
                    if (py::truthy(field(baseline, "ammunition_selected")))
                        ammunition = rerun::required(baseline, "ammunition_attack");
                }
                Json report = audit_current(swapped, *stamp, ammunition);
                finish(report, std::move(selection), baseline);
                reports.push_back(std::move(report));
            }
        }
    }
    return reports;
}

} // namespace kelvarn::core::combat_power
