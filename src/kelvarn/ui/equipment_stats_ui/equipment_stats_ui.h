#pragma once
// Module kelvarn.ui.equipment_stats_ui: the "결과 통계" view of an equipment search. It counts the
// matched characters (one per server and nickname) by level, job group, job and server, and shows
// the tab in front from its model in one pass, `refresh`. Results never refresh it one by one: each
// change asks for a pass, which a single-shot 400 ms timer runs while the view is visible.
//
// The owner feeds it with clear, set_scope, set_state and add_result, may rebuild `model` itself
// (clear, add every row, then schedule), and opens the detail dialog for characterRequested. The
// view sets no style sheet on itself: its labels and buttons carry the object names the page's
// sheet styles ("mutedText", "subSectionTitle", "microText", "ghostButton"). GUI thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QWidget>

#include "kelvarn/base/json.h"
#include "kelvarn/core/equipment_statistics.h"
#include "kelvarn/core/job_catalog/job_catalog.h"
#include "kelvarn/export/table_report.h"

class QComboBox;
class QIODevice;
class QLabel;
class QPushButton;
class QShowEvent;
class QTabWidget;
class QTableWidget;
class QTimer;

namespace kelvarn::ui::equipment_stats_ui {

namespace stats = core::equipment_statistics;

// The texts a new or cleared view shows.
inline constexpr const char* INITIAL_SCOPE = "검색을 시작하면 검색 범위가 표시됩니다.";
inline constexpr const char* INITIAL_STATE = "검색 전";
// The sheet of every table of the view.
extern const char* const TABLE_QSS;
inline constexpr int MEMBERS_PER_PAGE = 200;

// A cell of fill(): a number or a ready-made text.
using Cell = std::variant<std::int64_t, QString>;

// The statistics CSV of the whole search, streamed to `out` (UTF-8 with BOM, CR LF): the all-server
// level × job table, the server totals and one level × job table per server, zeros included. A
// failed write is a FileError with the device's error text.
void write_statistics_csv(QIODevice& out, const stats::EquipmentStatistics& model, const QString& state,
                          const QString& scope, const QString& scope_world, const std::optional<stats::Bounds>& bounds);

// What export_snapshot hands the report writers.
struct Report
{
    QString title;
    QStringList lines;
    std::vector<export_::table_report::TableSnapshot> tables;
};

// count / base × 100 with one decimal ("33.3%"); "0.0%" for base 0.
QString share(std::int64_t count, std::int64_t base);

class EquipmentStatsWidget : public QWidget
{
    Q_OBJECT

public:
    explicit EquipmentStatsWidget(core::job_catalog::JobGroups job_groups, QWidget* parent = nullptr);

    // A read-only table in the view's look with one column per header.
    static QTableWidget* table(const QStringList& headers);
    // Writes the rows (one value per column) into the table, each row 32 px high, cells centred.
    static void fill(QTableWidget* table, const std::vector<std::vector<Cell>>& rows);
    // Selects the item whose data equals `value`, else item 0; signals are not blocked.
    static void choose(QComboBox* combo, const QVariant& value);

    // Reads "min_level", "max_level" and "date" (required) and "job_group", "job", "world_name",
    // "item_name". A missing key is a DataError naming it, a level that is no whole number an
    // InputError; a bad level changes nothing, a missing date leaves bounds and scope_world new.
    void set_scope(const Json& cfg);
    void clear();
    void add_result(const std::shared_ptr<const Json>& row);
    void add_result(const Json& row) { add_result(std::make_shared<const Json>(row)); }
    void set_state(const QString& state);
    void schedule();

    void rebuild_jobs();
    void reset_filters();
    void refresh();
    void pick_level(int row, int col);
    void pick_world(int row, int col);
    void pick_job(int row, int col);
    void pick_cross(int row, int col);
    void change_page(int delta);
    void open_character(int row, int col);
    // The CSV of the whole search; the tab in front as a report (refreshed first), saved as "png"
    // or "pdf".
    void export_csv();
    Report export_snapshot();
    void export_document(const QString& kind);

    stats::EquipmentStatistics model;
    std::optional<stats::Bounds> bounds;
    QString scope_world;
    QString scope = QString::fromUtf8(INITIAL_SCOPE);
    QString state = QString::fromUtf8(INITIAL_STATE);
    int member_page = 0;
    QTimer* timer = nullptr;

    QLabel* context = nullptr;
    QLabel* summary = nullptr;
    QComboBox* level = nullptr;
    QComboBox* group = nullptr;
    QComboBox* job = nullptr;
    QComboBox* world = nullptr;
    QComboBox* mode = nullptr;
    QPushButton* reset_button = nullptr;
    QPushButton* csv_button = nullptr;
    QPushButton* png_button = nullptr;
    QPushButton* pdf_button = nullptr;
    QTabWidget* tabs = nullptr;
    QLabel* level_title = nullptr;
    QLabel* job_title = nullptr;
    QTableWidget* level_table = nullptr;
    QTableWidget* job_table = nullptr;
    QTableWidget* cross = nullptr;
    QTableWidget* members = nullptr;
    QTableWidget* world_table = nullptr;
    QPushButton* prev = nullptr;
    QPushButton* next = nullptr;
    QLabel* page_label = nullptr;

    // What each table row (and cross column from 2 on) stands for; written with its table.
    std::vector<stats::LevelKey> level_keys;
    std::vector<std::string> job_keys;
    std::vector<stats::LevelKey> cross_levels;
    std::vector<std::string> cross_columns;
    std::vector<std::string> world_keys;
    // Copies of the shown records: the owner may rebuild the model before the next pass.
    std::vector<stats::StatisticsCharacter> visible_members;

signals:
    // The first row stored for the character, shared with the model.
    void characterRequested(std::shared_ptr<const kelvarn::Json> row);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void group_changed();
    void filter_changed();
    void guarded(const std::function<void()>& action);
    void build_layout();
    void connect_controls();

    struct Pass;
    void refresh_levels_and_jobs(const Pass& pass);
    void refresh_cross(const Pass& pass);
    void refresh_worlds(const Pass& pass);
    void refresh_members(Pass& pass);
};

// Item data of a level filter entry: the integer level, or "미상".
QVariant level_data(const stats::LevelKey& key);

} // namespace kelvarn::ui::equipment_stats_ui
