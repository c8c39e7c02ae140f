// Style sheets of the themed dialog kit, written in the dark blue design (the theme tones them).
#include "kelvarn/ui/dialog_theme/dialog_theme.h"

namespace kelvarn::ui::dialog_theme {

// Rules find widgets by class and object name, so renaming an object silently loses its look. A
// name outweighs a bare class, which is how popupPrimary and popupClose override the QPushButton
// rules. Hover and focus weigh the same, so the later one wins: a plain button with both takes the
// hover background and the focus border. The header and body corners are 9 px, one less than the
// dialog's 10, to fit inside its 1 px border. The field inside a combo box drops its border and
// padding, or it would draw a second box there.
const char* const POPUP_QSS = R"(
QDialog#tarnPopup{background:#07162A;color:#EDF4FF;border:1px solid #375F93;border-radius:10px;}
QFrame#tarnPopupHeader{background:#0D2140;border-bottom:1px solid #31577E;border-top-left-radius:9px;border-top-right-radius:9px;}
QFrame#tarnPopupBody{background:#07162A;border-bottom-left-radius:9px;border-bottom-right-radius:9px;}
QLabel{color:#DAE7F9;background:transparent;}
QLabel#popupTitle{color:#F6F8FF;font-size:15px;font-weight:800;}
QLabel#popupLabel{color:#D9E7F8;font-size:12px;}
QLabel#popupHint{color:#A4BEDB;font-size:11px;}
QPushButton{background:#102842;color:#EAF3FF;border:1px solid #31577E;border-radius:7px;padding:8px 17px;min-height:25px;font-weight:700;}
QPushButton:hover{background:#193A5E;border-color:#6998CB;}
QPushButton:focus{border-color:#A494FF;}
QPushButton#popupClose{background:transparent;border:0;border-radius:5px;font-size:21px;font-weight:500;min-height:26px;min-width:26px;max-width:34px;padding:0;}
QPushButton#popupClose:hover{background:#B73852;color:white;}
QPushButton#popupPrimary{background:qlineargradient(x1:0,y1:0,x2:1,y2:0,stop:0 #576CFF,stop:1 #8654FF);border:1px solid #6A5FA6;color:white;min-width:92px;}
QPushButton#popupPrimary:hover{background:#6A64F8;border-color:#C5B6FF;}
QLineEdit,QPlainTextEdit,QTextEdit{background:#081B30;color:#EDF5FF;border:1px solid #31577E;border-radius:7px;padding:9px;selection-background-color:#4C57C8;selection-color:white;}
QLineEdit:focus,QPlainTextEdit:focus,QTextEdit:focus{border-color:#9C8CFF;}
QLineEdit::placeholder{color:#8FA8C7;}
QComboBox{background:#081B30;color:#EDF5FF;border:1px solid #31577E;border-radius:7px;padding:4px 9px;selection-background-color:#4C57C8;selection-color:white;}
QComboBox:focus,QComboBox:hover{border-color:#9C8CFF;}
QComboBox::drop-down{width:24px;border:0;background:transparent;}
QComboBox QLineEdit{background:transparent;border:0;padding:0;}
QComboBox QAbstractItemView{background:#081B30;color:#EDF5FF;border:1px solid #31577E;outline:0;selection-background-color:#234A7A;selection-color:white;}
QScrollArea,QScrollArea QWidget#qt_scrollarea_viewport{background:#07172A;color:#E3EDFB;border:1px solid #244B71;}
QTableWidget,QTableView{background:#07172A;alternate-background-color:#0B2138;gridline-color:#1B3E64;border:1px solid #244B71;border-radius:7px;color:#E6F0FC;selection-background-color:#234A7A;selection-color:white;}
QHeaderView::section{background:#102A49;color:#DCE8FC;border:0;border-right:1px solid #254466;border-bottom:1px solid #254466;padding:8px;font-weight:700;}
QTableCornerButton::section{background:#102A49;border:0;}
QHeaderView{background:#102A49;}
QScrollBar:vertical{background:#08182A;width:11px;margin:0;}
QScrollBar:horizontal{background:#08182A;height:11px;margin:0;}
QScrollBar::handle:vertical,QScrollBar::handle:horizontal{background:#335B86;border-radius:5px;min-height:25px;min-width:25px;}
QScrollBar::add-line,QScrollBar::sub-line{height:0;width:0;border:0;}
QScrollBar::add-page,QScrollBar::sub-page{background:#08182A;}
)";

// Every selector starts at the header frame, so labels and buttons elsewhere in the dialog keep
// their own look, which the bare class rules of POPUP_QSS would change. This header is one item in
// an existing layout and not the top edge of a frame, so it has a border on all sides and four
// rounded corners. The title's size and weight are repeated here because the popupTitle rule
// belongs to the other sheet.
const char* const INTEGRATED_HEADER_QSS = R"(
QFrame#tarnPopupHeader{background:#0D2140;border:1px solid #31577E;border-radius:7px;}
QFrame#tarnPopupHeader QLabel{color:#F6F8FF;font-size:15px;font-weight:800;background:transparent;}
QFrame#tarnPopupHeader QPushButton{color:#BFD0E7;background:transparent;border:none;border-radius:5px;font-size:20px;padding:0;}
QFrame#tarnPopupHeader QPushButton:hover{background:#B73852;color:#FFFFFF;}
)";

} // namespace kelvarn::ui::dialog_theme
