// The finder page's HEXA core picker: the grid of core levels, the requests that draw it and start the
// loader (the real one, against the fake Open API server), and the level conditions read off it.
#include "kelvarn/ui/character_finder_module/character_finder_module.h"

#include <stdlib.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <optional>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include <QApplication>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QTextDocument>
#include <QToolButton>

#include <gtest/gtest.h>

#include "core/api_client_support.h"
#include "home_module_env.h"
#include "kelvarn/base/clock.h"
#include "kelvarn/base/json.h"
#include "kelvarn/core/hexa_catalog/hexa_catalog.h"
#include "kelvarn/paths.h"
#include "kelvarn/shared/remote_image_label.h"
#include "kelvarn/ui/character_finder_module/search/hexa_loader.h"
#include "kelvarn/ui/responsive/responsive_grid.h"
#include "kelvarn/ui/town/town.h"
#include "support/fake_openapi_server.h"
#include "support/host.h"
#include "support/qt_events.h"

namespace {

namespace fs = std::filesystem;
namespace cfm = kelvarn::ui::character_finder_module;
namespace clock = kelvarn::clock;
namespace hexa = kelvarn::core::hexa_catalog;
using cfm::DetailedCharacterFinderModule;
using kelvarn::Json;
using kelvarn::testing::RecordedRequest;
using kelvarn::testing::ScriptedResponse;

// The environment and the fake server get the same key. The missing-key tests unset only the
// environment side, so the page fails before it sends anything.
const std::string kKey = "test-key-hexa-page";
const QString kPrompt = QStringLiteral("HEXA 검색은 세부 직업을 하나 선택했을 때 사용할 수 있습니다.");

// Entries {"name", "linked_skill": []} of the given names.
Json entries(const std::vector<std::string>& names)
{
    // Built as an explicit array, so a call without names still gives an empty list and not a null
    // value.
    Json list = Json::array();
    for (const std::string& name : names)
        list.push_back(Json{{"name", name}, {"linked_skill", Json::array()}});
    return list;
}

// Counts from 1: numbered("스킬", 3) gives "스킬 1", "스킬 2", "스킬 3", and a count of 0 gives an empty
// list.
std::vector<std::string> numbered(const std::string& stem, int count)
{
    std::vector<std::string> names;
    for (int i = 1; i <= count; ++i)
        names.push_back(stem + " " + std::to_string(i));
    return names;
}

// A tool tip as the user reads it.
QString shown_tip(const QString& tip)
{
    // A tip without markup is returned untouched, line breaks included. A rich one goes through
    // QTextDocument, which resolves tags and entities, so tests can compare one expected text
    // whichever form the page chose.
    if (!Qt::mightBeRichText(tip))
        return tip;
    QTextDocument document;
    document.setHtml(tip);
    return document.toPlainText();
}

// Pumps the event loop until `done` holds, for at most `limit_ms` real milliseconds.
// Deferred deletions included: a loader that ended before the page went is deleted by one posted
// outside any event loop, which processEvents alone never delivers.
bool pump_until(const std::function<bool()>& done, int limit_ms = 20000)
{
    // The result says whether the condition was met. Most callers assert it, so a load that hangs
    // fails the test at the limit instead of blocking the run.
    return kelvarn::testing::process_events_until(done, limit_ms);
}

// Fixture shared by the picker tests. The page's real loader talks to the fake server, whose
// handler can hold a job's ranking answer, so a test can inspect the page in the middle of a load.
// Time comes from a fake clock, which lets stored lists have a chosen age.
class HexaPicker : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The API layer keeps state for the whole process, so it is reset before the key is set
        // and once more after the test's threads have ended.
        kelvarn::testing::reset_api_process_state();
        kelvarn::testing::set_env("KELVARN_NEXON_API_KEY", kKey);
        server.set_api_key(kKey);
        // The answers chain by name, so each load finds cores of its own job: filter "전사-히어로"
        // ranks "히어로1", whose id is "ocid-히어로1", whose matrix lists "히어로 스킬". A core that shows up
        // in the grid thus tells which job was loaded.
        server.set_handler([this](const RecordedRequest& request) -> std::optional<ScriptedResponse> {
            if (request.endpoint == "ranking/overall") {
                // "전사-히어로" -> one hero ranked first.
                const std::string filter = request.param("class").value_or("");
                // Takes the part after the first dash. Without a dash, find gives npos, npos + 1
                // wraps to 0, and the whole filter is taken as the job.
                const std::string job = filter.substr(filter.find('-') + 1);
                std::unique_lock lock(mutex);
                // Both sides are optionals: while unreadable_world_type is unset, a request that
                // carries a world type never matches.
                const bool unreadable = request.param("world_type") == unreadable_world_type;
                // Counted mode, answered ahead of the gate. With readable_after = 2 the first two
                // matching requests get an HTML body at once; the third finds 0, waits at the gate
                // if its job is held, and then gets the normal ranking.
                if (unreadable && readable_after && *readable_after > 0) {
                    --*readable_after;
                    return ScriptedResponse::raw(200, "<html>502 Bad Gateway</html>", "text/html");
                }
                // Waiting releases the mutex, so the test thread can still call hold() or
                // open_gate() and other requests can be answered. Only ranking requests stop here;
                // once past the ranking, a load runs through.
                gate_open.wait(lock, [&] { return !held.contains(job); });
                // Without a count, every matching answer stays unreadable: the byte 0xff never
                // occurs in valid UTF-8, so the name cannot be decoded although the status is 200.
                if (unreadable && !readable_after)
                    return ScriptedResponse::raw(200, "{\"ranking\":[{\"character_name\":\"\xff\"}]}",
                                                 "application/json");
                return ScriptedResponse::json(Json{{"ranking", Json::array({Json{{"character_name", job + "1"},
                                                                                 {"character_level", 280},
                                                                                 {"class_name", "전사"},
                                                                                 {"sub_class_name", job},
                                                                                 {"ranking", 1}}})}});
            }
            if (request.endpoint == "id")
                return ScriptedResponse::json(Json{{"ocid", "ocid-" + request.param("character_name").value_or("")}});
            if (request.endpoint == "character/hexamatrix") {
                const std::string ocid = request.param("ocid").value_or("");
                // Drops the 5 bytes of "ocid-" and the final "1". "ocid-히어로1" has 15 bytes, so
                // substr(5, 9) leaves the three 3-byte syllables of "히어로". This relies on the ocid
                // having come from the id branch above.
                const std::string job = ocid.substr(5, ocid.size() - 6); // "ocid-" + job + "1"
                Json cores = Json::array();
                // Three cores of three types per job, two named after the job and one common to
                // all. Loaded into an empty catalog they make the "3개" the status tests expect;
                // merged with one other stored core they make 4. The first pair is spelled out
                // because the list's element type is deduced from it.
                for (const auto& [name, type] : {std::pair<std::string, std::string>{job + " 스킬", "스킬 코어"},
                                                 {job + " 마스터리", "마스터리 코어"},
                                                 {"솔 야누스", "공용 코어"}})
                    cores.push_back(Json{{"hexa_core_name", name}, {"hexa_core_type", type}});
                return ScriptedResponse::json(Json{{"character_hexa_core_equipment", cores}});
            }
            // An endpoint without a script of its own still gets valid JSON, just with nothing in
            // it.
            return ScriptedResponse::json(Json::object());
        });
    }
    void TearDown() override
    {
        // Comes first: a loader whose ranking request is still held could not finish, and the
        // waits below would run to their limit.
        open_gate();
        // A test may already have destroyed the page itself, so the wait for its loader is skipped
        // when there is none.
        if (page)
            pump_until([&] { return page->hexa_loader == nullptr; });
        page.reset();
        // Loaders handed to the application end before the next test changes the clock and the server.
        pump_until([] { return qApp->findChildren<cfm::HexaCatalogLoadThread*>().isEmpty(); });
        kelvarn::testing::reset_api_process_state();
        kelvarn::testing::unset_env("KELVARN_NEXON_API_KEY");
    }

    // The page, its initial "전체" request handled.
    DetailedCharacterFinderModule& build()
    {
        // Assigning here would destroy a previous page only after the new one is built, so a test
        // that builds twice resets the first page before calling this again.
        page = std::make_unique<DetailedCharacterFinderModule>();
        QApplication::processEvents();
        return *page;
    }

    // Stores groups for the job as written `hours_ago` before the fake clock's now.
    void store(const std::string& job, const Json& groups, double hours_ago)
    {
        // The age is a fractional count of hours, cast to the clock's own tick. 23 puts the write
        // 82,800 seconds before the fake now.
        auto earlier = std::make_shared<clock::FakeSource>(
            fake->now_utc() - std::chrono::duration_cast<clock::UtcTime::duration>(
                                  std::chrono::duration<double, std::ratio<3600>>(hours_ago)));
        // The catalog takes the time of its entry from the current clock source, so the earlier
        // source has to be in place during the update. It ends with this function, after which the
        // entry looks hours_ago old to the page.
        clock::ScopedSource at(earlier);
        // Writes through a catalog object of its own, so the page meets the list as stored data.
        // Tests that use it call it before build().
        hexa::HexaCoreCatalog catalog(kelvarn::paths::USER_DATA_DIR() / "hexa_core_catalog.json");
        catalog.update(job, groups);
    }

    // Takes the bare job name, such as "히어로", not the class filter. It must be called before the
    // action that starts the load, or the answer may already be on its way.
    void hold(const std::string& job)
    {
        std::lock_guard lock(mutex);
        held.insert(job);
    }
    // Releases all held jobs, not just one, and later requests pass too until hold() is called
    // again.
    void open_gate()
    {
        {
            std::lock_guard lock(mutex);
            held.clear();
        }
        // The set is emptied before the wake-up because each waiting handler checks it again on
        // waking. The lock is already released here, so a woken handler need not wait for this
        // thread.
        gate_open.notify_all();
    }
    // Goes through the combo box, so the page reacts as it would to a user's choice: it redraws
    // the grid, sets the status and starts a load if one is needed.
    void select(const QString& job) { page->job_box->setCurrentText(job); }
    // Both parts are needed: while one loader runs, a request for another job is parked in
    // _hexa_pending and is still to come when the loader pointer goes null.
    bool idle() const { return page->hexa_loader == nullptr && !page->_hexa_pending; }

    // The class filters of the ranking requests sent so far, world type 0 only.
    std::vector<std::string> loaded_jobs() const
    {
        // One load asks for the ranking of more than one world type. Counting a single type gives
        // one entry per load, in order, as long as that ranking is not asked again.
        std::vector<std::string> jobs;
        for (const RecordedRequest& request : server.requests())
            if (request.endpoint == "ranking/overall" && request.param("world_type") == "0")
                jobs.push_back(request.param("class").value_or(""));
        return jobs;
    }

    // Follows hexa_group_boxes, so the result also checks the order in which the types are drawn.
    QStringList titles() const
    {
        QStringList out;
        for (const auto& [type, box] : page->hexa_group_boxes)
            out << box->findChild<QLabel*>(QStringLiteral("detailGroupTitle"))->text();
        return out;
    }
    QStringList hints() const
    {
        QStringList out;
        for (const auto& [type, box] : page->hexa_group_boxes)
            out << box->findChild<QLabel*>(QStringLiteral("detailGroupHint"))->text();
        return out;
    }
    // The name texts of one type's rows, top to bottom.
    QStringList names(const QString& type) const
    {
        QStringList out;
        // The rows are a sequence of type and row-list pairs, not a map, so the type is searched
        // for. An unknown type gives an empty list; reserved rows are included with their
        // placeholder text.
        for (const auto& [key, rows] : page->hexa_slot_rows)
            if (key == type)
                for (const auto& row : rows)
                    out << row.name->text();
        return out;
    }
    // The key is the type plus the name without surrounding blanks. Null means the core is not
    // listed, which some tests check for; reserved rows have level boxes too but are not found
    // here.
    QSpinBox* spin(const QString& type, const QString& name) const
    {
        for (const auto& [key, box] : page->hexa_spins)
            if (key == std::make_pair(type, name))
                return box;
        return nullptr;
    }

    // The order of these members matters. The fake clock must exist before ScopedSource installs
    // it and the server before its address is read, and the page, declared after them, is
    // destroyed before them.
    kelvarn::testing::home_env::Fixture env;
    std::shared_ptr<clock::FakeSource> fake = std::make_shared<clock::FakeSource>();
    clock::ScopedSource scoped{fake};
    kelvarn::testing::FakeOpenApiServer server;
    kelvarn::testing::ScopedApiBase base{server.base_url()};
    std::unique_ptr<DetailedCharacterFinderModule> page;

    // The handler holds this lock while it reads or changes the three members below, since it
    // shares them with the test thread.
    std::mutex mutex;
    std::condition_variable gate_open;
    std::set<std::string> held;
    std::optional<std::string> unreadable_world_type; // its ranking answers cannot be read
    std::optional<int> readable_after;                // when set, only that many of them, each answered at once
};

// These types are drawn even when no core is known for them, in this order. Other types come after
// them, so the first such box has index 4.
const QStringList kFourTypes = {"스킬 코어", "마스터리 코어", "강화 코어", "공용 코어"};

TEST_F(HexaPicker, EmptyMapDrawsFourBoxesOfFourWaitingRowsAndNoLevels)
{
    auto& p = build();
    EXPECT_EQ(p.hexa_status->text(), kPrompt);
    EXPECT_EQ(p.hexa_loader, nullptr);
    p._render_hexa_groups(Json::object());

    EXPECT_EQ(titles(), kFourTypes);
    EXPECT_EQ(hints(), QStringList({"0 / 4", "0 / 4", "0 / 4", "0 / 4"}));
    // The reserved rows own a level box each, but none is registered in hexa_spins. That is why an
    // empty grid yields no conditions.
    EXPECT_TRUE(p.hexa_spins.empty());
    EXPECT_EQ(p._hexa_conditions(), Json::array());
    for (const auto& [type, rows] : p.hexa_slot_rows) {
        ASSERT_EQ(rows.size(), 4u);
        for (const auto& row : rows) {
            EXPECT_EQ(row.icon->text(), "+");
            EXPECT_EQ(row.icon->objectName(), "hexaReservedIcon");
            // Equal minimum and maximum prove a fixed size without a layout pass, which the page
            // has not had because it was never shown.
            EXPECT_EQ(row.icon->minimumSize(), QSize(44, 44));
            EXPECT_EQ(row.icon->maximumSize(), QSize(44, 44));
            EXPECT_EQ(row.icon->alignment(), Qt::AlignCenter);
            EXPECT_EQ(row.name->text(), "코어 목록 대기");
            EXPECT_EQ(row.name->objectName(), "hexaReservedName");
            EXPECT_EQ(row.name->toolTip(), "세부 직업을 선택하고 코어 목록을 조회해 주세요.");
            EXPECT_TRUE(row.name->wordWrap());
            EXPECT_EQ(row.level->objectName(), "hexaLevel");
            EXPECT_FALSE(row.level->isEnabled());
            // Qt shows the special text in place of the number when the value is the minimum, so
            // the box reads "—" while its value is 0.
            EXPECT_EQ(row.level->specialValueText(), "—");
            EXPECT_EQ(row.level->text(), "—");
            EXPECT_EQ(row.level->value(), 0);
            EXPECT_TRUE(row.level->toolTip().isEmpty());
        }
    }
    // Before the responsive grid's first placement the boxes stand two per row.
    for (int idx = 0; idx < 4; ++idx) {
        int row = 0, column = 0, rows = 0, columns = 0;
        p.hexa_groups_layout->getItemPosition(p.hexa_groups_layout->indexOf(p.hexa_group_boxes[idx].second), &row,
                                              &column, &rows, &columns);
        // Index 3, for example, has to be at column 1, row 1. QPoint holds the column as x and the
        // row as y.
        EXPECT_EQ(QPoint(column, row), QPoint(idx % 2, idx / 2));
    }
    for (const auto& [type, box] : p.hexa_group_boxes)
        EXPECT_EQ(box->objectName(), "detailSubPanel");
}

// Covers more cores than the usual four rows, fewer, none, and a type outside the fixed four. The
// unknown type with an empty list gets no box at all, while the fixed types without cores keep
// theirs.
TEST_F(HexaPicker, CoresFillTheirBoxesAndTheRestReadsToCome)
{
    auto& p = build();
    p._render_hexa_groups(Json{{"스킬 코어", entries(numbered("스킬", 6))},
                               {"마스터리 코어", entries({"마스터리 1", "마스터리 2"})},
                               {"빈 종류", Json::array()},
                               {"기타 코어", entries({"특수"})}});

    EXPECT_EQ(titles(), kFourTypes + QStringList{"기타 코어"});
    // The hint is listed cores over rows drawn, and a box has at least four rows: 6 cores give "6
    // / 6", 2 give "2 / 4". A missing fixed type gives "0 / 4".
    EXPECT_EQ(hints(), QStringList({"6 / 6", "2 / 4", "0 / 4", "0 / 4", "1 / 4"}));
    EXPECT_EQ(names("스킬 코어"), QStringList({"스킬 1", "스킬 2", "스킬 3", "스킬 4", "스킬 5", "스킬 6"}));
    EXPECT_EQ(names("마스터리 코어"), QStringList({"마스터리 1", "마스터리 2", "추가 예정", "추가 예정"}));
    // Since the map holds some cores, empty rows now read as still to come, not as waiting for a
    // list.
    EXPECT_EQ(names("강화 코어"), QStringList({"추가 예정", "추가 예정", "추가 예정", "추가 예정"}));
    EXPECT_EQ(p.hexa_slot_rows[1].second[2].name->toolTip(), "새 코어가 공개되어 조회되면 이 자리에 표시됩니다.");
    int row = 0, column = 0, rows = 0, columns = 0;
    p.hexa_groups_layout->getItemPosition(p.hexa_groups_layout->indexOf(p.hexa_group_boxes[4].second), &row, &column,
                                          &rows, &columns);
    // The fifth box has index 4: column 4 % 2 = 0, row 4 / 2 = 2.
    EXPECT_EQ(QPoint(column, row), QPoint(0, 2));

    // The registered level boxes must follow the grid from top to bottom, 6 + 2 + 1 = 9 of them,
    // with none for reserved rows. The search conditions are read in the same order.
    std::vector<std::pair<QString, QString>> keys;
    for (const auto& [key, box] : p.hexa_spins)
        keys.push_back(key);
    std::vector<std::pair<QString, QString>> expected;
    for (const std::string& name : numbered("스킬", 6))
        expected.emplace_back("스킬 코어", QString::fromStdString(name));
    expected.emplace_back("마스터리 코어", "마스터리 1");
    expected.emplace_back("마스터리 코어", "마스터리 2");
    expected.emplace_back("기타 코어", "특수");
    EXPECT_EQ(keys, expected);

    const auto& real = p.hexa_slot_rows[0].second[0];
    auto* icon = qobject_cast<kelvarn::shared::remote_images::RemoteImageLabel*>(real.icon);
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(icon->objectName(), "hexaSkillIcon");
    EXPECT_EQ(icon->size(), QSize(44, 44));
    EXPECT_EQ(icon->text(), "—"); // no icon address
    EXPECT_EQ(real.name->objectName(), "fieldLabel");
    EXPECT_EQ(real.name->textFormat(), Qt::PlainText);
    EXPECT_EQ(real.level->minimum(), 0);
    EXPECT_EQ(real.level->maximum(), 30);
    EXPECT_EQ(real.level->prefix(), "Lv. ");
    // A listed core at 0 reads "미적용" instead of "Lv. 0". The prefix appears only from 1 on, as the
    // value 7 shows below.
    EXPECT_EQ(real.level->text(), "미적용");
    EXPECT_EQ(real.level->width(), 105);
    EXPECT_EQ(real.level->minimumWidth(), 105);
    EXPECT_TRUE(real.level->isEnabled());
    EXPECT_EQ(real.level->toolTip(),
              "미적용은 검색 조건에서 제외됩니다. Lv.1~30을 입력하면 해당 코어 레벨을 정확히 비교합니다.");
    real.level->setValue(7);
    EXPECT_EQ(real.level->text(), "Lv. 7");
    // Reaches the grid of rows by position: second item of the box's outer layout, then the first
    // item inside it. A change to how the box nests its layouts has to be followed here.
    auto* rows_grid =
        qobject_cast<QGridLayout*>(real.name->parentWidget()->layout()->itemAt(1)->layout()->itemAt(0)->layout());
    ASSERT_NE(rows_grid, nullptr);
    // Each row is as high as the 44-pixel icon, so rows with different content still line up.
    for (int r = 0; r < 6; ++r)
        EXPECT_EQ(rows_grid->rowMinimumHeight(r), 44);
    EXPECT_EQ(rows_grid->verticalSpacing(), 5);
    EXPECT_EQ(rows_grid->horizontalSpacing(), 8);
}

// A redraw replaces the level boxes, so levels are carried over by type and name from the grid
// being replaced. A core missing from one redraw loses its level for good.
TEST_F(HexaPicker, ALevelSurvivesARedrawOnlyWhileItsCoreIsListed)
{
    auto& p = build();
    const Json first = {{"스킬 코어", entries({"A", "B"})}, {"공용 코어", entries({"솔 야누스"})}};
    p._render_hexa_groups(first);
    spin("스킬 코어", "A")->setValue(17);
    spin("공용 코어", "솔 야누스")->setValue(3);

    // Listed again, in another place and with blanks around the name.
    p._render_hexa_groups(Json{{"스킬 코어", entries({"B", " A "})}, {"공용 코어", entries({"솔 야누스"})}});
    // " A " was registered as "A", so it matched the level set before, although it moved from
    // first to second place.
    EXPECT_EQ(spin("스킬 코어", "A")->value(), 17);
    EXPECT_EQ(spin("스킬 코어", "B")->value(), 0);
    EXPECT_EQ(spin("공용 코어", "솔 야누스")->value(), 3);

    p._render_hexa_groups(Json{{"공용 코어", entries({"솔 야누스"})}});
    EXPECT_EQ(spin("스킬 코어", "A"), nullptr);
    EXPECT_EQ(spin("공용 코어", "솔 야누스")->value(), 3);
    p._render_hexa_groups(first);
    // The redraw before this one had no "A", so there was no value left to carry over and it
    // starts again at 0. The other type was listed throughout and keeps its 3.
    EXPECT_EQ(spin("스킬 코어", "A")->value(), 0);
    EXPECT_EQ(spin("스킬 코어", "A")->text(), "미적용");
    EXPECT_EQ(spin("공용 코어", "솔 야누스")->value(), 3);

    // The old widgets go on the next event-loop pass.
    QPointer<QSpinBox> old = spin("공용 코어", "솔 야누스");
    p._render_hexa_groups(Json::object());
    // The replaced box is still alive right after the redraw because its deletion is only posted.
    // Code that runs within the same pass can still touch it.
    EXPECT_FALSE(old.isNull());
    QApplication::processEvents();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(old.isNull());
}

TEST_F(HexaPicker, NamesAndToolTipsShowTheTextAsTyped)
{
    auto& p = build();
    // One catalog entry with the name and the tip the user should see. The cases cover a skill
    // name equal to the core's, a different one, a blank one, and text that looks like markup.
    // Only a different, non-blank skill name adds the "대표 스킬" line.
    struct Case
    {
        Json entry;
        QString name;
        QString tip;
    };
    const std::vector<Case> cases = {
        {Json{{"name", "레이지 업라이징"}, {"icon_skill_name", "레이지 업라이징"}}, "레이지 업라이징",
         "레이지 업라이징"},
        {Json{{"name", "솔 야누스"}, {"icon_skill_name", "솔 야누스 : 새벽"}}, "솔 야누스",
         "솔 야누스\n대표 스킬: 솔 야누스 : 새벽"},
        {Json{{"name", "코어"}, {"icon_skill_name", "  "}}, "코어", "코어"},
        {Json{{"name", "<b>x</b>"}, {"icon_skill_name", "<i>y</i> & z"}}, "<b>x</b>",
         "<b>x</b>\n대표 스킬: <i>y</i> & z"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        p._render_hexa_groups(Json{{"스킬 코어", Json::array({c.entry})}});
        const auto& row = p.hexa_slot_rows[0].second[0];
        EXPECT_EQ(row.name->text(), c.name);
        EXPECT_EQ(row.name->textFormat(), Qt::PlainText);
        // Compares what is displayed, not the raw string. If the markup were interpreted,
        // "<b>x</b>" would come out as "x" and fail here.
        EXPECT_EQ(shown_tip(row.name->toolTip()), c.tip);
        EXPECT_EQ(shown_tip(row.icon->toolTip()), c.tip);
    }
    // A type from the API is a plain title too.
    p._render_hexa_groups(Json{{"<u>새 종류</u>", entries({"코어"})}});
    // The four fixed types are drawn first even though the map does not have them, so the unknown
    // type is the fifth box.
    auto* title = p.hexa_group_boxes[4].second->findChild<QLabel*>(QStringLiteral("detailGroupTitle"));
    EXPECT_EQ(title->text(), "<u>새 종류</u>");
    EXPECT_EQ(title->textFormat(), Qt::PlainText);
}

TEST_F(HexaPicker, BoxesStandInTwoColumnsFromA950PixelViewport)
{
    auto& p = build();
    p.hexa_toggle->setChecked(true);
    p._render_hexa_groups(Json{{"스킬 코어", entries({"A"})}});
    QWidget* viewport = p._search_viewport;
    // The column count follows the viewport's real width, and that is only laid out once the page
    // is shown.
    p.show();
    // Only the window can be resized directly, so it is changed by the viewport's difference. With
    // a window of 1200 around a viewport of 1180, asking for 950 sets the window to 970. It tries
    // again because a resize can change what surrounds the viewport.
    auto set_viewport_width = [&](int width) {
        for (int tries = 0; tries < 4 && viewport->width() != width; ++tries) {
            p.resize(p.width() + width - viewport->width(), 1400);
            QApplication::processEvents();
        }
        QApplication::processEvents();
    };
    auto cell = [&](int idx) {
        int row = 0, column = 0, rows = 0, columns = 0;
        p.hexa_groups_layout->getItemPosition(p.hexa_groups_layout->indexOf(p.hexa_group_boxes[idx].second), &row,
                                              &column, &rows, &columns);
        return QPoint(column, row);
    };
    // 949 and 950 are the two sides of the switch. Going from 1400 back to 700 shows that the grid
    // also returns to one column. The point is the second box's cell: below the first, or beside
    // it.
    for (const auto& [width, second] : {std::pair{949, QPoint(0, 1)}, std::pair{950, QPoint(1, 0)},
                                        std::pair{1400, QPoint(1, 0)}, std::pair{700, QPoint(0, 1)}}) {
        SCOPED_TRACE(width);
        set_viewport_width(width);
        // Stops the test if the width was not reached, since the checks below mean nothing one
        // pixel off.
        ASSERT_EQ(viewport->width(), width);
        EXPECT_EQ(cell(0), QPoint(0, 0));
        EXPECT_EQ(cell(1), second);
        EXPECT_EQ(p._hexa_grid->columns(), second.x() == 1 ? 2 : 1);
    }
}

TEST_F(HexaPicker, ConditionsFollowTheGridOrderWhateverTheEntryOrder)
{
    auto& p = build();
    EXPECT_EQ(p._hexa_conditions(), Json::array());
    // The mastery type is given first, yet the skill type has to lead in the conditions because
    // the grid draws it first.
    p._render_hexa_groups(Json{{"마스터리 코어", entries({"레이징 블로우 VI"})},
                               {"스킬 코어", entries({"레이지 업라이징", "소드 일루전"})}});
    EXPECT_EQ(p._hexa_conditions(), Json::array());
    spin("마스터리 코어", "레이징 블로우 VI")->setValue(10);
    spin("스킬 코어", "레이지 업라이징")->setValue(20);
    // "소드 일루전" is listed but stays at 0, so it does not appear; a level of 0 means no condition,
    // not a condition of level 0.
    const Json expected = Json::parse(R"([{"type":"스킬 코어","name":"레이지 업라이징","level":20},
                                          {"type":"마스터리 코어","name":"레이징 블로우 VI","level":10}])");
    EXPECT_EQ(p._hexa_conditions(), expected);
    EXPECT_EQ(p._hexa_conditions().dump(), expected.dump()); // key order too
    spin("스킬 코어", "레이지 업라이징")->setValue(0);
    EXPECT_EQ(p._hexa_conditions().size(), 1u);
    spin("마스터리 코어", "레이징 블로우 VI")->setValue(0);
    EXPECT_EQ(p._hexa_conditions(), Json::array());
}

TEST_F(HexaPicker, TheSearchConfigurationCarriesTheLevelsAndTheResetClearsThem)
{
    store("히어로", Json{{"스킬 코어", entries({"레이지 업라이징"})}, {"마스터리 코어", entries({"레이징 블로우 VI"})}},
          1);
    auto& p = build();
    // The list was stored an hour ago, so selecting the job draws it at once and the level boxes
    // below exist without waiting for a load.
    select("히어로");
    p.guild->setText("길드");
    spin("마스터리 코어", "레이징 블로우 VI")->setValue(10);
    spin("스킬 코어", "레이지 업라이징")->setValue(20);
    const Json cfg = p.config();
    EXPECT_EQ(cfg.at("hexa_conditions"), p._hexa_conditions());
    EXPECT_EQ(cfg.at("hexa_conditions").size(), 2u);
    // The filter flag follows from the levels: on with two conditions here, off at the end when
    // the reset has left none.
    EXPECT_EQ(cfg.at("use_hexa_filter"), true);

    // Even a grid drawn for "전체" (as a restored condition set draws it) loses its levels in a reset.
    select("전체");
    p._render_hexa_groups(Json{{"공용 코어", entries({"솔 야누스"})}});
    spin("공용 코어", "솔 야누스")->setValue(5);
    p.reset_all();
    EXPECT_EQ(p._hexa_conditions(), Json::array());
    for (const auto& [key, box] : p.hexa_spins)
        EXPECT_EQ(box->value(), 0);
    p.guild->setText("길드");
    EXPECT_EQ(p.config().at("use_hexa_filter"), false);
}

TEST_F(HexaPicker, AllJobsShowsThePromptAndTheWaitingGridWithoutALoad)
{
    // Fresh enough that selecting the job starts no load. Without it the final check for zero
    // requests could not hold.
    store("히어로", Json{{"스킬 코어", entries({"레이지 업라이징"})}}, 1);
    auto& p = build();
    select("히어로");
    EXPECT_EQ(titles(), kFourTypes);
    select("전체");
    EXPECT_EQ(p.hexa_status->text(), kPrompt);
    EXPECT_EQ(names("스킬 코어"),
              QStringList({"코어 목록 대기", "코어 목록 대기", "코어 목록 대기", "코어 목록 대기"}));
    EXPECT_EQ(p.hexa_loader, nullptr);
    EXPECT_EQ(server.hit_count(), 0u);
}

TEST_F(HexaPicker, StoredListIsShownAtOnceAndLoadedAgainOnlyWhenStaleOrAskedFor)
{
    const Json stored = {{"스킬 코어", entries({"히어로 스킬", "레이지 업라이징"})}};
    // 23 hours here and 25 in the next test lie on either side of the age at which a stored list
    // is loaded again.
    store("히어로", stored, 23);
    auto& p = build();
    select("히어로");
    EXPECT_EQ(p.hexa_status->text(), "히어로 · 저장된 코어 목록 표시 중");
    EXPECT_EQ(names("스킬 코어"), QStringList({"히어로 스킬", "레이지 업라이징", "추가 예정", "추가 예정"}));
    EXPECT_EQ(p.hexa_loader, nullptr);
    EXPECT_TRUE(p.hexa_refresh_btn->isEnabled());

    // The refresh button loads a fresh list past every response cache.
    hold("히어로");
    p.hexa_refresh_btn->click();
    ASSERT_NE(p.hexa_loader, nullptr);
    EXPECT_TRUE(p.hexa_loader->force_refresh);
    EXPECT_FALSE(p.hexa_refresh_btn->isEnabled());
    // A list already on screen keeps its status during the refresh; the loading text is for jobs
    // with nothing stored.
    EXPECT_EQ(p.hexa_status->text(), "히어로 · 저장된 코어 목록 표시 중");
    open_gate();
    ASSERT_TRUE(pump_until([&] { return idle(); }));
    EXPECT_TRUE(p.hexa_refresh_btn->isEnabled());
    // Stored first, then what the load found.
    EXPECT_EQ(p.hexa_status->text(), "히어로 · HEXA 코어 4개 · 종류별 자동 표시");
    EXPECT_EQ(names("스킬 코어"), QStringList({"히어로 스킬", "레이지 업라이징", "추가 예정", "추가 예정"}));
    // The count of 4 is 2 stored plus 3 loaded, less "히어로 스킬", which is in both. Merging keeps the
    // stored order and does not drop "레이지 업라이징", although the answer lacks it.
    EXPECT_EQ(names("공용 코어"), QStringList({"솔 야누스", "추가 예정", "추가 예정", "추가 예정"}));
    EXPECT_EQ(loaded_jobs(), (std::vector<std::string>{"전사-히어로"}));
}

TEST_F(HexaPicker, AListStored25HoursAgoIsShownAndLoaded)
{
    store("히어로", Json{{"스킬 코어", entries({"레이지 업라이징"})}}, 25);
    auto& p = build();
    // Without the hold the load could finish before the checks on its running state.
    hold("히어로");
    select("히어로");
    EXPECT_EQ(p.hexa_status->text(), "히어로 · 저장된 코어 목록 표시 중");
    EXPECT_EQ(names("스킬 코어").first(), "레이지 업라이징");
    ASSERT_NE(p.hexa_loader, nullptr);
    // A load caused by age is an ordinary one; only the refresh button asks for a forced one.
    EXPECT_FALSE(p.hexa_loader->force_refresh);
    EXPECT_FALSE(p.hexa_refresh_btn->isEnabled());
    open_gate();
    ASSERT_TRUE(pump_until([&] { return idle(); }));
    EXPECT_EQ(p.hexa_status->text(), "히어로 · HEXA 코어 4개 · 종류별 자동 표시");
    // The load wrote the entry anew at the fixture's clock, so the 25 hours no longer count.
    EXPECT_TRUE(p.hexa_core_catalog->is_fresh("히어로"));
}

TEST_F(HexaPicker, NothingStoredShowsTheWaitingGridThenTheLoadedCores)
{
    auto& p = build();
    hold("히어로");
    select("히어로");
    EXPECT_EQ(p.hexa_status->text(), "히어로 · HEXA 코어 목록 불러오는 중...");
    EXPECT_EQ(names("스킬 코어"),
              QStringList({"코어 목록 대기", "코어 목록 대기", "코어 목록 대기", "코어 목록 대기"}));
    EXPECT_FALSE(p.hexa_refresh_btn->isEnabled());
    open_gate();
    ASSERT_TRUE(pump_until([&] { return idle(); }));
    EXPECT_EQ(p.hexa_status->text(), "히어로 · HEXA 코어 3개 · 종류별 자동 표시");
    EXPECT_EQ(names("마스터리 코어"), QStringList({"히어로 마스터리", "추가 예정", "추가 예정", "추가 예정"}));
    EXPECT_TRUE(p.hexa_refresh_btn->isEnabled());
    // Opens the file with a second catalog object, which shows that the result reached the disk
    // and not only the page's memory.
    const hexa::HexaCoreCatalog file(kelvarn::paths::USER_DATA_DIR() / "hexa_core_catalog.json");
    EXPECT_EQ(file.data.at("jobs").at("히어로").at("source"), "nexon-open-api");
    EXPECT_EQ(file.get("히어로")["공용 코어"][0]["name"], "솔 야누스");
}

// A ranking asked again can keep the list loading for minutes: the status names it and counts the
// tries until it is read.
TEST_F(HexaPicker, ARankingAskedAgainIsNamedOnTheStatusUntilItIsRead)
{
    auto& p = build();
    // Two tries get an unreadable body at once and the third is held at the gate, so the status
    // rests at "3/8회" until the test opens it. Without the hold, that text could pass before it is
    // seen.
    unreadable_world_type = "0";
    readable_after = 2;
    hold("히어로");
    select("히어로");
    const QString asking =
        QStringLiteral("히어로 · HEXA 코어 목록 불러오는 중... · 랭킹 1p(일반 월드) 응답을 다시 요청하는 중 · 3/8회");
    EXPECT_TRUE(pump_until([&] { return p.hexa_status->text() == asking; })) << p.hexa_status->text().toStdString();
    open_gate();
    ASSERT_TRUE(pump_until([&] { return idle(); }));
    EXPECT_EQ(p.hexa_status->text(), "히어로 · HEXA 코어 3개 · 종류별 자동 표시");
}

TEST_F(HexaPicker, SwitchingJobsWhileALoadRunsLoadsOnlyTheLastJob)
{
    auto& p = build();
    hold("히어로");
    select("히어로");
    select("팔라딘");
    EXPECT_EQ(p.hexa_status->text(), "팔라딘 · HEXA 코어 목록 불러오는 중...");
    select("다크나이트");
    EXPECT_EQ(p.hexa_status->text(), "다크나이트 · HEXA 코어 목록 불러오는 중...");
    EXPECT_EQ(p.hexa_loader->job, "히어로");
    ASSERT_TRUE(p._hexa_pending.has_value());
    // There is one waiting slot, and each new choice overwrites it, so "팔라딘" is gone by now. The
    // second value is the forced-refresh flag.
    EXPECT_EQ(*p._hexa_pending, std::make_pair(QStringLiteral("다크나이트"), false));
    open_gate();
    // The waiting request is replayed on the next event-loop pass, so idle alone can be seen before it.
    ASSERT_TRUE(pump_until([&] { return loaded_jobs().size() == 2 && idle(); }));

    // Two loads for three selections: the running one is left to finish, then the last choice is
    // loaded.
    EXPECT_EQ(loaded_jobs(), (std::vector<std::string>{"전사-히어로", "전사-다크나이트"}));
    EXPECT_EQ(p.hexa_status->text(), "다크나이트 · HEXA 코어 3개 · 종류별 자동 표시");
    EXPECT_EQ(names("스킬 코어").first(), "다크나이트 스킬");
    // The first job's answer was kept, never shown; the second was never asked for.
    EXPECT_EQ(p.hexa_core_catalog->get("히어로")["스킬 코어"][0]["name"], "히어로 스킬");
    EXPECT_EQ(p.hexa_core_catalog->get("팔라딘"), Json::object());
}

TEST_F(HexaPicker, AWaitingRequestForAJobNoLongerSelectedIsDropped)
{
    auto& p = build();
    hold("히어로");
    select("히어로");
    select("팔라딘");
    select("전체"); // leaves the waiting request in place
    EXPECT_EQ(p.hexa_status->text(), kPrompt);
    open_gate();
    ASSERT_TRUE(pump_until([&] { return idle(); }));
    // A waiting request is replayed one pass after the loader is gone, so this extra pass gives a
    // wrongly kept one the chance to show up in the requests.
    QApplication::processEvents();
    EXPECT_EQ(loaded_jobs(), (std::vector<std::string>{"전사-히어로"}));
    EXPECT_EQ(p.hexa_status->text(), kPrompt);
    EXPECT_EQ(titles(), kFourTypes);
    EXPECT_EQ(names("스킬 코어").first(), "코어 목록 대기");
}

TEST_F(HexaPicker, ARequestBetweenTheThreadsEndAndItsFinishedNoticeWaits)
{
    auto& p = build();
    select("히어로");
    QPointer<cfm::HexaCatalogLoadThread> first = p.hexa_loader;
    ASSERT_FALSE(first.isNull());
    // Blocks this thread without running its event loop, so the loader's finished signal stays
    // queued. This creates the gap between the end of the thread and the page learning of it.
    ASSERT_TRUE(first->wait(QDeadlineTimer(20000)));
    // The thread has ended; its queued signals have not been handled yet.
    select("팔라딘");
    // The page goes by its loader pointer, not by whether the thread still runs. Starting a second
    // loader here would let the first one's late notice act on the wrong load.
    EXPECT_EQ(p.hexa_loader, first.data());
    ASSERT_TRUE(p._hexa_pending.has_value());
    EXPECT_EQ(p._hexa_pending->first, "팔라딘");
    // The replayed loader can start and end within one pass of the loop: wait on what it asked for.
    ASSERT_TRUE(pump_until([&] { return loaded_jobs().size() == 2 && idle(); }));
    EXPECT_TRUE(first.isNull());
    EXPECT_EQ(p.hexa_status->text(), "팔라딘 · HEXA 코어 3개 · 종류별 자동 표시");
    EXPECT_EQ(loaded_jobs(), (std::vector<std::string>{"전사-히어로", "전사-팔라딘"}));
}

TEST_F(HexaPicker, AFailedLoadKeepsTheGridAndNamesTheFailure)
{
    kelvarn::testing::unset_env("KELVARN_NEXON_API_KEY");
    store("히어로", Json{{"스킬 코어", entries({"레이지 업라이징"})}}, 1);
    auto& p = build();
    select("히어로");
    p.hexa_refresh_btn->click();
    ASSERT_TRUE(pump_until([&] { return idle(); }));
    // With a stored list on screen, a failure only adds a short note; the cores stay usable. With
    // nothing stored, as for the next job, the status gives the reason in full.
    EXPECT_EQ(p.hexa_status->text(), "히어로 · 저장된 코어 목록 사용 중 · 새로고침 실패");
    EXPECT_EQ(names("스킬 코어").first(), "레이지 업라이징");

    select("팔라딘");
    ASSERT_TRUE(pump_until([&] { return idle(); }));
    EXPECT_EQ(p.hexa_status->text(), "팔라딘 · 코어 목록 조회 실패: NEXON Open API 키가 없습니다. 설정 > API 키 · "
                                     "검색 속도에서 등록해 주세요.");
    EXPECT_EQ(names("스킬 코어").first(), "코어 목록 대기");
    // The button comes back after a failure too, so the user can try again.
    EXPECT_TRUE(p.hexa_refresh_btn->isEnabled());
    EXPECT_EQ(server.hit_count(), 0u);
}

TEST_F(HexaPicker, AFailedCatalogWriteStillDrawsTheMergeAndSaysSo)
{
    // A folder where the file should be: every write of the catalog fails.
    fs::create_directories(kelvarn::paths::USER_DATA_DIR() / "hexa_core_catalog.json");
    // Without a key the load started by the selection ends without cores. The result is then
    // handed to the page's handler directly, which leaves the write as the one thing under test.
    kelvarn::testing::unset_env("KELVARN_NEXON_API_KEY");
    auto& p = build();
    select("히어로");
    ASSERT_TRUE(pump_until([&] { return idle(); }));
    p._on_hexa_catalog_loaded("히어로", Json{{"스킬 코어", entries({"레이지 업라이징", "소드 일루전"})}});
    // Only the start is compared because the failure's own text follows it.
    EXPECT_TRUE(
        p.hexa_status->text().startsWith("히어로 · HEXA 코어 2개 · 종류별 자동 표시 · 코어 목록 파일 저장 실패: "))
        << p.hexa_status->text().toStdString();
    // The merge is drawn from memory, so a write that fails costs the user only the stored copy,
    // not the list on screen.
    EXPECT_EQ(names("스킬 코어"), QStringList({"레이지 업라이징", "소드 일루전", "추가 예정", "추가 예정"}));
    EXPECT_TRUE(fs::is_directory(kelvarn::paths::USER_DATA_DIR() / "hexa_core_catalog.json"));
}

// The second world type's ranking stays unreadable: the page shows the cores learned from the first
// one's hero and says which ranking is missing, in the day and the night scene.
TEST_F(HexaPicker, AnUnreadableRankingStillShowsTheOthersCoresAndSaysWhichIsMissing)
{
    {
        std::lock_guard lock(mutex);
        // No count is set, so each repeated request for this world type is unreadable as well, and
        // the load has to go on with the other ranking.
        unreadable_world_type = "1";
    }
    for (const bool day : {true, false}) {
        SCOPED_TRACE(day ? "day" : "night");
        // The second scene must send its requests again and not profit from what the first left in
        // the process.
        kelvarn::testing::reset_api_process_state();
        auto& p = build();
        // Owned by the page, so it goes with page.reset() at the end of each scene.
        auto* theme = new kelvarn::ui::town::Theme(&p);
        qApp->setProperty(kelvarn::ui::town::DAY_PROPERTY, day);
        theme->apply();
        select("히어로");
        ASSERT_TRUE(pump_until([&] { return idle(); }));
        EXPECT_EQ(p.hexa_status->text().toStdString(), "히어로 · HEXA 코어 3개 · 종류별 자동 표시 · 에오스·핼리오스 "
                                                       "랭킹을 읽지 못해 일반 월드 랭킹의 캐릭터로만 불러왔습니다");
        EXPECT_EQ(names("스킬 코어"), QStringList({"히어로 스킬", "추가 예정", "추가 예정", "추가 예정"}));
        // The page goes before its catalog file is removed, so the next scene starts with neither
        // a page nor a stored list.
        page.reset();
        fs::remove(kelvarn::paths::USER_DATA_DIR() / "hexa_core_catalog.json"); // the next scene loads afresh
    }
}

TEST_F(HexaPicker, ALoaderStillRunningWhenThePageGoesAwayBelongsToTheApplication)
{
    auto& p = build();
    hold("히어로");
    select("히어로");
    QPointer<cfm::HexaCatalogLoadThread> loader = p.hexa_loader;
    // Waits for the ranking request to reach the server, where it is held. From here on the thread
    // is certain to be running when the page is destroyed.
    ASSERT_TRUE(pump_until([&] { return server.hit_count("ranking/overall") == 1; }));
    ASSERT_TRUE(loader->isRunning());
    page.reset();
    ASSERT_FALSE(loader.isNull());
    // Destroying a running QThread aborts the program, so the page must hand the loader to the
    // application instead of deleting it as a child.
    EXPECT_EQ(loader->parent(), qApp);
    // The loader is also told to stop, so it does not work through the rest of a load nobody will
    // see. It is deleted once its held request is released.
    EXPECT_TRUE(loader->stop_event->is_set());
    open_gate();
    ASSERT_TRUE(pump_until([&] { return loader.isNull(); }));
}

} // namespace
