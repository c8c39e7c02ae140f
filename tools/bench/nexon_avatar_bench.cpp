// Look addresses of a 12-item outfit. Targets: preview_url under 20 us when the record is not cached
// (fields, packing, enciphering) and under 3 us when it is.

#include <cstdint>

#include <benchmark/benchmark.h>

#include "kelvarn/base/json.h"
#include "kelvarn/core/nexon_avatar.h"
#include "kelvarn/service_settings.h"

namespace {

namespace avatar = kelvarn::core::nexon_avatar;
using kelvarn::Json;

Json outfit(std::int64_t cap)
{
    Json items = Json::array();
    const auto add = [&](const char* part, std::int64_t id) { items.push_back(Json{{"part", part}, {"id", id}}); };
    add("헤어", 65380);
    add("성형", 23456);
    add("피부", 12019);
    add("모자", cap);
    add("한벌옷", 1051234);
    add("신발", 1072000);
    add("장갑", 1082000);
    add("망토", 1102000);
    add("무기", 1702123);
    add("얼굴장식", 1012000);
    add("반지", 1112003);
    add("반지", 1112001);
    return items;
}

void configure()
{
    kelvarn::service_settings::ServiceSettings s;
    s.lookcode_aes_key_hex = "000102030405060708090a0b0c0d0e0f";
    s.lookcode_aes_iv_hex = "f0e0d0c0b0a090807060504030201000";
    kelvarn::service_settings::override_for_tests(s);
    avatar::_reset();
}

void BM_PreviewUrlMiss(benchmark::State& state)
{
    configure();
    // 1000 distinct caps and more than 512 of them between repeats: every call misses the cache.
    std::vector<Json> outfits;
    for (std::int64_t n = 0; n < 1000; ++n)
        outfits.push_back(outfit(1000000 + n));
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(avatar::preview_url(outfits[i]));
        i = (i + 1) % outfits.size();
    }
}
BENCHMARK(BM_PreviewUrlMiss)->Unit(benchmark::kMicrosecond);

void BM_PreviewUrlHit(benchmark::State& state)
{
    configure();
    const Json items = outfit(1002140);
    avatar::preview_url(items);
    for (auto _ : state)
        benchmark::DoNotOptimize(avatar::preview_url(items));
}
BENCHMARK(BM_PreviewUrlHit)->Unit(benchmark::kMicrosecond);

} // namespace
