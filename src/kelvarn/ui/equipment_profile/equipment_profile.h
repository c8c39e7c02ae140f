#pragma once
// Module kelvarn.ui.equipment_profile: one character's equipment as cards per preset. This header holds
// the style sheet, the label factory, the equipment card, the preset comparison dialog and the profile
// view. GUI thread only.

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <QDialog>
#include <QFrame>
#include <QPointer>
#include <QString>
#include <QWidget>

#include "kelvarn/base/json.h"
#include "kelvarn/core/profile_display/profile_display.h"
#include "kelvarn/export/equipment_image.h"
#include "kelvarn/ui/equipment_tooltip/equipment_tooltip.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QMouseEvent;
class QPushButton;
class QResizeEvent;
class QScrollArea;
class QTimer;
class QToolButton;
class QVBoxLayout;

namespace kelvarn::ui::equipment_profile {

// Shared by the profile view, the comparison dialog and the off-screen card sheet.
extern const char* const PROFILE_QSS;
// The cards of the equipment card sheet image (kelvarn.export.equipment_image).
export_::equipment_image::SheetCards sheet_card_maker();

// A new parentless label: plain text, object name `name`, wrapped when `wrap` (else elided), selectable
// by mouse; however long its text, it never asks for more than about 80 characters of width.
QLabel* label(const QString& text, const QString& name, bool wrap = false);

// One equipment item as a framed card: icon, name, slot and scissors, stars, both potentials, and a
// toggle that reveals the option breakdown and the soul (built on first expansion).
class EquipmentCard : public QFrame
{
    Q_OBJECT

public:
    // A record that is not a map reads as an empty record. The card has no parent until placed.
    explicit EquipmentCard(const Json& item, bool matched = false);

    // Margins 12, 8, 12, 8 and spacing 5 when compact, else 14, 12, 14, 12 and 7.
    void set_compact(bool compact);
    // Shows or hides the details; slot of expand's toggled.
    void set_expanded(bool expanded);
    // The outer height the card needs at `width`; at least 1 and the minimum size hint.
    int required_height(int width);
    // Appends a heading ("equipmentSection") and a wrapped text ("equipmentOption") to `layout`.
    static void section(QVBoxLayout* layout, const QString& title, const QString& text);

    // The card's own copy of its record.
    const Json item;
    QWidget* detail_host = nullptr;
    QToolButton* expand = nullptr;
    // Set by an owner that re-opens a card programmatically: expanding then emits no activated.
    bool _restoring = false;

signals:
    void activated(kelvarn::ui::equipment_profile::EquipmentCard* card);
    void detailRequested(kelvarn::ui::equipment_profile::EquipmentCard* card);
    void geometryChanged();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void _build_details(const Json& item, QVBoxLayout* detail_layout);

    QVBoxLayout* _layout = nullptr;
};

// Two equipment groups side by side, slot by slot, with what differs between them.
class PresetComparisonDialog : public QDialog
{
    Q_OBJECT

public:
    // One group as the dialog keeps it: its own copy of the items, so a newer payload reaching the
    // profile while the dialog is open changes nothing here.
    struct Group
    {
        std::string key;
        std::string label;
        Json items;
    };

    // `selected`: the key of the group on show in the profile.
    PresetComparisonDialog(const std::vector<core::profile_display::EquipmentGroup>& groups,
                           const std::string& selected, QWidget* parent = nullptr);

    // Rebuilds the summary and the cards from the current choices.
    void render();

    const std::vector<Group> groups;
    QComboBox* left = nullptr;
    QComboBox* right = nullptr;
    QCheckBox* changed_only = nullptr;
    QLabel* summary = nullptr;
    QWidget* host = nullptr;
    QVBoxLayout* cards = nullptr;
};

// ---------------------------------------------------------------- profile view

// A map that keeps its keys in insertion order, oldest first; setting a present key keeps its place.
// Small by design (at most a few hundred entries), so lookups are linear.
template <class Key, class Value> class InsertionOrderedMap
{
public:
    using Entry = std::pair<Key, Value>;

    const Value* find(const Key& key) const
    {
        for (const Entry& entry : entries_)
            if (entry.first == key)
                return &entry.second;
        return nullptr;
    }
    void set(const Key& key, Value value)
    {
        for (Entry& entry : entries_)
            if (entry.first == key) {
                entry.second = std::move(value);
                return;
            }
        entries_.emplace_back(key, std::move(value));
    }
    bool erase(const Key& key)
    {
        for (auto it = entries_.begin(); it != entries_.end(); ++it)
            if (it->first == key) {
                entries_.erase(it);
                return true;
            }
        return false;
    }
    void pop_oldest()
    {
        if (!entries_.empty())
            entries_.erase(entries_.begin());
    }
    void clear() { entries_.clear(); }
    std::size_t size() const { return entries_.size(); }
    const std::vector<Entry>& entries() const { return entries_; }

private:
    std::vector<Entry> entries_;
};

// What the grid shows: the group on show, the trimmed and case-folded filter text, the sort index.
struct ViewKey
{
    std::string group;
    std::string query;
    int sort = 0;

    friend bool operator==(const ViewKey&, const ViewKey&) = default;
};

using ScrollPositions = InsertionOrderedMap<ViewKey, int>;

// The view state one profile leaves for the next profile of the same character in this run.
struct ProfileSessionState
{
    std::string preset = "current";
    ScrollPositions positions;
    std::vector<std::string> expanded; // card keys, in no particular order
    std::optional<std::string> selected_card;
    QString filter; // as typed
    int sort = 0;
};

// SHA-256 of the record's JSON text with sorted keys, ", " and ": " and non-ASCII raw; 64 hex digits.
// A card key is this, ":" and the number of identical records before it in its group.
std::string signature(const Json& record);

// One character's equipment: combat power and metrics, one button per group, filter and sort, and a
// grid of reused cards. Fed by the detail dialog through set_data; fetches nothing itself.
class EquipmentProfile : public QWidget
{
    Q_OBJECT

public:
    using SessionStore = InsertionOrderedMap<std::string, ProfileSessionState>;
    // One item of a group with its card key; `item` points into `payload`.
    struct CardEntry
    {
        std::string key;
        const Json* item;
    };

    // Saved view states by state key, least recently saved first; at most 20, memory only.
    static SessionStore _session_state;

    // `row`: the result row the detail dialog was opened with (a non-map reads as an empty row).
    // Restores the state saved for the character; loads nothing, renders nothing, starts no timer.
    explicit EquipmentProfile(const Json& row);
    ~EquipmentProfile() override;

    // The detail dialog's payload: "basic", "equipment", "stat", "union", "missing". Throws
    // DataError, changing nothing, when `data` is not a map.
    void set_data(const Json& data);
    // Until data arrives: the combat power and audit buttons, the menu and the presets not shown are
    // closed and say `text` (why nothing will come), the values read dim, and the caption holds it; an
    // empty text gives them back and ends a hold that is still the notice. The next set_data ends it.
    void set_notice(const QString& text);
    // The caption says `text`, and every render keeps it instead of a count while no data has
    // arrived, and with `over_data` also over data already shown (a failed load stays in view).
    // While it holds with no data the grid shows no empty-preset line. An empty text or the next
    // set_data ends it.
    void hold_caption(const QString& text, bool over_data = false);
    // Five lines: character, combat power, metrics, group and item count, the preset notice.
    QString profile_summary() const;
    void _copy_summary();
    // The whole preset as a card sheet, the selected card's tooltip, or `item_override`'s tooltip.
    void _save_image(bool selected = false, std::optional<Json> item_override = std::nullopt);
    // Safe to call with no popup open.
    void close_item_popup();
    void _open_item_popup(kelvarn::ui::equipment_profile::EquipmentCard* card);
    void _compare_presets();
    void _combat_changed();
    // One of "current", "1", "2", "3"; another key is ignored.
    void select_preset(const std::string& key);
    void _remember_position();
    void _restore_position();
    void _schedule_geometry();
    void _sync_card_geometry();
    void _select_card(kelvarn::ui::equipment_profile::EquipmentCard* card);
    void save_state();
    // One pass over the group on show; an error ends the pass (logged) and keeps the previous view.
    void render();

    // The label of a metric box ("유니온", "아케인포스", "어센틱포스"), or null.
    QLabel* metric(const std::string& name) const;

    const Json row;
    // The equipment payload; `groups` and `_group_entries` point into it and are replaced with it.
    std::shared_ptr<const Json> payload;
    Json basic = Json::object();
    QPointer<equipment_tooltip::EquipmentItemPopup> _item_popup;
    std::vector<core::profile_display::EquipmentGroup> groups;
    const std::string _state_key;
    std::string selected = "current";
    ScrollPositions _positions;
    std::set<std::string> _expanded;
    std::optional<std::string> _selected_card_key;
    std::map<std::string, EquipmentCard*> _cards;
    std::map<std::string, std::vector<CardEntry>> _group_entries;
    std::vector<std::string> _visible_keys;
    std::optional<ViewKey> _view_key;
    std::optional<int> _rendered_columns;
    QTimer* _filter_timer = nullptr;
    QTimer* _restore_timer = nullptr;
    QTimer* _geometry_timer = nullptr;
    QPushButton* combat = nullptr;
    QPushButton* audit = nullptr;
    QString _notice;       // empty: none
    QString _held_caption; // empty: none
    bool _hold_over_data = false;
    bool _data_arrived = false; // a set_data has succeeded
    std::vector<std::pair<std::string, QLabel*>> metrics;
    QLabel* combat_job_warning = nullptr;
    QButtonGroup* group_buttons = nullptr;
    std::map<std::string, QPushButton*> buttons;
    QToolButton* actions = nullptr;
    QPushButton* refresh = nullptr;
    QLineEdit* filter = nullptr;
    QComboBox* sort = nullptr;
    QLabel* caption = nullptr;
    QScrollArea* scroll = nullptr;
    QWidget* host = nullptr;
    QGridLayout* grid = nullptr;
    Json _combat_value; // null: none
    int _columns = 2;
    Json missing = Json::array();
    QLabel* empty = nullptr;
    std::optional<std::pair<ViewKey, int>> _restore_target;

signals:
    void refreshRequested();
    void combatAuditRequested();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void render_pass();
    void rebuild(const std::vector<CardEntry>& entries, const std::vector<std::string>& keys, bool has_query);
    EquipmentCard* new_card(const std::string& key, const Json& item);
};

} // namespace kelvarn::ui::equipment_profile
