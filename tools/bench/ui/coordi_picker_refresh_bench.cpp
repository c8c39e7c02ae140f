// One outfit picker refresh after a pause in typing, on a catalog of 30,000 items: the active fragment,
// 8 suggestions (rows and icon labels rebuilt, as a new fragment needs), the selected list, the slot
// board, the slot checks, name resolution and the look address. Target: under 16 ms of GUI-thread time.
// Icon and look downloads are not part of it: they run later through the image loader.

#include <stdlib.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <system_error>
#include <string>

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QTextCursor>

#include "../bench_gui.h"
#include "kelvarn/base/json.h"
#include "kelvarn/core/coordi_catalog/coordi_catalog.h"
#include "kelvarn/core/nexon_avatar.h"
#include "kelvarn/paths.h"
#include "kelvarn/service_settings.h"
#include "kelvarn/ui/coordi_picker/coordi_picker.h"

namespace bench = kelvarn::bench;

namespace {

constexpr int ITEMS = 30000;
constexpr int GROUPS = 3000; // ten items share each group name

std::filesystem::path install_catalog()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "kelvarn-picker-bench-XXXXXX").string();
    if (!::mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    const std::filesystem::path root = pattern;
    std::filesystem::create_directories(root / "data");
    kelvarn::paths::override_root(root);
    const char* parts[] = {"모자", "상의", "하의", "신발", "장갑", "망토", "무기", "귀고리", "반지", "한벌옷"};
    const int categories[] = {100, 104, 106, 107, 108, 110, 170, 103, 111, 105};
    kelvarn::Json items = kelvarn::Json::array();
    for (int i = 0; i < ITEMS; ++i) {
        const int kind = (i / GROUPS) % 10;
        items.push_back(
            kelvarn::Json{{"id", categories[kind] * 10000 + i % 10000},
                          {"name", "세트" + std::to_string(i % GROUPS) + " " + parts[kind] + " " + std::to_string(i)},
                          {"part", parts[kind]}});
    }
    std::ofstream(root / "data" / "coordi_catalog.json") << kelvarn::Json{{"items", items}}.dump();
    kelvarn::service_settings::ServiceSettings s;
    s.image_root_url = "http://127.0.0.1:9/static/maplestory/"; // nothing answers: no download is timed
    s.lookcode_aes_key_hex = "000102030405060708090a0b0c0d0e0f";
    s.lookcode_aes_iv_hex = "0f0e0d0c0b0a09080706050403020100";
    kelvarn::service_settings::override_for_tests(s);
    kelvarn::core::nexon_avatar::_reset();
    kelvarn::core::coordi_catalog::_reset();
    kelvarn::core::coordi_catalog::catalog();
    return root;
}

void BM_PickerRefresh(benchmark::State& state)
{
    bench::app();
    const std::filesystem::path root = install_catalog();
    auto picker_owner = std::make_unique<kelvarn::ui::coordi_picker::CoordiPicker>();
    auto& picker = *picker_owner;
    int k = 0;
    for (auto _ : state) {
        // Two finished names and a new fragment each time, so the suggestion rows are rebuilt.
        const QString text = QStringLiteral("세트1 모자 1, 세트2 상의 3002, 세트%1").arg(100 + (k++ % 2000));
        picker.query->setPlainText(text);
        QTextCursor cursor = picker.query->textCursor();
        cursor.movePosition(QTextCursor::End);
        picker.query->setTextCursor(cursor);
        const double start = bench::thread_ms();
        picker.refresh();
        state.SetIterationTime((bench::thread_ms() - start) / 1e3);
        if (picker.list->count() != 8)
            state.SkipWithError("expected 8 suggestions");
    }
    picker_owner.reset();
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
}
BENCHMARK(BM_PickerRefresh)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(300);

} // namespace
