// The per-job evidence dialog: its fallback, the table of job rows, opening on a job, the filter
// and the details with the largest hold-back reasons.

#include "kelvarn/ui/combat_evidence.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>

#include "core/catalog_test_support.h"
#include "kelvarn/base/py.h"
#include "kelvarn/core/combat_validation.h"
#include "kelvarn/paths.h"
#include "support/qt_app.h"

namespace {

using kelvarn::Json;
using kelvarn::py::qs;
using kelvarn::ui::combat_evidence::CombatEvidenceDialog;
namespace cv = kelvarn::core::combat_validation;
namespace ce = kelvarn::ui::combat_evidence;

// Builds a consistent row: matched, mismatch and unavailable add up to count, so 3 gives 2 + 1 +
// 0. The errors are already in percent and get no scaling, so -0.0125 is shown as -0.012500%. The
// two times sit on either side of the Korean date change: 15:30 UTC becomes 00:30 on the 2nd,
// while 00:00 UTC becomes 09:00 on the same 3rd.
Json job_row(int count)
{
    return Json{{"count", count},
                {"matched", count - 1},
                {"mismatch", 1},
                {"unavailable", 0},
                {"min_error_percent", -0.0125},
                {"max_error_percent", 0.003},
                {"observed_from", "2026-09-01T15:30:00Z"},
                {"observed_to", "2026-09-03T00:00:00Z"},
                {"preset_search", "included"}};
}

// The tests rely on the order of these jobs, since table rows 0 to 3 follow it. One name is also
// the beginning of the next, which lets the filter tests tell an exact match from a partial one.
Json sample_record()
{
    Json jobs = {
        {"아크", job_row(3)}, {"아크메이지(불,독)", job_row(4)}, {"데몬어벤져", job_row(5)}, {"렌", job_row(2)}};
    jobs["데몬어벤져"]["preset_search"] = "excluded";
    // Out of size order on purpose, with ties: the three largest are A with 5, then B and E with 2
    // each, and D and C drop out.
    jobs["데몬어벤져"]["unavailable_reasons"] = {{"D", 1}, {"B", 2}, {"A", 5}, {"C", 1}, {"E", 2}};
    // Replaces the whole row made above, so every key not given here is absent. The count is text,
    // the start is no date, and the lower error is text with no upper one.
    jobs["렌"] = {{"count", "2.5"}, {"observed_from", "어제"}, {"min_error_percent", "x"}};
    return Json{{"schema", cv::EVIDENCE_SCHEMA},
                {"jobs", jobs},
                {"historical_matrix", {{"date", "2026-08-15"}, {"jobs", 46}, {"samples", 1200}}},
                {"scope", "저장 표본 범위"}};
}

// An install folder whose evidence file the test writes (or leaves missing).
class CombatEvidenceTest : public ::testing::Test
{
protected:
    // The application object has to exist before any widget is built. The root is switched before
    // the evidence is reset, so the next load looks in the temporary folder and not in the real
    // install.
    void SetUp() override
    {
        kelvarn::testing::ensure_qt_app();
        kelvarn::paths::override_root(root.path());
        cv::_reset_evidence();
    }
    // Undoes SetUp so that neither this test's evidence nor its folder carries over into later
    // tests. The temporary folder still exists here, because fixture members are destroyed after
    // TearDown.
    void TearDown() override
    {
        cv::_reset_evidence();
        kelvarn::paths::override_root(previous_root);
    }
    // Call this before building the dialog under test. The reset follows the write so that
    // evidence loaded earlier does not hide the new file.
    void write(const Json& record)
    {
        kelvarn::test::write_file(root.path() / "data" / std::string(cv::EVIDENCE_FILE), record.dump());
        cv::_reset_evidence();
    }
    // Filtering hides rows and does not remove them, so row indexes stay the same and hidden rows
    // have to be skipped here.
    static QStringList visible_jobs(const CombatEvidenceDialog& dialog)
    {
        QStringList out;
        for (int row = 0; row < dialog.table->rowCount(); ++row)
            if (!dialog.table->isRowHidden(row))
                out << dialog.table->item(row, 0)->text();
        return out;
    }
    // Takes the last label with this object name. With no such label it returns an empty string,
    // so the caller's check fails without calling back() on an empty list.
    static QString note_text(const CombatEvidenceDialog& dialog)
    {
        const QList<QLabel*> hints = dialog.findChildren<QLabel*>(QStringLiteral("popupHint"));
        return hints.isEmpty() ? QString() : hints.back()->text();
    }

    // Read while the fixture is being constructed, which is before SetUp overrides the root;
    // TearDown needs this earlier value.
    const std::filesystem::path previous_root = kelvarn::paths::ROOT_DIR();
    kelvarn::test::TempDir root;
};

// No evidence file is written, so the dialog has to open on the fallback record. The requested job
// still lands in the filter although no row can match it.
TEST_F(CombatEvidenceTest, FallbackRecordGivesAnEmptyTable)
{
    CombatEvidenceDialog dialog(nullptr, QStringLiteral("히어로"));
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("직업별 전투력 검증 기록"));
    EXPECT_EQ(dialog.size(), QSize(980, 680));
    EXPECT_EQ(dialog.minimumWidth(), 740);
    EXPECT_EQ(dialog.table->rowCount(), 0);
    EXPECT_EQ(dialog.table->columnCount(), 8);
    EXPECT_EQ(
        dialog.summary->text(),
        QStringLiteral("이전 다표본 검증 · 기록 없음 · 0직업 / 0명\n아래 표는 보관된 입력을 다시 계산한 별도 표본이며, "
                       "이전 다표본 집계와 구성은 다릅니다."));
    EXPECT_TRUE(note_text(dialog).startsWith(qs(cv::FALLBACK_SCOPE) + "\n기본 계산 오차에는"));
    EXPECT_EQ(dialog.filter->text(), QStringLiteral("히어로"));
    EXPECT_TRUE(dialog.details->toPlainText().isEmpty());
}

TEST_F(CombatEvidenceTest, TableRowsCellsAndTips)
{
    write(sample_record());
    CombatEvidenceDialog dialog(nullptr, std::nullopt);
    EXPECT_TRUE(dialog.summary->text().startsWith(QStringLiteral("이전 다표본 검증 · 2026-08-15 · 46직업 / 1200명\n")));
    EXPECT_TRUE(note_text(dialog).startsWith(QStringLiteral("저장 표본 범위\n기본 계산 오차에는")));
    // Fatal on purpose: item() returns null for a missing row, and the checks below dereference
    // it.
    ASSERT_EQ(dialog.table->rowCount(), 4);
    QStringList headers;
    for (int column = 0; column < 8; ++column)
        headers << dialog.table->horizontalHeaderItem(column)->text();
    EXPECT_EQ(headers, (QStringList{"직업", "표본", "정수 일치", "차이", "보류", "기본 계산 관측 오차", "관측일 (한국)",
                                    "프리셋 예상 검색"}));
    EXPECT_EQ(dialog.table->horizontalHeader()->sectionResizeMode(0), QHeaderView::ResizeToContents);
    auto row_texts = [&](int row) {
        QStringList out;
        for (int column = 0; column < 8; ++column)
            out << dialog.table->item(row, column)->text();
        return out;
    };
    // 15:30 UTC is already the next day in Korea.
    EXPECT_EQ(row_texts(0), (QStringList{"아크", "3", "2", "1", "0", "-0.012500% ~ +0.003000%",
                                         "2026-09-02 ~ 2026-09-03", "현재값 일치·입력 검증 필요"}));
    // Row 2 is the one job whose preset_search was changed to "excluded".
    EXPECT_EQ(row_texts(2).back(), QStringLiteral("제외"));
    // A row the dialog cannot read fully: counts as stored, unreadable values as dashes.
    EXPECT_EQ(row_texts(3), (QStringList{"렌", "2.5", "0", "0", "0", "—", "—", "현재값 일치·입력 검증 필요"}));
    for (int column = 0; column < 8; ++column)
        EXPECT_EQ(dialog.table->item(1, column)->toolTip(), qs(cv::job_evidence_text("아크메이지(불,독)")));
    EXPECT_EQ(dialog.table->editTriggers(), QAbstractItemView::NoEditTriggers);
    EXPECT_TRUE(dialog.filter->text().isEmpty());
    EXPECT_EQ(visible_jobs(dialog).size(), 4);
    EXPECT_TRUE(dialog.table->selectedItems().isEmpty());
    // The error ranges take the width the other columns leave: no gap after the last column.
    dialog.show();
    // Lets the pending show and layout events run, so the widths compared next are the laid-out
    // ones.
    QCoreApplication::processEvents();
    EXPECT_GE(dialog.table->horizontalHeader()->length(), dialog.table->viewport()->width());
}

TEST_F(CombatEvidenceTest, OpeningOnAJobSelectsTheExactRow)
{
    write(sample_record());
    CombatEvidenceDialog dialog(nullptr, QStringLiteral("아크"));
    EXPECT_EQ(dialog.filter->text(), QStringLiteral("아크"));
    EXPECT_EQ(visible_jobs(dialog), (QStringList{"아크", "아크메이지(불,독)"}));
    EXPECT_EQ(dialog.table->currentRow(), 0);
    // This job has no unavailable_reasons, so the details are the plain evidence text with no
    // extra line.
    EXPECT_EQ(dialog.details->toPlainText(), qs(cv::job_evidence_text("아크")));

    // A name that only a longer name contains: that row shows, nothing is selected.
    CombatEvidenceDialog partial(nullptr, QStringLiteral("아크메"));
    EXPECT_EQ(visible_jobs(partial), QStringList{"아크메이지(불,독)"});
    EXPECT_TRUE(partial.table->selectedItems().isEmpty());
    EXPECT_TRUE(partial.details->toPlainText().isEmpty());

    // An empty job name acts like no job at all: every row shows and none is selected.
    CombatEvidenceDialog none(nullptr, QString());
    EXPECT_EQ(visible_jobs(none).size(), 4);
    EXPECT_TRUE(none.table->selectedItems().isEmpty());
}

TEST_F(CombatEvidenceTest, DetailsListTheThreeLargestReasons)
{
    write(sample_record());
    CombatEvidenceDialog dialog(nullptr, QStringLiteral("데몬어벤져"));
    const QStringList lines = dialog.details->toPlainText().split('\n');
    EXPECT_EQ(lines.back(), QStringLiteral("주요 보류 사유 · A (5명) / B (2명) / E (2명)"));
    // The reasons line is appended to the same text that job_evidence_text gives, after a single
    // line break.
    EXPECT_EQ(dialog.details->toPlainText(), qs(cv::job_evidence_text("데몬어벤져")) + "\n" + lines.back());

    // Equal counts keep the order of the record, so B stays before A at 2 each. A count that is
    // not a number is printed as it stands but ranks below 1, which moves X behind A. An empty or
    // absent set of reasons adds no line.
    const std::vector<std::pair<Json, std::string>> cases = {
        {Json{{"unavailable_reasons", {{"A", 5}, {"B", 2}, {"C", 1}}}},
         "\n주요 보류 사유 · A (5명) / B (2명) / C (1명)"},
        {Json{{"unavailable_reasons", {{"B", 2}, {"A", 2}}}}, "\n주요 보류 사유 · B (2명) / A (2명)"},
        {Json{{"unavailable_reasons", {{"X", "많음"}, {"A", 1}}}}, "\n주요 보류 사유 · A (1명) / X (많음명)"},
        {Json{{"unavailable_reasons", Json::object()}}, ""},
        {Json::object(), ""},
    };
    // The job name is unknown, so the first line is constant and only the reasons part varies
    // between cases.
    for (const auto& [row, tail] : cases)
        EXPECT_EQ(ce::details_text("없는 직업", row), "직업별 검증 기록 없음" + tail) << row.dump();
}

TEST_F(CombatEvidenceTest, NarrowingPastTheSelectedRowEmptiesTheDetails)
{
    write(sample_record());
    CombatEvidenceDialog dialog(nullptr, QStringLiteral("아크"));
    ASSERT_FALSE(dialog.details->toPlainText().isEmpty());
    // The longer name still matches but the selected row does not, so hiding that row must also
    // clear the selection and the details.
    dialog.filter->setText(QStringLiteral("아크메"));
    EXPECT_TRUE(dialog.details->toPlainText().isEmpty());
    EXPECT_TRUE(dialog.table->selectedItems().isEmpty());
    // Blanks alone count as an empty filter. All rows return, but the selection cleared before
    // does not come back.
    dialog.filter->setText(QStringLiteral("  "));
    EXPECT_EQ(visible_jobs(dialog).size(), 4);
    EXPECT_TRUE(dialog.details->toPlainText().isEmpty());
    dialog.filter->setText(QStringLiteral(" 렌 "));
    EXPECT_EQ(visible_jobs(dialog), QStringList{"렌"});
    // Index 3 counts the hidden rows too; the job is the only visible row but still the fourth in
    // the table.
    dialog.table->selectRow(3);
    EXPECT_TRUE(dialog.details->toPlainText().startsWith(QStringLiteral("렌 저장 검증")));
}

// Down in the job filter goes to the first job the table still shows, and its details come up.
TEST_F(CombatEvidenceTest, DownInTheFilterGoesToTheFirstShownJob)
{
    write(sample_record());
    CombatEvidenceDialog dialog(nullptr, std::nullopt);
    dialog.show();
    // focusWidget() reports only focus inside the active window, so the dialog is activated before
    // the filter takes focus.
    QApplication::setActiveWindow(&dialog);
    dialog.filter->setFocus(Qt::TabFocusReason);
    dialog.filter->setText(QStringLiteral("렌"));
    QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
    // sendEvent delivers at once and does not take ownership, so the event can live on the stack
    // and its effects can be checked right after.
    QApplication::sendEvent(dialog.filter, &down);
    EXPECT_EQ(QApplication::focusWidget(), dialog.table);
    // Stops the test if there is no current row, since item(-1, 0) would be null on the next line.
    ASSERT_GE(dialog.table->currentRow(), 0);
    EXPECT_EQ(dialog.table->item(dialog.table->currentRow(), 0)->text(), QStringLiteral("렌"));
    EXPECT_TRUE(dialog.details->toPlainText().startsWith(QStringLiteral("렌 저장 검증")));
}

TEST_F(CombatEvidenceTest, CloseButtonAccepts)
{
    CombatEvidenceDialog dialog(nullptr, std::nullopt);
    QPushButton* close = nullptr;
    for (auto* found : dialog.findChildren<QPushButton*>())
        if (found->text() == QStringLiteral("닫기"))
            close = found;
    ASSERT_NE(close, nullptr);
    EXPECT_EQ(close->objectName(), QStringLiteral("popupPrimary"));
    // Uses show() and not exec(), which would block in its own event loop before the click could
    // happen.
    dialog.show();
    close->click();
    // A new dialog's result is 0, the value of Rejected, so Accepted can only come from the click.
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

} // namespace
