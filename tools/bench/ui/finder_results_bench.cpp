// The finder results page with 10,000 results: one batch of the table filler with the counters
// after it (target under 16 ms), the intake of a row whose item name is known (under 50 us) and the
// CSV export of all of them (under 1 s). The rows carry the keys of a search's result row.
#include <filesystem>
#include <memory>
#include <string>

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QTemporaryDir>

#include "kelvarn/base/json.h"
#include "kelvarn/paths.h"
#include "kelvarn/shared/result_batches.h"
#include "kelvarn/ui/character_finder_module/character_finder_module.h"
#include "kelvarn/ui/dialog_theme/dialog_seam.h"
#include "support/qt_app.h"

namespace {

using kelvarn::Json;
using kelvarn::ui::character_finder_module::DetailedCharacterFinderModule;
namespace dt = kelvarn::ui::dialog_theme;

Json result_row(int i)
{
    static const char* worlds[] = {"스카니아", "베라", "루나", "엘리시움", "크로아"};
    static const char* jobs[] = {"비숍", "히어로", "제논", "아크메이지(불,독)", "나이트로드"};
    Json increases = Json::object();
    increases["str"] = std::to_string(i % 40);
    increases["attack_power"] = i % 7;
    Json row = Json::object();
    row["_ocid"] = "ocid" + std::to_string(i);
    row["닉네임"] = "캐릭터" + std::to_string(i);
    row["월드"] = worlds[i % 5];
    row["레벨"] = 260 + i % 40;
    row["직업"] = jobs[i % 5];
    row["길드"] = "길드" + std::to_string(i % 300);
    row["전투력"] = 50'000'000 + i * 1'234;
    row["API전투력"] = std::to_string(50'000'000 + i * 1'234);
    row["전투력기준"] = "API 실제 전투력";
    row["데이터상태"] = "정상";
    row["스타포스"] = 300 + i % 100;
    row["아케인포스"] = 1320;
    row["어센틱포스"] = 500 + i % 200;
    row["유니온"] = 8000 + i % 1000;
    row["아티팩트"] = 40 + i % 20;
    row["HEXA"] = "HEXA 스킬 12개";
    row["HEXA기운"] = i * 13;
    row["HEXA조각"] = i * 7;
    row["장비출처"] = "현재 장비";
    row["장비명"] = "아케인셰이드 스태프";
    row["장비부위"] = "무기";
    row["장비스타포스"] = 22;
    row["주문서증가치"] = increases;
    row["소울"] = "위대한 카링의 소울";
    return row;
}

struct Page
{
    QTemporaryDir root;
    std::unique_ptr<DetailedCharacterFinderModule> page;

    explicit Page(int rows)
    {
        kelvarn::testing::ensure_qt_app();
        kelvarn::paths::override_root(root.path().toStdString());
        page = std::make_unique<DetailedCharacterFinderModule>();
        for (int i = 0; i < rows; ++i)
            page->on_result(result_row(i));
    }
    ~Page()
    {
        page.reset();
        QCoreApplication::processEvents();
    }
};

// One batch of 160 new rows on a table that already shows 9,840.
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

// The after-batch part alone: filter pass, summary and counters over 10,000 rows.
void BM_ResultCounts10000(benchmark::State& state)
{
    Page fixture(10'000);
    fixture.page->result_batcher->flush_all();
    for (auto _ : state)
        fixture.page->_update_result_counts();
}
BENCHMARK(BM_ResultCounts10000)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_IntakeOfAKnownItemRow(benchmark::State& state)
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
BENCHMARK(BM_IntakeOfAKnownItemRow)->Unit(benchmark::kMicrosecond)->Iterations(2'000);

void BM_ExportCsv10000(benchmark::State& state)
{
    Page fixture(10'000);
    fixture.page->result_batcher->flush_all();
    const QString path = fixture.root.filePath(QStringLiteral("out.csv"));
    for (auto _ : state) {
        dt::ScriptedDialogs dialogs;
        dialogs.answer({true, std::nullopt, path, {}});
        fixture.page->export_csv();
    }
}
BENCHMARK(BM_ExportCsv10000)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
