#pragma once
// Module kelvarn.ui.combat_audit: the window that shows how one character's combat power was
// recomputed (the API value beside the computed one, the trust notes, the preset and ammunition
// re-runs that came with the report and the ledger of summed sources). It computes nothing and owns
// no thread: the caller forwards its worker's progress to `status`, its report to set_report and its
// failure to set_failure, and stops the worker on stopRequested. GUI thread only.
//
// The report texts are pure functions of the report (below the class's namespace functions), so they
// are tested without widgets. A report of any shape is shown: a missing or mistyped field reads as
// absent and leaves its line out.

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <QDialog>
#include <QString>

#include "kelvarn/base/json.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QResizeEvent;
class QTableWidget;
class QTimer;

namespace kelvarn::ui::combat_audit {

extern const char* const AUDIT_QSS;
inline constexpr const char* TITLE_SUFFIX = " · 전투력 계산 내역";
inline constexpr const char* FAILURE_SUMMARY = "계산 내역을 불러오지 못했습니다.";
inline constexpr const char* EVIDENCE_DISCLAIMER =
    "\n특정 저장 표본의 검증 기록이며 현재 캐릭터의 정확도나 오차 범위를 보장하지 않습니다.";
// The three kinds of preset choosers, in their row order.
inline constexpr const char* PRESET_KINDS[] = {"장비", "하이퍼", "어빌리티"};

// A row's stats as one line: "공격력 30 · STR% 3"; values as stored, fields without a label by name.
std::string effect_text(const Json& values);

// Number texts of the report lines.
std::string grouped(const Json& value);        // "123,456,789"; a non-integer as stored
std::string signed_grouped(const Json& value); // "+1,234", "-56", "+0"
std::string signed_percent(const Json& value); // "+0.000002", "-0.000000"; a non-decimal as stored

// The texts that one report puts on the dialog's labels.
std::string summary_text(const Json& report);
std::string context_text(const Json& report);
std::string status_text(const Json& report);
// The reference estimate's status text, for a record without blockers.
std::string reference_error_text(const Json& reference);
// The first two lines of the job's evidence text, and the whole text with the sample disclaimer.
std::pair<std::string, std::string> evidence_summary_texts(const Json& report);
// The report's `job` when it is a text.
std::optional<std::string> report_job(const Json& report);

// One table row of the ledger: its source and the values kept for display.
struct LedgerRow
{
    std::string source;
    Json values;
};
// The rows the table shows: the total first, then the ledger, then the estimate's extra rows; zeros
// and (unless show_other) fields the formula does not read are left out, and empty rows dropped.
std::vector<LedgerRow> ledger_rows(const Json& report, bool show_other);
// What the ledger's area says when it has no row: that nothing was summed, and the report's reasons.
std::string empty_ledger_text(const Json& report);
// The plain-text account that "계산 내역 복사" puts on the clipboard, after the label texts.
std::string copy_text(const Json& report, const QString& title, const QString& summary, const QString& context,
                      const QString& status);
// The label of one ammunition re-run: "투사체 기준 · 티타늄 화살 +9 (기본 가정)".
std::string ammunition_label(const Json& entry);

class CombatAuditDialog : public QDialog
{
    Q_OBJECT

public:
    explicit CombatAuditDialog(const QString& nickname, QWidget* parent = nullptr);

    // Shows the delivered report and fills the choosers from its re-runs. The dialog keeps the
    // shared report; the Json overload copies it once.
    void set_report(std::shared_ptr<const Json> delivered);
    void set_report(const Json& delivered);
    void set_failure(const QString& text);

    static std::string _reference_error_text(const Json& reference) { return reference_error_text(reference); }

    // The report on display, the base of the preset choosers and the ammunition re-runs; they point
    // into the delivered report.
    const Json* report = nullptr;
    const Json* _baseline = nullptr;
    std::vector<const Json*> _ammunition_reports;

    QLabel* summary = nullptr;
    QLabel* context = nullptr;
    QLabel* evidence_summary = nullptr;
    QLabel* status = nullptr;
    QComboBox* ammunition = nullptr;
    std::map<QString, QComboBox*> preset_selectors;
    QLineEdit* filter = nullptr;
    QCheckBox* show_other = nullptr;
    QTableWidget* table = nullptr;
    QLabel* ledger_note = nullptr; // in the table's area while it has no row
    QPushButton* copy = nullptr;
    QPushButton* evidence_button = nullptr;
    QTimer* _row_resize = nullptr;

signals:
    void stopRequested();

public slots:
    void _ammunition_changed(int index);
    void _selection_changed();
    void _render_table();
    void _filter();
    void _copy();
    void _show_evidence();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void _set_preset_report(const Json* base);
    void _display_report(const Json* shown);
    QComboBox* selector(const char* kind) const;

    std::shared_ptr<const Json> delivered_;
    // The preset value behind each item of each chooser, parallel to its items.
    std::map<QString, std::vector<Json>> preset_values_;
    // Case-folded "source values" of each table row, for the filter.
    std::vector<std::string> row_texts_;
    bool rendered_day_ = false; // the scene the table's cells were made for
};

} // namespace kelvarn::ui::combat_audit
