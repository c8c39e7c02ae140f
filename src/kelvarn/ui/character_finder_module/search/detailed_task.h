#pragma once
// The per-candidate task of a detailed search: the pending order and the last set-up before the pool,
// `fetch` (name -> OCID -> evaluation, with the fresh re-check of a live search) and `record_failure`.

#include <optional>
#include <string>
#include <string_view>

#include "kelvarn/base/json.h"
#include "kelvarn/ui/character_finder_module/search/detailed_run_context.h"

namespace kelvarn::ui::character_finder_module {

// The error text of a candidate whose failure has an empty first line.
inline constexpr std::string_view UNKNOWN_LOOKUP_ERROR = "알 수 없는 조회 오류";

// (candidate, evaluation, error): the evaluation is empty exactly when the error is set, and an error
// is never empty.
struct CandidateOutcome
{
    Json candidate; // the candidate's map, decoded for this lookup; null for none
    std::optional<Json> evaluation;
    std::optional<std::string> error;
};

// On the search thread, after setup_run_state: the pending list (resumed names last), the retry
// entry's "attempted", the checkpoint write of a retry, the cursor, the loop clocks and the first
// progress.
void prepare_pending(RunContext& ctx);

// One candidate, on a worker thread; reads only what is fixed before the pool opens. Failures of the
// look-up and evaluation become the outcome's error; the cancellation error passes, and so does an
// error of the opening cancellation test or of reading the name.
CandidateOutcome fetch(const RunContext& ctx, const Json& cand);

// Counts _clean(reason) ("기타 조건 불일치" when blank) in ctx.failure_reasons.
void record_failure(RunContext& ctx, const Json& reason);
// The same for a reason already held as text.
void record_failure_text(RunContext& ctx, std::string_view reason);

} // namespace kelvarn::ui::character_finder_module
