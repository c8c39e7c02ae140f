// The level and change timeline tab: its controls, loads with batched partial results, and the list
// of cards, which reuses the cards of one load and builds only those of new events.
#include <unordered_set>

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>

#include "kelvarn/base/clock.h"
#include "kelvarn/base/py.h"
#include "kelvarn/core/equipment_engine/options.h"
#include "kelvarn/shared/bounded_label.h"
#include "kelvarn/shared/dark_surfaces.h"
#include "kelvarn/ui/equipment_detail/detail_internal.h"
#include "kelvarn/ui/equipment_detail/equipment_detail.h"
#include "kelvarn/ui/equipment_detail/whole_list.h"
#include "kelvarn/ui/equipment_module/equipment_module.h"

namespace kelvarn::ui::equipment_detail {

using core::equipment_engine::clean_text;
using equipment_module::L;
using shared::bounded_label::BoundedLabel;

// When set, _start_timeline() takes its worker from here instead of constructing one, and then
// configures, connects and starts it in the same way.
std::function<DetailTimelineThread*(EquipmentDetailDialog*, std::int64_t)> EquipmentDetailDialog::make_timeline_thread;

namespace {

// The key is compared with an event's type and handed to the worker; the label is the UTF-8 text
// on the filter box and the badge.
struct Kind
{
    const char* key;
    const char* label;
};
// The filter boxes and the badges, in the worker's kind order.
constexpr Kind KINDS[] = {
    {"nickname", "닉네임"}, {"guild", "길드"}, {"world", "월드"}, {"gender", "성별"}, {"level", "레벨"}};

struct Range
{
    const char* label;
    // No value stands for the whole record.
    std::optional<std::int64_t> days;
};
// The tab preselects an entry by its index, so inserting or reordering entries here changes the
// default period.
constexpr Range RANGES[] = {
    {"최근 30일", 30}, {"최근 90일", 90}, {"최근 180일", 180}, {"최근 365일", 365}, {"전체 기록", std::nullopt}};

const Json& events_of(const Json& data)
{
    return json::member(data, "events");
}

// Gives 0 for a missing, non-numeric or unconvertible count, so the status line always has a
// number to show.
std::int64_t level_count_of(const Json& data)
{
    const Json& value = json::member(data, "level_count");
    return value.is_number() ? py::to_int(value).value_or(0) : 0;
}

// A card stands for exactly these four values; a missing one differs from an empty text.
std::string card_key(const Json& event)
{
    // Dumping an array keeps the borders between fields: "ab" with "c" and "a" with "bc" give
    // different keys, which plain joining would not.
    Json key = Json::array();
    for (const char* field : {"type", "date", "text", "detail"})
        key.push_back(json::member(event, field));
    // Bad UTF-8 must not throw out of a redraw; replaced bytes still tell keys apart well enough.
    return key.dump(-1, ' ', false, Json::error_handler_t::replace);
}

QString text_form(const Json& value)
{
    return value.is_null() ? QString() : py::qs(py::str(value));
}

// Event texts carry names from the API: they wrap at any character instead of widening the card, and
// a headline or detail line stops after a few lines (the tool tip holds the rest).
QLabel* bounded(const QString& text, const QString& name, int max_lines = 0)
{
    auto* label = new BoundedLabel(text);
    label->setObjectName(name);
    label->set_max_lines(max_lines);
    return label;
}

// Builds a finished card without a parent; the list adopts it when it is inserted. The card is
// never updated afterwards, which works because it shows only values that are part of card_key():
// a changed event has another key and so gets a new card. Showing a further field here means
// adding it to the key as well.
QFrame* build_card(const Json& event)
{
    auto* card = new QFrame();
    card->setObjectName(QStringLiteral("historyCard"));
    auto* layout = new QHBoxLayout(card);
    layout->setContentsMargins(12, 9, 12, 9);
    layout->setSpacing(12);

    auto* left = new QVBoxLayout();
    left->setSpacing(6);
    // A missing date shows a dash, a null one an empty chip.
    const Json* date = json::find_member(event, "date");
    // Two lines, so that a level held before the history keeps its "이전" in the narrow chip.
    auto* date_label = new BoundedLabel(date == nullptr ? QStringLiteral("-") : text_form(*date));
    date_label->set_max_lines(2);
    date_label->setObjectName(QStringLiteral("historyDate"));
    date_label->setFixedWidth(105);
    date_label->setAlignment(Qt::AlignCenter);
    left->addWidget(date_label);
    const Json& type = json::member(event, "type");
    const std::string type_text = type.is_null() ? std::string() : py::str(type);
    // A type outside KINDS keeps this general label, so an unknown event still gets a readable
    // badge.
    QString badge_text = QStringLiteral("변경");
    for (const Kind& kind : KINDS)
        if (type_text == kind.key)
            badge_text = QString::fromUtf8(kind.label);
    QLabel* badge = L(badge_text, QStringLiteral("timelineBadge"));
    // A style sheet can select on this property; it carries the raw type even where the label fell
    // back to the general one.
    badge->setProperty("kind", type_text.empty() ? QStringLiteral("other") : py::qs(type_text));
    badge->setFixedWidth(76);
    badge->setAlignment(Qt::AlignCenter);
    left->addWidget(badge, 0, Qt::AlignHCenter);
    left->addStretch(1);
    layout->addLayout(left, 0);

    auto* right = new QVBoxLayout();
    right->setSpacing(2);
    right->addWidget(bounded(text_form(json::member(event, "text")), QStringLiteral("historyTitle"), 2));
    const std::string detail = clean_text(json::member(event, "detail"));
    if (!detail.empty())
        right->addWidget(bounded(py::qs(detail), QStringLiteral("historyDetail"), 4));
    layout->addLayout(right, 1);
    return card;
}

} // namespace

// Only builds the widgets and starts no query. The scroll list and the "more" button used by
// _render_timeline() are created near the end, so nothing before that point may trigger a redraw.
void EquipmentDetailDialog::_build_timeline_tab()
{
    auto* page = new QWidget();
    auto* page_layout = new QVBoxLayout(page);
    page_layout->setContentsMargins(12, 12, 12, 12);
    page_layout->setSpacing(8);

    auto* controls = new QFrame();
    controls->setObjectName(QStringLiteral("historyCard"));
    auto* controls_layout = new QVBoxLayout(controls);
    controls_layout->setContentsMargins(12, 8, 12, 8);
    auto* first = new QHBoxLayout();
    first->setContentsMargins(12, 8, 12, 8);
    first->setSpacing(8);
    first->addWidget(L(QStringLiteral("표시 항목"), QStringLiteral("fieldLabel")));
    for (const Kind& kind : KINDS) {
        auto* box = new QCheckBox(QString::fromUtf8(kind.label));
        box->setToolTip(QStringLiteral("표시할 항목을 선택합니다. 새로 조회할 때는 선택한 항목만 가져옵니다."));
        // Ticked before the signal is connected, since toggled() would otherwise redraw a list
        // that does not exist yet.
        box->setChecked(true);
        // Toggling filters the events already held and sends no query; the choice affects fetching
        // only at the next load.
        connect(box, &QCheckBox::toggled, this, [this](bool) { _render_timeline(); });
        t_filters.emplace_back(kind.key, box);
        first->addWidget(box);
    }
    first->addStretch(1);
    controls_layout->addLayout(first);

    auto* second = new QHBoxLayout();
    second->addWidget(L(QStringLiteral("닉네임·길드 등 기간"), QStringLiteral("fieldLabel")));
    timeline_range = new QComboBox();
    // The item data holds the number of days, or an invalid variant for the whole record, which
    // _timeline_parameters() tells apart with isValid().
    for (const Range& range : RANGES)
        timeline_range->addItem(QString::fromUtf8(range.label),
                                range.days ? QVariant::fromValue<qlonglong>(*range.days) : QVariant());
    // Index 1 is the 90-day entry of RANGES.
    timeline_range->setCurrentIndex(1);
    timeline_range->setToolTip(QStringLiteral("레벨은 최근 지정 개수를 전체 기록에서 찾습니다. 다른 변화는 선택한 "
                                              "기간의 모든 날짜를 확인합니다."));
    second->addWidget(timeline_range);
    second->addStretch(1);
    second->addWidget(L(QStringLiteral("레벨 이력 수"), QStringLiteral("fieldLabel")));
    timeline_limit = new QSpinBox();
    timeline_limit->setRange(1, 50);
    timeline_limit->setValue(10);
    timeline_limit->setFixedWidth(70);
    second->addWidget(timeline_limit);
    timeline_query = new QPushButton(QStringLiteral("조회"));
    timeline_query->setObjectName(QStringLiteral("ghostButton"));
    timeline_query->setToolTip(QString::fromUtf8(HISTORY_QUERY_TIP));
    connect(timeline_query, &QPushButton::clicked, this, [this] { _toggle_history(QStringLiteral("timeline")); });
    second->addWidget(timeline_query);
    controls_layout->addLayout(second);
    page_layout->addWidget(controls);

    page_layout->addWidget(
        L(QStringLiteral("조회 출처: NEXON Open API · 날짜별 캐릭터 기록"), QStringLiteral("mutedText")));
    timeline_status =
        bounded(QStringLiteral("타임라인 탭을 선택하면 날짜별 조회를 시작합니다."), QStringLiteral("mutedText"));
    page_layout->addWidget(timeline_status);

    // As tall as its cards: the body scrolls them with the controls, so a low screen shows no strip.
    timeline_scroll = new WholeList();
    timeline_scroll->viewport()->setObjectName(QStringLiteral("historyViewport"));
    timeline_host = new QWidget();
    timeline_host->setObjectName(QStringLiteral("historyHost"));
    shared::dark_surfaces::dark_scroll(timeline_scroll, timeline_host);
    timeline_layout = new QVBoxLayout(timeline_host);
    timeline_layout->setContentsMargins(3, 3, 3, 3);
    timeline_layout->setSpacing(7);
    // This stretch stays the last item of the layout for good. _render_timeline() inserts in front
    // of it and leaves it out when it compares or clears the list.
    timeline_layout->addStretch(1);
    timeline_scroll->setWidget(timeline_host);
    page_layout->addWidget(timeline_scroll, 1);

    timeline_more = new QPushButton(QStringLiteral("더 보기"));
    timeline_more->setObjectName(QStringLiteral("ghostButton"));
    timeline_more->hide();
    connect(timeline_more, &QPushButton::clicked, this, &EquipmentDetailDialog::_more_timeline);
    page_layout->addWidget(timeline_more);

    tabs->addTab(page, QStringLiteral("타임라인"));
}

// Reads the controls as they are now. With the defaults that is a limit of 10, 90 days and all
// five kinds in the order of KINDS; the days are set only if a bounded period is chosen.
TimelineParameters EquipmentDetailDialog::_timeline_parameters() const
{
    TimelineParameters parameters;
    parameters.limit = timeline_limit->value();
    const QVariant data = timeline_range->currentData();
    if (data.isValid())
        parameters.days = data.toLongLong();
    for (const auto& [kind, box] : t_filters)
        if (box->isChecked())
            parameters.kinds.push_back(kind);
    return parameters;
}

// Replaces the running history load with a new timeline load. The worker is fully configured and
// connected before it starts, and the list is emptied in between, so cards of the previous load
// are not mixed with new ones.
void EquipmentDetailDialog::_start_timeline(bool force)
{
    if (_history_blocked(QStringLiteral("timeline")))
        return;
    // Comes after the check above, so a refused start leaves a running load alone.
    _cancel_history();
    timeline_loaded = false;
    _timeline_visible_limit = 150;
    const TimelineParameters parameters = _timeline_parameters();
    // Remembered because the controls may change while the worker runs; the cached result has to
    // be filed under the settings it was loaded with.
    _timeline_active_parameters = parameters;
    timeline_status->setText(QStringLiteral("고속 타임라인 조회 중 · 레벨/닉네임/길드/월드/성별 변화를 확인합니다..."));

    DetailTimelineThread* worker = make_timeline_thread
                                       ? make_timeline_thread(this, parameters.limit)
                                       : new DetailTimelineThread(nickname, app_dir, parameters.limit, this);
    worker->force_refresh = force;
    worker->field_days = parameters.days;
    // Levels travel apart from the other kinds: with guild and level ticked, fields holds only
    // "guild" and include_levels is true.
    worker->fields.clear();
    for (const std::string& kind : parameters.kinds)
        if (kind != "level")
            worker->fields.insert(kind);
    worker->include_levels =
        std::find(parameters.kinds.begin(), parameters.kinds.end(), "level") != parameters.kinds.end();
    history_thread = worker;

    // Drawing the empty list also deletes the cards of the previous load, as none of their events
    // remain.
    timeline_events = Json::array();
    _render_timeline();
    _set_header_status(QStringLiteral("타임라인 조회 시작..."));
    // Connected before start(), so a signal sent early by the worker is not lost.
    _connect_history(worker, QStringLiteral("timeline"));
    worker->start();
}

// Raises the limit from 150 to 300 and so on. Cards already shown are reused, so only the added
// ones are built.
void EquipmentDetailDialog::_more_timeline()
{
    _timeline_visible_limit += 150;
    _render_timeline();
}

void EquipmentDetailDialog::_timeline_status_changed(const QString& text)
{
    timeline_status->setText(text);
    _set_header_status(text);
}

// Draws nothing itself; the batch timer leads to _flush_timeline(), which shows the newest
// partial.
void EquipmentDetailDialog::_timeline_partial(const Json& data)
{
    _timeline_batch.park(data);
}

void EquipmentDetailDialog::_flush_timeline()
{
    // The partial is handed over as a modifiable value, so its events can be moved out below
    // instead of copied.
    _timeline_batch.flush(_closing, timeline_status, [this](Json& pending) {
        const Json& basic = json::member(pending, "basic");
        // A partial without basic data must not wipe the basic data already known.
        if (basic.is_object() && !basic.empty())
            current_basic = basic;
        // Looked up only on an object, because operator[] with a key throws on an array or a plain
        // value. A missing member is added as null and then fails the array test.
        Json* events = pending.is_object() ? &pending["events"] : nullptr;
        timeline_events =
            events != nullptr && events->is_array() && !events->empty() ? std::move(*events) : Json::array();
        _render_timeline();
        timeline_status->setText(QStringLiteral("타임라인 조회 중 · 발견 ") + QString::number(timeline_events.size()) +
                                 QStringLiteral("건 · 레벨 ") + QString::number(level_count_of(pending)) +
                                 QStringLiteral("건"));
    });
}

// Makes the one copy that the list cache then shares.
void EquipmentDetailDialog::_timeline_ready(const Json& data)
{
    _timeline_ready_shared(std::make_shared<const Json>(data));
}

void EquipmentDetailDialog::_timeline_ready_shared(std::shared_ptr<const Json> shared)
{
    const Json& data = shared ? *shared : json::member(Json(), "");
    // A partial still waiting is older than this result; drawn later, it would put back a shorter
    // list and the progress text.
    _timeline_batch.drop();
    // Filed under the settings from the start of the load; the present controls serve only if none
    // were recorded. The cache holds the shared pointer, so the result is not copied again.
    _timeline_cache = TimelineCache{_timeline_active_parameters.value_or(_timeline_parameters()), shared};
    const Json& basic = json::member(data, "basic");
    if (basic.is_object() && !basic.empty())
        current_basic = basic;
    // The fetch time moves only if the worker carries no known_basic, so basic data that was
    // merely passed along does not look newly fetched.
    if (history_thread != nullptr && !py::truthy(history_thread->known_basic))
        _basic_fetched_at = clock::monotonic();
    const Json& events = events_of(data);
    timeline_events = events.is_array() && !events.empty() ? events : Json::array();
    // Set before the redraw below, which picks the text for an empty list by this flag.
    timeline_loaded = true;
    timeline_status->setText(QStringLiteral("Open API 타임라인 조회 완료 · 이벤트 ") +
                             QString::number(timeline_events.size()) + QStringLiteral("건 · 레벨 이력 ") +
                             QString::number(level_count_of(data)) + QStringLiteral("건") + _missing_status(data));
    _set_header_status(QStringLiteral("타임라인 조회 완료"));
    _render_timeline();
}

void EquipmentDetailDialog::_timeline_failed(const QString& error)
{
    // A partial still pending would write its progress text over the failure; it is dropped.
    _timeline_batch.drop();
    // Goes to the tab's status line and the header alike.
    _timeline_status_changed(QStringLiteral("조회 실패: ") + detail::player_failure(error, "timeline"));
}

// Brings the list in line with timeline_events, the filter boxes and the visible limit. It keys
// the events, deletes cards whose event is gone, filters and cuts the rest, fetches or builds
// their cards, and touches the layout only if the result differs from what it holds. It is called
// for partials, final results, filter changes and "more" alike, so it has to be cheap when little
// has changed.
void EquipmentDetailDialog::_render_timeline()
{
    const Json& events = timeline_events.is_array() ? timeline_events : json::member(Json(), "");
    // Holds pointers into timeline_events, so the events must not be replaced before this method
    // ends.
    std::vector<std::pair<const Json*, std::string>> keyed;
    keyed.reserve(events.size());
    std::unordered_set<std::string> present;
    present.reserve(events.size());
    if (events.is_array())
        for (const Json& event : events) {
            keyed.emplace_back(&event, card_key(event));
            present.insert(keyed.back().second);
        }
    // Judged against all events and not only the visible ones, so a card hidden by a filter or the
    // limit survives and returns without being rebuilt. deleteLater() leaves the widget alive for
    // now, which the layout pass below needs, as it may still find it there.
    for (auto it = _timeline_cards.begin(); it != _timeline_cards.end();) {
        if (present.count(it->first) != 0) {
            ++it;
            continue;
        }
        it->second->deleteLater();
        it = _timeline_cards.erase(it);
    }

    // Points at elements of keyed, which no longer grows from here on; adding to it could move
    // them.
    std::vector<const std::pair<const Json*, std::string>*> shown;
    shown.reserve(keyed.size());
    for (const auto& entry : keyed) {
        const Json& type = json::member(*entry.first, "type");
        // Stays null for an event whose type has no filter box, and such an event is always shown.
        const QCheckBox* box = nullptr;
        if (type.is_string())
            for (const auto& [kind, filter] : t_filters)
                if (kind == type.get_ref<const std::string&>())
                    box = filter;
        if (box == nullptr || box->isChecked())
            shown.push_back(&entry);
    }

    const std::size_t total = shown.size();
    // A negative limit is raised to 0 first, since the conversion to an unsigned size would make
    // it huge.
    const std::size_t limit = std::size_t(std::max(0, _timeline_visible_limit));
    timeline_more->setVisible(total > limit);
    // With 400 matching events the button reads 150/400, then 300/400, and disappears once the
    // limit reaches 450.
    timeline_more->setText(QStringLiteral("더 보기 · ") + QString::number(std::min(total, limit)) +
                           QStringLiteral("/") + QString::number(total) + QStringLiteral("건 표시"));
    // Cut before the cards are looked up, so events past the limit cost no widgets.
    if (shown.size() > limit)
        shown.resize(limit);

    // The widgets the list shows from now on, top to bottom.
    std::vector<QWidget*> next;
    next.reserve(shown.size());
    if (shown.empty()) {
        // Created on first need and then reused, so an unchanged empty list also passes the
        // comparison below.
        if (_timeline_empty == nullptr)
            _timeline_empty = L(QString(), QStringLiteral("mutedText"));
        QString text = QStringLiteral("타임라인을 조회하면 변화 이력이 여기에 표시됩니다.");
        // A finished load takes precedence over a missing character; the first text remains when
        // neither applies.
        if (timeline_loaded)
            text = QStringLiteral("선택한 범위에서 표시할 변화 이력이 없습니다.");
        else if (_character_missing)
            text = QStringLiteral("캐릭터를 찾을 수 없습니다.");
        _timeline_empty->setText(text);
        _timeline_empty->setAlignment(Qt::AlignCenter);
        next.push_back(_timeline_empty);
    }
    // The views point into the keys held by keyed, which outlive this set.
    std::unordered_set<std::string_view> placed;
    for (const auto* entry : shown) {
        // Two equal events (never sent by the worker) share one card.
        if (!placed.insert(entry->second).second)
            continue;
        // A reference to the map's slot: an unknown key is inserted with a null pointer, and the
        // new card is stored straight into it.
        QFrame*& card = _timeline_cards[entry->second];
        if (card == nullptr)
            card = build_card(*entry->first);
        next.push_back(card);
    }

    // Cards that stay in place are neither taken out nor hidden, so an unchanged list costs nothing
    // but the lookups.
    std::vector<QWidget*> current;
    current.reserve(std::size_t(timeline_layout->count()));
    // Stops one short of the end to leave out the closing stretch.
    for (int i = 0; i + 1 < timeline_layout->count(); ++i)
        current.push_back(timeline_layout->itemAt(i)->widget());
    // Compares the pointers and their order, so a new, removed or moved card leads to a rebuild of
    // the layout.
    if (current == next)
        return;
    const std::unordered_set<QWidget*> staying(next.begin(), next.end());
    // Takes out everything but the stretch. Only the layout items are deleted; the widgets live
    // on, and those not wanted now are hidden, or they would stay visible at their old place.
    while (timeline_layout->count() > 1) {
        QLayoutItem* item = timeline_layout->takeAt(0);
        if (QWidget* widget = item->widget(); widget != nullptr && staying.count(widget) == 0)
            widget->hide();
        delete item;
    }
    for (QWidget* widget : next) {
        // The last index belongs to the stretch, so each widget goes just above it and the order
        // is kept: first at 0, then at 1.
        timeline_layout->insertWidget(timeline_layout->count() - 1, widget);
        // Needed for cards that an earlier pass has hidden.
        widget->show();
    }
}

} // namespace kelvarn::ui::equipment_detail
