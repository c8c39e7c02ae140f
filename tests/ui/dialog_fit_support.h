#pragma once
// Every dialog of the program opened over a window on a small or scaled screen, and the checks that
// it opens inside the work area with its buttons and its last row in reach. Shared by the offscreen
// test at scale 2 and the Windows tests at 150 % and 200 % display scaling.

// Before any Qt header: the fixture names a variable `slots`, which Qt defines as a word of its own.
#include "core/combat_audit_fixtures.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QComboBox>
#include <QApplication>
#include <QAbstractItemView>
#include <QDialog>
#include <QFontInfo>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTableView>
#include <QTableWidget>
#include <QThread>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include "kelvarn/shared/whole_lines.h"
#include "kelvarn/ui/combat_audit/combat_audit.h"
#include "kelvarn/ui/combat_evidence.h"
#include "kelvarn/ui/dialog_theme/dialog_theme.h"
#include "kelvarn/ui/dialog_theme/popup_header.h"
#include "kelvarn/ui/equipment_module/equipment_module.h"
#include "kelvarn/ui/home_module/settings_dialog.h"
#include "kelvarn/ui/home_module/usage_guide.h"
#include "kelvarn/ui/town/town.h"
#include "support/painted_lines.h"
#include "support/qt_events.h"
#include "ui/equipment_detail_support.h"
#include "ui/equipment_profile_support.h"
#include "ui/fit_support.h"

namespace kelvarn::testing::dialog_fit {

using ed::EquipmentDetailDialog;
namespace dt = ui::dialog_theme;

inline void settle()
{
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

inline QRect work_area(const QWidget* on = nullptr)
{
    const QScreen* screen = on != nullptr && on->screen() != nullptr ? on->screen() : QGuiApplication::primaryScreen();
    return screen->availableGeometry();
}

inline QPushButton* button_named(QWidget* dialog, const QString& text)
{
    for (QPushButton* button : dialog->findChildren<QPushButton*>())
        if (button->text() == text)
            return button;
    return nullptr;
}

// Scrolls every area around `widget` to show `part` of it (all of it by default), as Tab or the wheel
// would, and tells whether that part is then drawn whole, inside its window and the work area. A dialog
// still laying out what its worker brought moves the part: it is scrolled to again until it holds.
inline bool reachable(QWidget* widget, QRect part = {})
{
    if (part.isNull())
        part = widget->rect();
    const auto scrolled_into_view = [&] {
        // A scroll bar that comes or goes narrows or widens the text: the part is what is left of it.
        part &= widget->rect();
        for (QWidget* up = widget->parentWidget(); up != nullptr; up = up->parentWidget())
            if (auto* area = qobject_cast<QScrollArea*>(up); area != nullptr && area->widget() != nullptr) {
                const QRect inside(widget->mapTo(area->widget(), part.topLeft()), part.size());
                area->ensureVisible(inside.center().x(), inside.center().y(), inside.width() / 2 + 1,
                                    inside.height() / 2 + 1);
                // An area that ends its view at a whole line leaves a line its bottom edge cuts undrawn,
                // by the line's box (taller than its ink): the part is brought to the top of its view, as
                // far as the range goes.
                if (dynamic_cast<shared::whole_lines::WholeLinesScroll*>(area) != nullptr) {
                    QScrollBar* bar = area->verticalScrollBar();
                    bar->setValue(std::clamp(inside.top(), bar->minimum(), bar->maximum()));
                }
            }
        settle();
        const QRect global(widget->mapToGlobal(part.topLeft()), part.size());
        const QWidget* window = widget->window();
        return widget->isVisible() && (QRegion(part) - drawn_region(widget)).isEmpty() &&
               window->frameGeometry().contains(global) && work_area(window).contains(global);
    };
    return kelvarn::testing::process_events_until(scrolled_into_view, 10000);
}

// Whether `widget` is drawn whole where the dialog put it, without scrolling anything: not clipped by
// a scroll area or its window, and inside its window and the work area.
inline bool in_sight(const QWidget* widget)
{
    const QRect global(widget->mapToGlobal(QPoint(0, 0)), widget->size());
    const QWidget* window = widget->window();
    return widget->isVisible() && (QRegion(widget->rect()) - drawn_region(widget)).isEmpty() &&
           window->frameGeometry().contains(global) && work_area(window).contains(global);
}

// The buttons a player must see to use or leave `dialog`: `named`, and every other visible button
// that does not scroll with a body (in a scroll area or a list).
inline std::vector<QAbstractButton*> fixed_buttons(QDialog* dialog, const std::vector<QString>& named)
{
    std::vector<QAbstractButton*> out;
    for (QAbstractButton* button : dialog->findChildren<QAbstractButton*>()) {
        bool scrolls = false;
        for (QWidget* up = button->parentWidget(); up != nullptr && up != dialog; up = up->parentWidget())
            scrolls = scrolls || qobject_cast<QAbstractScrollArea*>(up) != nullptr;
        const bool is_named = std::find(named.begin(), named.end(), button->text()) != named.end();
        if (is_named || (button->isVisibleTo(dialog) && !scrolls))
            out.push_back(button);
    }
    return out;
}

inline std::string geometry_text(const QRect& r)
{
    return std::to_string(r.width()) + "x" + std::to_string(r.height()) + "+" + std::to_string(r.x()) + "+" +
           std::to_string(r.y());
}

// The lines `label` paints (read from its pixels): the top of each and its height, in the label's
// coordinates.
inline std::vector<std::pair<int, int>> text_lines(QLabel* label)
{
    std::vector<std::pair<int, int>> lines;
    for (const auto& [top, bottom] : painted_lines(label))
        lines.emplace_back(top, bottom - top);
    return lines;
}

// Every wrapped text under `root` that is shown can be read to its end and no line of it is drawn cut:
// it is as tall as its lines at its width, the edges of what its scroll areas, its window and the work
// area show of it run between lines (as the window opened), and scrolled to, its last line is drawn.
inline void expect_texts_whole(QWidget* root, const std::string& what)
{
    std::vector<std::pair<QLabel*, std::string>> texts;
    for (QLabel* label : root->findChildren<QLabel*>()) {
        if (!label->isVisible() || !label->wordWrap() || label->text().isEmpty())
            continue;
        bool in_a_list = false;
        for (QWidget* up = label->parentWidget(); up != nullptr && up != root; up = up->parentWidget())
            in_a_list = in_a_list || qobject_cast<QAbstractItemView*>(up) != nullptr;
        if (in_a_list)
            continue;
        const std::string name = what + ": \"" + label->text().left(24).toStdString() + "…\"";
        const QWidget* window = label->window();
        const auto local = [label](const QRect& global) {
            return QRect(label->mapFromGlobal(global.topLeft()), global.size());
        };
        const QRect shown =
            drawn_region(label).boundingRect() & local(window->frameGeometry()) & local(work_area(window));
        EXPECT_GE(label->height(), label->heightForWidth(label->width()))
            << name << " is squeezed to " << label->height() << " at width " << label->width();
        if (!shown.isEmpty())
            for (const auto& [top, height] : text_lines(label)) {
                // A pixel of the glyphs' margin may go.
                const bool cut_above = shown.top() > top + 1 && shown.top() < top + height - 1;
                const bool cut_below = shown.bottom() + 1 > top + 1 && shown.bottom() + 1 < top + height - 1;
                EXPECT_FALSE(cut_above || cut_below)
                    << name << ": the line at " << top << " (" << height << " high) is cut, shown " << shown.top()
                    << " to " << shown.bottom();
            }
        texts.emplace_back(label, name);
    }
    // A table's rows: a row may run past the table's own edge (the table scrolls it), not past the
    // edge of an area around the table.
    for (QTableView* table : root->findChildren<QTableView*>()) {
        if (!table->isVisible())
            continue;
        const QWidget* port = table->viewport();
        const QWidget* window = port->window();
        const auto local = [port](const QRect& global) {
            return QRect(port->mapFromGlobal(global.topLeft()), global.size());
        };
        const QRect shown =
            drawn_region(port).boundingRect() & local(window->frameGeometry()) & local(work_area(window));
        if (shown.isEmpty())
            continue;
        for (int row = 0; row < table->model()->rowCount(); ++row) {
            const int top = table->rowViewportPosition(row);
            const int bottom = top + table->rowHeight(row);
            const bool cut_above = shown.top() > 0 && shown.top() > top + 1 && shown.top() < bottom - 1;
            const bool cut_below =
                shown.bottom() + 1 < port->height() && shown.bottom() + 1 > top + 1 && shown.bottom() + 1 < bottom - 1;
            EXPECT_FALSE(cut_above || cut_below) << what << ": table row " << row << " at " << top << " to " << bottom
                                                 << " is cut, shown " << shown.top() << " to " << shown.bottom();
        }
    }
    // Scrolled to only now: the checks above see the texts as the window opened.
    for (const auto& [label, name] : texts) {
        const std::vector<std::pair<int, int>> lines = text_lines(label);
        const QRect last = lines.empty() ? QRect(0, label->height() - 1, label->width(), 1)
                                         : QRect(0, lines.back().first, label->width(), lines.back().second);
        EXPECT_TRUE(reachable(label, last)) << name << " has no end";
    }
}

// The detail dialog's profile card shows both its lines, the summary and the sub line (gender, what is
// shown), each whole where the dialog opened: not hidden, not clipped, not cut short with "…".
inline void expect_profile_card_whole(EquipmentDetailDialog* d)
{
    for (QLabel* line : {static_cast<QLabel*>(d->summary_main), static_cast<QLabel*>(d->summary_sub)}) {
        const std::string name = "profile card line \"" + line->text().toStdString() + "\"";
        EXPECT_TRUE(line->isVisible()) << name << " is hidden";
        if (!line->isVisible())
            continue;
        EXPECT_TRUE(in_sight(line)) << name << " at " << geometry_text(QRect(line->mapToGlobal(QPoint()), line->size()))
                                    << " in " << geometry_text(work_area(line));
        EXPECT_GE(line->height(), line->fontMetrics().height()) << name << " is squeezed";
        // The label names its whole text in its tool tip only when it cannot draw all of it.
        EXPECT_TRUE(line->toolTip().isEmpty()) << name << " is cut short";
    }
}

// Where the last line of text drawn in the audit's head (the scrolling texts above the choosers) ends,
// in the head's coordinates, read from its pixels.
inline int head_text_end(ui::combat_audit::CombatAuditDialog* audit)
{
    auto* head = audit->findChild<QScrollArea*>(QStringLiteral("auditHead"));
    const QRect view(head->viewport()->mapTo(head, QPoint(0, 0)), head->viewport()->size());
    int end = 0;
    for (const auto& [top, bottom] : painted_bands(head, view))
        end = std::max(end, bottom);
    return end;
}

// What the audit's fit is made of, so that a failure on any machine names its cause: the fonts the
// toolkit resolved, each block's place and height down the dialog, and the first ledger rows' heights
// and painted lines.
inline std::string audit_measures(ui::combat_audit::CombatAuditDialog* audit)
{
    std::ostringstream out;
    using fit::font_text;
    out << "\n  dialog " << geometry_text(audit->frameGeometry()) << " in " << geometry_text(work_area(audit))
        << " at ratio " << audit->devicePixelRatioF() << "; ledger font " << font_text(audit->table)
        << "; numbers font " << font_text(audit->summary);
    const auto block = [&](const char* name, const QWidget* widget) {
        if (widget == nullptr)
            return;
        const QPoint at = widget->mapTo(audit, QPoint(0, 0));
        out << "\n  " << name << " at " << at.y() << ", " << widget->height() << " high";
    };
    block("header", audit->findChild<ui::dialog_theme::PopupHeader*>());
    block("head", audit->findChild<QScrollArea*>(QStringLiteral("auditHead")));
    out << ", its last line drawn ends at " << head_text_end(audit);
    block("numbers", audit->summary);
    block("choosers", audit->preset_selectors.begin()->second);
    block("ledger", audit->table);
    block("ledger header", audit->table->horizontalHeader());
    block("ledger view", audit->table->viewport());
    block("buttons", audit->copy);
    QTableWidget* table = audit->table;
    const QFontMetrics metrics = table->fontMetrics();
    for (int row = 0; row < std::min(table->rowCount(), 7); ++row) {
        const QRect cell = table->visualRect(table->model()->index(row, 1));
        const Bands lines = painted_bands(table->viewport(), cell.adjusted(0, 2, 0, -2));
        out << "\n  row " << row << " \"" << table->item(row, 0)->text().toStdString() << "\": " << cell.top() << " to "
            << cell.bottom() + 1 << ", " << cell.height() << " high, " << lines.size()
            << " painted lines of its values in " << cell.width() << " px";
    }
    return out.str();
}

// The audit opens with its numbers (API 표시 · 직접 계산 · 차이) and five whole ledger rows in sight with
// room for the sixth's first line below them (a margin for another machine's fonts), and one scroll bar
// at its edge: the head's, the only part that scrolls.
inline void expect_audit_opens_with_numbers_and_rows(ui::combat_audit::CombatAuditDialog* audit)
{
    constexpr int ROWS = 5;
    ASSERT_TRUE(audit->summary->text().contains(QStringLiteral("차이")));
    const std::string measured = audit_measures(audit);
    std::printf("combat audit:%s\n", measured.c_str());
    EXPECT_TRUE(in_sight(audit->summary)) << "the numbers are out of sight" << measured;
    // No empty band between the head's last line and the choosers: a line that would not fit whole
    // leaves its room to the ledger.
    const QWidget* head = audit->findChild<QScrollArea*>(QStringLiteral("auditHead"));
    EXPECT_LT(head->height() - head_text_end(audit), audit->summary->fontMetrics().height())
        << "empty band under the head's last line" << measured;
    ASSERT_GT(audit->table->rowCount(), ROWS);
    const QWidget* port = audit->table->viewport();
    const auto local = [port](const QRect& global) {
        return QRect(port->mapFromGlobal(global.topLeft()), global.size());
    };
    const QRect shown = drawn_region(port).boundingRect() & local(audit->frameGeometry()) & local(work_area(audit));
    int rows = 0;
    for (int row = 0; row < audit->table->rowCount(); ++row) {
        const QRect cell = audit->table->visualRect(audit->table->model()->index(row, 0));
        rows += cell.isValid() && cell.top() >= shown.top() && cell.bottom() <= shown.bottom();
    }
    EXPECT_GE(rows, ROWS) << "ledger rows in sight, shown " << shown.top() << " to " << shown.bottom() + 1 << measured;
    // The row after the fifth, as the ledger opens at its top.
    const int next_top = audit->table->visualRect(audit->table->model()->index(ROWS, 0)).top();
    EXPECT_GE(shown.bottom() + 1 - next_top, audit->table->fontMetrics().height())
        << "room for the sixth row's first line, from " << next_top << " to " << shown.bottom() + 1 << measured;
    int bars = 0;
    for (QScrollBar* bar : audit->findChildren<QScrollBar*>()) {
        bool in_a_list = false;
        for (QWidget* up = bar->parentWidget(); up != nullptr && up != audit; up = up->parentWidget())
            in_a_list = in_a_list || qobject_cast<QAbstractItemView*>(up) != nullptr;
        bars += !in_a_list && bar->orientation() == Qt::Vertical && bar->isVisible();
    }
    EXPECT_LE(bars, 1) << "scroll bars stacked at the audit's edge";
}

inline const Json kBasic = {{"character_name", "단풍"},
                            {"world_name", "스카니아"},
                            {"character_level", 285},
                            {"character_class", "히어로"},
                            {"character_gender", "남"}};

// A window to open the dialogs from, and a fake Open API that knows one character.
class DialogsOverAWindow : public DetailWorkerTest
{
public:
    void SetUp() override
    {
        DetailWorkerTest::SetUp();
        // The fonts the program sets up as it starts (the sheets' Windows families mapped to installed
        // ones): without them the dialogs measured here are drawn in whatever family the toolkit falls
        // back to on each machine, and in another one once a main window was made in the same process.
        ui::town::load_font();
        const Json payload = profile_payload(items24(), items24());
        server.set_default("id", Json{{"ocid", "ocid-1"}});
        server.set_default("character/basic", kBasic);
        server.set_default("character/item-equipment", payload["equipment"]);
        server.set_default("character/stat", payload["stat"]);
        server.set_default("user/union", payload["union"]);
        opener = std::make_unique<QWidget>();
        opener->setProperty(EquipmentDetailDialog::APP_DIR_PROPERTY, QString::fromStdString(app_dir().string()));
        opener->setGeometry(work_area().adjusted(16, 18, -16, -18));
        opener->show();
        opener->activateWindow(); // an X server without a window manager focuses nothing by itself
        ASSERT_TRUE(process_events_until([&] { return opener->isActiveWindow(); }));
    }
    void TearDown() override
    {
        close_all();
        if (theme != nullptr)
            qApp->setProperty(ui::town::DAY_PROPERTY, QVariant());
        // Handed-over workers end before the fixture's server goes away.
        process_events_until([] { return QCoreApplication::instance()->findChildren<QThread*>().isEmpty(); });
        opener.reset();
        DetailWorkerTest::TearDown();
    }

    // The program's theme on the window in the day or the night scene: the dialogs opened over it are
    // toned as the program tones them (the day sheet pads the column titles otherwise).
    void put_scene(bool day)
    {
        if (theme == nullptr)
            theme = new ui::town::Theme(opener.get());
        qApp->setProperty(ui::town::DAY_PROPERTY, day);
        theme->apply();
    }

    // The combat audit's inputs for the character, from the audit fixture.
    void serve_audit_fixture()
    {
        const Json data = test::audit::fixture_h();
        for (const auto& [key, payload] : data.items())
            server.set_default(key == "character/skill:0" ? "character/skill" : key, payload);
        server.set_default("character/basic", kBasic);
    }

    // Inputs that give the audit its longest texts: an archer (its ammunition chooser shows) with every
    // source and a player's real gear, whose total and item rows run as long as a real capture's.
    void serve_longest_audit_texts()
    {
        const Json data = test::audit::real_capture_set();
        for (const auto& [key, payload] : data.items())
            server.set_default(key == "character/skill:0" ? "character/skill" : key, payload);
    }

    // The detail dialog of one character (of `row`, as a search found it), shown over the opener with its
    // profile loaded.
    EquipmentDetailDialog* open_detail(const Json& row = Json{{"닉네임", "단풍"}})
    {
        auto* d = new EquipmentDetailDialog(opener.get(), row);
        windows.emplace_back(d);
        d->show();
        EXPECT_TRUE(process_events_until([&] { return d->profile_loaded && !d->ocid.empty(); }));
        // A loaded display without a window manager may leave the new window unfocused: ask again.
        bool active = false;
        for (int attempt = 0; attempt < 4 && !active; ++attempt) {
            if (attempt > 0)
                d->activateWindow();
            active = process_events_until([&] { return d->isActiveWindow(); }, 5000);
        }
        EXPECT_TRUE(active);
        return d;
    }

    // The audit window of the detail dialog once its run has ended (a report or a failure) and its
    // ledger's rows are measured at the width the window took: the end lays the window out again.
    ui::combat_audit::CombatAuditDialog* open_audit(EquipmentDetailDialog* d)
    {
        d->_open_combat_audit();
        ui::combat_audit::CombatAuditDialog* audit = d->_audit_dialog;
        EXPECT_TRUE(audit != nullptr && process_events_until([&] {
                        return (audit->copy->isEnabled() ||
                                audit->summary->text() == QString::fromUtf8(ui::combat_audit::FAILURE_SUMMARY)) &&
                               !audit->_row_resize->isActive();
                    }));
        return audit;
    }

    // The audit with a player's longest rows opens with its numbers, five whole ledger rows and the
    // sixth's first line in sight, in both scenes.
    void expect_audit_opens_with_numbers_and_rows_in_both_scenes()
    {
        serve_longest_audit_texts();
        for (const bool day : {false, true}) {
            SCOPED_TRACE(day ? "day" : "night");
            put_scene(day);
            ui::combat_audit::CombatAuditDialog* audit = open_audit(open_detail());
            ASSERT_NE(audit, nullptr);
            settle();
            expect_audit_opens_with_numbers_and_rows(audit);
            close_all();
        }
    }

    // `dialog`, kept to be closed with the others.
    template <typename D> D* kept(D* dialog)
    {
        windows.emplace_back(dialog);
        return dialog;
    }

    void close_all()
    {
        for (const QPointer<QWidget>& window : windows)
            if (window != nullptr)
                window->close();
        windows.clear();
        settle();
    }

    std::unique_ptr<QWidget> opener;
    std::vector<QPointer<QWidget>> windows;
    ui::town::Theme* theme = nullptr; // the opener's, once put_scene made it
};

struct DialogCase
{
    const char* name;
    // Opens the dialog and hands it, shown, to `check` (inside its modal loop for a modal one).
    std::function<void(DialogsOverAWindow&, const std::function<void(QDialog*)>& check)> open;
    std::vector<QString> buttons; // the texts of the buttons that must be in reach
};

// A dialog opened with show(), then checked.
inline auto shown(std::function<QDialog*(DialogsOverAWindow&)> make)
{
    return [make](DialogsOverAWindow& t, const std::function<void(QDialog*)>& check) {
        QDialog* dialog = make(t);
        ASSERT_NE(dialog, nullptr);
        dialog->show();
        settle();
        check(dialog);
    };
}

// A dialog that runs its own modal loop: checked inside it, then closed.
inline auto modal(std::function<void(DialogsOverAWindow&)> run)
{
    return [run](DialogsOverAWindow& t, const std::function<void(QDialog*)>& check) {
        bool checked = false;
        later([&] {
            EXPECT_TRUE(process_events_until([] { return QApplication::activeModalWidget() != nullptr; }, 10000));
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            checked = dialog != nullptr;
            if (dialog == nullptr)
                return;
            check(dialog);
            dialog->reject();
        });
        run(t);
        EXPECT_TRUE(checked);
    };
}

// Every dialog of the program, each opened as the player opens it.
inline std::vector<DialogCase> every_dialog()
{
    using ui::combat_audit::CombatAuditDialog;
    return {
        {"detail",
         shown([](DialogsOverAWindow& t) -> QDialog* { return t.open_detail(); }),
         {"×", "계산 내역", "↻ 새로고침"}},
        {"combat audit",
         shown([](DialogsOverAWindow& t) -> QDialog* { return t.open_audit(t.open_detail()); }),
         {"×", "계산 내역 복사", "직업별 검증 보기", "닫기"}},
        {"evidence",
         shown([](DialogsOverAWindow& t) -> QDialog* {
             return t.kept(new ui::combat_evidence::CombatEvidenceDialog(t.opener.get(), QStringLiteral("히어로")));
         }),
         {"×", "닫기"}},
        {"preset comparison",
         shown([](DialogsOverAWindow& t) -> QDialog* {
             EquipmentDetailDialog* d = t.open_detail();
             return t.kept(
                 new ui::equipment_profile::PresetComparisonDialog(d->profile->groups, "current", d->profile));
         }),
         {"×", "닫기"}},
        {"searched row",
         shown([](DialogsOverAWindow& t) -> QDialog* {
             return t.kept(new ui::equipment_module::EquipmentDetailDialog(t.opener.get(), Json{{"닉네임", "단풍"}}));
         }),
         {"×", "닫기"}},
        {"guide",
         shown([](DialogsOverAWindow& t) -> QDialog* {
             return t.kept(new ui::home_module::CommonGuideDialog(t.opener.get()));
         }),
         {"×", "닫기"}},
        {"settings",
         shown([](DialogsOverAWindow& t) -> QDialog* {
             return t.kept(new ui::home_module::CommonSettingsDialog(t.opener.get()));
         }),
         {"×", "설정 저장", "닫기"}},
        {"question",
         modal([](DialogsOverAWindow& t) {
             dt::themed_choice(t.opener.get(), QStringLiteral("파일 덮어쓰기"),
                               QStringLiteral("결과.csv 파일이 이미 있어요. 덮어쓸까요?"), QStringLiteral("덮어쓰기"));
         }),
         {"×", "덮어쓰기", "취소"}},
        {"save file",
         modal([](DialogsOverAWindow& t) {
             dt::themed_save_file(t.opener.get(), QStringLiteral("CSV 저장"), QStringLiteral("결과.csv"),
                                  QStringLiteral("CSV (*.csv)"));
         }),
         {"×"}},
    };
}

// Opens every dialog over the window and checks each: inside the work area, its buttons in sight as
// it opens, the end of a scrolling body in reach; `also` checks more of each.
inline void expect_every_dialog_fits(DialogsOverAWindow& t, const std::function<void(QDialog*)>& also = {})
{
    for (const DialogCase& c : every_dialog()) {
        c.open(t, [&](QDialog* dialog) {
            const QRect area = work_area(dialog);
            // The sizes in the log, for comparing runs at each scaling.
            std::printf("%s: %dx%d in %dx%d at %.2f\n", c.name, dialog->width(), dialog->height(), area.width(),
                        area.height(), dialog->devicePixelRatioF());
            const QSize limit = area.size() - QSize(32, 36);
            EXPECT_LE(dialog->width(), limit.width()) << c.name;
            EXPECT_LE(dialog->height(), limit.height()) << c.name;
            EXPECT_TRUE(area.contains(dialog->frameGeometry()))
                << c.name << ": " << dialog->width() << "x" << dialog->height() << " in " << area.width() << "x"
                << area.height();
            // The buttons to act on or leave the dialog are there as it opens, whatever scrolls: once
            // the dialog has settled on its screen (the window system may still resize it after show).
            const std::vector<QAbstractButton*> buttons = fixed_buttons(dialog, c.buttons);
            const auto all_in_sight = [&] {
                return std::all_of(buttons.begin(), buttons.end(), [](QAbstractButton* b) { return in_sight(b); });
            };
            process_events_until(all_in_sight, 3000);
            settle();
            const double ratio = dialog->devicePixelRatioF();
            const auto device = [ratio](const QRect& r) {
                return QRect((QRectF(r).topLeft() * ratio).toPoint(), (QSizeF(r.size()) * ratio).toSize());
            };
            std::printf("  frame %s (device %s), available %s (device %s)\n",
                        geometry_text(dialog->frameGeometry()).c_str(),
                        geometry_text(device(dialog->frameGeometry())).c_str(), geometry_text(area).c_str(),
                        geometry_text(device(area)).c_str());
            for (QAbstractButton* button : buttons) {
                const QRect global(button->mapToGlobal(QPoint(0, 0)), button->size());
                std::printf("  button %s: %s (device %s)\n", button->text().toStdString().c_str(),
                            geometry_text(global).c_str(), geometry_text(device(global)).c_str());
                EXPECT_TRUE(in_sight(button))
                    << c.name << " " << button->text().toStdString() << " at " << geometry_text(global) << " in "
                    << geometry_text(dialog->frameGeometry()) << " on " << geometry_text(area);
            }
            // What a window system that enforces the layout's constraints on every move (Windows)
            // would make of the size: no taller than it is.
            EXPECT_LE(QLayout::closestAcceptableSize(dialog, dialog->size()).height(), dialog->height()) << c.name;
            if (also)
                also(dialog);
            for (const QString& text : c.buttons) {
                QPushButton* button = button_named(dialog, text);
                ASSERT_NE(button, nullptr) << c.name << " " << text.toStdString();
                EXPECT_TRUE(reachable(button)) << c.name << " " << text.toStdString();
            }
            // The last row of a body that scrolls can be scrolled to as well.
            if (auto* scroll = dialog->findChild<QScrollArea*>(QStringLiteral("dialogBodyScroll"))) {
                QWidget* body = scroll->widget();
                EXPECT_TRUE(reachable(body, QRect(0, body->height() - 1, body->width(), 1))) << c.name;
            }
        });
        t.close_all();
    }
}

} // namespace kelvarn::testing::dialog_fit
