/*
 * Checks the two exports of a checkpoint, the results CSV and the error list, down to their bytes.
 * Tests fill a Checkpoint through its methods or its data, then export with save(true), which
 * collects failures as warnings, or with a single writer, which throws them. They read the files
 * back from disk and compare them with text built from BOM and HEADER. A folder placed where a
 * file should go makes an export or a deletion fail on purpose.
 */
#include "kelvarn/core/equipment_engine/checkpoint.h"

#include <cstdlib>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kelvarn/base/atomic_file.h"
#include "kelvarn/base/errors.h"
#include "kelvarn/base/json.h"
#include "kelvarn/base/py.h"
#include "kelvarn/core/json_records.h"
#include "support/file_size_limit.h"
#include "support/host.h"

namespace {

namespace fs = std::filesystem;
namespace ee = kelvarn::core::equipment_engine;
using kelvarn::Json;

// The UTF-8 byte order mark, which has to come once, before the header.
const std::string BOM = "\xEF\xBB\xBF";
// The 51 columns in export order, ended by CRLF. The row tests below address fields by their
// position here, so moving or adding a column shifts their numbers.
const std::string HEADER =
    "닉네임,월드,레벨,직업,길드,랭킹,조회기준,장비출처,장비명,부위,업그레이드횟수,복구가능횟수,가위횟수,주문서작,"
    "익셉셔널횟수,익셉셔널옵션,소울명,소울옵션,소울증폭,소울공격력,소울마력,소울활성,소울잠재등급,소울잠재1,소울잠재2,"
    "소울잠재3,스타포스,추가옵션,잠재등급,잠재1,잠재2,잠재3,에디등급,에디1,에디2,에디3,추옵_STR,추옵_DEX,추옵_INT,"
    "추옵_LUK,추옵_MaxHP,추옵_MaxMP,추옵_공격력,추옵_마력,추옵_방어력,추옵_이동속도,추옵_점프력,추옵_보스데미지,"
    "추옵_데미지,추옵_올스탯,추옵_착용레벨감소\r\n";

Json config()
{
    Json cfg = Json::object();
    for (const char* key : {"date", "job_group", "job", "item_name", "item_name_mode", "starforce", "potential_grade",
                            "potential_order", "additional_grade", "additional_order", "flame_presence"})
        cfg[key] = "";
    for (const char* key : {"min_level", "max_level", "max_pages"})
        cfg[key] = 1;
    for (const char* key : {"world_types", "potential_conditions", "additional_conditions", "flame_conditions"})
        cfg[key] = Json::array();
    cfg["include_presets"] = false;
    cfg["character_realtime"] = false;
    return cfg;
}

// Reads in binary mode, so that line ends are compared as they were written.
std::string bytes_of(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Starts with one empty field, so n separators give n + 1 fields and empty ones are kept. It knows
// nothing of quotes and therefore suits the header but not a row with quoted commas.
std::vector<std::string> split(const std::string& line, char sep)
{
    std::vector<std::string> out(1);
    for (const char c : line) {
        if (c == sep)
            out.emplace_back();
        else
            out.back() += c;
    }
    return out;
}

class CheckpointExportsTest : public ::testing::Test
{
protected:
    void SetUp() override { root_ = kelvarn::testing::make_temp_dir("kelvarn-exports"); }
    void TearDown() override { fs::remove_all(root_); }

    ee::Checkpoint make(const fs::path& app_dir) const { return ee::Checkpoint(app_dir, config()); }
    // The stored record's export_warnings.
    static Json stored_warnings(const ee::Checkpoint& cp)
    {
        // Read from the file and not from cp.data, so a test sees that the warnings of an export
        // really reached the saved record.
        return kelvarn::json::loads_strict(bytes_of(cp.path))["export_warnings"];
    }
    static std::set<std::string> names_in(const fs::path& dir)
    {
        std::set<std::string> out;
        for (const auto& entry : fs::directory_iterator(dir))
            out.insert(entry.path().filename().string());
        return out;
    }

    fs::path root_;
};

TEST_F(CheckpointExportsTest, EmptyCheckpointGivesHeaderAndEmptyErrorList)
{
    ee::Checkpoint cp = make(root_);
    EXPECT_EQ(cp.save(true), Json::array());
    EXPECT_EQ(bytes_of(cp.results_csv), BOM + HEADER);
    // Without errors the text file is still written, with zero bytes, so its absence never stands
    // for "no errors".
    EXPECT_TRUE(fs::is_regular_file(cp.errors_txt));
    EXPECT_EQ(fs::file_size(cp.errors_txt), 0u);
    EXPECT_EQ(stored_warnings(cp), Json::array());
    // Drops the two characters of the CRLF before counting the columns.
    EXPECT_EQ(split(HEADER.substr(0, HEADER.size() - 2), ',').size(), 51u);
}

TEST_F(CheckpointExportsTest, RowsUseTheColumnOrderAndMinimalQuoting)
{
    ee::Checkpoint cp = make(root_);
    // Mixes values that need quoting with plain ones. The keys _ocid, 장비이미지 and 열외 are no columns
    // and must not reach the file; the null 스타포스 gives an empty field, just like a column the row
    // lacks.
    const Json row = {{"닉네임", "쉼표,이름"},     {"월드", "스카니아"},          {"레벨", 285},
                      {"직업", "say \"hi\""},      {"길드", "두 줄\n길드"},       {"랭킹", 12},
                      {"_ocid", "ocid-1"},         {"장비이미지", "http://icon"}, {"장비출처", "현재 장비"},
                      {"장비명", "제네시스 완드"}, {"스타포스", nullptr},         {"추옵_STR", "12"},
                      {"추옵_보스데미지", 1.5},    {"추옵_착용레벨감소", 0},      {"열외", "x"},
                      {"소울명", "cr\rlf"}};
    cp.data["results"] = {row};
    cp._write_results_csv();

    const std::string csv = bytes_of(cp.results_csv);
    ASSERT_EQ(csv.substr(0, BOM.size() + HEADER.size()), BOM + HEADER);
    const std::string line = csv.substr(BOM.size() + HEADER.size());
    // Columns not set here are expected to be empty. Quotes appear only around fields with a
    // comma, a quote or a line break, and an inner quote is doubled. A lone CR counts as a line
    // break, as fields[16] shows.
    std::vector<std::string> fields(51); // by column number - 1
    fields[0] = "\"쉼표,이름\"";
    fields[1] = "스카니아";
    fields[2] = "285";
    fields[3] = "\"say \"\"hi\"\"\"";
    fields[4] = "\"두 줄\n길드\"";
    fields[5] = "12";
    fields[7] = "현재 장비";
    fields[8] = "제네시스 완드";
    fields[16] = "\"cr\rlf\"";
    fields[36] = "12";
    fields[47] = "1.5";
    fields[50] = "0";
    std::string expected;
    for (std::size_t i = 0; i < fields.size(); ++i)
        expected += (i ? "," : "") + fields[i];
    EXPECT_EQ(line, expected + "\r\n");
    EXPECT_EQ(line.find("ocid-1"), std::string::npos);
    EXPECT_EQ(line.find("http://icon"), std::string::npos);
}

TEST_F(CheckpointExportsTest, ErrorLinesHoldNameTabMessage)
{
    ee::Checkpoint cp = make(root_);
    // The second entry has no name and the third is put into the data directly, also without one.
    // Both lines keep the tab, so the message stays in second place, and a tab inside a message is
    // written unchanged.
    cp.mark_completed({{"character_name", "A"}, {"world_name", "스카니아"}}, "error", "시간 초과");
    cp.mark_completed({{"world_name", "베라"}}, "error", "탭\t그대로");
    cp.data["errors"].push_back({{"message", "이름 없음"}});
    cp._write_errors();
    EXPECT_EQ(bytes_of(cp.errors_txt),
              kelvarn::atomic_file::platform_text("A\t시간 초과\n\t탭\t그대로\n\t이름 없음\n"));
}

TEST_F(CheckpointExportsTest, FailedExportIsReportedAndTheNextCleanOneClearsIt)
{
    ee::Checkpoint cp = make(root_);
    cp.mark_completed({{"character_name", "A"}}, "error", "boom");
    fs::create_directories(cp.results_csv); // a folder where the CSV should go

    const Json warnings = cp.save(true);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0]["file"], "결과 CSV");
    const std::string message = warnings[0]["message"];
    EXPECT_NE(message.find(cp.results_csv.filename().string()), std::string::npos);
    // The cause as the shared mapping names it, then the file: no OSError text with its path.
    EXPECT_TRUE(message.ends_with(" ('" + cp.results_csv.string() + "')")) << message;
    EXPECT_EQ(message.find(": '"), std::string::npos) << message;
    EXPECT_EQ(stored_warnings(cp), warnings);
    EXPECT_EQ(cp.data["export_warnings"], warnings);
    // The failed CSV does not keep the error list from being written.
    EXPECT_EQ(bytes_of(cp.errors_txt), kelvarn::atomic_file::platform_text("A\tboom\n"));
    EXPECT_TRUE(fs::is_directory(cp.results_csv));

    // With the folder gone the next export succeeds, which has to empty the stored warnings as
    // well.
    fs::remove(cp.results_csv);
    EXPECT_EQ(cp.save(true), Json::array());
    EXPECT_EQ(stored_warnings(cp), Json::array());
    EXPECT_EQ(bytes_of(cp.results_csv), BOM + HEADER);

    // A save without exports keeps the last export's warnings.
    cp.data["export_warnings"] = warnings;
    // The returned list tells about this save alone and is empty, while the stored record still
    // holds the warnings put back above.
    EXPECT_EQ(cp.save(), Json::array());
    EXPECT_EQ(stored_warnings(cp), warnings);
}

// A message past 400 characters needs a path past Windows' 260 characters, and no Windows file name
// holds a line break: Linux only.
#ifndef _WIN32
TEST_F(CheckpointExportsTest, WarningMessageIsItsFirstLineCutTo400)
{
    // A length of 0 means that no length is checked; the message must then end with the first line
    // of the path.
    struct Case
    {
        const char* name;
        fs::path app_dir;
        std::size_t length;
    };
    // Three names of 150 characters make a path of more than 450, past the limit of 400 by itself,
    // while each name stays within the 255 bytes that Linux file systems commonly allow.
    fs::path deep = root_;
    for (int i = 0; i < 3; ++i)
        deep /= std::string(150, 'd');
    const std::vector<Case> cases = {
        {"long path", deep, 400},
        {"line break in path", root_ / "첫 줄\n둘째 줄", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ee::Checkpoint cp = make(c.app_dir);
        fs::create_directories(cp.errors_txt);
        const Json warnings = cp.save(true);
        ASSERT_EQ(warnings.size(), 1u);
        EXPECT_EQ(warnings[0]["file"], "오류 기록 TXT");
        const std::string message = warnings[0]["message"];
        EXPECT_EQ(message.find_first_of("\r\n"), std::string::npos);
        if (c.length)
            EXPECT_EQ(kelvarn::py::cp_len(message), c.length);
        else
            EXPECT_TRUE(message.ends_with("첫 줄")) << message;
    }
}
#endif

TEST_F(CheckpointExportsTest, RowsSavedApartAreExportedInTheirOrder)
{
    ee::Checkpoint cp = make(root_);
    const auto row_of = [](const std::string& name) { return Json{{"닉네임", name}, {"월드", "스카니아"}}; };
    // Rows are added before, between and after the requested saves, the last without a request of
    // its own. The export must bring them together in the order they were added, with none lost or
    // repeated.
    cp.add_result(row_of("첫째"));
    cp.request_save();
    cp.add_result(row_of("둘째"));
    cp.add_result(row_of("셋째"));
    cp.request_save();
    cp.add_result(row_of("넷째"));
    EXPECT_TRUE(cp.save(true).empty());

    const std::string csv = bytes_of(cp.results_csv);
    std::string want = BOM + HEADER;
    // A row has 50 commas for 51 columns. One stands before the world, so 49 follow it.
    for (const char* name : {"첫째", "둘째", "셋째", "넷째"})
        want += std::string(name) + ",스카니아" + std::string(49, ',') + "\r\n";
    EXPECT_EQ(csv, want);
}

TEST_F(CheckpointExportsTest, FailedWriteKeepsThePreviousCompleteFile)
{
    if (!kelvarn::testing::FileSizeLimit::supported)
        GTEST_SKIP() << kelvarn::testing::kNoFileSizeLimit;
    ee::Checkpoint cp = make(root_);
    cp._write_results_csv();
    const std::string before = bytes_of(cp.results_csv);
    // The filler alone makes 50 × 100 = 5000 bytes, well past the limit of 2048 set below.
    for (int i = 0; i < 50; ++i)
        cp.add_result({{"닉네임", "캐릭터" + std::to_string(i)}, {"장비명", std::string(100, 'x')}});

    // Writes beyond a small file-size limit fail part-way, as a full disk would.
    {
        // The limit is confined to this block, so it no longer applies when the files are checked.
        const kelvarn::testing::FileSizeLimit limit(2048);
        ASSERT_TRUE(limit.applied());
        EXPECT_THROW(cp._write_results_csv(), kelvarn::FileError);
    }

    EXPECT_EQ(bytes_of(cp.results_csv), before);
    // The checkpoint was never saved, so the CSV is the only name expected; a temporary file left
    // by the failed write would show up here.
    EXPECT_EQ(names_in(cp.dir), std::set<std::string>{cp.results_csv.filename().string()});
}

TEST_F(CheckpointExportsTest, WritersCreateTheFolder)
{
    // Each writer gets a path that does not exist yet and must create it without help from an
    // earlier save.
    ee::Checkpoint cp = make(root_ / "a" / "b");
    cp._write_errors();
    EXPECT_TRUE(fs::is_regular_file(cp.errors_txt));
    ee::Checkpoint other = make(root_ / "c");
    other._write_results_csv();
    EXPECT_TRUE(fs::is_regular_file(other.results_csv));
}

TEST_F(CheckpointExportsTest, DiscardListsDeletedPathsRecordFirst)
{
    ee::Checkpoint cp = make(root_);
    EXPECT_EQ(cp.discard_files(), std::vector<std::string>{});

    cp.save();
    // The list must name what was really deleted, so the missing .bak must not appear in it.
    fs::remove(cp.path.string() + ".bak");
    cp._write_results_csv();
    EXPECT_EQ(cp.discard_files(), (std::vector<std::string>{cp.path.string(), cp.results_csv.string()}));
    EXPECT_TRUE(names_in(cp.dir).empty());

    cp.save();
    // The change between the two saves gives the record an earlier state, which the second save
    // keeps as .bak2.
    cp.data["phase"] = "done";
    cp.save(true); // record, .bak, .bak2 (the earlier record), CSV and TXT
    fs::create_directories(cp.results_csv.string() + ".blocked");
    fs::remove(cp.errors_txt);
    // A folder in place of the error list cannot be deleted as a file. It must stay on disk and
    // out of the list, without keeping the other files from being deleted.
    fs::create_directories(cp.errors_txt); // cannot be unlinked
    const auto [mirror, previous] = kelvarn::core::json_records::backup_paths(cp.path);
    EXPECT_EQ(cp.discard_files(), (std::vector<std::string>{cp.path.string(), mirror.string(), previous.string(),
                                                            cp.results_csv.string()}));
    EXPECT_TRUE(fs::is_directory(cp.errors_txt));
}

} // namespace
