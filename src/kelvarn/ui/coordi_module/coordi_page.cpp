// The outfit finder page: its shell, the conditions form and its restore, and the results page.
#include <algorithm>
#include <cmath>
#include <exception>
#include <string>

#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QSplitter>
#include <QStackedWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include "kelvarn/base/atomic_file.h"
#include "kelvarn/base/errors.h"
#include "kelvarn/base/json.h"
#include "kelvarn/core/equipment_engine/korea_dates.h"
#include "kelvarn/core/equipment_engine/options.h"
#include "kelvarn/core/job_catalog/job_catalog.h"
#include "kelvarn/paths.h"
#include "kelvarn/shared/bounded_label.h"
#include "kelvarn/shared/calendar/calendar.h"
#include "kelvarn/shared/dark_surfaces.h"
#include "kelvarn/shared/result_view/table_keys.h"
#include "kelvarn/ui/coordi_module/coordi_module.h"
#include "kelvarn/ui/coordi_picker/coordi_picker.h"
#include "kelvarn/ui/equipment_module/equipment_module.h"
#include "kelvarn/ui/form_keys.h"
#include "kelvarn/ui/layout_theme.h"
#include "kelvarn/ui/responsive/responsive_grid.h"
#include "kelvarn/ui/row_failure.h"
#include "kelvarn/ui/status_dot.h"
#include "kelvarn/ui/town/town.h"

namespace kelvarn::ui::coordi_module {

namespace ee = core::equipment_engine;
using equipment_module::EquipmentModule;
using equipment_module::L;

// The order is the stack order: the constructor adds one page per key in turn, so show_page can
// use a key's position here as its stack index. "results" is therefore 1, and that number also
// goes out with pageChanged; moving a key changes what listeners receive.
const QStringList CoordiModule::KEYS = {QStringLiteral("search"), QStringLiteral("results"), QStringLiteral("logs"),
                                        QStringLiteral("settings"), QStringLiteral("help")};
// The table takes its column count from this list, while _build_results sets widths from an array
// of eight. A heading added or removed here needs the same change in that array and in its loop
// bound.
const QStringList CoordiModule::HEADERS = {
    QStringLiteral("닉네임"),    QStringLiteral("월드"),    QStringLiteral("레벨"),      QStringLiteral("직업"),
    QStringLiteral("검출 위치"), QStringLiteral("구성 수"), QStringLiteral("외형 모드"), QStringLiteral("일치 구성")};

namespace {

// Month and day go through unsigned first, the year through int. A day that does not exist yields
// an invalid QDate, not an exception.
QDate qdate_of(const ee::Day& day)
{
    return QDate(int(day.year()), unsigned(day.month()), unsigned(day.day()));
}

QString qs(const std::string& text)
{
    return QString::fromStdString(text);
}

// int() of a saved level or page count: numbers truncate, a text must hold a whole decimal number.
int saved_int(const Json& value)
{
    // A JSON boolean does not count as a number, so without this branch a saved true would reach
    // the final throw instead of becoming 1.
    if (value.is_boolean())
        return value.get<bool>() ? 1 : 0;
    // Clamped while still 64 bits wide: 5000000000 becomes 1000000 instead of wrapping when
    // narrowed to int. The spin box that receives the value then applies its own, tighter range.
    if (value.is_number_integer())
        return int(std::clamp<std::int64_t>(value.get<std::int64_t>(), -1000000, 1000000));
    if (value.is_number_float()) {
        const double number = value.get<double>();
        // clamp would let NaN through, and converting NaN to int is undefined, so it is refused
        // here together with the infinities. Finite values drop their fraction: 299.9 gives 299
        // and -0.5 gives 0.
        if (!std::isfinite(number))
            throw DataError("정수가 아닙니다.");
        return int(std::clamp(std::trunc(number), -1e6, 1e6));
    }
    // Surrounding blanks are allowed, anything else around the digits is not: " 290 " gives 290,
    // while "290.5", an empty text or a number too large for 64 bits throws.
    if (value.is_string()) {
        bool ok = false;
        const qlonglong number = qs(value.get<std::string>()).trimmed().toLongLong(&ok, 10);
        if (!ok)
            throw DataError("정수가 아닙니다.");
        return int(std::clamp<qlonglong>(number, -1000000, 1000000));
    }
    throw DataError("정수가 아닙니다.");
}

// Returns a reference into `data`, so the result may be used only while `data` lives. A missing
// key throws, which ends the whole restore in _restore_conditions instead of leaving one field at
// its default.
const Json& need(const Json& data, std::string_view key)
{
    const Json* value = json::find_member(data, key);
    if (value == nullptr)
        throw DataError("조건 파일에 " + std::string(key) + " 값이 없습니다.");
    return *value;
}

// Hands out the string held inside `value` without copying it, so `value` must outlive the result.
// Numbers are not turned into text: a saved name of 12 without quotes is an error.
const std::string& saved_text(const Json& value)
{
    if (!value.is_string())
        throw DataError("문자열이 아닙니다.");
    return value.get_ref<const std::string&>();
}

// The combo box's item whose data equals `value`, else the first item.
void select_data(QComboBox* box, const QVariant& value)
{
    const int index = box->findData(value);
    box->setCurrentIndex(index >= 0 ? index : 0);
}

// Unlike select_data, a text that is not in the list leaves the current selection alone. _jobs
// relies on this: after refilling the list it keeps the first job when the earlier one is absent
// from the new group.
void select_text(QComboBox* box, const QString& text)
{
    const int index = box->findText(text, Qt::MatchExactly);
    if (index >= 0)
        box->setCurrentIndex(index);
}

// Wraps the integers as the list type the world-type items carry as data, so that a restored list
// can be compared with them element by element.
QVariantList kinds(std::initializer_list<int> values)
{
    QVariantList list;
    for (int value : values)
        list.append(value);
    return list;
}

// A saved world-type list as item data; a list holding anything but integers matches no item.
QVariant saved_kinds(const Json& value)
{
    // A value that is no list becomes its JSON text. A string cannot equal the lists stored as
    // item data, so select_data then falls back to the first item, which covers both kinds.
    if (!value.is_array())
        return QVariant(qs(json::dumps_compact(value)));
    QVariantList list;
    for (const Json& entry : value) {
        if (!entry.is_number_integer())
            return QVariant(qs(json::dumps_compact(value)));
        // The order of the entries counts in the comparison: [0, 1] finds the first item, [1, 0]
        // finds none. The fallback is that same first item, so both end at 전체.
        list.append(int(entry.get<std::int64_t>()));
    }
    return list;
}

// The last column (the matched items) fills what the others leave of a wide table, so the header
// reaches the scroll bar; it is never narrower than its own width.
class FillLastColumn : public QObject
{
public:
    // The table is the QObject parent and so deletes this helper; the raw table_ pointer cannot
    // outlive its table. `width` is the least width of the last column, in pixels.
    FillLastColumn(QTableWidget* table, int width) : QObject(table), table_(table), width_(width)
    {
        // Two events change the room left over: the viewport being resized, caught by this filter,
        // and another column being dragged, caught by the signal below.
        table->viewport()->installEventFilter(this);
        QObject::connect(table->horizontalHeader(), &QHeaderView::sectionResized, this, [this](int logical) {
            // fill() resizes the last column itself, which emits this same signal. Skipping that
            // column keeps fill() from calling itself again, and lets a user's drag of it stand
            // until the next fill.
            if (logical != table_->columnCount() - 1)
                fill();
        });
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Resize)
            fill();
        // False passes the event on, so the viewport still handles its own resize.
        return false;
    }

private:
    // Gives the last column what the others leave, but at least width_. With the starting widths
    // the other seven take 632 pixels: a viewport of 1100 gives 468, while one of 900 would leave
    // 268, so the column gets 360 and the table scrolls sideways.
    void fill()
    {
        const int last = table_->columnCount() - 1;
        if (last < 0)
            return;
        int others = 0;
        for (int column = 0; column < last; ++column)
            others += table_->horizontalHeader()->sectionSize(column);
        const int width = std::max(width_, table_->viewport()->width() - others);
        if (table_->columnWidth(last) != width)
            table_->setColumnWidth(last, width);
    }

    QTableWidget* table_;
    int width_;
};

} // namespace

// Builds the whole page in a fixed order: the countdown, the empty pages, their contents, then the
// footer. The builders look their page up with pages.at, which throws for a key not yet added, so
// the loop over KEYS must run before them.
CoordiModule::CoordiModule(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("eqRoot"));
    town::set_toned_sheet(this, QString::fromUtf8(equipment_module::EQUIP_QSS));
    // Made first: nothing built below may meet it missing. It speaks only once a search runs.
    api_wait = new shared::api_wait::Countdown(this);
    // status_label is read when the signal arrives, not here; the label itself is made last, in
    // _build_footer. An empty text means the countdown has nothing to say, and the status of the
    // last run is shown again.
    connect(api_wait, &shared::api_wait::Countdown::changed, this, [this](const QString& text) {
        status_dot::set_running(status_label, text.isEmpty() ? _last_run_status : text, api_wait->running());
    });

    auto* root = new QHBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    auto* main_area = new QWidget;
    main_area->setObjectName(QStringLiteral("eqMainArea"));
    auto* main_layout = new QVBoxLayout(main_area);
    main_layout->setContentsMargins(layout_theme::CONTENT_MARGINS);
    main_layout->setSpacing(layout_theme::CONTENT_SPACING);
    root->addWidget(main_area, 1);

    stack = new QStackedWidget;
    main_layout->addWidget(stack, 1);
    for (const QString& key : KEYS) {
        auto* page = new QWidget;
        page->setObjectName(QStringLiteral("eqPage"));
        pages[key] = page;
        stack->addWidget(page);
    }

    _build_search();
    _build_results();

    auto* logs = new QVBoxLayout(pages.at(QStringLiteral("logs")));
    logs->setContentsMargins(0, 0, 0, 0);
    logs->addWidget(
        _page_header(QStringLiteral("진행 로그"), QStringLiteral("후보 수집과 코디 확인 상태를 살펴보세요."), nullptr));
    log_box = new QPlainTextEdit;
    log_box->setObjectName(QStringLiteral("logBox"));
    log_box->setReadOnly(true);
    // Beyond 3000 blocks the oldest lines are dropped, which bounds the memory a long search can
    // take.
    log_box->setMaximumBlockCount(3000);
    logs->addWidget(log_box);

    auto [settings_layout, panel] = search_settings::build_search_settings(*this);
    shared_settings = panel;
    settings_layout->addStretch(1);
    help_view::build_help(*this, QStringLiteral("coordi"));

    _build_footer(main_layout);
    // Both widgets are made in _build_footer, so they can be hidden only after it has run.
    progress_bar->hide();
    stop_button->hide();
}

QLabel* CoordiModule::_heading(const QString& text)
{
    auto* label = new QLabel(text);
    label->setObjectName(QStringLiteral("pageTitle"));
    return label;
}

QFrame* CoordiModule::_page_header(const QString& title, const QString& subtitle, QWidget* right_widget)
{
    return EquipmentModule::_page_header(this, title, subtitle, right_widget);
}

QWidget* CoordiModule::_page_header(const QString& title, const QString& subtitle)
{
    return _page_header(title, subtitle, nullptr);
}

std::pair<QFrame*, QVBoxLayout*> CoordiModule::_card(int no, const QString& title, const QString& hint)
{
    return EquipmentModule::_card(this, no, title, hint);
}

// An unknown key is ignored without a signal. A known one emits pageChanged even if that page is
// already in front, so listeners must accept a repeated index.
void CoordiModule::show_page(const QString& key)
{
    const int index = int(KEYS.indexOf(key));
    if (index < 0)
        return;
    stack->setCurrentIndex(index);
    emit pageChanged(index);
}

int CoordiModule::page_index() const
{
    return stack->currentIndex();
}

// Gives nullptr for an unknown key, so the caller has to check. settings_page below uses at()
// instead, since its key is one of KEYS.
QWidget* CoordiModule::page_widget(const QString& key) const
{
    const auto found = pages.find(key);
    return found == pages.end() ? nullptr : found->second;
}

QWidget* CoordiModule::settings_page()
{
    return pages.at(QStringLiteral("settings"));
}

void CoordiModule::_build_footer(QVBoxLayout* main_layout)
{
    footer = new QFrame;
    footer->setObjectName(QStringLiteral("eqFooter"));
    auto* row = new QHBoxLayout(footer);
    row->setContentsMargins(8, 0, 8, 0);
    row->addWidget(L(QStringLiteral("●"), QStringLiteral("statusDot")));
    // Elided, so that a long status text is cut off instead of widening the window.
    status_label = new shared::bounded_label::BoundedLabel(QStringLiteral("검색을 시작할 수 있습니다."),
                                                           shared::bounded_label::Fit::Elide);
    status_label->setObjectName(QStringLiteral("statusLabel"));
    row->addWidget(status_label, 1);
    progress_bar = new QProgressBar;
    progress_bar->setFixedWidth(140);
    row->addWidget(progress_bar);
    stop_button = new QPushButton(QStringLiteral("검색 중지"));
    stop_button->setObjectName(QStringLiteral("ghostButton"));
    stop_button->setEnabled(false);
    connect(stop_button, &QPushButton::clicked, this, [this] { stop(); });
    row->addWidget(stop_button);
    row->addWidget(L(QStringLiteral("데이터 출처: NEXON Open API"), QStringLiteral("footerMeta")));
    main_layout->addWidget(footer);
}

// Builds the form field by field, then fills it by reset and _restore_conditions. Each list's
// signal is connected after the list has its items, because adding the first item already changes
// the current entry and would run the slot too early.
void CoordiModule::_build_search()
{
    auto* page_layout = new QVBoxLayout(pages.at(QStringLiteral("search")));
    page_layout->setContentsMargins(0, 0, 0, 0);
    page_layout->setSpacing(layout_theme::CONTENT_SPACING);

    reset_button = new QPushButton(QStringLiteral("조건 초기화"));
    reset_button->setObjectName(QStringLiteral("ghostButton"));
    connect(reset_button, &QPushButton::clicked, this, [this] { reset(); });
    max_pages = new QSpinBox;
    // The range also guards the restore: a saved page count of 5000 is set to 1000, and 0 to 1.
    max_pages->setRange(1, 1000);
    max_pages->setSuffix(QStringLiteral(" 페이지"));
    QWidget* limit_row = ranking_settings::ranking_header(this, limits, reset_button, max_pages);
    page_layout->addWidget(_page_header(QStringLiteral("코디 검색"),
                                        QStringLiteral("같은 아이템이나 헤어, 성형을 적용한 캐릭터를 찾아보세요."),
                                        limit_row));

    scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* host = new QWidget;
    column_grid = new QGridLayout(host);
    column_grid->setContentsMargins(0, 0, 6, 0);
    column_grid->setSpacing(8);
    scroll->setWidget(host);
    shared::dark_surfaces::dark_scroll(scroll, host);
    page_layout->addWidget(scroll, 1);

    auto [card1, card1_body] = _card(1, QStringLiteral("후보 범위"), QStringLiteral("기준일 · 레벨 · 직업 · 월드"));
    auto* form = new QGridLayout;
    form->setHorizontalSpacing(8);
    form->setVerticalSpacing(8);
    form->setColumnStretch(1, 1);
    form->setColumnStretch(3, 1);
    card1_body->addLayout(form);
    // Each field takes two grid cells, the label in `column` and its editor in the next one.
    // Fields therefore start at column 0 or 2, and the stretch on columns 1 and 3 gives the spare
    // width to the editors.
    auto field = [form](int row, int column, const QString& text, QWidget* widget) {
        form->addWidget(L(text, QStringLiteral("fieldLabel")), row, column);
        form->addWidget(widget, row, column + 1);
    };
    // With the Ignored policy the width hint of an editor no longer counts, so a long job or world
    // name cannot force the card wider than its column.
    const auto ignored = [](QWidget* widget) {
        widget->setMinimumWidth(0);
        widget->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    };

    shared::calendar::RankingOptions date_options;
    // Today is the latest day that can be picked, while reset chooses the latest complete
    // historical day as the default.
    date_options.maximum_qdate = qdate_of(ee::today_kst());
    date_options.icon_path = QString::fromStdString((paths::ASSET_DIR() / "calendar_picker.png").string());
    date_options.allow_today = true;
    date = new shared::calendar::RankingDatePicker(date_options);
    ignored(date);
    field(0, 0, QStringLiteral("기준일"), date);

    auto* levels = new QWidget;
    auto* level_row = new QHBoxLayout(levels);
    level_row->setContentsMargins(0, 0, 0, 0);
    level_row->setSpacing(5);
    lv_min = new QSpinBox;
    lv_max = new QSpinBox;
    for (QSpinBox* box : {lv_min, lv_max}) {
        box->setRange(1, 300);
        box->setButtonSymbols(QAbstractSpinBox::NoButtons);
        box->setAlignment(Qt::AlignCenter);
        ignored(box);
    }
    level_row->addWidget(lv_min, 1);
    level_row->addWidget(new QLabel(QStringLiteral("~")));
    level_row->addWidget(lv_max, 1);
    field(0, 2, QStringLiteral("레벨"), levels);

    group = new QComboBox;
    group->addItem(QStringLiteral("전체"));
    for (const auto& [name, jobs] : core::job_catalog::JOB_GROUPS())
        group->addItem(qs(name));
    // `job` has to exist before the signal is connected, since _jobs refills it. It stays empty
    // until reset makes its first call to _jobs.
    job = new QComboBox;
    connect(group, &QComboBox::currentTextChanged, this, [this] { _jobs(); });
    field(1, 0, QStringLiteral("직업군"), group);
    field(1, 2, QStringLiteral("세부 직업"), job);

    world_type = new QComboBox;
    // The data says which kinds of world to list: 1 stands for a name found in SPECIAL_WORLDS and
    // 0 for the rest, as _worlds sorts them.
    world_type->addItem(QStringLiteral("전체"), kinds({0, 1}));
    world_type->addItem(QStringLiteral("일반"), kinds({0}));
    world_type->addItem(QStringLiteral("에오스·핼리오스"), kinds({1}));
    server = new QComboBox;
    server->setAccessibleName(QStringLiteral("월드 선택"));
    connect(world_type, &QComboBox::currentIndexChanged, this, [this] { _worlds(); });
    field(2, 0, QStringLiteral("월드 유형"), world_type);
    field(2, 2, QStringLiteral("월드"), server);
    // Called by hand, because the items were added before the connection and no signal has run the
    // slot yet.
    _worlds();
    for (QComboBox* box : {group, job, world_type, server})
        ignored(box);

    auto [card2, card2_body] = _card(2, QStringLiteral("코디 조건"), QStringLiteral("아이템 · 헤어 · 성형 · 피부"));
    card2_body->addWidget(L(QStringLiteral("코디 이름"), QStringLiteral("fieldLabel")));
    picker = new coordi_picker::CoordiPicker;
    // A second pointer to the picker's own text field, not a copy. reset and _restore_conditions
    // write the names through it, so the picker works on the same text.
    query = picker->query;
    card2_body->addWidget(picker, 1);
    auto* mode_row = new QHBoxLayout;
    mode_row->addWidget(L(QStringLiteral("검색 방식"), QStringLiteral("fieldLabel")));
    match_mode = new QComboBox;
    // The second argument is the key compared with the saved "match_mode". "contains" comes first
    // and is thus what an unknown saved mode falls back to.
    match_mode->addItem(QStringLiteral("선택한 코디 모두 일치 · 나머지 부위 자유"), QStringLiteral("contains"));
    match_mode->addItem(QStringLiteral("캐시 장비 전체 구성 일치"), QStringLiteral("exact"));
    mode_row->addWidget(match_mode, 1);
    // Inserted at position 0, so this row stands above the name label and the picker although it
    // is built after them.
    card2_body->insertLayout(0, mode_row);

    auto* left = new QWidget;
    auto* left_layout = new QVBoxLayout(left);
    left_layout->setContentsMargins(0, 0, 0, 0);
    left_layout->setSpacing(8);
    left_layout->addWidget(card1);
    left_layout->addWidget(picker->preview_panel, 1);
    // The card keeps the height its fields need, and the preview panel below it takes the rest of
    // the left column.
    card1->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // The cast is unchecked, so the card's layout must be a QVBoxLayout. Its second entry receives
    // the spare height.
    static_cast<QVBoxLayout*>(card2->layout())->setStretch(1, 1);

    // A minimum of 0 and an ignored width hint let the grid make each column as narrow as the
    // space it has.
    for (QWidget* column : {left, static_cast<QWidget*>(card2)}) {
        column->setMinimumWidth(0);
        column->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    }
    search_columns = {left, card2};
    grid_reflow =
        new responsive::ResponsiveGrid(scroll->viewport(), column_grid, {left, card2}, 900, 2, 1, false, true);
    // Placed at once, so the page owns both columns (and the picker) before the event loop runs.
    grid_reflow->reflow();

    search_button = new QPushButton(QStringLiteral("검색 시작"));
    search_button->setObjectName(QStringLiteral("searchButton"));
    search_button->setFixedWidth(184);
    connect(search_button, &QPushButton::clicked, this, [this] { start(); });
    auto* actions = new QHBoxLayout;
    actions->addWidget(picker->selected_title);
    actions->addStretch(1);
    actions->addWidget(search_button);
    page_layout->addLayout(actions);
    // The page's own buttons after the form and its start: Tab from the page tabs lands in the form.
    form_keys::make_search_form(host, search_button, [this] { return worker != nullptr; }, {search_button, limit_row});

    // reset comes first because it fills the job list and sets a full set of defaults; the saved
    // conditions are then written over them.
    reset();
    _restore_conditions();
}

// Refills the jobs of the current group. The old choice is noted before clear() loses it and is
// chosen again if the new group has it; otherwise the first entry stays selected.
void CoordiModule::_jobs()
{
    const QString remembered = job->currentText();
    job->clear();
    for (const std::string& name : core::job_catalog::job_choices(group->currentText().toStdString()))
        job->addItem(qs(name));
    if (!remembered.isEmpty())
        select_text(job, remembered);
}

// Refills the worlds for the chosen type. It reads both combo boxes afresh, so it can be called at
// any time once they exist, by the signal or directly.
void CoordiModule::_worlds()
{
    const QString remembered = server->currentData().toString();
    server->clear();
    server->addItem(QStringLiteral("전체 월드"), QString());
    // With no usable item data the list is empty; both kinds are then assumed, which is the same
    // as 전체.
    QVariantList chosen = world_type->currentData().toList();
    if (chosen.isEmpty())
        chosen = kinds({0, 1});
    // Every world is read under 전체, as in the equipment and union tools: the list is closed and says why.
    const bool every_world = chosen.contains(0) && chosen.contains(1);
    server->setEnabled(!every_world);
    server->setToolTip(every_world ? QString::fromUtf8(ranking_settings::ALL_WORLDS_REASON) : QString());
    // Leaves 전체 월드 as the sole entry. A world chosen earlier is forgotten here: on a switch back
    // to 일반 the remembered value is that of 전체 월드, not the old world.
    if (every_world)
        return;
    const auto& special = ee::SPECIAL_WORLDS;
    // The entries follow the order of WORLDS. With {1} chosen a world is added only if
    // SPECIAL_WORLDS holds it, with {0} only if it does not.
    for (const std::string& world : ee::WORLDS) {
        const int kind = std::find(special.begin(), special.end(), world) != special.end() ? 1 : 0;
        if (chosen.contains(kind))
            server->addItem(qs(world), qs(world));
    }
    select_data(server, remembered);
}

// Puts every condition back to its default, for the button, for the first build and for a failed
// restore. It touches the form alone, not the saved file.
void CoordiModule::reset()
{
    date->setDate(qdate_of(ee::latest_complete_historical_date_kst()));
    lv_min->setValue(290);
    lv_max->setValue(300);
    max_pages->setValue(300);
    group->setCurrentIndex(0);
    // Needed although the group signal does the same: setCurrentIndex(0) emits nothing when the
    // index is already 0, as in the first call, and the job list would stay empty. _worlds below
    // is called for the same reason.
    _jobs();
    job->setCurrentIndex(0);
    world_type->setCurrentIndex(0);
    _worlds();
    server->setCurrentIndex(0);
    query->clear();
    match_mode->setCurrentIndex(0);
}

void CoordiModule::_restore_conditions()
{
    // Fields are written as they are read, so a bad entry halfway has already changed those before
    // it. The reset in the catch undoes them: the form shows either the whole saved set or the
    // defaults.
    try {
        const std::string bytes = atomic_file::read_bytes(paths::USER_DATA_DIR() / "coordi_conditions.json");
        const Json data = json::loads_strict(bytes);
        if (!data.is_object())
            throw DataError("조건 파일이 객체가 아닙니다.");
        date->setText(qs(saved_text(need(data, "date"))));
        // The spin box limits what comes in, so a saved level of 400 is shown as 300.
        lv_min->setValue(saved_int(need(data, "min_level")));
        lv_max->setValue(saved_int(need(data, "max_level")));
        max_pages->setValue(saved_int(need(data, "max_pages")));
        const auto [group_name, job_name] =
            core::job_catalog::restore_group(saved_text(need(data, "job_group")), saved_text(need(data, "job")));
        // The group has to be set before the job, whose list depends on it. _jobs is called as
        // well, because selecting the group that is already current emits no signal.
        select_text(group, qs(group_name));
        _jobs();
        select_text(job, qs(job_name));
        // The type comes before the world for the same reason: while 전체 is selected the list has
        // no single world, and a saved one could not be found.
        select_data(world_type, saved_kinds(need(data, "world_types")));
        _worlds();
        const Json& world = need(data, "server_filter");
        // Anything but a string, such as null, is looked up as an invalid QVariant, matches no
        // item and so selects 전체 월드.
        select_data(server, world.is_string() ? QVariant(qs(world.get<std::string>())) : QVariant());
        const Json& names = need(data, "wanted_names");
        if (!names.is_array())
            throw DataError("이름 목록이 아닙니다.");
        QStringList joined;
        // One entry that is not a string makes the whole restore fail. The names return to the
        // field as typed text, so two saved names A and B read "A, B".
        for (const Json& name : names)
            joined.append(qs(saved_text(name)));
        query->setPlainText(joined.join(QStringLiteral(", ")));
        const Json& mode = need(data, "match_mode");
        select_data(match_mode, mode.is_string() ? QVariant(qs(mode.get<std::string>())) : QVariant());
    } catch (const std::exception&) {
        // A first run, or a file this version cannot use: the defaults stand, silently.
        reset();
    }
}

void CoordiModule::_build_results()
{
    auto* layout = new QVBoxLayout(pages.at(QStringLiteral("results")));
    layout->setContentsMargins(0, 0, 0, 0);
    auto* top = new QHBoxLayout;
    count_label = _heading(QStringLiteral("코디 검색 결과 · 0명"));
    top->addWidget(count_label);
    top->addSpacing(8);
    top->addWidget(L(QStringLiteral("행 선택 시 미리보기 · 두 번 클릭하면 상세 보기"), QStringLiteral("microText")));
    top->addStretch(1);
    auto* back = new QPushButton(QStringLiteral("검색 조건"));
    back->setObjectName(QStringLiteral("ghostButton"));
    connect(back, &QPushButton::clicked, this, [this] { show_page(QStringLiteral("search")); });
    top->addWidget(back);
    export_button = new QPushButton(QStringLiteral("전체 결과 CSV"));
    export_button->setObjectName(QStringLiteral("ghostButton"));
    // Stays disabled while there is nothing to export.
    export_button->setEnabled(false);
    connect(export_button, &QPushButton::clicked, this, [this] { export_csv(); });
    top->addWidget(export_button);
    layout->addLayout(top);

    auto* splitter = new QSplitter(Qt::Horizontal);
    layout->addWidget(splitter, 1);
    // One object under two names: `keyed` keeps the derived type that make_keyboard_table is
    // given, `table` is what the rest of the class works with.
    auto* keyed = new shared::result_view::KeyboardTable(0, int(HEADERS.size()));
    table = keyed;
    table->setHorizontalHeaderLabels(HEADERS);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->verticalHeader()->setVisible(false);
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    // One starting width per heading, in pixels. The columns are Interactive, so the user can
    // change them, and the last value doubles as the least width of the matched-items column.
    const int widths[] = {106, 80, 50, 96, 148, 68, 84, 360};
    for (int column = 0; column < 8; ++column)
        table->setColumnWidth(column, widths[column]);
    // No pointer is kept because the table owns the helper. It is made after the widths are set,
    // so setting them does not trigger it; the first fill comes with a later resize.
    new FillLastColumn(table, widths[7]);
    connect(table, &QTableWidget::itemSelectionChanged, this, [this] { preview(); });
    // The index passed in is ignored, because detail() reads the table's current row itself.
    shared::result_view::make_keyboard_table(
        keyed, shared::result_view::EnterKey::OpensRow, [this](const QModelIndex&) { detail(); },
        row_failure::notice(this));
    table->setAlternatingRowColors(true);
    table->setShowGrid(false);
    table->verticalHeader()->setDefaultSectionSize(38);
    splitter->addWidget(table);

    preview_scroll = new QScrollArea;
    preview_scroll->setWidgetResizable(true);
    preview_scroll->setMinimumWidth(215);
    preview_host = new QWidget;
    preview_layout = new QVBoxLayout(preview_host);
    preview_scroll->setWidget(preview_host);
    shared::dark_surfaces::dark_scroll(preview_scroll, preview_host);
    splitter->addWidget(preview_scroll);
    // Starting shares for the table and the preview; the splitter scales them to the real width.
    splitter->setSizes({800, 270});
    // Hides the empty panel, which appears again when preview() shows a row.
    _clear_preview();
}

void CoordiModule::_clear_preview()
{
    // takeAt hands over the layout item but not its widget, so each is released by itself.
    // deleteLater waits for the event loop, since a widget may still be handling an event. Widgets
    // inside a nested layout would not be reached, so add only widgets and stretches directly to
    // this layout.
    while (preview_layout->count() > 0) {
        QLayoutItem* item = preview_layout->takeAt(0);
        if (QWidget* widget = item->widget())
            widget->deleteLater();
        delete item;
    }
    preview_scroll->hide();
}

} // namespace kelvarn::ui::coordi_module
