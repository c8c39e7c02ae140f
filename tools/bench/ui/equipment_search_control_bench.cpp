// The standalone equipment page's search control on the GUI thread, in an install folder of its own:
// reading the form into a search configuration (target under 1 ms) and reusing a completed
// checkpoint of 2,000 stored rows: load, the rows through on_result, flush_all (under 300 ms).
#include <cstdlib>
#include <memory>
#include <string>

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QLineEdit>
#include <QTableWidget>
#include <QTemporaryDir>

#include "kelvarn/base/json.h"
#include "kelvarn/core/equipment_engine/checkpoint.h"
#include "kelvarn/paths.h"
#include "kelvarn/ui/equipment_module/equipment_module.h"
#include "support/qt_app.h"

namespace {

using kelvarn::Json;
using kelvarn::ui::equipment_module::EquipmentModule;
namespace ee = kelvarn::core::equipment_engine;

// The folder is declared before the page, so the page is destroyed first and its directory is
// deleted only afterwards. The environment variables and the root override are not restored; each
// new Install replaces them with its own folder's paths.
struct Install
{
    Install()
    {
        // Qt needs the application object before a widget is constructed, and the settings paths
        // and root are redirected before the page is built so that its constructor already runs
        // against the temporary folder.
        kelvarn::testing::ensure_qt_app();
        ::setenv("HOME", (root.path() + "/home").toUtf8().constData(), 1);
        ::setenv("KELVARN_CONFIG_DIR", (root.path() + "/settings").toUtf8().constData(), 1);
        kelvarn::paths::override_root(root.path().toStdString());
        kelvarn::paths::ensure_runtime_dirs();
        page = std::make_unique<EquipmentModule>();
        page->item->setText(QStringLiteral("아케인셰이드"));
    }
    QTemporaryDir root;
    std::unique_ptr<EquipmentModule> page;
};

// Only the name and the _ocid depend on i, so 2,000 rows stand for 2,000 different characters: i =
// 7 gives 캐릭터7 with ocid-7.
Json stored_row(int i)
{
    const std::string name = "캐릭터" + std::to_string(i);
    return Json{{"닉네임", name},
                {"월드", "스카니아"},
                {"레벨", 290},
                {"직업", "히어로"},
                {"장비명", "아케인셰이드 투핸드소드"},
                {"스타포스", 22},
                {"작/강화", "업글 0회"},
                {"잠재능력", "레전드리 · STR +12%"},
                {"에디셔널 잠재능력", "에픽 · 공격력 +10"},
                {"장비출처", "현재 장비"},
                {"_ocid", "ocid-" + std::to_string(i)}};
}

void BM_Config(benchmark::State& state)
{
    Install install;
    for (auto _ : state)
        benchmark::DoNotOptimize(install.page->config());
}
BENCHMARK(BM_Config)->Unit(benchmark::kMicrosecond);

void BM_ReuseCompletedCheckpoint2000Rows(benchmark::State& state)
{
    Install install;
    install.page->date_picker->setText(QStringLiteral("2025-12-20"));
    Json cfg = install.page->config();
    // Changed before either Checkpoint is constructed, so the writer and the readers get the same
    // folder and configuration.
    cfg["retry_failed"] = false;
    ee::Checkpoint cp(install.page->runtime_dir, cfg);
    cp.data["phase"] = "done";
    for (int i = 0; i < 2000; ++i) {
        cp.data["candidates"].push_back(
            Json{{"character_name", "캐릭터" + std::to_string(i)}, {"world_name", "스카니아"}});
        cp.data["results"].push_back(stored_row(i));
    }
    cp.save();
    for (auto _ : state) {
        // A new reader per pass puts the load inside the timing, and it outlives the call that
        // uses record.
        ee::Checkpoint reading(install.page->runtime_dir, cfg);
        const Json& record = reading.load();
        install.page->_reuse_checkpoint(record, cfg, 2000);
        state.PauseTiming();
        // The page is shared by the passes, so exactly 2,000 also shows that a second pass did not
        // pile up 4,000 rows.
        if (install.page->table->rowCount() != 2000)
            state.SkipWithError("the stored rows did not reach the table");
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ReuseCompletedCheckpoint2000Rows)->Unit(benchmark::kMillisecond);

} // namespace
