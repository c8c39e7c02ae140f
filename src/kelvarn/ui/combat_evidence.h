#pragma once
// Module kelvarn.ui.combat_evidence: the modal table of the saved per-job validation statistics of
// the combat-power recomputation, opened from the audit dialog and the finder with a job (or none)
// that is typed into its filter and selected. Reads the evidence record, writes nothing. GUI thread.

#include <optional>
#include <string>

#include <QString>

#include "kelvarn/base/json.h"
#include "kelvarn/ui/dialog_theme/tarn_dialog.h"

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QTableWidget;

namespace kelvarn::ui::combat_evidence {

// The eight cell texts of one job's row; an unreadable count shows its text, an unreadable time "—".
std::vector<std::string> row_cells(const std::string& job, const Json& row);
// "이전 다표본 검증 · <date> · <jobs>직업 / <samples>명" and the fixed second line.
std::string summary_text(const Json& record);
// The job's evidence lines and, when it has hold-back reasons, its three largest.
std::string details_text(const std::string& job, const Json& row);

class CombatEvidenceDialog : public dialog_theme::TarnDialog
{
    Q_OBJECT

public:
    CombatEvidenceDialog(QWidget* parent, const std::optional<QString>& job);

    Json _jobs;
    QLabel* summary = nullptr;
    QLineEdit* filter = nullptr;
    QTableWidget* table = nullptr;
    QPlainTextEdit* details = nullptr;

public slots:
    void _filter(const QString& value);
    void _selected();
};

} // namespace kelvarn::ui::combat_evidence
