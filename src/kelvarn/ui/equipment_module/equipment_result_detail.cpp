// The standalone page's detail of one result (text, card and the character dialog) and the CSV export.
#include <filesystem>
#include <string>
#include <utility>

#include <QLabel>
#include <QPlainTextEdit>
#include <QStringList>
#include <QTableWidget>

#include "kelvarn/base/atomic_file.h"
#include "kelvarn/base/errors.h"
#include "kelvarn/base/file_cause.h"
#include "kelvarn/base/path_text.h"
#include "kelvarn/base/py.h"
#include "kelvarn/shared/remote_image_label.h"
#include "kelvarn/shared/result_batches.h"
#include "kelvarn/shared/result_item.h"
#include "kelvarn/ui/common_shell/common_shell.h"
#include "kelvarn/ui/dialog_theme/dialog_theme.h"
#include "kelvarn/ui/equipment_detail/equipment_detail.h"
#include "kelvarn/ui/equipment_module/equipment_module.h"
#include "kelvarn/ui/status_dot.h"

namespace kelvarn::ui::equipment_module {
namespace {

// Label and row key of the soul lines, in display order.
constexpr std::pair<const char*, const char*> SOUL_LINES[] = {
    {"소울", "소울명"},
    {"소울 옵션", "소울옵션"},
    {"소울 잠재능력 등급", "소울잠재등급"},
    {"소울 잠재능력 1", "소울잠재1"},
    {"소울 잠재능력 2", "소울잠재2"},
    {"소울 잠재능력 3", "소울잠재3"},
    {"증폭 단계", "소울증폭"},
    {"공격력 증가", "소울공격력"},
    {"마력 증가", "소울마력"},
    {"활성 여부", "소울활성"},
};

// The text form of a field; absent and null read as "".
QString text_of(const Json& row, const char* key)
{
    // Looked up with find, so a row that lacks the key is an ordinary case and the row stays
    // unchanged.
    const auto found = row.find(key);
    if (found == row.end() || found->is_null())
        return QString();
    return py::qs(py::str(*found));
}

// Only a truly empty text is replaced; one made of spaces passes through. With "" the result is
// "-", or "0" when the caller gives that as fallback.
QString or_dash(const QString& text, const QString& fallback = QStringLiteral("-"))
{
    return text.isEmpty() ? fallback : text;
}

} // namespace

// Builds the text one line at a time, with a blank line between sections. A section without values
// keeps its heading and shows "-", so the layout is the same for every item. A row that is empty
// or not an object gives an empty string.
QString EquipmentModule::_detail_for_row(const Json& row)
{
    if (!row.is_object() || row.empty())
        return QString();
    const auto v = [&row](const char* key) { return text_of(row, key); };
    QStringList lines;
    lines << QStringLiteral("[캐릭터]");
    lines << v("닉네임") + QStringLiteral("  ·  ") + v("월드");
    lines << QStringLiteral("Lv.") + v("레벨") + QStringLiteral("  ") + v("직업");
    lines << QStringLiteral("길드: ") + or_dash(v("길드"));
    lines << QString();
    lines << QStringLiteral("[장비]");
    lines << v("장비명");
    lines << QStringLiteral("부위: ") + or_dash(v("부위"));
    // A missing star force reads as 0, not as a dash.
    lines << QStringLiteral("스타포스: ") + or_dash(v("스타포스"), QStringLiteral("0"));
    lines << QStringLiteral("출처: ") + or_dash(v("장비출처"));
    lines << QString();
    lines << QStringLiteral("[작 · 강화]");
    QStringList work;
    // Here the row key comes first and the label second, the reverse of SOUL_LINES. The loops
    // unpack the pairs by position, so a new entry must follow the order of its own table.
    const std::pair<const char*, const char*> trimmed_lines[] = {
        {"업그레이드횟수", "업그레이드 횟수: "},
        {"복구가능횟수", "복구 가능 횟수: "},
        {"가위횟수", "가위 사용 가능 횟수: "},
    };
    // Trimming serves only the test; the value is printed as it stands. A count of "0" is not
    // blank and still gets its line.
    for (const auto& [key, label] : trimmed_lines)
        if (!v(key).trimmed().isEmpty())
            work << QString::fromUtf8(label) + v(key);
    if (!v("주문서작").isEmpty())
        work << QStringLiteral("주문서 증가치: ") + v("주문서작");
    if (!v("익셉셔널횟수").trimmed().isEmpty())
        work << QStringLiteral("익셉셔널 강화: ") + v("익셉셔널횟수");
    lines << (work.isEmpty() ? QStringList{QStringLiteral("-")} : work);
    lines << QString();
    lines << QStringLiteral("[추가옵션]");
    lines << or_dash(v("추가옵션"));
    // Adds its own blank line first, so callers must not add one. With no grade and no values the
    // block for 잠재능력 reads "[잠재능력 · -]" followed by "-".
    const auto potential_block = [&](const QString& title, const char* grade, const char* a, const char* b,
                                     const char* c) {
        lines << QString();
        lines << QStringLiteral("[") + title + QStringLiteral(" · ") + or_dash(v(grade)) + QStringLiteral("]");
        QStringList values;
        // Empty slots are skipped without a gap: if only the first and third are filled, two
        // adjacent lines appear.
        for (const char* key : {a, b, c})
            if (!v(key).isEmpty())
                values << v(key);
        lines << (values.isEmpty() ? QStringList{QStringLiteral("-")} : values);
    };
    potential_block(QStringLiteral("잠재능력"), "잠재등급", "잠재1", "잠재2", "잠재3");
    potential_block(QStringLiteral("에디셔널 잠재능력"), "에디등급", "에디1", "에디2", "에디3");
    lines << QString();
    lines << QStringLiteral("[소울]");
    QStringList souls;
    for (const auto& [label, key] : SOUL_LINES)
        if (!v(key).trimmed().isEmpty())
            souls << QString::fromUtf8(label) + QStringLiteral(": ") + v(key);
    lines << (souls.isEmpty() ? QStringList{QStringLiteral("-")} : souls);
    return lines.join(QLatin1Char('\n'));
}

// Shows the table's current result, or clears the preview when there is none. Errors are logged
// here and do not reach the caller.
void EquipmentModule::_update_detail_preview()
{
    try {
        const int index = shared::result_view::result_index(*table);
        // The index may be negative or past the end, and the entry itself may be null, so all
        // three are checked before it is dereferenced.
        if (index >= 0 && std::size_t(index) < results.size() && results[std::size_t(index)]) {
            const Json& row = *results[std::size_t(index)];
            detail_text->setPlainText(_detail_for_row(row));
            detail_image->set_remote(text_of(row, "장비이미지"));
            return;
        }
        // Text and image are cleared together, so nothing of the previously shown item stays
        // behind.
        detail_text->clear();
        detail_image->set_remote(QString());
    } catch (const std::exception& error) {
        qWarning("detail preview failed: %s", error.what());
    }
}

// The common way into the dialog for a table row, the selected result and the statistics. Without
// a hook, exec() keeps this call from returning until the dialog is closed. Standard exceptions
// end here as a warning.
void EquipmentModule::_open_character(const Json& row)
{
    try {
        if (open_character_dialog) {
            open_character_dialog(this, row);
            return;
        }
        // The dialog deletes itself when closed.
        (new equipment_detail::EquipmentDetailDialog(this, row))->exec();
    } catch (const std::exception& error) {
        qWarning("opening the character dialog failed: %s", error.what());
    }
}

// The argument is a row of the table, not an index into results; result_index translates between
// them. A row without a result is ignored silently, whereas _open_selected_detail tells the user
// to select one.
void EquipmentModule::open_detail(int row, int /*column*/)
{
    const int index = shared::result_view::result_index(*table, row);
    if (index >= 0 && std::size_t(index) < results.size() && results[std::size_t(index)])
        _open_character(*results[std::size_t(index)]);
}

void EquipmentModule::_open_selected_detail()
{
    try {
        const int index = shared::result_view::result_index(*table);
        if (index >= 0 && std::size_t(index) < results.size() && results[std::size_t(index)]) {
            _open_character(*results[std::size_t(index)]);
            return;
        }
        common_shell::show_notice(this, QStringLiteral("상세 정보"), QStringLiteral("검색 결과를 먼저 선택하세요."),
                                  QStringLiteral("info"));
    } catch (const std::exception& error) {
        qWarning("opening the selected result failed: %s", error.what());
    }
}

// A null pointer means there is nothing to open and is ignored.
void EquipmentModule::_open_statistics_character(const std::shared_ptr<const Json>& row)
{
    if (row)
        _open_character(*row);
}

// Writes only what results holds at this moment, so waiting batches must be flushed first, as
// export_csv does. Failures leave as exceptions for the caller to handle.
void EquipmentModule::write_csv(const QString& path) const
{
    // Written beside the chosen file and renamed over it, so a failed write leaves that file whole.
    atomic_file::write_bytes(
        path_text::from_qstring(path),
        core::profile_display::results_csv(results, [](const Json& value) { return py::str(value); }));
}

void EquipmentModule::export_csv()
{
    try {
        // Must come before the empty check: results still waiting in the batcher would otherwise
        // be missing from the file, or be reported as nothing to save.
        result_batcher->flush_all();
        if (results.empty()) {
            common_shell::show_notice(this, QStringLiteral("CSV 저장"), QStringLiteral("저장할 결과가 없습니다."),
                                      QStringLiteral("info"));
            return;
        }
        const QString path =
            dialog_theme::themed_save_file(this, QStringLiteral("결과 CSV 저장"),
                                           QStringLiteral("equipment_results.csv"), QStringLiteral("CSV (*.csv)"))
                .first;
        // An empty path means the file dialog was cancelled; the status line keeps its text.
        if (path.isEmpty())
            return;
        // A FileError is shown to the user with its cause. Any other standard exception goes to
        // the outer handler, which only logs it.
        try {
            write_csv(path);
        } catch (const FileError& error) {
            // This short cause replaces the status only where an old success message stands; any
            // other status is left alone. The notice below appears in both cases.
            const QString cause = QString::fromStdString(file_cause::line_for(error.what()));
            // An earlier save's success must not stand on the status line.
            if (status_label->text() == QStringLiteral("CSV 저장이 완료되었습니다."))
                status_dot::set(status_label, QStringLiteral("CSV 저장 실패 · ") + cause, status_dot::Shown::Failure);
            common_shell::show_notice(this, QStringLiteral("CSV 저장"),
                                      QString::fromStdString(file_cause::save_notice(error.what())),
                                      QStringLiteral("warning"));
            return;
        }
        // The failure branch above compares the status with this exact text, so both literals must
        // change together.
        status(QStringLiteral("CSV 저장이 완료되었습니다."));
    } catch (const std::exception& error) {
        qWarning("CSV export failed: %s", error.what());
    }
}

} // namespace kelvarn::ui::equipment_module
