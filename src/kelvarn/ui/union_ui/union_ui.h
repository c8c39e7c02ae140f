#pragma once
// The union champion finder tool: its search worker SearchThread, which collects the ranked main
// characters of the main condition and judges each one's union champions on a bounded pool, reporting
// only through its seven signals; and its window MainWindow with the title bar, the condition cards,
// the date picker, the result table and its portraits. Widgets live on the GUI thread. `engine`, `ImageManager` and
// `BASE_DIR` are the names under which the tool's code reaches the union engine, the remote image loader and the asset
// folder.

#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <QDate>
#include <QFrame>
#include <QList>
#include <QMainWindow>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <QTableWidget>
#include <QThread>

#include "kelvarn/base/event.h"
#include "kelvarn/base/json.h"
#include "kelvarn/base/json_metatype.h"
#include "kelvarn/core/union_engine/union_engine.h"
#include "kelvarn/shared/api_wait.h"
#include "kelvarn/shared/calendar/calendar.h"
#include "kelvarn/shared/remote_image_label.h"
#include "kelvarn/shared/remote_images/remote_images.h"
#include "kelvarn/shared/result_view/table_keys.h"
#include "kelvarn/ui/help_view/help_view.h"
#include "kelvarn/ui/search_settings.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QStackedWidget;
class QTimer;

namespace kelvarn::ui::responsive {
class ResponsiveGrid;
class SearchFormScroll;
} // namespace kelvarn::ui::responsive

namespace kelvarn::ui::union_ui {

namespace engine = kelvarn::core::union_engine;
using ImageManager = kelvarn::shared::remote_images::RemoteImages;

// The install's asset folder (ASSET_DIR).
const std::filesystem::path& BASE_DIR();

// The user's Open API key, asked anew at every call; empty when none is set.
std::string _personal_api_key();

// One union champion search. The window builds one per search with its UnionSearchConfig and the
// UnionConditionRequest list (at least two), connects the signals and starts it. A run emits exactly
// one of `completed` (also after a stop) and `failed`.
class SearchThread : public QThread
{
    Q_OBJECT

public:
    // Starts nothing and emits nothing; neither argument is changed afterwards.
    SearchThread(Json config, Json requests, QObject* parent = nullptr);
    // Stops a run still under way and waits for it: a running QThread must never be destroyed.
    ~SearchThread() override;

    const Json& config() const { return config_; }
    const Json& requests() const { return requests_; }
    const EventPtr& stop_event() const { return stop_event_; }

    // The whole search; nothing leaves it.
    void run() override;

public slots:
    // Sets the stop event and returns at once; any thread, any number of times, before, during or
    // after the run.
    void stop();

signals:
    void log(const QString& text);
    void status(const QString& text);
    void candidate_total(int total);
    void result_found(const kelvarn::Json& result);
    void progress(int done, int total, int api_calls);
    void completed(const kelvarn::Json& summary);
    void failed(const QString& text);
    // The wait holding the search's requests now ends at `end_ms` on the monotonic clock (0: it is
    // over); `kind` 0 is the 429 cooldown, 1 the pause after server errors.
    void api_wait(qint64 end_ms, kelvarn::core::equipment_engine::WaitKind kind);
    // The requests a second the pace holds the search to while it climbs back after 429s; 0 once back.
    void api_pace(double per_second);
    // What the client is asking again and how often; empty once nothing is (the client's RetryCallback).
    void api_retry(const QString& status);

private:
    const Json config_;
    const Json requests_;
    const EventPtr stop_event_;
};

class MainWindow;

// The square portrait of a result: a dark rounded placeholder, or the image trimmed and fitted into
// size - 4 on a slightly lighter square. Served by the "icons" loader.
class CharacterImageLabel : public kelvarn::shared::remote_images::RemoteImageLabel
{
    Q_OBJECT

public:
    explicit CharacterImageLabel(int size = 48);

    using RemoteImageLabel::set_remote;
    void show_placeholder() override;
    void apply_pixmap(const QPixmap& pix) override;
    void apply_pixmap(const QPixmap& pix, const QVariant& size) override;
    void show_error() override;
    // A size of 0 or none keeps the current one.
    void set_remote(const QString& url, std::optional<int> size);

    int size_px() const { return _size; }
    // max(6, size / 6)
    static int radius_for(int size);
};

// The result list: one row per accepted main character with its representative, up to five further
// union characters and the arrival time. Keeps the records it was given, in row order.
class ResultTable : public shared::result_view::KeyboardTable
{
    Q_OBJECT

public:
    explicit ResultTable(QWidget* parent = nullptr);

    // One result to show and its rank (0 or none: the row number counted from 1).
    using RankedResult = std::pair<Json, std::optional<int>>;

    // Appends `r` as the last row; a rank of 0 or none shows the row number counted from 1. While a
    // fill is pending the row comes after the fill's rows.
    void add_result(const Json& r, std::optional<int> rank = std::nullopt);
    // Drops the rows and any fill still pending.
    void clear_results();
    // Clears the table and appends `rows` in order, a slice of rows per event-loop turn (the first at
    // once: eight rows into an empty table, else as many as the rows written lately say fit a few
    // milliseconds, at least one), so that a large refill never holds the window for long; ends
    // exactly as clear_results and add_result for each row would. `results` holds every row's record
    // from the start; rows of the previous fill not yet written over show until their slice comes
    // and are not activated.
    void fill_results(std::vector<RankedResult> rows);
    // Rows of the current fill not yet in the table.
    std::size_t pending_rows() const { return _pending_ranks.size(); }
    // After a slice, lays out every cell widget but repaints only the rows the slice changed.
    void doItemsLayout() override;

    // Sum of columns 0, 1 and 3 subtracted from the viewport, never under the widest union cell or 150.
    void _fit_union_column();
    void _dbl(int row, int column);
    // The matched character with the highest level (earliest card on a tie), else the candidate.
    static Json _representative(const Json& r);
    QWidget* _representative_widget(const Json& rep);
    QWidget* _union_widget(const Json& r, const Json& rep);

    std::vector<Json> results;
    int _union_content_width = 0;

signals:
    void rowActivated(const kelvarn::Json& result);
    // The last slice of a fill is in the table.
    void filled();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // Writes the record results[index] into the empty row `row`.
    void _write_row(int row, std::size_t index, std::optional<int> rank);
    // Puts `widget` into the cell; the widget it replaces goes with the other removed ones.
    void _place_cell_widget(int row, int column, QWidget* widget);
    void _fill_slice();
    void _abandon_fill(const char* why);

    // The ranks of the results a fill has still to show: the last ones of `results`, in order.
    std::deque<std::optional<int>> _pending_ranks;
    QTimer* _slice_timer = nullptr;
    // What the current fill's rows have cost so far, to size its next slice.
    int _fill_rows_done = 0;
    double _fill_ms = 0.0;
    // What a row has cost lately, to size the first slice of the next fill.
    double _row_ms = 0.0;
    // The rows the last slice changed, for the items layout it asked for: first and last, or -1 for
    // every row below the first.
    std::optional<std::pair<int, int>> _slice_rows;
    // The records of the fill a new one replaced, destroyed a few per slice.
    std::vector<Json> _stale_results;
};

// The frameless window's own strip: brand, page navigation, window buttons, dragging.
class TitleBar : public QFrame
{
    Q_OBJECT

public:
    explicit TitleBar(MainWindow& window);

    MainWindow& window;
    std::optional<QPoint> drag_pos;
    std::vector<std::pair<QString, QPushButton*>> nav; // page keys in stack order
    QLabel* icon;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    bool system_move_tried_ = false;
};

// One wanted champion: slot number, level field, job choice and a clear button.
class ConditionCard : public QFrame
{
    Q_OBJECT

public:
    explicit ConditionCard(int index);

    // The typed level when it is plain digits, else 0; 350 stays 350 (the search start refuses it).
    int level_value() const;
    // {"level", "class", "row"} of a complete card: level above 0 and a job chosen.
    std::optional<Json> value() const;
    // The `main` property, re-polished so the look changes at once.
    void set_main(bool on);

    const int index;
    QLineEdit* level;
    QComboBox* job;
    QPushButton* clear_btn;

public slots:
    // Empties both inputs and emits `changed` once, also on an empty card.
    void clear();
    void _changed();

signals:
    void changed();
};

// The newest complete day in Korea time (yesterday from 02:00, else the day before), via the clock seam.
QDate _yesterday_kst_qdate();

// The reference day: the ranking picker with the calendar picture of the asset folder.
class DatePicker : public kelvarn::shared::calendar::RankingDatePicker
{
    Q_OBJECT

public:
    explicit DatePicker(const QString& value = {});
};

// The union finder window. Complete as a frameless top-level window; the program's main window embeds
// it as a page (title bar hidden, Qt::Widget, no minimum size).
class MainWindow : public QMainWindow,
                   public kelvarn::ui::help_view::HelpOwner,
                   public kelvarn::ui::search_settings::SettingsOwner
{
    Q_OBJECT

public:
    // A window of its own; with `page_parent`, a plain page built inside it (the main window's tool
    // stack), so that it is polished once under the sheets it shows with.
    explicit MainWindow(QWidget* page_parent = nullptr);

    static const std::vector<QString>& PAGE_KEYS(); // "home", "history", "logs", "settings", "help"

    void _build();
    void _build_home();
    // A row of title, subtitle (wrapping in its share) and, at the right end, `right_widget`.
    QWidget* _page_header(const QString& title, const QString& subtitle, QWidget* right_widget);
    QWidget* _page_header(const QString& title, const QString& subtitle) override;
    void _build_history();
    void _build_logs();
    void _build_settings();
    void _build_help();
    void _style();
    void toggle_maximize();
    // std::out_of_range for a key that is not one of PAGE_KEYS.
    void show_page(const QString& key) override;
    // The user's Open API key, read anew; empty when none.
    QString api_key() const;
    void _sync_world_options(const QString& world_type);
    void clear_conditions();
    // Refused while a search runs; otherwise the form, the results and the table back to their start.
    void reset_all();
    void refresh_main_marker();
    // The complete cards in card order, each with the chosen world ("" for all worlds).
    Json collect_requests() const;
    void log(const QString& msg);
    void status(const QString& msg);

    // The search control's handlers, wired by the conditions page.
    void start_search();
    void rebuild_tables();
    void export_csv();
    void open_detail(const Json& r);

    // The UnionSearchConfig of the form, read when a search starts.
    Json config() const;
    void on_progress(int done, int total, int calls);
    void on_failed(const QString& msg);
    // Releases the worker that sent `finished`; without a sender nothing changes.
    void _release_search();
    void on_result(const Json& r);
    void on_done(const Json& d, const Json& req);
    void refresh_history();
    // The table orders: (-score, ranking) and (-level, ranking); an unranked candidate sorts last.
    static std::pair<std::int64_t, std::int64_t> match_order(const Json& r);
    static std::pair<std::int64_t, std::int64_t> level_order(const Json& r);
    static std::int64_t ranking_key(const Json& r);

    // Makes the worker of a search; tests put a scripted worker here. Empty: a SearchThread.
    std::function<SearchThread*(const Json& config, const Json& requests, QObject* parent)> make_search_thread;

    // The page of `key`, or nullptr.
    QWidget* page_widget(const QString& key) const override;
    QWidget* settings_page() override { return page_widget(QStringLiteral("settings")); }

    Json results = Json::array();
    Json history = Json::array();
    shared::api_wait::Countdown* api_wait = nullptr; // the wait holding the running search's requests
    QString _run_status;                             // the status a running wait's countdown covers
    QPointer<SearchThread> search_thread;

    TitleBar* titlebar = nullptr;
    QStackedWidget* stack = nullptr;
    std::vector<std::pair<QString, QWidget*>> pages;
    QFrame* footer = nullptr;
    QLabel* status_dot = nullptr;
    QLabel* status_label = nullptr;
    QLabel* footer_meta = nullptr;

    kelvarn::ui::responsive::SearchFormScroll* search_form_scroll = nullptr;
    QComboBox* world_type_combo = nullptr;
    QComboBox* world_combo = nullptr;
    DatePicker* date_edit = nullptr;
    QLabel* condition_count = nullptr;
    QList<ConditionCard*> condition_cards;
    kelvarn::ui::responsive::ResponsiveGrid* _condition_grid = nullptr;
    QPushButton* search_btn = nullptr;
    QLabel* count_badge = nullptr;
    QComboBox* sort_combo = nullptr;
    ResultTable* home_table = nullptr;

    QTableWidget* history_table = nullptr;
    QPlainTextEdit* log_box = nullptr;
    QSpinBox* worker_spin = nullptr;
    QSpinBox* page_spin = nullptr;
    QCheckBox* perfect_check = nullptr;

private:
    void _start_search();
    SearchThread* create_search_thread(const Json& config, const Json& requests);

protected:
    // Stops a running search and waits up to 1500 ms; a worker still running then is handed to the
    // application object, which deletes it when it ends.
    void closeEvent(QCloseEvent* event) override;
};

// The results CSV: UTF-8 with a byte-order mark, CR LF records, fields quoted only where needed,
// results in arrival order.
std::string union_results_csv(const Json& results);

// The window's own sheet, followed on the window by RESULT_PANEL_QSS.
extern const char* const UNION_QSS;

} // namespace kelvarn::ui::union_ui
