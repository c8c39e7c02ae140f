// NexonAPI, the union tool's wrapper, on the real client against the loopback fake server.

#include <stdlib.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "api_client_support.h"
#include "catalog_test_support.h"
#include "kelvarn/core/union_engine/union_engine.h"
#include "support/fake_openapi_server.h"
#include "support/host.h"

namespace kelvarn::testing {
namespace {

namespace ue = core::union_engine;
using ue::JsonPtr;

const std::string kKey = "union-test-key";
const std::string kDay = "2025-12-30";

std::vector<std::pair<std::string, std::string>> params_of(const RecordedRequest& request)
{
    return request.params;
}

class UnionApiTest : public ApiClientTest
{
protected:
    void SetUp() override
    {
        ApiClientTest::SetUp();
        kelvarn::testing::set_env("KELVARN_CONFIG_DIR", dir / "config");
        server.set_api_key(kKey);
    }
    void TearDown() override
    {
        kelvarn::testing::unset_env("KELVARN_CONFIG_DIR");
        ApiClientTest::TearDown();
    }

    // The key goes in padded with blanks, so the wrapper has to trim it in every test. Without an
    // event it listens to the fixture's stop. Wrappers made in one test share the folder dir /
    // cache, so a case that needs a fresh answer should use a new name.
    std::unique_ptr<ue::NexonAPI> api(EventPtr event = nullptr)
    {
        return std::make_unique<ue::NexonAPI>("  " + kKey + " ", log.callback(), 6, event ? event : stop,
                                              dir / "cache");
    }

    // The text of the ApiError that `fn` raises, or "" when it raises none.
    template <typename F> static std::string api_error(F&& fn)
    {
        // Other exception types pass through and fail the test, instead of being mistaken for a
        // lookup that succeeded.
        try {
            fn();
        } catch (const ue::ApiError& error) {
            return error.what();
        }
        return {};
    }

    // A lookup takes two steps, name to id and id to record, so both fixtures are joined by a
    // made-up ocid: 레벨0 leads to ocid-레벨0, which leads to body. Pass the bare name, as blanks are
    // trimmed before sending.
    void answer_basic(const std::string& name, const Json& body)
    {
        server.set_fixture("id", {{"character_name", name}}, Json{{"ocid", "ocid-" + name}});
        server.set_fixture("character/basic", {{"ocid", "ocid-" + name}}, body);
    }

    test::TempDir dir;
    FakeOpenApiServer server{std::filesystem::path(KELVARN_TEST_FIXTURES) / "union"};
    // Declared after server because it takes the server's address. Members are destroyed in
    // reverse order, so it also goes first.
    ScopedApiBase base{server.base_url()};
};

TEST_F(UnionApiTest, GetNormalisesThePath)
{
    auto wrapper = api();
    // Leading slashes and one maplestory/v1/ prefix are dropped, so the four spellings ask for the
    // same thing.
    for (const char* path : {"maplestory/v1/id", "/maplestory/v1/id", "id", "//id"})
        wrapper->get(path, Json{{"character_name", "가나다"}});
    // The prefix is cut once, not repeatedly: the doubled path leaves maplestory/v1/id, which is
    // still sent and comes back as an ApiError.
    EXPECT_THROW(wrapper->get("maplestory/v1/maplestory/v1/id", Json{{"character_name", "가나다"}}), ue::ApiError);
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u); // the three later identical ones came from the client's cache
    EXPECT_EQ(requests[0].endpoint, "id");
    EXPECT_EQ(requests[1].endpoint, "maplestory/v1/id");
}

TEST_F(UnionApiTest, RankingPageSendsItsParametersInOrder)
{
    server.set_default("ranking/overall", Json{{"ranking", Json::array()}});
    auto wrapper = api();
    // The fake clock stands at 2026-01-01 09:00 Korea time: the newest complete day is 2025-12-31.
    wrapper->ranking_page(1, "", "", 0, std::nullopt);
    // A day without a year takes the fake clock's year, so 9-16 becomes 2026-09-16. It is sent
    // although it lies in the clock's future.
    wrapper->ranking_page(2, "전사-히어로", "에오스", 1, "9-16");
    wrapper->ranking_page(1, "", "", 0, kDay);
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 3u);
    using P = std::vector<std::pair<std::string, std::string>>;
    // Vectors compare element by element, so the order counts too. Empty world and class texts
    // send no parameter at all, while world_type goes out even when it is 0.
    EXPECT_EQ(params_of(requests[0]), (P{{"page", "1"}, {"world_type", "0"}, {"date", "2025-12-31"}}));
    EXPECT_EQ(params_of(requests[1]), (P{{"page", "2"},
                                         {"world_type", "1"},
                                         {"world_name", "에오스"},
                                         {"date", "2026-09-16"},
                                         {"class", "전사-히어로"}}));
    EXPECT_EQ(params_of(requests[2]), (P{{"page", "1"}, {"world_type", "0"}, {"date", kDay}}));

    // One date is well formed and the other is not, yet both are refused before anything is sent:
    // the request count stays at 3.
    EXPECT_THROW(wrapper->ranking_page(1, "", "", 0, "2023-06-01"), InputError);
    EXPECT_THROW(wrapper->ranking_page(1, "", "", 0, "16-9-2025"), InputError);
    EXPECT_EQ(server.requests().size(), 3u);
    EXPECT_EQ(ue::default_snapshot_date(), "2025-12-31");
}

TEST_F(UnionApiTest, RankingPageReturnsTheRowsOfTheFixture)
{
    auto wrapper = api();
    const Json rows = wrapper->ranking_page(1, "전사-히어로", "", 0, kDay);
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0]["character_name"], "본캐A");
    EXPECT_EQ(wrapper->ranking_page(2, "전사-히어로", "", 1, kDay), Json::array());
}

TEST_F(UnionApiTest, BasicChecksTheLevel)
{
    struct Case
    {
        Json level; // null = absent
        std::optional<std::int64_t> expected;
    };
    // A level has to be a whole number above zero, as a number or as a string of digits: "285" is
    // read as 285, while 12.5 and "12a" are refused rather than cut to 12.
    const std::vector<Case> cases = {
        {0, std::nullopt},     {"0", std::nullopt},    {-3, std::nullopt}, {12.5, std::nullopt},
        {"12a", std::nullopt}, {Json(), std::nullopt}, {285, 285},         {"285", 285},
    };
    int index = 0;
    for (const Case& c : cases) {
        const std::string name = "레벨" + std::to_string(index++);
        SCOPED_TRACE(name + " " + c.level.dump());
        Json body = {{"character_name", name}, {"character_class", "비숍"}, {"world_name", "베라"}};
        // For the null case the key is left out, not sent as null.
        if (!c.level.is_null())
            body["character_level"] = c.level;
        answer_basic(name, body);
        auto wrapper = api();
        // The fixture knows the bare name, so the lookup must trim, but the error text quotes the
        // name as it was passed, here with its leading space and trailing tab.
        const std::string passed = " " + name + "\t";
        if (!c.expected) {
            EXPECT_EQ(api_error([&] { wrapper->basic(passed); }), "기본정보 필수 항목이 누락되었습니다: " + passed);
            continue;
        }
        const JsonPtr info = wrapper->basic(passed);
        // The level comes out as a number even when the server sent a string, and fields the body
        // lacks become empty strings instead of missing keys.
        EXPECT_EQ(json::dumps_compact(*info), json::dumps_compact(Json{{"name", name},
                                                                       {"level", *c.expected},
                                                                       {"class", "비숍"},
                                                                       {"world", "베라"},
                                                                       {"image", ""},
                                                                       {"gender", ""},
                                                                       {"guild", ""}}));
    }
}

TEST_F(UnionApiTest, BasicRefusesAnswersWithoutTheRequiredFields)
{
    // The level stays valid in every round, so a refusal can come only from the field that is
    // blanked.
    const Json complete = {
        {"character_name", "필수"}, {"character_class", "비숍"}, {"world_name", "베라"}, {"character_level", 250}};
    int index = 0;
    for (const char* field : {"character_name", "character_class", "world_name"}) {
        const std::string name = "필수" + std::to_string(index++);
        Json body = complete;
        body[field] = "";
        answer_basic(name, body);
        EXPECT_EQ(api_error([&] { api()->basic(name); }), "기본정보 필수 항목이 누락되었습니다: " + name) << field;
    }
    // A usable record inside an array does not count. It raises the same text as a missing field,
    // not a different kind of error.
    answer_basic("목록", Json::array({complete}));
    EXPECT_EQ(api_error([&] { api()->basic("목록"); }), "기본정보 필수 항목이 누락되었습니다: 목록");
}

TEST_F(UnionApiTest, LookupsShareTheStrippedNameAndTheDay)
{
    auto wrapper = api();
    EXPECT_EQ(wrapper->calls(), 0);
    EXPECT_EQ(wrapper->ocid(" 가나다 "), "ocid-ganada");
    EXPECT_EQ(wrapper->ocid("가나다"), "ocid-ganada");
    const JsonPtr dated = wrapper->basic("가나다 ", kDay);
    EXPECT_EQ((*dated)["level"], 250);
    EXPECT_EQ((*dated)["image"], "http://127.0.0.1/static/maplestory/ganada.png");
    // Comparing two JsonPtr compares addresses, so this asks for the very object cached before,
    // not merely equal contents. The ideographic space U+3000 is trimmed like an ordinary blank.
    EXPECT_EQ(wrapper->basic("\u3000가나다", kDay), dated);
    const JsonPtr current = wrapper->basic("가나다");
    EXPECT_EQ((*current)["level"], 251);
    // An empty day means the same as no day and shares its cache entry, apart from the one for
    // kDay.
    EXPECT_EQ(wrapper->basic("가나다", std::string()), current);
    // One id request plus a dated and an undated basic request; the three repeated lookups added
    // nothing.
    EXPECT_EQ(wrapper->calls(), 3);
    EXPECT_EQ(server.hit_count("id"), 1u);
    EXPECT_EQ(server.hit_count("character/basic"), 2u);
    const auto requests = server.requests();
    EXPECT_EQ(requests[1].param("date"), kDay);
    EXPECT_EQ(requests[2].param("date"), std::nullopt);

    const JsonPtr saaja = wrapper->basic("사아자", kDay);
    EXPECT_EQ((*saaja)["guild"], "");
    EXPECT_EQ((*saaja)["gender"], "여");
}

TEST_F(UnionApiTest, UnionChampionsWalkNestedRowsOncePerName)
{
    auto wrapper = api();
    const JsonPtr champions = wrapper->union_champions("본캐A", kDay);
    // A name adds one entry however often it is met, and 사아자 stays in the list although its
    // class_hint is empty.
    EXPECT_EQ(json::dumps_compact(*champions),
              json::dumps_compact(Json::array(
                  {Json{{"name", "본캐A"}, {"class_hint", "히어로"}}, Json{{"name", "가나다"}, {"class_hint", "비숍"}},
                   Json{{"name", "사아자"}, {"class_hint", ""}}, Json{{"name", "라마바"}, {"class_hint", "아란"}}})));
    EXPECT_EQ(wrapper->union_champions(" 본캐A ", kDay), champions);

    // An empty champion list is a valid answer and is cached like a full one, so the repeat leaves
    // calls() unchanged.
    const JsonPtr empty = wrapper->union_champions("본캐B", kDay);
    EXPECT_EQ(*empty, Json::array());
    const std::int64_t calls = wrapper->calls();
    EXPECT_EQ(wrapper->union_champions("본캐B", kDay), empty);
    EXPECT_EQ(wrapper->calls(), calls);
    EXPECT_EQ(server.hit_count("user/union-champion"), 2u);
}

TEST_F(UnionApiTest, MalformedAnswersGetTheirTextsAndAreNotCached)
{
    struct Case
    {
        std::string endpoint;
        Json body;
        std::string expected;
    };
    // The id texts quote the trimmed name and the champion texts the name as passed, hence the two
    // blanks after their colon. In the last champion case the good first row does not save the
    // list: one row that is not an object refuses the whole answer, with its own text.
    const std::vector<Case> cases = {
        {"id", Json{{"ocid", ""}}, "OCID를 찾지 못했습니다: 형식"},
        {"id", Json::array(), "OCID를 찾지 못했습니다: 형식"},
        {"user/union-champion", Json{{"union_champion", Json::object()}},
         "유니온 챔피언 목록이 누락되었습니다:  형식 "},
        {"user/union-champion", Json{{"union_champion", nullptr}}, "유니온 챔피언 목록이 누락되었습니다:  형식 "},
        {"user/union-champion", Json::object(), "유니온 챔피언 목록이 누락되었습니다:  형식 "},
        {"user/union-champion", Json{{"union_champion", Json::array({Json{{"champion_name", "가"}}, 3})}},
         "유니온 챔피언 정보가 누락되었습니다:  형식 "},
        {"ranking/overall", Json{{"ranking", "none"}}, "랭킹 목록이 누락되었습니다."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.endpoint + " " + c.body.dump());
        // Each case starts without process state and with an empty cache folder, so its first call
        // has to reach the server.
        reset_api_process_state();
        test::TempDir fresh;
        if (c.endpoint != "id") // the id cases come first and answer through the default
            server.set_fixture("id", {{"character_name", "형식"}}, Json{{"ocid", "ocid-form"}});
        server.set_default(c.endpoint, c.body);
        server.clear_requests();
        ue::NexonAPI wrapper(kKey, log.callback(), 6, stop, fresh.path());
        const auto call = [&] {
            // Undated lookups and today's ranking stay out of the client's files.
            if (c.endpoint == "ranking/overall")
                wrapper.ranking_page(7, "", "", 0, "2026-01-01");
            else
                wrapper.union_champions(" 형식 ");
        };
        EXPECT_EQ(api_error(call), c.expected);
        reset_api_process_state(); // drops the client's in-process copy, not the wrapper's caches
        const std::size_t sent = server.requests().size();
        // The same wrapper asks again. Had it stored the malformed answer, no request would go out
        // and the count would stay at sent.
        EXPECT_EQ(api_error(call), c.expected);
        EXPECT_GT(server.requests().size(), sent);
        server.set_default(c.endpoint, Json::object());
    }
}

TEST_F(UnionApiTest, ClientFailuresBecomeApiErrors)
{
    struct Case
    {
        ScriptedResponse response;
        bool every_attempt;
        std::string expected;
    };
    ScriptedResponse dropped;
    dropped.drop_connection = true;
    // A 503 and a dropped connection are tried again, while a 400 is final at once. The word
    // Unavailable does not reach the text, which leaves the code before the colon empty.
    const std::vector<Case> cases = {
        {ScriptedResponse::error(503, "Unavailable"), true, "HTTP 503 : NEXON Open API 요청에 실패했습니다."},
        {ScriptedResponse::error(400, "OPENAPI00004"), false,
         "HTTP 400 OPENAPI00004: 해당 이름이나 기준일의 데이터를 확인할 수 없습니다."},
        {dropped, true, "네트워크 연결 오류로 요청을 완료하지 못했습니다."},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        const std::string name = "실패" + std::to_string(index++);
        // A retried failure has to fail on all six attempts, so six copies are queued; one is
        // enough where no retry follows. The hits at the end are 6 + 1 + 6 = 13.
        for (int attempt = 0; attempt < (c.every_attempt ? 6 : 1); ++attempt)
            server.push_response("id", c.response);
        auto wrapper = api();
        const double slept = fake->slept_total();
        EXPECT_EQ(api_error([&] { wrapper->ocid(name); }), c.expected);
        if (c.every_attempt) {
            EXPECT_GT(fake->slept_total(), slept + 1.0); // the retry waits went through the clock seam
        }
    }
    EXPECT_EQ(server.hit_count("id"), 6u + 1 + 6);
}

// A refused key is no one check's failure: it leaves the wrapper as the client's own error, which ends
// the search, whichever way the server words it.
TEST_F(UnionApiTest, ARefusedKeyLeavesAsTheClientsErrorNotAsOneChecksFailure)
{
    // This refusal carries a sentence and no error code, so it cannot be recognised by the code
    // that the second response has.
    ScriptedResponse worded;
    worded.status = 403;
    worded.body = R"({"message":"Apikey is not valid"})";
    for (const ScriptedResponse& response : {worded, ScriptedResponse::error(400, "OPENAPI00005")}) {
        // Cleared so that the first refusal does not stand in for the second. The count of 2 at
        // the end shows that each round reached the server.
        ee::clear_key_refusals();
        server.push_response("id", response);
        auto wrapper = api();
        EXPECT_THROW(wrapper->ocid("거절"), ee::ApiKeyInvalidError);
    }
    EXPECT_EQ(server.hit_count("id"), 2u);
}

TEST_F(UnionApiTest, AStopDuringALookupCachesNothing)
{
    // Returning nullopt hands the request on to the fixtures. The first character/basic request
    // sets stop and gets a 503, so the stop lands in mid-lookup, with a retry still to come.
    server.set_handler([this](const RecordedRequest& request) -> std::optional<ScriptedResponse> {
        if (request.endpoint != "character/basic")
            return std::nullopt;
        // With stop set, a retry would get the fixture's good answer, so a wrapper that ignored
        // the stop would not raise the expected CancelledError.
        if (!stop->is_set()) {
            stop->set();
            return ScriptedResponse::error(503, "Unavailable");
        }
        return std::nullopt;
    });
    auto wrapper = api();
    EXPECT_THROW(wrapper->basic("가나다", kDay), CancelledError);
    stop->clear();
    server.set_handler(nullptr);
    const std::size_t sent = server.hit_count("character/basic");
    EXPECT_EQ((*wrapper->basic("가나다", kDay))["name"], "가나다");
    EXPECT_EQ(server.hit_count("character/basic"), sent + 1);
    EXPECT_EQ(server.hit_count("id"), 1u); // the id found before the stop stayed cached
}

TEST_F(UnionApiTest, ABlankKeyIsRefusedByTheClient)
{
    try {
        // Blanks alone count as no key, and the constructor itself throws, before any lookup.
        ue::NexonAPI wrapper(" \t ");
        FAIL() << "a blank key was accepted";
    } catch (const InputError& error) {
        EXPECT_STREQ(error.what(), "NEXON Open API 키가 없습니다. 설정 > API 키 · 검색 속도에서 등록해 주세요.");
    }
    EXPECT_EQ(api()->key, kKey);
}

} // namespace
} // namespace kelvarn::testing
