// The outfit catalog over a 30,000-item fixture catalog. Targets: loading with keys under 300 ms; a new
// suggestion query under 3 ms and a cached one under 2 us; resolving 10 names under 50 us once warm.
//
// The fixture names are a colour, an adjective, a noun and a slot word, like the shipped ones: "별" is a
// common fragment (about 600 records), "색" is in every name (every record a candidate), "쀍" in none
// (the bare walk).

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "core/catalog_test_support.h"
#include "kelvarn/base/json.h"
#include "kelvarn/core/coordi_catalog/coordi_catalog.h"
#include "kelvarn/paths.h"

namespace {

namespace coordi = kelvarn::core::coordi_catalog;
using kelvarn::Json;

constexpr std::array<const char*, 8> COLOURS = {"검은색", "빨간색", "주황색", "노란색",
                                                "초록색", "파란색", "보라색", "갈색"};
constexpr std::array<const char*, 25> ADJECTIVES = {
    "반짝이는", "포근한", "새콤달콤", "몽글몽글", "푸른",   "고요한", "신비로운", "용감한", "작은",
    "커다란",   "달콤한", "차가운",   "따뜻한",   "빛나는", "어두운", "화사한",   "수줍은", "당당한",
    "졸린",     "명랑한", "우아한",   "낡은",     "새하얀", "깊은",   "부드러운"};
constexpr std::array<const char*, 50> NOUNS = {
    "별",     "달",     "구름",   "바다",   "숲",   "꽃",     "토끼",   "고양이", "여우",   "늑대",
    "곰",     "사슴",   "나비",   "리본",   "왕관", "가면",   "날개",   "깃털",   "사탕",   "쿠키",
    "케이크", "체리",   "레몬",   "복숭아", "딸기", "포도",   "눈꽃",   "무지개", "번개",   "바람",
    "햇살",   "그림자", "유령",   "천사",   "악마", "기사",   "마법사", "해적",   "공주",   "왕자",
    "요정",   "인어",   "드래곤", "유니콘", "펭귄", "다람쥐", "부엉이", "판다",   "코알라", "햄스터"};
constexpr std::array<const char*, 3> GROUPS = {"헤어", "모자", "한벌옷"};

std::string fixture_name(int i)
{
    return std::string(COLOURS[std::size_t(i % 8)]) + " " + ADJECTIVES[std::size_t(i / 8 % 25)] + " " +
           NOUNS[std::size_t(i / 200 % 50)] + " " + GROUPS[std::size_t(i / 10000)];
}

// A test install folder with the fixture catalog, the module reset and pointed at it.
class Fixture
{
public:
    Fixture()
    {
        Json items = Json::array();
        for (int i = 0; i < 30000; ++i)
            items.push_back(Json{{"id", 100000 + i},
                                 {"name", fixture_name(i)},
                                 {"part", std::string(coordi::SLOT_ORDER[std::size_t(i / 10000 * 5 + i % 5)])}});
        kelvarn::test::write_file(dir_ / "data" / coordi::CATALOG_FILE,
                                  kelvarn::json::dumps_indent2(Json{{"region", "KMS"}, {"items", items}}));
        kelvarn::paths::override_root(dir_.path());
        coordi::_reset();
    }
    ~Fixture() { coordi::_reset(); }

private:
    kelvarn::test::TempDir dir_;
};

void BM_LoadCatalogWithKeys(benchmark::State& state)
{
    Fixture fixture;
    for (auto _ : state) {
        coordi::_reset();
        benchmark::DoNotOptimize(coordi::catalog());
    }
}
BENCHMARK(BM_LoadCatalogWithKeys)->Unit(benchmark::kMillisecond);

void BM_BuildExactIndex(benchmark::State& state)
{
    Fixture fixture;
    for (auto _ : state) {
        state.PauseTiming();
        coordi::_reset();
        coordi::catalog();
        state.ResumeTiming();
        benchmark::DoNotOptimize(coordi::exact_index());
    }
}
BENCHMARK(BM_BuildExactIndex)->Unit(benchmark::kMillisecond);

// A different limit each time keeps every query out of the 512-entry cache.
void new_query(benchmark::State& state, const char* text)
{
    Fixture fixture;
    coordi::exact_index();
    std::size_t limit = 0;
    std::size_t found = 0;
    for (auto _ : state) {
        limit = limit % 600 + 1;
        found = coordi::suggestions(text, "", limit).size();
        benchmark::DoNotOptimize(found);
    }
    state.counters["found"] = double(found);
}
BENCHMARK_CAPTURE(new_query, Narrow, "반짝이는 별")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(new_query, Common, "별")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(new_query, EveryRecord, "색")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(new_query, NoMatch, "쀍")->Unit(benchmark::kMicrosecond);

void BM_CachedSuggestion(benchmark::State& state)
{
    Fixture fixture;
    coordi::suggestions("반짝이는 별", "", 8);
    for (auto _ : state)
        benchmark::DoNotOptimize(coordi::suggestions("반짝이는 별", "", 8));
}
BENCHMARK(BM_CachedSuggestion);

void BM_ResolveTenNamesWarm(benchmark::State& state)
{
    Fixture fixture;
    const std::vector<std::string> names{fixture_name(0),      fixture_name(1234),  fixture_name(20001),
                                         "빨간색포근한달헤어", fixture_name(29999), "검은색 반짝이는 별",
                                         "반짝이는 별 모자",   "없는 이름",         "  " + fixture_name(777) + " ",
                                         "새하얀 햄스터"};
    coordi::resolve(names);
    for (auto _ : state)
        benchmark::DoNotOptimize(coordi::resolve(names));
}
BENCHMARK(BM_ResolveTenNamesWarm)->Unit(benchmark::kMicrosecond);

} // namespace
