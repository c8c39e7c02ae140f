#pragma once
// The union champion finder tool. This part holds its search worker: SearchThread collects the
// ranked main characters of the main condition and judges each one's union champions on a bounded
// pool, reporting only through its seven signals. `engine`, `ImageManager` and `BASE_DIR` are the
// names under which the tool's code reaches the union engine, the remote image loader and the
// asset folder.

#include <filesystem>
#include <string>

#include <QString>
#include <QThread>

#include "kelvarn/base/event.h"
#include "kelvarn/base/json.h"
#include "kelvarn/base/json_metatype.h"
#include "kelvarn/core/union_engine.h"
#include "kelvarn/shared/remote_images.h"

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

private:
    const Json config_;
    const Json requests_;
    const EventPtr stop_event_;
};

} // namespace kelvarn::ui::union_ui
