#pragma once
// The outfit finder tool page and its worker.
//
// CoordiSearchThread runs one outfit search away from the GUI thread: the ranking candidates of the
// ranking day, narrowed to the chosen world and job group, then the outfit scan over them. It reports
// only through its five signals and ends every run with exactly one of `completed` and `failed`; the
// page acts on it only through `stop`.

#include <QFrame>
#include <QString>
#include <QStringList>
#include <QThread>
#include <QWidget>

#include <map>
#include <utility>
#include <vector>

#include "kelvarn/base/event.h"
#include "kelvarn/base/json.h"
#include "kelvarn/base/json_metatype.h"
#include "kelvarn/shared/api_wait.h"
#include "kelvarn/ui/help_view/help_view.h"
#include "kelvarn/ui/ranking_settings.h"
#include "kelvarn/ui/search_settings.h"

class QComboBox;
class QGridLayout;
class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QScrollArea;
class QSpinBox;
class QStackedWidget;
class QTableWidget;
class QVBoxLayout;

namespace kelvarn::shared::calendar {
class RankingDatePicker;
}
namespace kelvarn::ui::coordi_picker {
class CoordiPicker;
}
namespace kelvarn::ui::responsive {
class ResponsiveGrid;
}

namespace kelvarn::ui::coordi_module {

inline constexpr std::string_view STOPPED_TEXT = "검색을 중지했습니다. 확인된 결과는 유지됩니다.";
inline constexpr std::string_view UNKNOWN_ERROR_TEXT = "알 수 없는 오류가 발생했습니다.";

class CoordiSearchThread : public QThread
{
    Q_OBJECT

public:
    // Keeps its own copy of the configuration; starts nothing.
    explicit CoordiSearchThread(const Json& cfg, QObject* parent = nullptr);
    // Stops a run still under way and waits for it: a running QThread must never be destroyed.
    ~CoordiSearchThread() override;

    const Json& cfg() const { return cfg_; }

    // The whole search; nothing leaves it. Public so that tests can drive it on their own thread.
    void run() override;

public slots:
    // Sets the stop event and returns at once; safe from any thread, any number of times.
    void stop();

signals:
    void log(const QString& text);
    void progress(const QString& phase, int done, int total);
    void result_found(const kelvarn::Json& row);
    void completed(const QString& text);
    void failed(const QString& text);
    // The wait holding the search's requests now ends at `end_ms` on the monotonic clock (0: it is
    // over); `kind` 0 is the 429 cooldown, 1 the pause after server errors.
    void api_wait(qint64 end_ms, kelvarn::core::equipment_engine::WaitKind kind);
    // The requests a second the pace holds the search to while it climbs back after 429s; 0 once back.
    void api_pace(double per_second);
    // What the client is asking again and how often; empty once nothing is (the client's RetryCallback).
    void api_retry(const QString& status);

private:
    const Json cfg_;
    const EventPtr stop_event_;
};

// The outfit finder page: the conditions form with the picker, one search worker at a time, the
// results table with its preview panel and detail dialog, the CSV export, the log, settings and help.
class CoordiModule : public QWidget, public help_view::HelpOwner, public search_settings::SettingsOwner
{
    Q_OBJECT

public:
    static const QStringList KEYS;
    static const QStringList HEADERS;

    explicit CoordiModule(QWidget* parent = nullptr);

    static QLabel* _heading(const QString& text);
    QFrame* _page_header(const QString& title, const QString& subtitle, QWidget* right_widget);
    QWidget* _page_header(const QString& title, const QString& subtitle) override;
    std::pair<QFrame*, QVBoxLayout*> _card(int no, const QString& title, const QString& hint = QString());

    void show_page(const QString& key) override;
    int page_index() const;
    QWidget* page_widget(const QString& key) const override;
    QWidget* settings_page() override;

    // Form
    void reset();
    void _restore_conditions();
    void _jobs();
    void _worlds();
    // The search configuration of the form; throws InputError (or the catalog's DataError).
    Json config() const;

    // Search control
    void start();
    void stop();
    void _progress(const QString& phase, int done, int total);
    // The search's status; a running API wait's countdown covers it until the wait is over.
    void _run_status(const QString& text);
    void _search_ended(const QString& text); // the wait is over too: the ending's text stands
    void _failed(const QString& message);
    void _finished();

    // Results
    void add_result(const kelvarn::Json& row);
    void _clear_preview();
    void preview();
    void _items(QVBoxLayout* layout, const QString& title, const Json& items);
    void detail();
    // Throws FileError; the target is replaced only by a complete file.
    void write_csv(const QString& path) const;
    void export_csv();

    std::vector<Json> rows;
    CoordiSearchThread* worker = nullptr;
    QStackedWidget* stack;
    std::map<QString, QWidget*> pages;

    ranking_settings::RankingLimits limits;
    QPushButton* reset_button;
    QSpinBox* max_pages;
    QScrollArea* scroll;
    shared::calendar::RankingDatePicker* date;
    QSpinBox* lv_min;
    QSpinBox* lv_max;
    QComboBox* group;
    QComboBox* job;
    QComboBox* world_type;
    QComboBox* server;
    coordi_picker::CoordiPicker* picker;
    QPlainTextEdit* query;
    QComboBox* match_mode;
    std::pair<QWidget*, QWidget*> search_columns;
    QGridLayout* column_grid;
    responsive::ResponsiveGrid* grid_reflow;
    QPushButton* search_button;

    QLabel* count_label;
    QPushButton* export_button;
    QTableWidget* table;
    QScrollArea* preview_scroll;
    QWidget* preview_host;
    QVBoxLayout* preview_layout;

    QPlainTextEdit* log_box;
    QFrame* footer;
    QLabel* status_label;
    shared::api_wait::Countdown* api_wait = nullptr; // the wait holding the running search's requests
    QString _last_run_status;
    QProgressBar* progress_bar;
    QPushButton* stop_button;

signals:
    void pageChanged(int idx);

private:
    void _build_search();
    void _build_results();
    void _build_footer(QVBoxLayout* main_layout);

    bool _focus_start_when_done = false; // 검색 중지 held the focus when it was pressed
};

} // namespace kelvarn::ui::coordi_module
