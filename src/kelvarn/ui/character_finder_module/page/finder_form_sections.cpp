// Sections 3, 5 and 6 of the conditions page: the detail option cards with their row rules and
// responsive grids, the soul suggestions, the character stat and profile ranges with the combat evidence
// dialog, and the union and HEXA resource ranges.
#include "kelvarn/ui/character_finder_module/character_finder_module.h"

#include <string>

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QCompleter>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStringListModel>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

#include "kelvarn/base/errors.h"
#include "kelvarn/core/equipment_engine/options.h"
#include "kelvarn/core/search_summary/search_summary.h"
#include "kelvarn/core/soul_catalog.h"
#include "kelvarn/shared/clear_button.h"
#include "kelvarn/ui/combat_evidence.h"
#include "kelvarn/ui/equipment_module/equipment_module.h"
#include "kelvarn/ui/name_suggestions.h"
#include "kelvarn/ui/responsive/responsive_grid.h"

namespace kelvarn::ui::character_finder_module {
namespace {

using equipment_module::FlameRow;
using equipment_module::L;
using equipment_module::OptionRow;

QLabel* field_label(const QString& text)
{
    return L(text, QStringLiteral("fieldLabel"));
}

// A wheel turned over the box scrolls the page instead of changing the choice.
class WheelPassComboBox : public QComboBox
{
protected:
    // An ignored event travels on to the parent widget, which is how the scroll area gets the
    // turn. Calling the base class here would move the selection instead.
    void wheelEvent(QWheelEvent* event) override { event->ignore(); }
};

// A closed section's choice boxes take the page's style and font when they are first shown, not when
// the section joins the page: a box readies its popup list on each such change, which the page's first
// opening would otherwise pay for every box of a section the player may never open.
class StyleOnFirstShow : public QObject
{
public:
    explicit StyleOnFirstShow(QObject* parent) : QObject(parent) {}

    // Works as a small state machine kept in dynamic properties on each box. Until the first Show,
    // style and font changes are swallowed and only noted as owed; at that Show the filter removes
    // itself and sends the owed changes. Several style changes before the first show leave one
    // flag and therefore cost one event. Every other event passes through untouched.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* box = qobject_cast<QComboBox*>(watched);
        // The filter is installed only on choice boxes, but the cast still guards the property
        // calls below against any other object.
        if (box == nullptr)
            return false;
        const QEvent::Type type = event->type();
        if ((type == QEvent::StyleChange || type == QEvent::FontChange) && !box->property(SHOWN).toBool()) {
            box->setProperty(type == QEvent::StyleChange ? STYLE_OWED : FONT_OWED, true);
            // Returning true stops the event here, so the box does not run its own change handling
            // yet. The flag just set is the only trace of it, and without that flag the box would
            // appear with stale popup state.
            return true;
        }
        if (type == QEvent::Show && !box->property(SHOWN).toBool()) {
            // The mark is set and the filter removed before the owed events are sent. If the
            // filter were still active and the mark unset, the resent change would be caught again
            // and merely noted as owed once more.
            box->setProperty(SHOWN, true);
            box->removeEventFilter(this);
            // Before its first paint the box catches up, as it would have at each change.
            for (const auto& [owed, kind] : {std::pair{STYLE_OWED, QEvent::StyleChange}, {FONT_OWED, QEvent::FontChange}})
                if (box->property(owed).toBool()) {
                    // Setting an invalid QVariant removes the dynamic property, so the debt is
                    // cleared before its event is delivered.
                    box->setProperty(owed, QVariant());
                    QEvent change(kind);
                    // sendEvent delivers synchronously, so the event may live on the stack and the
                    // box has finished both changes, style before font, when the loop ends.
                    QCoreApplication::sendEvent(box, &change);
                }
        }
        // The Show event itself also ends up here and must reach the box, so it is never
        // swallowed.
        return false;
    }

    // Every choice box inside `section` (a closed one, not yet on the page).
    static void install(QWidget* section)
    {
        // The section is the parent of the filter, so one filter serves all boxes inside and is
        // destroyed together with the section.
        auto* filter = new StyleOnFirstShow(section);
        // The search covers nested children too, but only boxes that are already inside the
        // section at this moment. A box added later gets its style and font changes at once.
        for (QComboBox* box : section->findChildren<QComboBox*>())
            box->installEventFilter(filter);
    }

private:
    // Names of the dynamic properties that hold the state on the box itself, so the filter needs
    // no table of boxes and has nothing to clean up when a box is destroyed.
    static constexpr const char* SHOWN = "_kelvarnShown";
    static constexpr const char* STYLE_OWED = "_kelvarnStyleOwed";
    static constexpr const char* FONT_OWED = "_kelvarnFontOwed";
};

QHBoxLayout* row_layout(int spacing)
{
    // Created without a parent: the caller has to add the row to another layout, which then takes
    // ownership of it and of the widgets placed in it.
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(spacing);
    return row;
}

// Lays out existing fields and does not create them, because the callers also keep both fields in
// members and register them by name.
QHBoxLayout* range_row(QLineEdit* low, QLineEdit* high)
{
    QHBoxLayout* row = row_layout(5);
    row->addWidget(low);
    row->addWidget(new QLabel(QStringLiteral("~")));
    row->addWidget(high);
    return row;
}

QLineEdit* entry(const QString& placeholder)
{
    auto* edit = new QLineEdit;
    edit->setPlaceholderText(placeholder);
    return edit;
}

// Four columns in the pattern label, field, label, field. Only the field columns 1 and 3 stretch,
// so the labels keep their natural width. A field spanning columns 1 to 3 fills the rest of its
// row.
QGridLayout* section_grid()
{
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(7);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);
    return grid;
}

// Feeds the grade boxes of both potentials and of the soul potential. The row rules at the end of
// _build_detail_options compare the chosen text with fixed words, so the wording of a grade also
// decides how the rows behave.
QStringList grade_items()
{
    QStringList out;
    for (const std::string& grade : core::equipment_engine::GRADES)
        out << QString::fromStdString(grade);
    return out;
}

QStringList text_list(const std::vector<std::string>& values)
{
    QStringList out;
    out.reserve(qsizetype(values.size()));
    for (const std::string& value : values)
        out.push_back(QString::fromStdString(value));
    return out;
}

QString text_of(std::string_view text)
{
    // A string_view need not end in a zero byte, so the length is passed along instead of letting
    // Qt search for the end.
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

} // namespace

// Builds five cards into one two-column grid, wraps that grid in the collapsible section 3, and
// only then connects the rules that switch the option rows. The order matters: the responsive
// grids and the first-show filter need the finished cards, and the rules need filled boxes and
// rows. Each control is kept in a member and also stored in form_members under a text key. Saved
// condition sets refer to such keys, so renaming one cuts it off from the sets already saved.
void DetailedCharacterFinderModule::_build_detail_options(QWidget* viewport, QVBoxLayout* flow)
{
    auto* cards = new QGridLayout;
    cards->setContentsMargins(0, 0, 0, 0);
    cards->setHorizontalSpacing(8);
    cards->setVerticalSpacing(8);
    cards->setColumnStretch(0, 1);
    cards->setColumnStretch(1, 1);

    // Potential and additional potential: grade, order, three option rows each.
    auto potential_card = [&](const QString& title, const QString& mode, QComboBox*& grade, QComboBox*& order,
                              std::vector<OptionRow*>& rows, const QString& grade_name, const QString& order_name,
                              const QString& rows_name) {
        // The grade, order and rows parameters are references to members, so one lambda builds
        // both cards and leaves each card's controls in its own members.
        auto [box, body] = _card(std::nullopt, title, QStringLiteral("등급 · 옵션 3줄"));
        QHBoxLayout* header = row_layout(6);
        header->addWidget(field_label(QStringLiteral("등급")));
        grade = new QComboBox;
        grade->addItems(grade_items());
        form_members.store(grade_name, grade);
        header->addWidget(grade);
        header->addWidget(field_label(QStringLiteral("옵션 순서")));
        order = new QComboBox;
        // The first item added to an empty box becomes the current one, so these cards start with
        // the order having to match. The soul potential below lists the same two choices the other
        // way round and starts with order ignored.
        order->addItems({QStringLiteral("순서까지 일치"), QStringLiteral("순서 무관")});
        form_members.store(order_name, order);
        header->addWidget(order);
        header->addStretch(1);
        body->addLayout(header);
        // Clearing drops only the pointers and deletes no widget. The list is registered while
        // still empty, and the three rows join the same vector afterwards.
        rows.clear();
        form_members.store(rows_name, saved_searches::FormEntry::list(rows));
        for (int i = 0; i < 3; ++i) {
            rows.push_back(new OptionRow(mode, i));
            body->addWidget(rows.back());
        }
        return box;
    };
    QFrame* pot_box =
        potential_card(QStringLiteral("잠재능력"), QStringLiteral("potential"), pot_grade, pot_order, pot_rows,
                       QStringLiteral("pot_grade"), QStringLiteral("pot_order"), QStringLiteral("pot_rows"));
    cards->addWidget(pot_box, 0, 0, Qt::AlignTop);
    QFrame* add_box =
        potential_card(QStringLiteral("에디셔널 잠재능력"), QStringLiteral("additional"), add_grade, add_order,
                       add_rows, QStringLiteral("add_grade"), QStringLiteral("add_order"), QStringLiteral("add_rows"));
    cards->addWidget(add_box, 0, 1, Qt::AlignTop);

    // Soul.
    auto [soul_box, soul_body] =
        _card(std::nullopt, QStringLiteral("소울"), QStringLiteral("이름 · 적용 옵션 · 잠재능력"));
    // This must run before the first call of the extra lambda. The map collects the five soul
    // fields here and later the exceptional count from the enhancement card, so clearing it
    // between the two cards would lose the soul fields.
    extra_edits.clear();
    form_members.store(QStringLiteral("extra_edits"), saved_searches::FormEntry::map(extra_edits));
    // Creates a field and files it under its key in one step. The key is the identity of the field
    // in extra_edits, so each call needs a key of its own.
    auto extra = [this](const QString& key, const QString& placeholder) {
        QLineEdit* edit = entry(placeholder);
        extra_edits.emplace_back(key, edit);
        return edit;
    };
    auto* sog = new QGridLayout;
    sog->setContentsMargins(0, 0, 0, 0);
    sog->setHorizontalSpacing(7);
    sog->setVerticalSpacing(6);
    sog->setColumnStretch(1, 1);
    sog->setColumnStretch(3, 1);
    QLineEdit* soul_name = extra(QStringLiteral("soul_name"), QStringLiteral("이름 입력 → 추천 목록"));
    QLineEdit* soul_amp = extra(QStringLiteral("soul_amp"), QStringLiteral("예: 3"));
    QLineEdit* soul_atk = extra(QStringLiteral("soul_atk"), QStringLiteral("정확 수치"));
    QLineEdit* soul_matk = extra(QStringLiteral("soul_matk"), QStringLiteral("정확 수치"));
    QLineEdit* soul_option = extra(QStringLiteral("soul_option"), QStringLiteral("예: 공격력 +3%"));
    // The second argument picks the suggestion list in the soul catalog; it is a different name
    // from the key of the field.
    _soul_completer(soul_name, QStringLiteral("names"));
    _soul_completer(soul_option, QStringLiteral("options"));
    sog->addWidget(field_label(QStringLiteral("소울명")), 0, 0);
    sog->addWidget(soul_name, 0, 1, 1, 3);
    sog->addWidget(field_label(QStringLiteral("증폭 단계")), 1, 0);
    sog->addWidget(soul_amp, 1, 1);
    sog->addWidget(field_label(QStringLiteral("활성 상태 조건")), 1, 2);
    soul_active = new WheelPassComboBox;
    // The visible text and the item data differ: the entry reading "조건 없음" carries the data "미적용".
    // Code that needs the stable value has to read the data, not the text, and the labels can be
    // reworded without changing it.
    soul_active->addItem(QStringLiteral("조건 없음"), QStringLiteral("미적용"));
    soul_active->addItem(QStringLiteral("활성 소울만"), QStringLiteral("활성"));
    soul_active->addItem(QStringLiteral("비활성 소울만"), QStringLiteral("비활성"));
    soul_active->setToolTip(
        QStringLiteral("기본은 조건 없음입니다. 비활성 소울만은 검색을 끄는 기능이 아니라 비활성 상태의 소울이 있는 "
                       "장비로 제한하는 조건입니다. 상태 정보가 없는 장비는 상태 조건과 일치하지 않습니다."));
    form_members.store(QStringLiteral("soul_active"), soul_active);
    sog->addWidget(soul_active, 1, 3);
    sog->addWidget(field_label(QStringLiteral("공격력 증가")), 2, 0);
    sog->addWidget(soul_atk, 2, 1);
    sog->addWidget(field_label(QStringLiteral("마력 증가")), 2, 2);
    sog->addWidget(soul_matk, 2, 3);
    sog->addWidget(field_label(QStringLiteral("적용 옵션")), 3, 0);
    sog->addWidget(soul_option, 3, 1, 1, 3);
    soul_body->addLayout(sog);

    auto [sp_box, sp_body, sp_toggle] =
        _collapsible(QStringLiteral("소울 잠재능력"), QStringLiteral("등급 · 3줄 상세 조건"), false);
    soul_potential_toggle = sp_toggle;
    form_members.store(QStringLiteral("soul_potential_toggle"), soul_potential_toggle);
    QHBoxLayout* sp_top = row_layout(6);
    sp_top->addWidget(field_label(QStringLiteral("등급")));
    soul_potential_grade = new QComboBox;
    soul_potential_grade->addItems(grade_items());
    form_members.store(QStringLiteral("soul_potential_grade"), soul_potential_grade);
    sp_top->addWidget(soul_potential_grade);
    soul_potential_order = new QComboBox;
    soul_potential_order->addItems({QStringLiteral("순서 무관"), QStringLiteral("순서까지 일치")});
    soul_potential_order->setToolTip(
        QStringLiteral("순서 무관: 각 문구의 개수까지 비교 / 순서까지 일치: 입력한 줄 위치까지 비교"));
    form_members.store(QStringLiteral("soul_potential_order"), soul_potential_order);
    sp_top->addWidget(soul_potential_order);
    sp_body->addLayout(sp_top);
    soul_potential_edits.clear();
    form_members.store(QStringLiteral("soul_potential_edits"), saved_searches::FormEntry::list(soul_potential_edits));
    // Counts from 1 because the number goes into the label; the vector still starts at 0, so the
    // line labelled 1 is soul_potential_edits[0]. All three fields use the "potentials" list and
    // therefore share one suggestion model.
    for (int n = 1; n <= 3; ++n) {
        QHBoxLayout* line = row_layout(6);
        line->addWidget(field_label(QString::number(n) + QStringLiteral("번째 줄")));
        QLineEdit* edit = entry(QStringLiteral("잠재능력 문구 입력 → 추천 목록"));
        _soul_completer(edit, QStringLiteral("potentials"));
        soul_potential_edits.push_back(edit);
        line->addWidget(edit, 1);
        sp_body->addLayout(line);
    }
    soul_body->addWidget(sp_box);
    QLabel* soul_note =
        L(QStringLiteral("추천 문구를 선택하거나 직접 입력 · 빈 조건은 제외"), QStringLiteral("microText"));
    soul_note->setWordWrap(true);
    soul_body->addWidget(soul_note);
    cards->addWidget(soul_box, 1, 0, Qt::AlignTop);

    // Scroll and enhancement.
    auto [enh_box, enh_body] =
        _card(std::nullopt, QStringLiteral("작 · 강화"), QStringLiteral("주문서작으로 증가한 능력치"));
    // Cleared once for both grids. The six main stats and the five detail stats are appended to
    // the same map, which ends up with eleven entries in that order.
    scroll_option_edits.clear();
    form_members.store(QStringLiteral("scroll_option_edits"), saved_searches::FormEntry::map(scroll_option_edits));
    auto scroll_grid = [this](const std::vector<std::pair<QString, QString>>& fields) {
        auto* grid = new QGridLayout;
        grid->setContentsMargins(0, 0, 0, 0);
        grid->setHorizontalSpacing(7);
        grid->setVerticalSpacing(6);
        grid->setColumnStretch(1, 1);
        grid->setColumnStretch(3, 1);
        for (std::size_t i = 0; i < fields.size(); ++i) {
            // Two fields fit in a row, and each takes a label column and an edit column. For i = 3
            // the row is 1 and the label column 2, so the edit sits in column 3. With five fields
            // the last one, i = 4, lands in row 2 on the left and the right half stays empty.
            const int row = int(i / 2);
            const int column = int(i % 2) * 2;
            grid->addWidget(field_label(fields[i].first), row, column);
            QLineEdit* edit = entry(QStringLiteral("정확 증가치"));
            shared::clear_button::enable_when_filled(edit);
            scroll_option_edits.emplace_back(fields[i].second, edit);
            grid->addWidget(edit, row, column + 1);
        }
        return grid;
    };
    enh_body->addLayout(scroll_grid({{QStringLiteral("STR"), QStringLiteral("str")},
                                     {QStringLiteral("DEX"), QStringLiteral("dex")},
                                     {QStringLiteral("INT"), QStringLiteral("int")},
                                     {QStringLiteral("LUK"), QStringLiteral("luk")},
                                     {QStringLiteral("공격력"), QStringLiteral("attack_power")},
                                     {QStringLiteral("마력"), QStringLiteral("magic_power")}}));
    QHBoxLayout* exceptional_row = row_layout(7);
    exceptional_row->addWidget(field_label(QStringLiteral("익셉셔널 횟수")));
    // This field sits in the enhancement card but is stored in extra_edits beside the soul fields,
    // not among the scroll stats.
    QLineEdit* exceptional = extra(QStringLiteral("exceptional"), QStringLiteral("예: 1"));
    shared::clear_button::enable_when_filled(exceptional);
    exceptional_row->addWidget(exceptional, 1);
    enh_body->addLayout(exceptional_row);
    auto [work_box, work_body, work_toggle] =
        _collapsible(QStringLiteral("작 · 강화 상세"), QStringLiteral("HP/MP · 방어력 · 이동속도 · 점프력"), false);
    scroll_work_toggle = work_toggle;
    form_members.store(QStringLiteral("scroll_work_toggle"), scroll_work_toggle);
    work_body->addLayout(scroll_grid({{QStringLiteral("최대 HP"), QStringLiteral("max_hp")},
                                      {QStringLiteral("최대 MP"), QStringLiteral("max_mp")},
                                      {QStringLiteral("방어력"), QStringLiteral("armor")},
                                      {QStringLiteral("이동속도"), QStringLiteral("speed")},
                                      {QStringLiteral("점프력"), QStringLiteral("jump")}}));
    enh_body->addWidget(work_box);
    QLabel* scroll_note =
        L(QStringLiteral("주문서 종류는 추정하지 않고 실제 증가치를 비교"), QStringLiteral("microText"));
    scroll_note->setWordWrap(true);
    enh_body->addWidget(scroll_note);
    cards->addWidget(enh_box, 1, 1, Qt::AlignTop);

    // Additional options (flames).
    auto [flame_box, flame_body] =
        _card(std::nullopt, QStringLiteral("추가옵션"), QStringLiteral("필요한 값만 정확 입력"));
    QHBoxLayout* fr = row_layout(6);
    fr->addWidget(field_label(QStringLiteral("적용 여부")));
    flame_presence = new QComboBox;
    flame_presence->addItems({QStringLiteral("미적용"), QStringLiteral("적용")});
    form_members.store(QStringLiteral("flame_presence"), flame_presence);
    fr->addWidget(flame_presence);
    fr->addStretch(1);
    flame_body->addLayout(fr);
    flame_rows.clear();
    form_members.store(QStringLiteral("flame_rows"), saved_searches::FormEntry::list(flame_rows));
    auto* fg = new QGridLayout;
    fg->setContentsMargins(0, 0, 0, 0);
    fg->setHorizontalSpacing(8);
    fg->setVerticalSpacing(6);
    fg->setColumnStretch(0, 1);
    fg->setColumnStretch(1, 1);
    for (int i = 0; i < 4; ++i) {
        flame_rows.push_back(new FlameRow(i));
        // Fills the grid row by row: index 2 goes to row 1, column 0, and index 3 to row 1, column
        // 1.
        fg->addWidget(flame_rows.back(), i / 2, i % 2);
    }
    flame_body->addLayout(fg);

    // Section 3 itself.
    cards->addWidget(flame_box, 2, 0, 1, 2, Qt::AlignTop);
    auto [options_box, options_body, options_toggle] =
        _collapsible(QStringLiteral("장비 세부 옵션"), QStringLiteral("잠재·에디·소울·작/강화·추가옵션"), false, 3);
    equipment_options_toggle = options_toggle;
    form_members.store(QStringLiteral("equipment_options_toggle"), equipment_options_toggle);
    options_body->addLayout(cards);
    // Lists the cards in reading order, the same order in which they were placed in the grid
    // above.
    _options_grid = new responsive::ResponsiveGrid(viewport, cards, {pot_box, add_box, soul_box, enh_box, flame_box},
                                                   1250, 2, 1, true);
    // A vector of FlameRow pointers does not convert to a list of QWidget pointers, so the rows
    // are copied across one by one. The list holds the same widgets as flame_rows.
    QList<QWidget*> flame_widgets;
    for (FlameRow* row : flame_rows)
        flame_widgets.push_back(row);
    _flame_grid = new responsive::ResponsiveGrid(viewport, fg, flame_widgets, 950);
    _search_viewport = viewport;
    // The place of this call is deliberate: the cards are already inside the section, so their
    // boxes are found, and the section is not yet on the page, so the style changes that come with
    // joining it are caught.
    StyleOnFirstShow::install(options_box);
    flow->addWidget(options_box);

    // A grade of none or "잠재없음" switches the rows off; only "잠재없음" also empties them.
    auto row_rule = [](const std::vector<OptionRow*>& rows) {
        // Captures the member vector itself and not the short-lived parameter, so the rule works
        // on the rows present when the grade changes. For "미적용" the rows get false, false and keep
        // their content; for "잠재없음" they get false, true; any other grade gives true, false.
        return [&rows](const QString& v) {
            const bool empty = v == QStringLiteral("잠재없음");
            const bool enabled = v != QStringLiteral("미적용") && !empty;
            for (OptionRow* row : rows)
                row->set_enabled(enabled, empty);
        };
    };
    auto sync_pot = row_rule(pot_rows);
    auto sync_add = row_rule(add_rows);
    auto sync_flame = [this](const QString& v) {
        // Only the exact text "적용" switches the flame rows on, so the starting choice "미적용" leaves
        // them off.
        const bool enabled = v == QStringLiteral("적용");
        for (FlameRow* row : flame_rows)
            row->set_enabled(enabled);
    };
    connect(pot_grade, &QComboBox::currentTextChanged, this, sync_pot);
    connect(add_grade, &QComboBox::currentTextChanged, this, sync_add);
    connect(flame_presence, &QComboBox::currentTextChanged, this, sync_flame);
    // The signal fires only on a change, and the boxes were filled before the connections were
    // made. These direct calls bring the rows in line with the starting choices; without them the
    // rows would stay as they were constructed until the first change.
    sync_pot(pot_grade->currentText());
    sync_add(add_grade->currentText());
    sync_flame(flame_presence->currentText());
}

// Builds section 5 and appends it to the page layout itself. Combat power takes the full width of
// its row, while the other ranges share rows in pairs. As in section 3, each input is both a
// member and a named entry in form_members.
void DetailedCharacterFinderModule::_build_spec_section(QVBoxLayout* flow)
{
    auto [box, body, toggle] = _collapsible(
        QStringLiteral("스펙 · 프로필"), QStringLiteral("전투력 · 총 스타포스/포스 범위 · 길드 · 생성년도"), false, 5);
    profile_toggle = toggle;
    // Saved condition sets already hold the toggle under this key.
    form_members.store(QStringLiteral("spec_toggle"), profile_toggle);
    // Both texts come from the search summary module, so the form repeats its wording word for
    // word. They are used three times here: in the tooltip of the checkbox, in the visible warning
    // and in the tooltips of the two combat fields.
    const QString combat_warning_text = text_of(core::search_summary::COMBAT_WARNING);
    const QString preset_warning_text = text_of(core::search_summary::PRESET_COMBAT_WARNING);
    QGridLayout* grid = section_grid();
    grid->addWidget(field_label(QStringLiteral("전투력")), 0, 0);
    combat_min = entry(QStringLiteral("최소  예: 3.4억"));
    combat_max = entry(QStringLiteral("최대  예: 3.6억"));
    form_members.store(QStringLiteral("combat_min"), combat_min);
    form_members.store(QStringLiteral("combat_max"), combat_max);
    grid->addLayout(range_row(combat_min, combat_max), 0, 1, 1, 3);
    infer_preset_combat = new QCheckBox(QStringLiteral("프리셋 전투력 유추"));
    infer_preset_combat->setChecked(false);
    infer_preset_combat->setToolTip(QStringLiteral("체크 해제: 넥슨 API 전투력만 검색합니다.\n") +
                                    QStringLiteral("체크: 조건에 맞은 다른 장비 프리셋의 예상 전투력도 검사합니다.\n") +
                                    preset_warning_text);
    form_members.store(QStringLiteral("infer_preset_combat"), infer_preset_combat);
    grid->addWidget(infer_preset_combat, 1, 1, 1, 2);
    combat_evidence_button = new QPushButton(QStringLiteral("직업별 검증 보기"));
    connect(combat_evidence_button, &QPushButton::clicked, this, [this] {
        // An exception must not leave a slot and run through Qt's event loop. A failure to open
        // the dialog therefore becomes a log line and the page stays usable.
        try {
            _show_combat_evidence();
        } catch (const std::exception& error) {
            log(QStringLiteral("직업별 검증 기록을 열지 못했습니다: ") + QString::fromUtf8(error.what()));
        }
    });
    form_members.store(QStringLiteral("combat_evidence_button"), combat_evidence_button);
    grid->addWidget(combat_evidence_button, 1, 3);
    combat_warning = L(QStringLiteral("⚠ ") + combat_warning_text + QStringLiteral("\n") + preset_warning_text);
    combat_warning->setObjectName(QStringLiteral("combatBasisWarning"));
    combat_warning->setWordWrap(true);
    combat_warning->setStyleSheet(
        QStringLiteral("color:#F3CB78;background:#242230;border:1px solid #65553B;border-radius:5px;padding:7px;"));
    form_members.store(QStringLiteral("combat_warning"), combat_warning);
    grid->addWidget(combat_warning, 2, 0, 1, 4);
    const QString combat_tip = combat_warning_text + QStringLiteral("\n") + preset_warning_text;
    combat_min->setToolTip(combat_tip);
    combat_max->setToolTip(combat_tip);

    grid->addWidget(field_label(QStringLiteral("총 스타포스")), 3, 0);
    total_star_min = entry(QStringLiteral("최소  예: 300"));
    total_star_max = entry(QStringLiteral("최대"));
    // total_star is a second name for the minimum field, not a third input. The keys "total_star"
    // and "total_star_min" lead to the same widget, so a value written through one is read through
    // the other.
    total_star = total_star_min;
    form_members.store(QStringLiteral("total_star_min"), total_star_min);
    form_members.store(QStringLiteral("total_star_max"), total_star_max);
    form_members.store(QStringLiteral("total_star"), total_star);
    grid->addLayout(range_row(total_star_min, total_star_max), 3, 1);
    const QString star_tip = QStringLiteral("최소만 입력: 이상 / 최대만 입력: 이하 / 같은 값: 정확 일치");
    total_star_min->setToolTip(star_tip);
    total_star_max->setToolTip(star_tip);
    // The given column is that of the label, and the two fields go into the column to its right.
    // For arcane force that is column 2 for the label and column 3 for the fields, beside the star
    // range in the same row. Low and high are references, so the new fields land directly in the
    // members.
    auto simple_range = [&](const QString& label, int row, int column, QLineEdit*& low, QLineEdit*& high,
                            const QString& low_name, const QString& high_name) {
        grid->addWidget(field_label(label), row, column);
        low = entry(QStringLiteral("최소"));
        high = entry(QStringLiteral("최대"));
        form_members.store(low_name, low);
        form_members.store(high_name, high);
        grid->addLayout(range_row(low, high), row, column + 1);
    };
    simple_range(QStringLiteral("아케인포스"), 3, 2, arcane_min, arcane_max, QStringLiteral("arcane_min"),
                 QStringLiteral("arcane_max"));
    simple_range(QStringLiteral("어센틱포스"), 4, 0, authentic_min, authentic_max, QStringLiteral("authentic_min"),
                 QStringLiteral("authentic_max"));
    grid->addWidget(field_label(QStringLiteral("길드")), 4, 2);
    guild = entry(QStringLiteral("길드명 정확히"));
    form_members.store(QStringLiteral("guild"), guild);
    grid->addWidget(guild, 4, 3);
    grid->addWidget(field_label(QStringLiteral("생성년도")), 5, 0);
    create_year = entry(QStringLiteral("예: 2024"));
    form_members.store(QStringLiteral("create_year"), create_year);
    grid->addWidget(create_year, 5, 1);
    body->addLayout(grid);
    flow->addWidget(box);
}

// Builds section 6 and returns its frame without adding it to a layout, unlike the two builders
// above. The caller has to place it on the page.
QFrame* DetailedCharacterFinderModule::_build_state_section()
{
    auto [box, body, toggle] = _collapsible(QStringLiteral("유니온 · HEXA 누적 소모량"),
                                            QStringLiteral("유니온 · 아티팩트 · 해방 · 선택 검색"), false, 6);
    state_toggle = toggle;
    form_members.store(QStringLiteral("state_toggle"), state_toggle);
    QGridLayout* grid = section_grid();
    // Derives both keys from the prefix: "union_level" gives "union_level_min" and
    // "union_level_max". The label is added separately by the caller, so the column given here is
    // the one for the fields.
    auto range = [&](int row, int column, QLineEdit*& low, QLineEdit*& high, const QString& prefix,
                     const QString& low_placeholder, const QString& high_placeholder) {
        low = entry(low_placeholder);
        high = entry(high_placeholder);
        form_members.store(prefix + QStringLiteral("_min"), low);
        form_members.store(prefix + QStringLiteral("_max"), high);
        grid->addLayout(range_row(low, high), row, column);
    };
    grid->addWidget(field_label(QStringLiteral("유니온 레벨")), 0, 0);
    range(0, 1, union_level_min, union_level_max, QStringLiteral("union_level"), QStringLiteral("최소"),
          QStringLiteral("최대"));
    grid->addWidget(field_label(QStringLiteral("아티팩트 Lv")), 0, 2);
    range(0, 3, artifact_level_min, artifact_level_max, QStringLiteral("artifact_level"), QStringLiteral("최소"),
          QStringLiteral("최대"));
    grid->addWidget(field_label(QStringLiteral("해방")), 1, 0);
    liberation = new QComboBox;
    liberation->addItems({QStringLiteral("미적용"), QStringLiteral("미해방"), QStringLiteral("제네시스 해방"),
                          QStringLiteral("데스티니 1차 해방")});
    form_members.store(QStringLiteral("liberation"), liberation);
    grid->addWidget(liberation, 1, 1);
    hexa_include_stat = new QCheckBox(QStringLiteral("HEXA 스탯 소모량 추가(추정)"));
    hexa_include_stat->setChecked(false);
    hexa_include_stat->setToolTip(QStringLiteral(
        "기본: HEXA 스킬 누적 소모량(오리진·마스터리·강화·공용 코어)만 검색합니다. 체크 시 HEXA 스탯의 활성화 "
        "비용과 강화 조각 추정량을 추가합니다. 스탯 조각은 강화 순서에 따른 가능한 범위로 판정하고 경계값은 추정 "
        "일치로 표시합니다. 초기화·이벤트 이력 제외."));
    form_members.store(QStringLiteral("hexa_include_stat"), hexa_include_stat);
    grid->addWidget(hexa_include_stat, 1, 3);

    // Describes one resource range. The low and high entries point to the member pointers, because
    // the fields do not exist yet when the table is filled; they are created in the loop below and
    // written through these addresses.
    struct ResourceRow
    {
        const char* label;
        const char* prefix;
        int column;
        const char* tip;
        const char* placeholder;
        QLineEdit** low;
        QLineEdit** high;
    };
    const ResourceRow resources[] = {
        {"기운", "hexa_resource", 0,
         "메이플 프로필의 솔 에르다 표시 숫자를 그대로 입력합니다. 예: 500+라면 최소 500, 최대는 빈칸. 검색 결과와 "
         "로그도 같은 숫자 기준입니다.",
         "최소 · 예: 500", &hexa_resource_min, &hexa_resource_max},
        {"조각", "hexa_fragment", 2,
         "메이플 프로필의 조각 개수를 그대로 입력합니다. 예: 13,000+라면 최소 13,000, 최대는 빈칸.",
         "최소 · 예: 13,000", &hexa_fragment_min, &hexa_fragment_max},
    };
    for (const ResourceRow& resource : resources) {
        QLabel* label = field_label(QString::fromUtf8(resource.label));
        label->setToolTip(QString::fromUtf8(resource.tip));
        grid->addWidget(label, 2, resource.column);
        // Dereferencing yields the member itself, which the lambda then fills. For the fragment
        // row the label is in column 2, the fields are in column 3, and the keys become
        // "hexa_fragment_min" and "hexa_fragment_max".
        range(2, resource.column + 1, *resource.low, *resource.high, QString::fromUtf8(resource.prefix),
              QString::fromUtf8(resource.placeholder), QStringLiteral("최대 · + 조건은 비움"));
    }
    body->addLayout(grid);
    QLabel* note =
        L(QStringLiteral("기본: HEXA 스킬 누적 소모량 · 스탯 소모량 추가(추정) 체크 시 합산 · +는 최소만 입력"),
          QStringLiteral("microText"));
    note->setWordWrap(true);
    note->setToolTip(
        QStringLiteral("기운은 프로필에 표시되는 솔 에르다 숫자 기준, 조각은 개수입니다. 같은 최소/최대는 정확 "
                       "일치입니다. 솔 야누스는 항상 포함하며, 스탯 포함 시 조각은 예상치입니다. 보유 재료량·초기화·"
                       "이벤트 비용은 제외합니다."));
    body->addWidget(note);
    return box;
}

// Gives a field its suggestions and clear button. The model is created on the first request for a
// key and shared by later fields with the same key, so a refresh updates them all through one
// model. The module owns the model while each completer belongs to its field, so removing a field
// leaves the shared model in place.
QCompleter* DetailedCharacterFinderModule::_soul_completer(QLineEdit* edit, const QString& key)
{
    // Looking up a new key inserts a null pointer, and the reference lets the assignment below
    // fill that same slot.
    QStringListModel*& model = soul_models[key];
    if (model == nullptr) {
        std::vector<std::string> values = soul_catalog->suggestions(key.toStdString());
        model = new QStringListModel(text_list(values), this);
        // The plain texts are kept so that a refresh can compare against what is shown. The move
        // has to come after the model is built, since it empties the local list.
        _soul_model_texts[key] = std::move(values);
    }
    auto* completer = new QCompleter(model, edit);
    name_suggestions::attach_suggestions(edit, completer);
    shared::clear_button::enable_when_filled(edit);
    edit->setToolTip(QStringLiteral(
        "일부 이름이나 문구를 입력하면 추천 목록이 표시됩니다. 목록에 없는 값도 직접 입력할 수 있습니다."));
    return completer;
}

// Reloads the lists for those keys that some field has already asked for, then saves the catalog
// whether or not a list changed.
void DetailedCharacterFinderModule::_refresh_soul_suggestions()
{
    for (auto it = soul_models.begin(); it != soul_models.end(); ++it) {
        std::vector<std::string> values = soul_catalog->suggestions(it.key().toStdString());
        std::vector<std::string>& shown = _soul_model_texts[it.key()];
        // An unchanged list keeps its model, and every open completer over it, untouched.
        if (values != shown) {
            // Replaces the content and keeps the model object, so the completers attached to it
            // see the new list without being connected again. The remembered texts are updated
            // right after; otherwise the next refresh would find a difference again and reset the
            // model needlessly.
            it.value()->setStringList(text_list(values));
            shown = std::move(values);
        }
    }
    // Only a file error is absorbed. Any other exception from the save still reaches the caller.
    try {
        soul_catalog->save();
    } catch (const FileError&) {
        // The lists are already current; the next refresh tries the save again.
    }
}

// Opens the evidence for the job selected in the form. The choice "전체" stands for all jobs and is
// passed on as an empty optional, while any other text is passed as the job name.
void DetailedCharacterFinderModule::_show_combat_evidence()
{
    const QString current = job_box->currentText();
    std::optional<QString> chosen;
    if (current != QStringLiteral("전체"))
        chosen = current;
    combat_evidence::CombatEvidenceDialog dialog(this, chosen);
    // exec blocks until the dialog is closed, so the dialog can live on the stack. An exception
    // thrown while it is being built leaves this method and is caught by the click handler of the
    // button.
    dialog.exec();
}

} // namespace kelvarn::ui::character_finder_module
