/*
 * Checks the smaller building blocks of the equipment search one by one, without the page around
 * them: the date picker, calendar dimming, star box, comma completer, confirm popup, style sheet
 * and row dialog. Tests mostly run a table of cases and build a fresh widget for each, so no state
 * passes from one case to the next. Time and the install folder are process-wide, so scoped
 * objects replace them before the widget is built and put them back afterwards. Modal dialogs
 * block their caller, so the click that ends them is queued first.
 */
#include "kelvarn/ui/equipment_module/equipment_module.h"

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include <QCalendarWidget>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QStringListModel>
#include <QTableWidget>
#include <QTextCharFormat>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include "kelvarn/base/clock.h"
#include "kelvarn/base/json.h"
#include "kelvarn/paths.h"
#include "kelvarn/ui/dialog_theme/dialog_theme.h"
#include "support/host.h"
#include "support/qt_app.h"
#include "support/qt_events.h"

namespace {

namespace em = kelvarn::ui::equipment_module;
namespace dt = kelvarn::ui::dialog_theme;
namespace clock = kelvarn::clock;
namespace fs = std::filesystem;
using kelvarn::Json;
using kelvarn::testing::later;
using kelvarn::testing::send_key;

class Inputs : public ::testing::Test
{
protected:
    // Widgets can't be constructed without a running QApplication, so this has to happen before a
    // test body creates its first one.
    void SetUp() override { kelvarn::testing::ensure_qt_app(); }
};

// Turns a Korean wall-clock time into the UTC instant the fake clock needs. Korea is nine hours
// ahead, so 2025-03-10 01:59 there becomes 2025-03-09 16:59 UTC.
clock::UtcTime kst(int year, unsigned month, unsigned day, int hour, int minute)
{
    using namespace std::chrono;
    return clock::UtcTime{sys_days{std::chrono::year{year} / month / day} + hours{hour} + minutes{minute} -
                          clock::KST_OFFSET};
}

// An install folder of its own, with or without the calendar picture.
class InstallRoot
{
public:
    // The current root is read into previous_ before anything is overridden, which works because
    // members are initialised in declaration order. The process id in the folder name keeps test
    // processes running at the same time out of each other's files.
    explicit InstallRoot(bool with_picture)
        : previous_(kelvarn::paths::ROOT_DIR()),
          root_(fs::temp_directory_path() / ("kelvarn-eqmod-" + std::to_string(kelvarn::testing::process_id())))
    {
        // A run that was cut short may have left a folder under the same process id. Without this
        // removal an old picture could still be there when with_picture is false.
        fs::remove_all(root_);
        fs::create_directories(root_ / "assets");
        if (with_picture)
            fs::copy_file(fs::path(KELVARN_SOURCE_DIR) / "assets" / "calendar_picker.png",
                          root_ / "assets" / "calendar_picker.png");
        // The override comes last, so the root is switched only once the folder has its final
        // contents.
        kelvarn::paths::override_root(root_);
    }
    // The old root returns before the folder is deleted, so the path override never points at a
    // folder that is gone.
    ~InstallRoot()
    {
        kelvarn::paths::override_root(previous_);
        fs::remove_all(root_);
    }

private:
    fs::path previous_;
    fs::path root_;
};

// ---------------------------------------------------------------- date field and dimming

TEST_F(Inputs, DatePickerEndsOnTheNewestCompleteKoreaDay)
{
    struct Case
    {
        int hour, minute;
        QDate bound;
    };
    // A day counts as complete from 02:00 on the following day. At 01:59 on 10 March the newest
    // one is still the 8th; one minute later it is the 9th.
    const Case cases[] = {{1, 59, QDate(2025, 3, 8)}, {2, 0, QDate(2025, 3, 9)}};
    for (const Case& c : cases) {
        // The fake clock must be in place before the picker is built, since the picker works out
        // its bounds and starting text then. Being declared first, it also outlives the picker.
        clock::ScopedSource seam(std::make_shared<clock::FakeSource>(kst(2025, 3, 10, c.hour, c.minute)));
        em::DatePicker picker;
        EXPECT_EQ(picker.maximum_qdate, c.bound) << c.hour << ":" << c.minute;
        EXPECT_EQ(picker.minimum_qdate, QDate(2023, 12, 22));
        EXPECT_EQ(picker.text(), c.bound.toString(Qt::ISODate));
        EXPECT_FALSE(picker.allow_today);
        EXPECT_EQ(picker.edit->toolTip(), QStringLiteral("종합 랭킹은 최근 2년까지 조회할 수 있어요."));
    }
}

TEST_F(Inputs, DatePickerSettlesItsStartingText)
{
    clock::ScopedSource seam(std::make_shared<clock::FakeSource>(kst(2025, 3, 10, 12, 0)));
    struct Case
    {
        const char* value;
        QString text;
        bool selected;
    };
    // At noon on 10 March the default is the 9th. Empty text and the short form "9-16" both fall
    // back to it, while a full ISO date is kept as written, even one that lies below the
    // calendar's minimum.
    const Case cases[] = {
        {"", QStringLiteral("2025-03-09"), true},
        {"9-16", QStringLiteral("2025-03-09"), true}, // the freer reading waits for the user's edit
        {"2024-05-01", QStringLiteral("2024-05-01"), true},
        {"2023-06-01", QStringLiteral("2023-06-01"), false}, // before the first ranking day
    };
    for (const Case& c : cases) {
        em::DatePicker picker(QString::fromUtf8(c.value));
        EXPECT_EQ(picker.text(), c.text) << c.value;
        // The expected flag says whether the calendar follows the text. For 2023-06-01 it can't,
        // because the day lies before the minimum of 2023-12-22, so text and selection differ
        // there.
        EXPECT_EQ(picker.calendar->selectedDate() == QDate::fromString(c.text, Qt::ISODate), c.selected) << c.value;
    }
}

TEST_F(Inputs, DatePickerButtonShowsThePictureWhenItIsInstalled)
{
    for (const bool installed : {true, false}) {
        // Declared before the picker so that the picture is looked up in this folder, and the
        // folder is still there while the picker is destroyed.
        InstallRoot root(installed);
        em::DatePicker picker;
        EXPECT_EQ(em::BASE_DIR(), kelvarn::paths::ASSET_DIR());
        // A missing picture shows up as an icon that yields a null pixmap, while the icon size and
        // the menu stay as they are.
        EXPECT_EQ(picker.button->icon().pixmap(20, 20).isNull(), !installed);
        EXPECT_EQ(picker.button->iconSize(), QSize(20, 20));
        EXPECT_NE(picker.button->menu(), nullptr); // the calendar opens either way
    }
}

// Both conditions are needed: the colour must match, and the format must actually carry a
// foreground. Reading the colour of a format without one gives just the default brush's colour.
bool greyed(const QCalendarWidget& calendar, const QDate& day)
{
    return calendar.dateTextFormat(day).foreground().color() == QColor(QStringLiteral("#46566B")) &&
           calendar.dateTextFormat(day).hasProperty(QTextFormat::ForegroundBrush);
}

TEST_F(Inputs, DimmingFormatsTheWindowAroundTheShownMonth)
{
    struct Case
    {
        int year, month;
        QDate first, last;
        int days;
    };
    // The window runs from 14 days before the first of the month to 15 days after its last day.
    // March 2024 gives 14 + 31 + 15 = 60 days, and February in that leap year gives 14 + 29 + 15 =
    // 58.
    const Case cases[] = {
        {2024, 3, QDate(2024, 2, 16), QDate(2024, 4, 15), 60},
        {2024, 2, QDate(2024, 1, 18), QDate(2024, 3, 15), 58},
    };
    for (const Case& c : cases) {
        QCalendarWidget calendar;
        calendar.setDateRange(QDate(2000, 1, 1), QDate(2100, 1, 1));
        // The page is chosen before dimming is set up, because the first window is computed from
        // the month shown at that moment.
        calendar.setCurrentPage(c.year, c.month);
        em::_dim_unavailable_calendar_dates(&calendar, QDate(2000, 1, 1), QDate(2100, 1, 1));
        const auto formats = calendar.dateTextFormat();
        EXPECT_EQ(formats.size(), c.days);
        EXPECT_EQ(formats.firstKey(), c.first);
        EXPECT_EQ(formats.lastKey(), c.last);
        // With bounds covering the window only the neighbouring months are greyed.
        for (auto it = formats.begin(); it != formats.end(); ++it)
            EXPECT_EQ(greyed(calendar, it.key()), it.key().month() != c.month) << it.key().toString().toStdString();
    }
}

TEST_F(Inputs, DimmingLeavesExactlyTheDaysInRangePlain)
{
    QCalendarWidget calendar;
    calendar.setCurrentPage(2024, 3);
    em::_dim_unavailable_calendar_dates(&calendar, QDate(2024, 3, 10), QDate(2024, 3, 20));
    // The loop walks the whole formatted window for March 2024, so both edges of the allowed range
    // are covered: the 10th and 20th stay plain, the 9th and 21st are grey.
    for (QDate day(2024, 2, 16); day <= QDate(2024, 4, 15); day = day.addDays(1)) {
        const bool plain = QDate(2024, 3, 10) <= day && day <= QDate(2024, 3, 20);
        EXPECT_EQ(greyed(calendar, day), !plain) << day.toString(Qt::ISODate).toStdString();
    }

    calendar.setDateTextFormat(QDate(), QTextCharFormat()); // drop every format
    // Month 13 makes no valid date, so the handler has to leave the calendar untouched. Formats
    // were cleared just before, which means anything found afterwards would have come from this
    // signal.
    emit calendar.currentPageChanged(2024, 13);
    EXPECT_TRUE(calendar.dateTextFormat().isEmpty());

    // Turning the page emits currentPageChanged, and the dimming set up earlier runs again for the
    // new month with the same bounds. Since those end in March 2024, every day here counts as out
    // of range.
    calendar.setCurrentPage(2025, 1);
    EXPECT_EQ(calendar.dateTextFormat().size(), 60); // 18 Dec 2024 to 15 Feb 2025
    EXPECT_TRUE(greyed(calendar, QDate(2024, 12, 18)));
    EXPECT_TRUE(greyed(calendar, QDate(2025, 1, 15))); // after the maximum
}

// ---------------------------------------------------------------- small inputs

TEST_F(Inputs, LabelsAndMetricBoxes)
{
    // The label comes back without a parent, so nothing in Qt would delete it and the test has to
    // own it.
    std::unique_ptr<QLabel> plain(em::L(QStringLiteral("가")));
    EXPECT_EQ(plain->text(), QStringLiteral("가"));
    EXPECT_EQ(plain->objectName(), QString());
    EXPECT_EQ(plain->parent(), nullptr);
    std::unique_ptr<QLabel> named(em::L(QStringLiteral("3"), QStringLiteral("metricValue")));
    EXPECT_EQ(named->objectName(), QStringLiteral("metricValue"));

    em::MetricBox box(QStringLiteral("결과"));
    EXPECT_EQ(box.objectName(), QStringLiteral("metricBox"));
    EXPECT_EQ(box.value->text(), QStringLiteral("0"));
    EXPECT_EQ(box.sub->text(), QString());
    auto* layout = qobject_cast<QVBoxLayout*>(box.layout());
    ASSERT_NE(layout, nullptr);
    EXPECT_EQ(layout->contentsMargins(), QMargins(14, 9, 14, 9));
    EXPECT_EQ(layout->spacing(), 0);
    ASSERT_EQ(layout->count(), 3);
    // These object names are what the style sheet selects on, and the order is top to bottom:
    // caption, value, then the line below. Renaming one would drop its styling without any build
    // error.
    const QString names[] = {QStringLiteral("metricCaption"), QStringLiteral("metricValue"),
                             QStringLiteral("metricSub")};
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(layout->itemAt(i)->widget()->objectName(), names[i]);
    EXPECT_EQ(static_cast<QLabel*>(layout->itemAt(0)->widget())->text(), QStringLiteral("결과"));
    EXPECT_EQ(layout->itemAt(1)->widget(), box.value);
    EXPECT_EQ(layout->itemAt(2)->widget(), box.sub);
}

// Makes the protected line edit reachable, so tests can place the cursor and read the raw text
// without changing the tested class.
class Spin : public em::StarforceSpinBox
{
public:
    using em::StarforceSpinBox::lineEdit;
};

TEST_F(Inputs, StarforceSpinBoxErasesItsSpecialTextAtOnce)
{
    struct Case
    {
        const char* special;
        int value;
        Qt::Key key;
        int cursor;
        QString after;
    };
    // Qt shows the special text only while the value equals the minimum, here 0. In that state one
    // key press clears the whole text, whether Backspace at the end (position 5) or Delete at the
    // start. With 12 shown, editing is ordinary: Backspace at position 2 leaves "1" and Delete at
    // 0 leaves "2".
    const Case cases[] = {
        {"제한 없음", 0, Qt::Key_Backspace, 5, QString()},
        {"제한 없음", 0, Qt::Key_Delete, 0, QString()},
        {"제한 없음", 12, Qt::Key_Backspace, 2, QStringLiteral("1")},
        {"", 12, Qt::Key_Delete, 0, QStringLiteral("2")},
    };
    for (const Case& c : cases) {
        Spin spin;
        // The range comes first because the minimum decides when the special text is shown, and
        // setValue clamps to the range in force.
        spin.setRange(0, 30);
        spin.setSpecialValueText(QString::fromUtf8(c.special));
        spin.setValue(c.value);
        spin.lineEdit()->setCursorPosition(c.cursor);
        send_key(&spin, c.key);
        EXPECT_EQ(spin.lineEdit()->text(), c.after) << c.special << c.value;
        if (c.after.isEmpty()) {
            EXPECT_EQ(spin.value(), c.value); // only the text goes
        }
    }

    Spin empty; // no special text: an empty field stays empty
    empty.lineEdit()->clear();
    send_key(&empty, Qt::Key_Backspace);
    EXPECT_EQ(empty.lineEdit()->text(), QString());
}

TEST_F(Inputs, StarforceSpinBoxSelectsEverythingOnEveryClick)
{
    Spin spin;
    spin.setRange(0, 30);
    spin.setValue(17);
    // The box is shown so that its rectangle and global position are real when the mouse event is
    // built from them.
    spin.show();
    for (int click = 0; click < 2; ++click) {
        // The selection is dropped before each press, so what is read afterwards was made by this
        // click. The second round covers a box that has already been clicked once.
        spin.lineEdit()->deselect();
        const QPoint centre = spin.rect().center();
        QMouseEvent press(QEvent::MouseButtonPress, centre, spin.mapToGlobal(centre), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QApplication::sendEvent(&spin, &press);
        // Runs whatever the press left in the event queue before the selection is read.
        QCoreApplication::processEvents();
        EXPECT_EQ(spin.lineEdit()->selectedText(), QStringLiteral("17")) << click;
    }
}

TEST_F(Inputs, CommaCompleterCompletesTheLastName)
{
    struct Case
    {
        const char* typed;
        QString last;
        QString chosen;
    };
    // Only the part after the last comma is completed, trimmed of spaces. In "A, B，c" that is "c",
    // and choosing "cap" gives "A, B, cap": full-width commas become plain ones and the new name
    // follows a comma and one space. Spaces before that last comma stay, as in "A , cap", and a
    // trailing comma means an empty name to complete.
    const Case cases[] = {
        {"A, B，c", QStringLiteral("c"), QStringLiteral("A, B, cap")},
        {"c", QStringLiteral("c"), QStringLiteral("cap")},
        {"A ,c", QStringLiteral("c"), QStringLiteral("A , cap")},
        {"A,", QString(), QStringLiteral("A, cap")},
        {"가，나， 다 ", QStringLiteral("다"), QStringLiteral("가,나, cap")},
    };
    QStringListModel model({QStringLiteral("cap")});
    for (const Case& c : cases) {
        QLineEdit edit;
        // The line edit is the parent and deletes the completer at the end of each case. The index
        // holds just "cap", so the earlier names have to come from the edit, whose text is
        // therefore set before either call.
        auto* completer = new em::CommaItemCompleter(&model, &edit);
        edit.setCompleter(completer);
        edit.setText(QString::fromUtf8(c.typed));
        EXPECT_EQ(completer->splitPath(edit.text()), QStringList{c.last}) << c.typed;
        EXPECT_EQ(completer->pathFromIndex(model.index(0)), c.chosen) << c.typed;
    }
}

TEST_F(Inputs, ConfirmOffersNewSearchAndLoad)
{
    struct Case
    {
        const char* press;
        bool result;
    };
    const Case cases[] = {{"popupPrimary", true}, {"popupSecondary", false}, {"popupClose", false}};
    for (const Case& c : cases) {
        QString accept, reject;
        // Queued before the call because themed_confirm doesn't return until its dialog closes;
        // the callback then runs inside the dialog's own event loop. The captured strings outlive
        // it, since the call returns within the same pass of the loop.
        later([&] {
            auto* d = qobject_cast<dt::TarnDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(d, nullptr);
            accept = d->findChild<QPushButton*>(QStringLiteral("popupPrimary"))->text();
            reject = d->findChild<QPushButton*>(QStringLiteral("popupSecondary"))->text();
            d->findChild<QPushButton*>(QString::fromLatin1(c.press))->click();
        });
        EXPECT_EQ(em::themed_confirm(nullptr, QStringLiteral("이어서"), QStringLiteral("계속할까요?")), c.result)
            << c.press;
        EXPECT_EQ(accept, QStringLiteral("불러오기"));
        EXPECT_EQ(reject, QStringLiteral("새로 검색"));
    }

    // Created after the loop because the loop needs real popups. From here on calls are recorded
    // instead of shown. One acceptance is queued, so the first call returns true and the second,
    // with no answer left, returns false.
    dt::ScriptedDialogs script;
    script.accept_next();
    EXPECT_TRUE(em::themed_confirm(nullptr, QStringLiteral("제목"), QStringLiteral("내용")));
    EXPECT_FALSE(em::themed_confirm(nullptr, QStringLiteral("제목 2"), QStringLiteral("내용 2")));
    ASSERT_EQ(script.records().size(), 2u);
    EXPECT_EQ(script.records()[0].kind, dt::DialogKind::Choice);
    EXPECT_EQ(script.records()[0].title, QStringLiteral("제목"));
    EXPECT_EQ(script.records()[0].text, QStringLiteral("내용"));
}

// ---------------------------------------------------------------- sheet and row dialog

TEST_F(Inputs, SheetHasItsFortySixLinesBetweenLineBreaks)
{
    const QString sheet = QString::fromUtf8(em::EQUIP_QSS);
    ASSERT_TRUE(sheet.startsWith(QLatin1Char('\n')));
    ASSERT_TRUE(sheet.endsWith(QLatin1Char('\n')));
    // Cuts off the leading and trailing line break before splitting; otherwise an empty entry
    // would appear at each end and the indexes below would shift by one.
    const QStringList lines = sheet.mid(1, sheet.size() - 2).split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 46);
    EXPECT_EQ(lines[0], QStringLiteral(R"(QWidget{font-family:"Malgun Gothic";font-size:12px;color:#EEF5FF;})"));
    EXPECT_EQ(lines[1], QStringLiteral("#eqRoot,#eqMainArea,#eqPage,#eqScrollHost{background:#061225;}"));
    EXPECT_EQ(
        lines[3],
        QStringLiteral("#statusDot{color:#6DF2A8;font-size:15px;} #statusDot[failed=\"true\"]{color:#FF8196;} "
                       "#statusDot[unfinished=\"true\"]{color:#F3CB78;} #statusDot[waiting=\"true\"]{color:#9DB3CF;} "
                       "#statusLabel{color:#C1D2E9;} "
                       "#footerMeta{color:#70AEE9;}"));
    EXPECT_EQ(lines[45], QStringLiteral("QSplitter::handle{background:#15385E;width:2px;}"));
    // Every line must hold complete rules. A lost brace would otherwise join one rule to the next
    // and spoil the styling after it.
    for (const QString& line : lines)
        EXPECT_EQ(line.count(QLatin1Char('{')), line.count(QLatin1Char('}'))) << line.toStdString();
}

TEST_F(Inputs, MiniButtonsAreSquareUnderTheSheet)
{
    QWidget page;
    page.setStyleSheet(QString::fromUtf8(em::EQUIP_QSS));
    auto* layout = new QVBoxLayout(&page);
    auto* option = new em::OptionRow(QStringLiteral("potential"), 0);
    auto* flame = new em::FlameRow(0);
    layout->addWidget(option);
    layout->addWidget(flame);
    page.resize(600, 200);
    page.show();
    // The sheet's sizes reach the buttons only once the page is shown and its layout has run, so
    // events are processed before measuring.
    QCoreApplication::processEvents();
    // 29 px inside the 1 px border, whatever the text.
    EXPECT_EQ(option->clear_btn->size(), QSize(31, 31));
    EXPECT_EQ(flame->clear_btn->size(), QSize(31, 31));
    flame->clear_btn->setText(QStringLiteral("비우기"));
    QCoreApplication::processEvents();
    EXPECT_EQ(flame->clear_btn->size(), QSize(31, 31));
}

// Flattens the two-column table into "name = value" lines, so one comparison covers content and
// order together. Both cells of every row must be set, because item() returns null for an empty
// cell.
QStringList table_lines(const QTableWidget* table)
{
    QStringList out;
    for (int r = 0; r < table->rowCount(); ++r)
        out.push_back(table->item(r, 0)->text() + QStringLiteral(" = ") + table->item(r, 1)->text());
    return out;
}

TEST_F(Inputs, RowDialogOfAnEmptyRow)
{
    em::EquipmentDetailDialog dialog(nullptr, Json::object());
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("장비 검색 결과 상세"));
    EXPECT_EQ(dialog.size(), QSize(760, 650));
    // Separators stay when the fields between them are missing: an empty record still gives " · "
    // as title and the bare frame of the subtitle.
    EXPECT_EQ(dialog.findChild<QLabel*>(QStringLiteral("pageTitle"))->text(), QStringLiteral(" · "));
    EXPECT_EQ(dialog.findChild<QLabel*>(QStringLiteral("pageSub"))->text(), QStringLiteral("  |  Lv.  |  "));
    auto* table = dialog.findChild<QTableWidget*>();
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->rowCount(), 0);
    EXPECT_EQ(table->columnCount(), 2);
    EXPECT_EQ(table->horizontalHeaderItem(0)->text(), QStringLiteral("항목"));
    EXPECT_EQ(table->horizontalHeaderItem(1)->text(), QStringLiteral("값"));
    EXPECT_FALSE(table->verticalHeader()->isVisible() && table->verticalHeader()->isVisibleTo(&dialog));
    EXPECT_EQ(table->editTriggers(), QAbstractItemView::NoEditTriggers);
    EXPECT_EQ(table->horizontalHeader()->sectionResizeMode(0), QHeaderView::ResizeToContents);
    EXPECT_EQ(table->horizontalHeader()->sectionResizeMode(1), QHeaderView::Stretch);
    EXPECT_TRUE(dialog.windowFlags() & Qt::FramelessWindowHint);
    // A prefix check, so the dialog may add rules of its own after the shared sheet.
    EXPECT_TRUE(dialog.styleSheet().startsWith(QString::fromUtf8(em::EQUIP_QSS)));
}

TEST_F(Inputs, RowDialogListsFilledEntriesInRowOrder)
{
    // Covers each kind of value. The empty string and null are left out, but the number 0 is a
    // real value and stays. Others are written in Python style: 12.0 keeps its decimal, true
    // becomes True, a null inside a list becomes None, and nested text gets single quotes. Rows
    // keep the record's order rather than a sorted one.
    const Json row =
        Json::parse(R"({"닉네임":"단풍","장비명":"앱솔랩스 숄더","월드":"스카니아","레벨":285,"직업":"히어로",
        "전투력":0,"빈칸":"","없음":null,"_ocid":"abc","비율":12.0,"맵":{"a":1,"b":"x"},"목록":[1,"y",null],"참":true})");
    em::EquipmentDetailDialog dialog(nullptr, row);
    EXPECT_EQ(dialog.findChild<QLabel*>(QStringLiteral("pageTitle"))->text(), QStringLiteral("단풍 · 앱솔랩스 숄더"));
    EXPECT_EQ(dialog.findChild<QLabel*>(QStringLiteral("pageSub"))->text(),
              QStringLiteral("스카니아  |  Lv.285  |  히어로"));
    EXPECT_EQ(table_lines(dialog.findChild<QTableWidget*>()),
              (QStringList{QStringLiteral("닉네임 = 단풍"), QStringLiteral("장비명 = 앱솔랩스 숄더"),
                           QStringLiteral("월드 = 스카니아"), QStringLiteral("레벨 = 285"),
                           QStringLiteral("직업 = 히어로"), QStringLiteral("전투력 = 0"), QStringLiteral("_ocid = abc"),
                           QStringLiteral("비율 = 12.0"), QStringLiteral("맵 = {'a': 1, 'b': 'x'}"),
                           QStringLiteral("목록 = [1, 'y', None]"), QStringLiteral("참 = True")}));

    em::EquipmentDetailDialog nameless(nullptr, Json::parse(R"({"닉네임":"단풍"})"));
    EXPECT_EQ(nameless.findChild<QLabel*>(QStringLiteral("pageTitle"))->text(), QStringLiteral("단풍 · "));
}

TEST_F(Inputs, RowDialogClosesAcceptedOrRejected)
{
    struct Case
    {
        const char* press;
        int result;
    };
    // The two buttons end the dialog with different results, so a caller can tell them apart: the
    // labelled one accepts, the corner cross rejects.
    const Case cases[] = {{"닫기", QDialog::Accepted}, {"×", QDialog::Rejected}};
    for (const Case& c : cases) {
        em::EquipmentDetailDialog dialog(nullptr, Json::object());
        // Must be queued before exec, which blocks until one of the buttons is pressed.
        later([&] {
            for (QPushButton* b : dialog.findChildren<QPushButton*>())
                if (b->text() == QString::fromUtf8(c.press))
                    b->click();
        });
        EXPECT_EQ(dialog.exec(), c.result) << c.press;
    }
}

} // namespace
