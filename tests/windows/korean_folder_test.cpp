// An install folder whose path has Korean names (a Hangul user name is common on Korean Windows): the
// folders, the records, the response cache and the exports land where the names say, readable back.
#include <windows.h>

#include <filesystem>
#include <string>
#include <vector>

#include <QFont>
#include <QString>
#include <QStringList>
#include <QTableWidget>

#include <gtest/gtest.h>

#include "kelvarn/base/atomic_file.h"
#include "kelvarn/base/json.h"
#include "kelvarn/base/json_equal.h"
#include "kelvarn/core/api_cache.h"
#include "kelvarn/core/equipment_engine/file_cache.h"
#include "kelvarn/core/json_records.h"
#include "kelvarn/export/table_report.h"
#include "kelvarn/paths.h"
#include "support/qt_app.h"

namespace fs = std::filesystem;
namespace paths = kelvarn::paths;
using kelvarn::Json;

namespace {

// Gives each test an install folder of its own below Korean folder names and points the program's
// paths at it. Only the root is created here; a test that needs the folders inside it calls
// ensure_runtime_dirs first.
class KoreanFolder : public ::testing::Test
{
protected:
    void SetUp() override
    {
        wchar_t temp[MAX_PATH + 1];
        // A fatal failure in SetUp makes gtest skip the test body, so no test runs without a valid
        // root.
        ASSERT_GT(GetTempPathW(MAX_PATH + 1, temp), 0u);
        const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        // The test's name is the level above the root, which keeps the tests apart and lets
        // TearDown remove one test's files through parent_path.
        root_ = fs::path(temp) / L"사용자 김철수" / L"바탕 화면" / fs::path(name) / L"켈반";
        std::error_code ignored;
        // Clears what an interrupted run may have left. Errors are ignored here, while
        // create_directories below throws if the folder cannot be made.
        fs::remove_all(root_, ignored);
        fs::create_directories(root_);
        // Has to come before the test asks for any folder, as the expected locations are all built
        // from root_.
        paths::override_root(root_);
    }
    void TearDown() override
    {
        std::error_code ignored;
        // The error_code overload does not throw, so a file that Windows still holds open does not
        // fail a finished test.
        fs::remove_all(root_.parent_path(), ignored);
    }
    fs::path root_;
};

// The Windows these tests run in is a Korean one, as a player's: code page 949 for the ANSI and the OEM
// calls, the Korean user locale, and a window's own text in a font that draws Hangul itself.
TEST(KoreanWindows, CodePageLocaleAndTextFontAreKorean)
{
    EXPECT_EQ(GetACP(), 949u);
    EXPECT_EQ(GetOEMCP(), 949u);
    wchar_t locale[LOCALE_NAME_MAX_LENGTH] = {};
    ASSERT_GT(GetUserDefaultLocaleName(locale, LOCALE_NAME_MAX_LENGTH), 0);
    EXPECT_EQ(std::wstring(locale), L"ko-KR");
    NONCLIENTMETRICSW metrics{};
    // Windows reads the structure's version from cbSize, so it must be set before the call.
    metrics.cbSize = sizeof metrics;
    ASSERT_TRUE(SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0));
    EXPECT_EQ(metrics.lfMessageFont.lfCharSet, HANGUL_CHARSET);
    HDC screen = GetDC(nullptr);
    HFONT font = CreateFontIndirectW(&metrics.lfMessageFont);
    ASSERT_NE(font, nullptr);
    // The old object is kept because a font must be selected out of the device context before it
    // is deleted.
    const HGDIOBJ before = SelectObject(screen, font);
    wchar_t face[LF_FACESIZE] = {};
    GetTextFaceW(screen, LF_FACESIZE, face);
    WORD glyphs[4] = {};
    // The flag makes a character without a glyph come back as 0xFFFF instead of the font's default
    // glyph.
    const DWORD found = GetGlyphIndicesW(screen, L"한글 가", 4, glyphs, GGI_MARK_NONEXISTING_GLYPHS);
    SelectObject(screen, before);
    DeleteObject(font);
    ReleaseDC(nullptr, screen);
    // Checked only after the font and the screen context are given back, since ASSERT_EQ leaves
    // the test at once.
    ASSERT_EQ(found, 4u);
    // Index 2 is the space in the four characters and says nothing about Hangul, so it is left
    // out.
    for (const WORD glyph : {glyphs[0], glyphs[1], glyphs[3]})
        EXPECT_NE(glyph, 0xFFFF) << "the window text's font " << QString::fromWCharArray(face).toStdString()
                                 << " has no Hangul";
}

TEST_F(KoreanFolder, RuntimeFoldersAreMadeUnderTheRealNames)
{
    paths::ensure_runtime_dirs();
    for (const wchar_t* folder : {L"runtime", L"user_data", L"runtime\\api_cache", L"runtime\\checkpoints",
                                  L"runtime\\logs"})
        EXPECT_TRUE(fs::is_directory(root_ / folder)) << fs::path(folder).string();
    EXPECT_EQ(paths::USER_DATA_DIR(), root_ / "user_data");
}

TEST_F(KoreanFolder, FilesAndRecordsRoundTripUnderKoreanNames)
{
    paths::ensure_runtime_dirs();
    const fs::path file = paths::USER_DATA_DIR() / L"저장된 조건.json";
    kelvarn::atomic_file::write_bytes(file, "{\"이름\": \"값\"}");
    // The path is spelled out from root_ again, so a name garbled on writing shows even if reading
    // garbles it the same way.
    EXPECT_TRUE(fs::exists(root_ / L"user_data" / L"저장된 조건.json"));
    EXPECT_EQ(kelvarn::atomic_file::read_bytes(file), "{\"이름\": \"값\"}");
    // The new content is shorter than the old, so the comparison would also catch a leftover tail.
    kelvarn::atomic_file::write_bytes(file, "second");
    EXPECT_EQ(kelvarn::atomic_file::read_bytes(file), "second");

    const fs::path record = paths::CHECKPOINT_DIR() / L"검색 기록.json";
    const Json first = Json::parse(R"({"kind": "첫 번째", "count": 1})");
    const Json second = Json::parse(R"({"kind": "두 번째", "count": 2})");
    EXPECT_TRUE(kelvarn::core::json_records::write_record(record, first).empty());
    // The same path is written twice: the read below must give the second record, and from the
    // main file rather than a backup, and a .bak must stand beside it.
    EXPECT_TRUE(kelvarn::core::json_records::write_record(record, second).empty());
    const auto [read, from] = kelvarn::core::json_records::read_record(record);
    EXPECT_TRUE(kelvarn::json::python_equal(read, second)) << read.dump();
    EXPECT_EQ(from, record);
    const auto [bak, bak2] = kelvarn::core::json_records::backup_paths(record);
    EXPECT_TRUE(fs::exists(bak)) << bak.string();
    EXPECT_EQ(bak.filename(), fs::path(L"검색 기록.json.bak"));

    // Nothing was written under a garbled name beside them.
    for (const auto& entry : fs::directory_iterator(paths::CHECKPOINT_DIR()))
        EXPECT_TRUE(entry.path().filename().wstring().starts_with(L"검색 기록.json"))
            << entry.path().filename().string();
}

TEST_F(KoreanFolder, ResponseCacheStoresAndReadsItsAnswers)
{
    paths::ensure_runtime_dirs();
    auto& cache = kelvarn::core::api_cache::get_api_cache(paths::API_CACHE_DIR());
    const Json answer = Json::parse(R"({"character_name": "홍길동", "level": 280})");
    ASSERT_TRUE(cache.put_sync("key-1", "https://example.invalid/character/basic", answer));
    const auto got = cache.get("key-1", "https://example.invalid/character/basic");
    // Fatal, because got is dereferenced next and a miss holds no answer to compare.
    ASSERT_NE(got, kelvarn::core::api_cache::CACHE_MISS);
    EXPECT_TRUE(kelvarn::json::python_equal(*got, answer)) << got->dump();
    // Storing and reading would agree even in a database opened under a wrong name; only this
    // check ties it to the real folder.
    EXPECT_TRUE(fs::exists(root_ / L"runtime" / L"api_cache" / L"api_cache.sqlite3"));

    const fs::path answer_file = paths::API_CACHE_DIR() / L"답변.json";
    EXPECT_TRUE(kelvarn::core::equipment_engine::_write_cache_file(answer_file, answer));
    EXPECT_TRUE(fs::exists(answer_file));
}

TEST_F(KoreanFolder, TableReportsExportToKoreanFileNames)
{
    // Qt widgets and fonts need the application object, so it must exist before the table is
    // built.
    kelvarn::testing::ensure_qt_app();
    QTableWidget table(2, 2);
    table.setHorizontalHeaderLabels({QStringLiteral("닉네임"), QStringLiteral("레벨")});
    // The table takes ownership of its items. Row 1 gets none, so the snapshot also meets cells
    // without an item.
    table.setItem(0, 0, new QTableWidgetItem(QStringLiteral("홍길동")));
    table.setItem(0, 1, new QTableWidgetItem(QStringLiteral("280")));
    std::vector<kelvarn::export_::table_report::TableSnapshot> tables{
        kelvarn::export_::table_report::snapshot_table(&table, QStringLiteral("결과"))};
    const QFont font(QStringLiteral("Malgun Gothic"), 10);
    const fs::path png = root_ / L"검색 결과 보고서.png";
    const fs::path pdf = root_ / L"검색 결과 보고서.pdf";
    // The wide path goes into QString directly, so the Hangul does not pass through the ANSI code
    // page.
    kelvarn::export_::table_report::save_png(QString::fromStdWString(png.wstring()), QStringLiteral("보고서"), {}, tables, font);
    kelvarn::export_::table_report::save_pdf(QString::fromStdWString(pdf.wstring()), QStringLiteral("보고서"), {}, tables, font);
    ASSERT_TRUE(fs::exists(png));
    ASSERT_TRUE(fs::exists(pdf));
    // A PNG file starts with one non-ASCII byte before the letters, hence offset 1; a PDF starts
    // with its marker at offset 0. This shows that real files of each kind were written, not just
    // names.
    EXPECT_EQ(kelvarn::atomic_file::read_bytes(png).substr(1, 3), "PNG");
    EXPECT_EQ(kelvarn::atomic_file::read_bytes(pdf).substr(0, 5), "%PDF-");
}

} // namespace
