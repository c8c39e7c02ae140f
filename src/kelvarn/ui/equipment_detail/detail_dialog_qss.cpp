// The detail dialog's rules; they follow EQUIP_QSS, so they win where both name a selector.
#include "kelvarn/ui/equipment_detail/equipment_detail.h"

namespace kelvarn::ui::equipment_detail {

// One string built from adjacent literals, so each piece must close its own braces and no comma
// may stand between pieces. The # selectors match object names: renaming "historyCard" in
// _build_guide_tab, for example, would drop its rule without any error. The badge rules with
// [kind="..."] read a property and outrank the plain #timelineBadge rule, so an unlisted kind
// keeps the plain colours; a kind changed after styling shows only once the widget is polished
// again. The rules for QScrollArea, QTabWidget and QTabBar name no object and reach every such
// widget below the one styled.
const char* const DETAIL_DIALOG_QSS =
    "#detailDialog{background:#061225;border:1px solid #244D78;}"
    "#historyHost,#historyViewport,#outfitPopupHost{background:#061225;}"
    "#detailContent{background:#061225;}"
    "QScrollArea{background:#061225;border:none;}"
    "#detailTopBar{background:#08182B;border-bottom:1px solid #1D426B;}"
    "#detailDialogTitle{font-size:21px;font-weight:900;color:#F3E9FF;}"
    "#detailDialogSub{font-size:10px;color:#8EA7C8;}"
    "#detailCloseButton{background:transparent;border:none;color:#E9F1FB;font-size:22px;font-weight:900;}"
    "#detailCloseButton:hover{background:#B83B5E;border-radius:5px;}"
    "#detailSummary{background:#091B31;border:1px solid #244D78;border-radius:8px;}"
    "#detailSummaryMain{font-size:13px;font-weight:800;color:#EAF3FF;}"
    "#historyCard{background:#08192D;border:1px solid #1B426C;border-radius:8px;}"
    "#historyDate{background:#26376F;color:#DCE3FF;border-radius:10px;padding:4px 9px;font-weight:900;}"
    "#historyTitle{font-size:14px;font-weight:900;color:#EAF3FF;}"
    "#historyDetail{font-size:12px;color:#B6C9E2;}"
    "#timelineBadge{background:#182C57;border:1px solid #405F9A;border-radius:9px;color:#C9D8F0;"
    "padding:3px 8px;font-size:9px;font-weight:800;}"
    "#timelineBadge[kind=\"nickname\"]{background:#30245F;border-color:#7459C9;color:#E2D8FF;}"
    "#timelineBadge[kind=\"guild\"]{background:#173B50;border-color:#3C7897;color:#CFEFFF;}"
    "#timelineBadge[kind=\"world\"]{background:#163D3A;border-color:#3D827A;color:#D6FFF6;}"
    "#timelineBadge[kind=\"gender\"]{background:#4B2A48;border-color:#985A8E;color:#FFE0FA;}"
    "#timelineBadge[kind=\"level\"]{background:#3D3518;border-color:#8A7B3B;color:#FFF2B8;}"
    "#outfitCard{background:#07172A;border:1px solid #1B426C;border-radius:10px;}"
    "#outfitCard:hover{border-color:#4D70A8;background:#091C33;}"
    "#outfitImageLarge{background:transparent;border:none;color:#617A9C;}"
    "#outfitHint{font-size:12px;color:#B6C9E2;}"
    "#outfitInlineHint{font-size:9px;color:#8F82FF;font-weight:700;}"
    "#outfitPopup{background:#08182C;border:1px solid #355B89;border-radius:9px;}"
    "#outfitPopupTitle{font-size:14px;font-weight:900;color:#EAF3FF;}"
    "#outfitPopupClose{background:transparent;border:none;color:#C8D8EE;font-size:18px;font-weight:900;}"
    "#outfitPopupClose:hover{background:#B83B5E;color:white;border-radius:5px;}"
    "#outfitPopupScroll{background:#061321;border:1px solid #173A5F;border-radius:6px;}"
    "#outfitPopupItem{font-size:13px;font-weight:600;color:#E2ECF9;padding:3px 5px;}"
    "QTabWidget::pane{border:1px solid #244D78;background:#061225;top:-1px;}"
    "QTabBar::tab{background:#0A1C32;color:#9FB2CC;border:1px solid #244D78;padding:9px 20px;}"
    "QTabBar::tab:selected{background:#172C50;color:white;border-bottom:2px solid #7964FF;}";

} // namespace kelvarn::ui::equipment_detail
