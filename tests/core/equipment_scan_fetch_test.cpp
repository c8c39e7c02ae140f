// The per-candidate fetch and judgement of the standalone scan, against the fake Open API server.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/equipment_scan_support.h"
#include "kelvarn/base/errors.h"

namespace kelvarn::testing {
namespace {

// The record keys a candidate by world and name joined with "|", so 캐릭7 is looked up as
// "스카니아|캐릭7". The world is fixed here because scan_candidate puts everyone in it; a candidate of
// another world would not be found under this key.
std::string status_of(ee::Checkpoint& checkpoint, const std::string& name)
{
    return checkpoint.completed()["스카니아|" + name]["status"].get<std::string>();
}

using FetchOutcomes = ScanTest;

TEST_F(FetchOutcomes, EachAnswerGivesItsOutcome)
{
    // One candidate per row. Without an id answer the character gets "ocid-" plus its name, and
    // with an empty equipment list the fixture's default answer applies, which carries OTHER_ITEM
    // and so ends as no_match.
    struct Case
    {
        const char* name;
        std::optional<ScriptedResponse> id;
        std::vector<ScriptedResponse> equipment;
        const char* status;
        std::size_t equipment_requests;
        const char* error; // the record's error message, "" for none
        const char* line;  // what the normal-speed line ends with
    };
    const Json unknown = Json::object(); // the judged list is missing
    const Json passing = scan_equipment(Json::array({scan_item(PASSING_ITEM)}));
    // The request counts tell which answers are asked for again. 과거없음 is settled by one error
    // answer, while 불완전 lacks the judged list and is fetched a second time; its single scripted
    // answer repeats, so that call fails too. 재조회 gets a complete answer on the second call and
    // matches. The rows without an ocid stop before the equipment endpoint, hence 0.
    const std::vector<Case> cases = {
        {"무오식", ScriptedResponse::json(Json::object()), {}, "no_ocid", 0, "", "  OCID 없음"},
        {"빈오식", ScriptedResponse::json(Json{{"ocid", ""}}), {}, "no_ocid", 0, "", "  OCID 없음"},
        {"목록답",
         ScriptedResponse::json(Json::array({"ocid"})),
         {},
         "error",
         0,
         "OCID 조회 응답의 형식이 올바르지 않습니다.",
         "  [조회 오류] OCID 조회 응답의 형식이 올바르지 않습니다."},
        {"과거없음",
         std::nullopt,
         {ScriptedResponse::error(400, "OPENAPI00003")},
         "no_historical_data",
         1,
         "",
         "  해당 날짜의 캐릭터 장비 데이터 없음"},
        {"불완전",
         std::nullopt,
         {ScriptedResponse::json(unknown)},
         "error",
         2,
         "장비 필수 항목 누락·응답 없음",
         "  [조회 오류] 장비 필수 항목 누락·응답 없음"},
        {"재조회",
         std::nullopt,
         {ScriptedResponse::json(unknown), ScriptedResponse::json(passing)},
         "matched",
         2,
         "",
         "  >>> 일치 1건"},
        {"불일치", std::nullopt, {}, "no_match", 1, "", "  -"},
    };
    std::vector<Json> candidates;
    for (const auto& c : cases) {
        candidates.push_back(scan_candidate(c.name));
        if (c.id)
            script_id(c.name, *c.id);
        if (!c.equipment.empty())
            script_equipment(c.name, c.equipment);
    }
    const Json cfg = scan_cfg();
    ee::Checkpoint checkpoint = make_checkpoint(cfg, candidates);
    run(cfg, checkpoint);

    // Each candidate logs one line, in candidate order, so logs[i] below belongs to cases[i].
    // Stopping here on a wrong count keeps that index within the list.
    ASSERT_EQ(logs.size(), cases.size());
    std::vector<std::string> errors;
    for (const Json& entry : checkpoint.data["errors"])
        errors.push_back(entry["character_name"].get<std::string>() + ":" + entry["message"].get<std::string>());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        EXPECT_EQ(status_of(checkpoint, c.name), c.status);
        // The server keeps the requests of all candidates in one list, so they are told apart by
        // ocid.
        std::size_t asked = 0;
        for (const auto& request : requests_of("character/item-equipment"))
            asked += request.param("ocid") == "ocid-" + std::string(c.name);
        EXPECT_EQ(asked, c.equipment_requests);
        // For a row without an error the search text is just "무오식:", which could only match an
        // entry with an empty message, so nothing may be found there.
        const bool filed = std::find(errors.begin(), errors.end(), std::string(c.name) + ":" + c.error) != errors.end();
        EXPECT_EQ(filed, std::string(c.error) != "");
        const std::string& line = logs[i];
        EXPECT_TRUE(line.ends_with(c.line)) << line;
        // The total is written out in the prefix, so adding a row to the table also means changing
        // the 7.
        EXPECT_TRUE(line.starts_with("[" + std::to_string(i + 1) + "/7] " + c.name)) << line;
    }
    // Only 목록답 and 불완전 carry a message. The total also rules out an error filed twice or under
    // some other name.
    EXPECT_EQ(errors.size(), 2u);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0]["닉네임"], "재조회");
    EXPECT_EQ(results[0]["장비명"], PASSING_ITEM);
}

TEST_F(FetchOutcomes, SecondCallBypassesTheCacheAndErrorLineNamesTheCandidate)
{
    // Names run from 캐릭1 to 캐릭120, so 캐릭7 sits at index 6 and its line starts with [7/120].
    std::vector<Json> candidates = scan_candidates_named("캐릭", 120);
    // A null list counts as incomplete just like a missing one, and this answer repeats for the
    // second call.
    script_equipment("캐릭7", {ScriptedResponse::json(Json{{"item_equipment", nullptr}})});
    const Json cfg = scan_cfg();
    ee::Checkpoint checkpoint = make_checkpoint(cfg, candidates);
    run(cfg, checkpoint);

    EXPECT_EQ(logs[6], "[7/120] 캐릭7  [조회 오류] 장비 필수 항목 누락·응답 없음");
    std::vector<RecordedRequest> asked;
    // The whole ocid is compared, so 캐릭70 to 캐릭79 are not counted as 캐릭7.
    for (const auto& request : requests_of("character/item-equipment"))
        if (request.param("ocid") == "ocid-캐릭7")
            asked.push_back(request);
    // A second call answered from a cache would leave only one request at the server.
    ASSERT_EQ(asked.size(), 2u);
    // The repeated call carries the same two parameters in the same order, with nothing added to
    // get past a cache.
    EXPECT_EQ(asked[1].params, (Pairs{{"ocid", "ocid-캐릭7"}, {"date", "2026-03-08"}}));
    EXPECT_EQ(status_of(checkpoint, "캐릭7"), "error");
}

TEST_F(FetchOutcomes, CurrentDataAsksOnlyByOcidAndWritesCurrent)
{
    Json cfg = scan_cfg();
    // The date stays in cfg, yet it must reach neither the request nor the row's 조회기준.
    cfg["character_realtime"] = true;
    script_equipment("현재1", {ScriptedResponse::json(scan_equipment(Json::array({scan_item(PASSING_ITEM)})))});
    script_equipment("현재2", {ScriptedResponse::error(400, "OPENAPI00003")});
    ee::Checkpoint checkpoint = make_checkpoint(cfg, {scan_candidate("현재1"), scan_candidate("현재2")});
    run(cfg, checkpoint);

    for (const auto& request : requests_of("character/item-equipment"))
        EXPECT_EQ(request.params.size(), 1u) << request.raw_query;
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0]["조회기준"], "현재");
    // Without a day, no data is an Open API error, not a day without data.
    EXPECT_EQ(status_of(checkpoint, "현재2"), "error");
    // 현재1 matches, so the first filed error belongs to 현재2.
    const std::string message = checkpoint.data["errors"][0]["message"].get<std::string>();
    EXPECT_NE(message.find("OPENAPI00003"), std::string::npos) << message;
    // The message also ends the candidate's log line, which a line break would split in two.
    EXPECT_EQ(message.find('\n'), std::string::npos);
}

TEST_F(FetchOutcomes, RetryBypassesEveryCache)
{
    // The first pass shows that the primed answers are really used, with 0 requests. Without it,
    // the 1 request per endpoint of the retry pass would prove nothing about a bypass.
    for (const bool retry : {false, true}) {
        SCOPED_TRACE(retry);
        reset_api_process_state();
        // The client from SetUp was given no cache folder, so each pass builds one that has it.
        client = make_client(true);
        const std::string name = retry ? "재시도" : "처음";
        // Both answers are cached first, as an earlier run would leave them.
        client->get_json("id", Json{{"character_name", name}});
        // These parameters have to equal the ones the scan sends, or the first pass would miss the
        // cache and reach the server.
        client->get_json("character/item-equipment", Json{{"ocid", "ocid-" + name}, {"date", "2026-03-08"}}, 8, true);
        // The cached answers must be written before the scan looks for them. The requests that
        // primed them are then wiped, so only the scan's own are counted.
        ASSERT_TRUE(drain_cache_writes());
        server.clear_requests();

        Json cfg = scan_cfg();
        cfg["retry_failed"] = retry;
        ee::Checkpoint checkpoint = make_checkpoint(cfg, {scan_candidate(name)});
        // The retry pass starts from an earlier failed outcome in the record, which the new fetch
        // has to replace with no_match.
        if (retry)
            checkpoint.mark_completed(scan_candidate(name), "no_ocid");
        run(cfg, checkpoint);

        EXPECT_EQ(requests_of("id").size(), retry ? 1u : 0u);
        EXPECT_EQ(requests_of("character/item-equipment").size(), retry ? 1u : 0u);
        EXPECT_EQ(status_of(checkpoint, name), "no_match");
        ASSERT_TRUE(drain_cache_writes());
    }
}

TEST_F(FetchOutcomes, CurrentEquipmentWinsOverPresetAndRowHasFiftyThreeKeys)
{
    Json cfg = scan_cfg();
    cfg["include_presets"] = true;
    Json preset_item = scan_item(PASSING_ITEM + " 프리셋");
    // The current list and preset 2 each hold an item that passes the name filter, and the current
    // one stands behind an item that fails. Only one row may come out, for the current item.
    script_equipment("프리셋", {ScriptedResponse::json(
                                   scan_equipment(Json::array({scan_item(OTHER_ITEM, "모자"), scan_item(PASSING_ITEM)}),
                                                  Json::array({preset_item})))});
    ee::Checkpoint checkpoint = make_checkpoint(cfg, {scan_candidate("프리셋")});
    EXPECT_EQ(run(cfg, checkpoint), 1u);
    const Json returned = checkpoint.results();
    ASSERT_EQ(returned.size(), 1u);
    const Json& row = returned[0];
    EXPECT_EQ(row["장비출처"], "현재 장비");
    EXPECT_EQ(row["장비명"], PASSING_ITEM);
    EXPECT_EQ(row["_ocid"], "ocid-프리셋");
    // The count and the two end keys pin the layout of the row, so adding, dropping or moving a
    // column at either end has to be reflected here.
    EXPECT_EQ(row.size(), 53u);
    EXPECT_EQ(row.items().begin().key(), "닉네임");
    EXPECT_EQ(std::prev(row.end()).key(), "조회기준");
    EXPECT_EQ(row["조회기준"], "2026-03-08");
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0], row);
    EXPECT_EQ(status_of(checkpoint, "프리셋"), "matched");
    // Every list's names reach the suggestions, whatever is judged.
    ASSERT_EQ(catalog_calls.size(), 1u);
    EXPECT_EQ(catalog_calls[0], (std::set<std::string>{OTHER_ITEM, PASSING_ITEM, PASSING_ITEM + " 프리셋"}));
}

TEST_F(FetchOutcomes, CharacterAlreadyInTheRecordIsNotReportedAgain)
{
    const Json cfg = scan_cfg();
    script_equipment("기존", {ScriptedResponse::json(scan_equipment(Json::array({scan_item(PASSING_ITEM)})))});
    ee::Checkpoint checkpoint = make_checkpoint(cfg, {scan_candidate("기존")});
    // The stored row names preset 1 as its source while the scan finds the item in the current
    // list. The two rows differ and still count as the same character.
    Json stored =
        ee::make_result_row(Json{{"character_name", "기존"}, {"world_name", "스카니아"}, {"_ocid", "ocid-기존"}},
                            "프리셋 1", scan_item(PASSING_ITEM));
    // The row goes straight into the results without the candidate being marked completed, so the
    // scan still fetches and judges it.
    checkpoint.data["results"].push_back(stored);
    run(cfg, checkpoint);

    EXPECT_TRUE(results.empty());
    EXPECT_EQ(checkpoint.results(), Json::array({stored}));
    // The item passes the filter, but a match that adds no row ends as no_match and logs "-".
    EXPECT_EQ(status_of(checkpoint, "기존"), "no_match");
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_EQ(logs[0], "[1/1] 기존 / 스카니아 / Lv.295  -");
}

TEST_F(FetchOutcomes, BadInputEndsTheCallBeforeAnyFetch)
{
    struct Case
    {
        const char* key;
        Json value;
        const char* message;
    };
    // Each row spoils one key of an otherwise valid cfg. A word, a decimal written as text and a
    // list are all refused as whole numbers.
    const std::vector<Case> cases = {
        {"scan_workers", "넷", "캐릭터 병렬 조회 수는 정수로 입력하세요."},
        {"scan_workers", "4.5", "캐릭터 병렬 조회 수는 정수로 입력하세요."},
        {"max_inflight", Json::array({8}), "최대 동시 작업 수는 정수로 입력하세요."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        Json cfg = scan_cfg();
        cfg[c.key] = c.value;
        ee::Checkpoint checkpoint = make_checkpoint(cfg, {scan_candidate("하나")});
        try {
            run(cfg, checkpoint);
            // ADD_FAILURE records the failure and goes on, so the checks below still run when
            // nothing was thrown.
            ADD_FAILURE() << "no error";
        } catch (const InputError& error) {
            EXPECT_STREQ(error.what(), c.message);
        }
        EXPECT_TRUE(server.requests().empty());
        // No record file may appear either, so the settings have to be checked before the first
        // save as well as before the first request.
        EXPECT_FALSE(std::filesystem::exists(checkpoint.path));
    }

    const Json cfg = scan_cfg();
    // Here the settings are valid and the candidate lacks its name, which gives a DataError
    // instead of an InputError.
    ee::Checkpoint checkpoint = make_checkpoint(cfg, {Json{{"world_name", "스카니아"}, {"level", 200}}});
    try {
        run(cfg, checkpoint);
        ADD_FAILURE() << "no error";
    } catch (const DataError& error) {
        EXPECT_NE(std::string(error.what()).find("character_name"), std::string::npos);
    }
    EXPECT_TRUE(server.requests().empty());
    EXPECT_TRUE(checkpoint.completed_count() == 0);
}

} // namespace
} // namespace kelvarn::testing
