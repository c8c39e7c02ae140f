/*
 * Orders the candidates still to be looked up, then takes one candidate at a time from its name to
 * an OCID and on to an evaluation. The ordering runs once on the search thread and fills ctx; the
 * look-ups then run on worker threads against a const ctx and hand their findings back as
 * outcomes. An ordinary error is turned into text inside the outcome, so one bad candidate does
 * not end the search, while cancellation and search-ending errors pass through. The failure tally
 * is a plain read and write of ctx.failure_reasons, without a lock.
 */
#include "kelvarn/ui/character_finder_module/search/detailed_task.h"

#include <algorithm>
#include <exception>

#include "kelvarn/base/clock.h"
#include "kelvarn/base/errors.h"
#include "kelvarn/base/py.h"
#include "kelvarn/core/equipment_engine/api_client.h"
#include "kelvarn/core/player_error.h"
#include "kelvarn/ui/character_finder_module/evaluation/finder_values.h"

namespace kelvarn::ui::character_finder_module {

namespace {

constexpr std::size_t ERROR_TEXT_LIMIT = 500;

bool is_match(const Json& evaluation)
{
    return json::member(evaluation, "stage") == "match";
}

// Carries no date, unlike the dated parameters of a search for a past day.
Json ocid_query(const std::string& ocid)
{
    Json query = Json::object();
    query["ocid"] = ocid;
    return query;
}

// The evaluation that stands for a match the fresh check did not confirm.
Json fresh_failure(const Json& fresh)
{
    const Json& stage = json::member(fresh, "stage");
    const Json& reason = json::member(fresh, "fresh_reason");
    Json failure = Json::object();
    failure["stage"] = "fresh_fail";
    // Without a specific reason, the stage at which the fresh check ended stands in for it.
    failure["fresh_reason"] = py::truthy(reason) ? reason : stage;
    // Keeps "fresh_fail" from naming itself as the failed stage: such a result is filed under
    // "basic_fail", any other stage under its own name.
    failure["failed_stage"] = stage == "fresh_fail" ? Json("basic_fail") : stage;
    for (const char* key : {"hexa_totals", "hexa_issue", "hexa_out_of_range", "data_issue", "combat_issue"})
        failure[key] = json::member(fresh, key);
    return failure;
}

std::string error_text(std::string_view what)
{
    std::string text = first_line(what, ERROR_TEXT_LIMIT);
    if (text.empty()) // the loop tells a failed task by a non-empty error
        text = UNKNOWN_LOOKUP_ERROR;
    return text;
}

} // namespace

// Stores positions in ctx.candidates, not copies, so that list must not change afterwards. For
// candidates A, B, C, D with B completed and A resumed, the order becomes C, D, A.
void prepare_pending(RunContext& ctx)
{
    // Resumed names go last, each part keeping the candidates' order.
    ctx.pending_candidates.clear();
    std::vector<std::size_t> resumed;
    for (std::size_t i = 0; i < ctx.candidates.size(); ++i) {
        const std::string name = name_key(ctx.candidates.at(i));
        if (!ctx.completed_names->contains(name))
            (ctx.resumed_names.contains(name) ? resumed : ctx.pending_candidates).push_back(i);
    }
    ctx.pending_candidates.insert(ctx.pending_candidates.end(), resumed.begin(), resumed.end());
    // Set before the checkpoint write below, so that a retry's stored entry already has its count.
    if (ctx.retry_record)
        (*ctx.retry_record)["attempted"] = static_cast<std::int64_t>(ctx.pending_candidates.size());
    if (py::truthy(json::member(ctx.cfg, "retry_failed")))
        ctx.persist_checkpoint();
    ctx.iterator = 0;
    ctx.last_emit = 0.0;
    ctx.last_checkpoint = clock::monotonic();
    ctx.progress(ctx.processed, ctx.total);
}

CandidateOutcome fetch(const RunContext& ctx, const Json& cand)
{
    ctx.client->check_cancel();
    const Json* name = json::find_member(cand, "character_name");
    if (!name)
        throw DataError("랭킹 후보에 character_name 항목이 없습니다.");

    CandidateOutcome outcome;
    // Filled in before the look-up, so an outcome that ends in an error still says whose it is.
    outcome.candidate = cand;
    try {
        const bool retry = py::truthy(json::member(ctx.cfg, "retry_failed"));
        Json query = Json::object();
        query["character_name"] = *name;
        const auto answer = ctx.client->get_json("id", query, 8, false, retry);
        const Json none = Json::object();
        // An absent or empty answer is read as an empty object and ends as a missing OCID; a
        // non-empty answer of another type is a format error, caught below.
        const Json& data = answer && py::truthy(*answer) ? *answer : none;
        if (!data.is_object())
            throw DataError("OCID 조회 응답의 형식이 올바르지 않습니다.");
        const Json& ocid_value = json::member(data, "ocid");
        if (!py::truthy(ocid_value)) {
            outcome.error = "OCID 없음";
            return outcome;
        }
        const std::string ocid = ocid_value.is_string() ? ocid_value.get<std::string>() : py::str(ocid_value);
        const Json params = ctx.live_search ? ocid_query(ocid) : _date_params(ocid, json::member(ctx.cfg, "date"));

        EvaluateOptions first_options;
        // Cached answers are bypassed on a retry, and in a live search for names resumed from an
        // earlier run, whose stored data may have aged.
        first_options.force_refresh = retry || (ctx.live_search && ctx.resumed_names.contains(name_key(cand)));
        // The row is not built when a match will be evaluated a second time anyway; that second
        // pass builds it.
        first_options.build_row = !ctx.final_fresh_verify;
        Json first = ctx.evaluate(cand, ocid, params, first_options);
        if (!is_match(first) || !ctx.final_fresh_verify) {
            outcome.evaluation = std::move(first);
            return outcome;
        }

        // The second pass decides: its evaluation replaces the first, and a match that no longer
        // holds becomes a "fresh_fail".
        Json fresh = ctx.evaluate(cand, ocid, ocid_query(ocid), EvaluateOptions{true, true, true});
        if (!is_match(fresh)) {
            outcome.evaluation = fresh_failure(fresh);
        } else {
            fresh["fresh_verified"] = true;
            outcome.evaluation = std::move(fresh);
        }
        return outcome;
    } catch (const CancelledError&) {
        // These two handlers must stay ahead of the general one, which would turn a stop into an
        // ordinary candidate error.
        throw;
    } catch (const core::equipment_engine::SearchEndingError&) {
        throw; // the next candidate cannot get through either: the search ends, its record kept
    } catch (const std::exception& error) {
        outcome.error = error_text(core::player_error::player_error_text(error));
    } catch (...) {
        outcome.error = std::string(UNKNOWN_LOOKUP_ERROR);
    }
    // Reached on errors alone; clears the evaluation so that an outcome never holds both.
    outcome.evaluation.reset();
    return outcome;
}

// Adds one to the tally under the cleaned text: a reason stored with 3 goes to 4, a new or null
// one starts at 1.
void record_failure_text(RunContext& ctx, std::string_view reason)
{
    std::string text = clean_text(reason);
    if (text.empty())
        text = "기타 조건 불일치";
    Json& reasons = *ctx.failure_reasons;
    const Json* stored = json::find_member(reasons, text);
    const std::int64_t count = stored && py::truthy(*stored) ? whole_number(*stored, text) : 0;
    reasons[text] = count + 1;
}

void record_failure(RunContext& ctx, const Json& reason)
{
    record_failure_text(ctx, _clean(reason));
}

} // namespace kelvarn::ui::character_finder_module
