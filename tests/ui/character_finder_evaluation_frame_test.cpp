// The evaluation frame: which payloads are asked for and in what order, the one forced refetch of an
// incomplete payload, the run's counters, and the errors that pass out unchanged.

#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "character_finder_evaluation_support.h"
#include "kelvarn/base/errors.h"

namespace kelvarn::testing::evaluation {
namespace {

using finder::DataDiagnostics;
using finder::EvaluateOptions;

// A complete HEXA stat answer with one core in the first member, whose grade 10 equals 5 + 3 + 2.
// Empty arrays in the other two still count as complete, while an empty object in place of the
// whole answer does not.
Json stat_cores()
{
    const Json core = {{"main_stat_level", 5}, {"sub_stat_level_1", 3}, {"sub_stat_level_2", 2}, {"stat_grade", 10}};
    return {{"character_hexa_stat_core", Json::array({core})},
            {"character_hexa_stat_core_2", Json::array()},
            {"character_hexa_stat_core_3", Json::array()}};
}

// Every stage switched on, each condition met by the complete payloads below.
Json every_stage()
{
    // The limits are as low as they can be, such as combat_min 1 and hexa_resource_min 0, so a
    // candidate can fail only through a missing payload. The flag include_presets is left out, so
    // the equipment answer must bring its presets too.
    return {{"min_level", 1},
            {"max_level", 300},
            {"guild", "길드A"},
            {"use_stat_filter", true},
            {"need_combat_stat", true},
            {"combat_min", 1},
            {"use_union_filter", true},
            {"union_level_min", 1},
            {"use_hexa_filter", true},
            {"use_hexa_resource_filter", true},
            {"hexa_include_stat", true},
            {"hexa_resource_min", 0},
            {"use_equipment_filter", true},
            {"equipment_part", "무기"}};
}

class FrameTest : public EvaluationTest
{
protected:
    // Installs a complete default for each payload every_stage needs. Answers queued with
    // push_response are used up first and the default follows, so one queued bad answer means
    // "incomplete, then complete" and two mean "incomplete both times".
    void SetUp() override
    {
        EvaluationTest::SetUp();
        server.set_default("character/basic", basic_payload());
        server.set_default("character/stat", stat_payload({{"전투력", "123456789"}}));
        server.set_default("user/union", Json{{"union_level", 9000}, {"union_artifact_level", 50}});
        server.set_default("character/hexamatrix", hexa_payload());
        server.set_default("character/hexamatrix-stat", stat_cores());
        server.set_default("character/item-equipment", equipment_payload(Json::array({item("제네시스 대검", "무기")})));
    }

    // The order is refetches, recovered, unavailable. A refetch adds to one of the last two once
    // its answer is in; if it ends in an error, it adds to neither.
    static void expect_counters(const DataDiagnostics& d, std::int64_t refetches, std::int64_t recovered,
                                std::int64_t unavailable)
    {
        EXPECT_EQ(d.refetches, refetches);
        EXPECT_EQ(d.recovered, recovered);
        EXPECT_EQ(d.unavailable, unavailable);
    }
};

TEST_F(FrameTest, NoConditionAndNoRowAsksNothing)
{
    // With the row switched off, not even the basic payload is needed. The result then holds the
    // stage alone, without row or hexa_totals.
    const Json result = evaluate(Json{{"min_level", 1}, {"max_level", 300}}, {.build_row = false});
    EXPECT_EQ(result.dump(), R"({"stage":"match"})");
    EXPECT_TRUE(asked().empty());
}

TEST_F(FrameTest, NoConditionWithRowAsksTheBasicPayloadOnce)
{
    // The same search with its row: the single request is made for the row, not for a condition.
    const Json result = evaluate(Json{{"min_level", 1}, {"max_level", 300}});
    EXPECT_EQ(asked(), std::vector<std::string>{"character/basic"});
    std::vector<std::string> keys;
    for (auto it = result.begin(); it != result.end(); ++it)
        keys.push_back(it.key());
    // Member order is part of the result, since other tests compare its dumped text. The member
    // hexa_totals is present as null even when no HEXA condition ran.
    EXPECT_EQ(keys, (std::vector<std::string>{"stage", "row", "hexa_totals"}));
    EXPECT_EQ(result["stage"], "match");
    EXPECT_TRUE(result["hexa_totals"].is_null());
    EXPECT_EQ(result["row"]["닉네임"], "아델");
}

TEST_F(FrameTest, StagesAskTheirPayloadsInOrderOnceEach)
{
    const Json result = evaluate(every_stage());
    ASSERT_EQ(result["stage"], "match") << result.dump();
    // The guild condition puts the basic payload first, and the row at the end uses that same
    // payload. It therefore appears once, not again after the equipment.
    EXPECT_EQ(asked(),
              (std::vector<std::string>{"character/basic", "character/stat", "user/union", "character/hexamatrix",
                                        "character/hexamatrix-stat", "character/item-equipment"}));
    for (const RecordedRequest& request : server.requests())
        EXPECT_EQ(request.params, (Pairs{{"ocid", "ocid-1"}}));
}

TEST_F(FrameTest, DatedSearchSendsTheDayWithEveryRequest)
{
    evaluate(every_stage(), {}, &dated);
    // The count is asserted before the loop, because a loop over no requests would pass without
    // checking anything. Six is one request per payload, as in the search without a day.
    ASSERT_EQ(server.requests().size(), 6u);
    for (const RecordedRequest& request : server.requests())
        EXPECT_EQ(request.params, (Pairs{{"ocid", "ocid-1"}, {"date", "2025-12-30"}}));
}

TEST_F(FrameTest, IncompleteThenCompleteIsRecoveredAndShownInTheStatus)
{
    // Only the first answer is empty; the second request gets the complete default.
    server.push_response("character/basic", ScriptedResponse::json(Json::object()));
    auto ctx = context(Json{{"min_level", 1}, {"max_level", 300}, {"guild", "길드A"}});
    const Json result = ctx->evaluate(candidate(), "ocid-1", live);
    ASSERT_EQ(result["stage"], "match") << result.dump();
    EXPECT_EQ(server.hit_count("character/basic"), 2u); // the row reuses the recovered payload
    expect_counters(ctx->diagnostics(), 1, 1, 0);
    // The count in the status text comes from the recovered payload. The first part of the text
    // says that combat power was not looked up, as no condition asked for it.
    EXPECT_EQ(result["row"]["데이터상태"], "전투력 미조회 · 누락 자동 재조회 복구 1건");
}

struct UnavailableCase
{
    const char* name;
    std::string endpoint;
    std::vector<std::string> asked_before; // complete payloads fetched before it
    std::string result;                    // "$TOTALS" stands for the HEXA totals of the complete payloads
};

// WithParamInterface adds the parameter without a second test base class. TestWithParam would
// bring its own testing::Test next to the one FrameTest already has.
class UnavailableTest : public FrameTest, public ::testing::WithParamInterface<UnavailableCase>
{
};

TEST_P(UnavailableTest, BothAnswersIncompleteEndTheStageWithItsDataIssue)
{
    const UnavailableCase& c = GetParam();
    // Two empty answers cover the first request and the forced one. A third request would get the
    // complete default, so the check of asked() below would show it.
    server.push_response(c.endpoint, ScriptedResponse::json(Json::object()));
    server.push_response(c.endpoint, ScriptedResponse::json(Json::object()));
    auto ctx = context(every_stage());
    const Json result = ctx->evaluate(candidate(), "ocid-1", live);
    std::string expected_result = c.result;
    // Replaces the 7 characters of "$TOTALS" with totals calculated from the same payloads the
    // server hands out. Only the equipment case contains the mark; the other texts are compared as
    // they stand.
    if (const auto at = expected_result.find("$TOTALS"); at != std::string::npos)
        expected_result.replace(at, 7, core::hexa_resources::hexa_resources(hexa_payload(), true, stat_cores()).dump());
    EXPECT_EQ(result.dump(), expected_result);
    std::vector<std::string> expected = c.asked_before;
    // The endpoint under test appears twice in a row, after everything the earlier stages fetched.
    expected.insert(expected.end(), {c.endpoint, c.endpoint});
    EXPECT_EQ(asked(), expected); // no later stage runs
    expect_counters(ctx->diagnostics(), 1, 0, 1);
}

// Each case gives the requests before the failing one, so the list grows by the stages passed. The
// results are compared as text, which makes member order count: for missing HEXA cores data_issue
// precedes hexa_issue, for missing HEXA stats it follows. Only the equipment case has hexa_totals,
// since the HEXA stage is finished by then.
INSTANTIATE_TEST_SUITE_P(
    Stages, UnavailableTest,
    ::testing::Values(
        UnavailableCase{"basic",
                        "character/basic",
                        {},
                        R"({"stage":"basic_fail","data_issue":"기본정보 필수 항목 누락·응답 없음"})"},
        UnavailableCase{"stat",
                        "character/stat",
                        {"character/basic"},
                        R"({"stage":"stat_fail","data_issue":"종합 능력치 필수 항목 누락·응답 없음"})"},
        UnavailableCase{"union",
                        "user/union",
                        {"character/basic", "character/stat"},
                        R"({"stage":"union_fail","data_issue":"유니온·아티팩트 필수 항목 누락·응답 없음"})"},
        UnavailableCase{"hexa",
                        "character/hexamatrix",
                        {"character/basic", "character/stat", "user/union"},
                        R"({"stage":"hexa_fail","data_issue":"HEXA 코어 필수 항목 누락·응답 없음",)"
                        R"("hexa_issue":"조회 기준의 HEXA 코어 정보가 없습니다. 필수 항목 누락 또는 응답 없음."})"},
        UnavailableCase{"hexa_stat",
                        "character/hexamatrix-stat",
                        {"character/basic", "character/stat", "user/union", "character/hexamatrix"},
                        R"({"stage":"hexa_fail","hexa_issue":"조회 기준의 HEXA 스탯 정보가 없습니다.",)"
                        R"("data_issue":"HEXA 스탯 필수 항목 누락·응답 없음"})"},
        UnavailableCase{
            "equipment",
            "character/item-equipment",
            {"character/basic", "character/stat", "user/union", "character/hexamatrix", "character/hexamatrix-stat"},
            R"({"stage":"equipment_fail","data_issue":"장비 필수 항목 누락·응답 없음","hexa_totals":$TOTALS})"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FrameTest, RowBasicPayloadThatStaysMissingEndsWithoutARow)
{
    // No profile condition is set, so the payload is first needed for the row, after all stages
    // have passed. The stage is still basic_fail, but the issue text differs from the one the
    // basic stage gives.
    server.push_response("character/basic", ScriptedResponse::json(Json::object()));
    server.push_response("character/basic", ScriptedResponse::json(Json::object()));
    const Json result = evaluate(Json{{"min_level", 1}, {"max_level", 300}});
    EXPECT_EQ(result.dump(), R"({"stage":"basic_fail","data_issue":"결과 기본정보 API 응답 없음"})");
    EXPECT_EQ(server.hit_count("character/basic"), 2u);
}

TEST_F(FrameTest, NoDataForTheDayIsAskedTwiceThenADataIssue)
{
    server.push_response("character/stat", ScriptedResponse::error(400, "OPENAPI00003"));
    server.push_response("character/stat", ScriptedResponse::error(400, "OPENAPI00003"));
    auto ctx = context(Json{{"min_level", 1}, {"max_level", 300}, {"use_stat_filter", true}});
    // The day in the parameters turns the error answer into a missing payload, so the evaluation
    // returns a result instead of throwing.
    const Json result = ctx->evaluate(candidate(), "ocid-1", dated, {.build_row = false});
    EXPECT_EQ(result.dump(), R"({"stage":"stat_fail","data_issue":"종합 능력치 필수 항목 누락·응답 없음"})");
    EXPECT_EQ(server.hit_count("character/stat"), 2u);
    expect_counters(ctx->diagnostics(), 1, 0, 1);
}

TEST_F(FrameTest, ForceRefreshBypassesTheCacheAndStillRefetchesOnce)
{
    // The guild condition makes the basic stage run although no row is built; without it there
    // would be no request to count.
    const Json cfg = {{"min_level", 1}, {"max_level", 300}, {"guild", "길드A"}};
    auto ctx = context(cfg);
    ASSERT_EQ(ctx->evaluate(candidate(), "ocid-1", live, {.build_row = false})["stage"], "match");
    ASSERT_EQ(ctx->evaluate(candidate(), "ocid-1", live, {.build_row = false})["stage"], "match");
    EXPECT_EQ(server.hit_count("character/basic"), 1u); // the second call was answered from memory

    // Queued only after the cache was filled. An evaluation answered from memory would leave this
    // answer untouched and make no request.
    server.push_response("character/basic", ScriptedResponse::json(Json::object()));
    const Json result = ctx->evaluate(candidate(), "ocid-1", live, {.force_refresh = true, .build_row = false});
    EXPECT_EQ(result.dump(), R"({"stage":"match"})");
    // One request from the first evaluation, then two from the forced one: the empty answer and
    // its refetch. The first two evaluations added nothing to the counters, so 1, 1, 0 belongs to
    // the third alone.
    EXPECT_EQ(server.hit_count("character/basic"), 3u);
    expect_counters(ctx->diagnostics(), 1, 1, 0);
}

TEST_F(FrameTest, SeededCountersOnlyGrow)
{
    server.push_response("character/basic", ScriptedResponse::json(Json::object()));
    // Starts from 5 refetches, 3 recovered and 2 unavailable. One recovered payload has to give 6,
    // 4 and 2, added to the seed and not counted from zero.
    auto ctx = context(Json{{"min_level", 1}, {"max_level", 300}, {"guild", "길드A"}}, {}, DataDiagnostics{5, 3, 2});
    ctx->evaluate(candidate(), "ocid-1", live, {.build_row = false});
    expect_counters(ctx->diagnostics(), 6, 4, 2);
}

TEST_F(FrameTest, OpenApiErrorPassesOutUnchanged)
{
    // Without a day, "no data" is an error of the client, not a missing payload.
    server.push_response("character/basic", ScriptedResponse::error(400, "OPENAPI00003"));
    auto ctx = context(Json{{"min_level", 1}, {"max_level", 300}, {"guild", "길드A"}});
    EXPECT_THROW(ctx->evaluate(candidate(), "ocid-1", live), ee::NexonApiError);
    // The error came with the first request, so no refetch was started and nothing may be counted.
    expect_counters(ctx->diagnostics(), 0, 0, 0);
}

TEST_F(FrameTest, ErrorOfTheForcedRefetchCountsOnlyTheRefetch)
{
    server.push_response("character/basic", ScriptedResponse::json(Json::object()));
    // The error meets the second request. By then the refetch is already counted, but it has no
    // outcome, so recovered and unavailable both stay at 0.
    server.push_response("character/basic", ScriptedResponse::error(400, "OPENAPI00003"));
    auto ctx = context(Json{{"min_level", 1}, {"max_level", 300}, {"guild", "길드A"}});
    EXPECT_THROW(ctx->evaluate(candidate(), "ocid-1", live), ee::NexonApiError);
    expect_counters(ctx->diagnostics(), 1, 0, 0);
}

TEST_F(FrameTest, StoppedSearchRaisesTheCancellation)
{
    stop->set();
    // The message is checked as well as the type, hence the try block instead of EXPECT_THROW.
    // FAIL ends the test at once if nothing is thrown.
    try {
        evaluate(Json{{"min_level", 1}, {"max_level", 300}});
        FAIL() << "no cancellation";
    } catch (const CancelledError& error) {
        EXPECT_STREQ(error.what(), "사용자가 검색을 중지했습니다.");
    }
    EXPECT_TRUE(asked().empty());
}

TEST_F(FrameTest, CandidateWithoutNameIsAnErrorBeforeAnyRequest)
{
    auto ctx = context(Json{{"min_level", 1}, {"max_level", 300}});
    // The candidate has a world but no name. A row would need the basic payload, so the empty
    // request list shows that the name is checked before anything is fetched.
    EXPECT_THROW(ctx->evaluate(Json{{"world_name", "스카니아"}}, "ocid-1", live), DataError);
    EXPECT_TRUE(asked().empty());
}

TEST_F(FrameTest, ProfileFlagFollowsTheActiveConditions)
{
    struct Case
    {
        Json cfg;
        bool expected;
    };
    // Several values mean "not set": blank text, the year 0 and "미적용", also with blanks around it.
    // The second case sets all four conditions to such values and must stay inactive; each of the
    // later ones switches on a single condition.
    const std::vector<Case> cases = {
        {Json::object(), false},
        {{{"guild", "  "}, {"create_year", 0}, {"access", "미적용"}, {"liberation", " 미적용 "}}, false},
        {{{"guild", "길드A"}}, true},
        {{{"create_year", 2021}}, true},
        {{{"access", "최근 7일 접속"}}, true},
        {{{"liberation", "미해방"}}, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(finder::profile_conditions_active(c.cfg), c.expected) << c.cfg.dump();
        // The context keeps the answer as a member of its own, which must agree with the free
        // function for the same search.
        EXPECT_EQ(context(c.cfg)->needs_basic_filter, c.expected) << c.cfg.dump();
    }
}

TEST_F(FrameTest, ConcurrentEvaluationsShareTheCounters)
{
    // The first answer for each character is incomplete, the forced one complete.
    std::mutex mutex;
    // Counts the requests per character. The handler can be called from several evaluation threads
    // at once, so the map is touched only under the mutex.
    std::map<std::string, int> seen;
    // The handler refers to the mutex and the map by reference. All threads therefore have to be
    // joined before this test returns and those two go out of scope.
    server.set_handler([&](const RecordedRequest& request) -> std::optional<ScriptedResponse> {
        std::lock_guard lock(mutex);
        // The old count is kept, so n is 0 for a character's first request and 1 for the forced
        // second one.
        const int n = seen[request.param("ocid").value_or("")]++;
        return ScriptedResponse::json(n == 0 ? Json::object() : basic_payload());
    });
    auto ctx = context(Json{{"min_level", 1}, {"max_level", 300}, {"guild", "길드A"}});
    constexpr int kThreads = 8, kEach = 5;
    std::vector<std::thread> threads;
    // One slot per thread, sized before any thread starts. Each thread writes only its own
    // element, so no lock is needed, and the checks run on the main thread after the join.
    std::vector<int> matches(kThreads, 0);
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kEach; ++i) {
                // Every evaluation has its own character. A shared one would have its answer
                // served from memory or counted under another thread's first request, and the
                // totals below would no longer be fixed.
                const std::string ocid = "ocid-" + std::to_string(t) + "-" + std::to_string(i);
                const Json result = ctx->evaluate(candidate(), ocid, Json{{"ocid", ocid}}, {.build_row = false});
                matches[std::size_t(t)] += result["stage"] == "match" ? 1 : 0;
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    for (int m : matches)
        EXPECT_EQ(m, kEach);
    // 8 threads with 5 evaluations each make 40 refetches, all recovered. An update lost between
    // threads would leave a lower number.
    expect_counters(ctx->diagnostics(), kThreads * kEach, kThreads * kEach, 0);
}

} // namespace
} // namespace kelvarn::testing::evaluation
