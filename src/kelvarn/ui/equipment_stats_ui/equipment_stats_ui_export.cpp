// The statistics CSV of the whole search and the PNG/PDF report of the tab in front.

#include <algorithm>
#include <new>
#include <optional>
#include <set>
#include <string>

#include <QComboBox>
#include <QLabel>
#include <QBuffer>
#include <QTabWidget>
#include <QTableWidget>

#include "kelvarn/base/atomic_file.h"
#include "kelvarn/base/csv.h"
#include "kelvarn/base/errors.h"
#include "kelvarn/base/file_cause.h"
#include "kelvarn/base/path_text.h"
#include "kelvarn/base/py.h"
#include "kelvarn/ui/common_shell/common_shell.h"
#include "kelvarn/ui/dialog_theme/dialog_theme.h"
#include "kelvarn/ui/equipment_stats_ui/equipment_stats_ui.h"

namespace kelvarn::ui::equipment_stats_ui {
namespace {

using py::qs;
namespace tr = export_::table_report;

// Lines of CSV, buffered and written in large blocks.
class CsvStream
{
public:
    // Starts the buffer with the byte order mark, so it leads the first block and needs no write
    // of its own.
    explicit CsvStream(QIODevice& out) : out_(out), buffer_(csv::BOM) {}
    // Writes nothing: text still in the buffer is lost unless the user of the class ends with
    // flush(). A failed write throws there, which a destructor could not do.
    ~CsvStream() = default;

    // The comma fold writes the fields left to right, and a call with no fields ends an empty
    // record, the separator between sections.
    template <class... Fields> void line(const Fields&... fields)
    {
        (field(fields), ...);
        writer_.end_record();
        // Checked after a whole record, so a block never ends inside one and may pass 65536 bytes
        // by part of a record.
        if (buffer_.size() >= 1 << 16)
            flush();
    }
    void flush()
    {
        // A short count is an error Qt does not report otherwise (it would commit a truncated file).
        if (!buffer_.empty() && out_.write(buffer_.data(), qint64(buffer_.size())) != qint64(buffer_.size()))
            throw FileError(export_::table_report::SHORT_WRITE);
        buffer_.clear();
    }

private:
    void field(std::string_view text) { writer_.field(text); }
    void field(const std::string& text) { writer_.field(text); }
    // Needed for literals: without it a const char* would convert equally well to std::string_view
    // and std::string, and the call would be ambiguous.
    void field(const char* text) { writer_.field(text); }
    void field(const QString& text) { writer_.field(py::u8(text)); }
    void field(std::int64_t n) { writer_.field(std::to_string(n)); }

    QIODevice& out_;
    // Must stay declared before writer_, which is built on a reference to it.
    std::string buffer_;
    csv::Writer writer_{buffer_};
};

// The reference points into model.group_for, or to the static text for a job without an entry, so
// it holds only while that map is unchanged.
const std::string& group_of(const stats::EquipmentStatistics& model, const std::string& job)
{
    static const std::string ungrouped(stats::UNGROUPED);
    const auto it = model.group_for.find(job);
    return it == model.group_for.end() ? ungrouped : it->second;
}

std::string column_name(const Json& column)
{
    return column.is_string() ? column.get<std::string>() : py::str(column);
}

void export_notice(QWidget* parent, const char* title, const QString& message, const char* level)
{
    common_shell::show_notice(parent, QString::fromUtf8(title), message, QString::fromLatin1(level));
}

} // namespace

void write_statistics_csv(QIODevice& out, const stats::EquipmentStatistics& model, const QString& state,
                          const QString& scope, const QString& scope_world, const std::optional<stats::Bounds>& bounds)
{
    CsvStream csv(out);
    csv.line("집계 상태", state);
    csv.line("검색 범위", scope);
    csv.line("집계 기준", "전체 검색 결과 / 월드+닉네임 중복 제거 / 0명도 표시");
    csv.line("레벨", "직업군", "세부 직업", "인원");
    stats::MatrixOptions options;
    // The world stays unset here, so the first matrix covers every server; the loop further down
    // reuses the same options and sets it. The order of the two parts therefore matters.
    options.bounds = bounds;
    {
        // The block ends this matrix's life before the per-server ones are built.
        const stats::Matrix all = model.matrix("job", options);
        for (const stats::LevelKey& level : all.rows) {
            const std::string level_text = level.text();
            for (const Json& column : all.columns) {
                const std::string job = column_name(column);
                // One line per level and job pair, whatever the count: 3 levels and 4 jobs give 12
                // lines.
                csv.line(level_text, group_of(model, job), job, all.cell(level, column));
            }
        }
    }
    csv.line();
    csv.line("서버별 집계", "전체 검색 결과 기준 / 화면 필터와 무관");
    csv.line("서버", "인원");
    // The set removes repeats and fixes a byte-wise order, used by both the totals and the tables
    // below.
    std::set<std::string> servers;
    for (const auto& entry : model.characters)
        servers.insert(entry.record.world);
    // Gives the searched server its total and table even when nobody matched there. Matches on A
    // and B with scope C list three servers.
    if (!scope_world.isEmpty())
        servers.insert(py::u8(scope_world));
    const auto totals = model.distribution("world");
    for (const std::string& server : servers)
        csv.line(server, totals[Json(server)]);
    csv.line();
    csv.line("서버", "레벨", "직업군", "세부 직업", "인원");
    for (const std::string& server : servers) {
        // Replaced on every turn while the bounds stay, so each table is limited to one server
        // over the same level range.
        options.world = server;
        const stats::Matrix table = model.matrix("job", options);
        for (const stats::LevelKey& level : table.rows) {
            const std::string level_text = level.text();
            for (const Json& column : table.columns) {
                const std::string job = column_name(column);
                csv.line(server, level_text, group_of(model, job), job, table.cell(level, column));
            }
        }
    }
    // Writes the last block, which is usually below the size that triggers a flush in line().
    csv.flush();
}

void EquipmentStatsWidget::export_csv()
{
    // Tests the model, not the tables on screen, because the CSV ignores the filters.
    if (model.characters.empty()) {
        export_notice(this, "통계 CSV", QStringLiteral("저장할 검색 결과가 없습니다."), "info");
        return;
    }
    const QString path =
        dialog_theme::themed_save_file(this, QStringLiteral("통계 CSV 저장"),
                                       QStringLiteral("equipment_statistics.csv"), QStringLiteral("CSV (*.csv)"))
            .first;
    if (path.isEmpty())
        return;
    // Made in memory, then written beside the chosen file and renamed over it: a failed write keeps the
    // user's earlier file whole, and its error carries the errno that names the cause.
    std::optional<std::string> error;
    try {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        write_statistics_csv(buffer, model, state, scope, scope_world, bounds);
        buffer.close();
        atomic_file::write_bytes(path_text::from_qstring(path),
                                 std::string_view(bytes.constData(), std::size_t(bytes.size())));
    } catch (const FileError& e) {
        error = e.what();
    } catch (const std::bad_alloc&) {
        error = "메모리가 부족합니다.";
    }
    // Reported after the try block, when the in-memory CSV has already been freed.
    if (error) {
        export_notice(this, "통계 CSV", QString::fromStdString(file_cause::save_notice(*error)), "warning");
        return;
    }
    export_notice(this, "통계 CSV", QStringLiteral("전체 검색 결과의 서버·레벨·직업별 통계를 저장했습니다."), "info");
}

Report EquipmentStatsWidget::export_snapshot()
{
    // A change may still be waiting for the timer; the labels and tables read below would then lag
    // behind the model.
    refresh();
    const int index = tabs->currentIndex();
    Report report;
    report.title = QStringLiteral("Kelvarn · ") + tabs->tabText(index);
    report.lines << context->text()
                 << QStringLiteral("선택: ") + QStringList{world->currentText(), level->currentText(),
                                                           group->currentText(), job->currentText()}
                                                   .join(QStringLiteral(" · "))
                 << summary->text()
                 << QStringLiteral("같은 월드/닉네임은 1명 · 수집된 검색 결과 기준이며 전체 인구의 보유율이 아닙니다.");
    // The cases depend on the order in which the tabs were added: 0 levels and jobs, 1 cross
    // table, 3 servers. Any other index falls through to the character list built below.
    switch (index) {
    case 0:
        report.tables.push_back(tr::snapshot_table(level_table, level_title->text()));
        report.tables.push_back(tr::snapshot_table(job_table, job_title->text()));
        return report;
    case 1:
        report.lines << QStringLiteral("교차표: 선택 서버·직업군의 전체 레벨/직업 표시 (레벨·세부 직업 필터 적용 전)");
        report.tables.push_back(tr::snapshot_table(cross, QStringLiteral("레벨 × ") + mode->currentText(), 2));
        return report;
    case 3:
        report.lines << QStringLiteral("서버별 비교: 선택 레벨·직업 기준, 서버 필터 적용 전 인원");
        report.tables.push_back(tr::snapshot_table(world_table, QStringLiteral("서버별 분포")));
        return report;
    default:
        break;
    }

    // Every selected character, not only the page on screen.
    const QVariant level_value = level->currentData();
    stats::Filter filter;
    // The pair type is deduced from the first entry, so the three slots must share one type. A
    // combo with empty data leaves its slot unset, which means no restriction.
    for (auto [combo, slot] : {std::pair{world, &filter.world}, {group, &filter.group}, {job, &filter.job}}) {
        const QString value = combo->currentData().toString();
        if (!value.isEmpty())
            *slot = py::u8(value);
    }
    // These pointers lead into the model, which must not change until the rows are copied out
    // below.
    std::vector<const stats::StatisticsCharacter*> chars = model.select(filter);
    if (level_value.isValid()) {
        // Text data stands for the unknown level and becomes an empty key; converting it to a
        // number would give 0 instead. Data 250 keeps only level 250, the text only records
        // without a level. Invalid data skips this step and keeps all levels.
        const stats::LevelKey wanted =
            level_value.typeId() == QMetaType::QString ? stats::LevelKey{} : stats::LevelKey{level_value.toLongLong()};
        std::erase_if(chars,
                      [&wanted](const stats::StatisticsCharacter* r) { return stats::LevelKey{r->level} != wanted; });
    }
    // Holds the nickname as text, so the sort doesn't convert JSON at each comparison.
    struct Entry
    {
        const stats::StatisticsCharacter* record;
        std::string name;
    };
    std::vector<Entry> sorted;
    sorted.reserve(chars.size());
    for (const stats::StatisticsCharacter* record : chars) {
        const Json& row = *record->row;
        const auto it = row.is_object() ? row.find("닉네임") : row.end();
        // A row without a nickname sorts as "None", while its cell in the report gets a null
        // value.
        sorted.push_back({record, row.is_object() && it != row.end() ? py::str(*it) : std::string("None")});
    }
    // Orders by level, job, server, then nickname. A missing level counts as -1, so unknown levels
    // come before 200 and 250.
    std::sort(sorted.begin(), sorted.end(), [](const Entry& a, const Entry& b) {
        const std::int64_t la = a.record->level.value_or(-1), lb = b.record->level.value_or(-1);
        if (la != lb)
            return la < lb;
        if (const int c = a.record->job.compare(b.record->job); c != 0)
            return c < 0;
        if (const int c = a.record->world.compare(b.record->world); c != 0)
            return c < 0;
        return a.name < b.name;
    });
    // The snapshot supplies the table's frame; its rows cover just the page on screen and are
    // replaced. With 450 selected characters and 200 to a page, the report gets 450 rows.
    tr::TableSnapshot table =
        tr::snapshot_table(members, QStringLiteral("선택 조건의 전체 캐릭터 (모든 목록 페이지 포함)"));
    table.rows.clear();
    table.rows.reserve(sorted.size());
    for (const Entry& entry : sorted) {
        const stats::StatisticsCharacter& r = *entry.record;
        const Json& row = *r.row;
        const auto it = row.is_object() ? row.find("닉네임") : row.end();
        // The cell order must match the column headers of the members table. Level and match count
        // stay numbers, except that an unknown level becomes text.
        table.rows.push_back({row.is_object() && it != row.end() ? *it : Json(), Json(r.world),
                              r.level ? Json(*r.level) : Json(std::string(stats::UNKNOWN)), Json(r.job),
                              Json(r.matches)});
    }
    report.tables.push_back(std::move(table));
    return report;
}

// Only "png" selects the image writer; any other kind goes to the PDF writer, yet is still used as
// the file suffix.
void EquipmentStatsWidget::export_document(const QString& kind)
{
    const bool png = kind == QLatin1String("png");
    const QString label = png ? QStringLiteral("PNG 이미지") : QStringLiteral("PDF 문서");
    QString path = dialog_theme::themed_save_file(this, label + QStringLiteral(" 저장"),
                                                  QStringLiteral("Kelvarn_statistics.") + kind,
                                                  label + QStringLiteral(" (*.") + kind + QStringLiteral(")"))
                       .first;
    if (path.isEmpty())
        return;
    // Ignores case in the path, so "a.PNG" stays as it is, while "a" becomes "a.png". The kind
    // itself must be lower case to match.
    if (!path.toLower().endsWith(QLatin1Char('.') + kind))
        path += QLatin1Char('.') + kind;
    // Null means success. An error with an empty text is still not null, so it is reported as a
    // failure.
    QString error;
    try {
        // Taken after the dialog closes, so the report shows the tab and filters as they stand at
        // saving.
        Report report = export_snapshot();
        // One table with rows is enough, so a tab with two tables is saved even if one of them is
        // empty.
        const bool any_rows = std::any_of(report.tables.begin(), report.tables.end(),
                                          [](const tr::TableSnapshot& t) { return !t.rows.empty(); });
        if (!any_rows) {
            export_notice(this, "표 저장", QStringLiteral("저장할 표가 없습니다."), "info");
            return;
        }
        if (png)
            tr::save_png(path, report.title, report.lines, report.tables, font());
        else
            tr::save_pdf(path, report.title, report.lines, report.tables, font());
    } catch (const FileError& e) {
        error = QString::fromUtf8(e.what());
    } catch (const InputError& e) {
        error = QString::fromUtf8(e.what());
    } catch (const std::bad_alloc&) {
        error = QStringLiteral("이미지 메모리를 확보하지 못했습니다. PDF로 저장해 주세요.");
    }
    if (!error.isNull()) {
        export_notice(this, "표 저장", QStringLiteral("저장하지 못했습니다.\n") + error, "warning");
        return;
    }
    export_notice(this, "표 저장",
                  label + QStringLiteral("로 저장했습니다. 스크롤 밖의 행·열과 목록의 모든 페이지를 포함합니다."),
                  "info");
}

} // namespace kelvarn::ui::equipment_stats_ui
