// The evaluation pool of a detailed search: the accounting of each outcome, and the loop that feeds
// the named worker threads, throttles its signals on the fake clock, rewrites the checkpoint and
// leaves on a stop.

#include "kelvarn/ui/character_finder_module/search/detailed_pool.h"

#include <atomic>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "character_finder_detailed_support.h"
#include "kelvarn/base/errors.h"
#include "support/host.h"

namespace kelvarn::testing {
namespace {

// The number in a name equals its place in the list, so accounting by index and looking up by name
// meet: index 20 is "후보20". A count of zero gives an empty list.
std::vector<std::string> names(int count)
{
    std::vector<std::string> out;
    for (int i = 0; i < count; ++i)
        out.push_back("후보" + std::to_string(i));
    return out;
}

// Keeps the order of the lines, so callers can take a numbered line or the last one from the
// result. The match is a plain substring search that may hit anywhere in a line.
std::vector<std::string> containing(const std::vector<std::string>& lines, const std::string& part)
{
    std::vector<std::string> out;
    for (const auto& line : lines)
        if (line.find(part) != std::string::npos)
            out.push_back(line);
    return out;
}

// A gate the worker threads wait at until the test opens it (real time, bounded).
class Gate
{
public:
    // The flag changes under the mutex, so a worker that has just found it false cannot miss the
    // notification before it sleeps. It stays true, so a worker that arrives after the opening
    // goes straight through.
    void open()
    {
        {
            std::lock_guard lock(mutex_);
            open_ = true;
        }
        cv_.notify_all();
    }
    void pass()
    {
        std::unique_lock lock(mutex_);
        // The result is ignored, so a worker also goes on once ten seconds are over with the gate
        // still closed. A test that does not open it then fails in its expectations instead of
        // hanging.
        cv_.wait_for(lock, std::chrono::seconds(10), [this] { return open_; });
    }

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    bool open_ = false;
};

// --- accounting ---

class AccountingTest : public DetailedRunTest
{
protected:
    void SetUp() override
    {
        DetailedRunTest::SetUp();
        // The 25 candidates give the "/25" in the expected log lines. The recorder is cleared
        // afterwards because the tests compare whole log lists and read lines by position, so
        // anything recorded during set-up would shift them.
        start(ctx, names(25), Json::object());
        recorder.clear();
    }

    // Hands an outcome to account_outcome on the test's own thread, without a pool, so the order
    // of accounting is exactly the order of the calls. The error stays at its default here;
    // account_error leaves the evaluation at its default instead.
    void account(std::size_t index, const Json& evaluation)
    {
        cfm::CandidateOutcome outcome;
        outcome.candidate = ctx.candidates.at(index);
        outcome.evaluation = evaluation;
        cfm::account_outcome(ctx, outcome);
    }
    void account_error(std::size_t index, const std::string& error)
    {
        cfm::CandidateOutcome outcome;
        outcome.candidate = ctx.candidates.at(index);
        outcome.error = error;
        cfm::account_outcome(ctx, outcome);
    }
    Json funnel() const
    {
        // Copies just the six funnel stages out of the counters, so other keys kept there do not
        // upset a comparison of the whole object.
        Json out = Json::object();
        for (const char* key : {"기본정보", "스펙", "유니온", "HEXA", "장비", "최종"})
            out[key] = (*ctx.counters)[key];
        return out;
    }
    // The arguments follow the order of the stages. A candidate counts in each stage it passed, so
    // one that fails the third check reads 1, 1, 0, 0, 0, 0, and a match reads 1 in all six.
    static Json funnel_of(int basic, int stat, int uni, int hexa, int equipment, int final_count)
    {
        return {{"기본정보", basic}, {"스펙", stat},      {"유니온", uni},
                {"HEXA", hexa},      {"장비", equipment}, {"최종", final_count}};
    }

    cfm::RunContext ctx;
};

TEST_F(AccountingTest, PlainStagesGiveTheirReasonAndAdvanceTheFunnelUpToThem)
{
    struct Case
    {
        Json evaluation;
        std::string reason;
        Json funnel;
    };
    // A known failing stage counts the stages before it. An unknown one such as "mystery_fail"
    // serves as its own reason and counts in all but the final stage; the last case has no stage
    // at all and gets the catch-all reason with the same counts.
    const std::vector<Case> cases = {
        {evaluation("basic_fail"), "기본정보 조건 불일치", funnel_of(0, 0, 0, 0, 0, 0)},
        {evaluation("stat_fail"), "스펙 조건 불일치", funnel_of(1, 0, 0, 0, 0, 0)},
        {evaluation("union_fail"), "유니온·아티팩트 조건 불일치", funnel_of(1, 1, 0, 0, 0, 0)},
        {evaluation("hexa_fail"), "HEXA 조건 불일치", funnel_of(1, 1, 1, 0, 0, 0)},
        {evaluation("equipment_fail"), "장비 조건 불일치", funnel_of(1, 1, 1, 1, 0, 0)},
        {evaluation("mystery_fail"), "mystery_fail", funnel_of(1, 1, 1, 1, 1, 0)},
        {Json{{"data_issue", ""}}, "기타 조건 불일치", funnel_of(1, 1, 1, 1, 1, 0)},
    };
    for (const auto& c : cases) {
        // Each case accounts the same candidate, so what the last one left must go first, or the
        // reasons and the funnel would add up across cases. The old error entered for 후보0 shows
        // that a settled rejection removes it.
        ctx.failure_reasons->clear();
        cfm::reset_stage_counters(*ctx.counters);
        (*ctx.failed_candidates)["후보0"] = "이전 조회 오류";
        ctx.completed_names->clear();

        account(0, c.evaluation);

        EXPECT_EQ(*ctx.failure_reasons, (Json{{c.reason, 1}})) << c.evaluation.dump();
        EXPECT_EQ(funnel(), c.funnel) << c.evaluation.dump();
        EXPECT_TRUE(ctx.completed_names->contains("후보0")) << c.evaluation.dump();
        EXPECT_FALSE(ctx.failed_candidates->contains("후보0")) << c.evaluation.dump();
    }
}

TEST_F(AccountingTest, DataAndHexaIssueTogetherLeaveTheCandidateUnresolved)
{
    // The data issue decides the reason and the text kept for the failed candidate, while the HEXA
    // issue goes to the diagnostics and the log. The stat_fail stage alone would have counted 1 in
    // the first funnel stage; with the data issue nothing is counted.
    account(0, evaluation("stat_fail", {{"data_issue", "장비 누락"}, {"hexa_issue", "코어 누락"}}));

    EXPECT_EQ(*ctx.failure_reasons, (Json{{"데이터 누락 · 장비 누락", 1}}));
    EXPECT_EQ((*ctx.failed_candidates)["후보0"], "장비 누락");
    EXPECT_EQ(ctx.hexa_diagnostics["unavailable"], 1);
    EXPECT_EQ(recorder.logs(), std::vector<std::string>{"후보0 · HEXA 계산 불가: 코어 누락"});
    EXPECT_EQ(funnel(), funnel_of(0, 0, 0, 0, 0, 0));
    EXPECT_FALSE(ctx.completed_names->contains("후보0"));
}

TEST_F(AccountingTest, FreshRejectionCountsAtTheStageWhereTheFreshCheckFailed)
{
    // The funnel follows failed_stage, not stage: hexa_fail counts the three stages before it,
    // just as a plain HEXA rejection does.
    account(0, {{"stage", "fresh_fail"}, {"fresh_reason", "레벨 변경"}, {"failed_stage", "hexa_fail"}});

    EXPECT_EQ(funnel(), funnel_of(1, 1, 1, 0, 0, 0));
    EXPECT_EQ(*ctx.failure_reasons, (Json{{"최신 재검증 · 레벨 변경", 1}}));
    EXPECT_EQ(ctx.fresh_rejected, 1);
    EXPECT_TRUE(ctx.completed_names->contains("후보0"));
    EXPECT_EQ(recorder.logs(), std::vector<std::string>{"[1/25] 후보0 · 최신 재검증 제외 (레벨 변경)"});

    // With neither a reason nor a failed stage given, the reason falls back to "조건 변경". The log
    // number goes on to 2 because the first rejection was already counted as processed.
    account(1, {{"stage", "fresh_fail"}});
    EXPECT_EQ((*ctx.failure_reasons)["최신 재검증 · 조건 변경"], 1);
    EXPECT_EQ(recorder.logs().back(), "[2/25] 후보1 · 최신 재검증 제외 (조건 변경)");
}

TEST_F(AccountingTest, MatchIsEmittedBeforeItsRowIsKept)
{
    // Starting from 2 of 7 shows that the candidate is counted before its line is logged: the
    // first match reads [3/7], not [2/7].
    ctx.processed = 2;
    ctx.total = 7;
    std::vector<std::size_t> kept_at_emission;
    // Notes how many rows are kept at the moment each result goes out. Sizes 0 and then 1 mean
    // that a row is appended after its own signal, and that the first row is in place before the
    // second signal.
    recorder.on_event = [&](const SinkRecorder::Event& event) {
        if (event.kind == "result")
            kept_at_emission.push_back(ctx.checkpoint_results->size());
    };

    account(0, evaluation("match", {{"row", match_row("이름")}, {"fresh_verified", true}}));
    account(1, evaluation("match", {{"row", match_row("둘째")}}));

    EXPECT_EQ(kept_at_emission, (std::vector<std::size_t>{0, 1}));
    EXPECT_EQ(*ctx.checkpoint_results, Json::array({match_row("이름"), match_row("둘째")}));
    EXPECT_EQ(funnel(), funnel_of(2, 2, 2, 2, 2, 2));
    const auto lines = recorder.logs();
    EXPECT_EQ(containing(lines, "최종 일치"), (std::vector<std::string>{"[3/7] 후보0  >>> 최종 일치 · 최신 재검증 완료",
                                                                        "[4/7] 후보1  >>> 최종 일치"}));
    EXPECT_TRUE(ctx.failure_reasons->empty());
}

TEST_F(AccountingTest, RowsTheSavesHoldEncodedAreLetGoAndTheRecordKeepsEveryRow)
{
    ctx.checkpoint_state.fingerprint = std::string(64, 'e');
    account(0, evaluation("match", {{"row", match_row("이름")}}));
    account(1, evaluation("match", {{"row", match_row("둘째")}}));
    // The save takes the two rows accounted so far. The third comes after it and has to wait for
    // the next save.
    ctx.request_checkpoint();
    account(2, evaluation("match", {{"row", match_row("셋째")}}));

    // The row that came after the save is still held; the two it took are not held twice.
    EXPECT_EQ(*ctx.checkpoint_results, Json::array({nullptr, nullptr, match_row("셋째")}));
    ASSERT_TRUE(ctx.persist_checkpoint());
    // Rows let go become null in place instead of being erased, so the list keeps its length and
    // each later row keeps its index.
    EXPECT_EQ(*ctx.checkpoint_results, Json::array({nullptr, nullptr, nullptr}));
    const Json record = json::loads_strict(kelvarn::test::read_file(ctx.checkpoint_path));
    // The file still has all three rows in full although memory now holds three nulls, so a save
    // must build on the rows encoded before and not on the list alone.
    EXPECT_EQ(record["results"], Json::array({match_row("이름"), match_row("둘째"), match_row("셋째")}));
    EXPECT_EQ(record["counters"]["최종"], 3);

    // A new list (a continued live search starts one) is taken whole and let go from its start.
    ctx.checkpoint_results = std::make_shared<Json>(Json::array({match_row("넷째")}));
    // The checkpoint state has its own handle to the list. Both must be pointed at the new one, or
    // the state would go on referring to the old list of three nulls.
    ctx.checkpoint_state.results = ctx.checkpoint_results;
    ASSERT_TRUE(ctx.persist_checkpoint());
    EXPECT_EQ(*ctx.checkpoint_results, Json::array({nullptr}));
    EXPECT_EQ(json::loads_strict(kelvarn::test::read_file(ctx.checkpoint_path))["results"],
              Json::array({match_row("넷째")}));
}

TEST_F(AccountingTest, HexaDiagnosticsCountWidenAndLogWithSeparators)
{
    const Json first = {{"erda", 12345}, {"energy", 12345000}, {"fragments", 4400}};
    const Json second = {
        {"erda", 900}, {"energy", 900000}, {"fragments", 5200}, {"fragment_min", 1200}, {"fragment_max", 1500}};
    // Candidates 0, 1 and 3 bring totals, which makes 3 calculated; 0 and 3 are out of range,
    // which makes 2. The erda span starts at 12345 and widens down to 900 with the second
    // candidate.
    account(0, evaluation("hexa_fail", {{"hexa_totals", first}, {"hexa_out_of_range", true}}));
    account(1, evaluation("match", {{"hexa_totals", second},
                                    {"row", match_row("후보1", "정상 · HEXA 조각 추정 일치(확인 필요)")}}));
    account(2, evaluation("stat_fail", {{"row", match_row("후보2", "HEXA 조각 추정 일치")}}));
    // The unit setting picks the figure shown in the log: the same totals read 12,345 for
    // candidate 0 and 12,345,000 for candidate 3. The diagnostics keep the spans of both units
    // whatever the setting is.
    ctx.cfg["hexa_resource_unit"] = "energy";
    account(3, evaluation("hexa_fail", {{"hexa_totals", first}, {"hexa_out_of_range", true}}));

    const Json& hexa = ctx.hexa_diagnostics;
    EXPECT_EQ(hexa["calculated"], 3);
    EXPECT_EQ(hexa["out_of_range"], 2);
    EXPECT_EQ(hexa["uncertain"], 1); // only a match counts the estimate
    EXPECT_EQ(hexa["erda_min"], 900);
    EXPECT_EQ(hexa["erda_max"], 12345);
    EXPECT_EQ(hexa["energy_min"], 900000);
    EXPECT_EQ(hexa["fragments_max"], 5200);
    EXPECT_EQ(recorder.logs()[0], "후보0 · HEXA 범위 불일치: 기운 12,345 / 조각 4,400개");
    EXPECT_EQ(recorder.logs()[1], "후보1 · HEXA 조각 가능 범위 겹침: 1,200~1,500 · 추정 일치(확인 필요)");
    EXPECT_EQ(containing(recorder.logs(), "HEXA 범위 불일치").back(),
              "후보3 · HEXA 범위 불일치: 기운 12,345,000 / 조각 4,400개");
}

TEST_F(AccountingTest, RepeatedEventsAreCountedPastTheirLogCaps)
{
    // One more than the 20 error lines the log takes. The 21st error is still counted, still adds
    // to its reason and still marks its candidate as failed; just its line is left out.
    for (std::size_t i = 0; i < 21; ++i)
        account_error(i, "시간 초과");

    EXPECT_EQ(ctx.errors, 21);
    const auto error_lines = containing(recorder.logs(), "조회 오류:");
    ASSERT_EQ(error_lines.size(), 20u);
    EXPECT_EQ(error_lines[19], "[20/25] 후보19 · 조회 오류: 시간 초과");
    EXPECT_EQ(*ctx.failure_reasons, (Json{{"조회 오류 · 시간 초과", 21}}));
    EXPECT_EQ((*ctx.failed_candidates)["후보20"], "시간 초과");
    EXPECT_FALSE(ctx.completed_names->contains("후보20"));

    // Each kind of event has its own cap: after 20 error lines, ten of these twelve are still
    // logged, and ten HEXA lines follow below. The counters again take all of them.
    for (std::size_t i = 0; i < 12; ++i)
        account(i, evaluation("stat_fail", {{"combat_issue", "추정 불가"}}));
    EXPECT_EQ(ctx.combat_estimate_unavailable, 12);
    EXPECT_EQ(containing(recorder.logs(), " · 프리셋 전투력 제외: 추정 불가").size(), 10u);
    // A candidate that failed before keeps its newest issue text.
    EXPECT_EQ((*ctx.failed_candidates)["후보0"], "추정 불가");
    EXPECT_EQ((*ctx.failure_reasons)["프리셋 전투력 · 추정 불가"], 12);

    for (std::size_t i = 0; i < 11; ++i)
        account(i, evaluation("hexa_fail", {{"hexa_totals", {{"erda", 1}, {"energy", 1000}, {"fragments", 1}}},
                                            {"hexa_out_of_range", true}}));
    EXPECT_EQ(ctx.hexa_diagnostics["out_of_range"], 11);
    EXPECT_EQ(containing(recorder.logs(), "HEXA 범위 불일치").size(), 10u);
    // 후보0 had failed twice, first with an error and then with a combat issue. The plain HEXA
    // rejection settles it and clears the entry.
    EXPECT_FALSE(ctx.failed_candidates->contains("후보0"));
}

// --- the pool ---

TEST(DetailedPoolStop, StopEndsTheWaitAndWhatFinishesAfterItIsNotHandedOut)
{
    const auto stop = std::make_shared<Event>();
    cfm::DetailedPool pool(2, "pool-stop", stop);
    pool.submit([] { return cfm::CandidateOutcome{}; });
    ASSERT_EQ(pool.wait_first(30).size(), 1u);

    // The gate is declared after the pool and so destroyed before it. The task refers to the gate,
    // so it has to be over by the end of the test, which close() sees to.
    Gate gate;
    pool.submit([&gate] {
        gate.pass();
        return cfm::CandidateOutcome{};
    });
    // The stop may be set before the wait below begins or during it; either way the wait has to
    // come back empty. The gate is still closed then, so the task cannot have finished ahead of
    // the stop.
    std::thread stopper([&] { stop->set(); });
    // Without the wake this wait would outlast the gate's own bound and hand out the task.
    EXPECT_TRUE(pool.wait_first(3600).empty());
    stopper.join();
    gate.open();
    pool.close(); // the task has ended, after the stop
    EXPECT_TRUE(pool.wait_first(3600).empty());
    // A task leaves the in-flight count when its outcome is handed out, not when it ends. This one
    // ended after the stop, so it stays counted.
    EXPECT_EQ(pool.inflight(), 1u);
}

TEST(DetailedPoolStop, OutcomesFinishedBeforeTheStopAreStillHandedOut)
{
    const auto stop = std::make_shared<Event>();
    cfm::DetailedPool pool(1, "pool-stop", stop);
    Gate gate;
    std::atomic<bool> second_started{false};
    pool.submit([] { return cfm::CandidateOutcome{}; });
    pool.submit([&] {
        second_started = true;
        gate.pass();
        return cfm::CandidateOutcome{};
    });
    // The one worker takes the second task only after handing in the first.
    ASSERT_TRUE(wait_until([&] { return second_started.load(); }));
    stop->set();
    gate.open();
    pool.close();
    const auto done = pool.wait_first(0);
    ASSERT_EQ(done.size(), 1u);
    // Tickets count from zero in the order of submission, so this is the first task. The second
    // ended after the stop and is not handed out by the next call either.
    EXPECT_EQ(done[0].ticket, 0u);
    EXPECT_TRUE(pool.wait_first(0).empty());
}

// --- the loop ---

class PoolLoopTest : public DetailedRunTest
{
protected:
    std::vector<Json> progress() const { return recorder.of("progress"); }

    // Leaves the ids to the in-process cache, so no answer is timed and the pace never asks for more
    // threads than configured.
    void answer_ids_from_memory(const std::vector<std::string>& all)
    {
        for (const auto& name : all) {
            // The cache key must be the very pair the client looks up, its key scope and the full
            // address of the id request, so the address is built by the client itself. With
            // another key the lookup would miss.
            const Json query = {{"character_name", name}};
            ee::_process_cache_put({client->_api_key_scope, client->build_url("id", query)},
                                   std::make_shared<const Json>(Json{{"ocid", "ocid-" + name}}), std::nullopt);
        }
    }
};

TEST_F(PoolLoopTest, SevenQuickOutcomesEmitAfterTheFirstFifthAndSeventh)
{
    cfm::RunContext ctx;
    fill(ctx, names(7), Json::object());
    // An evaluation that refetches once per candidate, counting under the run's lock.
    ctx.make_evaluate = [this](const cfm::EvaluateBinding& binding) {
        auto inner = scripted_evaluate();
        // The lock and the counters are captured by reference, so every copy of this function
        // counts into the run's own diagnostics. With a copied counter the refetches would not
        // show up in the emitted stage counts.
        cfm::EvaluateFn counting =
            [inner, &binding_lock = binding.data_diagnostic_lock, &counts = binding.data_diagnostics](
                const Json& cand, const std::string& ocid, const Json& params, const cfm::EvaluateOptions& options) {
                {
                    // The inner block frees the lock before the evaluation runs. Held any longer,
                    // it would let the workers evaluate just one candidate at a time.
                    std::lock_guard lock(binding_lock);
                    ++counts.refetches;
                }
                return inner(cand, ocid, params, options);
            };
        return cfm::BoundEvaluation{counting, {}};
    };
    cfm::setup_run_state(ctx);
    cfm::prepare_pending(ctx);
    recorder.clear();

    cfm::run_pool_loop(ctx);

    // No evaluation moves the fake clock, so progress goes out by count alone: after the first
    // outcome, at the fifth, and at the seventh because it is the last. Each signal is followed by
    // its stage counts.
    EXPECT_EQ(progress(), (std::vector<Json>{Json::array({1, 7}), Json::array({5, 7}), Json::array({7, 7})}));
    const auto counts = recorder.of("stage_counts");
    ASSERT_EQ(counts.size(), 3u);
    EXPECT_EQ(counts[2]["기본정보"], 7);
    EXPECT_EQ(counts[2]["_data_refetches"], 7);
    EXPECT_EQ(recorder.kinds(), (std::vector<std::string>{"progress", "stage_counts", "progress", "stage_counts",
                                                          "progress", "stage_counts"}));
    EXPECT_EQ(ctx.processed, 7);
    EXPECT_EQ(ctx.completed_names->size(), 7u);
    EXPECT_EQ(evaluate_calls().size(), 7u);
}

TEST_F(PoolLoopTest, ProgressThrottleRunsOnTheFakeClock)
{
    cfm::RunContext ctx;
    // With one worker and one candidate in flight, the second evaluation starts after the first
    // outcome is accounted. With more under way, the clock could jump before the first signal and
    // the expected numbers would change.
    start(ctx, names(4), {{"scan_workers", 1}, {"max_inflight", 1}});
    recorder.clear();
    behaviour = [this](const std::string& name, const cfm::EvaluateOptions&) {
        if (name == "후보1")
            fake->advance(0.6);
    };

    cfm::run_pool_loop(ctx);

    // The jump of 0.6 s lets the second outcome through before the count reaches five. The clock
    // then stands still, so the third is held back, and the fourth goes out because it is the
    // last.
    EXPECT_EQ(progress(), (std::vector<Json>{Json::array({1, 4}), Json::array({2, 4}), Json::array({4, 4})}));
}

TEST_F(PoolLoopTest, ResumedAtFiftyTheFirstLoopWriteComesAtSeventyFive)
{
    const auto all = names(100);
    cfm::RunContext ctx;
    fill(ctx, all, Json::object());
    ctx.resumed = true;
    for (std::size_t i = 0; i < 50; ++i)
        ctx.completed_names->insert(all[i]);
    ctx.checkpoint_state.fingerprint = std::string(64, 'c');
    cfm::setup_run_state(ctx);
    cfm::prepare_pending(ctx);
    ASSERT_EQ(ctx.processed, 50);
    // What the file holds whenever progress goes out, once the saves asked for so far are written: -1
    // while nothing is written.
    std::vector<std::pair<std::int64_t, std::int64_t>> stored_at_progress;
    recorder.on_event = [&](const SinkRecorder::Event& event) {
        if (event.kind != "progress")
            return;
        // Waits for the saves asked for so far to reach the disk. Otherwise the reading would
        // depend on how far the writing had come and the numbers below could vary between runs.
        ctx.flush_checkpoint();
        std::int64_t stored = -1;
        if (std::filesystem::exists(ctx.checkpoint_path))
            stored = std::int64_t(
                json::loads_strict(kelvarn::test::read_file(ctx.checkpoint_path))["completed_names"].size());
        stored_at_progress.emplace_back(event.value[0].get<std::int64_t>(), stored);
    };

    cfm::run_pool_loop(ctx);

    ASSERT_GE(stored_at_progress.size(), 7u);
    // The save at 75 comes 25 outcomes after the resumed 50, and progress for 75 goes out before
    // it, so that reading is still -1. Even the reading at 100 finds 75 names, because the last
    // save also follows its signal.
    for (const auto& [processed, stored] : stored_at_progress) {
        if (processed <= 75)
            EXPECT_EQ(stored, -1) << processed;
        else
            EXPECT_EQ(stored, 75) << processed;
    }
    const Json record = json::loads_strict(kelvarn::test::read_file(ctx.checkpoint_path));
    EXPECT_EQ(record["completed_names"].size(), 100u);
    // Names taken over from the earlier run count as processed but do not pass through the funnel
    // again, so it holds just the 50 candidates evaluated here.
    EXPECT_EQ(record["counters"]["기본정보"], 50);
    EXPECT_EQ(record["phase"], "scanning");
}

TEST_F(PoolLoopTest, CheckpointIsWrittenOnceFiveSecondsHavePassed)
{
    cfm::RunContext ctx;
    fill(ctx, names(4), {{"scan_workers", 1}, {"max_inflight", 1}});
    ctx.checkpoint_state.fingerprint = std::string(64, 'd');
    cfm::setup_run_state(ctx);
    cfm::prepare_pending(ctx);
    behaviour = [this](const std::string& name, const cfm::EvaluateOptions&) {
        if (name == "후보2")
            fake->advance(5.0);
    };

    cfm::run_pool_loop(ctx);

    const Json record = json::loads_strict(kelvarn::test::read_file(ctx.checkpoint_path));
    // The five seconds pass while 후보2 is evaluated, so the save follows its accounting and holds
    // three names. 후보3 comes later, with no more time gone and far fewer than 25 outcomes, and
    // brings no further save.
    EXPECT_EQ(record["completed_names"], Json::array({"후보0", "후보1", "후보2"}));
}

TEST_F(PoolLoopTest, WorkerThreadsAreNamedAndWorkStaysBounded)
{
    cfm::RunContext ctx;
    answer_ids_from_memory(names(12));
    start(ctx, names(12), {{"scan_workers", 2}, {"max_inflight", 3}});
    std::atomic<int> started{0};
    std::atomic<int> accounted{0};
    std::atomic<int> running{0};
    std::atomic<int> most_ahead{0};
    std::atomic<int> most_running{0};
    std::mutex names_mutex;
    std::set<std::string> thread_names;
    behaviour = [&](const std::string&, const cfm::EvaluateOptions&) {
        const std::string name = kelvarn::testing::current_thread_name();
        {
            std::lock_guard lock(names_mutex);
            thread_names.insert(name);
        }
        // Counts this task and the ones started before it, less those already accounted. At most
        // three may be submitted and not yet accounted, so this stays within max_inflight even
        // while the search thread lags.
        const int ahead = ++started - accounted.load();
        const int now_running = ++running;
        {
            // Taking the maximum is a read followed by a write. Although the variables are atomic,
            // two workers doing it at once could overwrite the larger value with the smaller, so
            // the lock covers both steps.
            std::lock_guard lock(names_mutex);
            most_ahead = std::max(most_ahead.load(), ahead);
            most_running = std::max(most_running.load(), now_running);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        --running;
    };
    recorder.on_event = [&](const SinkRecorder::Event& event) {
        if (event.kind == "log") { // one line per match: the search thread lags behind the workers
            ++accounted;
            std::this_thread::sleep_for(std::chrono::milliseconds(3));
        }
    };
    for (const auto& name : names(12))
        verdicts[name] = evaluation("match");

    cfm::run_pool_loop(ctx);

    // Confirms what the limits below rest on: all ids came from the cache, no answer was timed,
    // and so the pool had no cause to grow past two threads.
    EXPECT_EQ(client->network_calls.load(), 0);
    EXPECT_EQ(accounted.load(), 12);
    EXPECT_LE(most_ahead.load(), 3);
    EXPECT_LE(most_running.load(), 2);
    EXPECT_EQ(thread_names, (std::set<std::string>{"detail-finder0", "detail-finder1"}));

    // Up to a hundred workers each get a name of their own within Linux's 15 bytes.
    cfm::RunContext wide;
    recorder.on_event = nullptr;
    thread_names.clear();
    start(wide, names(12), {{"scan_workers", 12}});
    std::atomic<int> arrived{0};
    behaviour = [&](const std::string&, const cfm::EvaluateOptions&) {
        const std::string name = kelvarn::testing::current_thread_name();
        {
            std::lock_guard lock(names_mutex);
            thread_names.insert(name);
        }
        ++arrived;
        // Each task holds its thread until all twelve have arrived, so no worker can take a second
        // one and twelve different names must turn up.
        wait_until([&] { return arrived.load() >= 12; });
    };
    cfm::run_pool_loop(wide);
    ASSERT_EQ(thread_names.size(), 12u);
    // The common part of the name has 13 characters, so a two-digit number fills the 15 bytes
    // exactly.
    EXPECT_TRUE(thread_names.contains("detail-finder11"));
    for (const auto& name : thread_names)
        EXPECT_LE(name.size(), 15u);
}

TEST_F(PoolLoopTest, StopDuringAWaitLeavesBeforeTheBlockedTasksAreAccounted)
{
    cfm::RunContext ctx;
    start(ctx, {"A", "B", "C", "D"}, {{"scan_workers", 3}, {"max_inflight", 3}});
    for (const char* name : {"A", "B", "C", "D"})
        verdicts[name] = evaluation("match");
    Gate gate;
    behaviour = [&](const std::string& name, const cfm::EvaluateOptions&) {
        if (name != "A")
            gate.pass();
    };
    std::thread stopper;
    recorder.on_event = [&](const SinkRecorder::Event& event) {
        if (event.kind != "result")
            return;
        // The loop goes on waiting for B, C and D; the stop comes meanwhile, and the tasks end only
        // after it.
        stopper = std::thread([&] {
            // The stop must be set before the gate opens. The other way round, B, C or D could
            // finish ahead of the stop and be accounted, and more than one candidate would be
            // processed.
            stop->set();
            gate.open();
        });
    };

    EXPECT_THROW(cfm::run_pool_loop(ctx), CancelledError);
    // The thread starts with the first result. If none came, there is nothing to join, and joining
    // an empty thread would throw and hide the real failure.
    if (stopper.joinable())
        stopper.join();

    EXPECT_EQ(ctx.processed, 1);
    EXPECT_EQ(recorder.of("result").size(), 1u);
    EXPECT_EQ(*ctx.completed_names, cfm::NameSet{"A"});
}

TEST_F(PoolLoopTest, CancelledOutcomeLeavesTheRestOfItsBatchUnaccounted)
{
    cfm::RunContext ctx;
    // One worker with every task submitted: it starts a task only once the one before is handed in.
    start(ctx, {"A", "B", "C", "D"}, {{"scan_workers", 1}, {"max_inflight", 4}});
    Gate gate;
    std::atomic<bool> last_started{false};
    behaviour = [&](const std::string& name, const cfm::EvaluateOptions&) {
        if (name == "A")
            return;
        if (name == "D") {
            last_started = true;
            return;
        }
        gate.pass();
        if (name == "B")
            throw CancelledError();
    };
    recorder.on_event = [&](const SinkRecorder::Event& event) {
        if (event.kind != "progress" || event.value[0] != 1)
            return;
        // B and C are handed in while A is being accounted, so one batch holds both.
        gate.open();
        // D starting on the single worker proves that B and C are both handed in. The loop is held
        // in this callback until then, so its next batch has the cancelled B ahead of the finished
        // C.
        wait_until([&] { return last_started.load(); });
    };

    EXPECT_THROW(cfm::run_pool_loop(ctx), CancelledError);

    EXPECT_EQ(ctx.processed, 1);
    EXPECT_EQ(*ctx.completed_names, cfm::NameSet{"A"});
    EXPECT_FALSE(ctx.failed_candidates->contains("C"));
    // A cancellation ends the loop and is not tallied as a lookup error. C did finish, but it
    // comes after B in the batch and is left out of both the completed and the failed names.
    EXPECT_FALSE(ctx.failure_reasons->contains("조회 오류 · 사용자가 검색을 중지했습니다."));
}

TEST_F(PoolLoopTest, ErrorLetOutOfATaskLeavesTheLoop)
{
    cfm::RunContext ctx;
    start(ctx, {"A", "B"});
    Json candidates = ctx.candidates.to_json();
    // The name is removed after start(), so the set-up has seen the intact list and the gap is
    // first met when B's task runs.
    candidates[1].erase("character_name");
    ctx.candidates = core::equipment_engine::CandidateList::of(candidates);

    EXPECT_THROW(cfm::run_pool_loop(ctx), DataError);
    // A may or may not be accounted before B's error leaves the loop, so both 0 and 1 are right
    // here.
    EXPECT_LE(ctx.processed, 1);
}

} // namespace
} // namespace kelvarn::testing
