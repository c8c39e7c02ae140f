// Running a search from the window: the form checks, the worker's wiring and release, the arriving
// results, the completion with its history record, the two table orders and the CSV export.

#include <algorithm>
#include <exception>
#include <string>
#include <utility>
#include <vector>

#include <QComboBox>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QValidator>

#include "kelvarn/base/atomic_file.h"
#include "kelvarn/base/clock.h"
#include "kelvarn/base/csv.h"
#include "kelvarn/base/errors.h"
#include "kelvarn/base/path_text.h"
#include "kelvarn/base/py.h"
#include "kelvarn/core/equipment_engine/korea_dates.h"
#include "kelvarn/core/equipment_engine/ranking.h"
#include "kelvarn/shared/search_session.h"
#include "kelvarn/ui/common_shell/common_shell.h"
#include "kelvarn/ui/dialog_theme/dialog_theme.h"
#include "kelvarn/ui/union_ui/union_detail.h"
#include "kelvarn/ui/union_ui/union_ui.h"
#include "kelvarn/ui/status_dot.h"

namespace kelvarn::ui::union_ui {

namespace dates = kelvarn::core::equipment_engine;
using kelvarn::json::member;
using kelvarn::py::qs;

namespace {

// The %1 is filled in by on_done with the label of the ranking page that could not be read. The
// literal is UTF-8, so it goes through QString::fromUtf8 before arg().
constexpr const char* UNREAD_PAGE_REASON = "%1를 읽지 못해 후보 수집이 중간에 멈췄습니다 · "
                                           "잠시 후 다시 검색해 주세요";

// Heads the failure text for both kinds of error export_csv catches, a failed write and a lack of
// memory.
constexpr const char* kCsvFailed = "CSV 파일을 저장하지 못했습니다";

void notice(QWidget* parent, const QString& title, const QString& message, const QString& level)
{
    kelvarn::ui::common_shell::show_notice(parent, title, message, level);
}

QString text_of(const Json& value)
{
    return qs(kelvarn::py::str(value));
}

// Integer of a record field; nothing for a missing, empty or unreadable value.
std::optional<std::int64_t> int_field(const Json& value)
{
    // An empty string counts as no value before any conversion is tried, so a blank field and a
    // null one give the same result.
    if (value.is_null() || (value.is_string() && value.get_ref<const std::string&>().empty()))
        return std::nullopt;
    try {
        return kelvarn::py::to_int(value);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// A count that is absent or unreadable reads as 0, so on_done treats such a summary as having
// nothing of that kind to report.
std::int64_t count_of(const Json& summary, std::string_view key)
{
    return int_field(member(summary, key)).value_or(0);
}

bool flag_of(const Json& summary, std::string_view key)
{
    return kelvarn::py::truthy(member(summary, key));
}

// The local wall time as "YYYY-MM-DDTHH:MM:SS", read through the clock seam.
QString local_now()
{
    return qs(kelvarn::clock::local_iso_seconds());
}

// Only null gives way to `missing`; an empty string or a 0 in the record is written as it stands.
// In the CSV a null level therefore becomes "0", while a null ranking becomes an empty cell.
std::string field_or(const Json& record, std::string_view key, const std::string& missing)
{
    const Json& value = member(record, key);
    return value.is_null() ? missing : kelvarn::py::str(value);
}

} // namespace

// The score is negated so that an ascending sort puts the best match first, and the ranking breaks
// ties. Score 3 with ranking 50 gives {-3, 50}, which comes before {-3, 1000000000} for an
// unranked candidate and before {-2, 1}.
std::pair<std::int64_t, std::int64_t> MainWindow::match_order(const Json& r)
{
    const std::int64_t score = int_field(member(r, "score")).value_or(0);
    return {-score, ranking_key(r)};
}

// Has the same signature as match_order, so rebuild_tables can hold either one in a single
// function pointer. Level 250 becomes -250 and sorts before level 249's -249; equal levels fall
// back to the ranking.
std::pair<std::int64_t, std::int64_t> MainWindow::level_order(const Json& r)
{
    const std::int64_t level = int_field(member(member(r, "candidate"), "level")).value_or(0);
    return {-level, ranking_key(r)};
}

std::int64_t MainWindow::ranking_key(const Json& r)
{
    const std::int64_t ranking = int_field(member(member(r, "candidate"), "ranking")).value_or(0);
    // A ranking of 0, which also stands for a missing one, would otherwise sort ahead of rank 1.
    // The large number sends it behind the ranked candidates.
    return ranking == 0 ? 1000000000 : ranking;
}

// Writes the records in the order they are passed in, so a caller that hands over `results` gets
// the order of arrival, not the table's sorting. The byte order mark has to be in the string
// before the first record is appended.
std::string union_results_csv(const Json& results)
{
    std::string out(kelvarn::csv::BOM);
    kelvarn::csv::Writer writer(out);
    writer.record({"일치", "본캐 후보", "월드", "본캐 직업", "본캐 레벨", "랭킹", "매칭 상세"});
    for (const Json& r : results) {
        const Json& c = member(r, "candidate");
        std::string detail;
        const Json& lines = member(r, "detail");
        // A detail that is not an array leaves its cell empty. Otherwise the lines share one cell:
        // two lines "a" and "b" become "a | b", with no separator at either end.
        if (lines.is_array()) {
            for (std::size_t i = 0; i < lines.size(); ++i) {
                if (i > 0)
                    detail += " | ";
                detail += kelvarn::py::str(lines[i]);
            }
        }
        // Score and total form one cell: 2 matches out of 3 conditions are written "2/3".
        writer.record({field_or(r, "score", "") + "/" + field_or(r, "total", ""), field_or(c, "name", ""),
                       field_or(c, "world", ""), field_or(c, "class", ""), field_or(c, "level", "0"),
                       field_or(c, "ranking", ""), detail});
    }
    return out;
}

// When make_search_thread is set, it supplies the worker in place of the ordinary SearchThread.
// The wiring and the release in this class treat both alike.
SearchThread* MainWindow::create_search_thread(const Json& config, const Json& requests)
{
    if (make_search_thread)
        return make_search_thread(config, requests, this);
    return new SearchThread(config, requests, this);
}

// Copies the form's values into plain data on the window's thread, so the worker has no need to
// read widgets. The date parser throws on text it cannot read; _start_search tries the same text
// first and shows a notice for that case.
Json MainWindow::config() const
{
    Json cfg = Json::object();
    cfg["api_key"] = api_key().toStdString();
    cfg["world_type"] = world_type_combo->currentText().toStdString();
    cfg["date"] = dates::iso_date(dates::parse_flexible_search_date(Json(date_edit->text().toStdString())));
    cfg["workers"] = worker_spin->value();
    cfg["max_pages"] = page_spin->value();
    cfg["perfect_only"] = perfect_check->isChecked();
    return cfg;
}

void MainWindow::start_search()
{
    try {
        _start_search();
    } catch (const std::exception& e) {
        // A worker that could not be made or started leaves the page as it was.
        status_dot::set(status_label, QStringLiteral("오류가 발생했습니다."), status_dot::Shown::Failure);
        log(QStringLiteral("오류 · ") + QString::fromUtf8(e.what()));
    }
}

// Serves both uses of the search button: with a worker present it asks that worker to stop,
// otherwise it checks the form and starts one. Until the checks have passed nothing of the last
// search is cleared, so an early return leaves its results and table in place.
void MainWindow::_start_search()
{
    // The pointer stays set until _release_search runs, which is later than on_done. A click
    // between the two finds a worker that no longer runs and does nothing, so two workers never
    // overlap here.
    if (search_thread) {
        if (search_thread->isRunning()) {
            // This only asks for the stop. The button keeps its stop label until on_done or
            // on_failed sets it back.
            search_thread->stop();
            status(QStringLiteral("중지 요청됨..."));
        }
        return;
    }
    if (api_key().isEmpty()) {
        show_page(QStringLiteral("settings"));
        notice(this, QStringLiteral("API Key 필요"), QStringLiteral("설정에서 NEXON Open API Key를 입력하세요."),
               QStringLiteral("info"));
        return;
    }
    const QString title = QStringLiteral("검색 조건");
    for (ConditionCard* card : condition_cards) {
        const QString n = QString::number(card->index);
        QString text = card->level->text();
        const bool has_text = !text.isEmpty();
        int pos = 0;
        const QValidator* validator = card->level->validator();
        // validate() may change the string it is given, so it works on a local copy and the field
        // stays as typed. A half-typed value is Intermediate to a validator, and that is refused
        // here as well as Invalid.
        if (has_text && validator != nullptr && validator->validate(text, pos) != QValidator::Acceptable) {
            notice(this, title, n + QStringLiteral("번 레벨은 1~300 사이로 입력하세요."), QStringLiteral("info"));
            card->level->setFocus();
            return;
        }
        // Index 0 of the job list counts as no job chosen, as does -1, the index of a combo box
        // without a selection.
        const bool has_job = card->job->currentIndex() > 0;
        // A card must be filled in completely or left completely blank; a blank one passes. With
        // only one half given, the focus goes to the half that is still missing.
        if (has_text != has_job) {
            notice(this, title, n + QStringLiteral("번 레벨과 직업을 모두 입력하거나 해당 칸을 지워 주세요."),
                   QStringLiteral("info"));
            if (has_text)
                card->job->setFocus();
            else
                card->level->setFocus();
            return;
        }
    }
    // Collected after the loop, when no card is half filled any more, so the count below is of
    // complete conditions.
    Json requests = collect_requests();
    if (requests.size() < 2) {
        notice(this, title, QStringLiteral("레벨과 직업 조건을 최소 2개 입력하세요."), QStringLiteral("info"));
        return;
    }
    try {
        // The three date checks share one way out: each refusal is an InputError whose text
        // becomes the notice. The comparison is strict, so the latest complete day itself is
        // accepted and the day after it is refused. sys_days turns both dates into day counts,
        // which compare correctly across months and years.
        const dates::Day day = dates::parse_flexible_search_date(Json(date_edit->text().toStdString()));
        dates::validate_ranking_day(day);
        if (std::chrono::sys_days{day} > std::chrono::sys_days{dates::latest_complete_historical_date_kst()})
            throw InputError("아직 공개되지 않은 기준일입니다.");
    } catch (const InputError& e) {
        notice(this, title, QString::fromUtf8(e.what()), QStringLiteral("info"));
        return;
    }

    // The list and the table are emptied together, since on_result numbers each new row by the
    // size of `results`. If only one were cleared, the row numbers and the badge would no longer
    // fit the table.
    results = Json::array();
    home_table->clear_results();
    count_badge->setText(QStringLiteral("0명"));
    search_btn->setText(QStringLiteral("검색 중지"));
    api_wait->clear(); // the new search's client tells of a wait still running
    status(QStringLiteral("검색 준비 중..."));
    log_box->appendPlainText(QStringLiteral("— 새 검색 시작 —"));
    log_box->appendPlainText(
        QStringLiteral("안정화 검색: 후보 내부 중첩 병렬 제거 · API 429 전체 쿨다운 · 결과표 증분 갱신"));

    // The form is read here once; editing it later does not change the running search.
    SearchThread* worker = create_search_thread(config(), requests);
    search_thread = worker;
    // The connections are made before start(), so no early signal is missed. With the window as
    // receiver, a signal emitted on the worker's own thread is queued and handled on the window's
    // thread, where widgets may be touched.
    connect(worker, &SearchThread::log, this, &MainWindow::log);
    connect(worker, &SearchThread::status, this, &MainWindow::status);
    connect(worker, &SearchThread::candidate_total, this,
            [this](int n) { log(QStringLiteral("본캐 후보 ") + QString::number(n) + QStringLiteral("명")); });
    connect(worker, &SearchThread::result_found, this, &MainWindow::on_result);
    connect(worker, &SearchThread::progress, this, &MainWindow::on_progress);
    // The conditions are captured by value, so the history record describes what this search was
    // started with even if the cards have been edited since.
    connect(worker, &SearchThread::completed, this,
            [this, requests](const Json& summary) { on_done(summary, requests); });
    connect(worker, &SearchThread::failed, this, &MainWindow::on_failed);
    connect(worker, &SearchThread::api_wait, api_wait, &shared::api_wait::Countdown::set);
    connect(worker, &SearchThread::api_pace, api_wait, &shared::api_wait::Countdown::set_pace);
    connect(worker, &SearchThread::api_retry, api_wait, &shared::api_wait::Countdown::set_retry);
    // The release hangs on the thread's own end and not on `completed` or `failed`: a QThread
    // object must not be destroyed while its thread still runs.
    connect(worker, &QThread::finished, this, &MainWindow::_release_search);
    worker->start();
}

void MainWindow::on_progress(int done, int total, int calls)
{
    status(QStringLiteral("후보 검증 ") + QString::number(done) + QStringLiteral("/") + QString::number(total) +
           QStringLiteral(" · API ") + QString::number(calls) + QStringLiteral("회"));
}

// Leaves search_thread alone, because the worker may still be winding down; _release_search drops
// it. Results that had already arrived stay in the table, and no history record is made. The
// notice comes last, when button, status and log already show the failure.
void MainWindow::on_failed(const QString& msg)
{
    api_wait->clear(); // before the ending's status, which it must not cover
    search_btn->setText(QStringLiteral("검색 시작"));
    status_dot::set(status_label, QStringLiteral("오류가 발생했습니다."), status_dot::Shown::Failure);
    log(QStringLiteral("오류 · ") + msg);
    notice(this, QStringLiteral("검색 오류"), shared::search_session::failure_notice(msg), QStringLiteral("error"));
}

void MainWindow::_release_search()
{
    // sender() names the worker whose end is being handled. It is null when the method is called
    // directly and not through a signal, and then there is nothing to release.
    auto* worker = qobject_cast<SearchThread*>(sender());
    if (worker == nullptr)
        return;
    // The pointer is cleared only if it still refers to this worker, so a late end cannot make the
    // window forget a different one.
    if (search_thread.data() == worker)
        search_thread = nullptr;
    // Deletion waits for the event loop, because the worker is the sender of the signal being
    // handled at this moment.
    worker->deleteLater();
}

// Adds one result as it arrives, so rows stand in order of arrival until on_done has the table
// rebuilt in the chosen order.
void MainWindow::on_result(const Json& r)
{
    try {
        Json stamped = r;
        const QString now = local_now();
        // From "2024-05-06T07:08:09", left(10) takes the date and mid(11, 5) takes "07:08"; the
        // line break puts them on two lines of the cell.
        stamped["_display_time"] = (now.left(10) + QStringLiteral("\n") + now.mid(11, 5)).toStdString();
        results.push_back(std::move(stamped));
        // Taken after the push, so the first result is number 1 and the same number serves as the
        // badge's count.
        const int n = int(results.size());
        home_table->add_result(results.back(), n);
        count_badge->setText(QString::number(n) + QStringLiteral("명"));
    } catch (const std::exception& e) {
        log(QStringLiteral("오류 · ") + QString::fromUtf8(e.what()));
    }
}

// Turns the worker's summary into one of three endings, then updates the status, the footer, the
// history and the tables. An exception along the way ends up in the log and does not escape into
// Qt's event loop.
void MainWindow::on_done(const Json& d, const Json& req)
{
    api_wait->clear(); // before the ending's status, which it must not cover
    try {
        search_btn->setText(QStringLiteral("검색 시작"));
        const std::int64_t unresolved = count_of(d, "unresolved");
        QString state;
        QString message;
        // Tested first, so a summary with both flags set reads as stopped and lists no reasons for
        // being incomplete.
        if (flag_of(d, "stopped")) {
            state = QStringLiteral("중단");
            message =
                QStringLiteral("검색이 중지되었습니다 · 미확인 ") + QString::number(unresolved) + QStringLiteral("명");
        } else if (flag_of(d, "incomplete")) {
            state = QStringLiteral("미완료");
            QStringList reasons;
            // Several reasons can hold at once, so these are separate tests and the texts are
            // joined with " / ".
            if (unresolved != 0)
                reasons << QStringLiteral("미확인 ") + QString::number(unresolved) +
                               QStringLiteral("명 · 같은 조건으로 다시 검색해 주세요");
            if (flag_of(d, "scope_limited"))
                reasons << QStringLiteral("후보 수집 한도 도달 · 설정에서 한도를 늘려 주세요");
            // Page numbers count from 1 here: a 0, which a missing field also gives, means that no
            // unread page is reported.
            if (const std::int64_t page = count_of(d, "unread_page"); page > 0)
                reasons << QString::fromUtf8(UNREAD_PAGE_REASON)
                               .arg(qs(
                                   core::equipment_engine::ranking_page_label(member(d, "unread_world_type"), page)));
            message = QStringLiteral("검색이 완료되지 않았습니다 · ") + reasons.join(QStringLiteral(" / "));
        } else {
            state = QStringLiteral("완료");
            message =
                QStringLiteral("검색이 완료되었습니다. (") + QString::number(results.size()) + QStringLiteral("명)");
        }
        // A search that left candidates unchecked, stopped or not, does not read as done at a glance.
        _run_status = message;
        // An incomplete search is always marked unfinished, even with no candidate left over, as
        // its list may have been cut short. A stopped one is marked only if candidates remain:
        // stopped with 4 unresolved is Unfinished, with 0 it is Plain.
        const bool unchecked = state == QStringLiteral("미완료") || (state == QStringLiteral("중단") && unresolved > 0);
        status_dot::set(status_label, message, unchecked ? status_dot::Shown::Unfinished : status_dot::Shown::Plain);
        const QString now = local_now();
        footer_meta->setText(QStringLiteral("데이터 출처: NEXON Open API   |   마지막 갱신: ") + now.left(10) +
                             QStringLiteral(" ") + now.mid(11, 5));

        // The history names the condition with the highest level. The null test takes the first
        // condition even at level 0, and the strict comparison keeps the earlier of two equals:
        // levels 200, 250, 250 pick the second condition.
        const Json* main = nullptr;
        std::int64_t top = 0;
        if (req.is_array()) {
            for (const Json& condition : req) {
                const std::int64_t level = int_field(member(condition, "level")).value_or(0);
                if (main == nullptr || level > top) {
                    main = &condition;
                    top = level;
                }
            }
        }
        // These keys are the ones refresh_history looks up; a key renamed on one side only leaves
        // its column blank.
        Json entry = Json::object();
        entry["time"] = now.mid(11, 8).toStdString();
        entry["main"] =
            main == nullptr ? std::string() : "Lv." + field_or(*main, "level", "") + " " + field_or(*main, "class", "");
        entry["conds"] = req.is_array() ? req.size() : 0;
        entry["cand"] = count_of(d, "candidate_total");
        entry["perfect"] = count_of(d, "perfect");
        entry["partial"] = count_of(d, "partial");
        entry["unresolved"] = unresolved;
        entry["state"] = state.toStdString();
        entry["api"] = count_of(d, "api_calls");
        // Inserted at the front, so the newest search is the top row of the history table.
        history.insert(history.begin(), std::move(entry));
        refresh_history();
        rebuild_tables();
    } catch (const std::exception& e) {
        log(QStringLiteral("오류 · ") + QString::fromUtf8(e.what()));
    }
}

// Rebuilds every row from `history`. The order of `keys` is the order of the columns, and the 9 in
// the loop must match the number of keys. A record without one of them gets an empty cell.
void MainWindow::refresh_history()
{
    static const char* const keys[] = {"time",    "main",       "conds", "cand", "perfect",
                                       "partial", "unresolved", "state", "api"};
    history_table->setRowCount(int(history.size()));
    for (int row = 0; row < int(history.size()); ++row) {
        const Json& record = history[std::size_t(row)];
        for (int column = 0; column < 9; ++column) {
            const Json* value = kelvarn::json::find_member(record, keys[column]);
            auto* item = new QTableWidgetItem(value == nullptr ? QString() : text_of(*value));
            item->setTextAlignment(Qt::AlignCenter);
            // The table takes ownership of the item and deletes the one it held in that cell.
            history_table->setItem(row, column, item);
        }
    }
}

// Sorts pointers to the results, so `results` itself keeps its order of arrival, which the CSV
// export uses.
void MainWindow::rebuild_tables()
{
    try {
        std::vector<const Json*> order;
        order.reserve(results.size());
        for (const Json& r : results)
            order.push_back(&r);
        // Without a combo box the match order applies. Any index other than 0 selects the level
        // order.
        const int mode = sort_combo != nullptr ? sort_combo->currentIndex() : 0;
        auto key = mode == 0 ? &MainWindow::match_order : &MainWindow::level_order;
        // Each key is worked out once, before sorting, because building one means reading and
        // converting JSON fields; doing that in the comparison would repeat it many times per row.
        std::vector<std::pair<std::pair<std::int64_t, std::int64_t>, const Json*>> keyed;
        keyed.reserve(order.size());
        for (const Json* r : order)
            keyed.emplace_back(key(*r), r);
        // Only the keys are compared, never the pointers, and the stable sort leaves results with
        // equal keys in order of arrival.
        std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        std::vector<ResultTable::RankedResult> rows;
        rows.reserve(keyed.size());
        int rank = 0;
        for (const auto& [k, r] : keyed)
            rows.emplace_back(*r, ++rank);
        // A row's widgets cost milliseconds: hundreds of rows go in over several event-loop turns.
        home_table->fill_results(std::move(rows));
    } catch (const std::exception& e) {
        log(QStringLiteral("오류 · ") + QString::fromUtf8(e.what()));
    }
}

void MainWindow::export_csv()
{
    if (results.empty()) {
        notice(this, QStringLiteral("CSV 저장"), QStringLiteral("저장할 검색 결과가 없습니다."),
               QStringLiteral("info"));
        return;
    }
    const QString path = kelvarn::ui::dialog_theme::themed_save_file(this, QStringLiteral("결과 CSV 저장"),
                                                                     QStringLiteral("union_champion_results.csv"),
                                                                     QStringLiteral("CSV (*.csv)"))
                             .first;
    // An empty path means the dialog was cancelled, which ends the export without a message.
    if (path.isEmpty())
        return;
    // Through a temporary file: a write that fails keeps the user's earlier file whole.
    QString error;
    try {
        kelvarn::atomic_file::write_bytes(kelvarn::path_text::from_qstring(path), union_results_csv(results));
    } catch (const FileError& e) {
        error = QString::fromStdString(
            kelvarn::atomic_file::failure_text(kCsvFailed, kelvarn::path_text::from_qstring(path), e.what()));
    } catch (const std::bad_alloc&) {
        error = QString::fromStdString(kelvarn::atomic_file::failure_text(
            kCsvFailed, kelvarn::path_text::from_qstring(path), "메모리가 부족합니다."));
    }
    // `error` stays null only if the write went through. The status line is a single line, so
    // section() drops the text up to the first line break: "A\nB" leaves "B". The notice below
    // shows the whole text.
    if (!error.isNull()) {
        // An earlier save's success must not stand on the status line.
        if (status_label->text() == QStringLiteral("CSV 저장이 완료되었습니다."))
            status_dot::set(status_label, QStringLiteral("CSV 저장 실패 · ") + error.section(QLatin1Char('\n'), 1),
                            status_dot::Shown::Failure);
        notice(this, QStringLiteral("파일 저장 실패"), error, QStringLiteral("warning"));
        return;
    }
    status(QStringLiteral("CSV 저장이 완료되었습니다."));
}

// exec() keeps this call waiting until the dialog is closed, while its own event loop goes on
// delivering signals to the window.
void MainWindow::open_detail(const Json& r)
{
    if (api_key().isEmpty()) {
        notice(this, QStringLiteral("API Key 필요"),
               QStringLiteral("현재 캐릭터 정보를 다시 조회하려면 설정의 API Key가 필요합니다."),
               QStringLiteral("info"));
        return;
    }
    try {
        // The dialog gets a function and not a copy of the key, so each call reads the key as it
        // is in the settings at that time.
        auto* dialog = new DetailDialog(this, r, [this] { return api_key(); });
        dialog->exec();
        // A closed dialog goes once its worker has ended; a late outcome still reaches it first.
        dialog->dispose_when_idle();
    } catch (const std::exception& e) {
        notice(this, QStringLiteral("상세 조회"), QString::fromUtf8(e.what()), QStringLiteral("error"));
    }
}

} // namespace kelvarn::ui::union_ui
