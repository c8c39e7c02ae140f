// The main window's sheet, written in the dark blue design (the theme tones it and adds the overlay).
#include "kelvarn/ui/common_shell/common_shell.h"

namespace kelvarn::ui::common_shell {

const char* const SHELL_QSS = R"(
QWidget{font-family:"Malgun Gothic";font-size:12px;color:#EEF5FF;}
#shellRoot{background:#061225;border:1px solid #1B3B61;}
#integratedTitlebar{background:qlineargradient(x1:0,y1:0,x2:1,y2:0,stop:0 #0B1734,stop:1 #07111F);border-bottom:1px solid #1B3B61;}
QPushButton{border:none;}
#navSep{background:#203A5A;min-width:1px;max-width:1px;min-height:24px;max-height:24px;}
QMessageBox{background:#0A1A2F;}
QMessageBox QLabel{color:#EEF5FF;background:transparent;min-width:0px;}
QMessageBox QPushButton{background:#102842;color:#EAF3FF;border:1px solid #31577E;border-radius:6px;padding:7px 18px;min-width:72px;}
QMessageBox QPushButton:hover{background:#1B3B60;border-color:#6696CA;}
)";

} // namespace kelvarn::ui::common_shell
