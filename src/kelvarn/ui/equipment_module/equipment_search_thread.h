#pragma once
// EquipmentSearchThread: one standalone equipment search away from the GUI thread, from the
// checkpoint through the ranking candidates and the equipment scan to its one ending. It reports only
// through its signals; the page acts on it only through `stop`.
//
// A run ends with exactly one `completed` or `failed`. A stop ends with `completed` carrying
// "stopped" true, never with `failed`.

#include <filesystem>

#include <QString>
#include <QThread>

#include "kelvarn/base/event.h"
#include "kelvarn/base/json.h"
#include "kelvarn/base/json_metatype.h"
#include "kelvarn/core/equipment_engine/api_reports.h"
#include "kelvarn/core/equipment_engine/scan.h"

namespace kelvarn::ui::equipment_module {

class EquipmentSearchThread : public QThread
{
    Q_OBJECT

public:
    using CatalogCallback = core::equipment_engine::CatalogCallback;

    // Starts nothing. `catalog_cb` is handed to the scan unchanged and runs on the worker thread.
    EquipmentSearchThread(Json cfg, std::filesystem::path app_dir, bool resume = false, CatalogCallback catalog_cb = {},
                          QObject* parent = nullptr);
    // A running QThread must never be destroyed: stops a run still under way and waits for it.
    ~EquipmentSearchThread() override;

    const Json cfg;
    const std::filesystem::path app_dir;
    const bool resume;
    const CatalogCallback catalog_cb;
    // The stop request, which is also the API client's cancel event.
    const EventPtr stop_event;

    // The whole run; nothing leaves it. Public so that tests can drive it on their own thread.
    void run() override;

public slots:
    // Sets the stop event and nothing else; any thread, any number of times.
    void stop();

signals:
    void log(const QString& text);
    void status(const QString& text);
    void progress(const QString& stage, int done, int total);
    void result_found(const kelvarn::Json& row);
    void completed(const kelvarn::Json& state);
    void failed(const QString& text);
    // The Korean cause when the checkpoint's newest save failed; empty once a later save stored it.
    // The last one before `completed` or `failed` tells whether the run's record is stored.
    void save_failure(const QString& cause);
    // The wait holding the search's requests now ends at `end_ms` on the monotonic clock (0: it is
    // over); `kind` 0 is the 429 cooldown, 1 the pause after server errors.
    void api_wait(qint64 end_ms, kelvarn::core::equipment_engine::WaitKind kind);
    // The requests a second the pace holds the search to while it climbs back after 429s; 0 once back.
    void api_pace(double per_second);
    // What the client is asking again and how often; empty once nothing is (the client's RetryCallback).
    void api_retry(const QString& status);
};

} // namespace kelvarn::ui::equipment_module
