// The result panel's sheet, written in the dark blue design and appended last to a page's sheet.
#include "kelvarn/ui/layout_theme.h"

namespace kelvarn::ui::layout_theme {

// The "#" selectors match widget object names, so renaming a widget loses its styling without any
// error. Between equally specific rules the later one wins, which is why the place in the joined
// sheet matters. The zero-width line rules remove the horizontal scroll bar's arrow buttons.
const char* const RESULT_PANEL_QSS = R"(
#bigPanel{background:qlineargradient(x1:0,y1:0,x2:1,y2:1,stop:0 #091A30,stop:1 #07172B);border:1px solid #17436D;border-radius:10px;}
#sectionTitle{font-size:21px;font-weight:850;color:#EEF5FF;}
#countBadge{background:#2A347E;color:#C7CBFF;border-radius:12px;padding:4px 11px;font-weight:800;}
#searchButton{min-height:50px;border-radius:6px;background:qlineargradient(x1:0,y1:0,x2:1,y2:0,stop:0 #8A70FF,stop:.5 #3C47FF,stop:1 #9B54FF);color:white;font-size:21px;font-weight:900;}
#searchButton:hover{border:1px solid #B8A8FF;}
QScrollBar:horizontal{background:#08192C;height:12px;border:none;margin:0;}
QScrollBar::handle:horizontal{background:#315B7D;min-width:28px;border-radius:5px;}
QScrollBar::add-line:horizontal,QScrollBar::sub-line:horizontal{width:0;}
QScrollBar::add-page:horizontal,QScrollBar::sub-page:horizontal{background:none;}
)";

} // namespace kelvarn::ui::layout_theme
