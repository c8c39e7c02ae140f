// The standalone page's conditions form: the frame, the five cards and the action bar, the job and
// world lists, the item-name query rule and the reset.
#include <string>

#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QVBoxLayout>

#include "kelvarn/base/py.h"
#include "kelvarn/core/equipment_engine/equipment_catalog.h"
#include "kelvarn/core/equipment_engine/korea_dates.h"
#include "kelvarn/core/equipment_engine/options.h"
#include "kelvarn/core/job_catalog/job_catalog.h"
#include "kelvarn/ui/equipment_module/equipment_module.h"
#include "kelvarn/ui/form_keys.h"
#include "kelvarn/ui/ranking_settings.h"

namespace kelvarn::ui::equipment_module {
namespace {

namespace engine = core::equipment_engine;

const QString PRESETS_TIP = QStringLiteral("현재 장비에서 조건에 맞는 장비를 먼저 찾습니다. 없으면 프리셋 1 → 2 → 3 "
                                           "순서로 확인하며 캐릭터당 한 행만 표시합니다.");
const QString ACTION_IDLE = QStringLiteral("조건을 확인한 뒤 검색을 시작하세요.");

// Worked out at each call, so a reset on a page left open overnight can pick a later day than the
// one the form was built with. reset_all() parses this text as yyyy-MM-dd, so the two must keep
// the same format.
QString latest_day_text()
{
    return QString::fromStdString(engine::iso_date(engine::latest_complete_historical_date_kst()));
}

// Inputs follow their column's width and never force the card wider.
template <class W> W* shrinkable(W* widget)
{
    widget->setMinimumWidth(0);
    widget->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    return widget;
}

// Runs a slot body; nothing may leave a Qt slot.
template <class F> void guarded(const char* what, F&& body)
{
    // A body that throws is logged and simply ends there. What it had already changed stays
    // changed, so the bodies passed in should not count on being undone.
    try {
        body();
    } catch (const std::exception& error) {
        qWarning("%s failed: %s", what, error.what());
    } catch (...) {
        qWarning("%s failed", what);
    }
}

} // namespace

// Builds the form from top to bottom and stores the inputs in form_members under fixed names as
// they are made. A new input needs three things: its widget here, its own entry in form_members
// and a line in reset_all(). The rules that link inputs are connected here and then run once by
// hand, since a signal only reports later changes.
void EquipmentModule::_build_search()
{
    auto* v = new QVBoxLayout(page(QStringLiteral("search")));
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(8);

    auto* reset = new QPushButton(QStringLiteral("기본값으로 초기화"));
    reset->setObjectName(QStringLiteral("ghostButton"));
    connect(reset, &QPushButton::clicked, this, [this] { guarded("reset", [this] { reset_all(); }); });
    // The three ranking inputs stored next get no value elsewhere in this method, so this call,
    // which is given the module by reference, has to stay ahead of them.
    QWidget* right = ranking_settings::ranking_header(this, *this, reset);
    form_members.store(QStringLiteral("rank_limit"), rank_limit);
    form_members.store(QStringLiteral("rank_auto_expand"), rank_auto_expand);
    form_members.store(QStringLiteral("rank_ceiling"), rank_ceiling);
    v->addWidget(_page_header(this, QStringLiteral("장비 검색"),
                              QStringLiteral("필요한 조건만 입력해 장비 보유 캐릭터를 검색합니다."), right));

    saved_search_bar = new saved_searches::SavedSearchBar(this, QString::fromUtf8(saved_searches::EQUIPMENT_MODE),
                                                          saved_search_path());
    form_members.store(QStringLiteral("saved_search_bar"), saved_search_bar);
    v->addWidget(saved_search_bar);

    auto* sc = new QScrollArea;
    sc->setWidgetResizable(true);
    sc->setFrameShape(QFrame::NoFrame);
    // With no horizontal scroll bar, anything wider than the view would be cut off. That is why
    // the inputs and cards are allowed to shrink below their natural width.
    sc->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* host = new QWidget;
    host->setObjectName(QStringLiteral("eqScrollHost"));
    sc->setWidget(host);
    v->addWidget(sc, 1);
    auto* grid = new QGridLayout(host);
    grid->setContentsMargins(0, 0, 2, 4);
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(10);
    for (int column : {0, 1}) {
        grid->setColumnMinimumWidth(column, 0);
        grid->setColumnStretch(column, 1);
    }

    // ---- card 1: character conditions
    auto [c1, b1] = _card(this, 1, QStringLiteral("캐릭터 검색 조건"), QStringLiteral("날짜 · 레벨 · 직업 · 월드"));
    auto* g = new QGridLayout;
    g->setHorizontalSpacing(10);
    g->setVerticalSpacing(8);
    // Columns 0 and 2 hold labels and have a minimum width, while columns 1 and 3 hold inputs and
    // take the remaining space in equal parts.
    const int label_widths[] = {64, 0, 64, 0};
    for (int column = 0; column < 4; ++column)
        g->setColumnMinimumWidth(column, label_widths[column]);
    g->setColumnStretch(1, 1);
    g->setColumnStretch(3, 1);

    g->addWidget(L(QStringLiteral("기준일"), QStringLiteral("fieldLabel")), 0, 0);
    date_picker = shrinkable(new DatePicker(latest_day_text()));
    date_picker->setToolTip(QStringLiteral("기본 최신 날짜에서는 후보는 최신 공개 랭킹을 사용하고, 장비는 현재 API로 "
                                           "자동 확인합니다. 과거 날짜를 직접 선택하면 역사 조회입니다."));
    form_members.store(QStringLiteral("date"), date_picker);
    g->addWidget(date_picker, 0, 1);

    g->addWidget(L(QStringLiteral("레벨"), QStringLiteral("fieldLabel")), 0, 2);
    auto* levels = new QHBoxLayout;
    levels->setContentsMargins(0, 0, 0, 0);
    levels->setSpacing(6);
    lv_min = shrinkable(new QSpinBox);
    lv_max = shrinkable(new QSpinBox);
    for (QSpinBox* box : {lv_min, lv_max}) {
        // The range must come before the value: a fresh QSpinBox ends at 99, and 295 would be cut
        // to that. Both boxes start at 295, so an untouched form asks for exactly that level.
        box->setRange(1, 300);
        box->setValue(295);
    }
    form_members.store(QStringLiteral("lv_min"), lv_min);
    form_members.store(QStringLiteral("lv_max"), lv_max);
    levels->addWidget(lv_min, 1);
    levels->addWidget(new QLabel(QStringLiteral("~")));
    levels->addWidget(lv_max, 1);
    g->addLayout(levels, 0, 3);

    g->addWidget(L(QStringLiteral("직업 대분류"), QStringLiteral("fieldLabel")), 1, 0);
    // Filled before its signal is connected. Adding the first entry already changes the current
    // text, and the rule would then run while job_box does not exist yet.
    job_group = shrinkable(new QComboBox);
    job_group->addItem(QStringLiteral("전체"));
    for (const auto& [group, jobs] : core::job_catalog::JOB_GROUPS())
        job_group->addItem(py::qs(group));
    form_members.store(QStringLiteral("job_group"), job_group);
    g->addWidget(job_group, 1, 1);
    g->addWidget(L(QStringLiteral("세부 직업"), QStringLiteral("fieldLabel")), 1, 2);
    job_box = shrinkable(new QComboBox);
    form_members.store(QStringLiteral("job"), job_box);
    g->addWidget(job_box, 1, 3);
    connect(job_group, &QComboBox::currentTextChanged, this, [this](const QString& text) { sync_jobs(text); });
    // Fills the job list for the starting group, which no signal has reported because the
    // connection was made after the entries were added.
    sync_jobs(job_group->currentText());
    job_box->setCurrentText(QStringLiteral("전체"));

    g->addWidget(L(QStringLiteral("월드 유형"), QStringLiteral("fieldLabel")), 2, 0);
    world_type_combo = shrinkable(new QComboBox);
    world_type_combo->addItems({QStringLiteral("전체"), QStringLiteral("일반"), QStringLiteral("에오스·핼리오스")});
    form_members.store(QStringLiteral("world_type_combo"), world_type_combo);
    g->addWidget(world_type_combo, 2, 1);
    connect(world_type_combo, &QComboBox::currentTextChanged, this, [this](const QString& text) { sync_worlds(text); });
    g->addWidget(L(QStringLiteral("월드"), QStringLiteral("fieldLabel")), 2, 2);
    world_combo = shrinkable(new QComboBox);
    form_members.store(QStringLiteral("world_combo"), world_combo);
    g->addWidget(world_combo, 2, 3);
    // The first fill of the world list, by hand for the same reason as the jobs. world_combo
    // exists by now, which sync_worlds() needs from its first line on.
    sync_worlds(world_type_combo->currentText());
    b1->addLayout(g);

    auto* world_opts = new QHBoxLayout;
    world_opts->setContentsMargins(0, 0, 0, 0);
    world_opts->setSpacing(10);
    presets = new QCheckBox(QStringLiteral("현재 장비 우선 · 없으면 프리셋 확인"));
    presets->setChecked(true);
    presets->setToolTip(PRESETS_TIP);
    form_members.store(QStringLiteral("presets"), presets);
    world_opts->addWidget(presets);
    // The note wraps rather than running past the card edge when the scene's font is larger.
    QLabel* world_hint =
        L(QStringLiteral("월드 유형을 선택하면 특정 월드까지 지정할 수 있습니다."), QStringLiteral("microText"));
    world_hint->setWordWrap(true);
    world_opts->addWidget(world_hint);
    world_opts->addStretch(1);
    b1->addLayout(world_opts);

    // ---- card 2: item name and star force
    auto [c2, b2] = _card(this, 2, QStringLiteral("장비 검색 조건"), QStringLiteral("장비명 · 일치 방식 · 스타포스"));
    auto* g2 = new QGridLayout;
    g2->setContentsMargins(0, 0, 0, 0);
    g2->setHorizontalSpacing(10);
    g2->setVerticalSpacing(8);
    g2->setColumnStretch(1, 1);
    g2->addWidget(L(QStringLiteral("장비명"), QStringLiteral("fieldLabel")), 0, 0);
    item = new QLineEdit;
    item->setPlaceholderText(QStringLiteral("예: 데스티니, 제네시스 · 쉼표로 여러 이름 검색"));
    // Read once: names learned later reach the suggestions of a page built later.
    const std::set<std::string>& names = catalog->items(); // byte order is code point order
    QStringList name_list;
    name_list.reserve(qsizetype(names.size()));
    for (const std::string& name : names)
        name_list.push_back(py::qs(name));
    // Matches anywhere in a name and without regard to case, so a word from the middle of an item
    // name is enough to bring it up.
    item_completer = new CommaItemCompleter(name_list, item);
    item_completer->setCaseSensitivity(Qt::CaseInsensitive);
    item_completer->setFilterMode(Qt::MatchContains);
    item->setCompleter(item_completer);
    form_members.store(QStringLiteral("item"), item);
    g2->addWidget(item, 0, 1);
    item_mode = new QComboBox;
    item_mode->addItems({QStringLiteral("이름 포함"), QStringLiteral("정확히 일치")});
    item_mode->setFixedWidth(170);
    form_members.store(QStringLiteral("item_mode"), item_mode);
    g2->addWidget(item_mode, 0, 2);
    // Set before the signal is connected, so the first comma typed is seen as the change from one
    // name to several.
    _multi_item_query = false;
    connect(item, &QLineEdit::textChanged, this,
            [this](const QString& text) { guarded("item query", [&] { _item_query_changed(text); }); });
    item->setToolTip(QStringLiteral("기본은 이름 포함 검색입니다. 예: 데스티니 → 모든 데스티니 계열 장비. 정확한 전체 "
                                    "장비명만 찾고 싶을 때 정확히 일치를 선택하세요. 쉼표로 여러 키워드도 검색할 수 "
                                    "있습니다."));
    g2->addWidget(L(QStringLiteral("스타포스"), QStringLiteral("fieldLabel")), 1, 0);
    star = new StarforceSpinBox;
    // The special text stands in for the lowest value, so 0 is displayed as "제한 없음" and the real
    // limits begin at 1. Moving the lower end of the range would move that text with it.
    star->setRange(0, 30);
    star->setSpecialValueText(QStringLiteral("제한 없음"));
    star->setFixedWidth(155);
    // The value is reported when the entry is finished and not at each key, so typing 22 does not
    // pass through 2 on the way.
    star->setKeyboardTracking(false);
    form_members.store(QStringLiteral("star"), star);
    g2->addWidget(star, 1, 1);
    g2->addWidget(L(QStringLiteral("0 = 제한 없음"), QStringLiteral("microText")), 1, 2);
    b2->addLayout(g2);
    b2->addStretch(1);
    item_count_label = L(py::qs("장비 자동완성 데이터 " + py::thousands(std::int64_t(names.size())) +
                                "개 · 검색 중 발견한 장비명은 자동 학습됩니다."),
                         QStringLiteral("microText"));
    b2->addWidget(item_count_label);

    // ---- cards 3 and 4: potential and additional potential
    QFrame* c3 = nullptr;
    QFrame* c4 = nullptr;
    // std::tie is used because three of the four targets are members that already exist; a
    // structured binding could only make new variables. The rows are stored in form_members after
    // this, when the vector has been filled.
    std::tie(c3, pot_grade, pot_order, pot_rows) =
        _option_card(3, QStringLiteral("잠재능력"), QStringLiteral("potential"));
    form_members.store(QStringLiteral("pot_grade"), pot_grade);
    form_members.store(QStringLiteral("pot_order"), pot_order);
    form_members.store(QStringLiteral("pot_rows"), saved_searches::FormEntry::list(pot_rows));
    std::tie(c4, add_grade, add_order, add_rows) =
        _option_card(4, QStringLiteral("에디셔널 잠재능력"), QStringLiteral("additional"));
    form_members.store(QStringLiteral("add_grade"), add_grade);
    form_members.store(QStringLiteral("add_order"), add_order);
    form_members.store(QStringLiteral("add_rows"), saved_searches::FormEntry::list(add_rows));
    // The width hint is ignored for all the cards, so the two grid columns stay equal whatever the
    // cards contain. Cards 1 and 2 may grow in height to match each other, while 3 and 4 below
    // stop at their natural height.
    for (QFrame* card : {c1, c2}) {
        card->setMinimumWidth(0);
        card->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Expanding);
    }
    for (QFrame* card : {c3, c4}) {
        card->setMinimumWidth(0);
        card->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Maximum);
    }

    // ---- card 5: flames
    auto [c5, b5] =
        _card(this, 5, QStringLiteral("추가옵션"), QStringLiteral("필요한 추가옵션 최대 4개를 입력합니다."));
    auto* top = new QHBoxLayout;
    top->setSpacing(6);
    QLabel* option_label = L(QStringLiteral("옵션"), QStringLiteral("fieldLabel"));
    option_label->setFixedWidth(45);
    top->addWidget(option_label);
    flame_presence = new QComboBox;
    flame_presence->addItems({QStringLiteral("미적용"), QStringLiteral("적용")});
    flame_presence->setFixedWidth(120);
    form_members.store(QStringLiteral("flame_presence"), flame_presence);
    top->addWidget(flame_presence);
    top->addSpacing(8);
    QLabel* note = L(QStringLiteral("미적용이면 추가옵션을 검사하지 않습니다. 적용 후 값을 비운 항목은 조건에 포함되지 "
                                    "않습니다."),
                     QStringLiteral("microText"));
    note->setWordWrap(true);
    top->addWidget(note, 1);
    b5->addLayout(top);
    auto* flame_grid = new QGridLayout;
    flame_grid->setHorizontalSpacing(10);
    flame_grid->setVerticalSpacing(4);
    flame_rows.clear();
    for (int i = 0; i < 4; ++i) {
        flame_rows.push_back(new FlameRow(i));
        // Fills two columns row by row: indexes 0 and 1 go to the first line, and index 3 goes to
        // row 1, column 1.
        flame_grid->addWidget(flame_rows.back(), i / 2, i % 2);
    }
    form_members.store(QStringLiteral("flame_rows"), saved_searches::FormEntry::list(flame_rows));
    b5->addLayout(flame_grid);
    // The flame rows can be edited only while the switch says "적용". The rule reads the member
    // vector when it runs, so it acts on the rows the page holds at that time.
    const auto sync_flame_state = [this](const QString& value) {
        const bool enabled = value == QStringLiteral("적용");
        for (FlameRow* row : flame_rows)
            row->set_enabled(enabled, false);
    };
    connect(flame_presence, &QComboBox::currentTextChanged, this,
            [sync_flame_state](const QString& value) { guarded("flame switch", [&] { sync_flame_state(value); }); });
    sync_flame_state(flame_presence->currentText());
    c5->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Maximum);

    grid->addWidget(c1, 0, 0);
    grid->addWidget(c2, 0, 1);
    grid->addWidget(c3, 1, 0);
    grid->addWidget(c4, 1, 1);
    grid->addWidget(c5, 2, 0, 1, 2);
    // The three card rows take no spare height. The empty fourth row takes all of it, which keeps
    // the cards together at the top of a tall window.
    for (int row = 0; row < 3; ++row)
        grid->setRowStretch(row, 0);
    grid->setRowStretch(3, 1);

    // ---- action bar
    auto* bar = new QFrame;
    bar->setObjectName(QStringLiteral("actionBar"));
    auto* actions = new QHBoxLayout(bar);
    actions->setContentsMargins(10, 8, 10, 8);
    actions->setSpacing(8);
    result_btn = new QPushButton(QStringLiteral("검색 결과 보기"));
    result_btn->setObjectName(QStringLiteral("ghostButton"));
    connect(result_btn, &QPushButton::clicked, this,
            [this] { guarded("show results", [this] { show_page(QStringLiteral("results")); }); });
    actions->addWidget(result_btn);
    action_state = L(ACTION_IDLE, QStringLiteral("mutedText"));
    actions->addWidget(action_state);
    actions->addStretch(1);
    search_btn = new QPushButton(QStringLiteral("검색 시작"));
    search_btn->setObjectName(QStringLiteral("searchButton"));
    search_btn->setMinimumWidth(420);
    // One button whose label also tells the state of the search: on_done() and on_failed() put "검색
    // 시작" back when a run is over.
    connect(search_btn, &QPushButton::clicked, this, [this] { guarded("search", [this] { start_search(); }); });
    actions->addWidget(search_btn);
    v->addWidget(bar);
    // Comes last because it is handed the finished form together with both buttons. The running
    // state is passed as a function, so it is looked up when needed and not fixed at build time.
    form_keys::make_search_form(host, search_btn, [this] { return search_running(); }, {result_btn, search_btn});
}

// Builds one potential card and returns its inputs without touching any member, so the same code
// serves both the normal and the additional potential. The caller decides where the pointers are
// kept, and the mode text is passed through to the option rows.
std::tuple<QFrame*, QComboBox*, QComboBox*, std::vector<OptionRow*>>
EquipmentModule::_option_card(int no, const QString& title, const QString& mode)
{
    auto [card, body] = _card(this, no, title, QStringLiteral("등급과 최대 3줄 옵션을 설정합니다."));
    auto* top = new QHBoxLayout;
    top->setContentsMargins(0, 0, 0, 0);
    top->setSpacing(6);
    QLabel* grade_label = L(QStringLiteral("등급"), QStringLiteral("fieldLabel"));
    grade_label->setFixedWidth(45);
    top->addWidget(grade_label);
    // The first grade in the list becomes the current one and so decides how the card starts. The
    // rule below compares with the labels "미적용" and "잠재없음", so those spellings must stay the same
    // in the list.
    auto* grade = new QComboBox;
    for (const std::string& text : engine::GRADES)
        grade->addItem(py::qs(text));
    grade->setFixedWidth(122);
    top->addWidget(grade);
    top->addSpacing(4);
    QLabel* order_label = L(QStringLiteral("옵션 순서"), QStringLiteral("fieldLabel"));
    order_label->setFixedWidth(76);
    top->addWidget(order_label);
    auto* order = new QComboBox;
    order->addItems({QStringLiteral("순서 무관"), QStringLiteral("순서까지 일치")});
    order->setFixedWidth(150);
    top->addWidget(order);
    top->addStretch(1);
    body->addLayout(top);

    std::vector<OptionRow*> rows;
    for (int i = 0; i < 3; ++i) {
        rows.push_back(new OptionRow(mode, i));
        body->addWidget(rows.back());
    }
    body->addWidget(
        L(QStringLiteral("등급만 선택하고 옵션을 비우면 해당 등급 전체를 검색합니다."), QStringLiteral("microText")));

    // Captures the order box and the rows by value, since the locals are gone by the time a signal
    // arrives. "미적용" calls set_enabled(false, false), "잠재없음" calls set_enabled(false, true), and a
    // real grade calls set_enabled(true, false) and also opens the order box.
    const auto sync_grade_state = [order, rows](const QString& value) {
        const bool no_potential = value == QStringLiteral("잠재없음");
        const bool editable = value != QStringLiteral("미적용") && !no_potential;
        order->setEnabled(editable);
        for (OptionRow* row : rows)
            row->set_enabled(editable, no_potential);
    };
    connect(grade, &QComboBox::currentTextChanged, this,
            [sync_grade_state](const QString& value) { guarded("grade rule", [&] { sync_grade_state(value); }); });
    sync_grade_state(grade->currentText());
    return {card, grade, order, rows};
}

// Refills the job list for a group and keeps the chosen job when the new group has it too.
// Otherwise the first entry stays selected, because a combo box selects the first item added to an
// empty list.
void EquipmentModule::sync_jobs(const QString& group)
{
    guarded("job list", [&] {
        // Must be read before clear(), which empties the current text along with the list.
        const QString previous = job_box->currentText();
        job_box->clear();
        for (const std::string& name : core::job_catalog::job_choices(group.toStdString()))
            job_box->addItem(py::qs(name));
        const int kept = job_box->findText(previous, Qt::MatchExactly);
        if (kept >= 0)
            job_box->setCurrentIndex(kept);
    });
}

// Refills the world list for a world type. The old choice is remembered by its data and not by its
// label, because the two entries for all worlds have different labels but the same empty data.
void EquipmentModule::sync_worlds(const QString& world_type)
{
    const QString previous = world_combo->count() > 0 ? world_combo->currentData().toString() : QString();
    // Keeps the clearing and refilling from being reported as choices of the user. It stands
    // outside the guarded body, so it holds until the method returns, also when the body fails.
    const QSignalBlocker blocker(world_combo);
    guarded("world list", [&] {
        world_combo->clear();
        // With all types chosen there is nothing to pick, so the list holds a single entry and is
        // locked, with the reason in its tool tip. The return below leaves only the guarded body.
        // The other types must unlock the box and clear that tip again.
        if (world_type == QStringLiteral("전체")) {
            world_combo->addItem(QStringLiteral("전체 월드"), QString());
            world_combo->setCurrentIndex(0);
            world_combo->setEnabled(false);
            world_combo->setToolTip(QString::fromUtf8(ranking_settings::ALL_WORLDS_REASON));
            return;
        }
        // This type has no entry for all of its worlds. Coming from "전체", no entry matches the old
        // choice, and the first special world is selected.
        if (world_type == QStringLiteral("에오스·핼리오스")) {
            for (const std::string& name : engine::SPECIAL_WORLDS)
                world_combo->addItem(py::qs(name), py::qs(name));
        } else {
            world_combo->addItem(QStringLiteral("전체 일반 월드"), QString());
            for (const std::string& name : engine::NORMAL_WORLDS)
                world_combo->addItem(py::qs(name), py::qs(name));
        }
        world_combo->setEnabled(true);
        world_combo->setToolTip(QString());
        // A world that is in the new list too stays selected; one that is not gives -1, which
        // becomes the first entry.
        const int kept = world_combo->findData(previous);
        world_combo->setCurrentIndex(kept >= 0 ? kept : 0);
    });
}

// Switches the match mode to "이름 포함" at the moment a query turns from one name into several. Going
// from "A" to "A," switches it, while going on to "A,B" does not, so a user who then picks the
// exact match keeps it. Removing the comma does not bring the old mode back.
void EquipmentModule::_item_query_changed(const QString& text)
{
    // The full-width comma of East Asian input counts as a separator as well as the ASCII one.
    const bool multi = text.contains(QLatin1Char(',')) || text.contains(QChar(0xFF0C));
    if (multi && !_multi_item_query)
        item_mode->setCurrentText(QStringLiteral("이름 포함"));
    _multi_item_query = multi;
}

// Puts the form back to the values _build_search() starts with, so a changed default has to be
// changed in both places. It sets the widgets one by one and lets their signals apply the linked
// rules.
void EquipmentModule::reset_all()
{
    ranking_settings::reset_ranking_settings(this, *this);
    date_picker->setDate(QDate::fromString(latest_day_text(), QStringLiteral("yyyy-MM-dd")));
    lv_min->setValue(295);
    lv_max->setValue(295);
    job_group->setCurrentText(QStringLiteral("전체"));
    // Called directly as well, because setting a text that is already current sends no signal and
    // the list would not be refilled. The world type below is handled the same way.
    sync_jobs(QStringLiteral("전체"));
    // Needed after the refill, since sync_jobs() keeps the former job whenever the full list
    // contains it.
    job_box->setCurrentText(QStringLiteral("전체"));
    world_type_combo->setCurrentText(QStringLiteral("전체"));
    sync_worlds(QStringLiteral("전체"));
    presets->setChecked(true);
    presets->setToolTip(PRESETS_TIP);
    // Emptying the text also clears the several-names mark through the text signal, so the next
    // comma typed is again seen as a change. The mode is set after that.
    item->clear();
    item_mode->setCurrentText(QStringLiteral("이름 포함"));
    star->setValue(0);
    pot_grade->setCurrentText(QStringLiteral("미적용"));
    add_grade->setCurrentText(QStringLiteral("미적용"));
    pot_order->setCurrentText(QStringLiteral("순서 무관"));
    add_order->setCurrentText(QStringLiteral("순서 무관"));
    // The grades were reset above, so their rule has already locked these rows. Locking does not
    // empty them, and the old options would come back with the next grade if they were not cleared
    // here.
    for (OptionRow* row : pot_rows)
        row->clear();
    for (OptionRow* row : add_rows)
        row->clear();
    flame_presence->setCurrentText(QStringLiteral("미적용"));
    for (FlameRow* row : flame_rows)
        row->clear();
    status(QStringLiteral("초기화되었습니다."));
    action_state->setText(ACTION_IDLE);
}

} // namespace kelvarn::ui::equipment_module
