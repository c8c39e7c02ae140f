// The profile view's widget tree, its timers, the restored view state, preset switching and the
// combat power button.

#include <string>

#include <QAction>
#include <QButtonGroup>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "kelvarn/base/py.h"
#include "kelvarn/shared/dark_surfaces.h"
#include "kelvarn/shared/whole_lines.h"
#include "kelvarn/ui/equipment_profile/equipment_profile.h"
#include "kelvarn/ui/equipment_profile/profile_internal.h"
#include "kelvarn/ui/town/town.h"

namespace kelvarn::ui::equipment_profile {

namespace display = kelvarn::core::profile_display;
using internal::guarded;
using kelvarn::py::qs;

// One store serves all profiles, as it is a static member: save_state writes to it and the
// constructor reads from it, so a character's view state outlives the widget that showed it.
EquipmentProfile::SessionStore EquipmentProfile::_session_state;

namespace {

Json as_row(const Json& row)
{
    // Anything but an object becomes an empty object, so the code after it can look up keys
    // without testing the type again.
    return row.is_object() ? row : Json::object();
}

// "_ocid" when set, else world ":" nickname; ":" names no character.
std::string state_key_of(const Json& row)
{
    // An empty or null "_ocid" counts as not set. A row with world A and nickname B then gives
    // "A:B", and a row with neither gives ":".
    const Json& ocid = json::member(row, "_ocid");
    if (py::truthy(ocid))
        return py::str(ocid);
    const auto text = [&row](const char* key) {
        const Json* value = json::find_member(row, key);
        return value != nullptr ? py::str(*value) : std::string();
    };
    return text("월드") + ":" + text("닉네임");
}

const QString COMBAT_WAIT_TOOLTIP = QStringLiteral("클릭하면 천 단위 쉼표가 포함된 정확한 수치를 표시합니다.");

bool is_group_key(const std::string& key)
{
    // These are the values accepted from a saved state: the worn equipment and the three presets.
    return key == "current" || key == "1" || key == "2" || key == "3";
}

} // namespace

EquipmentProfile::EquipmentProfile(const Json& row_)
    : QWidget(nullptr), row(as_row(row_)), payload(std::make_shared<const Json>(Json::object())),
      groups(display::equipment_groups(*payload)), _state_key(state_key_of(row))
{
    setObjectName(QStringLiteral("equipmentProfile"));

    // The pointer leads into the static store and is read again at the end of the constructor for
    // the filter and sort, so nothing in between may change the store.
    const ProfileSessionState* saved = _state_key == ":" ? nullptr : _session_state.find(_state_key);
    if (saved != nullptr) {
        // Our own saves always hold a group key; anything else falls back to the worn equipment.
        selected = is_group_key(saved->preset) ? saved->preset : std::string("current");
        _positions = saved->positions;
        _expanded = std::set<std::string>(saved->expanded.begin(), saved->expanded.end());
        _selected_card_key = saved->selected_card;
    }

    _filter_timer = new QTimer(this);
    _filter_timer->setSingleShot(true);
    _filter_timer->setInterval(150);
    connect(_filter_timer, &QTimer::timeout, this, &EquipmentProfile::render);
    // While this timer is active, _remember_position refuses to record, so starting it also
    // protects the stored position from being overwritten by the scroll bar's passing value.
    _restore_timer = new QTimer(this);
    _restore_timer->setSingleShot(true);
    connect(_restore_timer, &QTimer::timeout, this,
            [this] { guarded("scroll restore", [this] { _restore_position(); }); });
    _geometry_timer = new QTimer(this);
    _geometry_timer->setSingleShot(true);
    connect(_geometry_timer, &QTimer::timeout, this,
            [this] { guarded("geometry pass", [this] { _sync_card_geometry(); }); });

    setStyleSheet(QString::fromUtf8(PROFILE_QSS));

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(12, 12, 12, 12);
    outer->setSpacing(10);

    auto* metric_row = new QHBoxLayout();
    combat = new QPushButton(QStringLiteral("전투력 —"));
    combat->setObjectName(QStringLiteral("equipmentMetric"));
    // The checked state is the switch between the short and the exact figure; _combat_changed
    // reads it back.
    combat->setCheckable(true);
    combat->setToolTip(COMBAT_WAIT_TOOLTIP);
    connect(combat, &QPushButton::clicked, this, [this] { guarded("combat button", [this] { _combat_changed(); }); });
    metric_row->addWidget(combat, 4);
    for (const char* name : {"유니온", "아케인포스", "어센틱포스"}) {
        QLabel* box = label(QString::fromUtf8(name) + QStringLiteral(" —"), QStringLiteral("equipmentMetric"));
        box->setAlignment(Qt::AlignCenter);
        // A value, not a button: the buttons' box and hover border are not its own.
        town::set_toned_sheet(box, QString::fromUtf8(internal::METRIC_VALUE_QSS));
        // The name is kept beside the label because metric() finds the box by it.
        metrics.emplace_back(name, box);
        metric_row->addWidget(box, 3);
    }
    audit = new QPushButton(QStringLiteral("계산 내역"));
    audit->setObjectName(QStringLiteral("equipmentMetric"));
    audit->setToolTip(QString::fromUtf8(internal::AUDIT_TOOLTIP));
    connect(audit, &QPushButton::clicked, this, &EquipmentProfile::combatAuditRequested);
    metric_row->addWidget(audit, 0);
    outer->addLayout(metric_row);

    combat_job_warning = label(QString(), QStringLiteral("combatJobWarning"), true);
    combat_job_warning->hide();
    outer->addWidget(combat_job_warning);

    auto* toolbar = new QHBoxLayout();
    group_buttons = new QButtonGroup(this);
    // Exclusive means that checking one preset button unchecks the previous one, which
    // select_preset relies on.
    group_buttons->setExclusive(true);
    for (const display::EquipmentGroup& group : groups) {
        auto* button = new QPushButton(qs(group.label));
        button->setObjectName(QStringLiteral("presetButton"));
        button->setCheckable(true);
        button->setChecked(group.key == selected);
        group_buttons->addButton(button);
        buttons[group.key] = button;
        // The key is copied into the lambda, since the loop's reference to the group must not be
        // relied on when the button is clicked later.
        connect(button, &QPushButton::clicked, this,
                [this, key = group.key] { guarded("preset button", [this, &key] { select_preset(key); }); });
        toolbar->addWidget(button);
    }
    toolbar->addStretch();
    actions = new QToolButton();
    actions->setObjectName(QStringLiteral("presetButton"));
    actions->setText(QStringLiteral("공유 · 비교"));
    actions->setPopupMode(QToolButton::InstantPopup);
    auto* menu = new QMenu(actions);
    connect(menu->addAction(QStringLiteral("현재 프리셋 전체 PNG 저장")), &QAction::triggered, this,
            [this] { _save_image(false); });
    connect(menu->addAction(QStringLiteral("선택한 장비 PNG 저장")), &QAction::triggered, this,
            [this] { _save_image(true); });
    connect(menu->addAction(QStringLiteral("프로필 요약 복사")), &QAction::triggered, this,
            &EquipmentProfile::_copy_summary);
    menu->addSeparator();
    connect(menu->addAction(QStringLiteral("프리셋별 장비 비교")), &QAction::triggered, this,
            &EquipmentProfile::_compare_presets);
    actions->setMenu(menu);
    toolbar->addWidget(actions);
    refresh = new QPushButton(QStringLiteral("↻ 새로고침"));
    refresh->setObjectName(QStringLiteral("ghostButton"));
    connect(refresh, &QPushButton::clicked, this, &EquipmentProfile::refreshRequested);
    toolbar->addWidget(refresh);
    outer->addLayout(toolbar);

    auto* filters = new QHBoxLayout();
    filter = new QLineEdit();
    filter->setPlaceholderText(QStringLiteral("장비 이름 또는 부위로 찾기"));
    filter->setClearButtonEnabled(true);
    // Starting a running timer begins its interval anew, so the cards are rendered 150 ms after
    // the last change of the text and not at every keystroke.
    connect(filter, &QLineEdit::textChanged, _filter_timer, qOverload<>(&QTimer::start));
    filters->addWidget(filter, 1);
    sort = new QComboBox();
    sort->addItems({QStringLiteral("부위 순"), QStringLiteral("스타포스 높은 순"), QStringLiteral("이름 순")});
    // Connected after the items are added: the first item moves the index from -1 to 0, which
    // would otherwise call render while the grid does not exist yet.
    connect(sort, &QComboBox::currentIndexChanged, this, &EquipmentProfile::render);
    filters->addWidget(sort, 0);
    outer->addLayout(filters);

    caption = label(QStringLiteral("현재 장비 · 조회 중..."), QStringLiteral("equipmentMeta"), true);
    outer->addWidget(caption);

    // Its edge never cuts a line of a card: a low dialog leaves the grid a few lines' height.
    scroll = new shared::whole_lines::WholeLinesScroll();
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    host = new QWidget();
    host->setObjectName(QStringLiteral("profileCards"));
    grid = new QGridLayout(host);
    grid->setSizeConstraint(QLayout::SetMinimumSize);
    // card_width subtracts this right margin of 4 as a fixed number, and _sync_card_geometry adds
    // the top and bottom margins to the host's height.
    grid->setContentsMargins(0, 0, 4, 4);
    grid->setSpacing(10);
    scroll->setWidget(host);
    shared::dark_surfaces::dark_scroll(scroll, host);
    outer->addWidget(scroll, 1);

    // Held by the profile until a render places it in the grid.
    empty = label(QString(), QStringLiteral("equipmentMeta"));
    empty->setParent(this);
    empty->hide();

    // The blockers last to the end of the constructor, so putting back the saved filter and sort
    // neither starts the filter timer nor renders a half-built view.
    const QSignalBlocker block_filter(filter);
    const QSignalBlocker block_sort(sort);
    filter->setText(saved != nullptr ? saved->filter : QString());
    sort->setCurrentIndex(saved != nullptr ? saved->sort : 0);
}

EquipmentProfile::~EquipmentProfile() = default;

QLabel* EquipmentProfile::metric(const std::string& name) const
{
    // The list is short, so a plain search does. An unknown name gives null, which the caller has
    // to expect.
    for (const auto& [key, box] : metrics)
        if (key == name)
            return box;
    return nullptr;
}

void EquipmentProfile::set_notice(const QString& text)
{
    // The old text is kept for the end of the method, where it tells whether the caption still
    // shows this notice or a line held by someone else. An empty text lifts the notice.
    const QString before = _notice;
    _notice = text;
    const bool held = !text.isEmpty();
    combat->setEnabled(!held);
    combat->setToolTip(held ? text : COMBAT_WAIT_TOOLTIP);
    audit->setEnabled(!held);
    audit->setToolTip(held ? text : QString::fromUtf8(internal::AUDIT_TOOLTIP));
    // Nothing to save, copy or compare either: the reason stands where the menu would open.
    actions->setEnabled(!held);
    actions->setToolTip(held ? text : QString());
    for (QAction* item : actions->menu()->actions())
        item->setEnabled(!held);
    // The values read as unknown beside the closed buttons, and no other preset has anything to show.
    for (const auto& [name, box] : metrics) {
        // Without a notice the tooltip repeats the label's own text, so a value cut short in a
        // narrow row can still be read in full.
        box->setEnabled(!held);
        box->setToolTip(held ? text : box->text());
    }
    for (const auto& [key, button] : buttons)
        if (!button->isChecked()) {
            button->setEnabled(!held);
            button->setToolTip(held ? text : QString());
        }
    // Lifting a notice frees the caption only if it still holds that very text. If hold_caption
    // has since been called with another line, that line stays.
    if (held)
        hold_caption(text, true);
    else if (!before.isEmpty() && _held_caption == before)
        hold_caption(QString());
}

void EquipmentProfile::hold_caption(const QString& text, bool over_data)
{
    // An empty text ends the hold but leaves the label's words as they are here; a render may then
    // replace them.
    const bool was_held = !_held_caption.isEmpty();
    _held_caption = text;
    _hold_over_data = over_data;
    if (!text.isEmpty())
        caption->setText(text);
    // A grid not yet built gets the line right on its first render.
    if (!_data_arrived && was_held != !text.isEmpty() && _rendered_columns) {
        _rendered_columns.reset(); // the empty-preset line comes or goes
        render();
    }
}

void EquipmentProfile::select_preset(const std::string& key)
{
    // An unknown key changes nothing. The position is noted before the render, while the scroll
    // bar still belongs to the view being left.
    const auto button = buttons.find(key);
    if (button == buttons.end())
        return;
    _remember_position();
    selected = key;
    button->second->setChecked(true);
    render();
}

void EquipmentProfile::_combat_changed()
{
    // The button's text follows its checked state, but the accessible name carries the exact
    // number in both states, so a screen reader is not given the shortened one.
    const QString exact = qs(display::exact_number(_combat_value));
    combat->setText(QStringLiteral("전투력 ") +
                    (combat->isChecked() ? exact : qs(display::compact_number(_combat_value))));
    combat->setAccessibleName(QStringLiteral("전투력 ") + exact);
}

void EquipmentProfile::_compare_presets()
{
    guarded("preset comparison", [this] {
        // Held by a guard: the dialog is our child, so it goes with us if we go during its loop.
        QPointer<PresetComparisonDialog> dialog = new PresetComparisonDialog(groups, selected, this);
        dialog->exec();
        // If the dialog was destroyed together with the profile during exec, the guard is null
        // here and the delete does nothing.
        delete dialog.data();
    });
}

} // namespace kelvarn::ui::equipment_profile
