// The union window's sheet, written in the dark blue design; the theme tones it for the scenes.
#include "kelvarn/ui/union_ui/union_ui.h"

namespace kelvarn::ui::union_ui {

// The header included above declares this name `extern`. Without that declaration in view, a const
// pointer at namespace scope would be local to this file and _style in window.cpp would not link.
// The raw string ends at the first closing parenthesis directly followed by a double quote, so
// that pair must not occur inside the sheet. Plain double quotes, as around the font names, need
// no escaping.
const char* const UNION_QSS = R"(
QWidget{font-family:"Malgun Gothic";font-size:12px;color:#EEF5FF;}
#root,#mainArea{background:#061225;}
#titlebar{background:qlineargradient(x1:0,y1:0,x2:1,y2:0,stop:0 #0B1734,stop:1 #07111F);border-bottom:1px solid #1B3B61;}
#brandTitle{font-size:16px;font-weight:800;}
#version{color:#8EA2C4;font-size:11px;}
#brandSub{color:#6F89B0;font-size:8px;letter-spacing:2px;}
QPushButton{border:none;}
#navButton{background:transparent;color:#B9C7E0;padding:10px 14px;border-radius:7px;font-weight:650;}
#navButton:hover{background:#112849;color:#FFFFFF;}
#navButton:checked{background:qlineargradient(x1:0,y1:0,x2:1,y2:1,stop:0 #2B3C9A,stop:1 #432BB3);border:1px solid #7B74FF;color:white;}
#windowButton,#closeButton{background:transparent;color:#D5DEF0;font-size:18px;}
#windowButton:hover{background:#132B4A;}
#closeButton:hover{background:#C43B51;color:white;}
#navSep{color:#203A5A;}
#footer{background:#08162A;border-top:1px solid #18395E;min-height:40px;}
#statusDot{color:#6DF2A8;font-size:15px;}
#statusDot[failed="true"]{color:#FF8196;}
#statusDot[unfinished="true"]{color:#F3CB78;}
#statusDot[waiting="true"]{color:#9DB3CF;}
#statusLabel{color:#C1D2E9;}
#footerMeta{color:#70AEE9;}
#pageHeader{background:transparent;}
#pageTitle{font-size:24px;font-weight:900;color:#F1E9FF;}
#pageSub{color:#96ACC8;}
#bigPanel,#settingsCard,#sectionPanel{background:qlineargradient(x1:0,y1:0,x2:1,y2:1,stop:0 #091A30,stop:1 #07172B);border:1px solid #17436D;border-radius:10px;}
#sectionTitle{font-size:21px;font-weight:850;color:#EEF5FF;}
#subSectionTitle{font-size:16px;font-weight:900;color:#63D6FF;}
#countBadge{background:#2A347E;color:#C7CBFF;border-radius:12px;padding:4px 11px;font-weight:800;}
#mutedText{color:#8EA7C8;}
#conditionCard{background:#0B2038;border:1px solid #24537F;border-radius:8px;}
#conditionCard[main="true"]{border:1px solid #776CFF;background:qlineargradient(x1:0,y1:0,x2:1,y2:1,stop:0 #102A4C,stop:1 #141D49);}
#slotNo{color:#B9CBE5;font-size:13px;font-weight:700;}
#slotClearButton{background:#0B1B30;border:1px solid #294E77;border-radius:5px;color:#A9BDD8;font-size:15px;font-weight:900;padding:0;}
#slotClearButton:hover{background:#173251;border-color:#5987B7;color:white;}
#cardLevelEdit{font-weight:700;}
QComboBox,QSpinBox,QLineEdit{background:#08182B;border:1px solid #31577E;border-radius:5px;padding:7px 9px;color:white;min-height:24px;}
QComboBox:hover,QSpinBox:hover,QLineEdit:hover{border-color:#6696CA;}
QComboBox:disabled{background:#071426;border-color:#203D5C;color:#5F7898;}
QComboBox::drop-down,QSpinBox::up-button,QSpinBox::down-button{border:none;width:24px;}
QComboBox QAbstractItemView{background:#0C1C31;color:white;selection-background-color:#263F72;border:1px solid #31577E;}
#datePicker{background:#08182B;border:1px solid #31577E;border-radius:5px;}
#dateText{border:none;border-top-left-radius:5px;border-bottom-left-radius:5px;border-top-right-radius:0;border-bottom-right-radius:0;background:transparent;padding:7px 9px;}
#dateButton{background:#0E2743;border:none;border-left:1px solid #31577E;border-top-right-radius:5px;border-bottom-right-radius:5px;border-top-left-radius:0;border-bottom-left-radius:0;padding:4px;}
#dateButton:hover{background:#173A60;}
#calendarMenu{background:#0B1B31;border:1px solid #31577E;padding:4px;}
QCalendarWidget QWidget{background:#0B1B31;color:#EAF3FF;}
QCalendarWidget QToolButton{background:#102742;color:#EAF3FF;border:none;border-radius:4px;padding:5px;}
QCalendarWidget QAbstractItemView{background:#08182B;color:#EAF3FF;selection-background-color:#3D4DCC;selection-color:white;}
QCalendarWidget QSpinBox{background:#102742;color:white;border:1px solid #31577E;}
QCheckBox{color:#DDE9F8;spacing:7px;}
QCheckBox::indicator{width:16px;height:16px;}
#searchButton{min-height:50px;border-radius:6px;background:qlineargradient(x1:0,y1:0,x2:1,y2:0,stop:0 #8A70FF,stop:.5 #3C47FF,stop:1 #9B54FF);color:white;font-size:21px;font-weight:900;}
#searchButton:hover{border:1px solid #B8A8FF;}
#ghostButton{background:#0D2139;border:1px solid #31577E;border-radius:6px;color:#DDE9FA;padding:8px 13px;font-weight:700;}
#ghostButton:hover{background:#173251;border-color:#5987B7;}
QTableWidget{background:#07172A;border:1px solid #173A5F;border-radius:7px;color:#DFEBFA;selection-background-color:#173B69;gridline-color:#143252;}
QHeaderView::section{background:#0D2744;color:#C9D9ED;border:none;border-right:1px solid #193B60;border-bottom:1px solid #193B60;padding:8px 5px;font-weight:700;}
QTableCornerButton::section{background:#0D2744;border:none;}
QScrollBar:vertical{background:#071223;width:10px;margin:0;}
QScrollBar::handle:vertical{background:#2E5279;border-radius:5px;min-height:30px;}
QScrollBar:horizontal{background:#08192C;height:12px;border:none;margin:0;}
QScrollBar::handle:horizontal{background:#315B7D;min-width:28px;border-radius:5px;}
QScrollBar::add-page:horizontal,QScrollBar::sub-page:horizontal{background:none;}
QScrollBar::add-line,QScrollBar::sub-line{height:0;}
QScrollBar::add-line:horizontal,QScrollBar::sub-line:horizontal{width:0;}
#resultName{font-size:13px;font-weight:900;color:#F0F6FF;}
#resultMeta{font-size:9px;color:#8FA9C9;}
#comboMini{background:#09192C;border:1px solid #173A5F;border-radius:7px;}
#comboName{font-size:8px;color:#C5D5EA;font-weight:800;}
#comboClass{font-size:8px;color:#70BFFF;font-weight:800;}
#logBox{background:#061321;border:1px solid #173A5F;border-radius:7px;color:#BBD0E8;padding:8px;font-family:Consolas,"Malgun Gothic";}
#detailDialog{background:#061126;border:1px solid #3857CC;}
#detailHeader{background:qlineargradient(x1:0,y1:0,x2:1,y2:0,stop:0 #0A1738,stop:1 #071128);border-bottom:1px solid #27499F;}
#detailHeaderLeaf{font-size:22px;color:#9C88FF;font-weight:900;}
#detailHeaderBrand{font-size:11px;color:#C7CFFF;font-weight:800;letter-spacing:2px;}
#detailHeaderSlogan{font-size:9px;color:#7087C4;letter-spacing:2px;}
#detailCloseButton{background:transparent;color:#E8ECFF;font-size:22px;border:none;}
#detailCloseButton:hover{background:#B63B55;color:white;}
#detailContent{background:qlineargradient(x1:0,y1:0,x2:1,y2:1,stop:0 #071630,stop:1 #091231);border:none;}
#detailHeroTitle{font-size:27px;font-weight:950;color:#EDF1FF;}
#detailHeroSub{font-size:11px;color:#9EADD2;}
#detailCardsHost,#detailVisual{background:transparent;border:none;}
#detailCharacterCard{background:#0B1738;border:1px solid #526AFF;border-radius:11px;}
#detailConditionBadge{background:qlineargradient(x1:0,y1:0,x2:1,y2:1,stop:0 #4354F6,stop:1 #725BFF);border:1px solid #8492FF;border-radius:6px;color:white;padding:3px 11px;font-weight:900;}
#detailCharacterImage{background:transparent;border:none;padding:0px;margin:0px;}
#detailStageOverlay{border:none;}
#detailImageMissing{color:#6880B3;font-size:11px;}
#detailFooter{background:#0A1735;border:1px solid #274B8D;border-radius:7px;}
#detailFooterStatus{color:#61E8C2;font-size:9px;font-weight:800;}
#detailActionButton{background:#112B5A;border:1px solid #4069B5;border-radius:6px;color:#E7EDFF;padding:7px 13px;font-weight:800;}
#detailActionButton:hover{background:#1A3D76;}
#detailLoading{background:#08162E;color:#C9D7F6;font-size:13px;border:none;}
#dangerText{color:#FF8196;font-size:13px;}
)";

} // namespace kelvarn::ui::union_ui
