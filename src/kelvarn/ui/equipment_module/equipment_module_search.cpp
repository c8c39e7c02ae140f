// Search configuration and control of the standalone equipment page.
#include "kelvarn/ui/equipment_module/equipment_module.h"

#include <exception>
#include <filesystem>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>

#include "kelvarn/base/clock.h"
#include "kelvarn/base/errors.h"
#include "kelvarn/base/file_cause.h"
#include "kelvarn/base/py.h"
#include "kelvarn/core/equipment_engine/checkpoint.h"
#include "kelvarn/core/equipment_engine/equipment_catalog.h"
#include "kelvarn/core/equipment_engine/korea_dates.h"
#include "kelvarn/core/equipment_engine/matching.h"
#include "kelvarn/core/equipment_engine/options.h"
#include "kelvarn/core/search_state.h"
#include "kelvarn/core/search_summary/search_summary.h"
#include "kelvarn/dev_config.h"
#include "kelvarn/shared/result_batches.h"
#include "kelvarn/shared/result_view/result_view_bar.h"
#include "kelvarn/ui/character_finder_module/character_finder_module.h"
#include "kelvarn/ui/common_shell/common_shell.h"
#include "kelvarn/ui/equipment_module/equipment_search_thread.h"
#include "kelvarn/ui/equipment_stats_ui/equipment_stats_ui.h"

namespace kelvarn::ui::equipment_module {

namespace ee = core::equipment_engine;
namespace session = shared::search_session;

// Lives as the page's last member, so it goes before the catalog and while the page is still whole:
// it cuts the workers' link to the catalog and hands any still running to the application object.
class SearchWorkerGuard
{
public:
    // The state the guard shares with the workers' callbacks. Each callback holds it through a
    // shared_ptr, so the mutex still exists when a worker calls in after the guard is gone.
    struct CatalogLink
    {
        std::mutex mutex;
        ee::EquipmentCatalog* catalog = nullptr;
    };

    // The catalog is borrowed, not owned: the destructor has to run while the catalog still
    // exists, which the page's member order provides.
    explicit SearchWorkerGuard(ee::EquipmentCatalog* catalog) : link(std::make_shared<CatalogLink>())
    {
        link->catalog = catalog;
    }
    ~SearchWorkerGuard()
    {
        {
            // The callback keeps this mutex for the whole of learn_many, so taking it waits for a
            // call in progress. Once the block ends, a worker finds a null catalog and does
            // nothing.
            std::lock_guard lock(link->mutex);
            link->catalog = nullptr;
        }
        for (const QPointer<EquipmentSearchThread>& worker : workers) {
            // A null entry is a worker that was already deleted. One that has ended but still
            // exists stays a child of the page and is destroyed with it.
            if (worker.isNull() || !worker->isRunning())
                continue;
            worker->stop();
            // Destroying a running QThread aborts the process: the application keeps it until it ends.
            if (QCoreApplication* app = QCoreApplication::instance()) {
                // The worker was created as a child of the page. It must change parents here,
                // before the QWidget destructor deletes the page's children.
                worker->setParent(app);
                // No page slot is left to release the worker, so it deletes itself when its run
                // ends.
                QObject::connect(worker.data(), &QThread::finished, worker.data(), &QObject::deleteLater);
                // The run may end between the isRunning() test and the connect, and then finished
                // has already been emitted with nobody listening. If both paths fire, the second
                // deleteLater has no further effect.
                if (worker->isFinished())
                    worker->deleteLater();
            }
        }
    }
    SearchWorkerGuard(const SearchWorkerGuard&) = delete;
    SearchWorkerGuard& operator=(const SearchWorkerGuard&) = delete;

    // The worker's catalog callback: learns the names while the page lives, then nothing.
    EquipmentSearchThread::CatalogCallback catalog_callback() const
    {
        // Captures a copy of the shared_ptr and not the guard itself, because a worker may call
        // this after the guard has been destroyed.
        return [link = link](const std::set<std::string>& names) {
            // Runs on the calling worker's thread. The lock spans both the null test and
            // learn_many, so the catalog cannot be taken away between them, and two workers cannot
            // teach it at once.
            std::lock_guard lock(link->mutex);
            if (link->catalog)
                link->catalog->learn_many(Json(names));
        };
    }

    void add(EquipmentSearchThread* worker)
    {
        // Drops the entries whose workers have been deleted; otherwise the list would grow with
        // each search for as long as the page lives.
        workers.removeAll(QPointer<EquipmentSearchThread>());
        workers.append(worker);
    }

    std::shared_ptr<CatalogLink> link;
    // Watches the workers without owning them; an entry turns null when its thread object is
    // deleted.
    QList<QPointer<EquipmentSearchThread>> workers;
};

namespace {

constexpr const char* NEED_CONDITION =
    "장비 검색 조건 2~5 중 최소 하나를 설정해 주세요.\n예: 장비명/스타포스, 잠재능력 "
    "등급, 에디셔널 잠재능력 등급, 추가옵션 적용";
constexpr const char* UNKNOWN_START_ERROR = "검색을 시작하지 못했습니다.";

std::string text_of(const QString& text)
{
    return text.toStdString();
}

// Array or object length, with 0 for a missing key or a scalar: {"completed": {"a": 1, "b": 2}}
// counts 2, while {"completed": 7} counts 0.
std::int64_t count_of(const Json& data, std::string_view key)
{
    const Json* value = json::find_member(data, key);
    return value && (value->is_array() || value->is_object()) ? static_cast<std::int64_t>(value->size()) : 0;
}

// The notice text for a failure; a null or empty what() falls back to the general message so that
// the dialog is not blank.
QString what_of(const std::exception& error)
{
    const QString text = py::qs(error.what() ? error.what() : "");
    return text.isEmpty() ? QString::fromUtf8(UNKNOWN_START_ERROR) : text;
}

// A value merged later replaces an equal key where it stands.
void merge_into(Json& cfg, const Json& extra)
{
    // Keys of `extra` win: {"a":1,"b":2} merged with {"b":3} becomes {"a":1,"b":3}. Anything but
    // an object is ignored.
    if (extra.is_object())
        for (const auto& [key, value] : extra.items())
            cfg[key] = value;
}

// Called from a catch block as well, so no exception may leave it.
void discard_quietly(const ee::Checkpoint& cp) noexcept
{
    try {
        (void)cp.discard_files();
    } catch (...) {
        // A checkpoint that cannot be removed is simply replaced by the next save.
    }
}

} // namespace

Json EquipmentModule::_conditions(const std::vector<OptionRow*>& rows, QComboBox* grade)
{
    Json out = Json::array();
    // A card at "미적용" only disables its rows; their half-typed entries are not read.
    if (grade == nullptr || grade->currentText() == QStringLiteral("미적용"))
        return out;
    // Empty lines yield no condition and leave no gap in the array. An entry that cannot be read
    // throws InputError, which passes through config() and ends as the input notice of
    // start_search.
    for (const OptionRow* row : rows)
        if (std::optional<Json> condition = row->condition())
            out.push_back(std::move(*condition));
    return out;
}

// Decides whether a fresh search may start. Option lines are not looked at: with the grade at
// "미적용" _conditions ignores them too, so a filled line alone is no filter.
bool EquipmentModule::_has_equipment_filter()
{
    // Text such as a lone comma can pass here although it holds no item name; config() is what
    // refuses it.
    if (!ee::clean_text(Json(text_of(item->text()))).empty())
        return true;
    if (star->value() > 0)
        return true;
    if (pot_grade->currentText() != QStringLiteral("미적용"))
        return true;
    if (add_grade->currentText() != QStringLiteral("미적용"))
        return true;
    return flame_presence->currentText() == QStringLiteral("적용");
}

// Reads the form from top to bottom and throws at the first bad input. Nothing on the page is
// changed, so a failed call leaves the form and the last search as they were.
Json EquipmentModule::config()
{
    const Json item_text(text_of(item->text()));
    // An empty field is allowed, since other cards may carry the condition. Text that is not empty
    // but gives no name is refused.
    if (!ee::clean_text(item_text).empty() && ee::item_name_terms(item_text).empty())
        throw InputError("쉼표 사이에 검색할 장비 이름을 입력해 주세요.");

    ee::Day d;
    try {
        d = ee::parse_flexible_search_date(Json(text_of(date_picker->text())));
    } catch (const InputError& error) {
        throw InputError(error.what());
    }
    ee::validate_ranking_day(d);
    const ee::Day latest_complete = ee::latest_complete_historical_date_kst();
    // The newest complete day itself is accepted: if that is 10 May, 10 May passes and 11 May
    // throws.
    if (std::chrono::sys_days(d) > std::chrono::sys_days(latest_complete))
        throw InputError(
            "아직 공식 조회 데이터가 준비되지 않은 날짜입니다. 선택 가능한 최신 기준일까지 조회해 주세요.");

    const int min_level = lv_min->value();
    const int max_level = lv_max->value();
    // Equal bounds are valid, so 260 to 260 searches a single level.
    if (max_level < min_level)
        throw InputError("레벨 범위를 확인하세요.");

    // "일반" gives [0], "에오스·핼리오스" gives [1], and any other text gives [0, 1]. The comparison is on
    // the shown text, so renaming a combo entry without changing it here silently widens the
    // search to both types.
    const QString world_type = world_type_combo->currentText();
    Json world_types = world_type == QStringLiteral("일반")              ? Json::array({0})
                       : world_type == QStringLiteral("에오스·핼리오스") ? Json::array({1})
                                                                         : Json::array({0, 1});
    // An entry without user data gives an empty world name.
    const QVariant world_data = world_combo->currentData();
    const std::string world_name = world_data.isValid() ? text_of(world_data.toString()) : std::string();

    Json flame_conditions = Json::array();
    // With flames off, the rows are not read at all, so a half-typed value in them cannot stop the
    // search.
    const bool flame_on = flame_presence->currentText() == QStringLiteral("적용");
    if (flame_on)
        for (const FlameRow* row : flame_rows)
            if (std::optional<Json> condition = row->condition())
                flame_conditions.push_back(std::move(*condition));

    const int star_value = star->value();
    // True just for the newest complete day. It also picks the ranking date below and makes
    // _decide_checkpoint refuse to reuse a finished search.
    const bool realtime = d == latest_complete;

    Json cfg = Json::object();
    cfg["api_key"] = dev_config::_bundled_service_api_key();
    cfg["date"] = ee::iso_date(d);
    cfg["min_level"] = min_level;
    cfg["max_level"] = max_level;
    cfg["job_group"] = text_of(job_group->currentText());
    cfg["job"] = text_of(job_box->currentText());
    cfg["world_types"] = std::move(world_types);
    cfg["world_name"] = world_name;
    cfg["include_presets"] = presets->isChecked();
    cfg["item_name"] = ee::clean_text(item_text);
    cfg["item_name_mode"] = text_of(item_mode->currentText());
    // The spin box's 0 stands for no star-force condition and is stored as an empty string; 17 is
    // stored as "17".
    cfg["starforce"] = star_value == 0 ? std::string() : std::to_string(star_value);
    cfg["potential_grade"] = text_of(pot_grade->currentText());
    cfg["potential_conditions"] = _conditions(pot_rows, pot_grade);
    cfg["potential_order"] = text_of(pot_order->currentText());
    cfg["additional_grade"] = text_of(add_grade->currentText());
    cfg["additional_conditions"] = _conditions(add_rows, add_grade);
    cfg["additional_order"] = text_of(add_order->currentText());
    cfg["flame_presence"] = text_of(flame_presence->currentText());
    cfg["flame_conditions"] = std::move(flame_conditions);
    // The merge order sets the priority: ranking settings replace equal keys from the form, and
    // the service options replace both. The two keys assigned after the merges cannot be
    // overridden by either.
    merge_into(cfg, ranking_settings::ranking_config(this, *this));
    merge_into(cfg, dev_config::service_search_options());
    cfg["character_realtime"] = realtime;
    // For the newest day the ranking date comes from its own function and may differ from `date`;
    // for an older day the two are equal.
    cfg["ranking_date"] = realtime ? ee::iso_date(ee::latest_available_ranking_date_kst()) : ee::iso_date(d);
    return cfg;
}

// One entry point for four cases. While a worker runs, any call is a stop request. Otherwise it
// starts a fresh search from the form, a retry of failed entries, or a resume; the last two take
// last_search_cfg and never read the form.
void EquipmentModule::start_search(bool retry_failed, bool resume_previous)
{
    try {
        if (search_thread != nullptr && search_thread->isRunning()) {
            // Only asks; it does not wait. search_thread stays set until the worker's finished
            // signal reaches _release_search, so a further click before then lands here again.
            search_thread->stop();
            api_wait->clear(); // nothing more is waited for
            status(QStringLiteral("중지 요청됨..."));
            action_state->setText(QStringLiteral("현재 검색을 중지하는 중입니다..."));
            live_state->setText(QStringLiteral("중지 요청"));
            return;
        }

        const bool again = retry_failed || resume_previous;
        if (!again && !_has_equipment_filter()) {
            common_shell::show_notice(this, QStringLiteral("검색 조건"), QString::fromUtf8(NEED_CONDITION),
                                      QStringLiteral("info"));
            return;
        }

        Json cfg;
        try {
            cfg = again ? core::search_state::resume_config(last_search_cfg.value_or(Json::object())) : config();
        } catch (const InputError& error) {
            common_shell::show_notice(this, QStringLiteral("입력 확인"), py::qs(error.what()),
                                      QStringLiteral("warning"));
            return;
        }

        const core::search_summary::SummaryTexts summary = core::search_summary::search_summary(cfg);
        applied_conditions->setText(py::qs(summary.brief));
        applied_conditions->setToolTip(py::qs(summary.full));
        // Copied before retry_failed is set, so the value given on the next line reaches the
        // checkpoint and the worker but not the remembered configuration.
        last_search_cfg = cfg;
        cfg["retry_failed"] = retry_failed;
        result_view->retry->setEnabled(false);
        result_view->resume->setEnabled(false);
        result_view->notice->hide();

        ee::Checkpoint cp(runtime_dir, cfg);
        bool resume = again;
        const bool stored = cp.exists();
        // A retry or resume has nothing to continue without stored files, so it ends here with a
        // status line and no worker.
        if (again && !stored) {
            status(QStringLiteral("재조회 기록이 없습니다. 새 검색을 실행하세요."));
            return;
        }
        // True means the stored result is already on the page. Otherwise `resume` now holds the
        // user's answer, which is handed to the worker.
        if (!again && stored && _decide_checkpoint(cp, cfg, resume))
            return;

        // Must come before the session write below: a failure registered there has to survive
        // until _run_status shows the first status line.
        _save_warning.reset();
        if (!again) {
            const auto failed = [this](const char* what) {
                log(QStringLiteral("직전 검색 조건 저장 실패 · ") + py::qs(what));
            };
            std::optional<Json> record;
            try {
                // Building and writing the record are separate steps. If building fails there is
                // nothing to write later, so it is only logged.
                record = session::last_search_record(*this, session::EQUIPMENT_MODE, cfg);
            } catch (const FileError& error) {
                failed(error.what());
            } catch (const InputError& error) {
                failed(error.what());
            }
            if (record) {
                // Kept when it cannot be written: the page says so and writes it again later.
                const std::filesystem::path path = session::session_path(*this, session::EQUIPMENT_MODE);
                try {
                    session::write_last_search(path, *record);
                } catch (const FileError& error) {
                    failed(error.what());
                    // The record is moved into the warning together with its path, which is what a
                    // later write needs; an InputError is logged without being kept.
                    _save_warning.session_failed(path, std::move(*record), py::qs(file_cause::line_for(error.what())));
                } catch (const InputError& error) {
                    failed(error.what());
                }
            }
        }
        // A retry adds to the rows already shown. A fresh search and a resume both begin with an
        // empty table.
        if (!retry_failed)
            clear_results();
        statistics->set_scope(cfg);
        statistics->set_state(QStringLiteral("검색 중 · 수집된 결과 기준"));
        log_box->appendPlainText(QStringLiteral("— 새 장비 검색 시작 —"));

        search_btn->setText(QStringLiteral("검색 중지"));
        action_state->setText(QStringLiteral("검색이 진행 중입니다. 진행 로그 탭에서 상세 상태를 확인할 수 있습니다."));
        api_wait->clear(); // the new search's client tells of a wait still running
        _run_status(QStringLiteral("검색 준비 중..."));
        live_state->setText(QStringLiteral("검색 준비 중"));
        live_sub->setText(QStringLiteral("랭킹 후보를 불러오기 위한 준비를 하고 있습니다."));
        live_progress->setValue(0);
        live_percent->setText(QStringLiteral("0.0%"));
        log_metric_stage->value->setText(QStringLiteral("준비"));

        // A monotonic clock keeps the elapsed time right when the system time is changed during a
        // search.
        search_started_at = clock::monotonic();
        // Made at the first search and reused by later ones, so it also covers an older worker
        // that has not ended yet.
        if (!_search_guard)
            _search_guard = std::make_shared<SearchWorkerGuard>(catalog.get());
        // cfg is moved away here and must not be read below. The page becomes the parent, which
        // the guard undoes if the worker outlives the page.
        auto* worker =
            new EquipmentSearchThread(std::move(cfg), runtime_dir, resume, _search_guard->catalog_callback(), this);
        search_thread = worker;
        _search_guard->add(worker);
        connect(worker, &EquipmentSearchThread::log, this, &EquipmentModule::log);
        connect(worker, &EquipmentSearchThread::status, this, &EquipmentModule::_thread_status);
        // The signal carries int and on_progress takes 64-bit counts, hence the lambda. Passing
        // `this` as context runs it on the page's thread and drops the connection when the page
        // goes.
        connect(worker, &EquipmentSearchThread::progress, this,
                [this](const QString& stage, int done, int total) { on_progress(stage, done, total); });
        connect(worker, &EquipmentSearchThread::result_found, this, &EquipmentModule::on_result);
        connect(worker, &EquipmentSearchThread::completed, this, &EquipmentModule::on_done);
        connect(worker, &EquipmentSearchThread::failed, this, &EquipmentModule::on_failed);
        connect(worker, &EquipmentSearchThread::save_failure, this, &EquipmentModule::_record_save_failure);
        connect(worker, &EquipmentSearchThread::api_wait, api_wait, &shared::api_wait::Countdown::set);
        connect(worker, &EquipmentSearchThread::api_pace, api_wait, &shared::api_wait::Countdown::set_pace);
        connect(worker, &EquipmentSearchThread::api_retry, api_wait, &shared::api_wait::Countdown::set_retry);
        connect(worker, &QThread::finished, this, &EquipmentModule::_release_search);
        // Started last, after all connections, so that no early signal is missed.
        worker->start();
    } catch (const std::exception& error) {
        common_shell::show_notice(this, QStringLiteral("검색 오류"), what_of(error), QStringLiteral("error"));
    } catch (...) {
        common_shell::show_notice(this, QStringLiteral("검색 오류"), QString::fromUtf8(UNKNOWN_START_ERROR),
                                  QStringLiteral("error"));
    }
}

// Called for a fresh start that found stored files. Returns true when their result was shown, and
// false when a worker must run; `resume` turns true only if the user agrees to continue.
bool EquipmentModule::_decide_checkpoint(ee::Checkpoint& cp, const Json& cfg, bool& resume)
{
    // Any failure from here on costs the stored files, never the search.
    try {
        const Json& record = cp.load();
        const Json& phase_value = json::member(record, "phase");
        // A phase that is missing or not a string counts as unfinished and leads to the resume
        // question.
        const std::string phase = phase_value.is_string() ? phase_value.get<std::string>() : std::string();
        const std::int64_t done = count_of(record, "completed");
        const std::int64_t total = count_of(record, "candidates");
        const QString counts = QStringLiteral("후보 ") + py::qs(py::thousands(total)) + QStringLiteral("명  ·  완료 ") +
                               py::qs(py::thousands(done)) + QStringLiteral("명");

        // Applies to finished searches alone; an unfinished one for the latest day still reaches
        // the resume question below.
        if (phase == "done" && py::truthy(json::member(cfg, "character_realtime"))) {
            // The latest day changes under a finished search: it is never reused.
            discard_quietly(cp);
            return false;
        }
        if (phase == "done") {
            // Closing the dialog counts as declining, and declining removes the stored files.
            const bool reuse = themed_confirm(this, QStringLiteral("이전 검색 기록"),
                                              QStringLiteral("같은 조건으로 완료된 검색 기록이 있습니다.\n\n") +
                                                  counts + QStringLiteral("\n\n저장된 결과를 불러올까요?"),
                                              QStringLiteral("저장 결과 불러오기"), QStringLiteral("새로 검색"));
            if (!reuse) {
                discard_quietly(cp);
                return false;
            }
            // If this throws halfway, the catch below discards the files and a new search starts;
            // start_search then clears the rows already added.
            _reuse_checkpoint(record, cfg, total);
            return true;
        }
        resume = themed_confirm(this, QStringLiteral("이어하기 가능한 검색"),
                                QStringLiteral("같은 조건으로 진행하던 검색 기록이 있습니다.\n\n") + counts +
                                    QStringLiteral("\n\n이어서 검색할까요?"),
                                QStringLiteral("이어서 검색"), QStringLiteral("처음부터 검색"));
        if (!resume)
            discard_quietly(cp);
        return false;
    } catch (...) {
        discard_quietly(cp);
        return false;
    }
}

// Feeds the stored rows through on_result, the same slot that receives a live worker's rows, so
// the table, counters and statistics are filled without a second code path.
void EquipmentModule::_reuse_checkpoint(const Json& record, const Json& cfg, std::int64_t total)
{
    clear_results();
    statistics->set_scope(cfg);
    // A record without a results array shows an empty result page rather than failing.
    if (const Json* rows = json::find_member(record, "results"); rows && rows->is_array())
        for (const Json& row : *rows)
            on_result(row);
    statistics->set_state(QStringLiteral("저장된 완료 결과"));
    // Pushes out rows the batcher still holds, so the table is complete before the final status
    // and the page switch.
    result_batcher->flush_all();
    last_candidate_total = total;
    metric_candidates->value->setText(py::qs(py::thousands(total)));
    const Json* coverage = json::find_member(record, "ranking_coverage");
    result_view->set_completion(
        Json{{"restored", true}, {"ranking_coverage", coverage && coverage->is_array() ? *coverage : Json::array()}});
    // A failed write is only logged here; unlike in start_search, it is not handed to
    // _save_warning for a later attempt.
    try {
        session::save_last_search(*this, session::EQUIPMENT_MODE, cfg);
    } catch (const FileError&) {
        log(QStringLiteral("직전 검색 조건 저장 실패"));
    } catch (const InputError&) {
        log(QStringLiteral("직전 검색 조건 저장 실패"));
    }
    status(QStringLiteral("완료 · 결과 ") + QString::number(static_cast<qlonglong>(results.size())) +
           QStringLiteral("건"));
    show_page(QStringLiteral("results"));
}

void EquipmentModule::retry_failed()
{
    try {
        // This test is needed because start_search would take the call as a request to stop the
        // running search.
        if (search_thread != nullptr && search_thread->isRunning())
            return;
        if (last_search_cfg && last_search_cfg->is_object() && !last_search_cfg->empty())
            start_search(true, false);
    } catch (...) {
        // start_search reports its own failures.
    }
}

void EquipmentModule::resume_last_search()
{
    try {
        if (search_thread != nullptr && search_thread->isRunning())
            return;
        // Without a remembered configuration the call does nothing. Unlike a retry, a resume
        // clears the rows on show before the worker starts.
        if (last_search_cfg && last_search_cfg->is_object() && !last_search_cfg->empty())
            start_search(false, true);
    } catch (...) {
        // start_search reports its own failures.
    }
}

void EquipmentModule::stop()
{
    if (search_thread != nullptr && search_thread->isRunning()) {
        search_thread->stop();
        // Blocks the GUI thread for at most stop_wait_ms, so the worker may still be running
        // afterwards. Its finished signal is queued to the page, so search_thread can remain set
        // on return even if the run ended in time.
        search_thread->wait(QDeadlineTimer(stop_wait_ms));
    }
    if (detail_finder != nullptr) {
        try {
            detail_finder->stop();
        } catch (...) {
            // The embedded finder's own troubles never keep the page from stopping.
        }
    }
}

void EquipmentModule::_release_search()
{
    // sender() is set only inside a slot called by a signal; a direct call gets null and does
    // nothing.
    QObject* worker = sender();
    // An older worker's late end leaves a newer search alone.
    if (worker != nullptr && worker == search_thread)
        search_thread = nullptr;
    // Deletion waits for the event loop, so the object is not destroyed while its own signal is
    // being handled. The guard's pointer to it then turns null and goes at the next add().
    if (worker != nullptr)
        worker->deleteLater();
}

} // namespace kelvarn::ui::equipment_module
