// Search control of the finder page: one button that starts and stops, the retry of the failed
// candidates and the resume of an interrupted search, and the release of a finished worker.
#include "kelvarn/ui/character_finder_module/character_finder_module.h"

#include <exception>
#include <utility>

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>

#include "kelvarn/base/clock.h"
#include "kelvarn/base/errors.h"
#include "kelvarn/base/file_cause.h"
#include "kelvarn/base/py.h"
#include "kelvarn/core/search_state.h"
#include "kelvarn/shared/result_batches.h"
#include "kelvarn/shared/result_view/result_view_bar.h"
#include "kelvarn/shared/search_session.h"
#include "kelvarn/ui/character_finder_module/search/detailed_thread.h"
#include "kelvarn/ui/character_finder_module/search/hexa_loader.h"
#include "kelvarn/ui/common_shell/common_shell.h"
#include "kelvarn/ui/equipment_module/equipment_module.h"
#include "kelvarn/ui/equipment_stats_ui/equipment_stats_ui.h"
#include "kelvarn/ui/status_dot.h"

namespace kelvarn::ui::character_finder_module {

namespace {

bool held_and_running(const DetailedSearchThread* worker)
{
    return worker != nullptr && worker->isRunning();
}

} // namespace

void DetailedCharacterFinderModule::set_evaluate_factory(EvaluateFactory factory)
{
    _evaluate_factory = std::move(factory);
}

void DetailedCharacterFinderModule::retry_failed()
{
    if (held_and_running(search_thread))
        return;
    if (last_search_cfg && py::truthy(*last_search_cfg))
        start_search(true, false);
}

void DetailedCharacterFinderModule::resume_last_search()
{
    if (held_and_running(search_thread))
        return;
    if (last_search_cfg && py::truthy(*last_search_cfg))
        start_search(false, true);
}

void DetailedCharacterFinderModule::start_search(bool retry, bool resume_previous)
{
    // A search whose last rows still go in ends here first, so that its end shows before the new start.
    if (results_built() && ensure_results().result_batcher->finishing())
        ensure_results().result_batcher->flush_all();
    // One worker at a time: while one is held the button asks it to stop, and a finished one not yet
    // released still blocks a new start.
    if (search_thread != nullptr) {
        if (search_thread->isRunning()) {
            search_thread->stop();
            api_wait->clear(); // nothing more is waited for
            status(QStringLiteral("중지 요청됨..."));
            search_btn->setText(QStringLiteral("중지 처리 중..."));
        }
        return;
    }

    DetailedSearchThread* worker = nullptr;
    try {
        Json cfg;
        try {
            cfg = retry || resume_previous ? core::search_state::resume_config(last_search_cfg.value_or(Json()))
                                           : config();
        } catch (const InputError& error) {
            common_shell::show_notice(this, QStringLiteral("입력 확인"), QString::fromUtf8(error.what()),
                                      QStringLiteral("warning"));
            return;
        }

        const Json key = cfg.is_object() ? cfg.value("api_key", Json()) : Json();
        if (!py::truthy(key)) {
            show_page(QStringLiteral("settings"));
            common_shell::show_notice(this, QStringLiteral("API 키 등록"),
                                      QStringLiteral("공통 설정에서 NEXON Open API 키를 먼저 등록해 주세요."),
                                      QStringLiteral("info"));
            return;
        }

        Json remembered = cfg;
        remembered.erase("retry_failed");
        remembered.erase("resume_previous");
        last_search_cfg = std::move(remembered);
        cfg["retry_failed"] = retry;
        cfg["resume_previous"] = resume_previous;

        ResultsPage& r = ensure_results();
        r.result_view->retry->setEnabled(false);
        r.result_view->resume->setEnabled(false);
        r.result_view->notice->hide();
        r.result_batcher->clear();

        show_applied_config(cfg);

        // A retry adds to the rows it looks at again; a resume starts over like a new search.
        if (!retry) {
            results.clear();
            result_indexes.clear();
            r.table->setRowCount(0);
            r.detail->clear();
            stage_state = Json::object();
            r.result_view->query->clear();
            r.result_view->apply_filter();
            r.statistics->clear();
        }

        _save_warning.reset();
        if (!retry && !resume_previous)
            _save_session(cfg);

        // A retry keeps its rows and goes on from their counts: its worker replays the rows it keeps,
        // which change nothing on the page, and sends the counters it goes on from.
        if (retry) {
            _update_result_counts();
        } else {
            r.result_count_badge->setText(QStringLiteral("0명"));
            r.metric_result->value->setText(QStringLiteral("0"));
            r.metric_candidate->value->setText(QStringLiteral("0"));
            r.metric_issue->value->setText(QStringLiteral("0"));
            r.metric_issue->sub->setText(QStringLiteral("복구 0 · 미복구 0"));
        }
        r.metric_progress->value->setText(QStringLiteral("0%"));
        r.metric_progress->sub->setText(QStringLiteral("현재 검색"));
        r.metric_429->value->setText(QStringLiteral("0"));

        // A scope the view refuses leaves the one it had; the search goes on.
        try {
            r.statistics->set_scope(cfg);
        } catch (const std::exception& error) {
            qWarning("statistics scope refused: %s", error.what());
        }
        r.statistics->set_state(QStringLiteral("검색 중 · 수집된 결과 기준"));

        log(QStringLiteral("— 새 통합 캐릭터 검색 시작 —"));
        search_btn->setText(QStringLiteral("검색 중지"));
        _run_status = QStringLiteral("검색 준비 중...");
        status(_save_warning.running(_run_status));
        api_wait->clear(); // the new search's client tells of a wait still running

        live->value->setText(QStringLiteral("준비"));
        progress->setValue(0);
        search_started_at = clock::monotonic();
        elapsed_timer->start();
        _progress_current = 0;
        _progress_total = 0;
        _progress_start_count.reset();
        _eta_seconds.reset();

        worker = new DetailedSearchThread(cfg, app_dir, this);
        if (_evaluate_factory)
            worker->set_evaluate_factory(_evaluate_factory);
        using T = DetailedSearchThread;
        using Page = DetailedCharacterFinderModule;
        const auto queued = Qt::QueuedConnection;
        connect(worker, &T::log, this, &Page::log, queued);
        connect(worker, &T::status, this, &Page::_thread_status, queued);
        connect(
            worker, &T::progress, this, [this](qint64 cur, qint64 total) { on_progress(cur, total); }, queued);
        connect(worker, &T::result_found, this, &Page::on_result, queued);
        connect(worker, &T::stage_counts, this, &Page::on_stage_counts, queued);
        connect(worker, &T::completed, this, &Page::on_done, queued);
        connect(worker, &T::failed, this, &Page::on_failed, queued);
        connect(worker, &T::save_failure, this, &Page::_record_save_failure, queued);
        connect(worker, &T::api_wait, api_wait, &shared::api_wait::Countdown::set, queued);
        connect(worker, &T::api_pace, api_wait, &shared::api_wait::Countdown::set_pace, queued);
        connect(worker, &T::api_retry, api_wait, &shared::api_wait::Countdown::set_retry, queued);
        connect(worker, &QThread::finished, this, &Page::_release_search, queued);
        search_thread = worker;
        worker->start();
    } catch (const std::exception& error) {
        _start_failed(worker, QString::fromUtf8(error.what()));
    } catch (...) {
        _start_failed(worker, QStringLiteral("알 수 없는 오류"));
    }
}

void DetailedCharacterFinderModule::_save_session(const Json& cfg)
{
    namespace session = shared::search_session;
    const auto failed = [this](const char* what) {
        log(QStringLiteral("직전 검색 조건 저장 실패 · ") + QString::fromUtf8(what));
    };
    Json record;
    try {
        record = session::last_search_record(*this, session::DETAILED_MODE, cfg);
    } catch (const InputError& error) {
        failed(error.what());
        return;
    } catch (const DataError& error) {
        failed(error.what());
        return;
    } catch (const FileError& error) {
        failed(error.what());
        return;
    }
    const std::filesystem::path path = session::session_path(*this, session::DETAILED_MODE);
    try {
        session::write_last_search(path, record);
    } catch (const InputError& error) {
        failed(error.what());
    } catch (const DataError& error) {
        failed(error.what());
    } catch (const FileError& error) {
        failed(error.what());
        _save_warning.session_failed(path, std::move(record),
                                     QString::fromStdString(file_cause::line_for(error.what())));
    }
}

void DetailedCharacterFinderModule::_start_failed(DetailedSearchThread* worker, const QString& text)
{
    // Nothing was started: the page goes back to idle with the error shown.
    if (worker != nullptr && !worker->isRunning()) {
        if (search_thread == worker)
            search_thread = nullptr;
        delete worker;
    }
    try {
        if (search_thread == nullptr)
            search_btn->setText(QStringLiteral("검색 시작"));
        _end_timing();
        status_dot::set(status_label, QStringLiteral("오류가 발생했습니다."), status_dot::Shown::Failure);
        log(QStringLiteral("오류 · ") + text);
        common_shell::show_notice(this, QStringLiteral("검색 오류"), text, QStringLiteral("error"));
    } catch (...) {
    }
}

void DetailedCharacterFinderModule::_release_search()
{
    const QPointer<QObject> worker = sender();
    const auto release = [this, worker] {
        _flush_log();
        // A worker replaced meanwhile must not clear the current one.
        if (worker != nullptr && worker.data() == search_thread) {
            search_thread = nullptr;
            search_btn->setText(QStringLiteral("검색 시작"));
        }
        if (worker != nullptr)
            worker->deleteLater();
    };
    // While the last rows of its search still go in, the worker stays held until its end shows.
    if (ResultsPage& r = ensure_results(); r.result_batcher->finishing())
        r.result_batcher->finish(release);
    else
        release();
}

void DetailedCharacterFinderModule::stop()
{
    elapsed_timer->stop();
    if (held_and_running(search_thread)) {
        search_thread->stop();
        search_thread->wait(QDeadlineTimer(1500));
    }
    if (hexa_loader != nullptr && hexa_loader->isRunning()) {
        hexa_loader->stop();
        hexa_loader->wait(QDeadlineTimer(1200));
    }
}

} // namespace kelvarn::ui::character_finder_module
