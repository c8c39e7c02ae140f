// The combat audit dialog: its fresh window, failure, closing, row-height timer, the preset and
// ammunition choosers, the ledger table with its filter, the copy and the evidence button.

// The fixtures first: they name a variable `slots`, which Qt's headers make a keyword.
#include "core/combat_rerun_fixtures.h"

#include "kelvarn/ui/combat_audit/combat_audit.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QEventLoop>
#include <QAbstractScrollArea>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollBar>
#include <QScrollArea>
#include <QTableWidget>
#include <QTimer>

#include "kelvarn/base/py.h"
#include "kelvarn/shared/bounded_label.h"
#include "support/painted_lines.h"
#include "kelvarn/core/combat_power/combat_power.h"
#include "kelvarn/ui/combat_evidence.h"
#include "kelvarn/ui/dialog_theme/popup_header.h"
#include "support/qt_app.h"
#include "support/qt_events.h"

namespace {

using kelvarn::Json;
using kelvarn::py::qs;
using kelvarn::testing::Bands;
using kelvarn::ui::combat_audit::CombatAuditDialog;
namespace audit = kelvarn::test::audit;
namespace cp = kelvarn::core::combat_power;

// Qt widgets cannot be built before a QApplication exists, so SetUp makes sure of one before each
// test body runs. The tests build their dialogs as locals and read its public members directly, so
// no dialog state passes from one test to the next; only process-wide things such as the clipboard
// and the active window are shared.
class CombatAuditDialogTest : public ::testing::Test
{
protected:
    void SetUp() override { kelvarn::testing::ensure_qt_app(); }
};

// Returns the texts in list order with repeats kept, so comparing the whole list also checks the
// order and that no preset is listed twice.
QStringList items(const QComboBox* box)
{
    QStringList out;
    for (int i = 0; i < box->count(); ++i)
        out << box->itemText(i);
    return out;
}

// Takes the first push button below the parent, at any depth, whose caption equals the text
// exactly, or nullptr when none does. The closing test clicks the result straight away, so the
// captions 닫기 and × have to stay on the dialog.
QPushButton* button(QWidget* parent, const QString& text)
{
    for (auto* found : parent->findChildren<QPushButton*>())
        if (found->text() == text)
            return found;
    return nullptr;
}

// The filter hides rows instead of removing them, so rowCount() alone would not show its effect.
// Each visible row becomes "source = effects" from columns 0 and 1, and both cells must hold an
// item because the text is read without a check.
QStringList visible_rows(const QTableWidget* table)
{
    QStringList out;
    for (int row = 0; row < table->rowCount(); ++row)
        if (!table->isRowHidden(row))
            out << table->item(row, 0)->text() + " = " + table->item(row, 1)->text();
    return out;
}

// The union preset is fixed at 1, so the combinations in these tests differ only in equipment,
// hyper and ability.
Json presets(Json gear, Json hyper, Json ability)
{
    return Json{
        {"장비", std::move(gear)}, {"하이퍼", std::move(hyper)}, {"어빌리티", std::move(ability)}, {"유니온", 1}};
}

// The key current_api_combat_power marks a re-run: with it the summary opens with 현재 API 전투력 and
// 선택 조합 예상 전투력 instead of the API 표시 line. The computed value differs per entry, so the last
// digits of the summary tell which report is on display.
Json preset_report(Json gear, Json hyper, Json ability, int computed)
{
    return Json{{"status", "preview"},
                {"current_api_combat_power", 1000},
                {"calculated_combat_power", computed},
                {"active_presets", presets(std::move(gear), std::move(hyper), std::move(ability))}};
}

// A base wearing equipment preset 2 with re-runs of the equipment presets 1, 1, 3 and 3.
Json base_report()
{
    Json report = {{"status", "matched"}, {"api_combat_power", 1000},  {"calculated_combat_power", 1000},
                   {"difference", 0},     {"difference_percent", "0"}, {"active_presets", presets(2, 1, 1)}};
    // The computed values stand for the combinations 1/1/1, 1/2/1, 3/1/1, 3/2/1 and 2/1/1. The
    // last one repeats the base's own presets with 905 instead of 1000, which lets a test tell the
    // base from a re-run of the same combination. 2/2/1 is left out on purpose for the case of a
    // choice that has no report.
    report["preset_reports"] = {preset_report(1, 1, 1, 901), preset_report(1, 2, 1, 902), preset_report(3, 1, 1, 903),
                                preset_report(3, 2, 1, 904), preset_report(2, 1, 1, 905)};
    return report;
}

void choose(CombatAuditDialog& dialog, const char* kind, int index)
{
    // The index is the position in the chooser, not the preset number: with base_report(),
    // equipment index 2 is preset 3. The combo box signals only a real change of index, so
    // choosing the entry already current triggers nothing.
    dialog.preset_selectors.at(QString::fromUtf8(kind))->setCurrentIndex(index);
}

TEST_F(CombatAuditDialogTest, FreshWindow)
{
    CombatAuditDialog dialog(QStringLiteral("닉네임"));
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("닉네임 · 전투력 계산 내역"));
    EXPECT_EQ(dialog.objectName(), QStringLiteral("combatAudit"));
    EXPECT_EQ(dialog.size(), QSize(930, 700));
    // The height's minimum follows the layout: the ledger's rows and a few lines of the texts above.
    dialog.layout()->activate();
    EXPECT_EQ(dialog.minimumWidth(), 640);
    // The height depends on font and style metrics, so it is compared with what the layout asks
    // for and not with a fixed number.
    EXPECT_EQ(dialog.minimumHeight(), dialog.layout()->totalMinimumSize().height());
    EXPECT_TRUE(dialog.windowFlags() & Qt::FramelessWindowHint);
    // A frameless window gets no title bar from the window system, so the title has to appear in
    // the dialog's own header as well as in windowTitle().
    auto* header = dialog.findChild<kelvarn::ui::dialog_theme::PopupHeader*>();
    ASSERT_NE(header, nullptr);
    bool titled = false;
    for (auto* label : header->findChildren<QLabel*>())
        titled = titled || label->text() == dialog.windowTitle();
    EXPECT_TRUE(titled);

    ASSERT_EQ(dialog.preset_selectors.size(), 3u);
    for (const char* kind : kelvarn::ui::combat_audit::PRESET_KINDS) {
        QComboBox* box = dialog.preset_selectors.at(QString::fromUtf8(kind));
        EXPECT_EQ(items(box), QStringList{QStringLiteral("조회 중")}) << kind;
        // An invalid item value means no preset number stands behind the placeholder, so it cannot
        // be taken for a choice.
        EXPECT_FALSE(box->itemData(0).isValid()) << kind;
        EXPECT_FALSE(box->isEnabled()) << kind;
    }
    // The dialog is not shown in this test, so isVisible() would be false for every child.
    // isHidden() is true only for a widget that was itself hidden, which is what has to be checked
    // here.
    EXPECT_TRUE(dialog.ammunition->isHidden());
    EXPECT_FALSE(dialog.copy->isEnabled());
    EXPECT_TRUE(dialog.evidence_button->isEnabled());
    EXPECT_EQ(dialog.table->rowCount(), 0);
    EXPECT_EQ(dialog.summary->text(), QStringLiteral("현재 옵션을 조회하고 있습니다…"));
    // One area scrolls in the dialog besides the ledger: the head, with the status box among its texts.
    std::vector<QAbstractScrollArea*> areas;
    // The ledger table is a scroll area too, by way of QAbstractItemView, so item views are left
    // out before counting.
    for (auto* area : dialog.findChildren<QAbstractScrollArea*>())
        if (qobject_cast<QAbstractItemView*>(area) == nullptr)
            areas.push_back(area);
    // This has to be an ASSERT: front() on an empty vector below would be undefined.
    ASSERT_EQ(areas.size(), 1u);
    EXPECT_EQ(areas.front()->objectName(), QStringLiteral("auditHead"));
    EXPECT_TRUE(areas.front()->isAncestorOf(dialog.status));

    // An empty name leaves the separator in place, so the title starts with a space and the dot.
    CombatAuditDialog unnamed(QString{});
    EXPECT_EQ(unnamed.windowTitle(), QStringLiteral(" · 전투력 계산 내역"));
}

TEST_F(CombatAuditDialogTest, FailureChangesOnlySummaryAndStatus)
{
    CombatAuditDialog dialog(QStringLiteral("닉"));
    // Both texts are taken before the failure is set, so the later comparison shows that
    // set_failure left them alone whatever their wording is.
    const QString context = dialog.context->text();
    const QString evidence = dialog.evidence_summary->text();
    dialog.set_failure(QStringLiteral("x"));
    EXPECT_EQ(dialog.summary->text(), QStringLiteral("계산 내역을 불러오지 못했습니다."));
    EXPECT_EQ(dialog.status->text(), QStringLiteral("x"));
    EXPECT_EQ(dialog.context->text(), context);
    EXPECT_EQ(dialog.evidence_summary->text(), evidence);
    EXPECT_FALSE(dialog.copy->isEnabled());
    EXPECT_TRUE(dialog.ammunition->isHidden());
    EXPECT_TRUE(dialog.evidence_button->isEnabled());
    for (const auto& [kind, box] : dialog.preset_selectors) {
        EXPECT_EQ(items(box), QStringList{QStringLiteral("조회 중")});
        EXPECT_FALSE(box->isEnabled());
    }
}

TEST_F(CombatAuditDialogTest, EveryWayOfClosingAsksToStopOnce)
{
    using Close = std::function<void(CombatAuditDialog&)>;
    // Each entry is one route out of the dialog: two buttons, the key and the direct call. They
    // must all end in a single stopRequested, so a route that passes through another must not emit
    // it a second time.
    const std::vector<std::pair<const char*, Close>> ways = {
        {"닫기", [](CombatAuditDialog& d) { button(&d, QStringLiteral("닫기"))->click(); }},
        {"×", [](CombatAuditDialog& d) { button(&d, QStringLiteral("×"))->click(); }},
        {"Escape", [](CombatAuditDialog& d) { kelvarn::testing::send_key(&d, Qt::Key_Escape); }},
        {"reject", [](CombatAuditDialog& d) { d.reject(); }},
    };
    for (const auto& [name, close] : ways) {
        CombatAuditDialog dialog(QStringLiteral("닉"));
        int stops = 0;
        int finished_after_stop = 0;
        QObject::connect(&dialog, &CombatAuditDialog::stopRequested, [&] { ++stops; });
        // The handler copies the number of stops at the moment finished arrives. It becomes 1 only
        // if stopRequested came first; with the signals the other way round it would stay 0.
        QObject::connect(&dialog, &QDialog::finished, [&] { finished_after_stop = stops; });
        // Without this the closing check below would pass on its own, since a dialog never shown
        // is not visible either.
        dialog.show();
        close(dialog);
        EXPECT_EQ(stops, 1) << name;
        EXPECT_EQ(finished_after_stop, 1) << name; // a caller's own handler runs after the stop
        EXPECT_FALSE(dialog.isVisible()) << name;
    }
}

TEST_F(CombatAuditDialogTest, BurstOfSectionResizesGivesOneRowResize)
{
    CombatAuditDialog dialog(QStringLiteral("닉"));
    int resizes = 0;
    QObject::connect(dialog._row_resize, &QTimer::timeout, [&] { ++resizes; });
    QHeaderView* header = dialog.table->horizontalHeader();
    // The five signals are emitted in one go without returning to the event loop, so the timer
    // cannot fire between them. Each one restarts the same single-shot timer, and one timeout is
    // left at the end.
    for (int i = 0; i < 5; ++i)
        emit header->sectionResized(0, 100 + i, 101 + i);
    EXPECT_TRUE(dialog._row_resize->isActive());
    EXPECT_TRUE(dialog._row_resize->isSingleShot());
    EXPECT_EQ(dialog._row_resize->interval(), 60);
    QEventLoop loop;
    // This connection is made after the counting one. Qt calls the slots of a signal in the order
    // they were connected, so the count is already raised when the loop is told to quit.
    QObject::connect(dialog._row_resize, &QTimer::timeout, &loop, &QEventLoop::quit);
    QTimer::singleShot(30000, &loop, &QEventLoop::quit); // a bound, never reached when the timer works
    loop.exec();
    // One more round of events gives an extra timeout that is already due the chance to be counted
    // before the comparison with 1.
    QApplication::processEvents();
    EXPECT_EQ(resizes, 1);
    EXPECT_FALSE(dialog._row_resize->isActive());

    // A resize of the dialog restarts it; one that comes before the timer exists is harmless.
    QResizeEvent event(QSize(1000, 700), QSize(930, 700));
    // sendEvent delivers the event at once without changing the dialog's real size, so the timer's
    // state can be read on the next line.
    QApplication::sendEvent(&dialog, &event);
    EXPECT_TRUE(dialog._row_resize->isActive());
    // Clearing the pointer puts the dialog in the state it has before the timer is created. The
    // pointer is put back afterwards, so the dialog is destroyed with the member it made.
    QTimer* timer = std::exchange(dialog._row_resize, nullptr);
    EXPECT_NO_THROW(QApplication::sendEvent(&dialog, &event));
    dialog._row_resize = timer;
}

TEST_F(CombatAuditDialogTest, PresetChoosersListFirstOccurrencesAndPickTheBaseFirst)
{
    CombatAuditDialog dialog(QStringLiteral("닉"));
    dialog.set_report(base_report());
    QComboBox* gear = dialog.preset_selectors.at(QStringLiteral("장비"));
    QComboBox* hyper = dialog.preset_selectors.at(QStringLiteral("하이퍼"));
    QComboBox* ability = dialog.preset_selectors.at(QStringLiteral("어빌리티"));
    // The base's preset 2 comes first with the mark 현재. The re-runs then add 1 (from 901) and 3
    // (from 903) in report order; the second 1, the second 3 and the 2 of the last re-run add
    // nothing.
    EXPECT_EQ(items(gear),
              (QStringList{QStringLiteral("프리셋 2 · 현재"), QStringLiteral("프리셋 1"), QStringLiteral("프리셋 3")}));
    // The preset number travels as the item's value, apart from the label, so the wording can
    // change without touching the lookup of a combination.
    EXPECT_EQ(gear->itemData(1).toLongLong(), 1);
    EXPECT_TRUE(gear->isEnabled());
    EXPECT_EQ(items(hyper), (QStringList{QStringLiteral("프리셋 1 · 현재"), QStringLiteral("프리셋 2")}));
    // All re-runs keep ability preset 1, so one entry is left and the chooser is disabled: there
    // is nothing to choose between.
    EXPECT_EQ(items(ability), QStringList{QStringLiteral("프리셋 1 · 현재")});
    EXPECT_FALSE(ability->isEnabled());
    EXPECT_EQ(dialog.summary->text(), QStringLiteral("API 표시  1,000     직접 계산  1,000\n차이  +0 (+0.000000%)"));
    EXPECT_TRUE(dialog.copy->isEnabled());

    choose(dialog, "장비", 2); // 3 / 1 / 1
    EXPECT_EQ(dialog.summary->text(), QStringLiteral("현재 API 전투력  1,000\n선택 조합 예상 전투력  903"));
    EXPECT_TRUE(dialog.context->text().startsWith(QStringLiteral("선택한 프리셋 · 장비 3")));
    // The choosers act together: equipment stays at 3 from the step before, so the lookup is for
    // 3/2/1 and finds 904.
    choose(dialog, "하이퍼", 1); // 3 / 2 / 1
    EXPECT_TRUE(dialog.summary->text().endsWith(QStringLiteral("904")));
    choose(dialog, "장비", 0); // 2 / 2 / 1 has no report: the display stays
    EXPECT_TRUE(dialog.summary->text().endsWith(QStringLiteral("904")));
    choose(dialog, "하이퍼", 0); // 2 / 1 / 1: the base, although a re-run has the same presets
    // The addresses are compared, not the contents. Had the lookup taken the re-run with the same
    // presets, report would point to another object and the summary would end in 905.
    EXPECT_EQ(dialog.report, dialog._baseline);
    EXPECT_TRUE(dialog.summary->text().startsWith(QStringLiteral("API 표시  1,000")));

    Json unknown = base_report();
    // With no preset numbers and no re-runs, each chooser falls back to a single entry that says
    // so, carries no value and cannot be opened.
    unknown["active_presets"] = Json::object();
    unknown.erase("preset_reports");
    dialog.set_report(unknown);
    for (const auto& [kind, box] : dialog.preset_selectors) {
        EXPECT_EQ(items(box), QStringList{QStringLiteral("정보 없음 · 현재")}) << kind.toStdString();
        EXPECT_FALSE(box->itemData(0).isValid());
        EXPECT_FALSE(box->isEnabled());
    }
}

Json ammunition_run(int attack, bool selected, Json gear_presets)
{
    // The attack value is worked into the results so that each run can be recognised: the run
    // itself computes 1000 + attack, and its own preset re-runs compute 2000 + attack.
    Json report = {{"status", "matched"},
                   {"api_combat_power", 1000},
                   {"calculated_combat_power", 1000 + attack},
                   {"ammunition_attack", attack},
                   {"ammunition_name", "티타늄 화살"},
                   {"ammunition_selected", selected},
                   {"active_presets", presets(1, 1, 1)},
                   {"preset_reports", Json::array()}};
    // One nested re-run is added per equipment preset in the array, so an empty array gives a run
    // without other combinations.
    for (const Json& gear : gear_presets)
        report["preset_reports"].push_back(preset_report(gear, 1, 1, 2000 + attack));
    return report;
}

TEST_F(CombatAuditDialogTest, AmmunitionReRunsBecomeTheBaseWhenChosen)
{
    CombatAuditDialog dialog(QStringLiteral("닉"));
    Json delivered = base_report();
    delivered["ammunition_reports"] = {ammunition_run(9, false, {2}), ammunition_run(5, true, {2, 3}),
                                       ammunition_run(0, true, Json::array())};
    // The dialog's report and _baseline are plain pointers into this document, so the test keeps
    // the shared pointer and compares addresses with it. A copy of the document would have equal
    // contents but fail these checks.
    auto shared = std::make_shared<const Json>(delivered);
    dialog.set_report(shared);
    EXPECT_EQ(items(dialog.ammunition), (QStringList{QStringLiteral("투사체 기준 · 티타늄 화살 +9 (기본 가정)"),
                                                     QStringLiteral("투사체 기준 · 티타늄 화살 공격력 +5 (직접 선택)"),
                                                     QStringLiteral("투사체 기준 · 투사체 미장착 +0 (직접 선택)")}));
    EXPECT_EQ(dialog.ammunition->itemData(1).toLongLong(), 5);
    EXPECT_FALSE(dialog.ammunition->isHidden());
    EXPECT_EQ(dialog.ammunition->currentIndex(), 0);
    EXPECT_EQ(dialog.report, shared.get()); // the delivered report, not the first re-run
    EXPECT_EQ(dialog._baseline, shared.get());

    dialog.ammunition->setCurrentIndex(1);
    // Choosing a projectile changes the base itself: _baseline now points to the re-run inside the
    // delivered document. Indexing the const Json returns a reference, so the two addresses can be
    // compared.
    EXPECT_EQ(dialog._baseline, &(*shared)["ammunition_reports"][1]);
    EXPECT_EQ(dialog.report, dialog._baseline);
    QComboBox* gear = dialog.preset_selectors.at(QStringLiteral("장비"));
    // The preset choosers are rebuilt from the chosen run, not from the delivered report: its own
    // presets are 1/1/1, so preset 1 is now the current one, followed by 2 and 3 from its nested
    // re-runs.
    EXPECT_EQ(items(gear),
              (QStringList{QStringLiteral("프리셋 1 · 현재"), QStringLiteral("프리셋 2"), QStringLiteral("프리셋 3")}));
    choose(dialog, "장비", 2);
    // Attack 5 with equipment preset 3 is the nested re-run 2000 + 5.
    EXPECT_TRUE(dialog.summary->text().endsWith(QStringLiteral("2,005")));

    dialog.ammunition->setCurrentIndex(0);
    // Going back to the first entry shows the re-run stored there, not the delivered report that
    // was on display before a choice was made.
    EXPECT_EQ(dialog.report, &(*shared)["ammunition_reports"][0]);
    // Qt reports index -1 when a combo box has no current entry, and 7 lies past the three
    // entries. Both must leave the displayed report as it is.
    dialog._ammunition_changed(-1);
    dialog._ammunition_changed(7);
    EXPECT_EQ(dialog.report, &(*shared)["ammunition_reports"][0]);

    // A report without ammunition re-runs has to clear the entries of the one before it, not only
    // hide the box.
    dialog.set_report(base_report());
    EXPECT_TRUE(dialog.ammunition->isHidden());
    EXPECT_EQ(dialog.ammunition->count(), 0);
}

TEST_F(CombatAuditDialogTest, LedgerTableShowsOtherStatsOnRequestAndFilters)
{
    CombatAuditDialog dialog(QStringLiteral("닉"));
    dialog.show_other->setChecked(true); // before any report: nothing to draw
    dialog.filter->setText(QStringLiteral("x"));
    EXPECT_EQ(dialog.table->rowCount(), 0);
    dialog.show_other->setChecked(false);
    dialog.filter->clear();

    Json report = base_report();
    // The inputs feed the total row. HP is not among the combat fields and boss is a zero written
    // as text, so the plain view leaves both out of the total.
    report["inputs"] = {{"STRPer", "3"}, {"atk", "30"}, {"HP", "500"}, {"boss", "0.00"}};
    report["combat_fields"] = {"STRPer", "atk", "boss"};
    report["ledger"] = {{{"source", "장비 · 모자"}, {"values", {{"atk", "30"}, {"STRPer", "3"}, {"boss", "-0"}}}},
                        {{"source", "펫 · 체력"}, {"values", {{"HP", "500"}}}},
                        {{"source", "영"}, {"values", {{"atk", "0"}}}}};
    dialog.set_report(report);
    // Each row keeps the order in which its own fields are stored: the inputs begin with STRPer,
    // the hat's values with atk. The pet row holds only HP and the last row only a zero, so
    // neither is shown.
    EXPECT_EQ(visible_rows(dialog.table), (QStringList{QStringLiteral("합계 = STR% 3 · 공격력 30"),
                                                       QStringLiteral("장비 · 모자 = 공격력 30 · STR% 3")}));
    EXPECT_EQ(dialog.table->item(1, 1)->toolTip(), dialog.table->item(1, 1)->text());
    EXPECT_EQ(dialog.table->item(0, 0)->foreground().color(), QColor(QStringLiteral("#DFEBFA")));

    dialog.show_other->setChecked(true);
    // Asking for other stats brings back HP and the pet row, but zeros stay out: boss is still
    // missing and the row 영 does not appear.
    EXPECT_EQ(visible_rows(dialog.table),
              (QStringList{QStringLiteral("합계 = STR% 3 · 공격력 30 · HP 500"),
                           QStringLiteral("장비 · 모자 = 공격력 30 · STR% 3"), QStringLiteral("펫 · 체력 = HP 500")}));

    // The number is how many of the three rows stay visible. Case and outer spaces do not matter,
    // and a blank query shows everything. 모자 공격력 finds one row although 모자 stands in the source
    // column and 공격력 in the effects, so both columns are searched together.
    const std::vector<std::pair<QString, int>> queries = {
        {QStringLiteral("str"), 2}, {QStringLiteral("  STR%  "), 2}, {QStringLiteral("모자 공격력"), 1},
        {QStringLiteral("   "), 3}, {QStringLiteral("없는 말"), 0},  {QStringLiteral("hp 500"), 2}};
    for (const auto& [query, shown] : queries) {
        dialog.filter->setText(query);
        EXPECT_EQ(visible_rows(dialog.table).size(), shown) << query.toStdString();
    }
    dialog.filter->setText(QStringLiteral("체력"));
    dialog.show_other->setChecked(false); // the filter applies to the new rows too
    EXPECT_TRUE(visible_rows(dialog.table).isEmpty());
    dialog.show_other->setChecked(true);
    // The total row lists HP 500 but does not contain the word 체력, so only the pet's row is left.
    EXPECT_EQ(visible_rows(dialog.table), QStringList{QStringLiteral("펫 · 체력 = HP 500")});

    Json estimated = report;
    // A reference estimate renames the total row and adds its extra rows after the ledger's own.
    // Here it has a blocker and no variants, and the extra row is listed all the same. Its HP
    // value shows because show_other is still checked.
    estimated["da_reference"] = {{"blockers", {"보류"}},
                                 {"variants", Json::object()},
                                 {"extra_ledger", {{{"source", "추정 · 체력"}, {"values", {{"HP", "7"}}}}}}};
    dialog.filter->clear();
    dialog.set_report(estimated);
    EXPECT_EQ(dialog.table->item(0, 0)->text(), QStringLiteral("기본 원장 합계 · 추정 추가 전"));
    EXPECT_EQ(dialog.table->item(dialog.table->rowCount() - 1, 0)->text(), QStringLiteral("추정 · 체력"));
}

// By keyboard alone: Tab passes the ledger in one step, and a head folded for want of room is a Tab stop
// whose page keys scroll the text below the fold into sight.
TEST_F(CombatAuditDialogTest, TabPassesTheLedgerAndReachesTheFoldedHead)
{
    CombatAuditDialog dialog(QStringLiteral("닉"));
    Json report = base_report();
    Json assumptions = Json::array();
    // Fourteen notes make the head's texts taller than the room they get at the dialog's minimum
    // size, which is what folds the head.
    for (int i = 1; i <= 14; ++i)
        assumptions.push_back("확인하지 못한 효과 " + std::to_string(i) + "번은 적용하지 않은 것으로 계산했습니다.");
    report["assumptions"] = assumptions;
    report["ledger"] = {{{"source", "장비 · 모자"}, {"values", {{"atk", "30"}}}},
                        {{"source", "장비 · 망토"}, {"values", {{"atk", "20"}}}}};
    report["combat_fields"] = {"atk"};
    dialog.set_report(report);
    dialog.show();
    // QApplication::focusWidget() gives a widget only while a window of the application is active,
    // and the Tab helper sends its key to that widget.
    QApplication::setActiveWindow(&dialog);
    dialog.resize(dialog.minimumSize());
    auto* head = dialog.findChild<QScrollArea*>(QStringLiteral("auditHead"));
    ASSERT_NE(head, nullptr);
    // The scroll range is updated while events are handled, so the test waits for it up to the
    // time limit instead of reading it straight after the resize.
    ASSERT_TRUE(kelvarn::testing::process_events_until([&] { return head->verticalScrollBar()->maximum() > 0; }, 3000));

    const auto tab = [] {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
        QApplication::sendEvent(QApplication::focusWidget(), &press);
        return QApplication::focusWidget();
    };
    dialog.filter->setFocus(Qt::TabFocusReason);
    std::vector<QWidget*> stops;
    // The walk stops when focus is back at the filter, one full round of the Tab order, or after
    // 20 steps if it never returns.
    for (int i = 0; i < 20 && (stops.empty() || stops.back() != dialog.filter); ++i)
        stops.push_back(tab());
    // The ledger has three rows of two cells here. If Tab moved from cell to cell, the table would
    // be recorded several times instead of once.
    EXPECT_EQ(std::count(stops.begin(), stops.end(), dialog.table), 1);
    ASSERT_EQ(std::count(stops.begin(), stops.end(), head), 1);

    head->setFocus(Qt::TabFocusReason);
    QKeyEvent page_down(QEvent::KeyPress, Qt::Key_PageDown, Qt::NoModifier);
    QApplication::sendEvent(head, &page_down);
    EXPECT_GT(head->verticalScrollBar()->value(), head->verticalScrollBar()->minimum());

    dialog.resize(930, 2000); // room for all of it: nothing to scroll, no stop
    ASSERT_TRUE(
        kelvarn::testing::process_events_until([&] { return head->verticalScrollBar()->maximum() == 0; }, 3000));
    EXPECT_EQ(head->focusPolicy(), Qt::NoFocus);
}

// The keys scroll the folded head by whole lines: every stop, the end of the range too, runs between the
// lines the head paints, never through one, down with the page and arrow keys and back up.
TEST_F(CombatAuditDialogTest, KeysScrollTheFoldedHeadByWholeLines)
{
    CombatAuditDialog dialog(QStringLiteral("닉"));
    Json report = base_report();
    Json assumptions = Json::array();
    for (int i = 1; i <= 14; ++i)
        assumptions.push_back("확인하지 못한 효과 " + std::to_string(i) + "번은 적용하지 않은 것으로 계산했습니다.");
    report["assumptions"] = assumptions;
    dialog.set_report(report);
    dialog.show();
    QApplication::setActiveWindow(&dialog);
    dialog.resize(dialog.minimumSize());
    auto* head = dialog.findChild<QScrollArea*>(QStringLiteral("auditHead"));
    ASSERT_NE(head, nullptr);
    QScrollBar* bar = head->verticalScrollBar();
    ASSERT_TRUE(kelvarn::testing::process_events_until([&] { return bar->maximum() > 0; }, 3000));
    head->setFocus(Qt::TabFocusReason);

    // The lines the head's texts paint, in its content's coordinates, read from their pixels.
    QWidget* content = head->widget();
    // The bands are read again at each use, so every stop is judged by what the head paints at
    // that moment.
    const auto lines = [content] { return kelvarn::testing::painted_lines_under(content); };
    const auto press = [head](int code) {
        QKeyEvent key(QEvent::KeyPress, code, Qt::NoModifier);
        QApplication::sendEvent(head, &key);
    };
    int checked = 0;
    // Each stop with the height it draws, from where the head stood.
    std::vector<std::pair<int, int>> stops;
    // Presses one key until the bar reaches its end in the given direction. A failed ASSERT leaves
    // only this lambda, not the test, and the bound of 200 presses keeps a walk that never arrives
    // from running on.
    const auto walk = [&](int code, bool down) {
        const auto end = [&] { return down ? bar->maximum() : bar->minimum(); };
        // The place where the walk starts counts as a stop too, since its lines can be read before
        // a key is pressed.
        stops.emplace_back(bar->value(), head->viewport()->height());
        for (int i = 0; i < 200 && bar->value() != end(); ++i) {
            const int before = bar->value();
            press(code);
            QApplication::processEvents();
            // Each press has to move the bar the right way; a key that left it in place short of
            // the end would leave the rest of the text out of reach.
            ASSERT_TRUE(down ? bar->value() > before : bar->value() < before)
                << "the key did not move: " << before << " to " << bar->value();
            stops.emplace_back(bar->value(), head->viewport()->height());
            // The end of the range too.
            const Bands drawn = lines();
            if (const auto* line = kelvarn::testing::cut_at(drawn, bar->value()))
                ADD_FAILURE() << "stopped at " << bar->value() << " inside the line " << line->first << ".."
                              << line->second;
            // A stop just above a line begins it.
            checked += std::any_of(drawn.begin(), drawn.end(), [&](const auto& line) {
                return line.first >= bar->value() && line.first <= bar->value() + 4;
            });
        }
        EXPECT_EQ(bar->value(), end());
    };
    // Down and back up, every line, the first and the last too, is drawn whole at some stop: the head
    // of a short dialog may open below its title, with the numbers in view.
    const auto every_line_read = [&](const char* keys) {
        for (const auto& [top, bottom] : lines()) {
            const bool read = std::any_of(stops.begin(), stops.end(), [&](const auto& stop) {
                return top >= stop.first && bottom <= stop.first + stop.second;
            });
            EXPECT_TRUE(read) << keys << ": the line " << top << ".." << bottom << " was never drawn whole";
        }
        // The stops of the page keys are dropped, so the arrow keys must reach every line on their
        // own.
        stops.clear();
    };
    walk(Qt::Key_PageDown, true);
    walk(Qt::Key_PageUp, false);
    every_line_read("page keys");
    walk(Qt::Key_Down, true);
    walk(Qt::Key_Up, false);
    every_line_read("arrow keys");
    EXPECT_GE(checked, 4); // the walk went through wrapped text, not only gaps
}

TEST_F(CombatAuditDialogTest, CopyWritesTheAccountOnlyOnceAReportIsShown)
{
    CombatAuditDialog dialog(QStringLiteral("닉"));
    QClipboard* clipboard = QApplication::clipboard();
    clipboard->setText(QStringLiteral("그대로"));
    // The slot is called directly because the button is disabled before a report and a click would
    // not reach it. The clipboard must keep the text it already had.
    dialog._copy();
    EXPECT_EQ(clipboard->text(), QStringLiteral("그대로"));

    Json report = audit::audited(audit::fixture_h());
    // An expired option without name or date must still be listed, with 이름 미상 and 날짜 미상 in their
    // place.
    report["source_date_evidence"] = {{"expired_options", {Json::object()}}};
    dialog.set_report(report);
    dialog.copy->click();
    const QStringList lines = clipboard->text().split('\n');
    // value() gives an empty string for an index past the end, so a copy that is too short fails
    // the comparison instead of stopping the run.
    EXPECT_EQ(lines.value(0), QStringLiteral("닉 · 전투력 계산 내역"));
    EXPECT_EQ(lines.value(1), dialog.summary->text().split('\n').value(0));
    EXPECT_TRUE(lines.contains(QStringLiteral("조회 시간: ") + qs(report["fetched_at"].get<std::string>())));
    EXPECT_TRUE(lines.contains(QStringLiteral("방무: 전투력 계산에서 제외")));
    EXPECT_TRUE(lines.contains(QStringLiteral("만료 옵션 제외 · 이름 미상 · 날짜 미상")));
    EXPECT_TRUE(clipboard->text().contains(dialog.status->text()));
    EXPECT_FALSE(clipboard->text().endsWith('\n'));
}

TEST_F(CombatAuditDialogTest, FixtureReportWithItsPresetReRuns)
{
    const Json data = audit::fixture_h_nine_presets();
    Json report = audit::audited(data);
    // Here the re-runs come from the core's own functions and not from hand-written reports, so
    // the test also checks that the dialog understands the shape they produce. The ammunition runs
    // are computed from the report after the preset re-runs were added to it.
    report["preset_reports"] = cp::audit_preset_combinations(data, report);
    report["ammunition_reports"] = cp::audit_ammunition_choices(data, report);
    CombatAuditDialog dialog(QStringLiteral("닉"));
    dialog.set_report(report);
    EXPECT_TRUE(dialog.summary->text().startsWith(QStringLiteral("API 표시  ")));
    QComboBox* gear = dialog.preset_selectors.at(QStringLiteral("장비"));
    EXPECT_EQ(gear->itemText(0), QStringLiteral("프리셋 2 · 현재"));
    EXPECT_EQ(gear->count(), 3);
    choose(dialog, "장비", 1);
    // The other opening shows that a re-run is on display and no longer the base, whose summary
    // starts with API 표시.
    EXPECT_TRUE(dialog.summary->text().startsWith(QStringLiteral("현재 API 전투력  ")));
    EXPECT_GT(dialog.table->rowCount(), 0);
}

// A combination that was not computed (equipment preset 3 of another set composition) has no ledger:
// the ledger's own area says so and why, not only the warning's second line; a computed one shows its rows.
TEST_F(CombatAuditDialogTest, AnEmptyLedgerSaysWhyInItsOwnArea)
{
    const std::string reason =
        "장비 세트 구성이 달라 세트 효과를 확정할 수 없습니다. 이 프리셋을 착용한 뒤 다시 조회하세요.";
    Json report = base_report();
    // The base has no ledger of its own, but its one input gives the total row, so its table has
    // exactly one row and needs no note.
    report["inputs"] = Json{{"STR", 100}};
    report["combat_fields"] = Json::array({"STR"});
    // Built as a normal re-run and then emptied: status, result, inputs and ledger all say that
    // nothing was computed, and missing carries the reason the note has to repeat.
    Json blocked = preset_report(3, 1, 1, 0);
    blocked["status"] = "unavailable";
    blocked["calculated_combat_power"] = nullptr;
    blocked["inputs"] = Json::object();
    blocked["ledger"] = Json::array();
    blocked["missing"] = Json::array({reason});
    report["preset_reports"] = Json::array({blocked, preset_report(2, 1, 1, 905)});
    CombatAuditDialog dialog(QStringLiteral("닉"));
    dialog.resize(900, 900);
    // The note's isVisible() can be true only while the dialog itself is shown, so the dialog is
    // opened before the report is set.
    dialog.show();
    dialog.set_report(report);
    ASSERT_NE(dialog.ledger_note, nullptr);
    EXPECT_EQ(dialog.table->rowCount(), 1);
    EXPECT_FALSE(dialog.ledger_note->isVisible());

    choose(dialog, "장비", 1); // preset 3
    EXPECT_EQ(dialog.table->rowCount(), 0);
    ASSERT_TRUE(dialog.ledger_note->isVisible());
    EXPECT_EQ(dialog.ledger_note->text(), QString::fromStdString("이 조합은 합산한 출처가 없습니다.\n" + reason));
    // Inside the ledger's visible area.
    QWidget* area = dialog.table->viewport();
    // geometry() is given in the coordinates of the note's parent, so comparing it with the
    // viewport's rectangle relies on the note being a child of that viewport.
    EXPECT_TRUE(area->rect().contains(dialog.ledger_note->geometry())) << dialog.ledger_note->geometry().height();
    EXPECT_GT(dialog.ledger_note->height(), 0);

    // Going back to the base must bring the row back and hide the note again, so the note follows
    // each change of report.
    choose(dialog, "장비", 0);
    EXPECT_EQ(dialog.table->rowCount(), 1);
    EXPECT_FALSE(dialog.ledger_note->isVisible());
}

TEST_F(CombatAuditDialogTest, EvidenceButtonOpensTheDialogOnTheShownJob)
{
    for (const auto& [report, expected] :
         std::vector<std::pair<Json, QString>>{{Json(), QString()},
                                               {Json{{"status", "matched"}}, QString()},
                                               {Json{{"job", "히어로"}}, QStringLiteral("히어로")}}) {
        CombatAuditDialog dialog(QStringLiteral("닉"));
        if (!report.is_null())
            dialog.set_report(report);
        // The start value differs from the empty filter text expected in two of the cases, so a
        // dialog that never opened cannot pass for one opened without a job.
        QString seen = QStringLiteral("not opened");
        // The click does not return while the modal dialog is open, so the check has to be queued
        // beforehand and run from the dialog's own event loop. Its reject() ends that loop and
        // lets the click return.
        kelvarn::testing::later([&] {
            auto* opened =
                qobject_cast<kelvarn::ui::combat_evidence::CombatEvidenceDialog*>(QApplication::activeModalWidget());
            if (!opened)
                return;
            seen = opened->filter->text();
            EXPECT_EQ(opened->parentWidget(), &dialog);
            opened->reject();
        });
        dialog.evidence_button->click();
        EXPECT_EQ(seen, expected) << report.dump();
    }
}

TEST_F(CombatAuditDialogTest, OddReportShapesShowPlaceholders)
{
    // Each value breaks a different expectation: the report is no object at all, a list is a
    // string or a number, a list holds entries of the wrong type, or a preset number is text.
    for (const Json& odd : {Json("text"), Json::array({1, 2}), Json{{"ammunition_reports", "x"}, {"preset_reports", 3}},
                            Json{{"ammunition_reports", {1, "x"}}, {"active_presets", {{"장비", "하나"}}}},
                            Json{{"ledger", {{{"values", 3}}, 7}}, {"inputs", "x"}}}) {
        CombatAuditDialog dialog(QStringLiteral("닉"));
        dialog.set_report(odd);
        EXPECT_TRUE(dialog.summary->text().startsWith(QStringLiteral("API 표시  정보 없음"))) << odd.dump();
        // Copying and rebuilding the table read further fields of the report. Nothing is compared
        // here; the test fails if one of them throws on the odd shape.
        dialog._copy();
        dialog.show_other->setChecked(true);
    }
}

} // namespace
