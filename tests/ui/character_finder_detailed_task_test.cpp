// The per-candidate task of a detailed search against the fake Open API server: the OCID look-up,
// the evaluation calls, the fresh re-check, failures as outcomes, and the set-up before the pool.

#include "kelvarn/ui/character_finder_module/search/detailed_task.h"

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "character_finder_detailed_support.h"
#include "kelvarn/base/errors.h"
#include "kelvarn/core/equipment_engine/api_client.h"

namespace kelvarn::testing {
namespace {

class TaskTest : public DetailedRunTest
{
protected:
    // Runs one task on the calling thread, without the pool. The index counts through all
    // candidates, not through the pending list.
    cfm::CandidateOutcome fetch_of(cfm::RunContext& ctx, std::size_t index)
    {
        return cfm::fetch(ctx, ctx.candidates.at(index));
    }

    // The pending list holds indexes into the candidates; turning them into names in the same
    // order lets a test check both selection and order.
    std::vector<std::string> pending_names(const cfm::RunContext& ctx)
    {
        std::vector<std::string> out;
        for (const std::size_t index : ctx.pending_candidates)
            out.push_back(ctx.candidates.at(index).at("character_name").get<std::string>());
        return out;
    }
};

TEST_F(TaskTest, NameWithoutOcidGivesTheOcidErrorAndNoEvaluation)
{
    // Four ways to have no OCID: the key is missing, empty or null, or the whole body is JSON
    // null. All must give the same error.
    const std::vector<Json> answers = {Json::object(), Json{{"ocid", ""}}, Json{{"ocid", nullptr}}, Json()};
    std::vector<std::string> all;
    for (std::size_t i = 0; i < answers.size(); ++i) {
        all.push_back("없음" + std::to_string(i));
        script_id(all.back(), ScriptedResponse::json(answers[i]));
    }
    cfm::RunContext ctx;
    start(ctx, all);

    for (std::size_t i = 0; i < answers.size(); ++i) {
        const cfm::CandidateOutcome outcome = fetch_of(ctx, i);
        // The outcome carries its candidate even on failure, so whoever receives it can tell which
        // name failed.
        EXPECT_EQ(outcome.candidate, ctx.candidates.at(i)) << answers[i].dump();
        EXPECT_FALSE(outcome.evaluation) << answers[i].dump();
        EXPECT_EQ(outcome.error, "OCID 없음") << answers[i].dump();
    }
    EXPECT_TRUE(evaluate_calls().empty());
}

TEST_F(TaskTest, FailureBecomesItsFirstLineCutTo500)
{
    // Each 오 takes three bytes in UTF-8, so the limit of 500 characters is 1500 bytes here. A cut
    // at 500 bytes would fail and would also split a character.
    std::string long_line;
    for (int i = 0; i < 600; ++i)
        long_line += "오";
    struct Case
    {
        std::string thrown;
        std::string want;
    };
    // A carriage return ends the line as well as a newline. An empty first line gives the general
    // text, and the second line is not used in its place.
    const std::vector<Case> cases = {
        {long_line + "\n둘째 줄\n셋째 줄", long_line.substr(0, 500 * 3)},
        {"짧은 오류\r\n둘째", "짧은 오류"},
        {"\n첫 줄이 비었다", "알 수 없는 조회 오류"},
        {"", "알 수 없는 조회 오류"},
    };
    cfm::RunContext ctx;
    start(ctx, {"가"});
    for (const auto& c : cases) {
        // The lambda refers to the current case, so it is installed again before each fetch.
        behaviour = [&](const std::string&, const cfm::EvaluateOptions&) { throw RuntimeError(c.thrown); };
        const cfm::CandidateOutcome outcome = fetch_of(ctx, 0);
        EXPECT_FALSE(outcome.evaluation);
        EXPECT_EQ(outcome.error, c.want);
    }
}

// A server gone for good is no failure of one candidate: it leaves the task and ends the search,
// whose failure ending keeps the record for 이어하기.
TEST_F(TaskTest, ServerGoneForGoodLeavesTheTask)
{
    cfm::RunContext ctx;
    start(ctx, {"가"});
    behaviour = [](const std::string&, const cfm::EvaluateOptions&) -> Json {
        throw core::equipment_engine::ServerFaultError(core::equipment_engine::WaitKind::unreachable);
    };
    // A plain RuntimeError from the same place becomes an outcome, so the task has to let this
    // type through separately.
    EXPECT_THROW(fetch_of(ctx, 0), core::equipment_engine::ServerFaultError);
}

TEST_F(TaskTest, OpenApiErrorOfTheLookupIsAnOutcome)
{
    script_id("가", ScriptedResponse::error(400, "OPENAPI00004", "valid parameter"));
    cfm::RunContext ctx;
    start(ctx, {"가"});

    const cfm::CandidateOutcome outcome = fetch_of(ctx, 0);

    // The wording is left open; what counts is that the error has text and fits on one line, as
    // the outcome promises for other failures.
    ASSERT_TRUE(outcome.error);
    EXPECT_FALSE(outcome.error->empty());
    EXPECT_EQ(outcome.error->find('\n'), std::string::npos);
    EXPECT_FALSE(outcome.evaluation);
    // A failed look-up ends the task, so no evaluation runs without an OCID.
    EXPECT_TRUE(evaluate_calls().empty());
}

TEST_F(TaskTest, StopAndAMissingNameLeaveTheTask)
{
    cfm::RunContext ctx;
    start(ctx, {"가"});
    Json nameless = {{"world_name", "스카니아"}};
    // A candidate without a name is broken input, not a failed query, so it leaves as an exception
    // and produces no outcome.
    EXPECT_THROW(cfm::fetch(ctx, nameless), DataError);

    behaviour = [&](const std::string&, const cfm::EvaluateOptions&) {
        // The event stays set after this call. The first fetch therefore gets as far as the
        // evaluation, while the second is stopped at its start.
        stop->set();
        ctx.client->check_cancel();
    };
    EXPECT_THROW(fetch_of(ctx, 0), CancelledError); // raised inside the guarded part, not an outcome
    EXPECT_THROW(fetch_of(ctx, 0), CancelledError); // and by the opening test
}

TEST_F(TaskTest, PastDayQueryCarriesTheDateAndBuildsTheRow)
{
    cfm::RunContext ctx;
    // There is no live_search here, so the date is used and no fresh check follows, even though a
    // stat filter is on.
    start(ctx, {"가"}, {{"date", "2025-12-30"}, {"use_stat_filter", true}});
    verdicts["가"] = evaluation("match");

    const cfm::CandidateOutcome outcome = fetch_of(ctx, 0);

    const auto calls = evaluate_calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].ocid, "ocid-가");
    EXPECT_EQ(calls[0].params, (Json{{"ocid", "ocid-가"}, {"date", "2025-12-30"}}));
    EXPECT_FALSE(calls[0].options.force_refresh);
    EXPECT_FALSE(calls[0].options.verify_identity);
    // The only call has to build the row itself, as no second one will come to do it.
    EXPECT_TRUE(calls[0].options.build_row);
    ASSERT_TRUE(outcome.evaluation);
    EXPECT_EQ((*outcome.evaluation)["row"], match_row("가"));
    // The mark is set by the fresh check alone, so it must be absent, not false, for a past day.
    EXPECT_FALSE(outcome.evaluation->contains("fresh_verified"));
    EXPECT_FALSE(outcome.error);
}

TEST_F(TaskTest, LiveMatchIsCheckedAgainOnFreshData)
{
    cfm::RunContext ctx;
    // A date is given along with live_search on purpose: both calls below must leave it out of
    // their parameters.
    start(ctx, {"가"}, {{"date", "2025-12-31"}, {"live_search", true}, {"use_stat_filter", true}});
    // The second call depends on this flag, which needs a live search and at least one of the
    // three filters; a wrong set-up stops the test here.
    ASSERT_TRUE(ctx.final_fresh_verify);
    verdicts["가"] = evaluation("match", {{"row", match_row("가", "최신")}});

    const cfm::CandidateOutcome outcome = fetch_of(ctx, 0);

    const auto calls = evaluate_calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].params, (Json{{"ocid", "ocid-가"}}));
    // The first pass skips the row because the fresh pass builds the one that is kept.
    EXPECT_FALSE(calls[0].options.build_row);
    EXPECT_FALSE(calls[0].options.force_refresh);
    EXPECT_EQ(calls[1].params, (Json{{"ocid", "ocid-가"}}));
    EXPECT_TRUE(calls[1].options.force_refresh);
    // Identity is verified only on the second call, which gives the tests a way to tell the two
    // passes apart.
    EXPECT_TRUE(calls[1].options.verify_identity);
    EXPECT_TRUE(calls[1].options.build_row);
    ASSERT_TRUE(outcome.evaluation);
    EXPECT_EQ((*outcome.evaluation)["fresh_verified"], true);
    EXPECT_EQ((*outcome.evaluation)["row"], match_row("가", "최신"));
}

TEST_F(TaskTest, FreshRejectionReplacesTheMatch)
{
    struct Case
    {
        Json fresh;
        Json want;
    };
    const Json totals = {{"erda", 10}, {"energy", 10000}, {"fragments", 300}};
    // The reason is the fresh result's own fresh_reason or, without one, its stage. The failed
    // stage is that same stage, except that "fresh_fail" is reported as "basic_fail". Details
    // missing from the fresh result become null, an empty data_issue stays empty, and the row is
    // dropped.
    const std::vector<Case> cases = {
        {evaluation("fresh_fail", {{"fresh_reason", "레벨 변경"}}),
         {{"stage", "fresh_fail"},
          {"fresh_reason", "레벨 변경"},
          {"failed_stage", "basic_fail"},
          {"hexa_totals", nullptr},
          {"hexa_issue", nullptr},
          {"hexa_out_of_range", nullptr},
          {"data_issue", nullptr},
          {"combat_issue", nullptr}}},
        {evaluation("equipment_fail", {{"hexa_totals", totals}, {"data_issue", ""}, {"row", match_row("가")}}),
         {{"stage", "fresh_fail"},
          {"fresh_reason", "equipment_fail"},
          {"failed_stage", "equipment_fail"},
          {"hexa_totals", totals},
          {"hexa_issue", nullptr},
          {"hexa_out_of_range", nullptr},
          {"data_issue", ""},
          {"combat_issue", nullptr}}},
    };
    cfm::RunContext ctx;
    start(ctx, {"가"}, {{"live_search", true}, {"use_equipment_filter", true}});
    for (const auto& c : cases) {
        // The verdict is switched inside the call: the first pass sees a match, the pass with
        // verify_identity sees the rejection. The lock can be taken here because the scripted
        // evaluate has released it.
        behaviour = [&](const std::string&, const cfm::EvaluateOptions& options) {
            std::lock_guard lock(calls_mutex);
            verdicts["가"] = options.verify_identity ? c.fresh : evaluation("match");
        };
        const cfm::CandidateOutcome outcome = fetch_of(ctx, 0);
        ASSERT_TRUE(outcome.evaluation);
        EXPECT_EQ(*outcome.evaluation, c.want);
    }
}

TEST_F(TaskTest, FirstFailureIsKeptWithoutAFreshCheck)
{
    cfm::RunContext ctx;
    start(ctx, {"가"}, {{"live_search", true}, {"use_stat_filter", true}});
    verdicts["가"] = evaluation("stat_fail");

    const cfm::CandidateOutcome outcome = fetch_of(ctx, 0);

    // Only a match earns a second look, so a candidate that fails the first pass costs one
    // evaluation even with fresh checks on.
    EXPECT_EQ(evaluate_calls().size(), 1u);
    EXPECT_EQ(*outcome.evaluation, evaluation("stat_fail"));
}

TEST_F(TaskTest, RetryRefreshesTheLookupAndTheEvaluation)
{
    cfm::RunContext ctx;
    start(ctx, {"가"}, {{"retry_failed", true}});
    fetch_of(ctx, 0);
    fetch_of(ctx, 0);
    EXPECT_EQ(server.hit_count("id"), 2u); // past every cache each time
    EXPECT_TRUE(evaluate_calls()[0].options.force_refresh);

    // The second run uses the other name 나, as 가 may already be cached, and the request log is
    // cleared so that its count starts from zero.
    cfm::RunContext fresh_run;
    server.clear_requests();
    start(fresh_run, {"나"});
    fetch_of(fresh_run, 0);
    fetch_of(fresh_run, 0);
    // Two fetches but one request: without a retry the second look-up is answered from the cache.
    EXPECT_EQ(server.hit_count("id"), 1u);
}

TEST_F(TaskTest, ResumedLiveSearchChecksTheEarlierNamesLastAndPastTheCaches)
{
    cfm::RunContext ctx;
    // Uses fill instead of start, because the resumed flag and the completed names must be in
    // place before setup_run_state reads them.
    fill(ctx, {"A", "B", "C", "D"}, {{"live_search", true}});
    ctx.resumed = true;
    *ctx.completed_names = {"B", "C"};
    cfm::setup_run_state(ctx);
    cfm::prepare_pending(ctx);

    // A and D were never checked and come first; B and C follow. Inside each group the candidate
    // order is kept.
    EXPECT_EQ(pending_names(ctx), (std::vector<std::string>{"A", "D", "B", "C"}));
    // Indexes 0 and 1 are A and B in the candidate list, not the first two pending names, which
    // would be A and D.
    fetch_of(ctx, 0);
    fetch_of(ctx, 1);
    const auto calls = evaluate_calls();
    EXPECT_FALSE(calls[0].options.force_refresh); // A was never checked
    EXPECT_TRUE(calls[1].options.force_refresh);  // B is checked again
}

TEST_F(TaskTest, RetryWritesTheCheckpointWithItsAttemptCountBeforeTheFirstProgress)
{
    cfm::RunContext ctx;
    fill(ctx, {"A", "B", "C", "D", "E"}, {{"retry_failed", true}});
    ctx.resumed = true;
    *ctx.completed_names = {"A", "C"};
    ctx.retry_record = std::make_shared<Json>(Json{{"at", "2026-01-01T09:00:00"},
                                                   {"previous_failures", Json::object()},
                                                   {"attempted", 0},
                                                   {"remaining", nullptr},
                                                   {"state", "running"}});
    // The history and the run hold the same record object, so the attempt count set on one also
    // appears in the history that is written out.
    ctx.retry_history->push_back(ctx.retry_record);
    // Without a fingerprint prepare_pending writes no checkpoint, and there would be no file to
    // read.
    ctx.checkpoint_state.fingerprint = std::string(64, 'f');
    cfm::setup_run_state(ctx);
    std::optional<Json> record_at_progress;
    // Reads the file at the moment progress is sent. If the checkpoint were written after that,
    // the optional would stay empty and the assertion on it would fail.
    recorder.on_event = [&](const SinkRecorder::Event& event) {
        if (event.kind == "progress" && std::filesystem::exists(ctx.checkpoint_path))
            record_at_progress = json::loads_strict(kelvarn::test::read_file(ctx.checkpoint_path));
    };

    cfm::prepare_pending(ctx);

    EXPECT_EQ(pending_names(ctx), (std::vector<std::string>{"B", "D", "E"}));
    // Five candidates less the two completed ones leave three to attempt; the progress of [2, 5]
    // comes from the same numbers.
    EXPECT_EQ((*ctx.retry_record)["attempted"], 3);
    ASSERT_TRUE(record_at_progress);
    EXPECT_EQ((*record_at_progress)["retry_history"].back()["attempted"], 3);
    EXPECT_EQ(recorder.of("progress").back(), Json::array({2, 5}));
    EXPECT_TRUE(evaluate_calls().empty());
}

TEST_F(TaskTest, NothingPendingStillSendsTheFirstProgress)
{
    cfm::RunContext ctx;
    fill(ctx, {"A", "B"}, Json::object());
    ctx.resumed = true;
    *ctx.completed_names = {"A", "B"};
    cfm::setup_run_state(ctx);
    cfm::prepare_pending(ctx);
    EXPECT_EQ(recorder.of("progress"), std::vector<Json>{Json::array({2, 2})});
    // Cleared so that the empty list checked later shows that the pool loop itself sent nothing.
    recorder.clear();

    EXPECT_TRUE(ctx.pending_candidates.empty());
    // With an empty pending list the loop returns at once, and the processed count stays at the 2
    // names already done.
    cfm::run_pool_loop(ctx);

    EXPECT_TRUE(evaluate_calls().empty());
    EXPECT_TRUE(recorder.events().empty());
    EXPECT_EQ(ctx.processed, 2);
    EXPECT_FALSE(std::filesystem::exists(ctx.checkpoint_path)); // no fingerprint: a new search writes later
}

TEST_F(TaskTest, FirstProgressComesBeforeAnyTask)
{
    cfm::RunContext ctx;
    start(ctx, {"A", "B", "C"});
    EXPECT_EQ(recorder.of("progress"), std::vector<Json>{Json::array({0, 3})});
    EXPECT_EQ(ctx.last_emit, 0.0);
    // Exact equality works because the time comes from the fixture's fake clock; with a real one
    // the two readings would differ.
    EXPECT_EQ(ctx.last_checkpoint, fake->monotonic());
    EXPECT_TRUE(evaluate_calls().empty());
}

TEST_F(TaskTest, RecordFailureCountsCleanedReasons)
{
    // A bare context is enough, since recording a failure touches only the reason counts.
    cfm::RunContext ctx;
    // Blank text and null share one general reason, so these two calls give 기타 조건 불일치 a count of
    // 2.
    cfm::record_failure(ctx, "   ");
    cfm::record_failure(ctx, Json());
    // The reason is trimmed before it is counted, so this call and the next add to one entry
    // instead of making two.
    cfm::record_failure(ctx, " 스펙 조건 불일치 ");
    cfm::record_failure(ctx, "스펙 조건 불일치");
    (*ctx.failure_reasons)["HEXA 조건 불일치"] = "4"; // a stored count written as text
    // The stored text "4" is read as a number and becomes the integer 5. Here a numeric text is
    // accepted, while the stage counters ignore one.
    cfm::record_failure(ctx, "HEXA 조건 불일치");

    EXPECT_EQ(*ctx.failure_reasons, (Json{{"기타 조건 불일치", 2}, {"스펙 조건 불일치", 2}, {"HEXA 조건 불일치", 5}}));
}

} // namespace
} // namespace kelvarn::testing
