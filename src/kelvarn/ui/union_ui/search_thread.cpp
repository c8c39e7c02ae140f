// SearchThread: the run of one union search on its own thread, reporting through its signals.

#include "kelvarn/ui/union_ui/union_ui.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "kelvarn/base/py.h"
#include "kelvarn/ui/union_ui/search_steps.h"

namespace kelvarn::ui::union_ui {

SearchThread::SearchThread(Json config, Json requests, QObject* parent)
    : QThread(parent), config_(std::move(config)), requests_(std::move(requests)),
      stop_event_(std::make_shared<Event>())
{
}

SearchThread::~SearchThread()
{
    stop();
    wait();
}

void SearchThread::stop()
{
    stop_event_->set();
}

void SearchThread::run()
{
    try {
        SearchSink sink;
        sink.log = [this](const std::string& text) { emit this->log(py::qs(text)); };
        sink.status = [this](const std::string& text) { emit this->status(py::qs(text)); };
        sink.candidate_total = [this](std::int64_t total) { emit this->candidate_total(static_cast<int>(total)); };
        sink.result_found = [this](const Json& result) { emit this->result_found(result); };
        sink.progress = [this](std::int64_t done, std::int64_t total, std::int64_t calls) {
            emit this->progress(static_cast<int>(done), static_cast<int>(total), static_cast<int>(calls));
        };
        sink.completed = [this](const Json& summary) { emit this->completed(summary); };
        sink.failed = [this](const std::string& text) { emit this->failed(py::qs(text)); };
        sink.api = core::equipment_engine::reports_of(this);
        run_union_search(config_, requests_, stop_event_, sink);
    } catch (...) {
        // Building the sink can only fail for want of memory; the thread still ends quietly.
    }
}

} // namespace kelvarn::ui::union_ui
