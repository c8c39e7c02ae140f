// The outfit candidate scan on the real client against the loopback fake Open API server.

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "api_client_support.h"
#include "coordi_scan_support.h"
#include "kelvarn/base/errors.h"
#include "kelvarn/core/coordi_engine/coordi_engine.h"
#include "kelvarn/core/player_error.h"

namespace kelvarn::testing {
namespace {

using namespace kelvarn::testing::coordi;
namespace engine = kelvarn::core::coordi_engine;
using Texts = std::vector<std::string>;

const std::string kDay = "2025-12-30";

// Builds the settings for a scan: an override replaces the whole value under its key or adds a new
// key. It cannot remove one, so tests of a missing setting erase the key afterwards.
Json config(const Json& overrides = Json::object())
{
    Json cfg = {
        {"date", kDay},      {"realtime", false}, {"wanted_names", Json::array({"메르헨"})}, {"match_mode", "contains"},
        {"scan_workers", 4}, {"max_inflight", 8}};
    for (const auto& [key, value] : overrides.items())
        cfg[key] = value;
    return cfg;
}

// Keeps the order in which the map is iterated, so comparing two results checks the position of
// the keys as well as their presence.
Texts keys_of(const Json& map)
{
    Texts out;
    for (const auto& [key, value] : map.items())
        out.push_back(key);
    return out;
}

// Runs the real scan against the loopback server and records what its three callbacks deliver:
// text lines, progress and rows. The recordings are members, so they outlive a scan that ends with
// an exception and can still be checked.
class CoordiScanTest : public ApiClientTest
{
protected:
    // Returns the summary of the scan. Nothing is cleared first, so a test that scans more than
    // once and compares recordings has to empty them itself.
    Json scan(const Json& candidates, const Json& cfg)
    {
        return engine::scan_candidates(
            client, candidates, cfg,
            [this](const std::string& line) {
                lines.push_back(line);
                // The thread is noted so a test can prove where callbacks run. These containers
                // have no lock and rely on the callbacks coming one at a time.
                threads.push_back(std::this_thread::get_id());
            },
            [this](const std::string& stage, int done, int total) {
                progress.emplace_back(stage, done, total);
                threads.push_back(std::this_thread::get_id());
            },
            [this](const Json& row) {
                rows.push_back(row);
                threads.push_back(std::this_thread::get_id());
                // Runs after the row is stored, so a hook that stops the scan or moves the server
                // still leaves this row in rows.
                if (on_row)
                    on_row(row);
            });
    }

    // Picks out the remarks about unconfirmed candidates by their prefix. Match lines and the
    // closing count line are left out.
    Texts notes() const
    {
        Texts out;
        for (const std::string& line : lines)
            if (line.starts_with("[조회 참고] "))
                out.push_back(line);
        return out;
    }

    // The order of these members matters: the outfits install their handler on the server, the
    // base takes its address, and the client comes after them. Destruction runs in reverse, so the
    // client is gone before the server.
    FakeOpenApiServer server;
    OutfitServer outfits{server};
    ScopedApiBase base{server.base_url()};
    // The client shares the stop signal that a test can set from a callback. The tiny intervals
    // keep request pacing from slowing the tests.
    ee::AdaptiveApiClient client{"test-key-coordi", stop, {.base_interval = 0.001, .minimum_interval = 0.001}};
    Texts lines;
    std::vector<std::tuple<std::string, int, int>> progress;
    Json rows = Json::array();
    std::vector<std::thread::id> threads;
    // Optional hook for acting in the middle of a scan. It is empty by default, hence the check
    // before the call.
    std::function<void(const Json&)> on_row;
};

// Follows one matching character from its payloads to the finished row, the log lines and the
// requests sent.
TEST_F(CoordiScanTest, MatchingCharacterBecomesOneFullRow)
{
    outfits.add("하나", wearing_merchen());
    const Json cand = candidate("하나");
    const Json summary = scan(Json::array({cand}), config());

    ASSERT_EQ(rows.size(), 1u);
    const Json& row = rows[0];
    // The row starts with the candidate's own fields in their order, and the scan's fields follow
    // in the order listed here.
    Texts expected_keys = keys_of(cand);
    for (const char* key : {"ocid", "look_mode", "item_count", "outfit", "outfit_full", "items", "query_items",
                            "matched_items", "match_source", "match_sources", "matched_configurations",
                            "character_image_url", "query_date", "beauty_items"})
        expected_keys.push_back(key);
    EXPECT_EQ(keys_of(row), expected_keys);
    for (const auto& [key, value] : cand.items())
        EXPECT_EQ(row[key], value) << key;

    EXPECT_EQ(row["ocid"], "ocid-하나");
    EXPECT_EQ(row["look_mode"], "0");
    // The worn preset wins over the base look, which matches as well.
    EXPECT_EQ(row["match_source"], "프리셋 1 · 사용중");
    EXPECT_EQ(row["match_sources"], Json::array({"프리셋 1 · 사용중", "기본"}));
    EXPECT_EQ(row["matched_configurations"].size(), 2u);
    EXPECT_EQ(row["matched_configurations"][0]["label"], "프리셋 1 · 사용중");
    // The three items are the hat of preset 1 plus the hair and the face. The "설아 한벌옷" belongs to
    // the base look, which matches too but is not the configuration the row describes.
    EXPECT_EQ(row["item_count"], 3);
    EXPECT_EQ(row["outfit"], "모자:메르헨 모자 · 헤어:검은색 안젤로 헤어 · 성형:차분한 눈");
    EXPECT_EQ(row["outfit_full"], row["outfit"]);
    EXPECT_EQ(names(row["items"]), (Texts{"메르헨 모자", "검은색 안젤로 헤어", "차분한 눈"}));
    EXPECT_EQ(row["query_items"], Json::array({"메르헨"}));
    // "메르헨" occurs in the hat's name alone, so the first of the three items is the only matched
    // one.
    EXPECT_EQ(row["matched_items"], Json::array({row["items"][0]}));
    // The server's address has a space at either end, and the row must hold it trimmed.
    EXPECT_EQ(row["character_image_url"], "https://img/look.png");
    EXPECT_EQ(row["query_date"], kDay);
    EXPECT_EQ(names(row["beauty_items"]), (Texts{"검은색 안젤로 헤어", "차분한 눈"}));

    EXPECT_EQ(summary, (Json{{"checked", 1}, {"matched", 1}, {"unconfirmed", 0}}));
    // The line names both matching configurations, while match_source holds just the first.
    EXPECT_NE(std::find(lines.begin(), lines.end(), ">>> 일치: 하나 / 스카니아 / Lv.285 / 프리셋 1 · 사용중, 기본"),
              lines.end());
    EXPECT_EQ(lines.back(), "코디 확인 1명 · 일치 1명 · 미확인 0명");
    // The id lookup is exempt, as it need not carry a day. The other requests must ask for the
    // configured day, or the row would mix data of different days.
    for (const RecordedRequest& request : server.requests()) {
        if (request.endpoint != "id") {
            EXPECT_EQ(request.param("date"), kDay) << request.endpoint;
        }
    }
    // Requests may run on workers, but lines, progress and rows must arrive on the thread that
    // called the scan.
    for (const std::thread::id id : threads)
        EXPECT_EQ(id, std::this_thread::get_id());
}

// Nameless items shift positions: "메르헨 모자" is at index 1 in the payload but would be at index 0 if
// only named items were counted. An index taken from the wrong list would report another record.
// The matched items follow the order of the wanted names, not that of the outfit.
TEST_F(CoordiScanTest, ExactRowReportsTheNamedRecordsPastNamelessItems)
{
    Character character;
    character.cash = cash_payload(0, "0",
                                  Json::array({cash_item("", "모자"), cash_item("메르헨 모자", "모자"),
                                               cash_item("  ", "신발"), cash_item("설아 한벌옷", "한벌옷")}));
    character.beauty = beauty_payload(beauty_object("hair", "안젤로 헤어", "검은색"));
    outfits.add("하나", character);
    scan(Json::array({candidate("하나")}),
         config({{"match_mode", "exact"}, {"wanted_names", Json::array({"검은색 안젤로", "설아", "메르헨"})}}));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(names(rows[0]["matched_items"]), (Texts{"검은색 안젤로 헤어", "설아 한벌옷", "메르헨 모자"}));
    EXPECT_EQ(rows[0]["match_source"], "기본 · 사용중");
}

// Twelve candidates on several workers: c3 and c8 match, c5 has no id and the rest do not match.
// Progress and totals must come out the same whichever finishes first.
TEST_F(CoordiScanTest, ProgressCadenceAndSummaryLine)
{
    Json candidates = Json::array();
    for (int i = 0; i < 12; ++i) {
        const std::string name = "c" + std::to_string(i);
        if (i == 3 || i == 8)
            outfits.add(name, wearing_merchen());
        else if (i != 5)
            outfits.add(name, wearing_other());
        // c5 is unknown to the server but still a candidate, so it counts as checked and as
        // unconfirmed.
        candidates.push_back(candidate(name));
    }
    const Json summary = scan(candidates, config());
    // Progress comes after every fifth candidate and once more at the end, because 12 is not a
    // multiple of 5.
    EXPECT_EQ(progress,
              (std::vector<std::tuple<std::string, int, int>>{{"scan", 5, 12}, {"scan", 10, 12}, {"scan", 12, 12}}));
    EXPECT_EQ(summary, (Json{{"checked", 12}, {"matched", 2}, {"unconfirmed", 1}}));
    EXPECT_EQ(lines.back(), "코디 확인 12명 · 일치 2명 · 미확인 1명");
    EXPECT_EQ(notes(), (Texts{"[조회 참고] c5: OCID 없음"}));
    EXPECT_EQ(rows.size(), 2u);
}

// Limits the notes when many candidates fail. The first five failures are n1, n2, n3, n5 and n6;
// n8 to n10 are then silent.
TEST_F(CoordiScanTest, NotesOfTheFirstFiveAndEveryHundredth)
{
    Json candidates = Json::array();
    for (int i = 1; i <= 200; ++i) {
        const std::string name = "n" + std::to_string(i);
        // Eight of the first ten and the 100th and 200th have no id.
        const bool unreadable = (i <= 10 && i != 4 && i != 7) || i == 100 || i == 200;
        if (!unreadable)
            outfits.add(name, wearing_other());
        candidates.push_back(candidate(name));
    }
    // One worker, one task in flight: candidates are handled in their order.
    const Json summary = scan(candidates, config({{"scan_workers", 1}, {"max_inflight", 1}}));
    // n100 is the ninth failure and n200 the tenth, yet both are noted. The hundredth is therefore
    // counted in handled candidates, not in failures.
    EXPECT_EQ(notes(), (Texts{"[조회 참고] n1: OCID 없음", "[조회 참고] n2: OCID 없음", "[조회 참고] n3: OCID 없음",
                              "[조회 참고] n5: OCID 없음", "[조회 참고] n6: OCID 없음", "[조회 참고] n100: OCID 없음",
                              "[조회 참고] n200: OCID 없음"}));
    // Failures without a note still count: five noted, three silent and the two at 100 and 200
    // make 10.
    EXPECT_EQ(summary["unconfirmed"], 10);
    EXPECT_EQ(lines.back(), "코디 확인 200명 · 일치 0명 · 미확인 10명");
}

// Four ways a candidate can fail while the scan goes on to the next: no cash data, no beauty data,
// a payload that contradicts itself and an error answer.
TEST_F(CoordiScanTest, DaysWithoutDataAndUnreadablePayloadsBecomeNotes)
{
    Character no_cash = wearing_merchen();
    no_cash.cash = nullptr;
    // Its hat alone would match, but without the beauty data the character is reported as
    // unconfirmed and gets no row.
    Character no_beauty = wearing_merchen();
    no_beauty.beauty = nullptr;
    Character bad_share = wearing_merchen();
    // The flag announces shared equipment, but the payload carries no list for it, which makes it
    // unreadable.
    bad_share.cash["world_share_master_label_activate_flag"] = "1";
    Character failing = wearing_merchen();
    failing.cash_answer = ScriptedResponse::error(400, "OPENAPI00004");
    outfits.add("무캐시", no_cash);
    outfits.add("무뷰티", no_beauty);
    outfits.add("공유오류", bad_share);
    outfits.add("실패", failing);
    outfits.add("일치", wearing_merchen());

    const Json summary = scan(Json::array({candidate("무캐시"), candidate("무뷰티"), candidate("공유오류"),
                                           candidate("실패"), candidate("일치")}),
                              config({{"scan_workers", 1}}));
    // Takes the expected text from an equal exception, so the test does not depend on its wording.
    const std::string failed_text = ee::NexonApiError(400, "OPENAPI00004", std::nullopt, std::nullopt).what();
    EXPECT_EQ(notes(), (Texts{"[조회 참고] 무캐시: 해당 날짜 캐시 장비 데이터 없음",
                              "[조회 참고] 무뷰티: 해당 날짜 뷰티 데이터 없음 · 일치 여부 미확인",
                              "[조회 참고] 공유오류: 월드 공유 치장 장비 정보가 없습니다.",
                              "[조회 참고] 실패: " + failed_text}));
    // Checked includes the failed ones: four unconfirmed and one match make five.
    EXPECT_EQ(summary, (Json{{"checked", 5}, {"matched", 1}, {"unconfirmed", 4}}));
}

// The settings still hold a date here, and realtime must override it, so no request may carry one.
TEST_F(CoordiScanTest, RealTimeSendsNoDate)
{
    outfits.add("지금", wearing_merchen());
    Character missing = wearing_merchen();
    missing.cash = nullptr;
    outfits.add("없음", missing);
    scan(Json::array({candidate("지금"), candidate("없음")}), config({{"realtime", true}, {"scan_workers", 1}}));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]["query_date"], "현재");
    for (const RecordedRequest& request : server.requests())
        EXPECT_FALSE(request.param("date").has_value()) << request.endpoint;
    // Without a day the missing answer is an error, and its text is the note.
    const std::string missing_text = ee::NexonApiError(400, "OPENAPI00003", std::nullopt, std::nullopt).what();
    EXPECT_EQ(notes(), (Texts{"[조회 참고] 없음: " + missing_text}));
}

// With world sharing switched on, the basic information is already asked for while the outfit is
// fetched. The picture needs the same answer, and it has to be reused.
TEST_F(CoordiScanTest, BasicAnswerAskedWhileFetchingIsNotAskedAgain)
{
    Character shared = wearing_merchen();
    shared.cash["world_share_master_label_activate_flag"] = "1";
    shared.cash["world_share_master_label_base"] = Json::array();
    shared.cash["additional_cash_item_equipment_base"] = Json::array({cash_item("설아 한벌옷", "한벌옷")});
    // An empty answer has no picture but is still an answer. Treating it as not yet asked would
    // raise the count below to 2.
    shared.basic = Json::object();
    outfits.add("공유", shared);
    scan(Json::array({candidate("공유")}), config());
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(server.hit_count("character/basic"), 1u);
    EXPECT_EQ(rows[0]["character_image_url"], "");
}

// The picture is an extra on a match already established. An error there leaves its address empty
// and must not turn the match into an unconfirmed candidate.
TEST_F(CoordiScanTest, FailingPictureRequestLeavesTheRow)
{
    Character character = wearing_merchen();
    character.basic_answer = ScriptedResponse::error(400, "OPENAPI00004");
    outfits.add("하나", character);
    const Json summary = scan(Json::array({candidate("하나")}), config());
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]["character_image_url"], "");
    EXPECT_EQ(summary["matched"], 1);
}

// These failures would hit every later candidate too, so they end the scan instead of becoming
// notes. What was reported before stays with the caller.
TEST_F(CoordiScanTest, RefusedAccessOrRejectedKeyEndsTheScanAndEarlierRowsStay)
{
    struct Case
    {
        ScriptedResponse answer;
        bool rejected_key;
    };
    // The last case has an empty code, so the rejected key has to be recognised from the message
    // text.
    const std::vector<Case> cases = {{ScriptedResponse::error(403, "OPENAPI00002"), false},
                                     {ScriptedResponse::error(401, "OPENAPI00005"), true},
                                     {ScriptedResponse::error(401, "", "apikey is not valid"), true}};
    for (const Case& c : cases) {
        // Rows and lines pile up over scans, so they are emptied for each case, or the counts
        // below would include earlier ones.
        rows = Json::array();
        lines.clear();
        reset_api_process_state();
        Character refused = wearing_merchen();
        refused.cash_answer = c.answer;
        outfits.add("첫째", wearing_merchen());
        outfits.add("둘째", refused);
        outfits.add("셋째", wearing_merchen());
        try {
            // With one worker and one task in flight, 첫째 is finished before 둘째 is refused, so
            // exactly one row can be expected.
            scan(Json::array({candidate("첫째"), candidate("둘째"), candidate("셋째")}),
                 config({{"scan_workers", 1}, {"max_inflight", 1}}));
            ADD_FAILURE() << "the scan went on";
        } catch (const ee::NexonApiError& error) {
            // A refused access arrives as the API error with its code. A rejected key must arrive
            // as another exception type, which the general handler below checks.
            EXPECT_FALSE(c.rejected_key);
            EXPECT_EQ(error.code, "OPENAPI00002");
        } catch (const std::exception& error) {
            EXPECT_TRUE(c.rejected_key) << error.what();
            EXPECT_TRUE(kelvarn::core::player_error::is_rejected_key(error)) << error.what();
        }
        EXPECT_EQ(rows.size(), 1u);
        EXPECT_TRUE(notes().empty());
        for (const std::string& line : lines)
            EXPECT_FALSE(line.starts_with("코디 확인")) << line;
    }
}

// The server vanishes after the first match and stays away past the longest wait: the scan ends as
// a whole with the Korean reason instead of noting every later candidate as unconfirmed.
TEST_F(CoordiScanTest, ServerGoneForGoodEndsTheScan)
{
    // Nothing listens on this port. The hook switches to it once the first row is stored, so the
    // failure starts with the second candidate.
    const std::string away = api_base_at(closed_port());
    on_row = [&](const Json&) { point_api_at(away); };
    Json candidates = Json::array();
    for (const std::string name : {"첫째", "둘째", "셋째", "넷째", "다섯째"}) {
        outfits.add(name, wearing_merchen());
        candidates.push_back(candidate(name));
    }
    try {
        scan(candidates, config({{"scan_workers", 1}, {"max_inflight", 1}}));
        ADD_FAILURE() << "the scan went on";
    } catch (const ee::ServerFaultError& error) {
        // Wrapping one side in a string makes this compare the text and not two pointers.
        EXPECT_EQ(error.what(), std::string(ee::rule_of(ee::WaitKind::unreachable).ending));
    }
    EXPECT_EQ(rows.size(), 1u);
    for (const std::string& line : lines)
        EXPECT_FALSE(line.starts_with("코디 확인")) << line;
}

// With no candidates the closing line is still written, but there is no progress report and no
// request.
TEST_F(CoordiScanTest, EmptyCandidateListAsksNothing)
{
    const Json summary = scan(Json::array(), config());
    EXPECT_EQ(summary, (Json{{"checked", 0}, {"matched", 0}, {"unconfirmed", 0}}));
    EXPECT_EQ(lines, (Texts{"코디 확인 0명 · 일치 0명 · 미확인 0명"}));
    EXPECT_TRUE(progress.empty());
    EXPECT_EQ(server.hit_count(), 0u);
}

// A limit of zero or below lets no task start, and the scan must then return with zero counts
// rather than wait forever or fail. A worker count of 0, in contrast, is rejected as a bad
// setting.
TEST_F(CoordiScanTest, NoTaskInFlightAllowedHandlesNothing)
{
    outfits.add("하나", wearing_merchen());
    for (const Json& limit : {Json(0), Json(-3)}) {
        const Json summary = scan(Json::array({candidate("하나")}), config({{"max_inflight", limit}}));
        EXPECT_EQ(summary, (Json{{"checked", 0}, {"matched", 0}, {"unconfirmed", 0}}));
    }
    EXPECT_EQ(server.hit_count(), 0u);
}

// A test that every wanted name is present would hold for an empty list, so this pins the
// opposite: both characters are checked and neither matches.
TEST_F(CoordiScanTest, EmptyWantedNamesMatchNobody)
{
    outfits.add("하나", wearing_merchen());
    outfits.add("둘", wearing_merchen());
    const Json summary =
        scan(Json::array({candidate("하나"), candidate("둘")}), config({{"wanted_names", Json::array()}}));
    EXPECT_TRUE(rows.empty());
    EXPECT_EQ(summary, (Json{{"checked", 2}, {"matched", 0}, {"unconfirmed", 0}}));
}

TEST_F(CoordiScanTest, StopDuringTheScanKeepsTheRowsReported)
{
    for (const std::string name : {"가", "나", "다", "라"})
        outfits.add(name, wearing_merchen());
    // Sets the signal from inside the row callback, while the scan is still running. The scan must
    // end with the cancellation error, and the row that triggered it remains.
    on_row = [this](const Json&) { stop->set(); };
    EXPECT_THROW(scan(Json::array({candidate("가"), candidate("나"), candidate("다"), candidate("라")}),
                      config({{"scan_workers", 1}, {"max_inflight", 1}})),
                 CancelledError);
    EXPECT_EQ(rows.size(), 1u);
}

TEST_F(CoordiScanTest, BadSettingsEndTheScanWithTheirText)
{
    outfits.add("하나", wearing_merchen());
    const Json one = Json::array({candidate("하나")});
    // Returns the text of the error, or a marker if the scan accepts the settings, so that a
    // missing error shows up as a plain mismatch.
    const auto error_of = [&](const Json& cfg) -> std::string {
        try {
            scan(one, cfg);
        } catch (const Error& error) {
            return error.what();
        }
        return "<no error>";
    };
    Json without_mode = config();
    without_mode.erase("match_mode");
    Json without_date = config();
    without_date.erase("date");
    EXPECT_EQ(error_of(without_mode), "검색 설정에 match_mode 값이 없습니다.");
    EXPECT_EQ(error_of(without_date), "검색 설정에 date 값이 없습니다.");
    // The mode is compared with regard to case: "contains" is accepted, "Contains" is not.
    EXPECT_EQ(error_of(config({{"match_mode", "Contains"}})), "지원하지 않는 검색 방식입니다.");
    EXPECT_EQ(error_of(config({{"scan_workers", "네 개"}})),
              "검색 설정의 scan_workers 값을 정수로 읽을 수 없습니다: 네 개");
    // 0 can be read as an integer, so it passes the check above and fails on the range with a
    // different text.
    EXPECT_EQ(error_of(config({{"scan_workers", 0}})), "검색 설정의 scan_workers 값은 1 이상이어야 합니다: 0");
    EXPECT_EQ(error_of(config({{"max_inflight", "many"}})),
              "검색 설정의 max_inflight 값을 정수로 읽을 수 없습니다: many");
}

TEST_F(CoordiScanTest, CandidateWithoutNameIsANote)
{
    outfits.add("하나", wearing_merchen());
    Json nameless = candidate("x");
    nameless.erase("character_name");
    const Json summary = scan(Json::array({nameless, candidate("하나")}), config({{"scan_workers", 1}}));
    // The note has nothing before its colon because there is no name to show. The next candidate
    // is still handled and matches.
    EXPECT_EQ(notes(), (Texts{"[조회 참고] : 후보 정보에 character_name 값이 없습니다."}));
    EXPECT_EQ(summary, (Json{{"checked", 2}, {"matched", 1}, {"unconfirmed", 1}}));
}

TEST_F(CoordiScanTest, MatchedCharactersBasicIsAskedOnThePoolSoTheLoopGoesOn)
{
    // 가 matches; its basic answer waits until 다, the third candidate, is looked up. A loop that
    // asked for it itself could not hand 다 to the pool meanwhile.
    const Character wanted = wearing_merchen();
    const Character other = wearing_other();
    std::mutex mutex;
    std::condition_variable cv;
    bool third_asked = false;
    bool basic_waited_for_third = false;
    // Replaces the handler of the outfit server, because this test has to hold back one answer
    // until another request arrives. Requests can be answered at the same time, so the shared flag
    // is guarded by the mutex.
    server.set_handler([&](const RecordedRequest& request) -> std::optional<ScriptedResponse> {
        if (request.endpoint == "id") {
            const std::string name = request.param("character_name").value_or("");
            if (name == "다") {
                std::lock_guard lock(mutex);
                third_asked = true;
                cv.notify_all();
            }
            return ScriptedResponse::json(Json{{"ocid", "ocid-" + name}});
        }
        const Character& character = request.param("ocid") == "ocid-가" ? wanted : other;
        if (request.endpoint == "character/cashitem-equipment")
            return ScriptedResponse::json(character.cash);
        if (request.endpoint == "character/beauty-equipment")
            return ScriptedResponse::json(character.beauty);
        if (request.endpoint == "character/basic") {
            std::unique_lock lock(mutex);
            // Waiting releases the mutex, so the lookup of 다 can set the flag. The predicate also
            // covers a lookup that came first, and the time limit turns a blocked scan into a
            // failed check instead of a hang.
            basic_waited_for_third = cv.wait_for(lock, std::chrono::seconds(10), [&] { return third_asked; });
            return ScriptedResponse::json(character.basic);
        }
        return std::nullopt;
    });

    // Two workers are needed: one is held by the basic request of 가 while the other goes through 나
    // to 다.
    scan(Json::array({candidate("가"), candidate("나"), candidate("다")}), config({{"scan_workers", 2}, {"max_inflight", 2}}));

    EXPECT_TRUE(basic_waited_for_third);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]["character_name"], "가");
    EXPECT_EQ(rows[0]["character_image_url"], "https://img/look.png");
    // A single hit shows that the characters without a match cost no basic request.
    EXPECT_EQ(server.hit_count("character/basic"), 1u);
}

} // namespace
} // namespace kelvarn::testing
