#include "kelvarn/ui/combat_audit/combat_audit.h"

namespace kelvarn::ui::combat_audit {

// Night colours; the theme controller re-tones the sheet for the day scene when the dialog is shown.
const char* const AUDIT_QSS = "#combatAudit{background:#061225;color:#DFEBFA;}"
                              "QLabel{color:#DFEBFA;}"
                              "#auditStatus{color:#F9C37C;font-size:13px;background:#07172A;padding:8px;}"
                              "#auditValue{font-size:16px;font-weight:700;color:#EEF5FF;}"
                              "QLineEdit{background:#0B1B32;color:#DFEBFA;border:1px solid #31577E;border-radius:5px;"
                              "padding:7px;}"
                              "QPushButton{background:#112B46;color:#DFEBFA;border:1px solid #31577E;border-radius:6px;"
                              "padding:8px;}"
                              "QCheckBox{color:#C9D9ED;}"
                              "QComboBox{background:#0B1B32;color:#DFEBFA;border:1px solid #31577E;border-radius:5px;"
                              "padding:7px;}"
                              "QComboBox:disabled{background:#071426;border-color:#203D5C;color:#5F7898;}"
                              "QComboBox QAbstractItemView{background:#0B1B32;color:#DFEBFA;"
                              "selection-background-color:#173B69;}"
                              "QTableWidget{background:#07172A;color:#DFEBFA;gridline-color:#244465;"
                              "border:1px solid #31577E;}"
                              "QHeaderView::section{background:#0D2744;color:#C9D9ED;border:0;padding:8px;}"
                              "QTableCornerButton::section{background:#0D2744;}"
                              "QHeaderView{background:#0D2744;}"
                              "QScrollBar:vertical{background:#071223;width:10px;margin:0;}"
                              "QScrollBar:horizontal{background:#071223;height:10px;margin:0;}"
                              "QScrollBar::handle:vertical{background:#2E5279;border-radius:4px;min-height:30px;}"
                              "QScrollBar::handle:horizontal{background:#2E5279;border-radius:4px;min-width:30px;}"
                              "QScrollBar::add-line,QScrollBar::sub-line{height:0;width:0;}"
                              "QScrollBar::add-page,QScrollBar::sub-page{background:#071223;}";

} // namespace kelvarn::ui::combat_audit
