/*
 * Holds the look of the profile as two style sheet constants: one for the whole view, one for its
 * value labels. The constructor sets the first on the profile, and sheet_card_maker hands the same
 * text to the card image, so a change here shows in both. Most rules find their widgets by object
 * name, so a renamed object loses its style without an error. The compact and selected rules
 * follow dynamic properties that profile_layout.cpp sets and then repolishes.
 */
#include "kelvarn/ui/equipment_profile/equipment_profile.h"
#include "kelvarn/ui/equipment_profile/profile_internal.h"

namespace kelvarn::ui::equipment_profile {

// The selected rule stands after the matched rule on purpose: both have the same weight, so the
// later one wins for a card that is both. Swapping them would hide the selection on matched cards.
const char* const PROFILE_QSS =
    "\n"
    "#profileCards{background:#061225;}\n"
    "#equipmentImage{background:#0A172B;border:1px solid #29466B;border-radius:12px;color:#667DA2;}\n"
    "#equipmentCard{background:#0C1D33;border:1px solid #244465;border-radius:12px;}\n"
    "#equipmentCard[matched=\"true\"]{border:1px solid #AB8CFA;background:#152340;}\n"
    "#equipmentCard[selected=\"true\"]{border:2px solid #78B9FF;background:#102D48;}\n"
    "#equipmentExpand{color:#BCCDF2;background:#112B46;border:1px solid "
    "#294A71;border-radius:6px;padding:6px;text-align:left;}\n"
    "#equipmentExpand:checked{color:#EFE9FF;background:#302558;border-color:#8270C4;}\n"
    "#equipmentName{font-size:15px;font-weight:800;color:#F0F4FC;}\n"
    "#equipmentMeta{font-size:12px;color:#B7C9E1;}\n"
    "#combatJobWarning{color:#F3CB78;background:#242230;border:1px solid #65553B;border-radius:5px;padding:7px;}\n"
    "#equipmentSection{font-size:12px;font-weight:700;color:#BDCEEB;}\n"
    "#equipmentOption{font-size:13px;color:#E3EBF8;}\n"
    "#equipmentSoulName{font-size:12px;font-weight:700;color:#E5DE43;}\n"
    "#equipmentSoulPotential{font-size:12px;font-weight:700;color:#A8ED62;}\n"
    "#equipmentStars{font-size:12px;font-weight:800;color:#F1CC7E;}\n"
    "#equipmentMetric{background:#0B1B32;border:1px solid #294A71;border-radius:9px;color:#E6EDFC;padding:6px "
    "9px;font-size:14px;}\n"
    "#equipmentMetric:hover{border-color:#A38AF9;}\n"
    "#equipmentProfile[compact=\"true\"] #equipmentMetric{padding:4px;font-size:12px;}\n"
    "#presetButton{background:#0B1B32;border:1px solid #294A71;border-radius:7px;color:#AFC0DB;padding:9px "
    "12px;font-weight:700;}\n"
    "#presetButton:checked{background:#403381;border-color:#A18AFF;color:white;}\n"
    "#presetButton:disabled{background:#071426;border-color:#203D5C;color:#5F7898;}\n"
    "QMenu{background:#102239;color:#DCE6F5;border:1px solid #294A71;}\n"
    "QMenu::item{padding:8px 14px;} QMenu::item:selected{background:#403381;}\n"
    "#comparisonCard{background:#0C1D33;border:1px solid #244465;border-radius:9px;}\n"
    "#presetComparison QComboBox{background:#0B1B32;color:#E3EBF8;border:1px solid "
    "#294A71;border-radius:5px;padding:8px;}\n"
    "#presetComparison QComboBox "
    "QAbstractItemView{background:#0B1B32;color:#E3EBF8;selection-background-color:#403381;}\n"
    "#presetComparison QPushButton{background:#112B46;color:#E3EBF8;border:1px solid "
    "#294A71;border-radius:6px;padding:8px;}\n"
    "#presetComparison QCheckBox{color:#E3EBF8;}\n";

// The border is made transparent and not removed, so the label keeps the border width and padding
// of the equipmentMetric rule and lines up with the buttons beside it. The disabled colour applies
// when set_notice disables the labels.
const char* const internal::METRIC_VALUE_QSS =
    "QLabel,QLabel:hover{background:transparent;border-color:transparent;color:#C9D7EE;}"
    "QLabel:disabled{color:#5F7898;}";

} // namespace kelvarn::ui::equipment_profile
