// The conditions page: its frame (header, scrolling column, action row), cards 1 and 2 with their
// grid, the frame of the HEXA section, and the two handlers that keep the job and world lists in
// step. Sections 3, 5 and 6 are built in finder_form_sections.cpp.
#include "kelvarn/ui/character_finder_module/character_finder_module.h"

#include <string>

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QStringListModel>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "kelvarn/core/equipment_engine/equipment_catalog.h"
#include "kelvarn/core/equipment_engine/korea_dates.h"
#include "kelvarn/core/equipment_engine/options.h"
#include "kelvarn/core/job_catalog/job_catalog.h"
#include "kelvarn/paths.h"
#include "kelvarn/ui/character_finder_module/search/detailed_thread.h"
#include "kelvarn/ui/equipment_module/equipment_module.h"
#include "kelvarn/ui/form_keys.h"
#include "kelvarn/ui/name_suggestions.h"
#include "kelvarn/ui/responsive/responsive_grid.h"
#include "kelvarn/ui/ranking_settings.h"

namespace kelvarn::ui::character_finder_module {
namespace {

namespace engine = core::equipment_engine;
using equipment_module::L;

// Builds the conditions page once, in `_build_search`, and keeps its dependent lists in step
// afterwards. Controls are made from top to bottom, put into their grid and stored in
// `form_members` under string keys, which can differ from the member names: `date_picker` is
// "date" and `job_box` is "job". `sync_jobs` and `sync_worlds` refill the second list of a pair
// whenever the first one changes, and are also called by hand once for the starting state. The
// HEXA handler is connected last and first run from the event loop.
QLabel* field_label(const QString& text)
{
    return L(text, QStringLiteral("fieldLabel"));
}

// Narrow cards must be able to shrink below the controls' natural widths.
template <class W> W* shrinkable(W* widget)
{
    // Both calls are needed: the zero minimum lifts the lower bound on the width, and the Ignored
    // policy drops the size hint, so the grid's column stretch alone decides the width. The height
    // stays fixed at the hint.
    widget->setMinimumWidth(0);
    widget->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    return widget;
}

// Four columns hold two label and field pairs per row. Only the field columns 1 and 3 stretch, so
// labels keep their natural width and the two fields share what is left equally.
QGridLayout* card_grid()
{
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(7);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);
    return grid;
}

QString item_count_description(std::size_t count)
{
    // The English locale groups digits whatever the system language is: 12345 gives "12,345".
    return QStringLiteral("장비 자동완성 데이터 ") + QLocale(QLocale::English).toString(qulonglong(count)) +
           QStringLiteral("개");
}

} // namespace

// Call order matters throughout: a handler is connected only once its own list is filled, and a
// control exists before the first call that reads it.
void DetailedCharacterFinderModule::_build_search()
{
    QWidget* search = search_page();
    auto* root = new QVBoxLayout(search);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(8);

    auto* reset = new QPushButton(QStringLiteral("조건 초기화"));
    reset->setObjectName(QStringLiteral("ghostButton"));
    connect(reset, &QPushButton::clicked, this, [this] {
        // Exceptions must not travel out of a slot into Qt's event loop, so each button handler
        // here ends them itself. A failed reset therefore shows nothing by this route.
        try {
            reset_all();
        } catch (...) {
        }
    });
    QWidget* header_right = ranking_settings::ranking_header(this, *this, reset);
    // These three members are read only after `ranking_header` has been given the page, so the
    // stores have to stay below that call.
    form_members.store(QStringLiteral("rank_limit"), rank_limit);
    form_members.store(QStringLiteral("rank_auto_expand"), rank_auto_expand);
    form_members.store(QStringLiteral("rank_ceiling"), rank_ceiling);
    root->addWidget(_page_header(QStringLiteral("장비 검색"),
                                 QStringLiteral("장비와 캐릭터 조건을 함께 검색할 수 있어요."), header_right));

    // Made early but placed at the very end, in the action row beside the search button.
    saved_search_bar =
        new saved_searches::SavedSearchBar(this, QString::fromUtf8(saved_searches::DETAILED_MODE), saved_search_path());
    saved_search_bar->setMaximumWidth(590);
    form_members.store(QStringLiteral("saved_search_bar"), saved_search_bar);

    auto* sc = new QScrollArea;
    // Lets the host follow the width of the viewport, so the cards are laid out anew as the window
    // narrows or widens.
    sc->setWidgetResizable(true);
    sc->setFrameShape(QFrame::NoFrame);
    sc->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    auto* host = new QWidget;
    host->setObjectName(QStringLiteral("eqScrollHost"));
    sc->setWidget(host);
    // The stretch gives the scroll area all spare height. The header above and the action row
    // below are outside it and stay in view while the form scrolls.
    root->addWidget(sc, 1);
    auto* flow = new QVBoxLayout(host);
    flow->setContentsMargins(0, 0, 2, 4);
    flow->setSpacing(7);
    auto* top_cards = new QGridLayout;
    top_cards->setContentsMargins(0, 0, 0, 0);
    top_cards->setHorizontalSpacing(8);
    top_cards->setVerticalSpacing(8);
    top_cards->setColumnStretch(0, 1);
    top_cards->setColumnStretch(1, 1);

    // Card 1: candidate range.
    auto [c0, b0] = _card(1, QStringLiteral("후보 범위"), QStringLiteral("기준일 · 레벨 · 직업 · 월드"));
    QGridLayout* bg = card_grid();
    bg->addWidget(field_label(QStringLiteral("기준일")), 0, 0);
    // Starts at the latest complete historical date in Korean time, written as ISO text.
    date_picker = shrinkable(new equipment_module::DatePicker(
        QString::fromStdString(engine::iso_date(engine::latest_complete_historical_date_kst()))));
    date_picker->setToolTip(
        QStringLiteral("기본 최신 날짜에서는 랭킹 후보는 최신 공개 스냅샷을 쓰고, 장비/스탯 등 상세 조건은 "
                       "현재 API로 자동 검증합니다."));
    form_members.store(QStringLiteral("date"), date_picker);
    bg->addWidget(date_picker, 0, 1);
    bg->addWidget(field_label(QStringLiteral("레벨")), 0, 2);
    lv_min = new QSpinBox;
    lv_max = new QSpinBox;
    for (QSpinBox* box : {lv_min, lv_max}) {
        // The range has to come before the starting values below. A new QSpinBox runs from 0 to 99
        // and clamps what it is given, so 290 and 295 would both end as 99.
        box->setRange(1, 300);
        box->setButtonSymbols(QAbstractSpinBox::NoButtons);
        box->setAlignment(Qt::AlignCenter);
        shrinkable(box);
    }
    lv_min->setValue(290);
    lv_max->setValue(295);
    form_members.store(QStringLiteral("lv_min"), lv_min);
    form_members.store(QStringLiteral("lv_max"), lv_max);
    auto* lr = new QHBoxLayout;
    lr->setContentsMargins(0, 0, 0, 0);
    lr->setSpacing(5);
    lr->addWidget(lv_min, 1);
    lr->addWidget(new QLabel(QStringLiteral("~")));
    lr->addWidget(lv_max, 1);
    bg->addLayout(lr, 0, 3);

    bg->addWidget(field_label(QStringLiteral("직업군")), 1, 0);
    job_group = shrinkable(new QComboBox);
    // Added by hand ahead of the catalog's groups, which puts it at index 0.
    job_group->addItem(QStringLiteral("전체"));
    for (const auto& [group, jobs] : core::job_catalog::JOB_GROUPS())
        job_group->addItem(QString::fromStdString(group));
    job_group->setCurrentText(QStringLiteral("전체"));
    form_members.store(QStringLiteral("job_group"), job_group);
    bg->addWidget(job_group, 1, 1);
    bg->addWidget(field_label(QStringLiteral("세부 직업")), 1, 2);
    job_box = shrinkable(new QComboBox);
    form_members.store(QStringLiteral("job"), job_box);
    bg->addWidget(job_box, 1, 3);
    // Connected after the groups are in, because adding the first item to an empty combo box
    // already emits currentTextChanged, and `sync_jobs` needs `job_box` to exist.
    connect(job_group, &QComboBox::currentTextChanged, this, &DetailedCharacterFinderModule::sync_jobs);
    // The group list was filled before the connection, so nothing has filled the jobs yet.
    sync_jobs(QStringLiteral("전체"));
    job_box->setCurrentText(QStringLiteral("전체"));

    bg->addWidget(field_label(QStringLiteral("월드 유형")), 2, 0);
    world_type = shrinkable(new QComboBox);
    world_type->addItems({QStringLiteral("전체"), QStringLiteral("일반"), QStringLiteral("에오스·핼리오스")});
    // Connected after `addItems` for the same reason as the job group: `sync_worlds` reads
    // `world`, which is made a few lines further down. Nothing may change the type in between.
    connect(world_type, &QComboBox::currentTextChanged, this, &DetailedCharacterFinderModule::sync_worlds);
    form_members.store(QStringLiteral("world_type"), world_type);
    bg->addWidget(world_type, 2, 1);
    bg->addWidget(field_label(QStringLiteral("월드")), 2, 2);
    world = shrinkable(new QComboBox);
    form_members.store(QStringLiteral("world"), world);
    bg->addWidget(world, 2, 3);
    // Leaves the single entry for all worlds, disabled, to match the type shown at the start.
    sync_worlds(QStringLiteral("전체"));
    b0->addLayout(bg);

    // Card 2: equipment basics.
    auto [c1, b1] = _card(2, QStringLiteral("장비 기본 조건"), QStringLiteral("장비명 · 일치 방식 · 스타포스 · 가위"));
    QGridLayout* eg = card_grid();
    eg->setRowMinimumHeight(2, 32);
    eg->addWidget(field_label(QStringLiteral("장비명")), 0, 0);
    item_name = new QLineEdit;
    item_name->setPlaceholderText(QStringLiteral("예: 데스티니, 제네시스"));
    form_members.store(QStringLiteral("item_name"), item_name);
    QStringList names;
    names.reserve(qsizetype(catalog->items().size()));
    for (const std::string& name : catalog->items()) // a std::set of UTF-8: code-point order already
        names.push_back(QString::fromStdString(name));
    // The model belongs to the page, and the completer works on this same object instead of a list
    // of its own.
    item_model = new QStringListModel(names, this);
    auto* completer = new equipment_module::CommaItemCompleter(item_model, item_name);
    name_suggestions::attach_suggestions(item_name, completer);
    item_name->setToolTip(
        QStringLiteral("입력 중 장비명 추천이 표시됩니다. 기본은 이름 포함 검색이며 전체 장비명이 같아야 할 "
                       "때만 정확히 일치를 선택하세요."));
    // Spans columns 1 and 2, which leaves column 3 of the row for the match mode.
    eg->addWidget(item_name, 0, 1, 1, 2);
    item_name_mode = new QComboBox;
    item_name_mode->addItems({QStringLiteral("이름 포함"), QStringLiteral("정확히 일치")});
    item_name_mode->setMinimumWidth(0);
    form_members.store(QStringLiteral("item_name_mode"), item_name_mode);
    eg->addWidget(item_name_mode, 0, 3);
    eg->addWidget(field_label(QStringLiteral("스타포스")), 1, 0);
    item_star = new QLineEdit;
    item_star->setPlaceholderText(QStringLiteral("예: 22"));
    item_star->setMinimumWidth(0);
    form_members.store(QStringLiteral("item_star"), item_star);
    eg->addWidget(item_star, 1, 1);
    eg->addWidget(field_label(QStringLiteral("가위 가능 횟수")), 1, 2);
    cuttable = new QComboBox;
    // The text is for the user and the data carries the value. Empty data means no condition,
    // which keeps it apart from "0", a real condition on items with no uses left.
    cuttable->addItem(QStringLiteral("미적용"), QString());
    for (int count = 0; count <= 5; ++count)
        cuttable->addItem(QString::number(count), QString::number(count));
    cuttable->setToolTip(QStringLiteral("가위 사용 가능 횟수는 0~5회에서 정확히 선택합니다."));
    cuttable->setMinimumWidth(0);
    form_members.store(QStringLiteral("cuttable"), cuttable);
    eg->addWidget(cuttable, 1, 3);
    include_presets = new QCheckBox(QStringLiteral("현재 장비 우선 · 없으면 프리셋 확인"));
    include_presets->setChecked(true);
    include_presets->setToolTip(QString::fromUtf8(INCLUDE_PRESETS_TIP));
    form_members.store(QStringLiteral("include_presets"), include_presets);
    eg->addWidget(include_presets, 2, 1, 1, 3);
    b1->addLayout(eg);
    item_name->setAccessibleDescription(item_count_description(catalog->items().size()));

    // With their own width hints ignored, the cards take their widths from the two equally
    // stretched columns, not from their contents.
    for (QFrame* card : {c0, c1}) {
        card->setMinimumWidth(0);
        card->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    }
    // Top alignment keeps a shorter card at its own height instead of stretching it to match its
    // neighbour.
    top_cards->addWidget(c0, 0, 0, Qt::AlignTop);
    top_cards->addWidget(c1, 0, 1, Qt::AlignTop);
    flow->addLayout(top_cards, 0);
    _top_grid = new responsive::ResponsiveGrid(sc->viewport(), top_cards, {c0, c1}, 904, 2, 1, false, true);

    // The order of these calls is the order on screen, since each section is appended to `flow`.
    _build_detail_options(sc->viewport(), flow);

    // Section 4: HEXA cores.
    auto [hexa_box, hexa_body, hexa_toggle_button] = _collapsible(
        QStringLiteral("HEXA 코어"), QStringLiteral("직업별 아이콘 · 종류별 4칸 · Lv.1~30 정확 일치"), false, 4);
    hexa_toggle = hexa_toggle_button;
    form_members.store(QStringLiteral("hexa_toggle"), hexa_toggle);
    auto* hexa_top = new QHBoxLayout;
    hexa_top->setContentsMargins(0, 0, 0, 0);
    hexa_top->setSpacing(7);
    hexa_status =
        L(QStringLiteral("세부 직업을 선택하면 코어 목록을 자동으로 불러옵니다."), QStringLiteral("mutedText"));
    hexa_top->addWidget(hexa_status);
    hexa_top->addStretch(1);
    hexa_refresh_btn = new QPushButton(QStringLiteral("코어 목록 새로고침"));
    hexa_refresh_btn->setObjectName(QStringLiteral("ghostButton"));
    connect(hexa_refresh_btn, &QPushButton::clicked, this, [this] {
        try {
            // Reads the job at the moment of the click, so the refresh follows the current choice.
            _request_hexa_catalog(job_box->currentText(), true);
        } catch (...) {
        }
    });
    form_members.store(QStringLiteral("hexa_refresh_btn"), hexa_refresh_btn);
    hexa_top->addWidget(hexa_refresh_btn);
    hexa_body->addLayout(hexa_top);
    hexa_groups_host = new QWidget;
    hexa_groups_host->setObjectName(QStringLiteral("hexaGroupsHost"));
    hexa_groups_layout = new QGridLayout(hexa_groups_host);
    hexa_groups_layout->setContentsMargins(0, 0, 0, 0);
    hexa_groups_layout->setHorizontalSpacing(8);
    hexa_groups_layout->setVerticalSpacing(8);
    hexa_groups_layout->setColumnStretch(0, 1);
    hexa_groups_layout->setColumnStretch(1, 1);
    hexa_body->addWidget(hexa_groups_host);
    // An empty object, as no catalog has been requested yet. The host and its layout must be set
    // before this call.
    _render_hexa_groups(Json::object());
    flow->addWidget(hexa_box);

    _build_spec_section(flow);
    flow->addWidget(_build_state_section());

    // Only now: filling `job` above reached no HEXA handler.
    connect(job_box, &QComboBox::currentTextChanged, this, [this](const QString& job_name) {
        try {
            _on_hexa_job_changed(job_name);
        } catch (...) {
        }
    });
    // With the page as context: a page gone before the first event-loop pass gets no call.
    QTimer::singleShot(0, this, [this] {
        try {
            // Reads the job when the timer fires, not when it is set. A job chosen between the
            // build and the first event-loop pass is the one that counts.
            _on_hexa_job_changed(job_box->currentText());
        } catch (...) {
        }
    });
    // Takes up the spare height below the last section, so a short form stays at the top.
    flow->addStretch(1);

    search_btn = new QPushButton(QStringLiteral("검색 시작"));
    search_btn->setObjectName(QStringLiteral("searchButton"));
    connect(search_btn, &QPushButton::clicked, this, [this] {
        try {
            start_search();
        } catch (...) {
        }
    });
    search_btn->setFixedWidth(184);
    form_members.store(QStringLiteral("search_btn"), search_btn);
    auto* actions = new QHBoxLayout;
    actions->addWidget(saved_search_bar, 1);
    actions->addStretch(0);
    actions->addWidget(search_btn);
    root->addLayout(actions);
    // The page's own buttons (수집 한도, 조건 초기화) after the form and its start: Tab from the page
    // tabs lands in the first field.
    form_keys::make_search_form(host, search_btn, [this] { return search_running(); },
                                {saved_search_bar, search_btn, header_right});
}

// Refills the jobs of a group and keeps the former job if the new list has it too. Otherwise the
// first entry stands, which Qt selects when an empty list gets its first item. Signals are not
// blocked: once the page is built, `clear` and the refill reach the HEXA handler through
// `job_box`.
void DetailedCharacterFinderModule::sync_jobs(const QString& group)
{
    try {
        // Copied before `clear`, which would take the text away.
        const QString previous = job_box->count() > 0 ? job_box->currentText() : QString();
        job_box->clear();
        for (const std::string& name : core::job_catalog::job_choices(group.toStdString()))
            job_box->addItem(QString::fromStdString(name));
        const int kept = job_box->findText(previous, Qt::MatchExactly);
        if (kept >= 0)
            job_box->setCurrentIndex(kept);
    } catch (...) {
        // A slot: the list stays as far as it got.
    }
}

// Refills the worlds for a type, matching the former choice by item data, not by text. The two
// "all" entries have different texts but the same empty data, so going from all worlds to the
// normal ones stays on "all".
void DetailedCharacterFinderModule::sync_worlds(const QString& typ)
{
    const QString previous = world->count() > 0 ? world->currentData().toString() : QString();
    // Lives until the function returns, so listeners on `world` hear neither the refill nor the
    // final selection, even if the world has changed.
    const QSignalBlocker blocker(world);
    try {
        world->clear();
        if (typ == QStringLiteral("전체")) {
            world->addItem(QStringLiteral("전체 월드"), QString());
            world->setEnabled(false);
            world->setToolTip(QString::fromUtf8(ranking_settings::ALL_WORLDS_REASON));
        } else if (typ == QStringLiteral("에오스·핼리오스")) {
            // This list has no "all" entry. An empty or normal former choice is not found, and the
            // first special world is selected.
            for (const std::string& name : engine::SPECIAL_WORLDS)
                world->addItem(QString::fromStdString(name), QString::fromStdString(name));
            world->setEnabled(true);
            // Removes the reason that the disabled state may have left behind.
            world->setToolTip(QString());
        } else {
            world->addItem(QStringLiteral("전체 일반 월드"), QString());
            for (const std::string& name : engine::NORMAL_WORLDS)
                world->addItem(QString::fromStdString(name), QString::fromStdString(name));
            world->setEnabled(true);
            world->setToolTip(QString());
        }
        const int kept = world->findData(previous);
        world->setCurrentIndex(kept >= 0 ? kept : 0);
    } catch (...) {
    }
}

shared::calendar::PopupDatePicker* DetailedCharacterFinderModule::date()
{
    return date_picker;
}

QComboBox* DetailedCharacterFinderModule::job()
{
    return job_box;
}

// The null test covers the time before a first search. A finished thread that is still held
// answers false.
bool DetailedCharacterFinderModule::search_running()
{
    return search_thread != nullptr && search_thread->isRunning();
}

QString DetailedCharacterFinderModule::date_text()
{
    return date_picker->text();
}

void DetailedCharacterFinderModule::set_date_text(const QString& text)
{
    date_picker->setText(text);
}

std::filesystem::path DetailedCharacterFinderModule::saved_search_path()
{
    return paths::USER_DATA_DIR() / saved_searches::DETAILED_FILE;
}

Json DetailedCharacterFinderModule::capture_form(bool raw_date)
{
    return saved_searches::capture_form(*this, raw_date);
}

// Changing the group or the world type refills its dependent list, so a job or world from the
// state lasts only if it is set after them.
void DetailedCharacterFinderModule::apply_form(const Json& state)
{
    saved_searches::apply_form(*this, state);
}

} // namespace kelvarn::ui::character_finder_module
