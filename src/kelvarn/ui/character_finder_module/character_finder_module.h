#pragma once
// DetailedCharacterFinderModule: the equipment finder page. Five sub-pages in a stack (search
// conditions, results, progress log, settings, help), the footer with the status line, the name
// catalogs behind the suggestions, the state of the running search and the page's two timers.
// GUI thread only; the search worker and the HEXA loader report through queued signals.
//
// Members that hold a control keep the snake-case names under which the saved condition sets store
// them (the registry `form_members`). Where a base interface already owns a name as a method (`date`,
// `job`, `hexa_catalog`, `hexa_level_spins`), the member carries a longer one.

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

#include <QMap>
#include <QString>
#include <QStringList>
#include <QWidget>

#include "kelvarn/base/json.h"
#include "kelvarn/base/json_metatype.h"
#include "kelvarn/core/profile_display/profile_display.h"
#include "kelvarn/shared/api_wait.h"
#include "kelvarn/shared/record_save_warning.h"
#include "kelvarn/shared/search_session.h"
#include "kelvarn/ui/help_view/help_view.h"
#include "kelvarn/ui/ranking_settings.h"
#include "kelvarn/ui/saved_searches/saved_searches.h"
#include "kelvarn/ui/search_settings.h"

class QCheckBox;
class QComboBox;
class QCompleter;
class QFrame;
class QGridLayout;
class QLabel;
class QLayout;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QStackedWidget;
class QStringListModel;
class QTableWidget;
class QTimer;
class QToolButton;
class QVBoxLayout;

namespace kelvarn::core::equipment_engine {
class EquipmentCatalog;
class LearnedNamesSaver;
}
namespace kelvarn::core::hexa_catalog {
class HexaCoreCatalog;
}
namespace kelvarn::core::soul_catalog {
class SoulCatalog;
}
namespace kelvarn::shared::result_view {
class ResultViewBar;
}
namespace kelvarn::ui::equipment_module {
class DatePicker;
class MetricBox;
class FlameRow;
class OptionRow;
} // namespace kelvarn::ui::equipment_module
namespace kelvarn::ui::responsive {
class ResponsiveGrid;
}
// ---- results page
class QTabWidget;
namespace kelvarn::shared::result_batches {
class TableResultBatcher;
}
namespace kelvarn::ui::equipment_stats_ui {
class EquipmentStatsWidget;
}

namespace kelvarn::ui::character_finder_module {

class DetailedSearchThread;
class HexaCatalogLoadThread;
struct BoundEvaluation;
struct EvaluateBinding;
// The evaluation a search worker binds (see DetailedSearchThread::set_evaluate_factory).
using EvaluateFactory = std::function<BoundEvaluation(const EvaluateBinding&)>;

// The page keys by stack index, and their captions.
extern const std::array<QString, 5> NAV_KEYS;
extern const std::array<QString, 5> NAV_LABELS;

// The page's own rules between EQUIP_QSS and RESULT_PANEL_QSS: the HEXA grid and the collapsible
// blocks. Begins and ends with a line break.
extern const char* const FINDER_QSS;

// The status line of a page nobody has searched on yet.
inline constexpr const char* READY_STATUS = "검색을 시작할 수 있습니다.";
// How long item names learned from results wait for more before the learned list is written.
inline constexpr int CATALOG_SAVE_MS = 1000;

class DetailedCharacterFinderModule : public QWidget,
                                      public help_view::HelpOwner,
                                      public search_settings::SettingsOwner,
                                      public saved_searches::FormOwner,
                                      public ranking_settings::RankingLimits,
                                      public shared::search_session::SessionOwner
{
    Q_OBJECT

public:
    // Reads the five catalog files, builds the sub-pages, shows "search" and restores the last
    // search. Nothing leaves it for bad files or a bad stored search.
    explicit DetailedCharacterFinderModule(QWidget* parent = nullptr, bool embedded = false);
    ~DetailedCharacterFinderModule() override;

    // Shows the sub-page of one of NAV_KEYS; another key changes nothing.
    void show_page(const QString& key) override;
    // The stack's current index, 0 to 4 in NAV_KEYS order.
    int page_index() const;

    // ---- building blocks
    QFrame* _page_header(const QString& title, const QString& subtitle, QWidget* right_widget);
    QWidget* _page_header(const QString& title, const QString& subtitle) override;
    // A panel with badge (when `no` is given, 0 included), title and hint over a body.
    std::pair<QFrame*, QVBoxLayout*> _card(std::optional<int> no, const QString& title, const QString& hint);
    std::pair<QFrame*, QVBoxLayout*> _subgroup(const QString& title, const QString& hint = QString());
    // A section that opens and closes with its toggle; a left press on its header flips it.
    std::tuple<QFrame*, QVBoxLayout*, QToolButton*> _collapsible(const QString& title, const QString& hint = QString(),
                                                                 bool expanded = false,
                                                                 std::optional<int> no = std::nullopt);

    // ---- conditions page
    void _build_search();
    void sync_jobs(const QString& group);
    void sync_worlds(const QString& typ);
    QCompleter* _soul_completer(QLineEdit* edit, const QString& key);
    void _refresh_soul_suggestions();
    void _show_combat_evidence();

    // ---- results, log, settings and help pages
    // The results page's widgets. The first page shown is the search form, so the results page is built
    // at its first need: a switch to it, a search start, a restore that brings rows back. A restore of
    // the conditions alone only leaves what it would show (with_results).
    struct ResultsPage
    {
        // what the last-search restore reaches
        QTableWidget* table = nullptr;
        QLabel* applied_conditions = nullptr;
        shared::result_view::ResultViewBar* result_view = nullptr;
        // the rest of it
        QLabel* result_count_badge = nullptr;
        QFrame* result_info = nullptr;
        QToolButton* result_info_button = nullptr;
        equipment_module::MetricBox* metric_result = nullptr;
        equipment_module::MetricBox* metric_candidate = nullptr;
        equipment_module::MetricBox* metric_progress = nullptr;
        equipment_module::MetricBox* metric_issue = nullptr;
        equipment_module::MetricBox* metric_429 = nullptr;
        QLabel* result_combat_warning = nullptr;
        QLabel* stage_summary = nullptr;
        shared::result_batches::TableResultBatcher* result_batcher = nullptr;
        QTabWidget* result_tabs = nullptr;
        QPlainTextEdit* detail = nullptr;
        QToolButton* result_summary_toggle = nullptr;
        equipment_stats_ui::EquipmentStatsWidget* statistics = nullptr;
    };
    // The results page, built by the first call: everything that reaches its widgets comes through here.
    ResultsPage& ensure_results();
    bool results_built() const { return _results_built; }
    // Runs `step` on the results page now when it is built, else right after it is built, in call order.
    void with_results(std::function<void(ResultsPage&)> step);
    void _build_logs();
    void _build_settings();
    void _build_help();

    // ---- HEXA core picker
    void _clear_layout_widgets(QLayout* layout);
    void _render_hexa_groups(const Json& groups) override;
    void _on_hexa_job_changed(const QString& job);
    void _request_hexa_catalog(const QString& job, bool force = false);
    // `missing`: which ranking the loader could not read, said after the count.
    void _on_hexa_catalog_loaded(const QString& job, const Json& groups, const QString& missing = QString());
    void _on_hexa_catalog_failed(const QString& job, const QString& message);
    // Acts on the loader whose thread ended (none: the held one); another loader than the held one is
    // only deleted.
    void _on_hexa_catalog_finished(HexaCatalogLoadThread* ended = nullptr);
    // The HEXA level conditions of the form, a list.
    Json _hexa_conditions();
    // A loader still running when the page goes away belongs to the application object from then on.
    void _release_hexa_loader();

    // ---- form reading and search control
    // The preset check box's tool tip, set when the page is built and again by the reset.
    static constexpr const char* INCLUDE_PRESETS_TIP =
        "현재 장비에서 조건에 맞는 장비를 먼저 찾습니다. 없으면 프리셋 1 → 2 → 3 순서로 확인하며 캐릭터당 한 행만 "
        "표시합니다. 검색 전투력은 기본적으로 API 값이며, 프리셋 전투력 유추를 별도로 체크한 경우에만 일치한 장비 "
        "프리셋을 계산합니다.";
    Json _condition_rows(const std::vector<equipment_module::OptionRow*>& rows, QComboBox* grade);
    std::optional<std::int64_t> _parse_optional_int(QLineEdit* edit, const QString& label);
    bool _equipment_filter_active();
    // The search configuration of the form; throws InputError with a Korean message.
    Json config() override;
    void reset_all() override;
    void retry_failed();
    void resume_last_search();
    void show_applied_config(const Json& cfg) override;
    void start_search(bool retry_failed = false, bool resume_previous = false);
    void _release_search();
    void _expand_applied_sections() override;
    void stop();
    // Test seam: every worker started from now on binds this evaluation (empty: the real one).
    void set_evaluate_factory(EvaluateFactory factory);

    // ---- result intake, progress and the end of a search
    void on_result(const Json& row) override;
    static std::vector<Json> _result_values(const Json& row);
    void _update_result_counts();
    // Opens the stored row itself, not a copy.
    void _open_statistics_character(const std::shared_ptr<const Json>& row);
    void _open_profile();
    void on_progress(std::int64_t cur, std::int64_t total) override;
    void on_stage_counts(const Json& d) override;
    // Hours (no upper limit), minutes and seconds, "HH:MM:SS"; "계산 중" for no value.
    static QString _format_duration(std::optional<double> seconds);
    void _refresh_elapsed();
    // The estimate with the running API wait added; none while the rate is not known yet.
    std::optional<double> _eta_with_wait() const;
    // The estimate as shown: with no rate known yet a running wait is its least ("00:09:38 이상").
    QString _eta_text() const;
    // The status and estimates while a wait runs ("" once it is over: the worker's status returns).
    void _show_api_wait(const QString& text);
    // A search ended, however: the elapsed time stays, the remaining time goes from both read-outs.
    void _end_timing();
    // The log's last word on a search whose record could not be stored.
    void _log_unsaved();
    // Offers the resume and retry a failed search left stored; the walk it kept, if any.
    std::optional<shared::search_session::KeptWalk> _offer_stored_search(ResultsPage& r);
    void on_done(const Json& d) override;
    // What the end of a search shows, once its last rows are in the table.
    void _finish_done(const Json& d);
    void on_failed(const QString& msg);
    void _thread_status(const QString& msg);
    // The worker's checkpoint could not be stored (its Korean cause), or is stored again (empty).
    void _record_save_failure(const QString& cause);
    // The last-search record of a new search; a write that fails is kept for the warning and retried.
    void _save_session(const Json& cfg);
    // Appends one plain line to the log page (at most 3000 kept); while a search runs, its lines go in
    // together on the next event-loop turn, or before the next line logged when none runs.
    void log(const QString& msg) override;
    void _flush_log();
    // Replaces the status line.
    void status(const QString& msg) override;
    void _update_detail();
    void export_csv();

    // ---- what the shared pieces ask of the page
    QWidget* page_widget(const QString& key) const override;
    QWidget* settings_page() override;
    QWidget* search_page() override;
    shared::calendar::PopupDatePicker* date() override;
    QComboBox* job() override;
    bool search_running() override;
    const saved_searches::HexaLevelSpins* hexa_level_spins() override { return &hexa_spins; }
    core::hexa_catalog::HexaCoreCatalog* hexa_catalog() override { return hexa_core_catalog.get(); }
    // The file of the saved condition sets, beside which the last search is kept.
    std::filesystem::path saved_search_path() override;
    Json capture_form(bool raw_date = false) override;
    void apply_form(const Json& state) override;

    // ---- what the last-search restore asks of the page (mode "detailed"; `app_dir` is the data member)
    QString date_text() override;
    void set_date_text(const QString& text) override;
    bool has_expand_applied_sections() override { return true; }
    void set_last_search_cfg(const Json& cfg) override;
    void set_applied_conditions(const QString& text, const QString& tool_tip) override;
    void set_table_column_hidden(int column, bool hidden) override;
    void set_completion(const Json& state) override;

    // ---- page state
    bool embedded;
    std::filesystem::path app_dir;
    std::unique_ptr<core::equipment_engine::EquipmentCatalog> catalog;
    // Writes the names the results teach `catalog` away from this thread, at most once per
    // CATALOG_SAVE_MS; declared after it, so it goes first and saves the last names on its way out.
    std::unique_ptr<core::equipment_engine::LearnedNamesSaver> catalog_saver;
    QTimer* catalog_save_timer = nullptr; // started by a name learned while it is not running
    std::unique_ptr<core::soul_catalog::SoulCatalog> soul_catalog;
    QMap<QString, QStringListModel*> soul_models;
    QTimer* soul_catalog_timer = nullptr;
    DetailedSearchThread* search_thread = nullptr;
    std::optional<double> search_started_at;
    std::optional<qint64> _progress_start_count;
    std::optional<double> _eta_seconds;
    // (seconds of the search outside API waits, candidates done), about one a second: the estimate
    // takes the rate of the last minute, the pace the search has now, not an average over a pace it had.
    std::vector<std::pair<double, qint64>> _progress_samples;
    qint64 _progress_current = 0;
    qint64 _progress_total = 0;
    Json stage_state = Json::object();
    EvaluateFactory _evaluate_factory;
    core::profile_display::ResultRows results;
    core::profile_display::ResultIndexes result_indexes;
    std::unique_ptr<core::hexa_catalog::HexaCoreCatalog> hexa_core_catalog;
    HexaCatalogLoadThread* hexa_loader = nullptr;
    std::optional<std::pair<QString, bool>> _hexa_pending; // (job, force)
    saved_searches::HexaLevelSpins hexa_spins;
    // The HEXA grid of the last drawing, in display order: each type's box and its rows (icon, name,
    // level), reserved rows included.
    struct HexaSlotRow
    {
        QLabel* icon;
        QLabel* name;
        QSpinBox* level;
    };
    std::vector<std::pair<QString, QFrame*>> hexa_group_boxes;
    std::vector<std::pair<QString, std::vector<HexaSlotRow>>> hexa_slot_rows;
    responsive::ResponsiveGrid* _hexa_grid = nullptr;
    std::optional<Json> last_search_cfg; // first set by a restore or a search start
    // The records of the running (or last) search that could not be stored, and the worker's last status.
    shared::record_save_warning::RecordSaveWarning _save_warning;
    QString _run_status;

    QStackedWidget* stack = nullptr;
    std::vector<std::pair<QString, QWidget*>> pages; // NAV_KEYS order
    QFrame* footer = nullptr;
    QLabel* status_label = nullptr;
    QTimer* elapsed_timer = nullptr;
    shared::api_wait::Countdown* api_wait = nullptr; // the wait holding the running search's requests

    // ---- conditions page
    saved_searches::SavedSearchBar* saved_search_bar = nullptr;
    equipment_module::DatePicker* date_picker = nullptr; // "date"
    QSpinBox* lv_min = nullptr;
    QSpinBox* lv_max = nullptr;
    QComboBox* job_group = nullptr;
    QComboBox* job_box = nullptr; // "job"
    QComboBox* world_type = nullptr;
    QComboBox* world = nullptr;
    QLineEdit* item_name = nullptr;
    QStringListModel* item_model = nullptr;
    QComboBox* item_name_mode = nullptr;
    QLineEdit* item_star = nullptr;
    QComboBox* cuttable = nullptr;
    QCheckBox* include_presets = nullptr;
    responsive::ResponsiveGrid* _top_grid = nullptr;
    QWidget* _search_viewport = nullptr;
    QToolButton* hexa_toggle = nullptr;
    QLabel* hexa_status = nullptr;
    // The wait holding the HEXA loader's requests, shown after the loading text while it runs.
    shared::api_wait::Countdown* hexa_wait = nullptr;
    QString _hexa_loading_text; // empty while no loader runs
    QPushButton* hexa_refresh_btn = nullptr;
    QWidget* hexa_groups_host = nullptr;
    QGridLayout* hexa_groups_layout = nullptr;
    QPushButton* search_btn = nullptr;

    // ---- conditions page: detail options (section 3), character stats and profile (5), union and HEXA resources (6)
    // Builders run by _build_search in column order; each adds its section to `flow`, except the last,
    // whose box the caller places.
    void _build_detail_options(QWidget* viewport, QVBoxLayout* flow);
    void _build_spec_section(QVBoxLayout* flow);
    QFrame* _build_state_section();
    // What each soul model was last given, so that a refresh without news converts no text.
    QMap<QString, std::vector<std::string>> _soul_model_texts;
    QComboBox* pot_grade = nullptr;
    QComboBox* pot_order = nullptr;
    std::vector<equipment_module::OptionRow*> pot_rows;
    QComboBox* add_grade = nullptr;
    QComboBox* add_order = nullptr;
    std::vector<equipment_module::OptionRow*> add_rows;
    // Keyed entries in their build order, which is also their order in saved condition sets.
    std::vector<std::pair<QString, QLineEdit*>> extra_edits;
    QComboBox* soul_active = nullptr;
    QToolButton* soul_potential_toggle = nullptr;
    QComboBox* soul_potential_grade = nullptr;
    QComboBox* soul_potential_order = nullptr;
    std::vector<QLineEdit*> soul_potential_edits;
    std::vector<std::pair<QString, QLineEdit*>> scroll_option_edits;
    QToolButton* scroll_work_toggle = nullptr;
    QComboBox* flame_presence = nullptr;
    std::vector<equipment_module::FlameRow*> flame_rows;
    QToolButton* equipment_options_toggle = nullptr;
    responsive::ResponsiveGrid* _options_grid = nullptr;
    responsive::ResponsiveGrid* _flame_grid = nullptr;
    QToolButton* profile_toggle = nullptr;
    QLineEdit* combat_min = nullptr;
    QLineEdit* combat_max = nullptr;
    QCheckBox* infer_preset_combat = nullptr;
    QPushButton* combat_evidence_button = nullptr;
    QLabel* combat_warning = nullptr;
    QLineEdit* total_star_min = nullptr;
    QLineEdit* total_star_max = nullptr;
    QLineEdit* total_star = nullptr; // the same entry as total_star_min, saved under both names
    QLineEdit* arcane_min = nullptr;
    QLineEdit* arcane_max = nullptr;
    QLineEdit* authentic_min = nullptr;
    QLineEdit* authentic_max = nullptr;
    QLineEdit* guild = nullptr;
    QLineEdit* create_year = nullptr;
    QToolButton* state_toggle = nullptr;
    QLineEdit* union_level_min = nullptr;
    QLineEdit* union_level_max = nullptr;
    QLineEdit* artifact_level_min = nullptr;
    QLineEdit* artifact_level_max = nullptr;
    QComboBox* liberation = nullptr;
    QCheckBox* hexa_include_stat = nullptr;
    QLineEdit* hexa_resource_min = nullptr;
    QLineEdit* hexa_resource_max = nullptr;
    QLineEdit* hexa_fragment_min = nullptr;
    QLineEdit* hexa_fragment_max = nullptr;

    // ---- log and settings pages
    equipment_module::MetricBox* live = nullptr;
    QProgressBar* progress = nullptr;
    QPlainTextEdit* log_box = nullptr;
    QStringList _log_lines; // logged while a search runs, not yet in log_box
    QTimer* _log_timer = nullptr;
    QComboBox* startup = nullptr; // the shared panel's start-up screen box

private:
    void _build_results(ResultsPage& r);
    QWidget* page(const QString& key) const;
    // Plain pointers, as the widget members they stand for: the child widgets outlive them in teardown.
    ResultsPage _results_page;
    bool _results_built = false;
    std::vector<std::function<void(ResultsPage&)>> _results_steps; // for the page not yet built
    // The end of a start that failed before its worker ran.
    void _start_failed(DetailedSearchThread* worker, const QString& text);
};

} // namespace kelvarn::ui::character_finder_module
