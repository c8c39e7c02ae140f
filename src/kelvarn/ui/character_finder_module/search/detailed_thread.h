#pragma once
// DetailedSearchThread: one detailed character search away from the GUI thread, from the ranking
// candidates (or the stored checkpoint of a retry or resume) through the evaluation pool to one of its
// three endings. It reports only through its signals; the page acts on it only through `stop`.
//
// The page creates one thread per search with its configuration, the runtime folder and itself as
// parent, connects the signals (queued delivery), starts it and, on the finished notification,
// schedules its deletion. `completed` carries the finished or the stopped form of the summary (told
// apart by "stopped"); `failed` the text of the error that ended the run. A run that gets past its
// checkpoint set-up emits exactly one of the two.

#include <cstdint>
#include <filesystem>
#include <string>

#include <QMetaType>
#include <QString>
#include <QThread>

#include "kelvarn/base/event.h"
#include "kelvarn/base/json.h"
#include "kelvarn/base/json_metatype.h"
#include "kelvarn/core/equipment_engine/api_reports.h"
#include "kelvarn/ui/character_finder_module/search/detailed_run_context.h"

namespace kelvarn::ui::character_finder_module {

class DetailedSearchThread : public QThread
{
    Q_OBJECT

public:
    // Starts nothing. The configuration is kept as given and never changed; each run works on its own
    // copy.
    DetailedSearchThread(Json cfg, std::filesystem::path app_dir, QObject* parent = nullptr);
    DetailedSearchThread(Json cfg, const QString& app_dir, QObject* parent = nullptr);
    // Stops a run still under way and waits for it: a running QThread must never be destroyed.
    ~DetailedSearchThread() override;

    const Json& cfg() const { return cfg_; }
    const std::filesystem::path& app_dir() const { return app_dir_; }

    // Test seam: the evaluation the run binds (by default the real candidate evaluation with the
    // engine's combat audits). Set before start.
    void set_evaluate_factory(EvaluateFactory factory);

    // The whole run; nothing leaves it. Public so that tests can drive it on their own thread.
    void run() override;

public slots:
    // Sets the stop event and returns at once; safe from any thread, any number of times, also
    // before start and after the end.
    void stop();

signals:
    void log(const QString& text);
    void status(const QString& text);
    void progress(qint64 processed, qint64 total);
    void result_found(const kelvarn::Json& row);
    void completed(const kelvarn::Json& summary);
    void failed(const QString& text);
    void stage_counts(const kelvarn::Json& counters);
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

private:
    const Json cfg_;
    const std::filesystem::path app_dir_;
    const EventPtr stop_event_;
    EvaluateFactory evaluate_factory_;
};

// The evaluation of a real run: one EvaluationContext per run over the bound configuration and
// client, seeded with the bound data counts, with the engine's combat audits.
EvaluateFactory real_evaluate_factory();

} // namespace kelvarn::ui::character_finder_module
