/*
 * Checks the detailed character finder page as a whole: what a new page shows, how its controls
 * drive each other, and what survives from one page to the next. Each page test runs in a prepared
 * home environment, writes the files it needs there, and only then builds the page, because
 * catalogs, clock and stored search are read during construction. Work that the page puts off,
 * such as the first HEXA request, shows up once the event loop has been run. Two plain tests cover
 * the HEXA loader and the restore failure line without a page.
 */
#include "kelvarn/ui/character_finder_module/character_finder_module.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCompleter>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QStackedWidget>
#include <QStringListModel>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include "home_module_env.h"
#include "kelvarn/base/clock.h"
#include "kelvarn/core/equipment_engine/equipment_catalog.h"
#include "kelvarn/paths.h"
#include "kelvarn/shared/search_session.h"
#include "kelvarn/ui/character_finder_module/search/hexa_loader.h"
#include "kelvarn/ui/character_finder_module/page/last_search.h"
#include "kelvarn/ui/equipment_module/equipment_module.h"
#include "kelvarn/ui/layout_theme.h"
#include "kelvarn/ui/responsive/responsive_grid.h"
#include "kelvarn/ui/town/town.h"
#include "support/qt_events.h"

namespace {

namespace fs = std::filesystem;
namespace cfm = kelvarn::ui::character_finder_module;
namespace clock = kelvarn::clock;
using cfm::DetailedCharacterFinderModule;
using kelvarn::Json;

// Takes a wall-clock time in Korea and subtracts the offset to get UTC: 02:00 on 10 March is 17:00
// UTC on 9 March.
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

// The host is reached by object name, and findChild gives null when there is no such child, so
// callers check the result before using it.
QWidget* scroll_host(DetailedCharacterFinderModule& page)
{
    return page.search_page()->findChild<QWidget*>(QStringLiteral("eqScrollHost"));
}

// The environment is a member, so it is ready before a test body starts and outlives the pages
// that the body owns.
class FinderPage : public ::testing::Test
{
protected:
    // Building is left to the test rather than done in a set-up step, so that files and the clock
    // can be put in place first.
    std::unique_ptr<DetailedCharacterFinderModule> build() { return std::make_unique<DetailedCharacterFinderModule>(); }

    void write_item_names(int count)
    {
        Json names = Json::array();
        for (int i = 0; i < count; ++i)
            names.push_back("장비 " + std::to_string(i));
        fs::create_directories(kelvarn::paths::DATA_DIR());
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement and a page built next reads it whole.
        std::ofstream(kelvarn::paths::DATA_DIR() / "equipment_catalog.json") << Json{{"items", names}}.dump();
    }

    kelvarn::testing::home_env::Fixture env;
};

TEST_F(FinderPage, FreshPageShowsTheSearchPageWithIdleTimersAndTheThreeSheets)
{
    // Makes sure that the page below is built with no data directory at all, so the empty catalog
    // is not due to an empty file.
    ASSERT_FALSE(fs::exists(kelvarn::paths::DATA_DIR()));
    auto page = build();

    EXPECT_EQ(page->page_index(), 0);
    EXPECT_EQ(page->status_label->text(), "검색을 시작할 수 있습니다.");
    EXPECT_FALSE(page->soul_catalog_timer->isActive());
    EXPECT_FALSE(page->elapsed_timer->isActive());
    EXPECT_TRUE(page->soul_catalog_timer->isSingleShot());
    EXPECT_EQ(page->soul_catalog_timer->interval(), 300);
    EXPECT_FALSE(page->elapsed_timer->isSingleShot());
    EXPECT_EQ(page->elapsed_timer->interval(), 1000);
    EXPECT_TRUE(page->catalog->items().empty());
    EXPECT_EQ(page->app_dir, kelvarn::paths::RUNTIME_DIR());
    EXPECT_TRUE(page->results.empty());
    EXPECT_FALSE(page->last_search_cfg.has_value());

    ASSERT_EQ(page->stack->count(), 5);
    ASSERT_EQ(page->pages.size(), 5u);
    // The navigation keys, the page list and the stack share one index. show_page and page_index
    // rely on this, which is why "help" is 4 below.
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(page->pages[i].first, cfm::NAV_KEYS[i]);
        EXPECT_EQ(page->stack->widget(i), page->pages[i].second);
        EXPECT_EQ(page->pages[i].second->objectName(), "eqPage");
    }
    page->show_page("help");
    EXPECT_EQ(page->page_index(), 4);
    // An unknown key leaves the current page showing instead of falling back to the first.
    page->show_page("no such page");
    EXPECT_EQ(page->page_index(), 4);
    page->show_page("search");
    EXPECT_EQ(page->page_index(), 0);

    const QString own = QString::fromUtf8(cfm::FINDER_QSS);
    EXPECT_TRUE(own.startsWith('\n') && own.endsWith('\n'));
    EXPECT_EQ(own.count('\n'), 15); // 14 rules, one a line
    // In a Qt style sheet the later of two equally specific rules wins, so the order of the three
    // parts is part of what is checked.
    const QString sheet = QString::fromUtf8(kelvarn::ui::equipment_module::EQUIP_QSS) + own +
                          QString::fromUtf8(kelvarn::ui::layout_theme::RESULT_PANEL_QSS);
    // toned for the scene as it is set, when a scene is set
    const bool scene_set = qApp->property(kelvarn::ui::town::DAY_PROPERTY).isValid();
    EXPECT_EQ(page->styleSheet(),
              scene_set ? kelvarn::ui::town::stylesheet(sheet, kelvarn::ui::town::is_day()) : sheet);
    EXPECT_EQ(page->objectName(), "eqRoot");

    auto* foot = qobject_cast<QHBoxLayout*>(page->footer->layout());
    ASSERT_NE(foot, nullptr);
    ASSERT_EQ(foot->count(), 4);
    // Gives null for an item that is not a label. A spacer item has no widget, and qobject_cast
    // passes the null on.
    auto label_at = [&](int i) { return qobject_cast<QLabel*>(foot->itemAt(i)->widget()); };
    ASSERT_NE(label_at(0), nullptr);
    EXPECT_EQ(label_at(0)->text(), "●");
    EXPECT_EQ(label_at(0)->objectName(), "statusDot");
    EXPECT_EQ(label_at(1), page->status_label);
    EXPECT_NE(foot->itemAt(2)->spacerItem(), nullptr);
    EXPECT_EQ(foot->stretch(2), 1);
    ASSERT_NE(label_at(3), nullptr);
    EXPECT_EQ(label_at(3)->text(), "데이터 출처: NEXON Open API");
    EXPECT_EQ(label_at(3)->objectName(), "footerMeta");
}

TEST_F(FinderPage, EmbeddedAndPlainPagesAreBuiltAlike)
{
    auto plain = build();
    DetailedCharacterFinderModule embedded(nullptr, true);
    EXPECT_FALSE(plain->embedded);
    EXPECT_TRUE(embedded.embedded);
    EXPECT_EQ(embedded.page_index(), plain->page_index());
    // The two trees are compared by their number of widgets and of registered form members, so a
    // control added for one kind of page alone shows up here.
    EXPECT_EQ(embedded.findChildren<QWidget*>().size(), plain->findChildren<QWidget*>().size());
    EXPECT_EQ(embedded.form_members.entries().size(), plain->form_members.entries().size());
}

TEST_F(FinderPage, LogPageKeepsAtMost3000LinesAndItsClearButtonTouchesOnlyTheLog)
{
    auto page = build();
    auto* caption = page->live->findChild<QLabel*>("metricCaption");
    ASSERT_NE(caption, nullptr);
    EXPECT_EQ(caption->text(), "현재 상태");
    EXPECT_EQ(page->live->value->text(), "대기");
    EXPECT_EQ(page->live->sub->text(), "");
    EXPECT_EQ(page->progress->value(), 0);
    EXPECT_EQ(page->progress->maximum(), 1000);
    EXPECT_FALSE(page->progress->isTextVisible());
    EXPECT_TRUE(page->log_box->toPlainText().isEmpty());
    EXPECT_TRUE(page->log_box->isReadOnly());

    for (int i = 1; i <= 3001; ++i)
        page->log(QStringLiteral("줄 %1").arg(i));
    EXPECT_EQ(page->log_box->blockCount(), 3000);
    EXPECT_TRUE(page->log_box->toPlainText().startsWith("줄 2\n"));
    EXPECT_TRUE(page->log_box->toPlainText().endsWith("줄 3001"));

    // Moves the status and the progress bar off their idle values; otherwise a clear button that
    // reset them too would go unnoticed.
    page->live->value->setText("진행 중");
    page->progress->setValue(420);
    QPushButton* clear = nullptr;
    QPushButton* back = nullptr;
    QPushButton* results = nullptr;
    // The buttons are picked by their text, so a changed caption leaves a pointer null and stops
    // the test at the assertion after the loop.
    for (auto* button : page->page_widget("logs")->findChildren<QPushButton*>()) {
        EXPECT_EQ(button->objectName(), "ghostButton");
        if (button->text() == "로그 비우기")
            clear = button;
        else if (button->text() == "‹  조건으로")
            back = button;
        else if (button->text() == "검색 결과")
            results = button;
    }
    ASSERT_TRUE(clear && back && results);
    clear->click();
    EXPECT_TRUE(page->log_box->toPlainText().isEmpty());
    EXPECT_EQ(page->live->value->text(), "진행 중");
    EXPECT_EQ(page->progress->value(), 420);
    page->log("다음 줄");
    // The first line after a clear stands alone, with no empty line left in front of it.
    EXPECT_EQ(page->log_box->toPlainText(), "다음 줄");

    results->click();
    EXPECT_EQ(page->page_index(), 1);
    back->click();
    EXPECT_EQ(page->page_index(), 0);
}

TEST_F(FinderPage, SettingsAndHelpPagesHoldTheSharedPanelAndTheEquipmentGuide)
{
    auto page = build();
    ASSERT_NE(page->shared_settings, nullptr);
    EXPECT_EQ(page->shared_settings->parentWidget(), page->page_widget("settings"));
    // The page's own pointer refers to the panel's object; it is not a second one.
    EXPECT_EQ(page->startup, page->shared_settings->startup);
    ASSERT_NE(page->guide, nullptr);
    EXPECT_EQ(page->guide->tool, "equipment");
    EXPECT_EQ(page->guide->parentWidget(), page->page_widget("help"));
}

TEST_F(FinderPage, CardsAndCollapsiblesCarryTheirBadgesMarginsAndToggles)
{
    auto page = build();
    auto [card, body] = page->_card(0, "제목", "");
    // The card comes back without a parent, so the test has to own it. The body layout belongs to
    // the card and must not be deleted separately.
    std::unique_ptr<QFrame> card_owner(card);
    auto* badge = card->findChild<QLabel*>("sectionBadge");
    ASSERT_NE(badge, nullptr);
    // 0 is a section number like any other and gets its badge. Only std::nullopt leaves the badge
    // out, as the second card shows.
    EXPECT_EQ(badge->text(), "0");
    EXPECT_EQ(badge->size(), QSize(24, 24));
    EXPECT_NE(card->findChild<QLabel*>("mutedText"), nullptr); // the empty hint still takes the row's free width
    auto [plain_card, plain_body] = page->_card(std::nullopt, "제목", "힌트");
    std::unique_ptr<QFrame> plain_owner(plain_card);
    EXPECT_EQ(plain_card->findChild<QLabel*>("sectionBadge"), nullptr);

    struct Case
    {
        std::optional<int> no;
        QMargins margins;
    };
    // The header's margins depend on whether there is a number: 10 and 2 without one, 12 and 5
    // with one, where the badge needs the room.
    for (const Case& c : {Case{std::nullopt, {10, 2, 10, 2}}, Case{3, {12, 5, 12, 5}}}) {
        auto [box, layout, toggle] = page->_collapsible("상세", "", false, c.no);
        std::unique_ptr<QFrame> owner(box);
        box->resize(400, 200);
        // isVisible() is false for any child of a hidden window, so without this the checks on the
        // opened body could not pass.
        box->show();
        auto* header = box->findChild<QFrame*>("detailCollapseHeader");
        ASSERT_NE(header, nullptr);
        EXPECT_EQ(header->layout()->contentsMargins(), c.margins);
        EXPECT_EQ(box->findChild<QLabel*>("detailCollapseHint"), nullptr);
        EXPECT_EQ(box->findChild<QLabel*>("sectionBadge") != nullptr, c.no.has_value());
        // The layout that _collapsible returns sits on the body widget, which is what the toggle
        // shows and hides.
        QWidget* body_widget = layout->parentWidget();
        EXPECT_FALSE(toggle->isChecked());
        EXPECT_EQ(toggle->arrowType(), Qt::RightArrow);
        EXPECT_FALSE(body_widget->isVisible());

        // A point 5 pixels inside the right edge, at half height, lies away from the arrow and the
        // title. The press has to be handled by the header itself.
        const QPoint empty_part = header->mapToGlobal(QPoint(header->width() - 5, header->height() / 2));
        kelvarn::testing::send_mouse(header, QEvent::MouseButtonPress, empty_part, Qt::LeftButton, Qt::LeftButton);
        EXPECT_TRUE(toggle->isChecked());
        EXPECT_EQ(toggle->arrowType(), Qt::DownArrow);
        EXPECT_TRUE(body_widget->isVisible());
        kelvarn::testing::send_mouse(header, QEvent::MouseButtonPress, empty_part, Qt::LeftButton, Qt::LeftButton);
        EXPECT_FALSE(toggle->isChecked());
        EXPECT_FALSE(body_widget->isVisible());
        // The section is closed at this point, so a right press that toggled it would open it and
        // be seen.
        kelvarn::testing::send_mouse(header, QEvent::MouseButtonPress, empty_part, Qt::RightButton, Qt::RightButton);
        EXPECT_FALSE(toggle->isChecked());
        EXPECT_EQ(toggle->arrowType(), Qt::RightArrow);
    }

    auto [open_box, open_layout, open_toggle] = page->_collapsible("열림", "힌트", true);
    std::unique_ptr<QFrame> open_owner(open_box);
    open_box->show();
    EXPECT_TRUE(open_toggle->isChecked());
    EXPECT_EQ(open_toggle->arrowType(), Qt::DownArrow);
    EXPECT_TRUE(open_layout->parentWidget()->isVisible());
    EXPECT_NE(open_box->findChild<QLabel*>("detailCollapseHint"), nullptr);
}

TEST_F(FinderPage, CandidateCardStartsFromTheNewestCompleteKoreaDay)
{
    struct Case
    {
        int hour, minute;
        const char* day;
    };
    // The day turns over at 02:00 Korea time. On 10 March, 01:59 still gives the 8th, two days
    // back, and one minute later the 9th is offered.
    for (const Case& c : {Case{1, 59, "2025-03-08"}, Case{2, 0, "2025-03-09"}}) {
        SCOPED_TRACE(c.day);
        // The clock has to be replaced before the page is built, as the date is taken then. The
        // page is declared later and so is destroyed while the fake clock is still in place.
        clock::ScopedSource seam(std::make_shared<clock::FakeSource>(kst(2025, 3, 10, c.hour, c.minute)));
        auto page = build();
        EXPECT_EQ(page->date_picker->text(), c.day);
        EXPECT_EQ(page->lv_min->value(), 290);
        EXPECT_EQ(page->lv_max->value(), 295);
        EXPECT_EQ(page->lv_min->minimum(), 1);
        EXPECT_EQ(page->lv_max->maximum(), 300);
        EXPECT_EQ(page->lv_min->buttonSymbols(), QAbstractSpinBox::NoButtons);
        EXPECT_EQ(items(page->job_group), QStringList({"전체", "전사", "마법사", "궁수", "도적", "해적"}));
        EXPECT_EQ(page->job_box->currentText(), "전체");
        // The entry for all jobs comes first, followed by 48 jobs.
        EXPECT_EQ(page->job_box->count(), 49);
        EXPECT_EQ(page->job_box->itemText(1), "히어로");
        EXPECT_EQ(items(page->world_type), QStringList({"전체", "일반", "에오스·핼리오스"}));
        EXPECT_EQ(items(page->world), QStringList({"전체 월드"}));
        EXPECT_FALSE(page->world->isEnabled());
        // The entry for all worlds carries empty data, so a reader of the data gets no world name
        // from it.
        EXPECT_EQ(page->world->currentData().toString(), "");
    }
}

TEST_F(FinderPage, JobAndWorldListsFollowTheirGroupAndType)
{
    auto page = build();
    struct JobCase
    {
        const char* group;
        const char* job;
        const char* next_group;
        const char* expected;
    };
    // A job stays chosen if the new group lists it too; otherwise the box returns to "전체". "제논" is
    // listed under "해적" but not under "도적", so the third case loses it.
    for (const JobCase& c : {JobCase{"전사", "히어로", "전체", "히어로"}, JobCase{"전체", "제논", "해적", "제논"},
                             JobCase{"해적", "제논", "도적", "전체"}, JobCase{"마법사", "전체", "궁수", "전체"}}) {
        SCOPED_TRACE(c.next_group);
        page->job_group->setCurrentText(c.group);
        page->job_box->setCurrentText(c.job);
        ASSERT_EQ(page->job_box->currentText(), c.job);
        page->job_group->setCurrentText(c.next_group);
        EXPECT_EQ(page->job_box->currentText(), c.expected);
    }

    int world_signals = 0;
    // Both signals are counted because refilling the list changes the text and the index. A type
    // change must emit neither, or listeners would react to half-filled lists.
    QObject::connect(page->world, &QComboBox::currentTextChanged, [&] { ++world_signals; });
    QObject::connect(page->world, &QComboBox::currentIndexChanged, [&] { ++world_signals; });
    struct WorldCase
    {
        const char* type;
        const char* world; // chosen before the change; nullptr keeps the current entry
        const char* next_type;
        const char* expected;
        bool enabled;
    };
    // A world is dropped when the new type does not list it, and the first entry takes its place.
    // For "일반" that is the entry for all such worlds, but "에오스·핼리오스" has none, so "에오스" itself is
    // chosen.
    for (const WorldCase& c : {WorldCase{"일반", "루나", "전체", "전체 월드", false},
                               WorldCase{"전체", nullptr, "일반", "전체 일반 월드", true},
                               WorldCase{"일반", "스카니아", "에오스·핼리오스", "에오스", true},
                               WorldCase{"에오스·핼리오스", "핼리오스", "일반", "전체 일반 월드", true}}) {
        SCOPED_TRACE(c.next_type);
        page->world_type->setCurrentText(c.type);
        if (c.world != nullptr) {
            // The block ends with this scope, so signals from the type change that follows are
            // counted again.
            const QSignalBlocker quiet(page->world); // the user's own choice is not what is counted
            page->world->setCurrentText(c.world);
            ASSERT_EQ(page->world->currentText(), c.world);
        }
        page->world_type->setCurrentText(c.next_type);
        EXPECT_EQ(page->world->currentText(), c.expected);
        EXPECT_EQ(page->world->isEnabled(), c.enabled);
    }
    EXPECT_EQ(world_signals, 0);
    // The last case ended on "일반", whose list is the entry for all plus 12 worlds.
    EXPECT_EQ(page->world->count(), 13);
    EXPECT_EQ(page->world->itemData(1).toString(), "스카니아");
}

TEST_F(FinderPage, TopCardsPairFromA904PixelViewportAndStackBelowIt)
{
    auto page = build();
    QWidget* viewport = page->_search_viewport;
    ASSERT_NE(viewport, nullptr);
    auto* host = scroll_host(*page);
    ASSERT_NE(host, nullptr);
    auto* grid = qobject_cast<QGridLayout*>(host->layout()->itemAt(0)->layout());
    ASSERT_NE(grid, nullptr);
    // The cards are not exposed, so each is found by climbing two parents from one of its fields.
    // The object names checked next show that the climb ended on a card.
    QWidget* card1 = page->date_picker->parentWidget()->parentWidget();
    QWidget* card2 = page->item_name->parentWidget()->parentWidget();
    ASSERT_EQ(card1->objectName(), "sectionPanel");
    ASSERT_EQ(card2->objectName(), "sectionPanel");
    // Returns column and row as x and y, so (1, 0) is beside the first card and (0, 1) is below
    // it.
    auto cell = [&](QWidget* card) {
        int row = 0, column = 0, rows = 0, columns = 0;
        grid->getItemPosition(grid->indexOf(card), &row, &column, &rows, &columns);
        return QPoint(column, row);
    };

    page->show();
    // The scroll area sizes its viewport; the page's width is what can be set.
    auto set_viewport_width = [&](int width) {
        // Changes the page's width by what the viewport is off: a 1000 pixel page with a 980 pixel
        // viewport goes to 924 for a target of 904. The layout may settle elsewhere, for instance
        // when a scroll bar comes or goes, hence the repeated tries and the caller's check of the
        // width.
        for (int tries = 0; tries < 4 && viewport->width() != width; ++tries) {
            page->resize(page->width() + width - viewport->width(), 1400);
            QApplication::processEvents();
        }
        QApplication::processEvents();
    };
    struct Case
    {
        int width;
        QPoint second;
    };
    // The widths cross the limit in both directions: 903 stacks, 904 pairs, 1300 stays paired and
    // 600 stacks again.
    for (const Case& c : {Case{903, {0, 1}}, Case{904, {1, 0}}, Case{1300, {1, 0}}, Case{600, {0, 1}}}) {
        SCOPED_TRACE(c.width);
        set_viewport_width(c.width);
        ASSERT_EQ(viewport->width(), c.width);
        EXPECT_EQ(cell(card1), QPoint(0, 0));
        EXPECT_EQ(cell(card2), c.second);
    }

    // Within one band the grid is left alone: a placement would set column 1's stretch back to 0.
    grid->setColumnStretch(1, 5);
    // 600 to 700 stays below 904, so the stretch set by hand must survive.
    set_viewport_width(700);
    EXPECT_EQ(grid->columnStretch(1), 5);
    EXPECT_EQ(cell(card2), QPoint(0, 1));
    EXPECT_EQ(page->_top_grid->columns(), 1);
}

TEST_F(FinderPage, ItemNameSuggestionsCountTheCatalogAndCompleteTheLastName)
{
    write_item_names(12345);
    auto page = build();
    // The count is written with a thousands separator, which a shorter list would not show.
    EXPECT_EQ(page->item_name->accessibleDescription(), "장비 자동완성 데이터 12,345개");
    EXPECT_EQ(page->item_model->rowCount(), 12345);
    EXPECT_EQ(page->item_model->stringList().first(), "장비 0");
}

TEST_F(FinderPage, EmptyOrDamagedCatalogsGiveAnEmptySuggestionList)
{
    // An empty file, broken JSON, and valid JSON syntax around bytes that cannot occur in UTF-8.
    // Each is put in all three catalogs at once, and each pass overwrites the files of the one
    // before.
    for (const char* bytes : {"", "{not json", "[\"\xff\xfe\"]"}) {
        fs::create_directories(kelvarn::paths::DATA_DIR());
        std::ofstream(kelvarn::paths::DATA_DIR() / "equipment_catalog.json", std::ios::binary) << bytes;
        std::ofstream(kelvarn::paths::DATA_DIR() / "soul_catalog.json", std::ios::binary) << bytes;
        fs::create_directories(kelvarn::paths::USER_DATA_DIR());
        std::ofstream(kelvarn::paths::USER_DATA_DIR() / "hexa_core_catalog.json", std::ios::binary) << bytes;
        auto page = build();
        EXPECT_EQ(page->item_name->accessibleDescription(), "장비 자동완성 데이터 0개");
        EXPECT_EQ(page->item_model->rowCount(), 0);
        EXPECT_EQ(page->page_index(), 0);
    }
}

TEST_F(FinderPage, ChoosingASuggestionKeepsTheNamesBeforeTheLastComma)
{
    fs::create_directories(kelvarn::paths::DATA_DIR());
    std::ofstream(kelvarn::paths::DATA_DIR() / "equipment_catalog.json")
        << Json{{"items", {"데스티니 투핸드소드", "제네시스 스태프", "앱솔랩스 제로"}}}.dump();
    auto page = build();
    QCompleter* completer = page->item_name->completer();
    ASSERT_NE(completer, nullptr);
    EXPECT_EQ(completer->model(), page->item_model);

    // The second text uses the full-width comma, which has to part names just as the ASCII one
    // does.
    for (const QString& typed : {QStringLiteral("데스티니, 제"), QStringLiteral("데스티니，제")}) {
        SCOPED_TRACE(typed.toStdString());
        page->item_name->setText(typed);
        // setText() does not emit textEdited, which Qt keeps for the user's own typing, so the
        // signal is sent by hand.
        emit page->item_name->textEdited(typed);
        EXPECT_EQ(completer->completionPrefix(), "제");
        // Both "제네시스 스태프" and "앱솔랩스 제로" match, so the typed text may stand anywhere in a name and
        // not just at its start.
        EXPECT_EQ(completer->completionCount(), 2);
        const QModelIndex genesis = page->item_model->index(page->item_model->stringList().indexOf("제네시스 스태프"));
        // The names before the last comma are put back in front, joined by a comma and a blank
        // even where the full-width comma was typed.
        EXPECT_EQ(completer->pathFromIndex(genesis), "데스티니, 제네시스 스태프");
    }
}

TEST_F(FinderPage, HexaSectionWaitsForTheFirstEventLoopPass)
{
    auto page = build();
    // The build and the filling of the job box reach no HEXA handler.
    EXPECT_EQ(page->hexa_status->text(), "세부 직업을 선택하면 코어 목록을 자동으로 불러옵니다.");
    EXPECT_FALSE(page->hexa_toggle->isChecked());
    EXPECT_EQ(page->hexa_refresh_btn->text(), "코어 목록 새로고침");
    EXPECT_TRUE(page->hexa_refresh_btn->isEnabled());
    EXPECT_EQ(page->hexa_groups_host->objectName(), "hexaGroupsHost");
    // Runs the request that the build queued. With all jobs selected it changes the text but loads
    // nothing.
    QApplication::processEvents();
    EXPECT_EQ(page->hexa_status->text(), "HEXA 검색은 세부 직업을 하나 선택했을 때 사용할 수 있습니다.");

    // From here on a job change acts at once, with no further pass of the event loop.
    page->job_box->setCurrentText("히어로");
    EXPECT_EQ(page->hexa_status->text(), "히어로 · HEXA 코어 목록 불러오는 중...");
    EXPECT_NE(page->hexa_loader, nullptr);
    page->job_box->setCurrentText("전체");
    EXPECT_EQ(page->hexa_status->text(), "HEXA 검색은 세부 직업을 하나 선택했을 때 사용할 수 있습니다.");
}

TEST_F(FinderPage, DeferredHexaRequestReadsTheJobShownWhenItRuns)
{
    auto page = build();
    page->job_group->setCurrentText("전사");
    page->job_box->setCurrentText("히어로");
    // Blanks what the job change itself may have written, so the text checked below can come only
    // from the queued request.
    page->hexa_status->setText("");
    QApplication::processEvents();
    // The job was "전체" when the request was queued, so this prefix shows that the job is read when
    // the request runs.
    EXPECT_TRUE(page->hexa_status->text().startsWith("히어로 · ")) << page->hexa_status->text().toStdString();
}

TEST(HexaLoader, KeepsTheJobWithoutBlanksAndStopsOnRequest)
{
    // There is no fixture here to provide the Qt application. The thread is never started either,
    // so nothing is loaded.
    kelvarn::testing::ensure_qt_app();
    cfm::HexaCatalogLoadThread loader(QStringLiteral(" 히어로 "), "/tmp/runtime", nullptr, true);
    EXPECT_EQ(loader.job, "히어로");
    EXPECT_EQ(loader.app_dir, fs::path("/tmp/runtime"));
    EXPECT_TRUE(loader.force_refresh);
    EXPECT_FALSE(loader.stop_event->is_set());
    // Calls the method by name, which succeeds only if it is a slot or otherwise invokable. The
    // loader object lives in the test's thread, so the call is direct and the event is set when it
    // returns.
    EXPECT_TRUE(QMetaObject::invokeMethod(&loader, "stop"));
    EXPECT_TRUE(loader.stop_event->is_set());
    cfm::HexaCatalogLoadThread plain(QStringLiteral("제논"), "/tmp/runtime");
    EXPECT_FALSE(plain.force_refresh);
}

TEST_F(FinderPage, CapturedDefaultFormBeginsWithCardsOneAndTwo)
{
    auto page = build();
    const Json state = page->capture_form();
    const Json& controls = state.at("controls");
    std::vector<std::string> keys;
    for (const auto& [key, value] : controls.items())
        keys.push_back(key);
    const std::vector<std::string> first = {"lv_min",     "lv_max",   "job_group",      "job",
                                            "world_type", "world",    "item_name",      "item_name_mode",
                                            "item_star",  "cuttable", "include_presets"};
    // Only the leading keys are compared, so later cards can add their own. This check keeps the
    // iterator range below within the vector.
    ASSERT_GE(keys.size(), first.size());
    EXPECT_EQ(std::vector<std::string>(keys.begin(), keys.begin() + long(first.size())), first);
    // The date and the collection limits belong to the page but are left out of a captured form,
    // so applying one leaves them alone.
    for (const char* absent : {"date", "rank_limit", "rank_auto_expand", "rank_ceiling"})
        EXPECT_FALSE(controls.contains(absent)) << absent;
    EXPECT_EQ(controls.at("world").get<std::string>(), "전체 월드");
    EXPECT_EQ(controls.at("include_presets").get<bool>(), true);

    // The registry also holds the members the walk leaves out, in the order first stored.
    std::vector<QString> names;
    for (const auto& [name, entry] : page->form_members.entries())
        names.push_back(name);
    // A name that is not registered gives names.size(), which is larger than any real position.
    // The last check below therefore shows that "hexa_toggle" is present, and with it
    // "include_presets", which has to come before it.
    auto position = [&](const char* name) { return std::find(names.begin(), names.end(), name) - names.begin(); };
    EXPECT_LT(position("rank_limit"), position("saved_search_bar"));
    EXPECT_LT(position("saved_search_bar"), position("date"));
    EXPECT_LT(position("date"), position("lv_min"));
    EXPECT_LT(position("include_presets"), position("hexa_toggle"));
    EXPECT_LT(position("hexa_toggle"), long(names.size()));
}

TEST_F(FinderPage, AppliedFormPutsCardsOneAndTwoBack)
{
    auto page = build();
    // Group before job and type before world: each first choice refills the list that the second
    // one picks from.
    page->job_group->setCurrentText("해적");
    page->job_box->setCurrentText("제논");
    page->world_type->setCurrentText("일반");
    page->world->setCurrentText("루나");
    page->lv_min->setValue(260);
    page->item_name->setText("데스티니, 제네시스");
    page->item_name_mode->setCurrentText("정확히 일치");
    page->cuttable->setCurrentText("0");
    page->include_presets->setChecked(false);
    const Json state = page->capture_form();

    auto fresh = build();
    // The second page starts from defaults, so the values checked below can come only from the
    // captured state.
    fresh->apply_form(state);
    EXPECT_EQ(fresh->job_group->currentText(), "해적");
    EXPECT_EQ(fresh->job_box->currentText(), "제논");
    EXPECT_EQ(fresh->world->currentData().toString(), "루나");
    EXPECT_EQ(fresh->lv_min->value(), 260);
    EXPECT_EQ(fresh->item_name->text(), "데스티니, 제네시스");
    EXPECT_EQ(fresh->item_name_mode->currentText(), "정확히 일치");
    EXPECT_EQ(fresh->cuttable->currentData().toString(), "0");
    EXPECT_FALSE(fresh->include_presets->isChecked());
}

TEST_F(FinderPage, StoredLastSearchPutsCardsOneAndTwoBack)
{
    {
        // This page is gone before the next one is built, so what the second shows must have come
        // through the stored file.
        auto page = build();
        page->job_group->setCurrentText("해적");
        page->job_box->setCurrentText("제논");
        page->world_type->setCurrentText("에오스·핼리오스");
        page->world->setCurrentText("핼리오스");
        page->lv_min->setValue(270);
        page->item_name->setText("제네시스");
        page->cuttable->setCurrentText("3");
        // The configuration says nothing about "cuttable", yet 3 comes back below, so the save
        // also takes the form from the page it is given.
        const Json cfg = {{"date", page->date_text().toStdString()},
                          {"min_level", 270},
                          {"max_level", 295},
                          {"job_group", "해적"},
                          {"job", "제논"},
                          {"world_types", {1}},
                          {"world_name", "핼리오스"},
                          {"item_name", "제네시스"}};
        kelvarn::shared::search_session::save_last_search(*page, "detailed", cfg);
    }
    // No apply_form call is needed: the constructor finds the stored search and fills the form
    // itself.
    auto page = build();
    EXPECT_EQ(page->job_group->currentText(), "해적");
    EXPECT_EQ(page->job_box->currentText(), "제논");
    EXPECT_EQ(page->world_type->currentText(), "에오스·핼리오스");
    EXPECT_EQ(page->world->currentData().toString(), "핼리오스");
    EXPECT_EQ(page->lv_min->value(), 270);
    EXPECT_EQ(page->item_name->text(), "제네시스");
    EXPECT_EQ(page->cuttable->currentData().toString(), "3");
    ASSERT_TRUE(page->last_search_cfg.has_value());
    EXPECT_EQ(page->last_search_cfg->at("job").get<std::string>(), "제논");
    EXPECT_EQ(page->status_label->text(), "직전 검색 조건을 복원했습니다. 검색을 시작할 수 있습니다.");
    EXPECT_TRUE(page->log_box->toPlainText().isEmpty());
    // Restoring fills in the conditions and stays on the search page.
    EXPECT_EQ(page->page_index(), 0);
}

TEST_F(FinderPage, DamagedLastSearchCostsOneLogLine)
{
    fs::create_directories(kelvarn::paths::USER_DATA_DIR());
    // The text breaks off after the first member, so it cannot be parsed. The page has to come up
    // with its defaults and report the failure in the log.
    std::ofstream(kelvarn::paths::USER_DATA_DIR() / "last_detailed_search.json", std::ios::binary) << "{\"schema\": 1,";
    auto page = build();
    const QStringList lines = page->log_box->toPlainText().split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].startsWith("직전 검색 복원 불가 · ")) << lines[0].toStdString();
    EXPECT_EQ(page->status_label->text(), "검색을 시작할 수 있습니다.");
    EXPECT_EQ(page->job_box->currentText(), "전체");
    EXPECT_EQ(page->lv_min->value(), 290);
    EXPECT_FALSE(page->last_search_cfg.has_value());
    EXPECT_EQ(page->page_index(), 0);
}

TEST(RestoreFailureLine, KeepsTheFirstLineCutTo250CodePoints)
{
    const QString long_line = QString(300, QChar(0xAC00));
    struct Case
    {
        QString error;
        QString expected;
    };
    // Text after the first line break is dropped, and the rest is cut to 250 code points, with the
    // fixed prefix not counted. The emoji takes two UTF-16 units but counts once, so 249 letters
    // follow it. A cut by QString length would leave 248.
    for (const Case& c : {Case{"첫 줄\n둘째 줄\n셋째 줄", "직전 검색 복원 불가 · 첫 줄"},
                          Case{long_line, "직전 검색 복원 불가 · " + long_line.left(250)},
                          Case{QString::fromUcs4(U"\U0001F600") + QString(260, 'a'),
                               "직전 검색 복원 불가 · " + QString::fromUcs4(U"\U0001F600") + QString(249, 'a')},
                          Case{"", "직전 검색 복원 불가 · "}}) {
        EXPECT_EQ(cfm::restore_failure_line(c.error), c.expected);
    }
}

TEST_F(FinderPage, SearchPageFrameHoldsHeaderColumnAndActionRow)
{
    auto page = build();
    auto* layout = qobject_cast<QVBoxLayout*>(page->search_page()->layout());
    ASSERT_NE(layout, nullptr);
    ASSERT_EQ(layout->count(), 3);
    EXPECT_EQ(layout->itemAt(0)->widget()->objectName(), "pageHeader");
    auto* sc = qobject_cast<QScrollArea*>(layout->itemAt(1)->widget());
    ASSERT_NE(sc, nullptr);
    // The scroll area has the stretch, so it takes up the spare height between the header and the
    // action row.
    EXPECT_EQ(layout->stretch(1), 1);
    EXPECT_EQ(sc->viewport(), page->_search_viewport);
    EXPECT_EQ(page->saved_search_bar->maximumWidth(), 590);
    EXPECT_EQ(page->saved_search_bar->mode, "detailed");
    EXPECT_EQ(page->saved_search_bar->path, kelvarn::paths::USER_DATA_DIR() / "unified_search_presets.json");
    EXPECT_EQ(page->search_btn->text(), "검색 시작");
    EXPECT_EQ(page->search_btn->objectName(), "searchButton");
    EXPECT_EQ(page->search_btn->width(), 184);
    ASSERT_NE(page->ranking_button, nullptr);
    EXPECT_EQ(page->ranking_button->text(), "수집 한도");
    QPushButton* reset = nullptr;
    // Looks only inside the header, so a button with the same text elsewhere on the page would not
    // do.
    for (auto* button : layout->itemAt(0)->widget()->findChildren<QPushButton*>())
        if (button->text() == "조건 초기화")
            reset = button;
    ASSERT_NE(reset, nullptr);
    EXPECT_EQ(reset->objectName(), "ghostButton");
    EXPECT_NE(page->rank_limit, nullptr);
}

} // namespace
