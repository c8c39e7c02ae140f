#pragma once
// HexaCatalogLoadThread: learns one job's HEXA core list from its ranked characters away from the GUI
// thread and reports it with `loaded` or `failed`; a stopped run reports nothing. The page creates one
// loader per request with itself as parent, connects the signals (queued delivery) and the finished
// notification, and starts it. At most 20 Open API calls, one at a time.

#include <filesystem>
#include <string>

#include <QString>
#include <QThread>

#include "kelvarn/base/event.h"
#include "kelvarn/base/json.h"
#include "kelvarn/base/json_metatype.h"
#include "kelvarn/core/equipment_engine/api_reports.h"

namespace kelvarn::ui::character_finder_module {

class HexaCatalogLoadThread : public QThread
{
    Q_OBJECT

public:
    // Keeps the job without surrounding blanks; starts nothing.
    HexaCatalogLoadThread(const QString& job, std::filesystem::path app_dir, QObject* parent = nullptr,
                          bool force_refresh = false);
    // A running QThread must never be destroyed: asks the run to stop and waits for it.
    ~HexaCatalogLoadThread() override;

    void run() override;

    const QString job;
    const std::filesystem::path app_dir;
    const bool force_refresh;
    const EventPtr stop_event;

public slots:
    // Sets the stop event and returns at once; the window's shutdown calls it by name.
    void stop();

private:
    // Throws CancelledError once the stop event is set.
    void check_stop() const;
    // The merged HexaGroups of the sampled characters; `missing` tells of a world type's ranking that
    // could not be read while the other's was. Throws CancelledError, the client's errors, DataError
    // for an unreadable ranking position, when neither ranking can be read or when no character shows
    // a core.
    Json fetch(std::string& missing) const;

signals:
    // "전체" or an empty job: an empty map, at once and without a request. `missing` is empty, or
    // says which ranking could not be read (the cores come from the other one's characters).
    void loaded(const QString& job, const kelvarn::Json& groups, const QString& missing);
    // The message is at most the first 500 characters of the error's first line.
    void failed(const QString& job, const QString& message);
    // The wait holding the loader's requests now ends at `end_ms` on the monotonic clock (0: it is
    // over); `kind` 0 is the 429 cooldown, 1 the pause after server errors.
    void api_wait(qint64 end_ms, kelvarn::core::equipment_engine::WaitKind kind);
    // The requests a second the pace holds the loader to while it climbs back after 429s; 0 once back.
    void api_pace(double per_second);
    // What the client is asking again and how often; empty once nothing is (the client's RetryCallback).
    void api_retry(const QString& status);
};

} // namespace kelvarn::ui::character_finder_module
