/*
 * Supplies the style sheets of the dialogs and the home screen as string constants. The dialog
 * sheets are finished text, while the home template becomes valid only after palette_sheet in
 * home_widget.cpp has filled its slots. Most rules select by object name, so a name set in widget
 * code and its selector here have to change together.
 */
#include "kelvarn/ui/home_module/home_module.h"
#include "kelvarn/ui/home_module/home_module_tables.h"

namespace kelvarn::ui::home_module {

// Rules with an object name outrank those with only a type, so #primary and #danger keep their own
// background and border even while QPushButton:hover applies.
const char* const DIALOG_QSS =
    "\n"
    "QDialog{background:#07142B;color:#EEF5FF;}\n"
    "QLabel{color:#EAF2FF;background:transparent;}\n"
    "#dlgTitle{font-size:22px;font-weight:900;color:#F6F8FF;}\n"
    "#dlgSub{color:#8FA8C9;font-size:11px;}\n"
    "#card{background:#091B34;border:1px solid #244E7D;border-radius:10px;}\n"
    "#section{font-size:14px;font-weight:900;color:#73D9FF;}\n"
    "QLineEdit,QComboBox{background:#08182B;border:1px solid #31577E;border-radius:6px;"
    "padding:7px 9px;color:white;min-height:24px;}\n"
    "QLineEdit:focus,QComboBox:focus{border-color:#7F77FF;}\n"
    "QPushButton{background:#102842;color:#EAF3FF;border:1px solid #31577E;border-radius:7px;"
    "padding:8px 16px;font-weight:800;}\n"
    "QPushButton:hover{background:#173A60;border-color:#6696CA;}\n"
    "#primary{background:qlineargradient(x1:0,y1:0,x2:1,y2:0,stop:0 #576CFF,stop:1 #8455FF);"
    "border:1px solid #6A5FA6;color:white;}\n"
    "#danger{background:#2A1730;border:1px solid #70405C;color:#FFDDE7;}\n"
    "#statusOk{color:#61E5AA;font-weight:800;}\n"
    "#statusWarn{color:#F4B85C;font-weight:800;}\n"
    "QScrollArea{border:none;background:transparent;} "
    "QScrollArea>QWidget>QWidget{background:transparent;}\n";

namespace tables {

// QLabel#dlgSub is more specific than the plain #dlgSub of DIALOG_QSS, so 12px wins over 11px.
// Labels named guideCopy have no rule of their own and take the general 13px one.
const char* const SETTINGS_QSS =
    "QLabel#dlgSub {font-size:12px;}\n"
    "QPushButton#guideToggle {text-align:left;color:#ffbd61;padding:8px 12px;}\n"
    "QFrame#keyGuide {background:#08182B;border-radius:8px;}\n"
    "QFrame#keyGuide QLabel {font-size:13px;}\n"
    "QFrame#keyGuide QLabel#guideHead {font-weight:700;color:#ffbd61;}\n"
    "QFrame#keyGuide QLabel#limit {background:#102842;border-radius:4px;padding:6px;}\n"
    "QFrame#keyGuide QLabel#liveLimit {background:#102842;color:#ffbd61;font-weight:700;border-radius:4px;"
    "padding:6px;}\n";

// Slots are replaced as literal text including their braces, so the braces around the rules stay
// untouched. {status} and {chip} are filled separately from the palette keys.
const char* const HOME_QSS_TEMPLATE =
    "#townHome,#foot{background:{base};}\n"
    "#dock{background:{panel};}\n"
    "#rule{background:{edge};}\n"
    "#foot{border-top:1px solid {edge};}\n"
    "QLabel,QPushButton{color:{muted};background:transparent;border:0;font-size:12px;}\n"
    "#extra,#apiState{padding:0 9px;height:28px;border-radius:6px;}\n"
    "#extra{font-weight:600;}\n"
    "#extra:hover,#extra:focus{background:{soft};color:{accent};}\n"
    "#apiState{font-weight:600;color:{status};background:{chip};}\n"
    "#apiState:hover,#apiState:focus{background:{panel};color:{ink};}\n";

} // namespace tables
} // namespace kelvarn::ui::home_module
