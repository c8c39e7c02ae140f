// The outfit engine: building one character's eight looks and matching five names against each, and
// the candidate scan in the fast profile against the loopback fake Open API server (real clock).

#include <algorithm>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "kelvarn/base/clock.h"
#include "kelvarn/base/event.h"
#include "kelvarn/core/coordi_engine/coordi_engine.h"
#include "kelvarn/core/coordi_engine/coordi_engine_internal.h"
#include "kelvarn/core/equipment_engine/equipment_engine.h"
#include "kelvarn/service_settings.h"
#include "support/fake_openapi_server.h"

namespace {

namespace ee = kelvarn::core::equipment_engine;
namespace engine = kelvarn::core::coordi_engine;
using kelvarn::Json;
using kelvarn::testing::FakeOpenApiServer;
using kelvarn::testing::RecordedRequest;
using kelvarn::testing::ScriptedResponse;
using Clock = std::chrono::steady_clock;

// Name and part are the only inputs, and the part fills both the part and the slot field.
// Everything else is constant, so two items can be told apart by these two values alone.
Json item(const std::string& name, const std::string& part)
{
    return Json{{"cash_item_equipment_part", part},
                {"cash_item_equipment_slot", part},
                {"cash_item_name", name},
                {"cash_item_icon", "https://open.api.nexon.com/static/maplestory/item/icon/KEPCJHPB"},
                {"cash_item_description", "설명"},
                {"cash_item_option", Json::array()},
                {"date_expire", nullptr},
                {"date_option_expire", nullptr},
                {"cash_item_label", "마스터라벨"},
                {"cash_item_coloring_prism", nullptr},
                {"item_gender", nullptr},
                {"skills", Json::array()},
                {"freestyle_flag", "0"}};
}

// Nine items per look, each look a little different, names as the game writes them.
Json look(const std::string& tag)
{
    // The loop below indexes this table with a literal bound of 9, so the table and the bound have
    // to change together.
    static const char* const parts[] = {"모자", "한벌옷",   "신발",   "장갑",  "망토",
                                        "무기", "얼굴장식", "눈장식", "귀고리"};
    Json items = Json::array();
    // With the tag "봄" the first item is named "[공용] 봄 메르헨 모자" and its part is "모자". The tag is
    // the only thing that differs between two looks.
    for (int i = 0; i < 9; ++i)
        items.push_back(item("[공용] " + tag + " 메르헨 " + parts[i], parts[i]));
    return items;
}

// Returns the cash item answer: a base list and three presets, then the same four again under
// "additional_" keys. Each list has its own tag, so a wanted name that contains a tag can be found
// in one look at most.
Json cash_payload()
{
    Json cash = {{"date", nullptr},
                 {"character_gender", "여"},
                 {"character_class", "아크메이지(불,독)"},
                 {"character_look_mode", "0"},
                 {"preset_no", 2}};
    cash["cash_item_equipment_base"] = look("봄");
    cash["cash_item_equipment_preset_1"] = look("여름");
    // The second wanted name, "가을 메르헨 한벌옷", occurs in this list alone. It narrows the eight looks
    // down to the single match the benchmark expects.
    cash["cash_item_equipment_preset_2"] = look("가을");
    cash["cash_item_equipment_preset_3"] = look("겨울");
    cash["additional_cash_item_equipment_base"] = look("새벽");
    cash["additional_cash_item_equipment_preset_1"] = look("아침");
    cash["additional_cash_item_equipment_preset_2"] = look("저녁");
    cash["additional_cash_item_equipment_preset_3"] = look("밤");
    return cash;
}

// The plain and the "additional_" entries differ in hair, face and skin names, so the wanted hair
// and face appear only in the plain set.
Json beauty_payload()
{
    // The caller passes the name's field, because hair, face and skin each store it under a
    // different key.
    const auto beauty = [](const std::string& key, const std::string& name, const std::string& colour) {
        return Json{
            {key, name}, {"base_color", colour}, {"mix_color", nullptr}, {"mix_rate", "0"}, {"freestyle_flag", "0"}};
    };
    return Json{{"date", nullptr},
                {"character_class", "아크메이지(불,독)"},
                {"character_gender", "여"},
                {"character_hair", beauty("hair_name", "안젤로 헤어", "검은색")},
                {"character_face", beauty("face_name", "차분한 눈", "파란색")},
                {"character_skin", beauty("skin_name", "맑은 피부", "")},
                {"additional_character_hair", beauty("hair_name", "설아 헤어", "빨간색")},
                {"additional_character_face", beauty("face_name", "또렷한 눈", "검은색")},
                {"additional_character_skin", beauty("skin_name", "하얀 피부", "")}};
}

// The names test more than plain substrings. "메르헨신발" lacks the space that the item name has, and
// "검은색 안젤로" joins a base colour to part of a hair name, which the payload keeps in two fields.
const Json kWanted =
    Json::array({"메르헨 모자", "가을 메르헨 한벌옷", "메르헨신발", "검은색 안젤로", "파란색 차분한 눈"});

// As the scan does it: every look planned with its keys, the five names matched against each, and
// only the matching looks written out as configurations.
void BM_BuildAndMatchPayload(benchmark::State& state)
{
    // Both payloads are built before the loop, so the timing covers planning, matching and writing
    // but not the making of the input.
    const Json cash = cash_payload();
    const Json beauty = beauty_payload();
    std::size_t looks = 0;
    std::size_t matched = 0;
    for (auto _ : state) {
        const engine::OutfitPlan plan = engine::plan_outfit_configurations(cash, beauty, "아크메이지(불,독)");
        // The wanted names are turned into keys once per iteration and then shared by all the
        // looks.
        const std::vector<std::string> wanted = engine::wanted_keys(kWanted);
        Json configurations = Json::array();
        // A configuration is written only after its look has matched, so seven of the eight looks
        // cost no writing here.
        for (const engine::LookPlan& look : plan.looks)
            if (engine::match_look(plan, look, wanted, "contains"))
                configurations.push_back(engine::write_configuration(plan, look));
        // Every iteration works on the same input, so the values left by the last one are enough
        // for the check after the loop.
        looks = plan.looks.size();
        matched = configurations.size();
        benchmark::DoNotOptimize(configurations);
    }
    state.counters["configurations"] = double(looks);
    state.counters["matched"] = double(matched);
    // A different count would mean that the benchmark timed other work than intended, so the run
    // is reported as an error instead of a result.
    if (looks != 8 || matched != 1)
        state.SkipWithError("the payload should give eight looks, one of them matching");
}
BENCHMARK(BM_BuildAndMatchPayload)->Unit(benchmark::kMicrosecond);

// For comparison: every look written out, then matched through the record lists.
void BM_BuildAllThenMatch(benchmark::State& state)
{
    const Json cash = cash_payload();
    const Json beauty = beauty_payload();
    for (auto _ : state) {
        // Takes the same input as BM_BuildAndMatchPayload, but all configurations are written
        // before the first name is compared.
        const Json built = engine::build_outfit_configurations(cash, beauty, "아크메이지(불,독)");
        int matched = 0;
        // The match reads the finished "items" records and gets the raw names on every call, not
        // keys prepared beforehand.
        for (const Json& configuration : built)
            matched += engine::match_outfit_records(configuration["items"], kWanted, "contains").matched ? 1 : 0;
        benchmark::DoNotOptimize(matched);
    }
}
BENCHMARK(BM_BuildAllThenMatch)->Unit(benchmark::kMicrosecond);

// The fast profile: 400 requests a second, 40 scan workers, 80 candidates in flight.
void BM_ScanFastProfile(benchmark::State& state)
{
    const int count = int(state.range(0));
    // The bodies are serialised once here; the handler only copies the text, which keeps JSON
    // encoding out of the timed scan.
    const std::string cash_body = kelvarn::json::dumps_compact(cash_payload());
    const std::string beauty_body = kelvarn::json::dumps_compact(beauty_payload());
    FakeOpenApiServer server;
    std::mutex mutex;
    std::vector<double> arrivals;
    server.set_handler([&](const RecordedRequest& request) -> std::optional<ScriptedResponse> {
        {
            // The time is read before the lock is taken, so waiting for the mutex does not delay
            // the stamp. Entries can therefore be appended out of order.
            const double at = std::chrono::duration<double>(Clock::now().time_since_epoch()).count();
            std::lock_guard lock(mutex);
            arrivals.push_back(at);
        }
        // The "id" answer is derived from the requested name, so "캐릭터7" becomes "ocid-캐릭터7". The
        // equipment answers are the same for every candidate, and any other endpoint gets the
        // image answer.
        ScriptedResponse response;
        if (request.endpoint == "id")
            response.body = "{\"ocid\":\"ocid-" + request.param("character_name").value_or("") + "\"}";
        else if (request.endpoint == "character/cashitem-equipment")
            response.body = cash_body;
        else if (request.endpoint == "character/beauty-equipment")
            response.body = beauty_body;
        else
            response.body = "{\"character_image\":\"https://img/look.png\"}";
        return response;
    });
    // Copies the current settings and changes only the base URL, before a client exists, so the
    // scan talks to the loopback server.
    auto settings = kelvarn::service_settings::current();
    settings.openapi_base_url = server.base_url();
    kelvarn::service_settings::override_for_tests(settings);

    // With 1,000 candidates the names run from "캐릭터0" to "캐릭터999" and the rankings from 1 to 1000.
    // No name repeats, so each candidate needs its own "id" lookup.
    Json candidates = Json::array();
    for (int i = 0; i < count; ++i)
        candidates.push_back(Json{{"character_name", "캐릭터" + std::to_string(i)},
                                  {"world_name", "스카니아"},
                                  {"level", 285},
                                  {"class_name", "아크메이지(불,독)"},
                                  {"guild_name", "길드"},
                                  {"ranking", i + 1},
                                  {"world_type", 0}});
    const Json cfg = {{"date", "2025-12-30"},     {"realtime", false},  {"wanted_names", kWanted},
                      {"match_mode", "contains"}, {"scan_workers", 40}, {"max_inflight", 80}};
    // 1 / 400 is 0.0025 seconds between requests. The figure 400 is used again below for the
    // deviation, so the two must agree.
    const double interval = 1.0 / 400.0;

    for (auto _ : state) {
        {
            // The pace belongs to the process, not to the client created below, so it has to be
            // reset here, under its own lock, to start without an earlier request.
            std::lock_guard lock(ee::process_pace().pace_lock);
            ee::process_pace().last_request = 0.0;
        }
        // Answers kept in memory by an earlier run would replace network requests and distort both
        // the request count and the rate.
        ee::clear_api_runtime_memory_cache();
        arrivals.clear();
        auto stop = std::make_shared<kelvarn::Event>();
        // The base and the minimum interval are equal, so the client has no faster interval to
        // adapt to.
        ee::AdaptiveApiClient client("bench-key", stop, {.base_interval = interval, .minimum_interval = interval});
        // The clock starts after the resets and the client's construction, which leaves only the
        // scan in the reported time.
        const auto start = Clock::now();
        const Json summary = engine::scan_candidates(
            client, candidates, cfg, [](const std::string&) {}, [](const std::string&, int, int) {},
            [](const Json&) {});
        const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
        // The benchmark is registered with UseManualTime, so this value is the iteration's time.
        state.SetIterationTime(elapsed);
        std::vector<double> times;
        {
            std::lock_guard lock(mutex);
            times = arrivals;
        }
        // The first and last elements must be the earliest and latest arrival, which the order of
        // appending does not guarantee.
        std::sort(times.begin(), times.end());
        // N arrivals enclose N - 1 intervals: 3,001 requests over 7.5 seconds give 3,000 / 7.5 =
        // 400 a second. With fewer than two arrivals there is no interval and the rate is 0.
        const double rate = times.size() > 1 ? double(times.size() - 1) / (times.back() - times.front()) : 0.0;
        state.counters["requests"] = double(times.size());
        state.counters["requests_per_s"] = rate;
        // Signed percentage from the target: 390 requests a second give -2.5.
        state.counters["deviation_pct"] = (rate - 400.0) / 400.0 * 100.0;
        state.counters["matched"] = summary["matched"].get<double>();
        // A scan that ended early would look fast, so an incomplete one is reported as an error.
        if (summary["checked"] != count)
            state.SkipWithError("not every candidate was checked");
    }
}
// One iteration is a whole scan of 1,000 candidates.
BENCHMARK(BM_ScanFastProfile)
    ->Arg(1000)
    ->ArgName("candidates")
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

} // namespace
