// The outfit finder page's search control: reading the form, saving the conditions, running one
// worker and following its signals; and the CSV export of the results.
#include <exception>
#include <filesystem>
#include <string>
#include <utility>

#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTableWidget>

#include "kelvarn/base/atomic_file.h"
#include "kelvarn/base/csv.h"
#include "kelvarn/base/errors.h"
#include "kelvarn/base/file_cause.h"
#include "kelvarn/base/path_text.h"
#include "kelvarn/base/py.h"
#include "kelvarn/core/coordi_catalog/coordi_catalog.h"
#include "kelvarn/core/coordi_engine/coordi_engine.h"
#include "kelvarn/core/equipment_engine/atomic_json.h"
#include "kelvarn/core/equipment_engine/korea_dates.h"
#include "kelvarn/dev_config.h"
#include "kelvarn/paths.h"
#include "kelvarn/shared/calendar/calendar.h"
#include "kelvarn/shared/search_session.h"
#include "kelvarn/ui/common_shell/common_shell.h"
#include "kelvarn/ui/coordi_module/coordi_module.h"
#include "kelvarn/ui/dialog_theme/dialog_theme.h"
#include "kelvarn/ui/status_dot.h"

namespace kelvarn::ui::coordi_module {

namespace ee = core::equipment_engine;
namespace fs = std::filesystem;

namespace {

QString qs(const std::string& text)
{
    return QString::fromStdString(text);
}

const char* const CONDITION_FIELDS[] = {"date", "min_level",   "max_level",     "max_pages",    "job_group",
                                        "job",  "world_types", "server_filter", "wanted_names", "match_mode"};

std::string text_of(const Json& value)
{
    if (value.is_string())
        return value.get<std::string>();
    return value.is_null() ? std::string() : py::str(value);
}

QString look_mode_text(const Json& row)
{
    const Json& mode = json::member(row, "look_mode");
    return mode.is_string() && mode.get<std::string>() == "1" ? QStringLiteral("추가 외형")
                                                              : QStringLiteral("기본 외형");
}

QString joined_sources(const Json& row)
{
    QStringList parts;
    const Json& sources = json::member(row, "match_sources");
    if (sources.is_array())
        for (const Json& source : sources)
            parts.append(qs(text_of(source)));
    return parts.join(QStringLiteral(", "));
}

// The eight cells of a result line, as the table and the CSV show them.
QStringList cells_of(const Json& row)
{
    return {qs(text_of(json::member(row, "character_name"))),
            qs(text_of(json::member(row, "world_name"))),
            qs(text_of(json::member(row, "level"))),
            qs(text_of(json::member(row, "class_name"))),
            joined_sources(row),
            qs(text_of(json::member(row, "item_count"))),
            look_mode_text(row),
            qs(text_of(json::member(row, "outfit_full")))};
}

void csv_record(csv::Writer& writer, const QStringList& fields, bool guard)
{
    for (const QString& text : fields) {
        std::string field = text.toStdString();
        if (guard && !field.empty() && (field[0] == '=' || field[0] == '+' || field[0] == '-' || field[0] == '@'))
            field.insert(0, 1, '\'');
        writer.field(field);
    }
    writer.end_record();
}

} // namespace

Json CoordiModule::config() const
{
    const std::vector<std::string> wanted =
        core::coordi_engine::parse_query_items(Json(query->toPlainText().toStdString()));
    if (wanted.empty())
        throw InputError("찾을 아이템·헤어·성형·피부 이름을 입력하세요.");
    const std::vector<std::string> slot_errors = core::coordi_catalog::selection_errors(wanted);
    if (!slot_errors.empty()) {
        std::string message;
        for (const std::string& line : slot_errors)
            message += (message.empty() ? "" : "\n") + line;
        throw InputError(message);
    }
    if (lv_min->value() > lv_max->value())
        throw InputError("레벨 범위를 확인하세요.");
    const QVariantList chosen = world_type->currentData().toList();
    if (chosen.isEmpty())
        throw InputError("월드 유형을 하나 이상 선택하세요.");
    const ee::Day day = ee::parse_flexible_search_date(Json(date->text().toStdString()));
    const ee::Day today = ee::today_kst();
    ee::validate_ranking_day(day);
    if (day > today)
        throw InputError("조회 가능한 날짜를 선택하세요.");
    if (day != today && day > ee::latest_complete_historical_date_kst())
        throw InputError("해당 날짜의 데이터가 아직 준비되지 않았습니다.");
    const std::string key = dev_config::get_nexon_api_key();
    if (key.empty())
        throw InputError("공통 설정에서 NEXON Open API 키를 등록하세요.");

    const bool realtime = day == today;
    Json kinds = Json::array();
    for (const QVariant& kind : chosen)
        kinds.push_back(kind.toInt());
    Json names = Json::array();
    for (const std::string& name : wanted)
        names.push_back(name);
    Json cfg = Json::object();
    cfg["api_key"] = key;
    cfg["date"] = ee::iso_date(day);
    cfg["ranking_date"] = realtime ? ee::iso_date(ee::latest_available_ranking_date_kst()) : ee::iso_date(day);
    cfg["realtime"] = realtime;
    cfg["min_level"] = lv_min->value();
    cfg["max_level"] = lv_max->value();
    cfg["job_group"] = group->currentText().toStdString();
    cfg["job"] = job->currentText().toStdString();
    cfg["world_types"] = kinds;
    cfg["server_filter"] = server->currentData().toString().toStdString();
    cfg["world_name"] = "";
    cfg["max_pages"] = max_pages->value();
    cfg["wanted_names"] = names;
    cfg["match_mode"] = match_mode->currentData().toString().toStdString();
    const Json options = dev_config::service_search_options();
    for (const auto& [name, value] : options.items())
        cfg[name] = value;
    return cfg;
}

void CoordiModule::start()
{
    if (worker != nullptr)
        return;
    Json cfg;
    try {
        cfg = config();
    } catch (const std::exception& error) {
        // Input errors and catalog data errors alike: the message is meant for the user as it is.
        common_shell::show_notice(this, QStringLiteral("검색 조건 확인"), QString::fromUtf8(error.what()),
                                  QStringLiteral("warning"));
        return;
    }

    // The writer makes the user-data folder, and a failed write leaves no temporary file behind.
    const fs::path conditions = paths::USER_DATA_DIR() / "coordi_conditions.json";
    try {
        Json record = Json::object();
        for (const char* field : CONDITION_FIELDS)
            record[field] = cfg.at(field);
        ee::atomic_write_json(conditions, record, atomic_file::Namer::program);
    } catch (const std::exception& error) {
        log_box->appendPlainText(QStringLiteral("조건 저장 실패: ") +
                                 QString::fromStdString(file_cause::line_with_file(error.what(), conditions)));
    }

    rows.clear();
    table->setRowCount(0);
    count_label->setText(QStringLiteral("코디 검색 결과 · 0명"));
    export_button->setEnabled(false);
    _clear_preview();

    progress_bar->show();
    stop_button->show();
    search_button->setEnabled(false);
    reset_button->setEnabled(false);
    stop_button->setEnabled(true);
    progress_bar->setValue(0);
    api_wait->clear(); // the new search's client tells of a wait still running
    _run_status(QStringLiteral("랭킹 후보 수집 중..."));
    log_box->appendPlainText(QStringLiteral("검색 시작 · 기준일 ") + qs(cfg["date"].get<std::string>()) +
                             QStringLiteral(" · 후보 랭킹 ") + qs(cfg["ranking_date"].get<std::string>()));

    worker = new CoordiSearchThread(cfg, this);
    connect(worker, &CoordiSearchThread::log, log_box, &QPlainTextEdit::appendPlainText);
    connect(worker, &CoordiSearchThread::progress, this, &CoordiModule::_progress);
    connect(worker, &CoordiSearchThread::result_found, this, &CoordiModule::add_result);
    connect(worker, &CoordiSearchThread::completed, this, &CoordiModule::_search_ended);
    connect(worker, &CoordiSearchThread::api_wait, api_wait, &shared::api_wait::Countdown::set);
    connect(worker, &CoordiSearchThread::api_pace, api_wait, &shared::api_wait::Countdown::set_pace);
    connect(worker, &CoordiSearchThread::api_retry, api_wait, &shared::api_wait::Countdown::set_retry);
    connect(worker, &CoordiSearchThread::failed, this, &CoordiModule::_failed);
    connect(worker, &QThread::finished, this, &CoordiModule::_finished);
    show_page(QStringLiteral("results"));
    worker->start();
}

void CoordiModule::stop()
{
    if (worker == nullptr || !worker->isRunning())
        return;
    worker->stop();
    api_wait->clear(); // nothing more is waited for
    status_label->setText(QStringLiteral("검색을 중지하는 중입니다..."));
    // Disabled with the focus, the button would pass it round the window to the logo: it stays on the
    // page in sight, and the start button takes it when the search has ended, as in the equipment tool.
    if (stop_button->hasFocus()) {
        _focus_start_when_done = true;
        QWidget* page = stack->currentWidget();
        for (QWidget* w = page->nextInFocusChain(); w != page; w = w->nextInFocusChain())
            if (page->isAncestorOf(w) && w->isEnabled() && w->isVisible() &&
                (w->focusPolicy() & Qt::TabFocus) == Qt::TabFocus && w->focusProxy() == nullptr) {
                w->setFocus(Qt::TabFocusReason);
                break;
            }
    }
    stop_button->setEnabled(false);
}

void CoordiModule::_progress(const QString& phase, int done, int total)
{
    const double share = double(done) * 100.0 / double(std::max(1, total));
    progress_bar->setValue(int(share));
    const QString label = phase == QLatin1String("rank") ? QStringLiteral("후보 수집") : QStringLiteral("코디 확인");
    _run_status(label + QStringLiteral(" · ") + qs(py::thousands(done)) + QStringLiteral(" / ") +
                qs(py::thousands(total)));
}

void CoordiModule::_run_status(const QString& text)
{
    _last_run_status = text;
    status_dot::set_running(status_label, api_wait->shown() ? api_wait->text() : text, api_wait->running());
}

void CoordiModule::_search_ended(const QString& text)
{
    api_wait->clear();
    // Stopped before its end: candidates are left unchecked.
    status_dot::set(status_label, text,
                    text == QString::fromUtf8(STOPPED_TEXT.data(), qsizetype(STOPPED_TEXT.size()))
                        ? status_dot::Shown::Unfinished
                        : status_dot::Shown::Plain);
}

void CoordiModule::_failed(const QString& message)
{
    api_wait->clear();
    status_dot::set(status_label, QStringLiteral("검색 오류 · 진행 로그를 확인하세요."), status_dot::Shown::Failure);
    log_box->appendPlainText(message);
    // The reason is told where the player looks, as the other tools do, not only in the log.
    common_shell::show_notice(this, QStringLiteral("검색 오류"), shared::search_session::failure_notice(message),
                              QStringLiteral("error"));
}

void CoordiModule::_finished()
{
    QObject* source = sender();
    if (source == nullptr || source != worker)
        return;
    progress_bar->hide();
    stop_button->hide();
    search_button->setEnabled(true);
    reset_button->setEnabled(true);
    stop_button->setEnabled(false);
    if (std::exchange(_focus_start_when_done, false) && search_button->isVisible())
        search_button->setFocus(Qt::OtherFocusReason);
    CoordiSearchThread* done = worker;
    worker = nullptr;
    done->deleteLater();
}

void CoordiModule::add_result(const kelvarn::Json& row)
{
    const int line = int(rows.size());
    rows.push_back(row);
    table->insertRow(line);
    const QStringList cells = cells_of(row);
    for (int column = 0; column < cells.size(); ++column) {
        auto* item = new QTableWidgetItem(cells[column]);
        item->setToolTip(cells[column]);
        if (column == 1 || column == 2 || column == 3 || column == 5 || column == 6)
            item->setTextAlignment(Qt::AlignCenter);
        table->setItem(line, column, item);
    }
    count_label->setText(QStringLiteral("코디 검색 결과 · ") + qs(py::thousands(std::int64_t(rows.size()))) +
                         QStringLiteral("명"));
    export_button->setEnabled(true);
}

void CoordiModule::write_csv(const QString& path) const
{
    // Built whole in memory, then swapped in: a failed write leaves the previous file as it was.
    std::string out(csv::BOM);
    csv::Writer writer(out);
    csv_record(writer, HEADERS, false);
    for (const Json& row : rows)
        csv_record(writer, cells_of(row), true);
    atomic_file::write_bytes(path_text::from_qstring(path), out);
}

void CoordiModule::export_csv()
{
    if (rows.empty())
        return;
    const auto [path, filter] =
        dialog_theme::themed_save_file(this, QStringLiteral("코디 검색 결과 저장"),
                                       QStringLiteral("Kelvarn_코디검색.csv"), QStringLiteral("CSV (*.csv)"));
    if (path.isEmpty())
        return;
    try {
        write_csv(path);
    } catch (const std::exception& error) {
        const std::string text =
            atomic_file::failure_text("CSV 파일을 저장하지 못했습니다", path_text::from_qstring(path), error.what());
        // An earlier save's success must not stand on the status line.
        if (status_label->text() == QStringLiteral("CSV 파일을 저장했습니다."))
            status_dot::set(status_label,
                            QStringLiteral("CSV 저장 실패 · ") +
                                QString::fromStdString(text).section(QLatin1Char('\n'), 1),
                            status_dot::Shown::Failure);
        common_shell::show_notice(this, QStringLiteral("파일 저장 실패"), QString::fromStdString(text),
                                  QStringLiteral("warning"));
        return;
    }
    status_dot::set(status_label, QStringLiteral("CSV 파일을 저장했습니다."));
}

} // namespace kelvarn::ui::coordi_module
