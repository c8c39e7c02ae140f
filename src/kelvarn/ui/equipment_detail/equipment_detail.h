#pragma once
// Module kelvarn.ui.equipment_detail: the background workers of the equipment detail dialog and
// their base. Each worker fetches one character's data through its own Open API client, reports
// through queued signals that carry only Json and QString, and can be stopped at any time.
//
// The dialog creates a worker on the GUI thread, sets force_refresh, known_ocid and known_basic,
// connects the signals and starts it. A run emits at most one of ready and failed, and nothing once
// it has been stopped.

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
#include <QPointer>
#include <QSet>
#include <QSize>
#include <QString>
#include <QThread>

#include "kelvarn/base/event.h"
#include "kelvarn/base/json.h"
#include "kelvarn/base/json_metatype.h"
#include "kelvarn/core/combat_power/combat_power.h"
#include "kelvarn/core/equipment_engine/api_client.h"
#include "kelvarn/core/equipment_engine/korea_dates.h"
#include "kelvarn/ui/equipment_profile/equipment_profile.h"

class QLabel;
class QPushButton;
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

    // The text a retry wait shows on status: "API 제한 대기 N초...", or "API 재시도 중..." for 0.
    static QString cooldown_text(int seconds);

    // Test seam: runs on the worker thread right before a result would be emitted. Set before start.
    void set_before_emit(std::function<void()> hook) { before_emit_ = std::move(hook); }

    const std::string nickname; // as given: neither trimmed nor checked
    const std::filesystem::path app_dir;
    const EventPtr stop_event;
    // Set before start and only read afterwards.
    bool force_refresh = false;
    std::string known_ocid;
    Json known_basic; // null = none

public slots:
    // Sets the stop event and nothing else; any thread, any number of times, before or after the run.
    void stop();

signals:
    void status(const QString& text);
    void failed(const QString& text);

protected:
    // Stops the run and waits for it; each worker's destructor calls it first, so no run outlives
    // the part of the object it uses.
    void finish();
    void emit_status(const std::string& text);
    void run_before_emit();
    bool stopped() const { return stop_event->is_set(); }

private:
    std::function<void()> before_emit_;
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

// Outfit history widgets; the outfit history tab defines them.
class OutfitImageCard;
class OutfitItemsPopup;

// Window size for an available screen area: at most 1080 x 800, 40 px short of the area, never
// below the 760 x 580 minimum.
QSize detail_dialog_size(const QSize& available);
// The header drops its portrait and sub line below this height.
inline constexpr int COMPACT_HEADER_BELOW = 680;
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
    static equipment_profile::InsertionOrderedMap<std::string, Json> _history_sessions;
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
    void _set_header_status(const QString& text);
    void _start_profile(bool force_refresh = false);
    void _profile_ready(const Json& data);
    void _profile_failed(const QString& error);
    void _refresh_profile();
    void _tab_changed(int idx);

    // combat audit
    void _open_combat_audit();
    void _close_combat_audit(combat_audit::CombatAuditDialog* dialog);

    // tabs and history hooks; the history tabs fill these in
    void _build_guide_tab();
    void _build_timeline_tab();
    void _build_outfit_tab();
    void _restore_history_session();
    void _save_history_session();
    void _cancel_history();
    void _start_timeline();
    void _start_outfit();
    void _flush_timeline();
    void _flush_outfits();
    void _render_outfits();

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
    QPointer<combat_audit::CombatAuditDialog> _audit_dialog;
    QPointer<DetailCombatAuditThread> _audit_thread;
    bool _closing = false;
    QSet<QThread*> _workers;
    QPointer<DetailApiThread> history_thread;
    bool timeline_loaded = false;
    bool outfit_loaded = false;
    QPointer<QWidget> _outfit_popup;
    std::map<std::string, QWidget*> _timeline_cards;
    std::map<std::string, QWidget*> _outfit_cards;
    std::vector<std::string> _outfit_keys;
    int _outfit_columns = 0;
    int _timeline_visible_limit = 150;
    std::optional<Json> _timeline_cache;
    std::optional<Json> _outfit_cache;
    std::optional<Json> _timeline_pending;
    std::optional<Json> _outfit_pending;
    QTimer* _timeline_timer = nullptr;
    QTimer* _outfit_timer = nullptr;
    DetailDragBar* top = nullptr;
    QFrame* summary = nullptr;
    shared::remote_images::RemoteImageLabel* portrait = nullptr;
    QVBoxLayout* _summary_text_layout = nullptr;
    QLabel* summary_main = nullptr;
    QLabel* summary_sub = nullptr;
    QTabWidget* tabs = nullptr;
    equipment_profile::EquipmentProfile* profile = nullptr;
    std::optional<bool> _compact_header; // unset until the first resize
    // created by the outfit tab
    QScrollArea* outfit_scroll = nullptr;
    QLabel* outfit_inline_hint = nullptr;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
};

// The dialog's own rules, appended to EQUIP_QSS.
extern const char* const DETAIL_DIALOG_QSS;

} // namespace kelvarn::ui::equipment_detail
