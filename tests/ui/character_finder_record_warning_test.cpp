// The finder page on a full disk: a search whose records cannot be stored says so on the status line
// while it runs and in its ending, which tells how to keep the results; a record stored again ends
// the warning. A CSV that cannot be saved names the cause and leaves no earlier success standing.

#include "kelvarn/ui/character_finder_module/character_finder_module.h"

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSpinBox>

#include <gtest/gtest.h>

#include "character_finder_search_support.h"
#include "kelvarn/paths.h"
#include "kelvarn/ui/character_finder_module/search/detailed_checkpoint.h"
#include "kelvarn/ui/equipment_module/equipment_module.h"
#include "support/small_disk.h"

namespace kelvarn::testing {
namespace {

using cfm::DetailedCharacterFinderModule;
using ui::dialog_theme::DialogKind;

const QString kDiskFull = QStringLiteral("디스크 공간이 부족합니다.");

std::vector<std::string> thirty_names()
{
    std::vector<std::string> names;
    for (int i = 0; i < 30; ++i)
        names.push_back("캐릭터" + std::to_string(i));
    return names;
}

class FinderRecordWarning : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!disk.mounted())
            GTEST_SKIP() << disk.skip_reason();
        // The user-data folder, where the records go, is the small disk.
        std::error_code ignored;
        fs::remove_all(paths::USER_DATA_DIR(), ignored);
        fs::create_directory_symlink(disk.path(), paths::USER_DATA_DIR());
        env.rank(thirty_names());
        page = std::make_unique<DetailedCharacterFinderModule>();
        page->set_evaluate_factory(stub.factory());
        page->guild->setText("길드A");
        page->lv_min->setValue(280);
        page->lv_max->setValue(290);
    }
    void TearDown() override
    {
        stub.hold = false;
        if (page)
            wait_released(*page);
        page.reset();
    }

    fs::path checkpoint() const { return paths::USER_DATA_DIR() / cfm::DETAILED_CHECKPOINT_FILE; }
    fs::path last_search() const { return page->saved_search_path().parent_path() / "last_detailed_search.json"; }
    QString status() const { return page->status_label->text(); }

    SmallDisk disk{4 << 20};
    FinderSearchEnv env;
    StubEvaluation stub;
    std::unique_ptr<DetailedCharacterFinderModule> page;
};

TEST_F(FinderRecordWarning, SearchWhoseRecordsCannotBeStoredSaysSoWhileRunningAndAtItsEnd)
{
    disk.fill_to(0);
    stub.hold = true;
    page->start_search();
    // The last-search record fails at once, on this thread.
    EXPECT_EQ(status(), "검색 준비 중... · 검색 기록 저장 실패: " + kDiskFull);

    stub.hold = false;
    ASSERT_TRUE(wait_released(*page));
    EXPECT_EQ(page->results.size(), 30u);
    EXPECT_EQ(status(), "검색 종료 · 최종 30명 · 결과가 저장되지 않았습니다: " + kDiskFull +
                            " 프로그램을 닫기 전에 ↓ 전체 CSV로 저장하세요.");
    EXPECT_EQ(page->live->value->text(), "완료 · 기록 미저장");
    // The log's last line says so too, and no time is left to wait for.
    EXPECT_EQ(page->log_box->toPlainText().split(QLatin1Char('\n')).back(),
              "기록 미저장 · 결과가 저장되지 않았습니다: " + kDiskFull +
                  " 프로그램을 닫기 전에 ↓ 전체 CSV로 저장하세요.");
    EXPECT_TRUE(page->live->sub->text().startsWith("경과 ")) << page->live->sub->text().toStdString();
    EXPECT_FALSE(page->live->sub->text().contains("남은"));
    EXPECT_FALSE(page->ensure_results().metric_progress->sub->text().contains("남은"));
    EXPECT_FALSE(fs::exists(checkpoint()));
    EXPECT_FALSE(fs::exists(last_search()));
}

TEST_F(FinderRecordWarning, WarningEndsOnceTheRecordsAreStoredAfterAll)
{
    disk.fill_to(0);
    stub.hold = true;
    page->start_search();
    ASSERT_TRUE(status().contains("검색 기록 저장 실패"));

    disk.unfill();
    stub.hold = false;
    ASSERT_TRUE(wait_released(*page));
    EXPECT_EQ(status(), "검색 완료 · 최종 30명");
    EXPECT_EQ(page->live->value->text(), "완료");
    EXPECT_TRUE(fs::exists(checkpoint()));
    EXPECT_TRUE(fs::exists(last_search())); // written again at the end
}

TEST_F(FinderRecordWarning, CsvThatCannotBeSavedNamesTheCauseAndReplacesAnEarlierSuccess)
{
    for (const std::string& name : thirty_names())
        page->on_result(Json{{"닉네임", name}, {"월드", "스카니아"}, {"레벨", 285}});
    const fs::path file = disk.path() / "results.csv";
    const QString path = QString::fromStdString(file.string());
    env.dialogs.answer({true, std::nullopt, path, {}});
    page->export_csv();
    ASSERT_EQ(status(), "CSV 저장이 완료되었습니다.");
    std::ifstream in(file, std::ios::binary);
    const std::string saved((std::istreambuf_iterator<char>(in)), {});

    disk.fill_to(0);
    env.dialogs.clear();
    env.dialogs.answer({true, std::nullopt, path, {}});
    page->export_csv();

    ASSERT_EQ(env.dialogs.records().size(), 2u);
    EXPECT_EQ(env.dialogs.records()[1].kind, DialogKind::Notice);
    EXPECT_EQ(env.dialogs.records()[1].text, "저장하지 못했습니다.\n" + kDiskFull);
    EXPECT_EQ(status(), "CSV 저장 실패 · " + kDiskFull);
    std::ifstream again(file, std::ios::binary);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(again)), {}), saved);
}

} // namespace
} // namespace kelvarn::testing
