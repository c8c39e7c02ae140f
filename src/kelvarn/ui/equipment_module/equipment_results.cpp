// The standalone page's results page and its receiving end of a running search: result intake, the
// table cells, progress, completion, failure, the log and status lines and the elapsed time.
#include <algorithm>
#include <cmath>
#include <span>
#include <string>

#include <QDateTime>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSplitter>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include "kelvarn/base/clock.h"
#include "kelvarn/base/py.h"
#include "kelvarn/core/job_catalog/job_catalog.h"
#include "kelvarn/shared/bounded_label.h"
#include "kelvarn/shared/remote_image_label.h"
#include "kelvarn/shared/result_batches.h"
#include "kelvarn/shared/result_item.h"
#include "kelvarn/shared/result_view/result_view_bar.h"
#include "kelvarn/shared/result_view/table_keys.h"
#include "kelvarn/ui/common_shell/common_shell.h"
#include "kelvarn/ui/equipment_module/equipment_module.h"
#include "kelvarn/ui/equipment_stats_ui/equipment_stats_ui.h"
#include "kelvarn/ui/row_failure.h"
#include "kelvarn/ui/status_dot.h"

namespace kelvarn::ui::equipment_module {
namespace {

// The export button, as the ending of a search whose record is not stored names it.
constexpr const char* CSV_BUTTON = "↓ 전체 결과 내보내기 (CSV)";

// Hands back a pointer into the row itself, or null when the row is not an object or lacks the
// key. The pointer is good only as long as the row lives and stays unchanged. A key that is
// present with a JSON null still gives a non-null pointer, so callers that treat null as absent
// must test for it themselves, as on_done() does with "candidates".
const Json* find_value(const Json& row, const char* key)
{
    if (!row.is_object())
        return nullptr;
    const auto found = row.find(key);
    return found == row.end() ? nullptr : &*found;
}

// The text form of a field; an absent field reads as "".
std::string field_text(const Json& row, const char* key)
{
    const Json* value = find_value(row, key);
    return value ? py::str(*value) : std::string();
}

// An absent key counts as false, so a completion state has to carry only the flags that apply.
bool flag(const Json& d, const char* key)
{
    const Json* value = find_value(d, key);
    return value && py::truthy(*value);
}

// A count of the completion state; absent, empty or unreadable counts 0.
std::int64_t count_of(const Json& d, const char* key)
{
    const Json* value = find_value(d, key);
    if (!value || !py::truthy(*value))
        return 0;
    // Unreadable input can show itself in two ways here, as an empty optional or as an exception,
    // and both end as 0. The caller cannot tell such a 0 from a real one.
    try {
        return py::to_int(*value).value_or(0);
    } catch (const std::exception&) {
        return 0;
    }
}

QString thousands(std::int64_t n)
{
    return py::qs(py::thousands(n));
}

// One decimal, so 45.678 becomes "45.7%".
QString percent_text(double p)
{
    return QString::number(p, 'f', 1) + QStringLiteral("%");
}

// The live bar counts in tenths of a percent: 45.67 gives 456, the fraction being cut off, and 120
// is clamped to 100 and gives 1000. on_done() writes that same 1000 for a full bar.
int bar_value(double p)
{
    return int(std::clamp(p, 0.0, 100.0) * 10.0);
}

} // namespace

// Creates the widgets that the intake, progress and ending methods below write to, so it has to
// run before the first of them is called. Inside it the table comes first, because the batcher,
// the view bar and the keyboard handling are all built around it.
void EquipmentModule::_build_results()
{
    QWidget* results_page = page(QStringLiteral("results"));
    auto* layout = new QVBoxLayout(results_page);
    layout->setContentsMargins(6, 4, 6, 10);
    layout->setSpacing(8);

    auto* export_button = new QPushButton(QStringLiteral("↓  전체 결과 내보내기 (CSV)"));
    export_button->setObjectName(QStringLiteral("ghostButton"));
    connect(export_button, &QPushButton::clicked, this, [this] { export_csv(); });
    layout->addWidget(_page_header(this, QStringLiteral("검색 결과"),
                                   QStringLiteral("조건과 일치한 장비 보유 캐릭터를 확인합니다."), export_button));

    auto* metrics = new QHBoxLayout;
    metrics->setSpacing(8);
    metric_results =
        new MetricBox(QStringLiteral("검색 결과"), QStringLiteral("0"), QStringLiteral("중복 제외 캐릭터"));
    metric_candidates = new MetricBox(QStringLiteral("후보 캐릭터"), QStringLiteral("0"), QStringLiteral("스캔 대상"));
    metric_progress = new MetricBox(QStringLiteral("처리 진행"), QStringLiteral("0%"), QStringLiteral("현재 검색"));
    metric_429 = new MetricBox(QStringLiteral("429 대기"), QStringLiteral("0"), QStringLiteral("호출 제한 횟수"));
    for (MetricBox* box : {metric_results, metric_candidates, metric_progress, metric_429})
        metrics->addWidget(box);
    layout->addLayout(metrics);

    // Held in a local of its own type first, because set_max_lines() is called through
    // BoundedLabel before the pointer goes into the member.
    auto* conditions =
        new shared::bounded_label::BoundedLabel(QStringLiteral("적용 조건 · 검색을 실행하면 표시됩니다."));
    conditions->set_max_lines(3); // the whole summary is the tool tip
    applied_conditions = conditions;
    applied_conditions->setObjectName(QStringLiteral("appliedConditions"));
    applied_conditions->setStyleSheet(QStringLiteral(
        "background:#102239;border:1px solid #31577E;border-radius:7px;padding:8px 10px;color:#BBD0E8;"));
    layout->addWidget(applied_conditions);

    result_tabs = new QTabWidget;
    result_tabs->setStyleSheet(QStringLiteral(
        "QTabWidget::pane{border:1px solid #24476B;border-radius:6px;}QTabBar::tab{background:#102239;color:#"
        "BBD0E8;padding:9px 20px;}QTabBar::tab:selected{background:#493AB7;color:white;}"));
    layout->addWidget(result_tabs, 1);

    auto* list_tab = new QWidget;
    auto* list_tab_layout = new QVBoxLayout(list_tab);
    list_tab_layout->setContentsMargins(0, 4, 0, 0);
    result_tabs->addTab(list_tab, QStringLiteral("검색 목록"));

    statistics = new equipment_stats_ui::EquipmentStatsWidget(core::job_catalog::JOB_GROUPS());
    connect(statistics, &equipment_stats_ui::EquipmentStatsWidget::characterRequested, this,
            [this](const std::shared_ptr<const Json>& row) { _open_statistics_character(row); });
    result_tabs->addTab(statistics, QStringLiteral("결과 통계"));

    auto* splitter = new QSplitter(Qt::Horizontal);
    auto* list_panel = new QFrame;
    list_panel->setObjectName(QStringLiteral("sectionPanel"));
    auto* list_layout = new QVBoxLayout(list_panel);
    list_layout->setContentsMargins(10, 10, 10, 10);
    list_layout->setSpacing(7);
    auto* list_header = new QHBoxLayout;
    list_header->addWidget(L(QStringLiteral("검색 목록"), QStringLiteral("subSectionTitle")));
    count_badge = L(QStringLiteral("0명"), QStringLiteral("countBadge"));
    list_header->addWidget(count_badge);
    list_header->addStretch(1);
    list_layout->addLayout(list_header);

    // The eight columns match the eight values of _result_values() one for one. A column added or
    // moved here needs the same change there, and also in the tooltip's column 3 and the numeric
    // column 4. The typed local is kept because make_keyboard_table() is given the KeyboardTable,
    // while the rest of the page works through the member.
    auto* keyed = new shared::result_view::KeyboardTable(0, 8);
    table = keyed;
    table->setHorizontalHeaderLabels({QStringLiteral("닉네임"), QStringLiteral("월드"), QStringLiteral("직업"),
                                      QStringLiteral("장비명"), QStringLiteral("스타포스"), QStringLiteral("작/강화"),
                                      QStringLiteral("잠재능력"), QStringLiteral("에디셔널 잠재능력")});
    table->verticalHeader()->hide();
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->setAlternatingRowColors(true);
    QHeaderView* header = table->horizontalHeader();
    header->setDefaultAlignment(Qt::AlignCenter);
    // The first six columns are fixed and take 733 pixels together. The two potential columns
    // stretch and share whatever is left, which is why the last section's own stretching is
    // switched off below.
    const int widths[] = {110, 78, 82, 205, 78, 180};
    for (int column = 0; column < 6; ++column) {
        header->setSectionResizeMode(column, QHeaderView::Fixed);
        table->setColumnWidth(column, widths[column]);
    }
    header->setSectionResizeMode(6, QHeaderView::Stretch);
    header->setSectionResizeMode(7, QHeaderView::Stretch);
    header->setStretchLastSection(false);
    table->setTextElideMode(Qt::ElideRight);
    shared::result_view::make_keyboard_table(
        keyed, shared::result_view::EnterKey::OpensRow,
        [this](const QModelIndex& index) { open_detail(index.row(), index.column()); }, row_failure::notice(this));
    connect(table, &QTableWidget::itemSelectionChanged, this, [this] { _update_detail_preview(); });

    // Turns queued rows into table cells: _result_values() supplies the texts, _result_tooltip()
    // the tips and _update_result_counts() is the callback for the counters. The row formatter
    // captures nothing, so it must stay free of page state. Numeric column 4 is the star force
    // column, counted from zero.
    result_batcher = std::make_unique<shared::result_batches::TableResultBatcher>(
        table, [](const Json& row) { return _result_values(row); }, [this] { _update_result_counts(); },
        _result_tooltip, 48, 80, 160, shared::result_batches::TableResultBatcher::NumericColumns{{4, "스타포스"}});
    // Read at call time: clearing replaces the list.
    result_view = new shared::result_view::ResultViewBar(
        table, [this] { return std::span<const std::shared_ptr<Json>>(results); }, this);
    // Both button handlers catch and log, since an exception must not travel out of a Qt slot into
    // the event loop. Whether resume can be pressed after a failure is decided in
    // _offer_stored_search().
    connect(result_view->retry, &QPushButton::clicked, this, [this] {
        try {
            retry_failed();
        } catch (const std::exception& error) {
            qWarning("retry failed: %s", error.what());
        }
    });
    connect(result_view->resume, &QPushButton::clicked, this, [this] {
        try {
            resume_last_search();
        } catch (const std::exception& error) {
            qWarning("resume failed: %s", error.what());
        }
    });
    list_layout->addWidget(result_view);
    list_layout->addWidget(table, 1);
    splitter->addWidget(list_panel);

    auto* detail_card = new QFrame;
    detail_card->setObjectName(QStringLiteral("detailCard"));
    auto* detail_layout = new QVBoxLayout(detail_card);
    detail_layout->setContentsMargins(12, 11, 12, 12);
    detail_layout->setSpacing(7);
    detail_layout->addWidget(L(QStringLiteral("선택한 장비 상세 정보"), QStringLiteral("subSectionTitle")));
    detail_layout->addWidget(
        L(QStringLiteral("행을 선택하면 장비 옵션과 캐릭터 정보가 표시됩니다."), QStringLiteral("mutedText")));
    detail_image = new shared::remote_images::RemoteImageLabel(80);
    detail_layout->addWidget(detail_image, 0, Qt::AlignHCenter);
    detail_text = new QPlainTextEdit;
    detail_text->setObjectName(QStringLiteral("detailText"));
    detail_text->setReadOnly(true);
    detail_text->setPlaceholderText(QStringLiteral("검색 결과를 선택하세요."));
    detail_layout->addWidget(detail_text, 1);
    auto* open_button = new QPushButton(QStringLiteral("상세 창 열기"));
    open_button->setObjectName(QStringLiteral("ghostButton"));
    connect(open_button, &QPushButton::clicked, this, [this] { _open_selected_detail(); });
    detail_layout->addWidget(open_button);
    splitter->addWidget(detail_card);
    // Only a starting split between list and detail card; the user can drag the handle afterwards.
    splitter->setSizes({820, 330});
    list_tab_layout->addWidget(splitter, 1);
}

void EquipmentModule::set_scope(const Json& cfg)
{
    statistics->set_scope(cfg);
}

void EquipmentModule::set_completion(const Json& state)
{
    result_view->set_completion(state);
}

// Puts the results side back to empty for a new run. The candidate, progress and 429 figures are
// not touched here; they keep their old values until on_progress() or on_done() writes them.
void EquipmentModule::clear_results()
{
    // The batcher goes first: the rows handed to it carry positions in the results list, and those
    // positions mean nothing once the list is replaced below.
    result_batcher->clear();
    statistics->clear();
    // The rows and their indexes are replaced together, because merge_character_result() works on
    // both as a pair. Old indexes over an empty list would point at rows that no longer exist.
    results = core::profile_display::ResultRows();
    result_indexes = core::profile_display::ResultIndexes();
    table->setRowCount(0);
    count_badge->setText(QStringLiteral("0명"));
    metric_results->value->setText(QStringLiteral("0"));
    log_metric_match->value->setText(QStringLiteral("0"));
    detail_text->clear();
    detail_image->set_remote(QString());
    // The search text is emptied before the filter is applied, so the next run does not start with
    // rows hidden by a word typed for the last one.
    result_view->query->clear();
    result_view->apply_filter();
}

// Takes one found row, merges it into the results and passes the stored form on to the statistics
// and the table. The row is copied into a shared object first, so the caller's object may go away
// afterwards. A failure is logged and loses this one row's display, not the search.
void EquipmentModule::on_result(const Json& row)
{
    try {
        const auto outcome =
            core::profile_display::merge_character_result(results, result_indexes, std::make_shared<Json>(row));
        // A merge that changed nothing ends here, which spares the recount and the repaint for a
        // repeated row.
        if (!outcome.changed)
            return;
        // Taken after the merge and by index, so it is the row as the results now hold it, not the
        // one that came in. The reference is into the list and must not be kept past the next
        // merge.
        const core::profile_display::ResultRow& stored = results[outcome.index];
        if (outcome.created) {
            statistics->add_result(stored);
        } else {
            // The replaced row may move the character between groups: count everything again.
            statistics->model.clear();
            // The model is filled directly, with a single schedule() at the end, instead of
            // calling add_result() for every row. The work grows with the list: with 500 rows
            // held, one replaced row means 500 additions.
            for (const core::profile_display::ResultRow& each : results)
                statistics->model.add(each);
            statistics->schedule();
        }
        // Queued under its position in the results list. A replaced row therefore goes to the
        // number it already has, and a new one to the end.
        result_batcher->enqueue(int(outcome.index), *stored);
    } catch (const std::exception& error) {
        qWarning("result intake failed: %s", error.what());
    }
}

// Formats one row as the eight cells in header order. With upgrades "8", scissors "3" and no
// scroll text the sixth cell reads "업글 8회 · 가위 3"; with none of the three it is empty.
std::vector<Json> EquipmentModule::_result_values(const Json& row)
{
    // Copies the field as it is, without turning it into text, so a star force that arrives as a
    // number stays a number for the numeric column. Only an absent field becomes "".
    const auto value = [&row](const char* key) {
        const Json* found = find_value(row, key);
        return found ? *found : Json("");
    };
    QStringList work;
    // Tested as text, not for truth: an upgrade count of 0 is shown as "업글 0회", and only an empty
    // or blank field is left out. The scroll text and the potential lines below are tested for
    // truth instead.
    const QString upgrades = py::qs(field_text(row, "업그레이드횟수"));
    if (!upgrades.trimmed().isEmpty())
        work << QStringLiteral("업글 ") + upgrades + QStringLiteral("회");
    const QString scissors = py::qs(field_text(row, "가위횟수"));
    if (!scissors.trimmed().isEmpty())
        work << QStringLiteral("가위 ") + scissors;
    if (const Json* scroll = find_value(row, "주문서작"); scroll && py::truthy(*scroll))
        work << py::qs(py::str(*scroll));
    // Empty lines are dropped before joining, so a first and third line without a second read "A /
    // C", with no gap to show which line was missing.
    const auto lines = [&row](const char* a, const char* b, const char* c) {
        QStringList parts;
        for (const char* key : {a, b, c}) {
            const Json* found = find_value(row, key);
            if (found && py::truthy(*found))
                parts << py::qs(py::str(*found));
        }
        return parts.join(QStringLiteral(" / "));
    };
    return {value("닉네임"),
            value("월드"),
            value("직업"),
            value("장비명"),
            value("스타포스"),
            Json(work.join(QStringLiteral(" · ")).toStdString()),
            Json(lines("잠재1", "잠재2", "잠재3").toStdString()),
            Json(lines("에디1", "에디2", "에디3").toStdString())};
}

// Adds a second line only to the item name, saying where the match was found. A row without a
// source is described as current equipment. The other columns return the cell value unchanged.
Json EquipmentModule::_result_tooltip(const Json& row, int column, const Json& value)
{
    if (column != 3)
        return value;
    const Json* source = find_value(row, "장비출처");
    return Json(py::str(value) + "\n일치 위치: " + (source ? py::str(*source) : std::string("현재 장비")));
}

// The number comes from the characters in the statistics model, not from the visible table rows,
// so typing a filter does not lower it. The filter runs before the preview is refreshed, so the
// preview works on the table as it is then shown.
void EquipmentModule::_update_result_counts()
{
    result_view->apply_filter();
    _update_detail_preview();
    const QString n = thousands(std::int64_t(statistics->model.characters.size()));
    count_badge->setText(n + QStringLiteral("명"));
    metric_results->value->setText(n);
    log_metric_match->value->setText(n);
}

// Only "rank" is told apart; any other stage name is shown as the equipment scan. Both stages use
// the whole bar, so it drops back when the scan starts after the ranking pages.
void EquipmentModule::on_progress(const QString& stage, std::int64_t cur, std::int64_t total)
{
    try {
        // A total of 0 is shown as 0% instead of dividing by it. The casts come before the
        // division, since 250 / 1000 in integers would be 0; this way it gives 25.0% and a bar
        // value of 250.
        const double p = total == 0 ? 0.0 : double(cur) / double(total) * 100.0;
        if (stage == QStringLiteral("rank")) {
            const QString pages = QString::number(cur) + QStringLiteral("/") + QString::number(total);
            _run_status(QStringLiteral("랭킹 후보 수집 · ") + pages + QStringLiteral(" 페이지"));
            live_state->setText(QStringLiteral("랭킹 후보 수집 중"));
            live_sub->setText(pages + QStringLiteral(" 페이지 처리"));
            log_metric_stage->value->setText(QStringLiteral("후보 수집"));
            metric_progress->value->setText(pages + QStringLiteral("p"));
        } else {
            // Remembered only in this branch, because here the total counts candidates, while in
            // the ranking stage it counts pages. on_done() falls back on this figure when its
            // state names no candidates.
            last_candidate_total = total;
            last_scan_current = cur;
            _run_status(QStringLiteral("장비 검사 · ") + thousands(cur) + QStringLiteral("/") + thousands(total));
            live_state->setText(QStringLiteral("장비 정보 조회 중"));
            live_sub->setText(thousands(cur) + QStringLiteral(" / ") + thousands(total) +
                              QStringLiteral(" 캐릭터 처리"));
            log_metric_stage->value->setText(QStringLiteral("장비 조회"));
            metric_candidates->value->setText(thousands(total));
            metric_progress->value->setText(percent_text(p));
            log_metric_scan->value->setText(thousands(cur) + QStringLiteral(" / ") + thousands(total));
        }
        live_progress->setValue(bar_value(p));
        live_percent->setText(percent_text(p));
    } catch (const std::exception& error) {
        qWarning("progress display failed: %s", error.what());
    }
}

void EquipmentModule::on_stage_counts(const Json& /*counters*/)
{
    // This page's searches report no stage counts.
}

// Shows how a search ended from the flags in its state. The flags are not exclusive: a stopped
// search may also be incomplete, and the texts below rank them in different ways. The button,
// counters, summary and log are all set under one try, so a failure part way leaves the rest of
// the display as it was.
void EquipmentModule::on_done(const Json& d)
{
    api_wait->clear(); // before the ending's status, which it must not cover
    try {
        // Rows still waiting in the batcher are written out first, so the ending is not shown over
        // a table that lacks the last matches.
        result_batcher->flush_all();
        result_view->set_completion(d);
        const bool stopped = flag(d, "stopped");
        const bool incomplete = flag(d, "incomplete");
        const bool scope_limited = flag(d, "scope_limited");
        // The first flag that is set wins here: stopped, then incomplete, then scope limited. The
        // summary below differs, as there incomplete replaces the stopped text.
        statistics->set_state(stopped         ? QStringLiteral("중지됨 · 수집된 결과 기준")
                              : incomplete    ? QStringLiteral("조회 미완료 · 수집된 결과 기준")
                              : scope_limited ? QStringLiteral("수집 범위 제한 · 수집된 결과 기준")
                                              : QStringLiteral("검색 완료 · 수집된 결과 기준"));
        search_btn->setText(QStringLiteral("검색 시작"));
        last_429 = count_of(d, "429");
        metric_429->value->setText(QString::number(last_429));
        // An absent or null count keeps the total last seen in on_progress(). A count of 0 is a
        // real value and is written.
        if (const Json* candidates = find_value(d, "candidates"); candidates && !candidates->is_null()) {
            last_candidate_total = count_of(d, "candidates");
            metric_candidates->value->setText(thousands(last_candidate_total));
        }

        // Has to come before failing() is read, so that the texts below describe the state after
        // this last attempt and not before it.
        _save_warning.retry_session();
        const bool unsaved = _save_warning.failing();
        const auto rows = std::int64_t(results.size());
        QString summary;
        if (stopped)
            summary = QStringLiteral("검색이 중지되었습니다.");
        else // a search whose results are not stored does not read as plainly done
            summary = (unsaved ? QStringLiteral("검색 종료 · 결과 ") : QStringLiteral("검색 완료 · 결과 ")) +
                      QString::number(rows) + QStringLiteral("건");
        // Replaces the text chosen above, also for a stopped search. With 1200 unresolved and 35
        // rows it reports both numbers and offers the retry. The scope note that follows is
        // appended instead, so it can join any of the endings.
        if (incomplete)
            summary = QStringLiteral("조회 미완료 · 미확인 ") + thousands(count_of(d, "unresolved")) +
                      QStringLiteral("명 · 확인된 결과 ") + thousands(rows) +
                      QStringLiteral("건 · 실패 대상 재조회 가능");
        if (scope_limited)
            summary += QStringLiteral(" · 수집 범위 제한 (랭킹 페이지 한도)");
        summary = _save_warning.ending(summary, QString::fromUtf8(CSV_BUTTON));
        // A search that left candidates unchecked (a stopped one too) does not read as done at a glance.
        status_dot::set(status_label, summary,
                        incomplete || stopped ? status_dot::Shown::Unfinished : status_dot::Shown::Plain);
        // The worker's own last line reads as done; the log ends with what was lost.
        if (unsaved)
            log(_save_warning.ending(QStringLiteral("기록 미저장"), QString::fromUtf8(CSV_BUTTON)));
        action_state->setText(summary);
        // The clock gives seconds as a floating value and Qt wants whole milliseconds, so the
        // product is rounded rather than cut. The footer shows the result in local time.
        const QDateTime now = QDateTime::fromMSecsSinceEpoch(qint64(std::llround(clock::time_seconds() * 1000.0)));
        footer_meta->setText(QStringLiteral("데이터 출처: NEXON Open API   |   마지막 갱신: ") +
                             now.toString(QStringLiteral("yyyy-MM-dd HH:mm")));

        // A stopped search leaves the bar and the percentage where they stood and does not change
        // the page. Any other ending, an incomplete one included, fills the bar and opens the
        // results; the state and stage texts then carry the difference.
        if (stopped) {
            live_state->setText(QStringLiteral("검색 중지됨"));
            log_metric_stage->value->setText(QStringLiteral("중지"));
        } else {
            live_state->setText(incomplete ? QStringLiteral("조회 미완료")
                                : unsaved  ? QStringLiteral("검색 종료 · 기록 미저장")
                                           : QStringLiteral("검색 완료"));
            live_sub->setText(QStringLiteral("매칭 결과 ") + thousands(rows) + QStringLiteral("건 · 429 ") +
                              QString::number(last_429) + QStringLiteral("회"));
            live_progress->setValue(1000);
            live_percent->setText(QStringLiteral("100.0%"));
            log_metric_stage->value->setText(incomplete ? QStringLiteral("미완료") : QStringLiteral("완료"));
            metric_progress->value->setText(QStringLiteral("100%"));
            show_page(QStringLiteral("results"));
        }
    } catch (const std::exception& error) {
        qWarning("search completion display failed: %s", error.what());
    }
    // Outside the try, so the elapsed clock stops even when showing the ending failed. The unset
    // value is also what tells _record_save_failure() that no search is running.
    search_started_at.reset();
}

// Shows a search that ended in an error, in one of three forms: a ranking walk whose candidates
// were kept, a search that can be resumed, or a plain failure. Rows found so far are flushed and
// stay on the page.
void EquipmentModule::on_failed(const QString& msg)
{
    api_wait->clear();
    try {
        result_batcher->flush_all();
        statistics->set_state(QStringLiteral("오류로 종료 · 수집된 결과 기준"));
        search_btn->setText(QStringLiteral("검색 시작"));
        _save_warning.retry_session();
        // A walk that broke off on a page keeps its candidates: the ending says how many, and where a
        // resume goes on.
        const std::optional<shared::search_session::KeptWalk> kept = _offer_stored_search();
        // Reads the button that _offer_stored_search() has just set, so it must stay after that
        // call. A kept walk takes precedence, which makes the two cases exclusive in the choices
        // below.
        const bool resumable = !kept && result_view->resume->isEnabled();
        const QString failure = QStringLiteral("오류가 발생했습니다.");
        status_dot::set(status_label,
                        _save_warning.ending(kept        ? shared::search_session::kept_walk_status(failure, *kept)
                                             : resumable ? shared::search_session::resumable_status(failure, msg)
                                                         : failure,
                                             QString::fromUtf8(CSV_BUTTON)),
                        status_dot::Shown::Failure);
        action_state->setText(QStringLiteral("오류가 발생했습니다. 진행 로그를 확인하세요."));
        live_state->setText(QStringLiteral("오류"));
        live_sub->setText(msg);
        log_metric_stage->value->setText(QStringLiteral("오류"));
        log(QStringLiteral("오류 · ") + msg);
        if (_save_warning.failing())
            log(_save_warning.ending(QStringLiteral("기록 미저장"), QString::fromUtf8(CSV_BUTTON)));
        search_started_at.reset();
        QString notice =
            resumable ? shared::search_session::resumable_failure(msg) : shared::search_session::failure_notice(msg);
        // Overwrites the general texts set above with the ones for a kept walk, and takes over its
        // candidate count so that the metric agrees with the notice.
        if (kept) {
            const QString said = shared::search_session::kept_walk_notice(*kept);
            action_state->setText(said);
            last_candidate_total = kept->candidates;
            metric_candidates->value->setText(thousands(kept->candidates));
            result_view->notice->setText(said);
            result_view->notice->show();
            notice = shared::search_session::kept_walk_failure(msg, *kept);
        }
        // Comes last, when the labels are settled and the elapsed clock is already stopped, so the
        // page behind the notice is complete.
        common_shell::show_notice(this, QStringLiteral("검색 오류"), notice, QStringLiteral("error"));
    } catch (const std::exception& error) {
        // Repeated here because the exception may have come before the reset above, and the clock
        // would otherwise run on after the failure.
        search_started_at.reset();
        qWarning("search failure display failed: %s", error.what());
    }
}

// Sets the resume and retry buttons as a side effect and returns the kept walk, if there is one.
// An empty return does not mean that nothing can go on: a checkpoint without a kept walk may still
// have enabled resume, which on_failed() checks next. Without a stored configuration or snapshot
// the buttons keep their former state.
std::optional<shared::search_session::KeptWalk> EquipmentModule::_offer_stored_search()
{
    // A search that failed may have stored where it stood (a ranking walk that broke off on a page):
    // its checkpoint, read as a restore reads it, says whether it can go on.
    if (!last_search_cfg || !last_search_cfg->is_object() || last_search_cfg->empty())
        return std::nullopt;
    try {
        const auto snapshot = shared::search_session::checkpoint_snapshot(*this, shared::search_session::EQUIPMENT_MODE,
                                                                          *last_search_cfg);
        if (!snapshot)
            return std::nullopt;
        const Json& state = snapshot->second;
        const auto on = [&state](const char* key) { return py::truthy(json::member(state, key)); };
        // Both flags are required: a state marked resumable but not stopped leaves the button off.
        result_view->resume->setEnabled(on("stopped") && on("resumable"));
        result_view->retry->setEnabled(on("retryable"));
        return shared::search_session::kept_walk(state);
    } catch (const std::exception& error) {
        // Only the first line of the error goes into the log; "a\nb" is logged as "a".
        log(QStringLiteral("이어하기 기록 확인 실패 · ") +
            QString::fromUtf8(error.what()).section(QLatin1Char('\n'), 0, 0));
    }
    return std::nullopt;
}

void EquipmentModule::_thread_status(const QString& msg)
{
    _run_status(msg);
    live_sub->setText(msg);
}

// The message is remembered before anything is shown, since a running wait may cover it and
// _record_save_failure() may have to show it again.
void EquipmentModule::_run_status(const QString& msg)
{
    _last_run_status = msg;
    // A running wait keeps its countdown in the status; this text returns after it.
    status_dot::set_running(status_label, _save_warning.running(api_wait->shown() ? api_wait->text() : msg),
                            api_wait->running());
}

// The cause is always recorded, but the status is rewritten only while a search runs. After the
// ending, its summary stays in place and is not replaced by an old running text.
void EquipmentModule::_record_save_failure(const QString& cause)
{
    _save_warning.set_checkpoint(cause);
    if (search_started_at)
        status(_save_warning.running(api_wait->shown() ? api_wait->text() : _last_run_status));
}

// Shows whole seconds as hours, minutes and seconds: 3725 gives 01:02:05. A monotonic clock is
// used, so a change of the system time does not shift the figure, and the lower bound of 0 keeps a
// minus sign out of it.
void EquipmentModule::_refresh_elapsed()
{
    if (!search_started_at)
        return;
    const auto s = std::max<std::int64_t>(0, std::int64_t(clock::monotonic() - *search_started_at));
    const auto two = [](std::int64_t n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); };
    log_metric_elapsed->value->setText(two(s / 3600) + QStringLiteral(":") + two(s % 3600 / 60) + QStringLiteral(":") +
                                       two(s % 60));
}

} // namespace kelvarn::ui::equipment_module
