/*
 * Checks the round trip of a search form: capture_form turns the page into JSON, apply_form puts
 * it back, and SavedSearchBar stores such states by name in a file with backups. FormTest drives
 * the first two directly on a TestOwner under a fixed clock; BarTest adds a bar on the same owner
 * and answers its dialogs from a script. Results are read from the widgets, the owner's log and
 * counters, the recorded notices and the bytes on disk.
 */
#include "kelvarn/ui/saved_searches/saved_searches.h"

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include <QComboBox>
#include <QPushButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "kelvarn/base/atomic_file.h"
#include "kelvarn/base/clock.h"
#include "kelvarn/base/json.h"
#include "kelvarn/ui/dialog_theme/dialog_seam.h"
#include "support/file_size_limit.h"
#include "support/qt_app.h"
#include "ui/saved_searches_owner.h"

namespace {

namespace ss = kelvarn::ui::saved_searches;
namespace dt = kelvarn::ui::dialog_theme;
using kelvarn::InputError;
using kelvarn::Json;
using kelvarn::testing::TestOwner;
namespace fs = std::filesystem;

// 2026-03-10 02:00 in Korea: the latest complete day is 2026-03-09, the ranking history starts 2024-03-10.
kelvarn::clock::UtcTime korea_0200()
{
    using namespace std::chrono;
    // Korea is nine hours ahead, so 17:00 UTC on the 9th is 02:00 on the 10th there; a date taken
    // in UTC would be a day behind.
    return sys_days{year{2026} / March / day{9}} + hours{17};
}

// A missing file gives a text of its own, so it can't be mistaken for an empty one.
std::string bytes_of(const fs::path& path)
{
    return fs::exists(path) ? kelvarn::atomic_file::read_bytes(path) : std::string("<none>");
}

// Changes the file behind the bar's back: the backups stay as the last save left them, and the
// bar's list is stale until it refreshes.
void put_bytes(const fs::path& path, const std::string& bytes)
{
    kelvarn::atomic_file::write_bytes(path, bytes);
}

// Success gives a fixed text instead of a message, so both outcomes can be compared as strings.
std::string error_of(const std::function<void()>& action)
{
    try {
        action();
    } catch (const std::exception& error) {
        return error.what();
    }
    return "<none>";
}

// Members are destroyed in reverse order: the owner first, then the clock override, and the
// temporary folder last.
class FormTest : public ::testing::Test
{
protected:
    FormTest()
    {
        // Widgets need the application object, and the picker's first date follows the clock, so
        // both must be ready before the owner is built.
        kelvarn::testing::ensure_qt_app();
        clock = std::make_shared<kelvarn::clock::FakeSource>(korea_0200());
        scoped = std::make_unique<kelvarn::clock::ScopedSource>(clock);
        owner = make_owner(true);
    }

    std::unique_ptr<TestOwner> make_owner(bool with_hexa)
    {
        return std::make_unique<TestOwner>(fs::path(dir.path().toStdString()) / "hexa_core_catalog.json", with_hexa);
    }

    // With raw set, a date that can't be used gives the latest day instead of an error.
    Json capture(bool raw = false) { return ss::capture_form(*owner, raw); }
    std::string controls_text() { return capture(true)["controls"].dump(); }

    // The catalog knows the hero's cores A (skill) and M (mastery).
    void teach_hero()
    {
        // Changes the catalog in memory alone. The grid is drawn when the job changes, so this has
        // to run before 히어로 is selected.
        owner->catalog->data["jobs"]["히어로"]["groups"] = Json::parse(
            R"({"스킬 코어":[{"name":"A","linked_skill":[]}],"마스터리 코어":[{"name":"M","linked_skill":[]}]})");
    }

    QTemporaryDir dir;
    std::shared_ptr<kelvarn::clock::FakeSource> clock;
    std::unique_ptr<kelvarn::clock::ScopedSource> scoped;
    std::unique_ptr<TestOwner> owner;
};

// ---------------------------------------------------------------- capture

TEST_F(FormTest, CapturesControlPathsInBuildOrderWithTheirDefaults)
{
    const Json state = capture();
    // Joined in iteration order, so the check covers the order of the keys as well as their
    // presence.
    std::string keys;
    for (const auto& [key, value] : state.items())
        keys += key + " ";
    EXPECT_EQ(keys, "controls date date_mode hexa ");
    // No "date" edit, no "saved_search_x", no stray row, no spin box of the ranking popup, no clear buttons.
    std::string rows;
    // The leading comma lets each row follow the fixed controls directly: the first one adds
    // pot_rows/0/kind, pot_rows/0/unit and pot_rows/0/value, all empty.
    for (const char* list : {"pot_rows", "add_rows", "flame_rows"})
        for (int i = 0; i < 2; ++i)
            rows += std::string(",\"") + list + "/" + std::to_string(i) + "/kind\":\"\",\"" + list + "/" +
                    std::to_string(i) + "/unit\":\"\",\"" + list + "/" + std::to_string(i) + "/value\":\"\"";
    EXPECT_EQ(state["controls"].dump(),
              R"({"job_group":"전체","job":"전체","lv_min":0,"name":"","flag":false,"toggles/a":false)" + rows + "}");
    EXPECT_EQ(state["date"], "2026-03-09");
    EXPECT_EQ(state["date_mode"], "latest");
    EXPECT_EQ(state["hexa"], Json::array());
}

// A name stored again keeps its first place with the new widget, while a new name goes to the end
// even if its widget is already listed.
TEST_F(FormTest, RegistryKeepsFirstPlacesAndWalksContainersLive)
{
    auto* other = new QSpinBox(owner->search);
    other->setValue(7);
    owner->form_members.store("lv_min", other);           // replaced at its first place
    owner->form_members.store("name_again", owner->name); // one widget under two names
    // Added after the map was registered, yet expected as toggles/b.
    owner->toggles.insert("b", new QCheckBox(owner->search));
    owner->toggles["b"]->setChecked(true);
    owner->name->setText("x");
    const std::string text = controls_text();
    EXPECT_NE(
        text.find(
            R"("job":"전체","lv_min":7,"name":"x","flag":false,"toggles/a":false,"toggles/b":true,"pot_rows/0/kind")"),
        std::string::npos)
        << text;
    // The closing brace in the searched text proves that name_again is the last control.
    EXPECT_NE(text.find(R"("flame_rows/1/value":"","name_again":"x"})"), std::string::npos) << text;
}

TEST_F(FormTest, HexaListsLevelsAboveZeroInGridOrder)
{
    teach_hero();
    owner->catalog->data["jobs"]["히어로"]["groups"]["강화 코어"] = Json::parse(R"([{"name":"E","linked_skill":[]}])");
    owner->job_group->setCurrentText("전사");
    owner->job_box->setCurrentText("히어로");
    ASSERT_EQ(owner->spins.size(), 3u);
    // Boxes 0 and 2 are A and E; M between them stays at 0 and must be left out.
    owner->spins[0].second->setValue(30);
    owner->spins[2].second->setValue(1);
    EXPECT_EQ(capture()["hexa"].dump(),
              R"([{"type":"스킬 코어","name":"A","level":30},{"type":"강화 코어","name":"E","level":1}])");
}

// A date equal to the latest complete day is saved as latest, another usable one as fixed and in
// padded form: 2026.3.1 becomes 2026-03-01. The range runs from 2024-03-10 to 2026-03-09, and one
// day past either end is refused. A raw capture gives the latest day where the plain one fails.
TEST_F(FormTest, CaptureReadsAndChecksTheDateText)
{
    struct Case
    {
        const char* text;
        bool raw;
        const char* date; // or the error message
        // Null marks a case that must fail.
        const char* mode;
    };
    const Case cases[] = {
        {"2026-03-09", false, "2026-03-09", "latest"},
        {"2026-03-01", false, "2026-03-01", "fixed"},
        {"2026.3.1", false, "2026-03-01", "fixed"},
        {"", false, "조회 날짜를 입력하세요.", nullptr},
        {"abc", false, "날짜 형식을 확인하세요.\n예: 2026-09-16 / 2026-9-16 / 9-16", nullptr},
        {"2024-03-09", false, "종합 랭킹은 최근 2년만 조회할 수 있어요. 2024-03-10 이후 날짜를 선택하세요.", nullptr},
        {"2026-03-10", false, "아직 공개되지 않은 기준일입니다.", nullptr},
        {"2026-03-10", true, "2026-03-09", "latest"},
        {"abc", true, "2026-03-09", "latest"},
    };
    for (const Case& c : cases) {
        owner->date_picker->setText(c.text);
        // The picker must hold the text as typed, otherwise capture would be judging a different
        // input.
        ASSERT_EQ(owner->date_picker->text(), c.text);
        if (c.mode) {
            const Json state = capture(c.raw);
            EXPECT_EQ(state["date"], c.date) << c.text;
            EXPECT_EQ(state["date_mode"], c.mode) << c.text;
        } else
            EXPECT_EQ(error_of([&] { capture(c.raw); }), c.date) << c.text;
    }
}

TEST_F(FormTest, TheLatestDayTurnsFixedOnceTheNextDayHasCompleted)
{
    owner->date_picker->setText("2026-03-09");
    // Korea is now at 2026-03-11 02:00, so the latest complete day is the 10th and the unchanged
    // 9th no longer counts as latest.
    clock->advance(24 * 3600);
    EXPECT_EQ(capture()["date_mode"], "fixed");
}

// ---------------------------------------------------------------- restore

Json state_of(const char* controls, const char* rest = R"("date_mode":"latest")")
{
    // Joins raw JSON text, so rest must hold at least one member; after an empty one the comma
    // would make the text invalid.
    return Json::parse(std::string(R"({"controls":)") + controls + "," + rest + "}");
}

TEST_F(FormTest, RestoreAppliesFillersFirstAndRowsKindThenUnitThenValue)
{
    // Saved in the worst order: values before units before names, the job before its group.
    ss::apply_form(*owner, state_of(R"({
        "pot_rows/1/value":"7", "pot_rows/0/value":"5", "pot_rows/1/unit":"수치", "pot_rows/0/unit":"%",
        "pot_rows/1/kind":"hp", "pot_rows/0/kind":"maxhp", "add_rows/0/kind":"레벨당 str",
        "flame_rows/0/kind":"maxhp", "job":"바이퍼", "job_group":"도적/해적", "lv_min":200, "flag":true,
        "removed/field":"x", "date":"2025-01-01"})"));
    // Three passes over all rows set kinds, units and values, each in saved order, hence pot1
    // before pot0. Names are matched to an item in the pot and add rows (maxhp to MaxHP, 레벨당 str
    // to the level entry); the flame row keeps its text, and so does hp, which matches nothing.
    EXPECT_EQ(owner->log.join(" "), "pot1/kind=hp pot0/kind=MaxHP add0/kind=캐릭터 9레벨 당 STR flame0/kind=maxhp "
                                    "pot1/unit=수치 pot0/unit=% pot1/value=7 pot0/value=5");
    // The combined group 도적/해적 resolves to 해적, and 바이퍼 saved with it ends up as 제논.
    EXPECT_EQ(owner->job_group->currentText(), "해적");
    EXPECT_EQ(owner->job_box->currentText(), "제논");
    EXPECT_EQ(owner->lv_min->value(), 200);
    EXPECT_TRUE(owner->flag->isChecked());
    // The date among the controls is skipped, as is removed/field, which no widget answers to.
    EXPECT_EQ(owner->date_picker->text(), "2026-03-09");
}

TEST_F(FormTest, RestoreResetsUnmentionedControlsAndClearsANonEditableBox)
{
    owner->name->setText("old");
    owner->lv_min->setValue(9);
    ss::apply_form(*owner, state_of(R"({"job_group":"전사","job":""})", R"("date_mode":"fixed","date":"2025-06-01")"));
    // An empty job deselects instead of failing, and the three jobs of 전사 stay in the box.
    EXPECT_EQ(owner->job_box->currentIndex(), -1);
    EXPECT_EQ(owner->job_box->count(), 3);
    // Neither control is named in the state, so both return to their reset values.
    EXPECT_EQ(owner->name->text(), "");
    EXPECT_EQ(owner->lv_min->value(), 0);
    EXPECT_EQ(owner->date_picker->text(), "2025-06-01");
}

// The shape and the date are checked before the reset, so such a refusal leaves the form alone.
// Controls and hexa levels are refused after the reset has run.
TEST_F(FormTest, RefusedStatesGiveTheirMessage)
{
    struct Case
    {
        Json state;
        const char* message;
        bool untouched; // refused before the reset
    };
    // For lv_min, true and 3.0 are no integers and 301 is one past the range. Without a date_mode
    // of latest the date itself has to be usable.
    const Case cases[] = {
        {Json::array(), "저장 조건의 형식을 확인할 수 없습니다.", true},
        {Json::parse(R"({"controls":[]})"), "저장 조건의 형식을 확인할 수 없습니다.", true},
        {state_of("{}", R"("date_mode":"fixed","date":"2026-3-1")"), "저장된 기준일이 올바르지 않습니다.", true},
        {state_of("{}", R"("date_mode":"fixed")"), "저장된 기준일이 올바르지 않습니다.", true},
        {state_of("{}", R"("date_mode":"fixed","date":"2024-03-09")"),
         "저장된 기준일은 현재 조회할 수 없는 날짜입니다.", true},
        {state_of("{}", R"("date":"2026-03-10")"), "저장된 기준일은 현재 조회할 수 없는 날짜입니다.", true},
        {state_of(R"({"job_group":1})"), "저장된 선택 조건이 올바르지 않습니다.", false},
        {state_of(R"({"job_group":"전사","job":"제논"})"), "사용할 수 없는 저장 조건: 제논", false},
        {state_of(R"({"name":5})"), "저장된 입력 조건이 올바르지 않습니다.", false},
        {state_of(R"({"lv_min":true})"), "저장된 수치 범위가 올바르지 않습니다.", false},
        {state_of(R"({"lv_min":3.0})"), "저장된 수치 범위가 올바르지 않습니다.", false},
        {state_of(R"({"lv_min":301})"), "저장된 수치 범위가 올바르지 않습니다.", false},
        {state_of(R"({"flag":1})"), "저장된 체크 조건이 올바르지 않습니다.", false},
        {state_of(R"({})", R"("date_mode":"latest","hexa":[{"type":"스킬 코어","name":"A","level":0}])"),
         "저장된 HEXA 조건을 확인할 수 없습니다.", false},
        {state_of(R"({})", R"("date_mode":"latest","hexa":[{"type":"스킬 코어","name":"A","level":31}])"),
         "저장된 HEXA 조건을 확인할 수 없습니다.", false},
        {state_of(R"({})", R"("date_mode":"latest","hexa":{"a":1})"), "저장된 HEXA 조건을 확인할 수 없습니다.", false},
    };
    for (const Case& c : cases) {
        owner->lv_min->setValue(42);
        const int resets = owner->resets;
        EXPECT_EQ(error_of([&] { ss::apply_form(*owner, c.state); }), c.message) << c.state.dump();
        // The reset counter tells whether the refusal came before or after the form was wiped.
        EXPECT_EQ(owner->resets == resets, c.untouched) << c.state.dump();
        if (c.untouched) {
            EXPECT_EQ(owner->lv_min->value(), 42);
        }
    }
}

TEST_F(FormTest, TheDateOfALatestStateIsNotRead)
{
    // A latest state follows the current day, so the text beside it can't make it fail.
    ss::apply_form(*owner, state_of("{}", R"("date_mode":"latest","date":"garbage")"));
    EXPECT_EQ(owner->date_picker->text(), "2026-03-09");
}

TEST_F(FormTest, HexaRestoreTeachesTheCatalogInMemoryAndSetsLevels)
{
    teach_hero();
    // Gives the file bytes to compare with; the core learnt during the restore must stay out of
    // it.
    owner->catalog->_save();
    const std::string file = bytes_of(owner->catalog->path);
    ss::apply_form(*owner, state_of(R"({"job_group":"전사","job":"히어로"})",
                                    R"("date_mode":"latest","hexa":[{"type":"강화 코어","name":"New","level":7},)"
                                    R"({"type":"스킬 코어","name":"A","level":3}])"));
    // New was saved first but stands last, since the grid goes by core type. M had no saved level
    // and stays at 0.
    EXPECT_EQ(owner->hexa_levels().join(" "), "스킬 코어/A=3 마스터리 코어/M=0 강화 코어/New=7");
    EXPECT_EQ(owner->catalog->data["jobs"]["히어로"]["groups"].dump(),
              R"({"스킬 코어":[{"name":"A","linked_skill":[]}],"마스터리 코어":[{"name":"M","linked_skill":[]}],)"
              R"("강화 코어":[{"name":"New","linked_skill":[]}]})");
    EXPECT_EQ(bytes_of(owner->catalog->path), file);
}

TEST_F(FormTest, AHexaCoreWithoutLevelBoxIsAMissingEntry)
{
    teach_hero();
    // The catalog files the alias type under its canonical name, so no box stands at ("스킬", "B").
    const Json state = state_of(R"({"job_group":"전사","job":"히어로"})",
                                R"("date_mode":"latest","hexa":[{"type":"스킬 코어","name":"A","level":2},)"
                                R"({"type":"스킬","name":"B","level":4}])");
    try {
        ss::apply_form(*owner, state);
        FAIL() << "no error";
    } catch (const ss::MissingEntryError& error) {
        // The error names the pair as it was saved, with the alias and not the canonical type.
        EXPECT_STREQ(error.what(), "'(스킬, B)'");
    }
    // A was set before B failed, and the error does not undo it; B did get a box, under the
    // canonical type.
    EXPECT_EQ(owner->hexa_levels().join(" "), "스킬 코어/A=2 스킬 코어/B=0 마스터리 코어/M=0");
}

TEST_F(FormTest, AnOwnerWithoutCatalogIgnoresHexa)
{
    owner = make_owner(false);
    EXPECT_EQ(capture()["hexa"], Json::array());
    // An entry with level 31 and no name would be refused if it were read.
    ss::apply_form(*owner, state_of(R"({"lv_min":3})", R"("date_mode":"latest","hexa":[{"level":31}])"));
    EXPECT_EQ(owner->lv_min->value(), 3);
}

// ---------------------------------------------------------------- bar

class BarTest : public FormTest
{
protected:
    BarTest()
    {
        path = fs::path(dir.path().toStdString()) / "unified_search_presets.json";
        // The bar becomes a child of the search page, so the owner deletes it and the raw pointer
        // is valid as long as the owner lives.
        bar = new ss::SavedSearchBar(owner.get(), "detailed", path);
    }

    // Includes the placeholder, so an empty record gives one entry.
    QStringList listed() const
    {
        QStringList out;
        for (int i = 0; i < bar->names->count(); ++i)
            out << bar->names->itemText(i);
        return out;
    }
    void save_as(const QString& name)
    {
        // The answer must be queued before the click, because the prompt opens and is answered
        // inside it.
        dialogs.answer({.accepted = true, .text = name, .path = {}, .filter = {}});
        bar->save_button->click();
    }
    // Searches the item data, which the placeholder lacks; an unknown name would leave nothing
    // selected.
    void select(const QString& name) { bar->names->setCurrentIndex(bar->names->findData(name)); }
    // Reports a notice just when it is the last dialog. A save that works ends with its prompt and
    // so reads as no notice, even if an earlier step warned.
    QString last_notice() const
    {
        const auto& records = dialogs.records();
        return records.empty() || records.back().kind != dt::DialogKind::Notice
                   ? QString("<none>")
                   : records.back().title + "|" + records.back().text + "|" + records.back().level;
    }
    // An empty suffix reads the record itself.
    std::string bak(const char* suffix) const { return bytes_of(path.string() + suffix); }

    dt::ScriptedDialogs dialogs;
    fs::path path;
    ss::SavedSearchBar* bar = nullptr;
};

TEST_F(BarTest, BuildsTheRowWithThePlaceholder)
{
    EXPECT_EQ(bar->parentWidget(), owner->search);
    EXPECT_EQ(listed(), QStringList{"저장한 통합 검색 조건"});
    EXPECT_FALSE(bar->names->currentData().isValid());
    for (QPushButton* button : {bar->save_button, bar->load_button, bar->delete_button})
        EXPECT_EQ(button->objectName(), "ghostButton");
    EXPECT_EQ(bar->save_button->text() + bar->load_button->text() + bar->delete_button->text(),
              "조건 저장불러오기삭제");
    EXPECT_FALSE(fs::exists(path)); // a refresh never writes
}

TEST_F(BarTest, FirstSaveWritesTheRecordAndItsMirror)
{
    owner->lv_min->setValue(5);
    // The blanks around the name are cut before it is stored.
    save_as(" a ");
    ASSERT_EQ(dialogs.records().size(), 1u);
    EXPECT_EQ(dialogs.records()[0].title + "|" + dialogs.records()[0].text + "|" + dialogs.records()[0].detail,
              "검색 조건 저장|조건 이름|");
    const std::string bytes = bak("");
    EXPECT_EQ(
        bytes.rfind(
            R"({"schema":1,"equipment":{},"detailed":{"a":{"controls":{"job_group":"전체","job":"전체","lv_min":5,)",
            0),
        0u)
        << bytes;
    EXPECT_TRUE(bytes.ends_with(R"("date":"2026-03-09","date_mode":"latest","hexa":[]}}})")) << bytes;
    EXPECT_EQ(bak(".bak"), bytes);
    // There is nothing older to keep after a first save, so the second backup does not exist yet.
    EXPECT_EQ(bak(".bak2"), "<none>");
    EXPECT_EQ(listed(), (QStringList{"저장한 통합 검색 조건", "a"}));
    EXPECT_EQ(bar->names->currentData().toString(), "a");
    EXPECT_EQ(owner->statuses, QStringList{"검색 조건을 저장했습니다."});

    // The prompt starts with the selected name; saving again replaces the entry, which stays selected.
    owner->lv_min->setValue(6);
    // An answer without text confirms the prompt with what it already shows, here a.
    dialogs.answer({.accepted = true, .text = std::nullopt, .path = {}, .filter = {}});
    bar->save_button->click();
    EXPECT_EQ(dialogs.records().back().detail, "a");
    EXPECT_EQ(listed().size(), 2);
    EXPECT_EQ(bar->names->currentData().toString(), "a");
    EXPECT_NE(bak("").find(R"("lv_min":6)"), std::string::npos);
}

TEST_F(BarTest, NamesAreOneToEightyCodePointsSortedByCodePoint)
{
    QString eighty;
    // Each of these characters takes two UTF-16 units, so the name has 160 units and passes
    // because code points are counted.
    for (int i = 0; i < 80; ++i)
        eighty += QString::fromUcs4(U"\U0001D538", 1);
    for (const QString& name : {QString("가"), QString("a"), QString("ｱ"), eighty, QString("B")})
        save_as(name);
    EXPECT_EQ(last_notice(), "<none>");
    // Compared by UTF-16 units the long name would come before ｱ, as its first unit 0xD835 is
    // below 0xFF71; by code point 0x1D538 sorts last.
    EXPECT_EQ(listed(), (QStringList{"저장한 통합 검색 조건", "B", "a", "가", "ｱ", eighty}));

    const std::string before = bak("");
    // These are 81 code points, blanks including the ideographic space, and nothing at all; the
    // second is empty once trimmed.
    for (const QString& name : {eighty + QString::fromUcs4(U"\U0001D538", 1), QString("  \u3000 "), QString()}) {
        save_as(name);
        EXPECT_EQ(last_notice(), "조건 저장|조건 이름은 1~80자로 입력하세요.|warning");
    }
    EXPECT_EQ(bak(""), before);
}

TEST_F(BarTest, ASaveKeepsOtherKeysAndAnUnusableDateWritesNothing)
{
    // Another section and an unknown key must both come through a save, in their places.
    put_bytes(path, R"({"schema":1,"equipment":{"x":{}},"detailed":{},"note":"kept"})");
    bar->refresh();
    save_as("a");
    EXPECT_EQ(bak("").rfind(R"({"schema":1,"equipment":{"x":{}},"detailed":{"a":{)", 0), 0u);
    EXPECT_TRUE(bak("").ends_with(R"(},"note":"kept"})"));

    const std::string before = bak("");
    // Today in Korea, which is not complete yet, so the save has to stop before it touches the
    // file.
    owner->date_picker->setText("2026-03-10");
    save_as("b");
    EXPECT_EQ(last_notice(), "조건 저장|아직 공개되지 않은 기준일입니다.|warning");
    EXPECT_EQ(bak(""), before);
}

TEST_F(BarTest, DamagedFileUsesAValidBackupElseShowsOnlyThePlaceholder)
{
    save_as("a");
    // Schema 2 makes the record invalid, while the mirror still holds the valid copy from the
    // save.
    put_bytes(path, R"({"schema":2,"equipment":{},"detailed":{"z":{}}})");
    bar->refresh();
    EXPECT_EQ(bar->names->toolTip(), "저장 조건이 손상되어 유효한 자동 백업을 사용합니다.");
    EXPECT_EQ(listed(), (QStringList{"저장한 통합 검색 조건", "a"}));

    // Now the mirror is invalid too, since detailed must be an object, and a single save has left
    // no second backup to fall back on.
    put_bytes(path.string() + ".bak", R"({"schema":1,"equipment":{},"detailed":[]})");
    const std::string record = bak(""), mirror = bak(".bak"), previous = bak(".bak2");
    bar->refresh();
    EXPECT_EQ(bar->names->toolTip(), "저장 조건 파일을 읽을 수 없습니다. 원본 파일은 유지됩니다.");
    EXPECT_EQ(listed(), QStringList{"저장한 통합 검색 조건"});
    // The save must refuse instead of starting a fresh record over the damaged one, so the state
    // of all three files is compared.
    save_as("b");
    EXPECT_EQ(last_notice(), "조건 저장|유효한 저장 기록과 백업을 읽을 수 없습니다.|warning");
    EXPECT_EQ(bak(""), record);
    EXPECT_EQ(bak(".bak"), mirror);
    EXPECT_EQ(bak(".bak2"), previous);
}

TEST_F(BarTest, LoadRestoresTheEntryAndKeepsTheSelection)
{
    owner->lv_min->setValue(12);
    owner->job_group->setCurrentText("전사");
    save_as("a");
    // Wipes the form, so the values checked below can come from the file alone.
    owner->reset_all();
    bar->load_button->click();
    EXPECT_EQ(last_notice(), "<none>");
    EXPECT_EQ(owner->lv_min->value(), 12);
    EXPECT_EQ(owner->job_group->currentText(), "전사");
    EXPECT_EQ(owner->expanded, 1);
    EXPECT_EQ(owner->statuses.back(), "통합 검색 조건을 불러왔습니다.");
    EXPECT_EQ(bar->names->currentData().toString(), "a");
}

TEST_F(BarTest, RefusedLoadsLeaveTheFormAsItWas)
{
    save_as("a");
    owner->lv_min->setValue(42);
    owner->running = true;
    bar->load_button->click();
    EXPECT_EQ(last_notice(), "조건 불러오기|검색을 중지한 뒤 조건을 불러오세요.|warning");
    owner->running = false;

    // The list still offers a, though the file no longer has it: the load reads the file again and
    // reports the missing key in quotes.
    put_bytes(path, R"({"schema":1,"equipment":{},"detailed":{}})");
    bar->load_button->click();
    EXPECT_EQ(last_notice(), "조건 불러오기|'a'|warning");
    EXPECT_EQ(owner->lv_min->value(), 42);
    // No reset ran, so both refusals came before the form was changed.
    EXPECT_EQ(owner->resets, 0);
}

TEST_F(BarTest, ARejectedEntryPutsTheSnapshotAndTheTypedDateBack)
{
    save_as("a");
    // 제논 is not a job of 전사, so the restore fails after the form has been reset and has to be
    // undone.
    put_bytes(
        path,
        R"({"schema":1,"equipment":{},"detailed":{"a":{"controls":{"lv_min":1,"job_group":"전사","job":"제논"},"date_mode":"latest"}}})");
    struct Case
    {
        int throws_from; // the form's reset of that number and later ones throw
        const char* message;
    };
    // At 1 the restore's reset passes and the put-back's reset throws; at 0 the restore itself
    // stops at its reset.
    const Case cases[] = {
        {-1, "사용할 수 없는 저장 조건: 제논"},
        {1, "사용할 수 없는 저장 조건: 제논"}, // the put-back fails as well: the restore's error is reported
        {0, "reset failed"},                   // an error of a kind of its own is shown the same way
    };
    for (const Case& c : cases) {
        owner->reset_throws_from = c.throws_from;
        owner->resets = 0;
        owner->lv_min->setValue(42);
        owner->name->setText("typed");
        // Half a date can't live in a captured state, which would hold the latest day, so the
        // typed text has to be put back separately, even when the rest of the form can't be.
        owner->date_picker->setText("2026-0");
        bar->load_button->click();
        EXPECT_EQ(last_notice(), QString("조건 불러오기|%1|warning").arg(c.message)) << c.throws_from;
        EXPECT_EQ(owner->date_picker->text(), "2026-0") << c.throws_from;
        // The other cases make a reset throw during the put-back, so the form's values are checked
        // for the first case alone.
        if (c.throws_from < 0) {
            EXPECT_EQ(owner->lv_min->value(), 42);
            EXPECT_EQ(owner->name->text(), "typed");
            EXPECT_EQ(owner->job_group->currentText(), "전체");
        }
    }
    // Sections are expanded after a load that worked, and none did here.
    EXPECT_EQ(owner->expanded, 0);
}

TEST_F(BarTest, DeleteRemovesTheNameAndANameAlreadyGoneIsNoError)
{
    save_as("a");
    save_as("b");
    select("a");
    bar->delete_button->click();
    EXPECT_EQ(listed(), (QStringList{"저장한 통합 검색 조건", "b"}));
    // Deleting the selected name falls back to the placeholder, not to the neighbour b.
    EXPECT_EQ(bar->names->currentIndex(), 0);
    EXPECT_EQ(bak("").find(R"("a":)"), std::string::npos);

    select("b");
    // The file loses b while the bar still lists it. The wanted result is already there, so the
    // deletion reports success and leaves the same bytes.
    put_bytes(path, R"({"schema":1,"equipment":{},"detailed":{}})");
    bar->delete_button->click();
    EXPECT_EQ(last_notice(), "<none>");
    EXPECT_EQ(owner->statuses.back(), "선택한 저장 조건을 삭제했습니다.");
    EXPECT_EQ(bak(""), R"({"schema":1,"equipment":{},"detailed":{}})");
    EXPECT_EQ(listed(), QStringList{"저장한 통합 검색 조건"});
}

TEST_F(BarTest, ThePlaceholderSelectsNothing)
{
    save_as("a");
    bar->names->setCurrentIndex(0);
    const std::string before = bak("");
    // The save's own prompt is already recorded, so the count is compared with this one and not
    // with zero.
    const auto notices = dialogs.records().size();
    bar->load_button->click();
    bar->delete_button->click();
    EXPECT_EQ(dialogs.records().size(), notices);
    EXPECT_EQ(bak(""), before);
    EXPECT_EQ(owner->resets, 0);
}

TEST_F(BarTest, AFullDiskKeepsTheFileAndNamesItInKorean)
{
    if (!kelvarn::testing::FileSizeLimit::supported)
        GTEST_SKIP() << kelvarn::testing::kNoFileSizeLimit;
    save_as("a");
    save_as("b"); // what a deletion leaves is still more than the limit
    const std::string before = bak("");
    const QString expected = "조건 저장|검색 조건을 저장하지 못했습니다: '" + QString::fromStdString(path.string()) +
                             "'\n파일 크기가 허용 한도를 넘었습니다.|warning";
    {
        // The limit ends with the block. A record with one captured form is far longer than 64
        // bytes, so the write fails.
        const kelvarn::testing::FileSizeLimit limit(64);
        save_as("c");
    }
    EXPECT_EQ(last_notice(), expected);
    {
        const kelvarn::testing::FileSizeLimit limit(64);
        select("a");
        bar->delete_button->click();
    }
    // A failed deletion gives the same notice under its own title.
    EXPECT_EQ(last_notice(), QString(expected).replace("조건 저장|", "조건 삭제|"));
    EXPECT_EQ(bak(""), before);
    EXPECT_EQ(listed(), (QStringList{"저장한 통합 검색 조건", "a", "b"}));
    // A failed write must not leave its temporary file behind.
    for (const auto& entry : fs::directory_iterator(path.parent_path()))
        EXPECT_FALSE(entry.path().string().ends_with(".tmp")) << entry.path();
}

TEST(SavedSearchRecord, Validity)
{
    struct Case
    {
        const char* record;
        bool valid;
    };
    // The schema may be written 1 or 1.0 but not as text. Both sections are required and detailed
    // must be an object, while an extra key such as x is accepted.
    const Case cases[] = {
        {R"({"schema":1,"equipment":{},"detailed":{}})", true},
        {R"({"schema":1.0,"equipment":{},"detailed":{},"x":0})", true},
        {R"({"schema":2,"equipment":{},"detailed":{}})", false},
        {R"({"schema":"1","equipment":{},"detailed":{}})", false},
        {R"({"equipment":{},"detailed":{}})", false},
        {R"({"schema":1,"equipment":{},"detailed":[]})", false},
        {R"({"schema":1,"detailed":{}})", false},
        {R"([1])", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ss::SavedSearchBar::valid_record(Json::parse(c.record)), c.valid) << c.record;
}

} // namespace
