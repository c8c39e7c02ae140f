// Reading and writing a payload of the size the Open API returns for one character (~100 KB).

#include <cstdint>
#include <string>

#include <benchmark/benchmark.h>

#include "kelvarn/base/json.h"

namespace {

using kelvarn::Json;
namespace json = kelvarn::json;

// An equipment-like record set: many small objects, Korean texts, integer and float fields.
const std::string& payload_text()
{
    // Built by the first benchmark that asks and kept until the program ends, so all benchmarks
    // here work from one text and later calls cost only the return of a reference.
    static const std::string text = [] {
        Json root = Json::object();
        root["date"] = nullptr;
        root["character_class"] = "아크메이지(불,독)";
        Json items = Json::array();
        for (int i = 0; items.size() < 160; ++i) {
            Json option = Json::object();
            for (const char* stat : {"str", "dex", "int", "luk", "max_hp", "attack_power", "magic_power"})
                option[stat] = std::to_string(i * 7 % 150);
            // Numbers reach the text in three forms: quoted strings for the stats, integers here
            // and in scroll_upgrade, floats in rate. For i = 23 the stats are "11" (161 % 150),
            // boss_damage is 30, starforce "0" and rate about 3.45.
            option["boss_damage"] = i % 4 * 10;
            Json item = Json::object();
            item["item_equipment_part"] = "모자";
            item["item_name"] = "앱솔랩스 메이지크라운 " + std::to_string(i);
            item["item_icon"] = "https://open.api.nexon.com/static/maplestory/item/icon/KEHCJAPD" + std::to_string(i);
            // Both fields get their own copy of option, so the same stats appear twice in each
            // item's text.
            item["item_total_option"] = option;
            item["item_base_option"] = option;
            item["starforce"] = std::to_string(i % 23);
            item["potential_option_grade"] = "레전드리";
            item["potential_options"] = Json::array({"INT +12%", "INT +9%", "마력 +12%"});
            item["rate"] = 0.15 * i;
            item["scroll_upgrade"] = i;
            items.push_back(item);
        }
        root["item_equipment"] = items;
        return json::dumps_compact(root);
    }();
    return text;
}

void BM_LoadsStrict(benchmark::State& state)
{
    const std::string& text = payload_text();
    for (auto _ : state)
        benchmark::DoNotOptimize(json::loads_strict(text));
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(text.size()));
}
BENCHMARK(BM_LoadsStrict);

// The library's own reader on the same text, as the yardstick.
void BM_NlohmannParse(benchmark::State& state)
{
    const std::string& text = payload_text();
    // The parsed value is a temporary that dies at the end of each pass, so freeing it is part of
    // the measured time.
    for (auto _ : state)
        benchmark::DoNotOptimize(Json::parse(text));
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(text.size()));
}
BENCHMARK(BM_NlohmannParse);

void BM_DumpsCompact(benchmark::State& state)
{
    const Json value = json::loads_strict(payload_text());
    for (auto _ : state)
        benchmark::DoNotOptimize(json::dumps_compact(value));
    // The rate counts the bytes of the source text, not the length of the string each call
    // returns.
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(payload_text().size()));
}
BENCHMARK(BM_DumpsCompact);

// Reports time per call only: no byte count is set, so there is no throughput to compare with
// BM_DumpsCompact.
void BM_DumpsIndent2Sorted(benchmark::State& state)
{
    const Json value = json::loads_strict(payload_text());
    for (auto _ : state)
        benchmark::DoNotOptimize(json::dumps_indent2(value, true));
}
BENCHMARK(BM_DumpsIndent2Sorted);

} // namespace
