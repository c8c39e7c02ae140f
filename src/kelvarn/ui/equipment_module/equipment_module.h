#pragma once
// The standalone equipment search page and the inputs of the equipment search forms: option and flame
// condition rows, the ranking-day field, small inputs, the shared sheet EQUIP_QSS of the equipment
// pages, a plain dialog for one result row and the nickname lookup. GUI thread only.

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include <QCompleter>
#include <QDialog>
#include <QFrame>
#include <QSpinBox>
#include <QString>
#include <QStringList>
#include <QWidget>

#include "kelvarn/base/json.h"
#include "kelvarn/core/profile_display/profile_display.h"
#include "kelvarn/shared/api_wait.h"
#include "kelvarn/shared/calendar/calendar.h"
#include "kelvarn/shared/record_save_warning.h"
#include "kelvarn/shared/search_session.h"
#include "kelvarn/ui/ranking_settings.h"
#include "kelvarn/ui/saved_searches/saved_searches.h"

class QCalendarWidget;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QStringListModel;
class QTabWidget;
class QTableWidget;
class QTimer;
class QVBoxLayout;

namespace kelvarn::core::equipment_engine {
class Checkpoint;
class EquipmentCatalog;
}
namespace kelvarn::shared::result_batches {
class TableResultBatcher;
}
namespace kelvarn::shared::result_view {
class ResultViewBar;
}
namespace kelvarn::shared::remote_images {
class RemoteImageLabel;
}
namespace kelvarn::ui::equipment_stats_ui {
class EquipmentStatsWidget;
}
namespace kelvarn::ui::character_finder_module {
class DetailedCharacterFinderModule;
}

namespace kelvarn::ui::equipment_module {

// The install's read-only assets folder (paths::ASSET_DIR).
const std::filesystem::path& BASE_DIR();

// The sheet of the equipment pages and their dialogs; begins and ends with a line break.
extern const char* const EQUIP_QSS;

// A new parentless label; `obj`, when not empty, becomes its object name for the sheet.
QLabel* L(const QString& text, const QString& obj = QString());

// Greys the days of the visible page that lie outside [minimum_qdate, maximum_qdate] or outside the
// shown month, now and at every page change, for as long as the calendar lives.
void _dim_unavailable_calendar_dates(QCalendarWidget* calendar, const QDate& minimum_qdate, const QDate& maximum_qdate);

// The ranking-day field: up to the newest complete Korea-time day, with the calendar picture.
class DatePicker : public shared::calendar::RankingDatePicker
{
    Q_OBJECT

public:
    explicit DatePicker(const QString& value = QString(), QWidget* parent = nullptr);
};

// A yes-or-no question in the dialog look; true only when accepted.
bool themed_confirm(QWidget* parent, const QString& title, const QString& message,
                    const QString& accept_text = QStringLiteral("불러오기"),
                    const QString& reject_text = QStringLiteral("새로 검색"));

// A star-force count: the whole text is selected on focus and click, and the special-value text goes
// at once with Backspace or Delete.
class StarforceSpinBox : public QSpinBox
{
    Q_OBJECT

public:
    using QSpinBox::QSpinBox;

protected:
    void focusInEvent(QFocusEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
};

// A counter panel: caption, large value and a note under it.
class MetricBox : public QFrame
{
    Q_OBJECT

public:
    explicit MetricBox(const QString& caption, const QString& value = QStringLiteral("0"),
                       const QString& sub = QString());

    QLabel* value;
    QLabel* sub;
};

// One potential ("potential") or additional-potential ("additional") option line of the form.
class OptionRow : public QWidget
{
    Q_OBJECT

public:
    OptionRow(const QString& mode, int idx);

    // Unit and value boxes follow the kind text.
    void sync();
    // The value box follows the unit.
    void sync_value();
    void clear();
    void set_enabled(bool enabled, bool clear = false);
    // slot, key, op, display, kind, unit, value; none for an empty line. Throws InputError.
    std::optional<Json> condition() const;

    void _update_suggestions(const QString& text);
    void _accept_completion(const QString& text);

    const QString mode;
    const int idx;
    QComboBox* kind;
    QComboBox* unit;
    QLineEdit* value;
    QPushButton* clear_btn;
    QStringList _all_names;
    QStringListModel* _comp_model;
    QCompleter* _completer;

private:
    std::string mode_u8_;
};

// One flame (additional option) line of the form.
class FlameRow : public QWidget
{
    Q_OBJECT

public:
    explicit FlameRow(int idx);

    void sync();
    void clear();
    void set_enabled(bool enabled, bool clear = false);
    // field, label, unit, op, value; none for an empty line. Throws InputError.
    std::optional<Json> condition() const;

    const int idx;
    QComboBox* kind;
    QComboBox* unit;
    QLineEdit* value;
    QPushButton* clear_btn;
};

// A read-only table of one result row. Not the character detail dialog of equipment_detail.
class EquipmentDetailDialog : public QDialog
{
    Q_OBJECT

public:
    EquipmentDetailDialog(QWidget* parent, const Json& row);
};

// Completes the last of several comma-separated item names and keeps the names before it.
class CommaItemCompleter : public QCompleter
{
    Q_OBJECT

public:
    using QCompleter::QCompleter;

    QStringList splitPath(const QString& path) const override;
    QString pathFromIndex(const QModelIndex& index) const override;
};

// Opens the character detail dialog for a nickname the user types; nothing for a blank answer.
void _lookup_character(QWidget* parent);

class EquipmentSearchThread;
class SearchWorkerGuard;

// The standalone equipment search page: six pages in a stack (conditions, the embedded finder,
// results, log, settings, help) above the footer. GUI thread only; the search worker reports through
// queued signals.
//
// Members that hold a form control keep the names under which saved condition sets store them (the
// registry `form_members`). Where a base interface already owns a name as a method (`date`, `job`,
// `app_dir`), the member carries a longer one.
class EquipmentModule : public QWidget,
                        public saved_searches::FormOwner,
                        public ranking_settings::RankingLimits,
                        public shared::search_session::SessionOwner
{
    Q_OBJECT

public:
    static const std::array<QString, 6> NAV_KEYS;
    static const std::array<QString, 6> NAV_LABELS;

    // The name the cache clean-up thread is given (Linux shows its first 15 bytes).
    static constexpr const char* CACHE_CLEANUP_THREAD = "Kelvarn-cache-cleanup";

    // Test seams: the first opens the character detail dialog in place of the real one; the second
    // runs on the clean-up thread when it is done, with the name the thread was given.
    static std::function<void(QWidget* parent, const Json& row)> open_character_dialog;
    static std::function<void(const std::string& thread_name)> cache_cleanup_finished;

    // Builds every page but "detail", shows "search" and restores the last search. Bad catalog files
    // or a bad stored search cost nothing but their contents.
    explicit EquipmentModule(QWidget* parent = nullptr);
    ~EquipmentModule() override;

    // "pageHeader": title, subtitle, a stretch and the right widget when given. Parentless.
    static QFrame* _page_header(QWidget* owner, const QString& title, const QString& subtitle,
                                QWidget* right_widget = nullptr);
    // "sectionPanel" with the numbered header strip; returns the card and its body's layout. Parentless.
    static std::pair<QFrame*, QVBoxLayout*> _card(QWidget* owner, int no, const QString& title, const QString& hint);

    // ---- pages
    // Throws InputError for a key outside NAV_KEYS; the current page stays.
    void show_page(const QString& key);
    int page_index() const;
    character_finder_module::DetailedCharacterFinderModule* _ensure_detail_finder();
    void _start_cache_cleanup();
    QWidget* page(const QString& key) const;

    // ---- builders
    void _build_search();
    std::tuple<QFrame*, QComboBox*, QComboBox*, std::vector<OptionRow*>> _option_card(int no, const QString& title,
                                                                                      const QString& mode);
    void _build_results();
    void _build_logs();
    void _build_settings();
    void _build_help();

    // ---- conditions form
    void sync_jobs(const QString& group);
    void sync_worlds(const QString& world_type);
    void _item_query_changed(const QString& text);
    void reset_all() override;

    // ---- settings page
    void _sync_startup_ui(const QString& value = QString());
    void _save_startup_view();

    // ---- search configuration and control
    // The search configuration of the form; throws InputError with a Korean message.
    Json config() override;
    Json _conditions(const std::vector<OptionRow*>& rows, QComboBox* grade);
    bool _has_equipment_filter();
    void start_search(bool retry_failed = false, bool resume_previous = false);
    void retry_failed();
    void resume_last_search();
    // Asks the worker to stop and waits for it at most `stop_wait_ms`; stops the embedded finder too.
    void stop();
    void _release_search();

    // ---- progress, results and completion
    void clear_results();
    void on_result(const Json& row) override;
    static std::vector<Json> _result_values(const Json& row);
    // The cell tooltip of the result table.
    static Json _result_tooltip(const Json& row, int column, const Json& value);
    void _update_result_counts();
    void on_progress(const QString& stage, std::int64_t cur, std::int64_t total) override;
    void on_stage_counts(const Json& counters) override;
    void on_done(const Json& d) override;
    void on_failed(const QString& msg);
    // Offers the resume and retry a failed search left stored; the walk it kept, if any.
    std::optional<shared::search_session::KeptWalk> _offer_stored_search();
    void _thread_status(const QString& msg);
    // The worker's checkpoint could not be stored (its Korean cause), or is stored again (empty).
    void _record_save_failure(const QString& cause);
    // A running search's status line, with the record warning while one fails.
    void _run_status(const QString& msg);
    void log(const QString& msg) override;
    void status(const QString& msg) override;
    void _refresh_elapsed();

    // ---- detail and CSV
    static QString _detail_for_row(const Json& row);
    void _update_detail_preview();
    void _open_selected_detail();
    void open_detail(int row, int column);
    void _open_statistics_character(const std::shared_ptr<const Json>& row);
    void _open_character(const Json& row);
    void export_csv();
    // Replaces `path` only with a complete file; throws FileError.
    void write_csv(const QString& path) const;

    // ---- what the shared form and session code ask of the page
    QWidget* search_page() override;
    shared::calendar::PopupDatePicker* date() override;
    QComboBox* job() override;
    bool search_running() override;
    std::filesystem::path saved_search_path() override;
    std::filesystem::path app_dir() override { return runtime_dir; }
    QString date_text() override;
    void set_date_text(const QString& text) override;
    Json capture_form(bool raw_date = false) override;
    void apply_form(const Json& state) override;
    void set_last_search_cfg(const Json& cfg) override;
    void set_applied_conditions(const QString& text, const QString& tool_tip) override;
    void set_scope(const Json& cfg) override;
    void set_completion(const Json& state) override;

    // ---- page state
    core::profile_display::ResultRows results;
    core::profile_display::ResultIndexes result_indexes;
    EquipmentSearchThread* search_thread = nullptr;
    // How long `stop` waits for the worker; a test that must see the end raises it.
    int stop_wait_ms = 1500;
    std::optional<double> search_started_at;
    character_finder_module::DetailedCharacterFinderModule* detail_finder = nullptr;
    std::int64_t last_candidate_total = 0;
    std::int64_t last_scan_current = 0;
    std::int64_t last_429 = 0;
    std::filesystem::path runtime_dir; // "app_dir"
    std::unique_ptr<core::equipment_engine::EquipmentCatalog> catalog;
    QTimer* _cache_cleanup_timer = nullptr;
    std::optional<Json> last_search_cfg; // first set by a restore or a search start
    // The records of the running (or last) search that could not be stored, and its last status line.
    shared::record_save_warning::RecordSaveWarning _save_warning;
    QString _last_run_status;

    QStackedWidget* stack = nullptr;
    std::vector<std::pair<QString, QWidget*>> pages; // NAV_KEYS order
    QFrame* footer = nullptr;
    QLabel* status_label = nullptr;
    QLabel* footer_meta = nullptr;
    QTimer* elapsed_timer = nullptr;
    shared::api_wait::Countdown* api_wait = nullptr; // the wait holding the running search's requests

    // ---- conditions page
    saved_searches::SavedSearchBar* saved_search_bar = nullptr;
    DatePicker* date_picker = nullptr; // "date"
    QSpinBox* lv_min = nullptr;
    QSpinBox* lv_max = nullptr;
    QComboBox* job_group = nullptr;
    QComboBox* job_box = nullptr; // "job"
    QComboBox* world_type_combo = nullptr;
    QComboBox* world_combo = nullptr;
    QCheckBox* presets = nullptr;
    QLineEdit* item = nullptr;
    CommaItemCompleter* item_completer = nullptr;
    QComboBox* item_mode = nullptr;
    bool _multi_item_query = false;
    StarforceSpinBox* star = nullptr;
    QLabel* item_count_label = nullptr;
    QComboBox* pot_grade = nullptr;
    QComboBox* pot_order = nullptr;
    std::vector<OptionRow*> pot_rows;
    QComboBox* add_grade = nullptr;
    QComboBox* add_order = nullptr;
    std::vector<OptionRow*> add_rows;
    QComboBox* flame_presence = nullptr;
    std::vector<FlameRow*> flame_rows;
    QPushButton* result_btn = nullptr;
    QLabel* action_state = nullptr;
    QPushButton* search_btn = nullptr;

    // ---- results page
    MetricBox* metric_results = nullptr;
    MetricBox* metric_candidates = nullptr;
    MetricBox* metric_progress = nullptr;
    MetricBox* metric_429 = nullptr;
    QLabel* applied_conditions = nullptr;
    QTabWidget* result_tabs = nullptr;
    equipment_stats_ui::EquipmentStatsWidget* statistics = nullptr;
    QLabel* count_badge = nullptr;
    QTableWidget* table = nullptr;
    std::unique_ptr<shared::result_batches::TableResultBatcher> result_batcher;
    shared::result_view::ResultViewBar* result_view = nullptr;
    shared::remote_images::RemoteImageLabel* detail_image = nullptr;
    QPlainTextEdit* detail_text = nullptr;

    // ---- log page
    MetricBox* log_metric_scan = nullptr;
    MetricBox* log_metric_match = nullptr;
    MetricBox* log_metric_stage = nullptr;
    MetricBox* log_metric_elapsed = nullptr;
    QPlainTextEdit* log_box = nullptr;
    QLabel* live_state = nullptr;
    QLabel* live_sub = nullptr;
    QProgressBar* live_progress = nullptr;
    QLabel* live_percent = nullptr;
    QPushButton* log_stop_btn = nullptr;

    // ---- settings page
    QComboBox* startup_combo = nullptr;

    // ---- search control
    // The checkpoint question of a fresh start; true when a stored result was reused (nothing to start).
    bool _decide_checkpoint(core::equipment_engine::Checkpoint& cp, const Json& cfg, bool& resume);
    void _reuse_checkpoint(const Json& record, const Json& cfg, std::int64_t total);
    // Declared last so that it goes first: the page's workers must not outlive it running or reach
    // its catalog once it is gone.
    std::shared_ptr<SearchWorkerGuard> _search_guard;
};

} // namespace kelvarn::ui::equipment_module
