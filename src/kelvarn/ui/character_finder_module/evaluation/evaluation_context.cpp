// The evaluation frame: the run's shared context, the fetch with its one forced refetch, and the
// order of the stages.

#include "kelvarn/ui/character_finder_module/evaluation/evaluation.h"

#include <cmath>
#include <utility>

#include "kelvarn/base/errors.h"
#include "kelvarn/base/py.h"
#include "kelvarn/core/equipment_engine/api_client.h"
#include "kelvarn/ui/character_finder_module/evaluation/evaluation_internal.h"
#include "kelvarn/ui/character_finder_module/evaluation/finder_values.h"

namespace kelvarn::ui::character_finder_module {

namespace {

// Non-empty after _clean and not "미적용".
bool active_text(const Json& value)
{
    // "미적용" is the choice that switches a condition off, so it counts like an empty text.
    const std::string text = _clean(value);
    return !text.empty() && text != "미적용";
}

} // namespace

// Decides whether profile_stage needs the basic payload outside the verification pass. It has to
// cover each condition that profile_matches tests: one added there alone would be skipped without
// a word when no other is active.
bool profile_conditions_active(const Json& cfg)
{
    return !_clean(json::member(cfg, "guild")).empty() || py::truthy(json::member(cfg, "create_year")) ||
           active_text(json::member(cfg, "access")) || active_text(json::member(cfg, "liberation"));
}

// The config parameter is moved into cfg, so the later initialisers read the member. This relies
// on cfg being declared before needs_basic_filter and prepared_, as members are initialised in
// order of declaration.
EvaluationContext::EvaluationContext(Json config, core::equipment_engine::AdaptiveApiClient& api_client,
                                     CombatAudits combat_audits, DataDiagnostics seed)
    : cfg(std::move(config)), client(api_client), audits(std::move(combat_audits)),
      needs_basic_filter(profile_conditions_active(cfg)), data_diagnostics(seed),
      prepared_(evaluation_detail::prepare(cfg))
{
}

Json EvaluationContext::evaluate(const Json& cand, const std::string& ocid, const Json& params,
                                 const EvaluateOptions& options) const
{
    // All state of a candidate lives in this local object, which holds references to the
    // arguments; they need to last for this call.
    evaluation_detail::Evaluation evaluation(*this, cand, ocid, params, options);
    return evaluation.run();
}

DataDiagnostics EvaluationContext::diagnostics() const
{
    // The copy is taken under the lock, but a refetch still under way is counted in refetches and
    // not yet in recovered or unavailable.
    std::lock_guard lock(data_diagnostic_lock);
    return data_diagnostics;
}

namespace evaluation_detail {

Json stage_result(std::string_view stage)
{
    return Json{{"stage", stage}};
}

std::int64_t bound_int(const Json& value, std::string_view key)
{
    if (const std::optional<std::int64_t> n = py::to_int(value))
        return *n;
    throw DataError("검색 설정의 " + std::string(key) + " 값을 정수로 읽을 수 없습니다: " + py::str(value));
}

std::int64_t config_int(const Json& cfg, std::string_view key)
{
    const Json* value = json::find_member(cfg, key);
    // A missing key gets its own message, apart from a value that is present but unreadable.
    if (!value)
        throw DataError("검색 설정에 " + std::string(key) + " 값이 없습니다.");
    return bound_int(*value, key);
}

std::string grouped_number(const Json& value)
{
    // is_number_integer also holds for unsigned values, so those are taken out first and read by
    // their own type.
    if (value.is_number_unsigned())
        return py::thousands(std::int64_t(value.get<std::uint64_t>()));
    if (value.is_number_integer())
        return py::thousands(value.get<std::int64_t>());
    // NaN and infinity have no whole number to round to and end in the error below.
    if (value.is_number_float() && std::isfinite(value.get<double>()))
        return py::thousands(py::round_to_int(value.get<double>()));
    throw DataError("HEXA 재료 값이 숫자가 아닙니다: " + py::str(value));
}

Evaluation::Evaluation(const EvaluationContext& context, const Json& candidate, const std::string& id,
                       const Json& query, const EvaluateOptions& opts)
    : ctx(context), cfg(context.cfg), cand(candidate), ocid(id), params(query), options(opts)
{
    // The name is the row's fallback when the basic payload has none, so a candidate without the
    // key is refused at once.
    const Json* character_name = json::find_member(cand, "character_name");
    if (!character_name)
        throw DataError("후보 정보에 character_name이 없습니다.");
    name = *character_name;
}

Payload Evaluation::required_json(const std::string& endpoint, const Json& query, std::string_view label, bool empty_ok,
                                  const Valid& valid)
{
    // The order matters: valid runs last and so receives an object, and an empty one just when
    // empty_ok allows it.
    const auto complete = [&](const Payload& answer) {
        return answer && answer->is_object() && (empty_ok || !answer->empty()) && (!valid || valid(*answer));
    };
    Payload first = ctx.client.get_json(endpoint, query, 8, true, options.force_refresh);
    if (complete(first))
        return first;
    {
        // The lock covers the counter and is released before the request, so other evaluations
        // don't wait on the network.
        std::lock_guard lock(ctx.data_diagnostic_lock);
        ++ctx.data_diagnostics.refetches;
    }
    Payload second = ctx.client.get_json(endpoint, query, 8, true, true);
    const bool recovered = complete(second);
    {
        std::lock_guard lock(ctx.data_diagnostic_lock);
        // Each refetch ends in exactly one of these two counters.
        ++(recovered ? ctx.data_diagnostics.recovered : ctx.data_diagnostics.unavailable);
    }
    if (!recovered)
        return nullptr;
    // Remembered per evaluation; the row's status text reports how many there were.
    recovered_sources.emplace_back(label);
    return second;
}

// The first stage to return a result ends the evaluation, which spares the requests of the later
// ones. The order is also a data order: combat_stage reads the source left by equipment_stage and
// the number left by combat_values.
Json Evaluation::run()
{
    if (Outcome end = profile_stage())
        return std::move(*end);
    if (Outcome end = stat_stage())
        return std::move(*end);
    if (Outcome end = union_stage())
        return std::move(*end);
    if (Outcome end = hexa_stage())
        return std::move(*end);
    if (Outcome end = equipment_stage())
        return std::move(*end);
    combat_values();
    if (Outcome end = combat_stage())
        return std::move(*end);
    // Without a row the bare verdict is enough, and the basic payload result_row might still need
    // isn't requested.
    if (!options.build_row)
        return stage_result("match");
    return result_row();
}

} // namespace evaluation_detail

} // namespace kelvarn::ui::character_finder_module
