// The outfit history tab: period controls, loads with batched partial results, and the card grid,
// which keeps one card per snapshot and lays itself out again only when the snapshots or the
// column count change.
#include <algorithm>
#include <chrono>
#include <set>

#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>

#include "kelvarn/base/clock.h"
#include "kelvarn/base/errors.h"
#include "kelvarn/base/py.h"
#include "kelvarn/paths.h"
#include "kelvarn/shared/calendar/calendar.h"
#include "kelvarn/shared/dark_surfaces.h"
#include "kelvarn/ui/equipment_detail/detail_internal.h"
#include "kelvarn/ui/equipment_detail/equipment_detail.h"
#include "kelvarn/ui/equipment_detail/whole_list.h"
#include "kelvarn/ui/equipment_module/equipment_module.h"

namespace kelvarn::ui::equipment_detail {

namespace engine = core::equipment_engine;
using engine::Day;
using equipment_module::L;

// When set, this replaces the construction of the worker in _start_outfit. It must return a thread
// that has not been started, because the caller sets its fields, connects it and starts it.
std::function<DetailOutfitThread*(EquipmentDetailDialog*, Day, Day, std::int64_t)>
    EquipmentDetailDialog::make_outfit_thread;

namespace {

// The longest period a load reads, both ends counted.
constexpr int LONGEST_PERIOD_DAYS = 185;

Day shift(const Day& day, int days)
{
    // Going through sys_days carries the shift across month and year ends: 2024-03-01 shifted by
    // -1 is 2024-02-29.
    return Day(std::chrono::sys_days(day) + std::chrono::days(days));
}

QDate qdate_of(const Day& day)
{
    return QDate(int(day.year()), int(unsigned(day.month())), int(unsigned(day.day())));
}

Day day_of(const QDate& date)
{
    // Checked before the conversion, as an invalid QDate has no usable year, month or day. The
    // InputError text reaches the player through the catch in _start_outfit.
    if (!date.isValid())
        throw InputError("날짜를 읽을 수 없습니다.");
    const Day day{std::chrono::year{date.year()}, std::chrono::month{unsigned(date.month())},
                  std::chrono::day{unsigned(date.day())}};
    if (!day.ok())
        throw InputError("날짜를 읽을 수 없습니다.");
    return day;
}

std::int64_t count_of(const Json& data, const char* key)
{
    const Json& value = json::member(data, key);
    return value.is_number() ? py::to_int(value).value_or(0) : 0;
}

const Json& rows_of(const Json& data)
{
    return json::member(data, "rows");
}

} // namespace

shared::calendar::PopupDatePicker* _make_detail_date_picker(const QDate& value_qdate, const QDate& minimum_qdate,
                                                            const QDate& maximum_qdate)
{
    shared::calendar::PickerOptions options;
    options.value = value_qdate.toString(QStringLiteral("yyyy-MM-dd"));
    options.minimum_qdate = minimum_qdate;
    options.maximum_qdate = maximum_qdate;
    options.icon_path = QString::fromStdString((paths::ASSET_DIR() / "calendar_picker.png").string());
    // Created without a parent. The caller has to put the picker into a layout, whose widget then
    // takes ownership.
    return new shared::calendar::PopupDatePicker(options);
}

// Creates the widgets that the other outfit methods use, and most of those use them without a null
// test, so this has to run first. The page has no parent until addTab at the end, and `tabs` must
// already exist by then.
void EquipmentDetailDialog::_build_outfit_tab()
{
    auto* page = new QWidget();
    auto* page_layout = new QVBoxLayout(page);
    page_layout->setContentsMargins(12, 12, 12, 12);
    page_layout->setSpacing(8);

    const Day end = _calendar_yesterday_kst();
    // Yesterday is the last day on offer. Going back 29 days gives 30 with both ends counted, the
    // same period as the preselected second entry of the combo box, unless the history begins
    // later than that.
    const Day start = std::max(shift(end, -29), engine::DETAIL_HISTORY_START);
    const QDate first_day = qdate_of(engine::DETAIL_HISTORY_START);

    auto* controls = new QFrame();
    controls->setObjectName(QStringLiteral("historyCard"));
    auto* controls_layout = new QVBoxLayout(controls);
    controls_layout->setContentsMargins(12, 8, 12, 8);
    auto* first = new QHBoxLayout();
    first->setContentsMargins(12, 8, 12, 8);
    first->setSpacing(8);
    first->addWidget(L(QStringLiteral("시작 날짜"), QStringLiteral("fieldLabel")));
    outfit_start = _make_detail_date_picker(qdate_of(start), first_day, qdate_of(end));
    outfit_start->setFixedWidth(170);
    first->addWidget(outfit_start);
    first->addWidget(L(QStringLiteral("끝 날짜"), QStringLiteral("fieldLabel")));
    outfit_end = _make_detail_date_picker(qdate_of(end), first_day, qdate_of(end));
    outfit_end->setFixedWidth(170);
    first->addWidget(outfit_end);
    first->addStretch(1);
    controls_layout->addLayout(first);

    auto* second = new QHBoxLayout();
    second->addWidget(L(QStringLiteral("빠른 기간"), QStringLiteral("fieldLabel")));
    auto* periods = new QComboBox();
    // The day count travels as item data, so the label is never parsed. The longest entry equals
    // LONGEST_PERIOD_DAYS and therefore passes _outfit_dates without being cut.
    for (const int days : {7, 30, 90, 185})
        periods->addItem(QStringLiteral("최근 %1일").arg(days), days);
    periods->setCurrentIndex(1);
    // `activated` fires for a choice by the user, even of the entry already selected, so the same
    // period can be applied again after the dates were edited by hand. Setting the index in code
    // does not fire it.
    connect(periods, &QComboBox::activated, this,
            [this, periods](int) { _set_outfit_period(periods->currentData().toInt()); });
    second->addWidget(periods);
    second->addStretch(1);
    second->addWidget(L(QStringLiteral("코디 변화 수"), QStringLiteral("fieldLabel")));
    outfit_limit = new QSpinBox();
    outfit_limit->setRange(1, 50);
    outfit_limit->setValue(10);
    outfit_limit->setFixedWidth(70);
    second->addWidget(outfit_limit);
    second->addStretch(1);
    outfit_query = new QPushButton(QStringLiteral("조회"));
    outfit_query->setObjectName(QStringLiteral("ghostButton"));
    outfit_query->setToolTip(QString::fromUtf8(HISTORY_QUERY_TIP));
    connect(outfit_query, &QPushButton::clicked, this, [this] { _toggle_history(QStringLiteral("outfit")); });
    second->addWidget(outfit_query);
    controls_layout->addLayout(second);
    page_layout->addWidget(controls);

    page_layout->addWidget(L(QStringLiteral("조회 출처: NEXON Open API · 날짜별 외형·캐시 장비 및 현재 코디"),
                             QStringLiteral("mutedText")));

    auto* status_row = new QHBoxLayout();
    status_row->setContentsMargins(0, 0, 0, 0);
    status_row->setSpacing(12);
    outfit_status = L(QStringLiteral("코디 기록 탭을 선택하면 지정 기간을 조회합니다."), QStringLiteral("mutedText"));
    outfit_status->setWordWrap(true);
    outfit_status->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    status_row->addWidget(outfit_status, 1); // a wrapped label keeps to its hint width otherwise
    status_row->addStretch(1);
    outfit_inline_hint = L(QStringLiteral("※ 코디를 더블클릭하면 상세 코디 아이템을 확인할 수 있습니다."),
                           QStringLiteral("outfitInlineHint"));
    outfit_inline_hint->setWordWrap(false);
    outfit_inline_hint->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    outfit_inline_hint->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    status_row->addWidget(outfit_inline_hint);
    page_layout->addLayout(status_row);

    // As tall as its cards: the body scrolls them with the controls, so a low screen shows no strip.
    outfit_scroll = new WholeList();
    outfit_scroll->viewport()->setObjectName(QStringLiteral("historyViewport"));
    outfit_host = new QWidget();
    outfit_host->setObjectName(QStringLiteral("historyHost"));
    shared::dark_surfaces::dark_scroll(outfit_scroll, outfit_host);
    outfit_layout = new QGridLayout(outfit_host);
    outfit_layout->setContentsMargins(3, 3, 3, 3);
    outfit_layout->setSpacing(8);
    outfit_scroll->setWidget(outfit_host);
    page_layout->addWidget(outfit_scroll, 1);

    tabs->addTab(page, QStringLiteral("코디 기록"));
}

void EquipmentDetailDialog::_set_outfit_period(int days)
{
    const Day end = _calendar_yesterday_kst();
    // `days` counts both ends, so 7 goes back 6 days from yesterday. Near the beginning of the
    // history the period comes out shorter.
    const Day start = std::max(engine::DETAIL_HISTORY_START, shift(end, -(days - 1)));
    outfit_start->setDate(qdate_of(start));
    outfit_end->setDate(qdate_of(end));
}

// Reads the period from the pickers and makes it loadable: both dates are clamped to the available
// history, put in order, then cut to the longest period. Throws InputError when a picker holds no
// valid date.
std::pair<Day, Day> EquipmentDetailDialog::_outfit_dates()
{
    Day start = day_of(outfit_start->date());
    Day end = day_of(outfit_end->date());
    const Day latest = _calendar_yesterday_kst();
    const auto bounded = [&latest](const Day& day) {
        return std::max(engine::DETAIL_HISTORY_START, std::min(day, latest));
    };
    start = bounded(start);
    end = bounded(end);
    if (start > end)
        std::swap(start, end);
    // The difference leaves out one end, hence the 1. From 2024-01-01 to 2024-12-31 are 366 days,
    // more than 185, so the start moves to 2024-06-30, 184 days before the end. The end is kept,
    // and the start picker is changed to show what is really loaded.
    const auto length = (std::chrono::sys_days(end) - std::chrono::sys_days(start)).count() + 1;
    if (length > LONGEST_PERIOD_DAYS) {
        start = shift(end, -(LONGEST_PERIOD_DAYS - 1));
        outfit_start->setDate(qdate_of(start));
    }
    return {start, end};
}

void EquipmentDetailDialog::_start_outfit(bool force)
{
    // Tested before cancelling, so a blocked request leaves a running load alone.
    if (_history_blocked(QStringLiteral("outfit")))
        return;
    // Cancelling before the state is reset keeps late signals of the previous worker out of the
    // new load.
    _cancel_history();
    outfit_loaded = false;
    std::pair<Day, Day> period;
    try {
        period = _outfit_dates();
    } catch (const std::exception& error) {
        // At this point the old load is cancelled but the rows are not cleared yet, so unreadable
        // dates leave the existing cards in place.
        const QString text = QStringLiteral("조회 준비 실패: ") + QString::fromUtf8(error.what());
        outfit_status->setText(text);
        _set_header_status(text);
        return;
    }
    const auto [start, end] = period;
    const std::int64_t limit = outfit_limit->value();
    // Kept for the whole load: the user may change the controls while it runs, and the result must
    // be cached under the values it was loaded with.
    _outfit_active_parameters = OutfitParameters{start, end, limit};
    outfit_rows = Json::array();
    _render_outfits();
    outfit_status->setText(py::qs(engine::iso_date(start)) + QStringLiteral(" ~ ") + py::qs(engine::iso_date(end)) +
                           QStringLiteral(" · 코디 변화 최대 ") + QString::number(limit) +
                           QStringLiteral("건 조회를 시작합니다..."));
    _set_header_status(QStringLiteral("코디 기록 조회 시작..."));
    DetailOutfitThread* worker = make_outfit_thread
                                     ? make_outfit_thread(this, start, end, limit)
                                     : new DetailOutfitThread(nickname, app_dir, start, end, limit, this);
    // The order matters from here to start(). _connect_history reads force_refresh to choose the
    // known basic record, its handlers accept signals only from the worker in history_thread, and
    // starting last ensures that everything is connected before the thread can emit.
    worker->force_refresh = force;
    history_thread = worker;
    _connect_history(worker, QStringLiteral("outfit"));
    worker->start();
}

void EquipmentDetailDialog::_outfit_status_changed(const QString& text)
{
    outfit_status->setText(text);
    _set_header_status(text);
}

void EquipmentDetailDialog::_outfit_partial(const Json& data)
{
    // Only parked here; _flush_outfits does the drawing, so a quick series of partials does not
    // render the grid each time.
    _outfit_batch.park(data);
}

void EquipmentDetailDialog::_flush_outfits()
{
    _outfit_batch.flush(_closing, outfit_status, [this](Json& pending) {
        // operator[] on a non-const object inserts a null when "rows" is absent; the is_array test
        // below then turns that into an empty list.
        Json* rows = pending.is_object() ? &pending["rows"] : nullptr;
        // The rows are moved out rather than copied. The counts read further down sit under other
        // keys and are unaffected.
        outfit_rows = rows != nullptr && rows->is_array() && !rows->empty() ? std::move(*rows) : Json::array();
        _render_outfits();
        // One row is the current look and not a change: four rows mean three changes. The lower
        // bound keeps an empty list from showing -1.
        const std::int64_t changes = std::max<std::int64_t>(0, std::int64_t(outfit_rows.size()) - 1);
        outfit_status->setText(QStringLiteral("코디 기록 조회 중 · ") + QString::number(count_of(pending, "checked")) +
                               QStringLiteral("/") + QString::number(count_of(pending, "total")) +
                               QStringLiteral("일 · 발견 ") + QString::number(changes) +
                               QStringLiteral("건 · 화면 즉시 갱신"));
    });
}

void EquipmentDetailDialog::_outfit_ready(const Json& data)
{
    // The one copy made of a finished result. The cache and the saved session then share it
    // through the pointer.
    _outfit_ready_shared(std::make_shared<const Json>(data));
}

void EquipmentDetailDialog::_outfit_ready_shared(std::shared_ptr<const Json> shared)
{
    const Json& data = shared ? *shared : json::member(Json(), "");
    // A partial still parked is older than this result and would draw over it if flushed later.
    _outfit_batch.drop();
    OutfitParameters parameters;
    if (_outfit_active_parameters) {
        parameters = *_outfit_active_parameters;
    } else {
        // Reached when no load has set the parameters, as when a saved session is restored into a
        // new dialog.
        const auto [start, end] = _outfit_dates();
        parameters = OutfitParameters{start, end, outfit_limit->value()};
    }
    _outfit_cache = OutfitCache{parameters, shared};
    const Json& basic = json::member(data, "basic");
    // An empty basic record does not wipe the one already known.
    if (basic.is_object() && !basic.empty())
        current_basic = basic;
    // The age restarts only if the worker was given no basic record. Restarting it for a reused
    // one would let the same record pass the 60-second test in _connect_history again and again. A
    // restored session without a worker leaves the time alone too.
    if (history_thread != nullptr && !py::truthy(history_thread->known_basic))
        _basic_fetched_at = clock::monotonic();
    const Json& rows = rows_of(data);
    outfit_rows = rows.is_array() && !rows.empty() ? rows : Json::array();
    outfit_loaded = true;
    _render_outfits();
    // The number shown here is all rows, including the current look, while the progress text of a
    // partial counts changes only.
    outfit_status->setText(QStringLiteral("Open API 코디 기록 조회 완료 · ") +
                           QString::number(count_of(data, "checked")) + QStringLiteral("/") +
                           QString::number(count_of(data, "total")) + QStringLiteral("일 확인 · ") +
                           QString::number(outfit_rows.size()) + QStringLiteral("건 표시") + _missing_status(data));
    _set_header_status(QStringLiteral("코디 기록 조회 완료"));
}

void EquipmentDetailDialog::_outfit_failed(const QString& error)
{
    // A partial still pending would write its progress text over the failure; it is dropped.
    _outfit_batch.drop();
    // outfit_rows is not touched, so cards already drawn from earlier partials remain below the
    // failure text.
    _outfit_status_changed(QStringLiteral("조회 실패: ") + detail::player_failure(error, "outfit history"));
}

// Brings the cards in line with outfit_rows in two stages. Every call updates card contents by
// snapshot key; the grid is rebuilt only when the keys, their order or the column count differ
// from the last layout.
void EquipmentDetailDialog::_render_outfits()
{
    if (outfit_scroll == nullptr || outfit_layout == nullptr)
        return;
    // A viewport 750 pixels wide gets three columns, one of 749 gets two.
    const int columns = outfit_scroll->viewport()->width() >= 750 ? 3 : 2;
    const Json& rows = outfit_rows.is_array() ? outfit_rows : json::member(Json(), "");
    std::vector<std::string> keys;
    keys.reserve(rows.size());
    std::set<std::string> seen;
    for (const Json& row : rows) {
        std::string key = outfit_row_key(row);
        // Two rows of one snapshot (never sent by the worker) share the first one's card.
        if (!seen.insert(key).second)
            continue;
        auto found = _outfit_cards.find(key);
        if (found == _outfit_cards.end()) {
            auto* card = new OutfitImageCard(
                row, [this](OutfitImageCard* card, const Json& shown) { _show_outfit_items(card, shown); },
                outfit_host);
            // Stays hidden until it has a cell in the grid, since its parent is already the host.
            card->hide();
            _outfit_cards.emplace(key, card);
        } else {
            found->second->update_row(row);
        }
        // An open item popup follows its row, so cash items that arrive while it is open appear in
        // it.
        if (_outfit_popup != nullptr && _outfit_popup->row_key == key)
            _outfit_popup->update_row(row);
        keys.push_back(std::move(key));
    }
    const QString empty_text = !outfit_loaded && _character_missing
                                   ? QStringLiteral("캐릭터를 찾을 수 없습니다.")
                                   : QStringLiteral("조회하면 현재 코디와 과거 외형 변화가 표시됩니다.");
    // Has to happen before the return below: with no rows before and after, the keys are equal,
    // yet the text may have changed.
    if (_outfit_empty != nullptr)
        _outfit_empty->setText(empty_text);
    if (keys == _outfit_keys && columns == _outfit_columns)
        return;

    // Painting is off while the grid is taken apart, so no half-built state shows. A return added
    // further down would have to turn it on again.
    outfit_host->setUpdatesEnabled(false);
    while (outfit_layout->count() != 0) {
        // takeAt passes ownership of the layout item, which is deleted here; the widget inside
        // belongs to the host and is merely hidden, ready to be placed again.
        QLayoutItem* item = outfit_layout->takeAt(0);
        if (QWidget* widget = item->widget())
            widget->hide();
        delete item;
    }
    // QGridLayout does not shrink its row and column counts when items are removed, so stretches
    // from an earlier, larger layout would otherwise persist.
    for (int r = 0; r < outfit_layout->rowCount(); ++r)
        outfit_layout->setRowStretch(r, 0);
    for (int c = 0; c < outfit_layout->columnCount(); ++c)
        outfit_layout->setColumnStretch(c, 0);
    for (std::size_t i = 0; i < keys.size(); ++i) {
        OutfitImageCard* card = _outfit_cards.at(keys[i]);
        // Fills row by row: with three columns, index 4 lands in row 1, column 1.
        outfit_layout->addWidget(card, int(i) / columns, int(i) % columns, Qt::AlignTop);
        card->show();
    }
    if (keys.empty()) {
        // The label is created on first need and then kept; adding it to the layout gives it the
        // host as parent.
        if (_outfit_empty == nullptr)
            _outfit_empty = L(empty_text, QStringLiteral("mutedText"));
        outfit_layout->addWidget(_outfit_empty, 0, 0, 1, columns);
        _outfit_empty->show();
    }
    const int n = int(keys.size());
    // Gives the spare height to an empty row below the cards, so they stay at the top. Seven cards
    // in three columns fill rows 0 to 2 and row 4 stretches; with no cards it is row 1, under the
    // label.
    outfit_layout->setRowStretch((n + columns - 1) / columns + 1, 1);
    for (int c = 0; c < columns; ++c)
        outfit_layout->setColumnStretch(c, 1);
    // Removes the cards of snapshots that are gone, now that none of them is in the layout.
    // deleteLater leaves a card alive until control returns to the event loop, in case one of its
    // events is still being handled.
    for (auto it = _outfit_cards.begin(); it != _outfit_cards.end();) {
        if (seen.count(it->first) != 0) {
            ++it;
            continue;
        }
        it->second->deleteLater();
        it = _outfit_cards.erase(it);
    }
    // Recorded last, as a description of what the grid now shows; the next call compares against
    // it. `keys` is not used after the move.
    _outfit_keys = std::move(keys);
    _outfit_columns = columns;
    outfit_host->setUpdatesEnabled(true);
}

} // namespace kelvarn::ui::equipment_detail
