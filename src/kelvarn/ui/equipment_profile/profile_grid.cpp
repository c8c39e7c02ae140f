// One render pass of the profile grid: filter, sort, caption, and a rebuild of the grid only when the
// shown cards or the column count changed. Cards are cached by card key and reused.

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <string>
#include <string_view>
#include <vector>

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <QToolButton>

#include "kelvarn/base/errors.h"
#include "kelvarn/base/py.h"
#include "kelvarn/ui/equipment_profile/equipment_profile.h"
#include "kelvarn/ui/equipment_profile/profile_internal.h"

namespace kelvarn::ui::equipment_profile {

namespace display = kelvarn::core::profile_display;
using kelvarn::py::qs;

namespace {

// "부위 순": a slot's rank; any other slot ranks 99.
constexpr std::string_view SLOT_ORDER[] = {
    "반지1",    "반지2", "반지3",    "반지4",  "포켓 아이템", "펜던트1",  "펜던트2", "무기",
    "벨트",     "모자",  "얼굴장식", "눈장식", "상의",        "하의",     "신발",    "귀고리",
    "어깨장식", "장갑",  "엠블렘",   "뱃지",   "훈장",        "보조무기", "망토",    "기계 심장",
};

int slot_rank(const Json& item)
{
    const Json& slot = json::member(item, "item_equipment_slot");
    if (!slot.is_string())
        return 99;
    const std::string& text = slot.get_ref<const std::string&>();
    for (std::size_t i = 0; i < std::size(SLOT_ORDER); ++i)
        if (SLOT_ORDER[i] == text)
            return int(i);
    return 99;
}

// The value's text form, or "" when it is not set.
std::string text_or_empty(const Json& value)
{
    return py::truthy(value) ? py::str(value) : std::string();
}

// Name, a blank, then the slot (or the part), case-folded like the query.
std::string search_text(const Json& item)
{
    std::string where = text_or_empty(json::member(item, "item_equipment_slot"));
    if (where.empty())
        where = text_or_empty(json::member(item, "item_equipment_part"));
    return py::casefold(text_or_empty(json::member(item, "item_name")) + " " + where);
}

// Star force as a whole number as int() reads it; unset counts as 0. Throws for "22.5" and the like.
std::int64_t star_force(const Json& item)
{
    const Json& value = json::member(item, "starforce");
    if (!py::truthy(value))
        return 0;
    const std::optional<std::int64_t> number = py::to_int(value);
    if (!number)
        throw DataError("스타포스를 정수로 읽을 수 없습니다: " + py::repr(value));
    return *number;
}

std::string star_text(const Json& value)
{
    return py::truthy(value) ? py::str(value) : std::string("0");
}

// The card shows the item the result row was found for: same name, same star force and, when the row
// names a slot, the same slot. Rows carry either "장비부위"/"장비스타포스" or "부위"/"스타포스".
bool matches_row(const Json& item, const Json& row)
{
    if (!(json::member(item, "item_name") == json::member(row, "장비명")))
        return false;
    const Json* row_stars = json::find_member(row, "장비스타포스");
    if (row_stars == nullptr)
        row_stars = &json::member(row, "스타포스");
    if (star_text(json::member(item, "starforce")) != star_text(*row_stars))
        return false;
    const Json* row_slot = json::find_member(row, "부위");
    if (row_slot == nullptr)
        row_slot = &json::member(row, "장비부위");
    return !py::truthy(*row_slot) || *row_slot == json::member(item, "item_equipment_slot");
}

} // namespace

void EquipmentProfile::render()
{
    internal::guarded("render pass", [this] { render_pass(); });
}

void EquipmentProfile::render_pass()
{
    _filter_timer->stop();
    _remember_position();

    const display::EquipmentGroup* group = nullptr;
    for (const display::EquipmentGroup& candidate : groups)
        if (candidate.key == selected) {
            group = &candidate;
            break;
        }
    if (group == nullptr)
        throw DataError("표시할 장비 그룹이 없습니다: " + selected);

    const auto stored = _group_entries.find(selected);
    std::vector<CardEntry> entries = stored != _group_entries.end() ? stored->second : std::vector<CardEntry>();
    const std::string query = py::casefold(py::strip(py::u8(filter->text())));
    const int sort_index = sort->currentIndex();
    ViewKey view{selected, query, sort_index};

    if (!query.empty())
        std::erase_if(entries, [&query](const CardEntry& entry) {
            return search_text(*entry.item).find(query) == std::string::npos;
        });

    // Keys first, so an unreadable star force ends the pass before anything on screen changes.
    std::vector<std::size_t> order(entries.size());
    std::iota(order.begin(), order.end(), std::size_t(0));
    if (sort_index == 0 || sort_index == 1) {
        std::vector<std::int64_t> keys;
        keys.reserve(entries.size());
        for (const CardEntry& entry : entries)
            keys.push_back(sort_index == 0 ? slot_rank(*entry.item) : -star_force(*entry.item));
        std::stable_sort(order.begin(), order.end(),
                         [&keys](std::size_t a, std::size_t b) { return keys[a] < keys[b]; });
    } else {
        std::vector<std::string> names;
        names.reserve(entries.size());
        for (const CardEntry& entry : entries)
            names.push_back(text_or_empty(json::member(*entry.item, "item_name")));
        // Byte order of UTF-8 is code point order.
        std::stable_sort(order.begin(), order.end(),
                         [&names](std::size_t a, std::size_t b) { return names[a] < names[b]; });
    }
    std::vector<CardEntry> sorted;
    sorted.reserve(entries.size());
    for (std::size_t index : order)
        sorted.push_back(entries[index]);

    // A held caption stays: no count of a load that is still coming, failed or will not come.
    if (!_held_caption.isEmpty() && (_hold_over_data || !_data_arrived))
        caption->setText(_held_caption);
    else
        caption->setText(QStringLiteral("현재 API 조회 · %1 · %2/%3개%4")
                             .arg(qs(group->label))
                             .arg(sorted.size())
                             .arg(group->items->size())
                             .arg(py::truthy(missing) ? QStringLiteral(" · 일부 정보 조회 실패") : QString()));

    std::vector<std::string> keys;
    keys.reserve(sorted.size());
    for (const CardEntry& entry : sorted)
        keys.push_back(entry.key);
    if (keys != _visible_keys || !_rendered_columns || *_rendered_columns != _columns)
        rebuild(sorted, keys, !query.empty());

    _view_key = view;
    _schedule_geometry();
    const int* position = _positions.find(view);
    _restore_target = std::make_pair(view, position != nullptr ? *position : 0);
    _restore_timer->start(0);
}

void EquipmentProfile::rebuild(const std::vector<CardEntry>& entries, const std::vector<std::string>& keys,
                               bool has_query)
{
    host->setUpdatesEnabled(false);
    // Updates come back on every way out, also when building a card fails.
    struct Resume
    {
        QWidget* widget;
        ~Resume() { widget->setUpdatesEnabled(true); }
    } resume{host};

    while (grid->count() > 0) {
        QLayoutItem* item = grid->takeAt(0);
        if (QWidget* widget = item->widget())
            widget->hide();
        delete item;
    }
    for (int r = 0; r < grid->rowCount(); ++r) {
        grid->setRowStretch(r, 0);
        grid->setRowMinimumHeight(r, 0);
    }
    for (int c = 0; c < grid->columnCount(); ++c)
        grid->setColumnStretch(c, 0);

    for (std::size_t i = 0; i < entries.size(); ++i) {
        const auto found = _cards.find(entries[i].key);
        EquipmentCard* card = found != _cards.end() ? found->second : new_card(entries[i].key, *entries[i].item);
        grid->addWidget(card, int(i) / _columns, int(i) % _columns, Qt::AlignTop);
        card->show();
    }
    // Before any data, a held caption says why the grid is empty.
    if (entries.empty() && (_data_arrived || _held_caption.isEmpty())) {
        empty->setText(has_query ? QStringLiteral("일치하는 장비가 없습니다.")
                                 : QStringLiteral("이 프리셋의 장비 정보가 없습니다."));
        grid->addWidget(empty, 0, 0, 1, _columns);
        empty->show();
    }
    const int n = int(entries.size());
    grid->setRowStretch((n + _columns - 1) / _columns + 1, 1);
    for (int c = 0; c < _columns; ++c)
        grid->setColumnStretch(c, 1);

    _visible_keys = keys;
    _rendered_columns = _columns;
}

EquipmentCard* EquipmentProfile::new_card(const std::string& key, const Json& item)
{
    auto* card = new EquipmentCard(item, matches_row(item, row));
    card->set_compact(property("compact").toBool());
    _cards[key] = card;
    connect(card, &EquipmentCard::activated, this, &EquipmentProfile::_select_card);
    connect(card, &EquipmentCard::detailRequested, this, &EquipmentProfile::_open_item_popup);
    connect(card, &EquipmentCard::geometryChanged, this, &EquipmentProfile::_schedule_geometry);
    card->setProperty("selected", _selected_card_key.has_value() && *_selected_card_key == key);
    if (_expanded.count(key) != 0) {
        card->_restoring = true;
        card->expand->setChecked(true);
        card->_restoring = false;
    }
    return card;
}

} // namespace kelvarn::ui::equipment_profile
