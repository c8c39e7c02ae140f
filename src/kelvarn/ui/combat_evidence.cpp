/*
 * Turns the stored evidence record into cell, summary and detail strings and shows them in a
 * filterable table with a details pane. The constructor copies the jobs into _jobs, fills one row
 * per job, and connects the signals only after that, so that applying the optional job runs the
 * same _filter and _selected slots as user input. Column 0 holds the job name, which is also the
 * key _selected uses to find the row's data in _jobs. Missing or wrongly shaped parts of the
 * record mostly become fallback text.
 */
#include "kelvarn/ui/combat_evidence.h"

#include <algorithm>
#include <vector>

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "kelvarn/base/decimal.h"
#include "kelvarn/base/py.h"
#include "kelvarn/core/combat_validation.h"
#include "kelvarn/ui/dialog_theme/dialog_theme.h"
#include "kelvarn/shared/result_view/table_keys.h"
#include "kelvarn/shared/result_view/whole_titles.h"

namespace kelvarn::ui::combat_evidence {

namespace {

namespace cv = core::combat_validation;
using py::qs;

// Row_cells, the header labels and the fill loop must all agree on this number and on the column
// order.
constexpr int COLUMNS = 8;

// Folds three cases into nullptr: map is not an object, the key is absent, or its value is null.
// The result points into map, so map must outlive it.
const Json* member(const Json& map, const char* key)
{
    if (!map.is_object())
        return nullptr;
    const auto it = map.find(key);
    return it == map.end() || it->is_null() ? nullptr : &*it;
}

// The fallback applies only to a null pointer; an empty string in the record stays empty. Numbers
// and other non-string values go through py::str.
std::string text_of(const Json* value, const char* absent)
{
    if (!value)
        return absent;
    return value->is_string() ? value->get<std::string>() : py::str(*value);
}

// Confines a throwing formatter to its own cell, so the rest of the row still appears.
template <typename F> std::string or_dash(F&& text)
{
    try {
        return text();
    } catch (const std::exception&) {
        return "—";
    }
}

// The number a hold-back count reads as; an unreadable count sorts last.
std::optional<Decimal> count_value(const Json& value)
{
    if (value.is_number_integer() || value.is_number_float() || value.is_string()) {
        auto number = Decimal::parse(value.is_string() ? value.get<std::string>() : py::str(value));
        // A non-finite number is refused because the sort in details_text needs values that
        // compare consistently.
        if (number && number->is_finite())
            return number;
    }
    return std::nullopt;
}

} // namespace

std::vector<std::string> row_cells(const std::string& job, const Json& row)
{
    // Only the exact string "excluded" gives the first label; an absent or different value gives
    // the second.
    const Json* preset = member(row, "preset_search");
    return {job,
            text_of(member(row, "count"), "0"),
            text_of(member(row, "matched"), "0"),
            text_of(member(row, "mismatch"), "0"),
            text_of(member(row, "unavailable"), "0"),
            or_dash([&] { return cv::error_range(row); }),
            or_dash([&] { return cv::observation_dates(row); }),
            preset && *preset == "excluded" ? "제외" : "현재값 일치·입력 검증 필요"};
}

std::string summary_text(const Json& record)
{
    const Json* matrix = member(record, "historical_matrix");
    // The conditional yields a temporary, a copy of the matrix or an empty object, and binding it
    // to the reference keeps it alive until the return. The pointers member() takes into it rely
    // on that.
    const Json& history = matrix && matrix->is_object() ? *matrix : Json::object();
    return "이전 다표본 검증 · " + text_of(member(history, "date"), "기록 없음") + " · " +
           text_of(member(history, "jobs"), "0") + "직업 / " + text_of(member(history, "samples"), "0") +
           "명\n아래 표는 보관된 입력을 다시 계산한 별도 표본이며, 이전 다표본 집계와 구성은 다릅니다.";
}

std::string details_text(const std::string& job, const Json& row)
{
    std::string text = cv::job_evidence_text(job);
    const Json* reasons = member(row, "unavailable_reasons");
    if (!reasons || !reasons->is_object() || reasons->empty())
        return text;
    struct Reason
    {
        std::string text;
        // Points into the caller's row, which outlives the list; the original value is kept so the
        // output shows its own text, not the parsed number.
        const Json* count;
        std::optional<Decimal> value;
    };
    std::vector<Reason> list;
    for (const auto& [reason, count] : reasons->items())
        list.push_back({reason, &count, count_value(count)});
    // Readable counts come first, largest to smallest, and the stable sort keeps ties in record
    // order. For A 5, B "12", C "x", D 5 the order is B, A, D, C, so the three printed are B (12명)
    // / A (5명) / D (5명).
    std::stable_sort(list.begin(), list.end(), [](const Reason& a, const Reason& b) {
        if (!a.value || !b.value)
            return a.value.has_value() && !b.value.has_value();
        return *b.value < *a.value;
    });
    text += "\n주요 보류 사유 · ";
    for (std::size_t i = 0; i < list.size() && i < 3; ++i)
        text += (i ? " / " : "") + list[i].text + " (" + text_of(list[i].count, "") + "명)";
    return text;
}

CombatEvidenceDialog::CombatEvidenceDialog(QWidget* parent, const std::optional<QString>& job)
    : TarnDialog(QStringLiteral("직업별 전투력 검증 기록"), parent, 740)
{
    resize(980, 680);
    const std::shared_ptr<const Json> record = cv::evidence();
    const Json* jobs = record ? member(*record, "jobs") : nullptr;
    // A copy, because _selected still reads the jobs after the local record pointer is gone.
    _jobs = jobs && jobs->is_object() ? *jobs : Json::object();

    summary = new QLabel(qs(summary_text(record ? *record : Json())));
    summary->setObjectName(QStringLiteral("popupHint"));
    summary->setWordWrap(true);
    content->addWidget(summary);

    filter = new QLineEdit;
    filter->setPlaceholderText(QStringLiteral("직업명으로 검색"));
    filter->setClearButtonEnabled(true);
    content->addWidget(filter);

    // The same widget is held under two pointer types: the keyboard helpers are given the
    // KeyboardTable, the other code uses the QTableWidget member.
    auto* keyed = new shared::result_view::KeyboardTable(0, COLUMNS);
    table = keyed;
    shared::result_view::whole_titles(table, 5); // the error ranges take the width left
    table->setHorizontalHeaderLabels({QStringLiteral("직업"), QStringLiteral("표본"), QStringLiteral("정수 일치"),
                                      QStringLiteral("차이"), QStringLiteral("보류"),
                                      QStringLiteral("기본 계산 관측 오차"), QStringLiteral("관측일 (한국)"),
                                      QStringLiteral("프리셋 예상 검색")});
    table->setAlternatingRowColors(true);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    shared::result_view::make_keyboard_table(keyed, shared::result_view::EnterKey::PassesOn);
    shared::result_view::keys_from_filter_box(filter, keyed);
    table->verticalHeader()->hide();
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    // Must follow the call above, which sets the mode of every section and would overwrite this
    // exception for column 5.
    table->horizontalHeader()->setSectionResizeMode(5, QHeaderView::Interactive);
    // The rows must exist before the loop, since setItem does not place an item outside the
    // table's range.
    table->setRowCount(int(_jobs.size()));
    int row_number = 0;
    for (const auto& [name, row] : _jobs.items()) {
        const QString tip = qs(cv::job_evidence_text(name));
        const std::vector<std::string> cells = row_cells(name, row);
        for (int column = 0; column < COLUMNS; ++column) {
            auto* item = new QTableWidgetItem(qs(cells[std::size_t(column)]));
            item->setToolTip(tip);
            table->setItem(row_number, column, item);
        }
        ++row_number;
    }
    content->addWidget(table, 1);

    details = new QPlainTextEdit;
    details->setObjectName(QStringLiteral("popupEvidenceDetails"));
    details->setReadOnly(true);
    details->setPlaceholderText(
        QStringLiteral("직업을 선택하면 보류 사유와 특수 직업 참고 추정을 확인할 수 있습니다."));
    details->setMinimumHeight(110);
    details->setMaximumHeight(170);
    content->addWidget(details);

    const Json* scope = record ? member(*record, "scope") : nullptr;
    auto* note = new QLabel(qs(text_of(scope, "") +
                               "\n기본 계산 오차에는 투사체 가정·만료 효과·자료 시점 차이가 포함될 수 있습니다. 실제 "
                               "검색의 API 전투력 오차를 뜻하지 않습니다."));
    note->setObjectName(QStringLiteral("popupHint"));
    note->setWordWrap(true);
    content->addWidget(note);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    QPushButton* close = dialog_theme::action_button(QStringLiteral("닫기"), true);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    buttons->addWidget(close);
    footer->addLayout(buttons);

    connect(filter, &QLineEdit::textChanged, this, &CombatEvidenceDialog::_filter);
    connect(table, &QTableWidget::itemSelectionChanged, this, &CombatEvidenceDialog::_selected);
    // The filter matches substrings, so several rows can stay visible; the loop then selects the
    // one whose name is equal. With no equal name nothing is selected and the details keep their
    // placeholder.
    if (job && !job->isEmpty()) {
        filter->setText(*job);
        for (int row = 0; row < table->rowCount(); ++row)
            if (table->item(row, 0)->text() == *job) {
                table->selectRow(row);
                break;
            }
    }
}

void CombatEvidenceDialog::_filter(const QString& value)
{
    // Surrounding blanks are ignored, and an empty query is contained in every name, so it shows
    // all rows again. The match is case-sensitive.
    const QString query = qs(py::strip(py::u8(value)));
    for (int row = 0; row < table->rowCount(); ++row)
        table->setRowHidden(row, !table->item(row, 0)->text().contains(query));
    const int current = table->currentRow();
    if (current >= 0 && table->isRowHidden(current)) {
        // Clearing the selection leaves the current row set, and the signal it emits can make
        // _selected refill the details for the hidden row. The details are therefore cleared
        // afterwards.
        table->clearSelection();
        details->clear();
    }
}

void CombatEvidenceDialog::_selected()
{
    try {
        const int current = table->currentRow();
        if (current < 0)
            return;
        const std::string job = py::u8(table->item(current, 0)->text());
        // A name not found in _jobs falls back to an empty object, which leaves just the evidence
        // lines without hold-back reasons.
        const Json* row = member(_jobs, job.c_str());
        details->setPlainText(qs(details_text(job, row ? *row : Json::object())));
    } catch (const std::exception&) {
        details->clear(); // a record this dialog cannot read shows no details rather than failing
    }
}

} // namespace kelvarn::ui::combat_evidence
