// The endings of a detailed search: the finished summary and its lines, the final phase and the
// retryable flag, the finished retry entry, and the stopped form.

#include "kelvarn/ui/character_finder_module/search/detailed_thread.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "character_finder_detailed_thread_support.h"
#include "kelvarn/ui/character_finder_module/search/detailed_thread_steps.h"

namespace kelvarn::testing {
namespace {

// The order counts as much as the names: keys_of() walks the summary in its own order and the two
// vectors are compared element by element, so a key that moves fails the test just like one that
// is missing.
const std::vector<std::string> kFinishedKeys = {
    "unresolved",       "incomplete",      "retryable",      "retry_history",   "ranking_coverage",
    "scope_limited",    "candidates",      "results",        "errors",          "429",
    "cache_hits",       "network_calls",   "coalesced_hits", "fresh_rejected",  "combat_estimate_unavailable",
    "data_diagnostics", "failure_reasons", "stage_counts",   "hexa_diagnostics"};

// The data line with its three counts at zero. summary_lines() is expected to write it whatever
// the configuration says, which is why it closes most rows of the table below.
const std::string kNoRefetches = "필수 데이터 누락 재조회 0건 · 복구 0건 · 미복구 0건";

std::vector<std::string> keys_of(const Json& map)
{
    // Copies the keys in iteration order without sorting, because the order itself is under test.
    std::vector<std::string> out;
    for (const auto& [key, value] : map.items())
        out.push_back(key);
    return out;
}

TEST_F(DetailedThreadTest, FinishedRunOfCompletedCandidatesIsDoneWithTheNineteenKeys)
{
    // 가 and 나 have no scripted verdict, so the stub answers "stat_fail" for them. That is a
    // finished judgement, not a failure: three candidates give one result, two rejections and
    // nothing unresolved.
    rank(kDay, {"가", "나", "다"});
    verdicts["다"] = evaluation("match");

    run(config());

    ASSERT_EQ(events.completions().size(), 1u);
    // completions() returns a new vector on each call, so the summary is copied out of it; a
    // reference into that temporary would dangle after this line.
    const Json summary = events.completions()[0];
    EXPECT_EQ(keys_of(summary), kFinishedKeys);
    EXPECT_EQ(summary.at("unresolved"), 0);
    EXPECT_EQ(summary.at("incomplete"), false);
    EXPECT_EQ(summary.at("retryable"), false);
    EXPECT_EQ(summary.at("scope_limited"), false);
    EXPECT_EQ(summary.at("candidates"), 3);
    EXPECT_EQ(summary.at("results"), 1);
    EXPECT_EQ(summary.at("errors"), 0);
    EXPECT_EQ(summary.at("429"), 0);
    // Compared with the server's own count, so the summary must agree with the requests that
    // really arrived and no number has to be kept up to date here.
    EXPECT_EQ(summary.at("network_calls"), static_cast<std::int64_t>(server.hit_count()));
    EXPECT_EQ(summary.at("data_diagnostics"), Json({{"refetches", 0}, {"recovered", 0}, {"unavailable", 0}}));
    EXPECT_EQ(summary.at("failure_reasons"), Json({{"스펙 조건 불일치", 2}}));
    // The summary repeats the counts of the last stage_counts signal; counting further after that
    // signal would make the two differ.
    EXPECT_EQ(summary.at("stage_counts"), events.of("stage_counts").back());
    EXPECT_EQ(summary.at("hexa_diagnostics"), cfm::new_hexa_diagnostics());
    EXPECT_EQ(summary.at("ranking_coverage"), record().at("ranking_coverage"));
    EXPECT_EQ(events.of("result"), std::vector<Json>{match_row("다")});
    EXPECT_EQ(record().at("phase"), "done");

    const std::vector<std::string> lines = events.logs();
    ASSERT_GE(lines.size(), 2u);
    // The last two places are fixed: the data line comes first and the exclusion reasons close the
    // log.
    EXPECT_EQ(lines[lines.size() - 2], kNoRefetches);
    EXPECT_EQ(lines.back(), "주요 제외 사유 · 스펙 조건 불일치 2명");
}

TEST_F(DetailedThreadTest, UnresolvedCandidatesLeaveAPartialRecordRetryableWhenItWasWritten)
{
    struct Case
    {
        const char* what;
        bool writable;
    };
    // Both cases share one fixture, so the recorder and the user data folder are emptied at the
    // start of each pass.
    for (const Case c : {Case{"written", true}, Case{"write failed", false}}) {
        SCOPED_TRACE(c.what);
        events.clear();
        std::error_code ignored;
        // The error_code form reports a missing folder instead of throwing. The removal also
        // clears the way for the second case, which needs this path free to put a plain file
        // there.
        fs::remove_all(paths::USER_DATA_DIR(), ignored);
        if (!c.writable)
            test::write_file(paths::USER_DATA_DIR(), "a file where the folder should be");
        rank(kDay, {"가", "나"});
        // The data_issue is what makes 나 unresolved. 가 gets a bare "stat_fail" and counts as
        // completed, so of two candidates one remains open.
        verdicts["나"] = evaluation("stat_fail", {{"data_issue", "장비 응답 누락"}});

        run(config());

        ASSERT_EQ(events.completions().size(), 1u);
        const Json summary = events.completions()[0];
        EXPECT_EQ(summary.at("unresolved"), 1);
        EXPECT_EQ(summary.at("incomplete"), true);
        // The same unresolved candidate is retryable in one case and not in the other: a retry
        // starts from the stored record, so it is offered only if that record was written.
        EXPECT_EQ(summary.at("retryable"), c.writable);
        EXPECT_EQ(summary.at("failure_reasons"), Json({{"스펙 조건 불일치", 1}, {"데이터 누락 · 장비 응답 누락", 1}}));
        if (c.writable) {
            EXPECT_EQ(record().at("phase"), "partial");
            EXPECT_EQ(record().at("failed_candidates"), Json({{"나", "장비 응답 누락"}}));
        } else {
            // With a plain file in place of the folder there is no record to read back, so the log
            // line is the evidence of the failed write.
            EXPECT_FALSE(events.logs_starting("이어하기 기록 저장 실패 · ").empty());
        }
    }
}

TEST_F(DetailedThreadTest, EmptyCandidateListFinishesDone)
{
    // An empty page 1 is a valid answer, not an error: the run goes through to its normal ending
    // and still stores a record.
    rank(kDay, {});

    run(config());

    EXPECT_TRUE(events.logged("후보 수집 완료 · 0명"));
    const Json summary = events.completions().at(0);
    EXPECT_EQ(summary.at("candidates"), 0);
    EXPECT_EQ(summary.at("unresolved"), 0);
    EXPECT_EQ(record().at("phase"), "done");
}

TEST_F(DetailedThreadTest, FinishedRetryEntryCarriesWhatRemains)
{
    // The same cfg goes into the stored record and into the run, so their fingerprints agree and
    // the record is taken up.
    const Json cfg = config({{"retry_failed", true}});
    const Json before = {{"가", "조회 오류"}, {"나", "조회 오류"}};
    write_json(checkpoint(), stored_record(cfg, {"가", "나"}, {{"failed_candidates", before}}));
    // Both stored failures are tried again. 가 gets the default "stat_fail" and is settled, while 나
    // fails anew for another reason: attempted 2, remaining 1.
    verdicts["나"] = evaluation("stat_fail", {{"hexa_issue", "HEXA 코어 응답 없음"}});

    run(cfg);

    const Json summary = events.completions().at(0);
    EXPECT_EQ(summary.at("retryable"), true);
    ASSERT_EQ(summary.at("retry_history").size(), 1u);
    const Json entry = summary.at("retry_history")[0];
    // The entry keeps the failures as they stood before the retry, next to the new ones in
    // "failures", which hold 나 with its new reason.
    EXPECT_EQ(entry.at("previous_failures"), before);
    EXPECT_EQ(entry.at("attempted"), 2);
    EXPECT_EQ(entry.at("remaining"), 1);
    EXPECT_EQ(entry.at("state"), "finished");
    EXPECT_EQ(entry.at("failures"), Json({{"나", "HEXA 코어 응답 없음"}}));
    // The history in the summary and the one on disk must be the same, as the next retry reads the
    // stored one.
    EXPECT_EQ(record().at("retry_history"), summary.at("retry_history"));
    EXPECT_EQ(record().at("phase"), "partial");
}

TEST_F(DetailedThreadTest, HexaFilterWithNothingCalculatedWritesOnlyItsCountsLine)
{
    // The stub's rejection carries no HEXA figures, so the calculated count stays 0 and there is
    // no range to print. The counts line and the preset line appear even at zero.
    rank(kDay, {"가"});

    run(config({{"use_hexa_resource_filter", true}, {"infer_preset_combat", true}}));

    EXPECT_TRUE(events.logged("HEXA 강화량 검사 · 계산 완료 0명 / 범위 불일치 0명 / 추정 일치 0명 / 계산 불가 0명"));
    EXPECT_TRUE(events.logs_starting("검사한 후보의 강화량").empty());
    EXPECT_TRUE(events.logged("프리셋 전투력 유추 불가·범위 불일치 0명"));
    EXPECT_TRUE(events.logged(kNoRefetches));
}

// --- the lines and forms on their own ---

Json hexa_totals(Json calculated, Json erda, Json energy, Json fragments)
{
    // Starts from the program's own empty diagnostics, so the counts not set here keep their
    // initial values. The three ranges are pairs of minimum and maximum.
    Json diagnostics = cfm::new_hexa_diagnostics();
    diagnostics["calculated"] = std::move(calculated);
    diagnostics["erda_min"] = erda[0];
    diagnostics["erda_max"] = erda[1];
    diagnostics["energy_min"] = energy[0];
    diagnostics["energy_max"] = energy[1];
    diagnostics["fragments_min"] = fragments[0];
    diagnostics["fragments_max"] = fragments[1];
    return diagnostics;
}

TEST(DetailedSummaryLines, FollowTheConfigurationAndTheCounts)
{
    // The erda and energy ranges differ by a factor of 1,000, so the printed line shows which of
    // the two was chosen.
    const Json calculated = hexa_totals(3, {12, 45}, {12000, 45000}, {100, 1500});
    struct Case
    {
        const char* what;
        Json cfg;
        Json hexa;
        std::int64_t combat;
        cfm::DataDiagnostics data;
        std::vector<std::string> lines;
    };
    // Two rows hand over figures whose option is off, a combat count of 4 and calculated HEXA
    // ranges, and expect no line for them: the option decides, not the count. The larger numbers
    // check the grouping, as 1234 becomes 1,234.
    const std::vector<Case> cases = {
        {"nothing but the data line", Json::object(), cfm::new_hexa_diagnostics(), 4, {}, {kNoRefetches}},
        {"data counts grouped",
         Json::object(),
         cfm::new_hexa_diagnostics(),
         0,
         {1234, 5, 1229},
         {"필수 데이터 누락 재조회 1,234건 · 복구 5건 · 미복구 1,229건"}},
        {"hexa filter, nothing calculated",
         {{"use_hexa_resource_filter", true}},
         cfm::new_hexa_diagnostics(),
         0,
         {},
         {"HEXA 강화량 검사 · 계산 완료 0명 / 범위 불일치 0명 / 추정 일치 0명 / 계산 불가 0명", kNoRefetches}},
        {"hexa ranges in erda",
         {{"use_hexa_resource_filter", true}},
         calculated,
         0,
         {},
         {"HEXA 강화량 검사 · 계산 완료 3명 / 범위 불일치 0명 / 추정 일치 0명 / 계산 불가 0명",
          "검사한 후보의 강화량 · 기운 12~45 / 조각 100~1,500개", kNoRefetches}},
        {"hexa ranges in energy",
         {{"use_hexa_resource_filter", true}, {"hexa_resource_unit", "energy"}},
         calculated,
         0,
         {},
         {"HEXA 강화량 검사 · 계산 완료 3명 / 범위 불일치 0명 / 추정 일치 0명 / 계산 불가 0명",
          "검사한 후보의 강화량 · 기운 12,000~45,000 / 조각 100~1,500개", kNoRefetches}},
        {"ranges without the filter", {{"hexa_resource_unit", "energy"}}, calculated, 0, {}, {kNoRefetches}},
        {"preset inference",
         {{"infer_preset_combat", true}},
         cfm::new_hexa_diagnostics(),
         1500,
         {},
         {"프리셋 전투력 유추 불가·범위 불일치 1,500명", kNoRefetches}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The reasons map is empty here, and whole vectors are compared, so a stray reasons line
        // would fail the row.
        EXPECT_EQ(cfm::summary_lines(c.cfg, c.hexa, c.combat, c.data, Json::object()), c.lines);
    }
}

TEST(DetailedSummaryLines, ReasonsLineNamesTheFirstEightByCountThenByText)
{
    // Ten reasons are inserted out of order, so neither insertion order nor count alone gives the
    // expected line. The three with count 3 are settled by text, HEXA before 가 before 나, and the
    // two with count 1, 사 and 하, fall past the limit of eight.
    Json reasons = Json::object();
    reasons["하"] = 1;
    reasons["스펙 조건 불일치"] = 1200;
    reasons["나"] = 3;
    reasons["가"] = 3;
    reasons["HEXA 조건 불일치"] = 3;
    reasons["다"] = 2;
    reasons["라"] = 9;
    reasons["마"] = 2;
    reasons["바"] = 2;
    reasons["사"] = 1;

    const std::vector<std::string> lines =
        cfm::summary_lines(Json::object(), cfm::new_hexa_diagnostics(), 0, {}, reasons);

    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1], "주요 제외 사유 · 스펙 조건 불일치 1,200명 / 라 9명 / HEXA 조건 불일치 3명 / 가 3명 / 나 3명 / "
                        "다 2명 / 마 2명 / 바 2명");
}

TEST(DetailedStoppedSummary, IsResumableWhenWrittenAndRetryableWithFailures)
{
    struct Case
    {
        bool saved;
        Json failed;
        std::string form;
    };
    // "resumable" follows the saved flag alone, while "retryable" needs both a saved record and at
    // least one failed candidate. The third row has a failure but no record, so both are false.
    const std::vector<Case> cases = {
        {true, Json{{"가", "조회 오류"}},
         R"({"stopped":true,"resumable":true,"ranking_coverage":[{"limited":true}],"retryable":true})"},
        {true, Json::object(),
         R"({"stopped":true,"resumable":true,"ranking_coverage":[{"limited":true}],"retryable":false})"},
        {false, Json{{"가", "조회 오류"}},
         R"({"stopped":true,"resumable":false,"ranking_coverage":[{"limited":true}],"retryable":false})"},
    };
    for (const Case& c : cases) {
        cfm::CheckpointState state;
        state.ranking_coverage = std::make_shared<Json>(Json::array({Json{{"limited", true}}}));
        state.failed_candidates = std::make_shared<Json>(c.failed);
        // Comparing the dumped text fixes the key order along with the values.
        EXPECT_EQ(json::dumps_compact(cfm::stopped_summary(state, c.saved)), c.form);
    }
    // A state left at its defaults must still give an empty array for the coverage, not null.
    EXPECT_EQ(json::dumps_compact(cfm::stopped_summary(cfm::CheckpointState{}, false)),
              R"({"stopped":true,"resumable":false,"ranking_coverage":[],"retryable":false})");
}

} // namespace
} // namespace kelvarn::testing
