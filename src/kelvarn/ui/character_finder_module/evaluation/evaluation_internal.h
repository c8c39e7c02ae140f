#pragma once
// One call of EvaluationContext::evaluate: its payloads and the values its stages hand on to the
// later stages and the row. Internal to the evaluation's source files; used by one thread.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kelvarn/base/json.h"
#include "kelvarn/core/equipment_engine/matching.h"
#include "kelvarn/ui/character_finder_module/evaluation/evaluation.h"

namespace kelvarn::ui::character_finder_module::evaluation_detail {

using Payload = std::shared_ptr<const Json>; // the client's shared answer; null = none
using Valid = std::function<bool(const Json&)>;
// A result that ends the evaluation, or none to go on with the next stage.
using Outcome = std::optional<Json>;

// The run's configuration as the equipment checks read it, derived once per run.
struct Prepared
{
    // Only the keys the item checks and the equipment verdict read (every condition group and the
    // exact fields), so the verdict's per-call copy of the configuration stays small.
    Json equipment_cfg;
    // base_cfg of it: the item-check keys with their defaults.
    Json equipment_base;
    // item_matches over equipment_base, read once for the run; any thread.
    std::optional<core::equipment_engine::ItemMatcher> equipment_items;
};
std::shared_ptr<const Prepared> prepare(const Json& cfg);

// {"stage": stage}
Json stage_result(std::string_view stage);
// int(cfg[key]) of a whole number or a text holding one; DataError naming the key otherwise.
std::int64_t config_int(const Json& cfg, std::string_view key);
// int(value) of a given bound; DataError naming the key otherwise.
std::int64_t bound_int(const Json& value, std::string_view key);
// f"{value:,.0f}" of a number.
std::string grouped_number(const Json& value);

struct Evaluation
{
    Evaluation(const EvaluationContext& ctx, const Json& cand, const std::string& ocid, const Json& params,
               const EvaluateOptions& options);

    // The whole evaluation, stage by stage.
    Json run();

    // The payload, or null when it is still incomplete after one forced refetch.
    Payload required_json(const std::string& endpoint, const Json& query, std::string_view label, bool empty_ok = false,
                          const Valid& valid = {});

    Outcome profile_stage();
    Outcome stat_stage();
    Outcome union_stage();
    Outcome hexa_stage();
    Outcome equipment_stage();
    void combat_values();
    Outcome combat_stage();
    Json combat_payload_set();
    Json result_row();

    const EvaluationContext& ctx;
    const Json& cfg;
    const Json& cand;
    const std::string& ocid;
    const Json& params;
    const EvaluateOptions& options;

    Json name;
    std::vector<std::string> recovered_sources;
    Payload basic;
    Payload stat;
    Payload equip;
    std::string combat, starforce, arcane, authentic;
    Json union_level = "";
    Json artifact_level = "";
    std::string hexa_summary;
    Json hexa_totals;
    Json matched_item;                 // held here when no payload holds the matched item
    const Json* matched_row = nullptr; // the matched item: in *equip or matched_item
    std::string matched_source;
    Json combat_value;
    Json combat_output;
    std::string combat_value_basis;
};

} // namespace kelvarn::ui::character_finder_module::evaluation_detail
