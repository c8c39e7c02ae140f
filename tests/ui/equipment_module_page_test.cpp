/*
 * Drives the whole equipment search page through its public members and checks what a user would
 * see: start state, page switching, form rules, reset, cache cleanup, layout and stored settings.
 * Each test gets a fresh environment from the fixture, and files the page reads at construction
 * are written before it is built. Work that happens later, such as timers, layouts and the cleanup
 * thread, is reached by running the event loop in wait_until or settle. Hooks and connections that
 * capture test locals are removed again before the test ends.
 */
#include "kelvarn/ui/equipment_module/equipment_module.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include "home_module_env.h"
#include "kelvarn/base/clock.h"
#include "kelvarn/base/errors.h"
#include "kelvarn/core/equipment_engine/equipment_catalog.h"
#include "kelvarn/dev_config.h"
#include "kelvarn/paths.h"
#include "kelvarn/ui/character_finder_module/character_finder_module.h"
#include "kelvarn/ui/dialog_theme/dialog_seam.h"
#include "kelvarn/ui/town/town.h"
#include "support/host.h"

namespace {

namespace fs = std::filesystem;
namespace clock = kelvarn::clock;
namespace dt = kelvarn::ui::dialog_theme;
using kelvarn::Json;
using kelvarn::ui::equipment_module::EquipmentModule;
using kelvarn::ui::equipment_module::OptionRow;

// Gives the UTC instant for a Korean wall-clock time: 2026-09-16 01:59 in Korea is 2026-09-15
// 16:59 UTC.
clock::UtcTime kst(int year, unsigned month, unsigned day, int hour, int minute)
{
    using namespace std::chrono;
    return clock::UtcTime{sys_days{std::chrono::year{year} / month / day} + hours{hour} + minutes{minute} -
                          clock::KST_OFFSET};
}

QStringList items(QComboBox* box)
{
    QStringList out;
    for (int i = 0; i < box->count(); ++i)
        out << box->itemText(i);
    return out;
}

// Runs the event loop until `done` holds or `ms` pass; true when it held.
bool wait_until(const std::function<bool()>& done, int ms = 30000)
{
    QElapsedTimer timer;
    timer.start();
    // The condition is tested before the clock, so one that already holds succeeds at once, and
    // one that comes true during the last round still counts.
    while (!done()) {
        if (timer.elapsed() > ms)
            return false;
        // Page timers and queued calls fire only while events are processed here. The short sleep
        // after it leaves the processor to worker threads instead of spinning.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return true;
}

// Lets a shown page's layouts settle: every posted event, in passes, however slowly the machine runs.
void settle()
{
    // One pass may not be enough, because handling a layout event can post further ones for child
    // widgets.
    for (int pass = 0; pass < 5; ++pass)
        QCoreApplication::processEvents();
}

// A per-URL cache file whose modification time lies `days` before now.
fs::path old_cache_file(const fs::path& dir, const std::string& name, double days)
{
    fs::create_directories(dir);
    const fs::path file = dir / name;
    // The temporary stream is closed at the end of this statement. That has to come before the
    // time is set, or the final write would move the modification time back to now.
    std::ofstream(file) << R"({"saved_at": 0, "data": {}})";
    // Days become seconds and then the file clock's own tick, so fractions work too: 30 days are
    // 2,592,000 seconds.
    const auto age =
        std::chrono::duration_cast<fs::file_time_type::duration>(std::chrono::duration<double>(days * 86400));
    fs::last_write_time(file, fs::file_time_type::clock::now() - age);
    return file;
}

class EquipmentPage : public ::testing::Test
{
protected:
    // Call this before building the page, which loads the catalog during construction. The
    // temporary stream has closed the file by the time the method returns.
    void write_catalog(const std::string& text)
    {
        fs::create_directories(kelvarn::paths::DATA_DIR());
        std::ofstream(kelvarn::paths::DATA_DIR() / "equipment_catalog.json") << text;
    }

    // Constructed before each test body and destroyed after it, so a page declared in the body is
    // gone before its environment is.
    kelvarn::testing::home_env::Fixture env;
};

TEST_F(EquipmentPage, NewPageShowsTheSearchPageWithAnEmptyDetailPageAndAnArmedCleanup)
{
    const fs::path cache = kelvarn::paths::RUNTIME_DIR() / "api_cache";
    // Old enough to be purged. It is there to prove that construction alone removes nothing.
    const fs::path expired = old_cache_file(cache, "expired.json", 30);
    EquipmentModule page;

    EXPECT_EQ(page.page_index(), 0);
    EXPECT_EQ(page.status_label->text(), "검색을 시작할 수 있습니다.");
    EXPECT_EQ(page.footer_meta->text(), "데이터 출처: NEXON Open API");
    EXPECT_TRUE(page.results.empty());
    EXPECT_EQ(page.search_thread, nullptr);
    EXPECT_EQ(page.detail_finder, nullptr);
    EXPECT_EQ(page.app_dir(), kelvarn::paths::RUNTIME_DIR());
    QWidget* detail = page.page(QStringLiteral("detail"));
    ASSERT_NE(detail, nullptr);
    // The detail page starts as a bare widget; its content is made the first time it is shown.
    EXPECT_EQ(detail->layout(), nullptr);
    EXPECT_TRUE(detail->children().isEmpty());

    ASSERT_EQ(page.stack->count(), 6);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(page.pages[std::size_t(i)].first, EquipmentModule::NAV_KEYS[std::size_t(i)]);
        EXPECT_EQ(page.stack->widget(i)->objectName(), "eqPage");
    }
    EXPECT_EQ(EquipmentModule::NAV_LABELS[5], "?  도움말");

    // Cleanup waits 1.5 seconds and then runs once, while the elapsed-time timer ticks every
    // second from the start.
    EXPECT_TRUE(page._cache_cleanup_timer->isSingleShot());
    EXPECT_EQ(page._cache_cleanup_timer->interval(), 1500);
    EXPECT_TRUE(page._cache_cleanup_timer->isActive());
    EXPECT_TRUE(page.elapsed_timer->isActive());
    EXPECT_EQ(page.elapsed_timer->interval(), 1000);
    QCoreApplication::processEvents();
    EXPECT_TRUE(fs::exists(expired)); // nothing purged before the timer fires
}

TEST_F(EquipmentPage, ShowPageSwitchesByKeyAndRefusesAnUnknownOne)
{
    EquipmentModule page;
    const QString keys[] = {"results", "logs", "settings", "help", "search"};
    const int indexes[] = {2, 3, 4, 5, 0};
    for (int i = 0; i < 5; ++i) {
        page.show_page(keys[i]);
        EXPECT_EQ(page.page_index(), indexes[i]) << keys[i].toStdString();
    }
    // Moves to a page other than the first, so the check after the exception shows that a refused
    // key leaves the current page alone instead of falling back to index 0.
    page.show_page("help");
    EXPECT_THROW(page.show_page("nowhere"), kelvarn::InputError);
    EXPECT_EQ(page.page_index(), 5);
    // The keys used here all avoid the detail page, so its finder must still not exist.
    EXPECT_EQ(page.detail_finder, nullptr);
}

TEST_F(EquipmentPage, DetailPageMakesOneEmbeddedFinderWithABareLayout)
{
    EquipmentModule page;
    page.show_page("detail");
    auto* finder = page.detail_finder;
    ASSERT_NE(finder, nullptr);
    // Showing the page again and asking for the finder directly must both hand back the same
    // object. A second one would also show up in the child and layout counts below.
    page.show_page("detail");
    EXPECT_EQ(page._ensure_detail_finder(), finder);
    EXPECT_EQ(page.page_index(), 1);
    EXPECT_TRUE(finder->embedded);
    QWidget* host = page.page("detail");
    EXPECT_EQ(host->findChildren<kelvarn::ui::character_finder_module::DetailedCharacterFinderModule*>().size(), 1);
    EXPECT_EQ(host->findChildren<QLayout*>(QString(), Qt::FindDirectChildrenOnly).size(), 1);
    auto* layout = qobject_cast<QVBoxLayout*>(host->layout());
    ASSERT_NE(layout, nullptr);
    EXPECT_EQ(layout->contentsMargins(), QMargins(0, 0, 0, 0));
    EXPECT_EQ(layout->spacing(), 0);
    EXPECT_EQ(layout->count(), 1);
}

TEST_F(EquipmentPage, CleanupRemovesOnlyEntriesOlderThan29DaysOnANamedThread)
{
    const fs::path cache = kelvarn::paths::RUNTIME_DIR() / "api_cache";
    // One file on each side of the 29-day limit. Both hold saved_at 0, so the survival of the
    // 28-day file shows that age is taken from the modification time and not from the contents.
    const fs::path expired = old_cache_file(cache, "expired.json", 30);
    const fs::path recent = old_cache_file(cache, "recent.json", 28);

    std::mutex lock;
    std::string given;
    std::string shown;
    std::atomic<bool> done{false};
    // The hook runs on the cleanup thread, so the strings are written under the lock. The flag is
    // set last: once the main thread sees it, both names are in place.
    EquipmentModule::cache_cleanup_finished = [&](const std::string& name) {
        std::lock_guard guard(lock);
        given = name;
        shown = kelvarn::testing::current_thread_name();
        done = true;
    };
    {
        // The inner block destroys the page while the hook is still set and the captured locals
        // still exist.
        EquipmentModule page;
        // Only the event loop fires the timer: construction itself started nothing.
        EXPECT_FALSE(done.load());
        // Processes events until the 1.5-second timer has fired and the thread has called the
        // hook.
        EXPECT_TRUE(wait_until([&] { return done.load(); }));
    }
    // The hook is static and holds references to locals of this test. Left in place, a later
    // test's cleanup would write through them after they are gone.
    EquipmentModule::cache_cleanup_finished = nullptr;
    std::lock_guard guard(lock);
    EXPECT_EQ(given, "Kelvarn-cache-cleanup");
#ifdef _WIN32
    EXPECT_EQ(shown, "Kelvarn-cache-cleanup"); // a thread description has no length limit
#else
    EXPECT_EQ(shown, "Kelvarn-cache-c"); // the kernel keeps 15 bytes
#endif
    EXPECT_FALSE(fs::exists(expired));
    EXPECT_TRUE(fs::exists(recent));
}

TEST_F(EquipmentPage, CleanupWithoutACacheFolderReportsNothing)
{
    std::atomic<bool> done{false};
    EquipmentModule::cache_cleanup_finished = [&](const std::string&) { done = true; };
    EquipmentModule page;
    // Starts the cleanup directly instead of waiting for the timer. With no folder to clean it
    // still has to finish and call the hook, without creating the folder, changing the status or
    // writing a log line.
    page._start_cache_cleanup();
    EXPECT_TRUE(wait_until([&] { return done.load(); }));
    EquipmentModule::cache_cleanup_finished = nullptr;
    EXPECT_FALSE(fs::exists(kelvarn::paths::RUNTIME_DIR() / "api_cache"));
    EXPECT_EQ(page.status_label->text(), "검색을 시작할 수 있습니다.");
    EXPECT_TRUE(page.log_box->toPlainText().isEmpty());
}

// The child side of the next test: starts a purge of many files and leaves the process mid-way.
TEST_F(EquipmentPage, ChildExitsDuringAPurge)
{
    // The variable is set only by the parent test below. In an ordinary run it is absent and the
    // test is skipped, since its last line would end the whole test process.
    const char* root = std::getenv("KELVARN_PURGE_CHILD_ROOT");
    if (root == nullptr)
        GTEST_SKIP() << "run by ExitDuringAPurgeEndsCleanly";
    // Replaces the fixture's own root with the folder the parent has filled with old files.
    kelvarn::paths::override_root(root);
    const fs::path cache = kelvarn::paths::RUNTIME_DIR() / "api_cache";
    const auto count = [&] { return std::distance(fs::directory_iterator(cache), fs::directory_iterator()); };
    const auto before = count();
    // Allocated with new and never deleted, so no page destructor gets the chance to stop or join
    // the purge before the process exits.
    auto* page = new EquipmentModule;
    page->_start_cache_cleanup();
    // The first missing file proves that the purge is under way, and exit follows at once. The
    // 10-second cap ends the wait if no file goes away.
    wait_until([&] { return count() < before; }, 10000);
    // Static objects are destroyed while the cleanup thread may still be deleting files, which is
    // the situation under test. Automatic objects, including the fixture, are not unwound.
    std::exit(0);
}

TEST_F(EquipmentPage, ExitDuringAPurgeEndsCleanly)
{
    // The layout must match what the child derives from its root: its cache is looked up under
    // runtime/api_cache.
    const fs::path child_root = env.root / "child";
    const fs::path cache = child_root / "runtime" / "api_cache";
    // Every file is past the 29-day limit, and the large number gives the purge work left to do
    // when the child notices the first removal.
    for (int i = 0; i < 4000; ++i)
        old_cache_file(cache, "old-" + std::to_string(i) + ".json", 40);

    QProcess child;
    // Starts from the current environment because setProcessEnvironment replaces the whole set;
    // the child still needs the inherited variables to start.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("KELVARN_PURGE_CHILD_ROOT", QString::fromStdString(child_root.string()));
    child.setProcessEnvironment(environment);
    // Runs this same test program again, limited to the child test, so the exit happens in a
    // process of its own.
    child.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=EquipmentPage.ChildExitsDuringAPurge"});
    // The limit is well above the child's own 10-second wait, so running out here means the exit
    // itself hung.
    ASSERT_TRUE(child.waitForFinished(60000));
    // Exit status tells a crash from a regular end, and the code then confirms that the child
    // reached its own exit call.
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child.exitCode(), 0) << child.readAllStandardError().toStdString();
}

TEST_F(EquipmentPage, DamagedCatalogFilesGiveAnEmptyCatalogAndThePageStillBuilds)
{
    write_catalog("{not json");
    fs::create_directories(kelvarn::paths::USER_DATA_DIR());
    // The bytes 0xFF and 0xFE never occur in UTF-8, so this file is broken as text, while the
    // other one is broken as JSON. Neither may stop the page from building.
    std::ofstream(kelvarn::paths::USER_DATA_DIR() / "equipment_catalog_user.json") << "\xFF\xFE broken";
    EquipmentModule page;
    EXPECT_TRUE(page.catalog->items().empty());
    EXPECT_EQ(page.item_count_label->text(), "장비 자동완성 데이터 0개 · 검색 중 발견한 장비명은 자동 학습됩니다.");
}

TEST_F(EquipmentPage, ADamagedLastSearchCostsOneLogLineAndLeavesTheDefaultForm)
{
    fs::create_directories(kelvarn::paths::USER_DATA_DIR());
    std::ofstream(kelvarn::paths::USER_DATA_DIR() / "last_equipment_search.json") << "{broken";
    EquipmentModule page;
    EXPECT_EQ(page.page_index(), 0);
    EXPECT_EQ(page.lv_min->value(), 295);
    EXPECT_FALSE(page.last_search_cfg.has_value());
    // An empty log box also has one block, so this count only rules out extra lines. The prefix
    // check that follows proves that the line was written.
    EXPECT_EQ(page.log_box->blockCount(), 1);
    EXPECT_TRUE(page.log_box->toPlainText().startsWith("직전 검색 복원 불가 · "))
        << page.log_box->toPlainText().toStdString();
}

TEST_F(EquipmentPage, ReferenceDayFollowsTheTwoOClockRuleInKoreaTime)
{
    const struct
    {
        int hour, minute;
        // Two days back before 02:00 and one day back from then on: on 16 September, 01:59 gives
        // the 14th and 02:00 gives the 15th.
        const char* shown;
    } cases[] = {{1, 59, "2026-09-14"}, {2, 0, "2026-09-15"}};
    for (const auto& c : cases) {
        clock::ScopedSource seam(std::make_shared<clock::FakeSource>(kst(2026, 9, 16, c.hour, c.minute)));
        EquipmentModule page;
        EXPECT_EQ(page.date_picker->text(), c.shown) << c.hour << ":" << c.minute;
    }
}

TEST_F(EquipmentPage, CharacterCardStartsAtTheDefaults)
{
    EquipmentModule page;
    EXPECT_EQ(page.lv_min->value(), 295);
    EXPECT_EQ(page.lv_max->value(), 295);
    EXPECT_EQ(page.lv_min->minimum(), 1);
    EXPECT_EQ(page.lv_max->maximum(), 300);
    EXPECT_EQ(items(page.job_group), QStringList({"전체", "전사", "마법사", "궁수", "도적", "해적"}));
    EXPECT_EQ(page.job_box->currentText(), "전체");
    EXPECT_GT(page.job_box->count(), 40); // every job under "전체"
    EXPECT_EQ(items(page.world_type_combo), QStringList({"전체", "일반", "에오스·핼리오스"}));
    EXPECT_EQ(items(page.world_combo), QStringList({"전체 월드"}));
    // With no world type chosen there is nothing to pick, so the list holds one disabled entry
    // whose data is empty, unlike its visible label.
    EXPECT_FALSE(page.world_combo->isEnabled());
    EXPECT_TRUE(page.world_combo->currentData().toString().isEmpty());
    EXPECT_TRUE(page.presets->isChecked());
    EXPECT_FALSE(page.presets->toolTip().isEmpty());
    EXPECT_EQ(page.star->text(), "제한 없음");
    EXPECT_EQ(page.item_mode->currentText(), "이름 포함");
    EXPECT_EQ(page.flame_presence->currentText(), "미적용");
    for (auto* row : page.flame_rows)
        EXPECT_FALSE(row->kind->isEnabled());
    EXPECT_EQ(page.action_state->text(), "조건을 확인한 뒤 검색을 시작하세요.");
    EXPECT_EQ(page.search_btn->text(), "검색 시작");
    EXPECT_EQ(page.result_btn->text(), "검색 결과 보기");
    // Every form control is a saved-search entry under its member name and carries no object name.
    for (const QString name : {"lv_min", "job_group", "job", "world_type_combo", "world_combo", "presets", "item",
                               "item_mode", "star", "pot_grade", "pot_rows", "add_order", "flame_rows"}) {
        // Looks for each name among the saved-search entries. These names are the keys of the
        // form, so a renamed one is caught here.
        bool found = false;
        for (const auto& [key, entry] : page.form_members.entries())
            found = found || key == name;
        EXPECT_TRUE(found) << name.toStdString();
    }
    // The list type is spelled out because the controls have different classes, and a bare braced
    // list of them would give the loop no common type.
    for (QWidget* control : std::initializer_list<QWidget*>{page.lv_min, page.job_group, page.job_box, page.world_combo,
                                                            page.presets, page.item, page.star})
        EXPECT_TRUE(control->objectName().isEmpty());
}

TEST_F(EquipmentPage, JobAndWorldListsKeepTheChoiceOnlyWhereItStillExists)
{
    EquipmentModule page;
    page.job_group->setCurrentText("전사");
    page.job_box->setCurrentText("히어로");
    // This job is in the warrior list and in the full list, so widening the group keeps it. The
    // magician list lacks it, and the choice falls back to the "전체" entry.
    page.job_group->setCurrentText("전체");
    EXPECT_EQ(page.job_box->currentText(), "히어로");
    page.job_group->setCurrentText("마법사");
    EXPECT_EQ(page.job_box->currentText(), "전체");

    page.world_type_combo->setCurrentText("일반");
    EXPECT_TRUE(page.world_combo->isEnabled());
    // Thirteen entries are the choice for all normal worlds plus twelve single worlds.
    EXPECT_EQ(page.world_combo->count(), 13);
    EXPECT_EQ(page.world_combo->currentText(), "전체 일반 월드");
    page.world_combo->setCurrentText("루나");
    page.world_type_combo->setCurrentText("에오스·핼리오스");
    // This type has no entry for all its worlds, so the first real world becomes the choice, and
    // its data is the name itself. Going back to the normal type drops it again, since that list
    // doesn't contain it.
    EXPECT_EQ(items(page.world_combo), QStringList({"에오스", "핼리오스"}));
    EXPECT_EQ(page.world_combo->currentText(), "에오스");
    EXPECT_EQ(page.world_combo->currentData().toString(), "에오스");
    page.world_type_combo->setCurrentText("일반");
    EXPECT_EQ(page.world_combo->currentText(), "전체 일반 월드");
    EXPECT_TRUE(page.world_combo->currentData().toString().isEmpty());
}

TEST_F(EquipmentPage, GradeChoiceDecidesWhetherRowsAreEditableAndWhetherTheyAreEmptied)
{
    EquipmentModule page;
    OptionRow* row = page.pot_rows[0];
    EXPECT_FALSE(page.pot_order->isEnabled());
    EXPECT_FALSE(row->kind->isEnabled());

    page.pot_grade->setCurrentText("레전드리");
    ASSERT_TRUE(row->kind->isEnabled());
    EXPECT_TRUE(page.pot_order->isEnabled());
    // Index 0 is the empty choice, so index 1 is the first real option.
    row->kind->setCurrentIndex(1);
    const QString chosen = row->kind->currentText();
    ASSERT_FALSE(chosen.isEmpty());
    page.pot_order->setCurrentText("순서까지 일치");

    // The cases run in order on one page, each starting from the state the last one left. "미적용"
    // only locks the row, so "유니크" finds the option still there. "잠재없음" locks and empties it, so
    // "레어" opens an empty row. The order choice survives every step.
    const struct
    {
        const char* grade;
        bool editable;
        bool kept;
    } cases[] = {{"미적용", false, true}, {"유니크", true, true}, {"잠재없음", false, false}, {"레어", true, false}};
    for (const auto& c : cases) {
        page.pot_grade->setCurrentText(c.grade);
        EXPECT_EQ(row->kind->isEnabled(), c.editable) << c.grade;
        EXPECT_EQ(page.pot_order->isEnabled(), c.editable) << c.grade;
        EXPECT_EQ(row->kind->currentText() == chosen, c.kept) << c.grade;
        EXPECT_EQ(page.pot_order->currentText(), "순서까지 일치") << c.grade;
    }
    EXPECT_FALSE(page.add_order->isEnabled()); // the other card never moved
}

TEST_F(EquipmentPage, ACommaSwitchesToNameMatchingOnlyWhenTheTextBecomesAList)
{
    EquipmentModule page;
    page.item->setText("데스티니");
    page.item_mode->setCurrentText("정확히 일치");
    // The switch happens only on the step from a single name to a list. Adding a third name to a
    // list leaves the user's exact mode alone, and so does going back to one name. A step with
    // null text sets the mode by hand instead.
    const struct
    {
        const char* text;
        const char* mode;
    } steps[] = {
        {"데스티니, 제네시스", "이름 포함"},           {nullptr, "정확히 일치"}, // the user picks exact matching again
        {"데스티니, 제네시스, 아케인", "정확히 일치"}, {"데스티니", "정확히 일치"},
        {"데스티니，제네시스", "이름 포함"}, // a full-width comma counts
    };
    for (const auto& step : steps) {
        if (step.text == nullptr)
            page.item_mode->setCurrentText(step.mode);
        else
            page.item->setText(step.text);
        EXPECT_EQ(page.item_mode->currentText(), step.mode) << (step.text ? step.text : "(mode)");
    }
    // The last step left a list in the field, so the remembered state must say so; the next text
    // change is compared with it.
    EXPECT_TRUE(page._multi_item_query);
}

TEST_F(EquipmentPage, ResetPutsEveryConditionBackAndSaysSo)
{
    // Noon on 16 September makes the 15th the newest complete day, which is the date the reset
    // must restore.
    clock::ScopedSource seam(std::make_shared<clock::FakeSource>(kst(2026, 9, 16, 12, 0)));
    EquipmentModule page;
    // Leaves the search page first, so the test can show that a reset doesn't switch pages.
    page.show_page("logs");
    page.rank_limit->setValue(50);
    page.date_picker->setText("2026-01-02");
    page.lv_min->setValue(200);
    page.lv_max->setValue(250);
    page.job_group->setCurrentText("전체");
    page.job_box->setCurrentText("히어로");
    page.world_type_combo->setCurrentText("일반");
    page.world_combo->setCurrentText("루나");
    page.presets->setChecked(false);
    page.item->setText("데스티니, 제네시스");
    page.item_mode->setCurrentText("정확히 일치");
    page.star->setValue(22);
    page.pot_grade->setCurrentText("레어");
    page.pot_order->setCurrentText("순서까지 일치");
    page.pot_rows[1]->kind->setCurrentIndex(1);
    page.add_grade->setCurrentText("에픽");
    page.flame_presence->setCurrentText("적용");
    page.flame_rows[2]->kind->setCurrentIndex(1);
    page.action_state->setText("다른 상태");

    page.reset_all();
    EXPECT_EQ(page.rank_limit->value(), 300);
    EXPECT_EQ(page.rank_ceiling->value(), 3000);
    EXPECT_TRUE(page.rank_auto_expand->isChecked());
    EXPECT_EQ(page.date_picker->text(), "2026-09-15");
    EXPECT_EQ(page.lv_min->value(), 295);
    EXPECT_EQ(page.lv_max->value(), 295);
    EXPECT_EQ(page.job_box->currentText(), "전체");
    EXPECT_EQ(items(page.world_combo), QStringList({"전체 월드"}));
    EXPECT_FALSE(page.world_combo->isEnabled());
    EXPECT_TRUE(page.presets->isChecked());
    EXPECT_TRUE(page.item->text().isEmpty());
    EXPECT_FALSE(page._multi_item_query);
    EXPECT_EQ(page.item_mode->currentText(), "이름 포함");
    EXPECT_EQ(page.star->value(), 0);
    // Both potential cards are checked in full. The grade returns to "미적용", and since that alone
    // would keep chosen options, the rows also have to be emptied by the reset itself.
    for (QComboBox* grade : {page.pot_grade, page.add_grade})
        EXPECT_EQ(grade->currentText(), "미적용");
    for (QComboBox* order : {page.pot_order, page.add_order}) {
        EXPECT_EQ(order->currentText(), "순서 무관");
        EXPECT_FALSE(order->isEnabled());
    }
    for (const auto* rows : {&page.pot_rows, &page.add_rows})
        for (OptionRow* row : *rows) {
            EXPECT_TRUE(row->kind->currentText().isEmpty());
            EXPECT_FALSE(row->kind->isEnabled());
        }
    EXPECT_EQ(page.flame_presence->currentText(), "미적용");
    for (auto* row : page.flame_rows) {
        EXPECT_TRUE(row->kind->currentText().isEmpty());
        EXPECT_FALSE(row->value->isEnabled());
        EXPECT_FALSE(row->unit->isEnabled());
    }
    EXPECT_EQ(page.status_label->text(), "초기화되었습니다.");
    EXPECT_EQ(page.action_state->text(), "조건을 확인한 뒤 검색을 시작하세요.");
    EXPECT_EQ(page.page_index(), 3); // the shown page stays

    // The header's reset button runs the same reset.
    page.lv_min->setValue(10);
    // The button is found by its label, and the null check stops the test before the click if the
    // label has changed. One changed field is enough here, because the full reset was checked
    // above.
    QPushButton* reset = nullptr;
    for (auto* button : page.page("search")->findChildren<QPushButton*>())
        if (button->text() == "기본값으로 초기화")
            reset = button;
    ASSERT_NE(reset, nullptr);
    reset->click();
    EXPECT_EQ(page.lv_min->value(), 295);
}

TEST_F(EquipmentPage, ItemCountShowsTheCatalogSizeWithSeparators)
{
    // Every name is different, so the count of 1,234 doesn't depend on how duplicates are treated.
    // The number is above 999 so that the separator appears.
    Json names = Json::array();
    for (int i = 0; i < 1234; ++i)
        names.push_back("장비 " + std::to_string(i));
    write_catalog(Json{{"items", names}}.dump());
    EquipmentModule page;
    EXPECT_EQ(page.item_count_label->text(), "장비 자동완성 데이터 1,234개 · 검색 중 발견한 장비명은 자동 학습됩니다.");
}

TEST_F(EquipmentPage, CardsOneAndTwoShareTheirRowEquallyWhateverTheirContents)
{
    EquipmentModule page;
    // A very long name in the second card would widen it if the layout followed its contents.
    // Equal widths therefore show that the stretch factors decide.
    page.item->setText(QString(300, QChar(u'가')));
    page.resize(1060, 670);
    // Positions and sizes mean nothing until the page has been shown and its layouts have run.
    page.show();
    settle();
    QFrame* cards[2] = {};
    for (auto* frame : page.page("search")->findChildren<QFrame*>("sectionPanel")) {
        // Both cards share one object name with other panels, so they are told apart by the title
        // inside them.
        const auto* title = frame->findChild<QLabel*>("subSectionTitle");
        if (title && title->text() == "캐릭터 검색 조건")
            cards[0] = frame;
        if (title && title->text() == "장비 검색 조건")
            cards[1] = frame;
    }
    ASSERT_TRUE(cards[0] && cards[1]);
    EXPECT_EQ(cards[0]->width(), cards[1]->width());
    EXPECT_EQ(cards[0]->height(), cards[1]->height());
    EXPECT_EQ(cards[0]->y(), cards[1]->y());
    EXPECT_LT(cards[0]->x(), cards[1]->x());
}

// The scenes use a larger note font than the page's own sheet: the world note must wrap inside card 1
// instead of running past its edge, at the tool view's default and smallest widths.
TEST_F(EquipmentPage, WorldNoteStaysInsideTheCharacterCardInBothScenes)
{
    for (const bool day : {true, false}) {
        for (const int width : {1060, 960}) {
            SCOPED_TRACE(std::string(day ? "day " : "night ") + std::to_string(width));
            // The property belongs to the application, so it is set before the page and theme are
            // built. Each mix of scene and width gets a page of its own, which keeps earlier
            // geometry out of the result.
            qApp->setProperty(kelvarn::ui::town::DAY_PROPERTY, day);
            EquipmentModule page;
            kelvarn::ui::town::Theme theme(&page);
            theme.apply();
            page.resize(width, 670);
            page.show();
            settle();
            QLabel* note = nullptr;
            for (auto* label : page.page("search")->findChildren<QLabel*>("microText"))
                if (label->text() == "월드 유형을 선택하면 특정 월드까지 지정할 수 있습니다.")
                    note = label;
            ASSERT_NE(note, nullptr);
            QWidget* card = note->parentWidget();
            // Climbs from the note to the nearest enclosing card, since other containers may lie
            // in between.
            while (card != nullptr && card->objectName() != "sectionPanel")
                card = card->parentWidget();
            ASSERT_NE(card, nullptr);
            // The note's position is relative to its direct parent, so it is mapped into the
            // card's coordinates before the two rectangles are compared.
            const QRect in_card(note->mapTo(card, QPoint(0, 0)), note->size());
            EXPECT_TRUE(card->rect().contains(in_card)) << in_card.right() << " > " << card->width();
            // The whole text is laid out in the width it got: nothing elided below the last line.
            const QRect needed = note->fontMetrics().boundingRect(QRect(0, 0, note->contentsRect().width(), 10000),
                                                                  Qt::TextWordWrap, note->text());
            // Measures the wrapped text at the width the note really has, with a height far too
            // large to matter. A word that can't break would show as too much width, and a cut
            // last line as too much height.
            EXPECT_LE(needed.width(), note->contentsRect().width());
            EXPECT_LE(needed.height(), note->contentsRect().height());
            page.close();
        }
    }
}

TEST_F(EquipmentPage, HelpTitleCarriesTheVersion)
{
    EquipmentModule page;
    const auto* help = page.page("help")->findChild<QLabel*>("helpText");
    ASSERT_NE(help, nullptr);
    EXPECT_TRUE(help->text().startsWith("<b>타른 장비 검색기 v2.0.11</b><br><br><b>1. 검색 조건 설정</b>"));
    // The number of breaks fixes the length of the help text, so a lost or added line is noticed
    // even though only the opening is compared word for word.
    EXPECT_EQ(help->text().count("<br>"), 23);
    EXPECT_TRUE(help->wordWrap());
}

TEST_F(EquipmentPage, SettingsShowTheSpeedFiguresOfTheNormalMode)
{
    // The figures below belong to this speed mode. Stopping here in another mode gives a clear
    // reason instead of three failed texts.
    ASSERT_EQ(kelvarn::dev_config::get_speed_mode(), "normal");
    EquipmentModule page;
    QStringList muted;
    for (auto* label : page.page("settings")->findChildren<QLabel*>("mutedText"))
        muted << label->text();
    EXPECT_TRUE(muted.contains("2 페이지"));
    EXPECT_TRUE(muted.contains("4 명"));
    EXPECT_TRUE(muted.contains("8"));
}

TEST_F(EquipmentPage, StartupChoiceShowsTheStoredScreenAndSavesOnlyAUserPick)
{
    auto& store = kelvarn::testing::home_env::store();
    // Written before the signal is connected, so this first write isn't counted in changes.
    store.set_startup_view(QStringLiteral("coordi"));
    int changes = 0;
    QObject::connect(&store, &kelvarn::shared::startup::SharedStartupStore::changed, qApp, [&] { ++changes; });
    EquipmentModule page;
    EXPECT_EQ(page.startup_combo->currentText(), "장비 검색기");
    EXPECT_EQ(store.get_startup_view(), "coordi");
    // Filling the combo from the stored value must not count as a pick, or just opening the page
    // would save the setting again.
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(page.status_label->text(), "검색을 시작할 수 있습니다.");

    page.startup_combo->setCurrentIndex(page.startup_combo->findText("유니온챔피언 검색기"));
    EXPECT_EQ(store.get_startup_view(), "union");
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(page.status_label->text(), "다음 실행 시 첫 화면 설정이 저장되었습니다.");
    EXPECT_EQ(page.startup_combo->currentText(), "유니온챔피언 검색기");

    // A write from elsewhere moves the combo without saving again or touching the status line.
    page.status("다른 상태");
    store.set_startup_view(QStringLiteral("home"));
    EXPECT_EQ(page.startup_combo->currentText(), "Kelvarn 홈");
    // The count goes from 1 to 2 for the outside write alone. If the combo saved when it followed
    // the store, there would be a third change.
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(page.status_label->text(), "다른 상태");
    // The lambda refers to the local counter, but its context object is the application, which
    // outlives this test. Without the disconnect a later change would write to a counter that no
    // longer exists.
    QObject::disconnect(&store, nullptr, qApp, nullptr);
}

TEST_F(EquipmentPage, FooterHoldsTheLookupButtonBeforeTheSourceNote)
{
    EquipmentModule page;
    auto* foot = page.footer->layout();
    // The positions are fixed: the button is item 3 and the source note is item 4, the last one.
    ASSERT_EQ(foot->count(), 5);
    auto* lookup = qobject_cast<QPushButton*>(foot->itemAt(3)->widget());
    ASSERT_NE(lookup, nullptr);
    EXPECT_EQ(lookup->text(), "닉네임으로 장비 조회");
    EXPECT_EQ(lookup->objectName(), "ghostButton");
    EXPECT_EQ(foot->itemAt(4)->widget(), page.footer_meta);

    // A blank answer opens nothing.
    dt::ScriptedDialogs dialogs;
    // The scripted answer accepts the prompt with only spaces as the name. It must be queued
    // before the click, which asks at once. A single record then shows that no warning or further
    // dialog followed.
    dialogs.answer({true, QStringLiteral("   "), {}, {}});
    lookup->click();
    ASSERT_EQ(dialogs.records().size(), 1u);
    EXPECT_EQ(dialogs.records()[0].title, "캐릭터 장비 조회");
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

} // namespace
