// The statistics exports on the GUI thread: a 300 × 50 table to PDF (target under 2 s, one page in
// memory at a time) and the CSV for levels 1–300, 48 jobs and 20 servers, about 300,000 lines
// (target under 3 s, streamed).

#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>

#include "../bench_gui.h"
#include "kelvarn/core/equipment_statistics.h"
#include "kelvarn/core/job_catalog/job_catalog.h"
#include "kelvarn/export/table_report.h"
#include "kelvarn/ui/equipment_stats_ui/equipment_stats_ui.h"

namespace trp = kelvarn::export_::table_report;
namespace esu = kelvarn::ui::equipment_stats_ui;
namespace jc = kelvarn::core::job_catalog;
using kelvarn::Json;

namespace bench = kelvarn::bench;

namespace {

// The table is built once, outside the timed loop, and then saved three times to the same path in
// a temporary directory that goes away when the function returns. The 50 headers match the 50
// cells of each row, so the two loop limits have to change together.
void pdf_300_by_50(benchmark::State& state)
{
    bench::app();
    QTemporaryDir dir;
    trp::TableSnapshot table;
    table.title = QStringLiteral("레벨 × 세부 직업");
    table.repeat_columns = 2;
    for (int c = 0; c < 50; ++c)
        table.headers << QStringLiteral("직업%1").arg(c);
    // Cells are r * c modulo 97, which keeps them within 0 to 96 and identical in each run: row
    // 10, column 20 gives 200 % 97 = 6.
    for (int r = 0; r < 300; ++r) {
        std::vector<Json> row;
        for (int c = 0; c < 50; ++c)
            row.emplace_back(r * c % 97);
        table.rows.push_back(std::move(row));
    }
    for (auto _ : state) {
        // This copies the whole snapshot, so the copy counts towards the measured time.
        std::vector<trp::TableSnapshot> tables{table};
        trp::save_pdf(dir.filePath("t.pdf"), QStringLiteral("Kelvarn · 레벨 × 직업 교차표"), {QStringLiteral("선택")},
                      tables, QFont());
    }
}
BENCHMARK(pdf_300_by_50)->Unit(benchmark::kMillisecond)->Iterations(3);

void statistics_csv(benchmark::State& state)
{
    bench::app();
    QTemporaryDir dir;
    kelvarn::core::equipment_statistics::EquipmentStatistics model(jc::JOB_GROUPS());
    const auto& jobs = jc::JOB_ORDER();
    // The fixed seed yields the same levels and jobs in each run, which keeps timings and file
    // sizes comparable.
    std::mt19937 random(5);
    // Names are unique, each of the 20 worlds gets 1,000 characters, and levels run from 1
    // (remainder 0) to 300 (remainder 299), the same range as the bounds passed to the export.
    for (int i = 0; i < 20000; ++i)
        model.add(Json{{"닉네임", "c" + std::to_string(i)},
                       {"월드", "월드" + std::to_string(i % 20)},
                       {"레벨", 1 + int(random() % 300)},
                       {"직업", jobs[random() % jobs.size()]}});
    for (auto _ : state) {
        QFile file(dir.filePath("s.csv"));
        // Opening with WriteOnly truncates the file, so each iteration starts from zero bytes.
        file.open(QIODevice::WriteOnly | QIODevice::Unbuffered);
        esu::write_statistics_csv(file, model, QStringLiteral("완료 · 수집된 결과 기준"), QStringLiteral("범위"),
                                  QString(), kelvarn::core::equipment_statistics::Bounds{1, 300});
        // Assigned, not summed: the counter reports the size of the last export alone.
        state.counters["bytes"] = double(file.size());
    }
}
BENCHMARK(statistics_csv)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
