// The run state of a detailed search: the stage funnel and its rules, what a continued search does
// with its restored progress, the links into the checkpoint, the bounds and the evaluation flags.

#include "kelvarn/ui/character_finder_module/search/detailed_run_state.h"

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "character_finder_detailed_support.h"
#include "kelvarn/base/errors.h"

namespace kelvarn::testing {
namespace {

// The order is part of the expectation: the tests compare this list with the keys in iteration
// order. A Json that sorted its keys would fail, since "HEXA" and the underscored keys would move
// ahead of the Hangul ones.
const std::vector<std::string> kCounterKeys = {"후보",
                                               "기본정보",
                                               "스펙",
                                               "유니온",
                                               "HEXA",
                                               "장비",
                                               "최종",
                                               "_equipment_filter_active",
                                               "_data_refetches",
                                               "_data_recovered",
                                               "_data_unavailable"};

// Numbering starts at 0, so names(3) gives 후보0, 후보1 and 후보2, and the 300th name is 후보299.
std::vector<std::string> names(int count, const std::string& stem = "후보")
{
    std::vector<std::string> out;
    for (int i = 0; i < count; ++i)
        out.push_back(stem + std::to_string(i));
    return out;
}

// Walks the object in iteration order, so comparing the result checks the order of the keys as
// well as which keys there are.
std::vector<std::string> keys_of(const Json& map)
{
    std::vector<std::string> keys;
    for (const auto& [key, value] : map.items())
        keys.push_back(key);
    return keys;
}

class RunStateTest : public DetailedRunTest
{
protected:
    // A continued record: the first `completed` names done, `rows` rows kept, the stored counters.
    void continue_record(cfm::RunContext& ctx, const std::vector<std::string>& all, int completed, int rows, Json cfg,
                         const Json& saved_counters = Json::object())
    {
        // fill has to run first: it creates the counters and sets the total and cfg that the
        // restore step at the end reads.
        fill(ctx, all, std::move(cfg));
        ctx.resumed = true;
        // The names are indexed without a bounds check, so neither `completed` nor `rows` may be
        // larger than the size of `all`.
        for (int i = 0; i < completed; ++i)
            ctx.completed_names->insert(all[std::size_t(i)]);
        // Rows are independent of the completed names; one test stores 38 rows with only 20 names
        // done.
        for (int i = 0; i < rows; ++i)
            ctx.checkpoint_results->push_back(match_row(all[std::size_t(i)]));
        // The total and the filter flag come from the current run, not from the saved record. The
        // caller still has to run setup_run_state, which sends the signals.
        cfm::restore_stage_counters(*ctx.counters, saved_counters, ctx.total,
                                    py::truthy(json::member(ctx.cfg, "use_equipment_filter")));
    }
};

TEST_F(RunStateTest, StageCountersFollowTheirKeyOrder)
{
    const Json counters = cfm::new_stage_counters(12, true);
    EXPECT_EQ(keys_of(counters), kCounterKeys);
    EXPECT_EQ(counters["후보"], 12);
    EXPECT_EQ(counters["_equipment_filter_active"], true);
    for (const char* key : {"기본정보", "스펙", "유니온", "HEXA", "장비", "최종", "_data_refetches", "_data_recovered",
                            "_data_unavailable"})
        EXPECT_EQ(counters[key], 0) << key;
}

TEST_F(RunStateTest, RestoreTakesStoredValuesButNeverTheCandidateCountOrTheFilterFlag)
{
    Json counters = cfm::new_stage_counters(7, false);
    // Two entries clash with the new funnel on purpose, 5 against 7 candidates and true against
    // false, and "legacy" is a key the funnel does not have.
    const Json saved = {
        {"후보", 5}, {"스펙", 3}, {"_equipment_filter_active", true}, {"_data_recovered", 2}, {"legacy", 9}};

    cfm::restore_stage_counters(counters, saved, 7, false);

    EXPECT_EQ(counters["후보"], 7);
    EXPECT_EQ(counters["스펙"], 3);
    EXPECT_EQ(counters["_data_recovered"], 2);
    EXPECT_EQ(counters["_equipment_filter_active"], false);
    EXPECT_FALSE(counters.contains("legacy"));
    // Restoring writes into the existing keys, so neither the stored order nor an unknown key may
    // change the layout.
    EXPECT_EQ(keys_of(counters), kCounterKeys);

    // A reset clears 스펙 and _data_recovered back to 0 but leaves the 7 candidates and the filter
    // flag, which is why the result equals a new funnel built from those two values.
    cfm::reset_stage_counters(counters);
    EXPECT_EQ(counters, cfm::new_stage_counters(7, false));
}

TEST_F(RunStateTest, RestoreKeepsTheFreshCountWhereAHandEditedRecordHoldsNoNumber)
{
    Json counters = cfm::new_stage_counters(7, false);
    // Text, null, an array and an object are all refused. The text "3" is not parsed either,
    // unlike the worker settings, where "6" is read as 6.
    const Json saved = {{"기본정보", "x"}, {"스펙", nullptr}, {"유니온", Json::array({1})}, {"HEXA", "3"},
                        {"장비", 2.0},     {"최종", 4},       {"_data_refetches", Json::object()}};

    cfm::restore_stage_counters(counters, saved, 7, false);

    for (const char* key : {"기본정보", "스펙", "유니온", "HEXA", "_data_refetches"})
        EXPECT_EQ(counters[key], 0) << key;
    EXPECT_EQ(counters["장비"], 2);
    // JSON numbers compare by value, so 2.0 would pass the equality check too. Only the type check
    // shows that the stored 2.0 became an integer.
    EXPECT_TRUE(counters["장비"].is_number_integer());
    EXPECT_EQ(counters["최종"], 4);
    EXPECT_EQ(keys_of(counters), kCounterKeys);
}

TEST_F(RunStateTest, NewSearchSendsTheInitialFunnelAndReplaysNothing)
{
    cfm::RunContext ctx;
    // The last argument leaves out prepare_pending, which would add a progress event to the exact
    // list expected here.
    start(ctx, names(3), {{"use_equipment_filter", true}}, false);

    // With the equipment filter on there is no log event; the note that equipment checks are
    // skipped is sent only when the filter is off.
    EXPECT_EQ(recorder.kinds(), (std::vector<std::string>{"stage_counts", "status"}));
    EXPECT_EQ(recorder.of("stage_counts")[0], cfm::new_stage_counters(3, true));
    EXPECT_EQ(recorder.of("status")[0], "검색 조건 검사 중...");
    EXPECT_EQ(ctx.processed, 0);
    EXPECT_TRUE(ctx.resumed_names.empty());
}

TEST_F(RunStateTest, RetryKeepsResultsDropsUnresolvedReasonsAndClearsTheUnavailableCount)
{
    cfm::RunContext ctx;
    // The stored final count of 40 disagrees with the 30 rows kept below, so the test can tell
    // which of the two wins.
    const Json saved = {{"최종", 40}, {"_data_refetches", 7}, {"_data_recovered", 2}, {"_data_unavailable", 4}};
    continue_record(ctx, names(1200), 1150, 30, {{"retry_failed", true}}, saved);
    *ctx.failure_reasons = {{"데이터 누락 · z", 2},   {"스펙 조건 불일치", 12},  {"조회 오류 · x", 3},
                            {"프리셋 전투력 · w", 1}, {"HEXA 계산 불가 · y", 1}, {"장비 조건 불일치", 4}};

    cfm::setup_run_state(ctx);

    const auto events = recorder.events();
    // In order: the retry log, 30 replayed rows, the continuation log, the funnel, the equipment
    // note and the status, 35 events at indexes 0 to 34.
    ASSERT_EQ(events.size(), 1u + 30u + 1u + 1u + 1u + 1u);
    EXPECT_EQ(events[0].kind, "log");
    // The 50 names to retry are the 1200 candidates less the 1150 completed ones.
    EXPECT_EQ(events[0].value, "실패 대상 재조회 · 50명 · 기존 결과 유지 (이전 조회 시점 기준)");
    for (std::size_t i = 1; i <= 30; ++i) {
        EXPECT_EQ(events[i].kind, "result");
        // Rows are replayed in stored order, one event each; event 0 is the log, so event i
        // carries the row of name i - 1.
        EXPECT_EQ(events[i].value, match_row("후보" + std::to_string(i - 1)));
    }
    EXPECT_EQ(events[31].value, "이전 중단 기록 이어하기 · 완료 1,150/1,200명 · 기존 결과 30명");
    EXPECT_EQ(events[32].kind, "stage_counts");
    EXPECT_EQ(events[33].value, "장비 조건 없음 · 장비 API 호출과 장비 일치 검사를 생략합니다.");
    EXPECT_EQ(events[34].kind, "status");

    const Json& first_counts = events[32].value;
    // The final stage is counted from the rows that exist, 30, and not taken from the stored 40.
    EXPECT_EQ(first_counts["최종"], 30);
    EXPECT_EQ(first_counts["후보"], 1200);
    // The stored 4 goes back to 0 because the unresolved names are fetched again and would
    // otherwise be counted twice. Refetches and recoveries have already happened, so 7 and 2 carry
    // on.
    EXPECT_EQ(first_counts["_data_unavailable"], 0);
    EXPECT_EQ(first_counts["_data_refetches"], 7);
    EXPECT_EQ(first_counts["_data_recovered"], 2);
    EXPECT_EQ(ctx.processed, 1150);
    // Only the condition mismatches stay, as they are settled verdicts. The four reasons for
    // missing data or failed look-ups and calculations go, since the retry decides those names
    // anew.
    EXPECT_EQ(*ctx.failure_reasons, (Json{{"스펙 조건 불일치", 12}, {"장비 조건 불일치", 4}}));
    // The run's own diagnostics start from the restored funnel, so later counts add to 7 and 2
    // instead of starting over.
    EXPECT_EQ(ctx.current_data_diagnostics().refetches, 7);
    EXPECT_EQ(ctx.current_data_diagnostics().recovered, 2);
    EXPECT_EQ(ctx.current_data_diagnostics().unavailable, 0);
}

TEST_F(RunStateTest, LiveContinuationChecksEverythingAgainUncheckedFirst)
{
    cfm::RunContext ctx;
    const Json saved = {{"기본정보", 280}, {"최종", 12}, {"_data_refetches", 5}};
    continue_record(ctx, names(1000), 300, 12, {{"live_search", true}, {"use_equipment_filter", true}}, saved);
    *ctx.failure_reasons = {{"스펙 조건 불일치", 9}};
    // Keeps the handle to the list, not its rows, so that the later check can tell a replaced list
    // from one cleared in place.
    const auto old_results = ctx.checkpoint_results;

    cfm::setup_run_state(ctx);

    // No result event appears: the 12 stored rows are not replayed, because each of their names
    // has to pass again first.
    EXPECT_EQ(recorder.kinds(), (std::vector<std::string>{"log", "stage_counts", "status"}));
    EXPECT_EQ(recorder.logs()[0], "현재 검색 이어하기 · 미검사 700명 먼저 확인 후 이전 검사 300명 재검증");
    // Even the 5 stored refetches are gone, unlike in a retry, as a live continuation starts its
    // whole funnel from zero.
    Json zeros = cfm::new_stage_counters(1000, true);
    EXPECT_EQ(recorder.of("stage_counts")[0], zeros);
    EXPECT_EQ(ctx.processed, 0);
    // The 300 completed names move to resumed_names. That set is what later puts them behind the
    // 700 unchecked ones and makes them bypass cached data.
    EXPECT_EQ(ctx.resumed_names.size(), 300u);
    EXPECT_TRUE(ctx.resumed_names.contains("후보299"));
    EXPECT_TRUE(ctx.completed_names->empty());
    EXPECT_TRUE(ctx.failure_reasons->empty());
    // The emptied progress is what the checkpoint stores from now on.
    EXPECT_NE(ctx.checkpoint_results, old_results);
    // Replacing a collection means linking the checkpoint to the new one; with the old link it
    // would go on storing the discarded rows.
    EXPECT_EQ(ctx.checkpoint_state.results, ctx.checkpoint_results);
    EXPECT_EQ(ctx.checkpoint_state.failure_reasons, ctx.failure_reasons);
}

TEST_F(RunStateTest, PastDayContinuationKeepsItsProgressAndRecountsTheFinalStage)
{
    cfm::RunContext ctx;
    // The stored final count is 40 but there are 38 rows, so 최종 is corrected to 38, while 스펙 has
    // no list to recount from and keeps its 30.
    continue_record(ctx, names(50), 20, 38, Json::object(), {{"최종", 40}, {"스펙", 30}});

    cfm::setup_run_state(ctx);

    EXPECT_EQ(recorder.of("result").size(), 38u);
    EXPECT_EQ(recorder.logs()[0], "이전 중단 기록 이어하기 · 완료 20/50명 · 기존 결과 38명");
    EXPECT_EQ((*ctx.counters)["최종"], 38);
    EXPECT_EQ((*ctx.counters)["스펙"], 30);
    EXPECT_EQ(ctx.processed, 20);

    cfm::RunContext empty;
    // Both runs write to the fixture's one recorder, so the first run's events must go before the
    // second is checked.
    recorder.clear();
    continue_record(empty, names(5), 0, 0, Json::object(), {{"최종", 3}});
    cfm::setup_run_state(empty);
    // With nothing completed and no rows there is no continuation log; the one log is the
    // equipment note, and it follows the funnel.
    EXPECT_EQ(recorder.kinds(), (std::vector<std::string>{"stage_counts", "log", "status"}));
    EXPECT_EQ((*empty.counters)["최종"], 0);
}

TEST_F(RunStateTest, CheckpointHoldsTheLiveCollectionsThemselves)
{
    cfm::RunContext ctx;
    start(ctx, names(2), Json::object(), false);

    // These compare handles, not contents: the run and its checkpoint share each collection, so a
    // later change reaches the next checkpoint without a copy step.
    EXPECT_EQ(ctx.checkpoint_state.completed_names, ctx.completed_names);
    EXPECT_EQ(ctx.checkpoint_state.results, ctx.checkpoint_results);
    EXPECT_EQ(ctx.checkpoint_state.counters, ctx.counters);
    EXPECT_EQ(ctx.checkpoint_state.failure_reasons, ctx.failure_reasons);
    EXPECT_EQ(ctx.hexa_diagnostics, cfm::new_hexa_diagnostics());
    EXPECT_EQ(keys_of(ctx.hexa_diagnostics),
              (std::vector<std::string>{"calculated", "unavailable", "out_of_range", "uncertain", "erda_min",
                                        "erda_max", "energy_min", "energy_max", "fragments_min", "fragments_max"}));
}

TEST_F(RunStateTest, EvaluateIsBoundOnceToTheRunsValues)
{
    cfm::RunContext ctx;
    fill(ctx, names(1), {{"guild", "리부트"}});
    int made = 0;
    const Json* bound_cfg = nullptr;
    cfm::DataDiagnostics* bound_counts = nullptr;
    bool bound_basic = false;
    // This has to follow fill, which installs its own make_evaluate and would overwrite this one.
    ctx.make_evaluate = [&](const cfm::EvaluateBinding& binding) {
        ++made;
        // Taking addresses shows that the binding refers to the run's own members and not to
        // copies, so the context has to outlive the evaluation made from it.
        bound_cfg = &binding.cfg;
        bound_counts = &binding.data_diagnostics;
        bound_basic = binding.needs_basic_filter;
        EXPECT_EQ(&binding.client, ctx.client.get());
        EXPECT_EQ(&binding.data_diagnostic_lock, &ctx.data_diagnostic_lock);
        return cfm::BoundEvaluation{scripted_evaluate(), [] { return cfm::DataDiagnostics{4, 3, 1}; }};
    };

    cfm::setup_run_state(ctx);

    EXPECT_EQ(made, 1);
    EXPECT_EQ(bound_cfg, &ctx.cfg);
    EXPECT_EQ(bound_counts, &ctx.data_diagnostics);
    // The guild entry in cfg is not blank, and that alone turns the basic filter on.
    EXPECT_TRUE(bound_basic);
    ASSERT_TRUE(ctx.evaluate);
    // An evaluation that keeps its own counts is read through its reader.
    EXPECT_EQ(ctx.current_data_diagnostics().refetches, 4);
}

TEST(RunStateBounds, WorkersAndInflightFollowTheSpeedEntries)
{
    struct Case
    {
        Json cfg;
        std::int64_t workers;
        std::int64_t max_inflight;
    };
    // A missing entry, 0 and null all fall back to 4 workers and 8 in flight, while -3 is raised
    // to 1. The in-flight limit is never below the worker count: 12 workers with 8 give 12, and 40
    // with no entry give 40.
    const std::vector<Case> cases = {
        {{{"scan_workers", 4}, {"max_inflight", 8}}, 4, 8},
        {{{"scan_workers", 40}, {"max_inflight", 80}}, 40, 80},
        {Json::object(), 4, 8},
        {{{"scan_workers", 0}}, 4, 8},
        {{{"scan_workers", -3}}, 1, 8},
        {{{"scan_workers", 12}, {"max_inflight", 8}}, 12, 12},
        {{{"scan_workers", 40}}, 40, 40},
        {{{"scan_workers", "6"}}, 6, 8},
        {{{"scan_workers", nullptr}, {"max_inflight", 0}}, 4, 8},
    };
    for (const auto& c : cases) {
        const cfm::WorkerBounds bounds = cfm::worker_bounds(c.cfg);
        EXPECT_EQ(bounds.workers, c.workers) << c.cfg.dump();
        EXPECT_EQ(bounds.max_inflight, c.max_inflight) << c.cfg.dump();
    }
}

TEST(RunStateBounds, UnreadableCountIsAClearError)
{
    // Caught by hand because the wording matters as well as the type: the message names the
    // setting and quotes the rejected value.
    try {
        cfm::worker_bounds({{"scan_workers", "많이"}});
        FAIL() << "no error";
    } catch (const InputError& error) {
        EXPECT_EQ(std::string(error.what()), "정수로 읽을 수 없는 값입니다 · scan_workers: '많이'");
    }
    // Text is accepted only if it is a whole number; "8.5" is refused, not rounded.
    EXPECT_THROW(cfm::worker_bounds({{"max_inflight", "8.5"}}), InputError);
}

TEST(RunStateFlags, BasicFilterAndFreshVerification)
{
    struct Case
    {
        Json cfg;
        bool basic;
    };
    // The guild is trimmed before the test, so three spaces count as no filter. Year 0 and the
    // choice 미적용 mean off, while 미해방 is a real condition and turns the filter on.
    const std::vector<Case> basic = {
        {{{"guild", "   "}}, false},     {{{"guild", " 리부트 "}}, true},     {{{"create_year", 2012}}, true},
        {{{"create_year", 0}}, false},   {{{"liberation", "미적용"}}, false}, {{{"liberation", "미해방"}}, true},
        {{{"access", "미적용"}}, false}, {{{"access", "접속"}}, true},        {Json::object(), false},
    };
    for (const auto& c : basic)
        EXPECT_EQ(cfm::needs_basic_filter(c.cfg), c.basic) << c.cfg.dump();

    // All three filters are on here, so the false that follows can only come from the live flag.
    const Json all = {{"use_equipment_filter", true}, {"use_stat_filter", true}, {"use_hexa_filter", true}};
    EXPECT_FALSE(cfm::final_fresh_verify(all, false)); // a past day never re-verifies
    EXPECT_TRUE(cfm::final_fresh_verify({{"use_stat_filter", true}}, true));
    // The number 1 counts as true, since the flags are read by truthiness and not compared with
    // true.
    EXPECT_TRUE(cfm::final_fresh_verify({{"use_hexa_filter", 1}}, true));
    EXPECT_FALSE(cfm::final_fresh_verify({{"use_equipment_filter", false}}, true));
}

} // namespace
} // namespace kelvarn::testing
