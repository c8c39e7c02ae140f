/*
 * Holds the Qt style sheet for the item tooltip as one constant string, keyed by widget object
 * names, so a label or button gets its look only while its object name matches a selector here.
 */
#include "kelvarn/ui/equipment_tooltip/equipment_tooltip.h"

namespace kelvarn::ui::equipment_tooltip {

// The compiler joins the adjacent literals, so the space ending a piece counts: "Malgun " keeps
// the font name in two words. A rule naming two ids outranks the general QLabel rule wherever both
// set a property: itemTitle is drawn at 16px, not 12px, yet keeps the family.
const char* const TOOLTIP_QSS =
    "\n"
    "#itemTooltip,#itemTooltipContent{background:#191B20;color:#EFF1F6;}\n"
    "#itemTooltip{border:1px solid #555B67;border-radius:10px;}\n"
    "#itemTooltipContent QLabel{color:#EFF1F6;font-family:\"Malgun "
    "Gothic\";font-size:12px;font-weight:600;border:none;background:transparent;}\n"
    "#itemTooltipContent #itemTitle{font-size:16px;font-weight:800;}\n"
    "#itemTooltipContent #itemStars{color:#FFD65C;font-size:17px;font-weight:800;}\n"
    "#itemTooltipContent #itemGrade{color:#B3B8C3;font-size:11px;}\n"
    "#itemTooltipContent #itemStat{font-size:12px;font-weight:700;}\n"
    "#itemTooltipContent #itemLegend{font-size:10px;color:#BFC5D0;}\n"
    "#itemTooltipContent #itemDivider{background:#454A54;max-height:1px;min-height:1px;border:none;}\n"
    "#itemTooltip #itemTooltipAction{background:#272B34;color:#EAF0FA;border:1px solid "
    "#505968;border-radius:5px;padding:3px 7px;}\n"
    "#itemTooltip #itemTooltipAction:hover{background:#3C4350;}\n"
    "#itemTooltip QScrollArea{border:none;background:#191B20;}\n"
    "#itemTooltip QScrollBar:vertical{background:#191B20;width:7px;}\n"
    "#itemTooltip QScrollBar::handle:vertical{background:#5d6779;border-radius:3px;min-height:24px;}\n"
    "#itemTooltip QScrollBar::add-page:vertical,#itemTooltip "
    "QScrollBar::sub-page:vertical{background:#191B20;}\n"
    "#itemTooltip QScrollBar::add-line:vertical,#itemTooltip QScrollBar::sub-line:vertical{height:0;}\n";

} // namespace kelvarn::ui::equipment_tooltip
