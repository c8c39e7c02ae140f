// The CSV exports byte for byte: the union results, the finder's and the equipment page's results, the
// checkpoint's results file and the statistics, each fed texts that meet every quoting rule (the
// outfit results are in coordi_module_test).
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include <QBuffer>

#include <gtest/gtest.h>

#include "kelvarn/base/json.h"
#include "kelvarn/base/py.h"
#include "kelvarn/core/equipment_engine/checkpoint.h"
#include "kelvarn/core/profile_display/profile_display.h"
#include "kelvarn/ui/equipment_stats_ui/equipment_stats_ui.h"
#include "kelvarn/ui/union_ui/union_ui.h"
#include "support/csv_golden.h"
#include "support/host.h"
#include "support/qt_app.h"

namespace {

namespace fs = std::filesystem;
namespace ee = kelvarn::core::equipment_engine;
namespace esu = kelvarn::ui::equipment_stats_ui;
using kelvarn::Json;
using kelvarn::testing::csv_golden::expect_golden;
using kelvarn::testing::csv_golden::TEXTS;

// TEXTS[i], going round.
const std::string& text(std::size_t i)
{
    // Wraps by remainder, so callers can add an offset to the index without a bounds check. TEXTS
    // must not be empty.
    return TEXTS[i % TEXTS.size()];
}

TEST(CsvExports, UnionResults)
{
    Json results = Json::array();
    // Each column takes the texts at its own offset. Over a full round every text therefore passes
    // through every text column, with different neighbours in each row.
    for (std::size_t i = 0; i < TEXTS.size(); ++i)
        results.push_back({{"score", i},
                           {"total", text(i + 1)},
                           {"candidate",
                            {{"name", text(i)},
                             {"world", text(i + 2)},
                             {"class", text(i + 3)},
                             {"level", 200 + i},
                             {"ranking", text(i + 4)}}},
                           {"detail", Json::array({text(i + 5), text(i + 6)})}});
    results.push_back({{"candidate", Json::object()}}); // every field absent
    // Here the total is a number instead of a text, the detail list is empty, and the candidate
    // has only a name.
    results.push_back({{"score", 1}, {"total", 2}, {"candidate", {{"name", "빈 상세"}}}, {"detail", Json::array()}});
    expect_golden(kelvarn::ui::union_ui::union_results_csv(results), "union_results.csv");
}

TEST(CsvExports, ProfileResults)
{
    namespace pd = kelvarn::core::profile_display;
    pd::ResultRows rows;
    // One key per row is itself taken from the texts, so column names meet the quoting rules as
    // well as cells. An empty text is replaced, as it would make an empty key. The level is null
    // in every third row: rows 0 to 3 give null, 251, 252, null.
    for (std::size_t i = 0; i < TEXTS.size(); ++i) {
        auto row = std::make_shared<Json>(Json::object());
        (*row)["닉네임"] = text(i);
        (*row)["_ocid"] = "hidden";
        (*row)[text(i + 1).empty() ? std::string("빈 이름") : text(i + 1)] = text(i + 2); // header fields too
        (*row)["레벨"] = i % 3 == 0 ? Json(nullptr) : Json(250 + i);
        rows.push_back(row);
    }
    // A null pointer and a row that is an array, not an object: the export has to get through
    // both.
    rows.push_back(nullptr);
    rows.push_back(std::make_shared<Json>(Json::array()));
    // The formatter adds a suffix to what it is given, so the output shows which cells went
    // through it.
    const std::string bytes =
        pd::results_csv(rows, [](const Json& value) { return kelvarn::py::str(value) + " · 글"; });
    expect_golden(bytes, "profile_results.csv");
}

TEST(CsvExports, CheckpointResults)
{
    const fs::path root = kelvarn::testing::make_temp_dir("kelvarn-csv-golden");
    {
        // Fills the config with blank values of each type: empty strings, ones, empty arrays and
        // false.
        Json config = Json::object();
        for (const char* key :
             {"date", "job_group", "job", "item_name", "item_name_mode", "starforce", "potential_grade",
              "potential_order", "additional_grade", "additional_order", "flame_presence"})
            config[key] = "";
        for (const char* key : {"min_level", "max_level", "max_pages"})
            config[key] = 1;
        for (const char* key : {"world_types", "potential_conditions", "additional_conditions", "flame_conditions"})
            config[key] = Json::array();
        config["include_presets"] = false;
        config["character_realtime"] = false;
        ee::Checkpoint cp(root, config);
        Json results = Json::array();
        // Besides the texts, the rows carry a null guild at odd indexes, a fraction, a zero and a
        // boolean, so the output also fixes how values that are not strings are written.
        for (std::size_t i = 0; i < TEXTS.size(); ++i)
            results.push_back({{"닉네임", text(i)},
                               {"월드", text(i + 1)},
                               {"레벨", 260 + i},
                               {"직업", text(i + 2)},
                               {"길드", i % 2 ? Json(nullptr) : Json(text(i + 3))},
                               {"_ocid", "ocid"},
                               {"잠재1", text(i + 4)},
                               {"추옵_보스데미지", 1.5},
                               {"추옵_착용레벨감소", 0},
                               {"스타포스", i % 2 == 0}});
        // The rows are put straight into the checkpoint's data, so no search has to run. This must
        // come before the write, which takes no rows as an argument.
        cp.data["results"] = results;
        cp._write_results_csv();
        // Binary mode keeps line endings as they are on disk; text mode on Windows would turn CRLF
        // into LF and hide a difference.
        std::ifstream in(cp.results_csv, std::ios::binary);
        const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        expect_golden(bytes, "checkpoint_results.csv");
    }
    // The inner scope has closed the stream and destroyed the checkpoint by now. Windows refuses
    // to delete a file that is still open.
    fs::remove_all(root);
}

TEST(CsvExports, Statistics)
{
    // Qt needs the application object before any widget is constructed.
    kelvarn::testing::ensure_qt_app();
    // A group name with a comma and class names with quotes or a comma bring the quoting rules
    // into the labels too.
    esu::EquipmentStatsWidget view({{"전사, 기사", {"히어로", "say \"hi\""}}, {"마법사", {"아크메이지(불,독)"}}});
    view.set_scope(Json{{"date", "2025-01-31"}, {"min_level", 260}, {"max_level", 261}});
    view.set_state(QString::fromStdString("완료 · " + text(1) + text(3)));
    // Levels alternate between 260 and 261, the two ends of the scope set above. The class cycles
    // through the two listed ones and then a text: rows 0, 1 and 2 take the quoted name, the mage
    // and text(6).
    for (std::size_t i = 0; i < TEXTS.size(); ++i) {
        const std::string world = text(i).empty() ? std::string("빈 월드") : text(i);
        view.add_result(Json{{"닉네임", "n" + std::to_string(i)},
                             {"월드", world},
                             {"레벨", 260 + int(i % 2)},
                             {"직업", i % 3 == 0   ? "say \"hi\""
                                      : i % 3 == 1 ? "아크메이지(불,독)"
                                                   : text(i + 4)}});
    }
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    // The writer gets the widget's own members, so the export is checked against what the calls
    // above left in the view.
    esu::write_statistics_csv(buffer, view.model, view.state, view.scope, view.scope_world, view.bounds);
    expect_golden(buffer.data().toStdString(), "statistics.csv");
}

} // namespace
