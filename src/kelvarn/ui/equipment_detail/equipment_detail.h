#pragma once
// Module kelvarn.ui.equipment_detail: the background workers of the equipment detail dialog and
// their base. Each worker fetches one character's data through its own Open API client, reports
// through queued signals that carry only Json and QString, and can be stopped at any time.
//
// The dialog creates a worker on the GUI thread, sets force_refresh, known_ocid and known_basic,
// connects the signals and starts it. A run emits at most one of ready and failed, and nothing once
// it has been stopped.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <QDialog>
#include <QFrame>
#include <QDate>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QSet>
#include <QSize>
#include <QString>
#include <QThread>

#include "kelvarn/base/event.h"
#include "kelvarn/base/json.h"
#include "kelvarn/base/json_metatype.h"
#include "kelvarn/core/equipment_engine/api_reports.h"
#include "kelvarn/core/combat_power/combat_power.h"
#include "kelvarn/core/equipment_engine/api_client.h"
#include "kelvarn/core/equipment_engine/korea_dates.h"
#include "kelvarn/ui/equipment_detail/partial_batch.h"
#include "kelvarn/ui/equipment_profile/equipment_profile.h"

class QCheckBox;
class QComboBox;
class QGridLayout;
class QKeyEvent;
class QLabel;
class QPushButton;
class QSpinBox;
class QScrollArea;
class QTabWidget;
class QTimer;
class QVBoxLayout;

namespace kelvarn::ui::combat_audit {
class CombatAuditDialog;
}
namespace kelvarn::shared::remote_images {
class RemoteImageLabel;
}
namespace kelvarn::shared::calendar {
class PopupDatePicker;
}

namespace kelvarn::ui::equipment_detail {

// The endpoint keys of a combat audit, android equipment last.
inline const core::combat_power::Names& COMBAT_ENDPOINTS = core::combat_power::LIVE_ENDPOINTS;

// The newest Korea-time day whose history is complete: yesterday from 02:00 on, else the day before.
core::equipment_engine::Day _calendar_yesterday_kst();

// The base of the detail workers; never started by itself.
class DetailApiThread : public QThread
{
    Q_OBJECT

public:
    DetailApiThread(std::string nickname, std::filesystem::path app_dir, QObject* parent = nullptr);
    // A running QThread must never be destroyed: stops the run and waits for it.
    ~DetailApiThread() override;

    // Builds the run's client: the user's key, the speed profile's request interval as starting and
    // smallest interval, app_dir / "api_cache", log lines dropped, retry waits shown on status.
    // Throws InputError when no key is configured.
    std::shared_ptr<core::equipment_engine::AdaptiveApiClient> _client();

    // (ocid, basic) of the character: known_ocid and known_basic where given, else "id" and
    // "character/basic" through `client`. Emits the two lookup texts; lets every error pass.
    std::pair<std::string, Json> _identity(core::equipment_engine::AdaptiveApiClient& client);

    // The text a retry wait shows on status: "API 제한 대기 N초..." while the request limit holds the
    // run, "요청 재시도 대기 N초..." before a failed request is sent again, "API 재시도 중..." for 0.
    static QString cooldown_text(int seconds);
    static QString retry_text(int seconds);
    // Whether `text` is one of those countdowns, which a running wait or retry status stands in front of.
    static bool is_countdown_text(const QString& text);

    // Test seam: runs on the worker thread right before a result would be emitted. Set before start.
    void set_before_emit(std::function<void()> hook) { before_emit_ = std::move(hook); }

    const std::string nickname; // as given: neither trimmed nor checked
    const std::filesystem::path app_dir;
    const EventPtr stop_event;
    // Set before start and only read afterwards.
    bool force_refresh = false;
    std::string known_ocid;
    Json known_basic; // null = none
    // Set by _identity before it throws when the name lookup says no character has the name; the
    // dialog reads it on failed.
    std::atomic<bool> name_unknown{false};

public slots:
    // Sets the stop event and nothing else; any thread, any number of times, before or after the run.
    void stop();

signals:
    void status(const QString& text);
    void failed(const QString& text);
    // A wait that holds the run's requests began or moved (its end in milliseconds on the monotonic
    // clock, and its kind), or is over (0); the pace that holds them after 429s (0: its own); what is
    // asked again after a failed answer (empty: nothing).
    void api_wait(qint64 end_ms, kelvarn::core::equipment_engine::WaitKind kind);
    void api_pace(double per_second);
    void api_retry(const QString& status);

protected:
    // Stops the run and waits for it; each worker's destructor calls it first, so no run outlives
    // the part of the object it uses.
    void finish();
    void emit_status(const std::string& text);
    void run_before_emit();
    bool stopped() const { return stop_event->is_set(); }

private:
    std::function<void()> before_emit_;
    // Whether the client's latest wait report is a request-limit wait: its sleeps are that wait's, any
    // other sleep is a failed request's pause before it is sent again.
    std::atomic<bool> rate_limited_{false};
};

// The first worker of the dialog: the character's id and current basic data.
class DetailIdentityThread : public DetailApiThread
{
    Q_OBJECT

public:
    using DetailApiThread::DetailApiThread;
    ~DetailIdentityThread() override { finish(); }
    void run() override;

signals:
    // {"ocid": text, "basic": map}
    void ready(const kelvarn::Json& payload);
};

// The three current payloads of the profile tab, fetched together; a failed one is recorded as
// missing and never fails the run.
class DetailProfileThread : public DetailApiThread
{
    Q_OBJECT

public:
    // The endpoints by payload key, in request order.
    static const std::pair<std::string_view, std::string_view> ENDPOINTS[3];

    DetailProfileThread(std::string nickname, std::filesystem::path app_dir, std::string ocid,
                        QObject* parent = nullptr, bool force_refresh = false);
    ~DetailProfileThread() override { finish(); }
    void run() override;

signals:
    // {"missing": [keys in completion order], then "equipment", "stat", "union" in completion order}
    void ready(const kelvarn::Json& payload);
};

// A fresh recomputation of the displayed combat power with its rechecks and supplementary reports.
// Every request skips the response caches.
class DetailCombatAuditThread : public DetailApiThread
{
    Q_OBJECT

public:
    DetailCombatAuditThread(std::string nickname, std::filesystem::path app_dir, std::string ocid,
                            QObject* parent = nullptr);
    ~DetailCombatAuditThread() override { finish(); }
    void run() override;

signals:
    // The combat audit report with the worker's rechecks, estimate and preset and ammunition reports.
    void ready(const kelvarn::Json& report);
};

// The level and change timeline of one character: the first day of each of its most recent levels
// (on 3 "timeline-levels" threads) and its daily nickname, guild, world and gender changes (on 4
// "timeline-days" threads), both over one per-day record store, streamed as partial payloads at
// most every 0.12 s. Settings are read when the run reaches them; set them before start.
class DetailTimelineThread : public DetailApiThread
{
    Q_OBJECT

public:
    DetailTimelineThread(std::string nickname, std::filesystem::path app_dir, std::int64_t target_count = 10,
                         QObject* parent = nullptr);
    ~DetailTimelineThread() override { finish(); }
    void run() override;

    // At least 1: the levels searched, counting down from the current one.
    std::int64_t target_count;
    // Days of the day scan before the newest complete day; none starts it at the first history day.
    std::optional<std::int64_t> field_days = 90;
    // The kinds of change the day scan looks for; empty means no day scan.
    std::set<std::string> fields{"nickname", "guild", "world", "gender"};
    bool include_levels = true;
    QString kind; // the dialog's own tag; the worker never reads it

signals:
    // {"ocid", "basic", "events", "level_count", "calls", "missing", "errors"}
    void ready(const kelvarn::Json& payload);
    void partial(const kelvarn::Json& payload);
};

// The outfit history of one character: the current look, then each change of look found from
// end_date back to start_date (batches of 8 days on 4 "outfit-days" threads), with every look's
// cash items read beside the scan (3 "outfit-items" threads). Stops after target_count changes.
class DetailOutfitThread : public DetailApiThread
{
    Q_OBJECT

public:
    DetailOutfitThread(std::string nickname, std::filesystem::path app_dir, core::equipment_engine::Day start_date,
                       core::equipment_engine::Day end_date, std::int64_t target_count, QObject* parent = nullptr);
    ~DetailOutfitThread() override { finish(); }
    void run() override;

    // The period as given, neither ordered nor bounded; end_date is scanned first.
    const core::equipment_engine::Day start_date;
    const core::equipment_engine::Day end_date;
    // At least 1: the changes of look wanted.
    const std::int64_t target_count;
    // The dialog's own tag; the worker never reads it.
    QString kind;

signals:
    // {"ocid", "basic", "rows", "checked", "total", "missing", "errors", "cash_missing", "calls"}
    void ready(const kelvarn::Json& payload);
    void partial(const kelvarn::Json& payload);
};

// ---------------------------------------------------------------- detail dialog

class EquipmentDetailDialog;
class OutfitImageCard;

// What a timeline load was started with: the level count, the range's days (none: the whole
// history) and the ticked kinds in filter order.
struct TimelineParameters
{
    std::int64_t limit = 10;
    std::optional<std::int64_t> days;
    std::vector<std::string> kinds;
    bool operator==(const TimelineParameters&) const = default;
};

// What an outfit load was started with: the period as read and the changes wanted.
struct OutfitParameters
{
    core::equipment_engine::Day start;
    core::equipment_engine::Day end;
    std::int64_t limit = 10;
    bool operator==(const OutfitParameters&) const = default;
};

// A complete result with the parameters it was loaded with. The payload is shared and never
// changed, so a restored result renders exactly as it did when it was saved.
template <class Parameters> struct HistoryResult
{
    Parameters parameters;
    std::shared_ptr<const Json> payload;
};
using TimelineCache = HistoryResult<TimelineParameters>;
using OutfitCache = HistoryResult<OutfitParameters>;

// One character's complete history results, kept for the rest of the run.
struct HistorySessionEntry
{
    std::optional<TimelineCache> timeline;
    std::optional<OutfitCache> outfit;
};

// The identity of an outfit snapshot: its "date", its "image_url" and whether it is the current look.
std::string outfit_row_key(const Json& row);

// Where the items popup opens: 8 px right of the card, else 8 px left of it when the right side
// would leave the available area, centred on the card's height but never above its top, and kept
// 4 px inside the area. No area: the right position as it is.
QPoint outfit_popup_position(const QRect& card_global, const QSize& popup, const std::optional<QRect>& available);

// A date field of the outfit period with the calendar button picture.
shared::calendar::PopupDatePicker* _make_detail_date_picker(const QDate& value_qdate, const QDate& minimum_qdate,
                                                            const QDate& maximum_qdate);

// One look of the outfit history: date badge, look image and item count. A left double-click hands
// the card and its row to the callback.
class OutfitImageCard : public QFrame
{
    Q_OBJECT

public:
    using Callback = std::function<void(OutfitImageCard*, const Json&)>;

    OutfitImageCard(const Json& row, Callback callback, QWidget* parent = nullptr);
    // Cheap for an unchanged row: the image is asked for only when its address changes.
    void update_row(const Json& row);

    Callback _callback;
    Json outfit_row;
    QLabel* date_badge;
    shared::remote_images::RemoteImageLabel* image;
    QLabel* hint;

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;
};

// The cash items worn in one snapshot, a popup beside its card; closing destroys it.
class OutfitItemsPopup : public QFrame
{
    Q_OBJECT

public:
    explicit OutfitItemsPopup(const Json& row, QWidget* parent = nullptr);
    // Rebuilds the list only when the loading flag or the items changed.
    void update_row(const Json& row);

    const std::string row_key;
    std::optional<std::pair<bool, Json>> _row; // (items_loading, items) last built
    QLabel* title;
    QScrollArea* scroll;
    QVBoxLayout* items_layout;

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

// Window size for an available screen area: at most 1080 x 800, 40 px short of the area, never
// below the 760 x 580 minimum.
QSize detail_dialog_size(const QSize& available);
// The header drops its portrait below this height.
inline constexpr int COMPACT_HEADER_BELOW = 680;
// The tool tip of the history tabs' "조회" button while it can load.
inline constexpr const char* HISTORY_QUERY_TIP = "Open API 기록을 다시 조회합니다. 조회 중에는 중지합니다.";
inline bool compact_header_for(int height)
{
    return height < COMPACT_HEADER_BELOW;
}
// Base address and button name of the outside statistics site; the address is empty when unset or
// refused (https only, http to a loopback host).
std::string stats_site_base();
QString stats_site_name();
// base + "/ko/info?name=" + the nickname's UTF-8 bytes percent-encoded, keeping ASCII letters,
// digits and "_.-~/".
QString stats_site_address(const std::string& base, const std::string& nickname);

class EquipmentDetailDialog;

// The frameless dialog's title bar: name, status line, statistics-site button and close button. A
// left press anywhere but on the buttons moves the window.
class DetailDragBar : public QFrame
{
    Q_OBJECT

public:
    DetailDragBar(EquipmentDetailDialog* dialog, const QString& nickname);

    EquipmentDetailDialog* dialog;
    QLabel* title;
    QLabel* status;
    QPushButton* stats_button;

protected:
    void mousePressEvent(QMouseEvent* event) override;
};

// One character in depth: profile, searched row, timeline and outfit history. Opened modally with
// exec; deletes itself when it closes. GUI thread only.
class EquipmentDetailDialog : public QDialog
{
    Q_OBJECT

public:
    // Complete history results by character, oldest first; shared by every dialog of the process.
    static equipment_profile::InsertionOrderedMap<std::string, HistorySessionEntry> _history_sessions;
    // The session keeps this many characters, the oldest save leaving first.
    static constexpr std::size_t HISTORY_SESSION_LIMIT = 20;
    // Opens a browser address; tests replace it to record the address.
    static std::function<void(const QString&)> open_url;
    // The opener's runtime folder is read from this dynamic property of the parent or an ancestor
    // (a path as QString); without one the dialog uses paths::RUNTIME_DIR().
    static constexpr const char* APP_DIR_PROPERTY = "kelvarnAppDir";

    // `row`: the opener's stored row, kept as given and never changed.
    EquipmentDetailDialog(QWidget* parent, std::shared_ptr<const Json> row);
    EquipmentDetailDialog(QWidget* parent, const Json& row);

    QString _preview_summary() const;
    void _open_stats_site();
    void _track_worker(QThread* worker);
    void _shutdown();
    void reject() override;

    // identity and profile
    void _start_identity();
    void _identity_ready(const Json& data);
    // The identity will not come: the header keeps `error`, and every part that waits on it says
    // so; `name_unknown` (no character has the name) also keeps the history tabs from loading.
    void _identity_failed(const QString& error, bool name_unknown);
    void _clear_identity_failure();
    // The history tabs' "조회" buttons: disabled, with the reason as their tool tip, while the
    // character is known to be missing (a running load keeps its stop).
    void _hold_history_queries();
    // True, with the reason on the tab, when the history tab `prefix` must not load.
    bool _history_blocked(const QString& prefix);
    void _set_header_status(const QString& text);
    void _start_profile(bool force_refresh = false);
    void _profile_ready(const Json& data);
    void _profile_failed(const QString& error);
    void _refresh_profile();
    void _tab_changed(int idx);

    // combat audit
    void _open_combat_audit();
    void _close_combat_audit(combat_audit::CombatAuditDialog* dialog);

    // tabs
    void _build_guide_tab();
    void _build_timeline_tab();
    void _build_outfit_tab();

    // history machinery, shared by the timeline ("timeline") and outfit ("outfit") tabs
    void _connect_history(DetailApiThread* th, const QString& prefix);
    void _history_finished(DetailApiThread* worker, const QString& prefix);
    void _cancel_history();
    void _toggle_history(const QString& prefix);
    // " · 공개 날짜 기록 없음 N일 · 조회 실패 N일 · 캐시 장비 기록 없음 N건", each count only when not 0.
    static QString _missing_status(const Json& data);
    // The row's "_ocid", else its "월드" + ":" + nickname.
    std::string _history_session_key() const;
    void _restore_history_session();
    void _save_history_session();

    // timeline tab
    TimelineParameters _timeline_parameters() const;
    void _start_timeline(bool force = false);
    void _more_timeline();
    void _timeline_status_changed(const QString& text);
    void _timeline_partial(const Json& data);
    void _timeline_ready(const Json& data);
    void _timeline_ready_shared(std::shared_ptr<const Json> data);
    void _timeline_failed(const QString& error);
    void _flush_timeline();
    void _render_timeline();

    // outfit tab
    void _set_outfit_period(int days);
    // The period a load reads: both days within [first history day, newest day], in order, at most
    // 185 days (the start field shows a moved start). Virtual so that tests can make it fail.
    virtual std::pair<core::equipment_engine::Day, core::equipment_engine::Day> _outfit_dates();
    void _start_outfit(bool force = false);
    void _outfit_status_changed(const QString& text);
    void _outfit_partial(const Json& data);
    void _outfit_ready(const Json& data);
    void _outfit_ready_shared(std::shared_ptr<const Json> data);
    void _outfit_failed(const QString& error);
    void _flush_outfits();
    void _render_outfits();
    void _show_outfit_items(OutfitImageCard* card, const Json& row);

    // Test seams: make the history workers in place of the real ones; the dialog still sets,
    // wires and starts them.
    static std::function<DetailTimelineThread*(EquipmentDetailDialog*, std::int64_t target_count)> make_timeline_thread;
    static std::function<DetailOutfitThread*(EquipmentDetailDialog*, core::equipment_engine::Day start,
                                             core::equipment_engine::Day end, std::int64_t target_count)>
        make_outfit_thread;

    const std::shared_ptr<const Json> row_ptr;
    const Json& row;
    std::string nickname;
    std::filesystem::path app_dir;
    Json current_basic = Json::object();
    double _basic_fetched_at = 0.0;
    std::string ocid;
    Json timeline_events = Json::array();
    Json outfit_rows = Json::array();
    QPointer<DetailIdentityThread> identity_thread;
    QPointer<DetailProfileThread> profile_thread;
    bool profile_loaded = false;
    bool _identity_failure_shown = false;
    bool _character_missing = false; // the last identification found no character of the name
    QPointer<combat_audit::CombatAuditDialog> _audit_dialog;
    QPointer<DetailCombatAuditThread> _audit_thread;
    bool _closing = false;
    QSet<QThread*> _workers;
    QPointer<DetailApiThread> history_thread;
    bool timeline_loaded = false;
    bool outfit_loaded = false;
    QPointer<OutfitItemsPopup> _outfit_popup;
    std::map<std::string, QFrame*> _timeline_cards;
    std::map<std::string, OutfitImageCard*> _outfit_cards;
    std::vector<std::string> _outfit_keys;
    int _outfit_columns = 0;
    int _timeline_visible_limit = 150;
    std::optional<TimelineParameters> _timeline_active_parameters;
    std::optional<OutfitParameters> _outfit_active_parameters;
    std::optional<TimelineCache> _timeline_cache;
    std::optional<OutfitCache> _outfit_cache;
    // Each tab's newest partial result and its timer, whose timeout is _flush_timeline / _flush_outfits.
    PartialBatch _timeline_batch;
    PartialBatch _outfit_batch;
    DetailDragBar* top = nullptr;
    QFrame* summary = nullptr;
    shared::remote_images::RemoteImageLabel* portrait = nullptr;
    QVBoxLayout* _summary_text_layout = nullptr;
    QLabel* summary_main = nullptr;
    QLabel* summary_sub = nullptr;
    QTabWidget* tabs = nullptr;
    equipment_profile::EquipmentProfile* profile = nullptr;
    QLabel* guide_notice = nullptr;      // on the searched-row tab, shown when no character has the name
    std::optional<bool> _compact_header; // unset until the first resize

    // created by the timeline tab
    std::vector<std::pair<std::string, QCheckBox*>> t_filters; // in kind order
    QComboBox* timeline_range = nullptr;
    QSpinBox* timeline_limit = nullptr;
    QPushButton* timeline_query = nullptr;
    QLabel* timeline_status = nullptr;
    QScrollArea* timeline_scroll = nullptr;
    QWidget* timeline_host = nullptr;
    QVBoxLayout* timeline_layout = nullptr;
    QPushButton* timeline_more = nullptr;
    QLabel* _timeline_empty = nullptr;
    // created by the outfit tab
    shared::calendar::PopupDatePicker* outfit_start = nullptr;
    shared::calendar::PopupDatePicker* outfit_end = nullptr;
    QSpinBox* outfit_limit = nullptr;
    QPushButton* outfit_query = nullptr;
    QLabel* outfit_status = nullptr;
    QLabel* outfit_inline_hint = nullptr;
    QScrollArea* outfit_scroll = nullptr;
    QWidget* outfit_host = nullptr;
    QGridLayout* outfit_layout = nullptr;
    QLabel* _outfit_empty = nullptr;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
};

// The dialog's own rules, appended to EQUIP_QSS.
extern const char* const DETAIL_DIALOG_QSS;

} // namespace kelvarn::ui::equipment_detail
