#pragma once
// The outfit finder tool page and its worker.
//
// CoordiSearchThread runs one outfit search away from the GUI thread: the ranking candidates of the
// ranking day, narrowed to the chosen world and job group, then the outfit scan over them. It reports
// only through its five signals and ends every run with exactly one of `completed` and `failed`; the
// page acts on it only through `stop`.

#include <QString>
#include <QThread>

#include "kelvarn/base/event.h"
#include "kelvarn/base/json.h"
#include "kelvarn/base/json_metatype.h"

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

private:
    const Json cfg_;
    const EventPtr stop_event_;
};

} // namespace kelvarn::ui::coordi_module
