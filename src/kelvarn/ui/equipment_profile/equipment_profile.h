#pragma once
// Module kelvarn.ui.equipment_profile: one character's equipment as cards per preset. This header holds
// the style sheet, the label factory, the equipment card and the preset comparison dialog. GUI thread
// only.

#include <string>
#include <vector>

#include <QDialog>
#include <QFrame>
#include <QString>

#include "kelvarn/base/json.h"
#include "kelvarn/core/profile_display.h"
#include "kelvarn/export/equipment_image.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QMouseEvent;
class QResizeEvent;
class QToolButton;
class QVBoxLayout;
class QWidget;

namespace kelvarn::ui::equipment_profile {

// Shared by the profile view, the comparison dialog and the off-screen card sheet.
extern const char* const PROFILE_QSS;
// The cards of the equipment card sheet image (kelvarn.export.equipment_image).
export_::equipment_image::SheetCards sheet_card_maker();

// A new parentless label: plain text, object name `name`, wrapped when `wrap`, selectable by mouse.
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

} // namespace kelvarn::ui::equipment_profile
