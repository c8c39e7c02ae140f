// The profile's fit to its size (compact look, one or two columns, card and row heights), the card
// selection, and the view state kept per view and per character.

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QTimer>
#include <QToolButton>

#include "kelvarn/ui/equipment_profile/equipment_profile.h"
#include "kelvarn/ui/equipment_profile/profile_internal.h"

namespace kelvarn::ui::equipment_profile {

namespace {

// A height of 439 gets the compact look and 440 does not, while a width of 760 already gives two
// columns.
constexpr int COMPACT_BELOW_HEIGHT = 440;
constexpr int TWO_COLUMNS_FROM_WIDTH = 760;
constexpr std::size_t MAX_POSITIONS = 128;
constexpr std::size_t MAX_SAVED_STATES = 20;

void repolish(QWidget* widget)
{
    // A style sheet with property selectors is matched when a widget is polished, so a changed
    // property shows after this pair of calls and not before.
    widget->style()->unpolish(widget);
    widget->style()->polish(widget);
}

} // namespace

int internal::card_width(int viewport_width, int horizontal_spacing, int columns)
{
    // The 4 taken off below is the grid's right margin set in the profile's constructor, so the
    // two must change together. With a viewport of 804, a spacing of 10 and two columns, the room
    // is 790 and each card gets 395. A viewport of 0 gives a room of -14 and a share of -7, which
    // the lower bound lifts to 80.
    columns = std::max(1, columns);
    const int room = viewport_width - 4 - horizontal_spacing * (columns - 1);
    // Floor division, as a negative room must round down too.
    const int share = room >= 0 ? room / columns : -((-room + columns - 1) / columns);
    return std::max(80, share);
}

void EquipmentProfile::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    internal::guarded("resize", [this] {
        const bool compact = height() < COMPACT_BELOW_HEIGHT;
        const QVariant current = property("compact");
        // A property that was never set reads as invalid, so the first resize applies one of the
        // two looks even when the view is not compact. Later resizes that stay on the same side of
        // the limit skip the costly repolishing.
        if (!current.isValid() || current.toBool() != compact) {
            setProperty("compact", compact);
            const int margin = compact ? 8 : 12;
            layout()->setContentsMargins(margin, margin, margin, margin);
            layout()->setSpacing(compact ? 6 : 10);
            // Property selectors apply only at polishing.
            repolish(combat);
            combat->updateGeometry();
            for (const auto& entry : metrics) {
                repolish(entry.second);
                entry.second->updateGeometry();
            }
            for (const auto& entry : _cards)
                entry.second->set_compact(compact);
        }
        const int columns = width() >= TWO_COLUMNS_FROM_WIDTH ? 2 : 1;
        if (columns != _columns) {
            _columns = columns;
            render();
        }
    });
}

void EquipmentProfile::_schedule_geometry()
{
    // A running timer is left alone, so several requests made before control returns to the event
    // loop end in one geometry pass.
    if (!_geometry_timer->isActive())
        _geometry_timer->start(0);
}

void EquipmentProfile::_sync_card_geometry()
{
    // Each row gets the height of its tallest card. Three cards needing 200, 240 and 180 in two
    // columns give rows of 240 and 180; with a spacing of 10 and a bottom margin of 4, the host
    // needs at least 434.
    const int columns = std::max(1, _columns);
    const int width = internal::card_width(scroll->viewport()->width(), grid->horizontalSpacing(), columns);
    std::map<int, int> row_heights;
    for (std::size_t i = 0; i < _visible_keys.size(); ++i) {
        const auto found = _cards.find(_visible_keys[i]);
        if (found == _cards.end())
            continue;
        EquipmentCard* card = found->second;
        const int height = card->required_height(width);
        if (card->minimumHeight() != height)
            card->setMinimumHeight(height);
        int& row_height = row_heights[int(i) / columns];
        row_height = std::max(row_height, height);
    }
    // A grid layout keeps its row count when cards leave it, so rows beyond the present cards are
    // set back to 0 or they would still hold their old height.
    for (int r = 0; r < grid->rowCount(); ++r) {
        const auto found = row_heights.find(r);
        grid->setRowMinimumHeight(r, found != row_heights.end() ? found->second : 0);
    }
    int total = 0;
    for (const auto& entry : row_heights)
        total += entry.second;
    const QMargins margins = grid->contentsMargins();
    total += std::max(0, int(row_heights.size()) - 1) * grid->verticalSpacing() + margins.top() + margins.bottom();
    host->setMinimumHeight(std::max(1, total));
    grid->invalidate();
    grid->activate();
    host->updateGeometry();
}

void EquipmentProfile::_select_card(EquipmentCard* card)
{
    internal::guarded("card selection", [this, card] {
        std::optional<std::string> key;
        for (const auto& [candidate, widget] : _cards)
            if (widget == card) {
                key = candidate;
                break;
            }
        // A card that is not in the map, a null one included, leaves the key empty and so clears
        // the selection.
        _selected_card_key = key;
        for (const auto& [candidate, widget] : _cards) {
            const bool selected_now = key.has_value() && candidate == *key;
            const QVariant current = widget->property("selected");
            if (current.isValid() && current.toBool() == selected_now)
                continue;
            widget->setProperty("selected", selected_now);
            repolish(widget);
            widget->update();
        }
    });
}

void EquipmentProfile::_remember_position()
{
    // While a restore is pending the scroll bar does not show the view's own position yet.
    if (!_view_key || _restore_timer->isActive())
        return;
    // One call adds at most one position, so dropping a single oldest entry is enough to hold the
    // limit.
    _positions.set(*_view_key, scroll->verticalScrollBar()->value());
    if (_positions.size() > MAX_POSITIONS)
        _positions.pop_oldest();
}

void EquipmentProfile::_restore_position()
{
    // The target names the view it was taken for; if another view has been opened since, its
    // scroll bar stays untouched.
    if (_restore_target && _view_key && _restore_target->first == *_view_key)
        scroll->verticalScrollBar()->setValue(_restore_target->second);
}

void EquipmentProfile::save_state()
{
    _remember_position();
    // The key ":" belongs to no character, and storing under it would mix the states of all rows
    // without a name.
    if (_state_key == ":")
        return;
    ProfileSessionState state;
    state.preset = selected;
    state.positions = _positions;
    // A card with a widget tells its own state; keys without one (presets never opened) carry over.
    for (const std::string& key : _expanded)
        if (_cards.count(key) == 0)
            state.expanded.push_back(key);
    for (const auto& [key, card] : _cards)
        if (card->expand->isChecked())
            state.expanded.push_back(key);
    state.selected_card = _selected_card_key;
    state.filter = filter->text();
    state.sort = sort->currentIndex();
    // Erasing first makes a state saved again count as the newest, so the trimming below drops
    // characters that were saved longer ago.
    _session_state.erase(_state_key);
    _session_state.set(_state_key, std::move(state));
    while (_session_state.size() > MAX_SAVED_STATES)
        _session_state.pop_oldest();
}

} // namespace kelvarn::ui::equipment_profile
