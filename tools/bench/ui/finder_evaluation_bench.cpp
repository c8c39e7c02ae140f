// One full candidate evaluation answered from the client's in-process cache: profile (guild), stats
// (combat power and arcane force), union, HEXA levels with the Sol Erda and fragment estimate
// including the HEXA stat cores, equipment with three potential conditions over a payload with
// presets (4 lists of 24 items, the fitting item in the middle of the worn list), and the result row.
// Target: under 200 us median, so that at 400 requests/s the evaluation is never the bottleneck.
// "CoreChecksAlone" times the other modules' checks that this evaluation calls, on the same payloads.

#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "../bench_items.h"
#include "../bench_stats.h"
#include "core/api_client_support.h"
#include "kelvarn/base/clock.h"
#include "kelvarn/base/json.h"
#include "kelvarn/core/equipment_engine/api_client.h"
#include "kelvarn/core/equipment_engine/matching.h"
#include "kelvarn/core/hexa_catalog/hexa_catalog.h"
#include "kelvarn/core/hexa_resources/hexa_resources.h"
#include "kelvarn/core/search_payloads/search_payloads.h"
#include "kelvarn/paths.h"
#include "kelvarn/ui/character_finder_module/evaluation/equipment_conditions.h"
#include "kelvarn/ui/character_finder_module/evaluation/evaluation.h"
#include "support/fake_openapi_server.h"

namespace finder = kelvarn::ui::character_finder_module;
namespace ee = kelvarn::core::equipment_engine;
using kelvarn::Json;

namespace {

// An item shaped like the Open API's; only the fitting one carries STR 12/9/9.
Json item(int i, bool fitting)
{
    // The offset of 1 keeps non-fitting items on indexes 1 to 5, so none of them is built from
    // index 0, the fitting lines; i = 12 without the flag gives 1 + 12 % 5 = 3.
    return kelvarn::bench::full_item(i, "레전드리", kelvarn::bench::potential_lines(fitting ? 0 : 1 + i % 5), true);
}

// Builds four lists of 24 items, 96 in all, of which a single one fits: index 12 of
// "item_equipment". The three preset lists hold no fitting item, so a match can come only from
// that one entry.
Json equipment()
{
    Json equip = {{"date", nullptr}, {"character_gender", "남"}, {"character_class", "히어로"}};
    for (const char* key :
         {"item_equipment", "item_equipment_preset_1", "item_equipment_preset_2", "item_equipment_preset_3"}) {
        Json list = Json::array();
        // The std::string in the comparison below makes it compare text; two plain char pointers
        // would be compared by address.
        for (int i = 0; i < 24; ++i)
            list.push_back(item(i, key == std::string("item_equipment") && i == 12));
        equip[key] = std::move(list);
    }
    return equip;
}

// The level 285 and the guild here lie inside the limits that config() sets, and they repeat what
// Setup::cand says of the same character. Changing one side alone can turn the expected match into
// a miss.
Json basic()
{
    return {{"date", nullptr},
            {"character_name", "아델"},
            {"world_name", "스카니아"},
            {"character_gender", "남"},
            {"character_class", "히어로"},
            {"character_class_level", "6"},
            {"character_level", 285},
            {"character_exp", 123456789},
            {"character_exp_rate", "12.345"},
            {"character_guild_name", "길드A"},
            {"character_image", "https://open.api.nexon.com/static/maplestory/character/look/ABC"},
            {"character_date_create", "2021-06-10T00:00+09:00"},
            {"access_flag", "true"},
            {"liberation_quest_clear", "1"}};
}

Json stats()
{
    Json rows = Json::array();
    for (const std::string& n : kelvarn::bench::final_stat_names()) {
        // Two rows get values that clear the minimums in config(): 98,765,432 against a combat_min
        // of 90,000,000, and 1350 against an arcane_force_min of 1320. Every other stat gets the
        // filler "12345". All values are strings, even the numeric ones.
        const std::string value = n == "전투력" ? "98765432" : n == "아케인포스" ? "1350" : "12345";
        rows.push_back({{"stat_name", n}, {"stat_value", value}});
    }
    return {{"date", nullptr}, {"character_class", "히어로"}, {"final_stat", rows}, {"remain_ap", 0}};
}

Json hexa()
{
    Json cores = Json::array();
    auto core = [&cores](const char* name, const char* type, int level) {
        cores.push_back({{"hexa_core_name", name},
                         {"hexa_core_level", level},
                         {"hexa_core_type", type},
                         {"linked_skill", Json::array({{{"hexa_skill_id", name}}})}});
    };
    // This core has to stay at level 30, the level that the single entry of hexa_conditions in
    // config() names. The levels of the other ten cores matter only to the resource estimate.
    core("오리진 코어", "스킬 코어", 30);
    core("어센트 코어", "스킬 코어", 10);
    core("마스터리 코어 1", "마스터리 코어", 20);
    core("마스터리 코어 2", "마스터리 코어", 15);
    core("마스터리 코어 3", "마스터리 코어", 10);
    core("마스터리 코어 4", "마스터리 코어", 5);
    core("강화 코어 1", "강화 코어", 20);
    core("강화 코어 2", "강화 코어", 15);
    core("강화 코어 3", "강화 코어", 12);
    core("강화 코어 4", "강화 코어", 8);
    core("솔 야누스", "공용 코어", 18);
    return {{"date", nullptr}, {"character_hexa_core_equipment", cores}};
}

Json hexa_stat()
{
    // The grade is the sum of the three levels, so entry(7, 3, 2) gets 12 and entry(4, 2, 1) gets
    // 7.
    auto entry = [](int main, int s1, int s2) {
        return Json{{"slot_id", "0"},
                    {"main_stat_name", "크리티컬 데미지 증가"},
                    {"sub_stat_name_1", "보스 데미지 증가"},
                    {"sub_stat_name_2", "주력 스탯 증가"},
                    {"main_stat_level", main},
                    {"sub_stat_level_1", s1},
                    {"sub_stat_level_2", s2},
                    {"stat_grade", main + s1 + s2}};
    };
    // Two stat cores are filled; the third and the presets are present as empty arrays, so the
    // payload keeps all its keys.
    return {{"date", nullptr},
            {"character_hexa_stat_core", Json::array({entry(7, 3, 2)})},
            {"character_hexa_stat_core_2", Json::array({entry(4, 2, 1)})},
            {"character_hexa_stat_core_3", Json::array()},
            {"preset_hexa_stat_core", Json::array()}};
}

// Switches on the stat, union, HEXA, HEXA resource and equipment filters together, with limits
// that the payloads above meet: level 285 within 260 to 300, union level 9123 over 8000. One limit
// set too high would end the benchmark with an error instead of a time.
Json config()
{
    // Called with 12, 9 and 9 for slots 0, 1 and 2, which are the STR lines of the one fitting
    // item.
    auto condition = [](double value, int slot) {
        return Json{{"slot", slot},      {"key", "str_percent"}, {"op", "정확히"}, {"display", "STR"},
                    {"kind", "percent"}, {"unit", "%"},          {"value", value}};
    };
    return {{"min_level", 260},
            {"max_level", 300},
            {"job", "전체"},
            {"world_name", ""},
            {"world_types", {0, 1}},
            {"guild", "길드A"},
            {"create_year", nullptr},
            {"liberation", "미적용"},
            {"live_search", true},
            {"use_stat_filter", true},
            {"need_combat_stat", true},
            {"combat_min", 90000000},
            {"combat_max", nullptr},
            {"need_arcane_force", true},
            {"arcane_force_min", 1320},
            {"use_union_filter", true},
            {"union_level_min", 8000},
            {"use_hexa_filter", true},
            {"hexa_conditions", Json::array({{{"type", "스킬 코어"}, {"name", "오리진 코어"}, {"level", 30}}})},
            {"use_hexa_resource_filter", true},
            {"hexa_include_stat", true},
            {"hexa_resource_unit", "erda"},
            {"hexa_resource_min", 500},
            {"use_equipment_filter", true},
            {"include_presets", true},
            {"item_name", ""},
            {"item_name_mode", "이름 포함"},
            {"potential_grade", "레전드리"},
            {"potential_conditions", Json::array({condition(12, 0), condition(9, 1), condition(9, 2)})},
            {"potential_order", "순서 무관"},
            {"additional_grade", "미적용"},
            {"flame_presence", "미적용"}};
}

// The fake server, a client on a clock that never moves (the cache never expires) and a primed cache.
struct Setup
{
    // The members below are initialised before this body runs, so the client and the context
    // already exist when the process state is reset and the payloads are registered. That works
    // because no request is made until a benchmark calls evaluate.
    Setup()
    {
        kelvarn::testing::reset_api_process_state();
        kelvarn::paths::override_root(KELVARN_SOURCE_DIR);
        kelvarn::core::hexa_resources::_reset_cost_data();
        // The six paths registered from here on are the same six that BM_CoreChecksAlone reads; an
        // endpoint added to one place has to be added to the other.
        server.set_default("character/basic", basic());
        server.set_default("character/stat", stats());
        server.set_default("user/union", Json{{"date", nullptr},
                                              {"union_level", 9123},
                                              {"union_grade", "그랜드 마스터 유니온 3"},
                                              {"union_artifact_level", 55},
                                              {"union_artifact_exp", 1234},
                                              {"union_artifact_point", 300}});
        server.set_default("character/hexamatrix", hexa());
        server.set_default("character/hexamatrix-stat", hexa_stat());
        server.set_default("character/item-equipment", equipment());
    }

    // Declaration order matters from here to ctx, since members are built top to bottom and
    // destroyed in reverse: the clock source comes before the scope that installs it, the server
    // before the base that takes its URL, the stop event before the client, and the client before
    // the context that is given it.
    std::shared_ptr<kelvarn::clock::FakeSource> fake = std::make_shared<kelvarn::clock::FakeSource>();
    kelvarn::clock::ScopedSource clock{fake};
    kelvarn::testing::FakeOpenApiServer server;
    kelvarn::testing::ScopedApiBase base{server.base_url()};
    kelvarn::EventPtr stop = std::make_shared<kelvarn::Event>();
    ee::AdaptiveApiClient client{"bench-key", stop};
    finder::EvaluationContext ctx{config(), client};
    const Json cand = {
        {"character_name", "아델"}, {"world_name", "스카니아"}, {"level", 285}, {"class_name", "히어로"}};
    // The id has to equal the "ocid-1" passed to evaluate, because BM_CoreChecksAlone looks up
    // with these params the payloads that the evaluation has fetched.
    const Json params = {{"ocid", "ocid-1"}};
};

// One timed evaluation; kept out of line so that profilers can single out the timed calls.
[[gnu::noinline]] Json evaluate_once(const Setup& setup)
{
    return setup.ctx.evaluate(setup.cand, "ocid-1", setup.params);
}

void BM_FullEvaluationFromCache(benchmark::State& state)
{
    Setup setup;
    // This untimed call fills the cache, so that the timed ones find their payloads there.
    Json result = setup.ctx.evaluate(setup.cand, "ocid-1", setup.params);
    // A candidate rejected at an early stage would skip the later checks and give a time that is
    // too good, so anything but a match ends the run with the result as its message.
    if (result["stage"] != "match") {
        state.SkipWithError(("no match: " + result.dump()).c_str());
        return;
    }
    // Taken after the priming call; the comparison after the loop shows whether any timed
    // evaluation reached the server.
    const std::size_t requests = setup.server.hit_count();
    for (auto _ : state) {
        result = evaluate_once(setup);
        benchmark::DoNotOptimize(result);
    }
    if (setup.server.hit_count() != requests)
        state.SkipWithError("the evaluation left the in-process cache");
    // The counter holds the requests of the priming evaluation, not a number per iteration.
    state.counters["requests"] = double(requests);
}

// The checks of other modules that the same evaluation calls, on the same payloads and without the
// evaluation's own work: the share of the time that the evaluation cannot save.
void BM_CoreChecksAlone(benchmark::State& state)
{
    namespace sp = kelvarn::core::search_payloads;
    namespace hr = kelvarn::core::hexa_resources;
    Setup setup;
    // Only the side effect is wanted, the filled cache; the result is dropped.
    setup.ctx.evaluate(setup.cand, "ocid-1", setup.params);
    const Json cfg = config();
    const Json conditions = cfg["hexa_conditions"];
    const Json base = finder::base_cfg(cfg);
    // Chooses by the address of the config, not its content. When the verdict hands back the very
    // object cfg, the base configuration computed once above is reused; for any other object the
    // general row check runs. Passing a copy of cfg to equipment_verdict would therefore change
    // what is timed. The lambda holds references, so cfg and base must outlive it.
    const sp::RowMatcher matcher = [&](const Json& item, const Json& config) {
        return &config == &cfg ? kelvarn::core::equipment_engine::item_matches(item, base) &&
                                     finder::_equipment_extra_matches(item, cfg)
                               : finder::_equipment_row_matches(item, config);
    };
    for (auto _ : state) {
        // Reads each endpoint once; the three reads after this loop bring the lookups to nine per
        // iteration.
        for (const char* endpoint : {"character/basic", "character/stat", "user/union", "character/hexamatrix",
                                     "character/hexamatrix-stat", "character/item-equipment"}) {
            auto payload = setup.client.get_json(endpoint, setup.params, 8, true, false);
            benchmark::DoNotOptimize(payload);
        }
        const auto cores = setup.client.get_json("character/hexamatrix", setup.params, 8, true, false);
        const auto stat_cores = setup.client.get_json("character/hexamatrix-stat", setup.params, 8, true, false);
        const auto equip = setup.client.get_json("character/item-equipment", setup.params, 8, true, false);
        // The checks are chained with &&, so a payload judged incomplete would also skip the level
        // comparison and shorten the time. The totals and the verdict below are computed whatever
        // ok holds.
        bool ok = sp::hexa_complete(*cores) && sp::hexa_stat_complete(*stat_cores);
        ok = ok && kelvarn::core::hexa_catalog::hexa_levels_match(*cores, conditions).first;
        Json totals = hr::hexa_resources(*cores, true, *stat_cores);
        sp::EquipmentVerdict verdict = sp::equipment_verdict(*equip, true, cfg, matcher);
        benchmark::DoNotOptimize(ok);
        benchmark::DoNotOptimize(totals);
        benchmark::DoNotOptimize(verdict);
    }
}

} // namespace

// Each of the seven repetitions calls the function again and builds a new Setup, which is why
// Setup starts by resetting process-wide state. Only the aggregates are printed, among them the
// median that the target refers to.
BENCHMARK(BM_FullEvaluationFromCache)->Unit(benchmark::kMicrosecond)->Repetitions(7)->ReportAggregatesOnly(true);
BENCHMARK(BM_CoreChecksAlone)->Unit(benchmark::kMicrosecond)->Repetitions(7)->ReportAggregatesOnly(true);
