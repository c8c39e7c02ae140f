// The standalone equipment page: one batch of 160 rows into a table of 10,000 with the filter and
// counters after it (target under 16 ms), the intake of a new character's row (under 50 us) and
// building the page without the embedded finder (under 300 ms).
#include <memory>
#include <string>

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QTemporaryDir>

#include "kelvarn/base/json.h"
#include "kelvarn/paths.h"
#include "kelvarn/shared/result_batches.h"
#include "kelvarn/ui/equipment_module/equipment_module.h"
#include "support/qt_app.h"

namespace {

using kelvarn::Json;
using kelvarn::ui::equipment_module::EquipmentModule;

Json result_row(int i)
{
    static const char* worlds[] = {"스카니아", "베라", "루나", "엘리시움", "크로아"};
    static const char* jobs[] = {"비숍", "히어로", "제논", "아크메이지(불,독)", "나이트로드"};
    Json row = Json::object();
    row["_ocid"] = "ocid" + std::to_string(i);
    row["랭킹"] = i + 1;
    row["닉네임"] = "캐릭터" + std::to_string(i);
    row["월드"] = worlds[i % 5];
    row["레벨"] = 260 + i % 40;
    row["직업"] = jobs[i % 5];
    row["길드"] = "길드" + std::to_string(i % 300);
    row["장비명"] = "아케인셰이드 스태프";
    row["부위"] = "무기";
    row["스타포스"] = i % 26;
    row["장비출처"] = "현재 장비";
    row["업그레이드횟수"] = 0;
    row["가위횟수"] = 5;
    row["주문서작"] = "공격력 +72";
    row["잠재등급"] = "레전드리";
    row["잠재1"] = "마력 +13%";
    row["잠재2"] = "마력 +10%";
    row["잠재3"] = "보스 몬스터 공격 시 데미지 +30%";
    row["에디등급"] = "유니크";
    row["에디1"] = "마력 +14";
    row["에디2"] = "INT +9%";
    row["장비이미지"] = "https://open.api.nexon.com/static/maplestory/item/icon/KEHCJHPF";
    return row;
}

struct Page
{
    QTemporaryDir root;
    std::unique_ptr<EquipmentModule> page;

    explicit Page(int rows)
    {
        kelvarn::testing::ensure_qt_app();
        kelvarn::paths::override_root(root.path().toStdString());
        page = std::make_unique<EquipmentModule>();
        for (int i = 0; i < rows; ++i)
            page->on_result(result_row(i));
    }
    ~Page()
    {
        page.reset();
        QCoreApplication::processEvents();
    }
};

// One batch of 160 new characters on a table that already shows 9,840, counters included.
void BM_BatchOf160Into10000(benchmark::State& state)
{
    Page fixture(9'840);
    fixture.page->result_batcher->flush_all();
    int next = 9'840;
    for (auto _ : state) {
        state.PauseTiming();
        for (int i = 0; i < 160; ++i)
            fixture.page->on_result(result_row(next++));
        state.ResumeTiming();
        fixture.page->result_batcher->flush();
    }
}
BENCHMARK(BM_BatchOf160Into10000)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_IntakeOfANewCharacter(benchmark::State& state)
{
    Page fixture(10'000);
    int next = 10'000;
    for (auto _ : state) {
        fixture.page->on_result(result_row(next++));
        state.PauseTiming();
        if (fixture.page->result_batcher->pending_count() > 2'000)
            fixture.page->result_batcher->clear();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_IntakeOfANewCharacter)->Unit(benchmark::kMicrosecond)->Iterations(2'000);

// The whole page as the constructor builds it; the embedded finder waits for its first showing.
void BM_BuildPage(benchmark::State& state)
{
    QTemporaryDir root;
    kelvarn::testing::ensure_qt_app();
    kelvarn::paths::override_root(root.path().toStdString());
    for (auto _ : state) {
        auto page = std::make_unique<EquipmentModule>();
        state.PauseTiming();
        page.reset();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_BuildPage)->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace
