// The sheet of the equipment pages, written in the dark blue design that the theme tones per scene.
#include "kelvarn/ui/equipment_module/equipment_module.h"

namespace kelvarn::ui::equipment_module {

// clang-format off
const char* const EQUIP_QSS = R"(
QWidget{font-family:"Malgun Gothic";font-size:12px;color:#EEF5FF;}
#eqRoot,#eqMainArea,#eqPage,#eqScrollHost{background:#061225;}
#eqFooter{background:#08162A;border-top:1px solid #18395E;min-height:40px;}
#statusDot{color:#6DF2A8;font-size:15px;} #statusDot[failed="true"]{color:#FF8196;} #statusDot[unfinished="true"]{color:#F3CB78;} #statusDot[waiting="true"]{color:#9DB3CF;} #statusLabel{color:#C1D2E9;} #footerMeta{color:#70AEE9;}
#pageHeader{background:transparent;} #pageTitle{font-size:24px;font-weight:900;color:#F1E9FF;} #pageSub{color:#96ACC8;}
#sectionPanel,#metricBox,#detailCard,#sideStatus,#settingsCard{background:qlineargradient(x1:0,y1:0,x2:1,y2:1,stop:0 #091A30,stop:1 #07172B);border:1px solid #17436D;border-radius:10px;}
#sectionHeader{background:#0B2039;border:0;border-bottom:1px solid #183D63;border-top-left-radius:9px;border-top-right-radius:9px;}
#sectionBadge{background:qlineargradient(x1:0,y1:0,x2:1,y2:1,stop:0 #63BAFF,stop:1 #8C79FF);color:#061225;border-radius:6px;font-size:15px;font-weight:900;}
#subSectionTitle{font-size:16px;font-weight:900;color:#63D6FF;} #mutedText{color:#8EA7C8;} #fieldLabel{font-weight:700;color:#DDE9F8;}
#microText{color:#7593B9;font-size:10px;} #countBadge{background:#2A347E;color:#D7DAFF;border-radius:12px;padding:4px 11px;font-weight:900;}
#metricCaption{color:#91A8C6;font-size:10px;font-weight:700;} #metricValue{color:#F5F8FF;font-size:21px;font-weight:900;} #metricSub{color:#6F8DB4;font-size:9px;}
QComboBox,QSpinBox,QLineEdit,QDateEdit{background:#08182B;border:1px solid #31577E;border-radius:5px;padding:6px 8px;color:white;min-height:23px;}
QComboBox:enabled:hover,QSpinBox:enabled:hover,QLineEdit:enabled:hover,QDateEdit:enabled:hover{border-color:#6696CA;}
QComboBox:disabled,QSpinBox:disabled,QLineEdit:disabled,QDateEdit:disabled{background:#071426;border-color:#203D5C;color:#5F7898;}
QComboBox::drop-down,QSpinBox::up-button,QSpinBox::down-button,QDateEdit::drop-down{border:none;width:24px;}
QComboBox QAbstractItemView{background:#0C1C31;color:white;selection-background-color:#263F72;border:1px solid #31577E;}
#datePicker{background:#08182B;border:1px solid #31577E;border-radius:5px;}
#dateText{border:none;border-radius:5px 0 0 5px;background:transparent;padding:6px 8px;min-height:23px;}
#dateButton{background:#0E2743;border:none;border-left:1px solid #31577E;border-radius:0 5px 5px 0;padding:4px;}
#dateButton:hover{background:#173A60;}
#calendarMenu{background:#0B1B31;border:1px solid #31577E;padding:4px;}
QCalendarWidget QWidget{background:#0B1B31;color:#EAF3FF;}
QCalendarWidget QToolButton{background:#102742;color:#EAF3FF;border:none;border-radius:4px;padding:5px;}
QCalendarWidget QToolButton:hover{background:#173A60;}
QCalendarWidget QAbstractItemView{background:#08182B;color:#EAF3FF;selection-background-color:#3D4DCC;selection-color:white;}
QCalendarWidget QSpinBox{background:#102742;color:white;border:1px solid #31577E;}
#searchButton{min-height:44px;border-radius:7px;background:qlineargradient(x1:0,y1:0,x2:1,y2:0,stop:0 #8068FF,stop:.5 #4051FF,stop:1 #9551F6);color:white;font-size:18px;font-weight:900;}
#searchButton:hover{border:1px solid #B8A8FF;} #ghostButton{background:#0D2139;border:1px solid #31577E;border-radius:6px;color:#DDE9FA;padding:8px 13px;font-weight:700;} #ghostButton:hover{background:#173251;border-color:#5987B7;} #ghostButton:checked{background:#493AB7;border-color:#8279FF;color:#FFFFFF;}
#miniButton{background:#0B1B30;border:1px solid #294E77;border-radius:5px;color:#9DB5D3;min-width:29px;max-width:29px;min-height:29px;max-height:29px;padding:0;font-weight:900;} #miniButton:enabled:hover{background:#173251;color:white;} #miniButton:disabled{background:#071426;border-color:#203D5C;color:#4E6785;}
#actionBar{background:#081A2F;border:1px solid #19466F;border-radius:9px;}
QTableWidget{background:#07172A;alternate-background-color:#0B2138;border:1px solid #173A5F;border-radius:7px;color:#DFEBFA;selection-background-color:#173B69;selection-color:#FFFFFF;gridline-color:#143252;}
QHeaderView::section{background:#0D2744;color:#C9D9ED;border:none;border-right:1px solid #193B60;border-bottom:1px solid #193B60;padding:8px 5px;font-weight:700;}
QTableWidget::item{padding:5px;}
QScrollBar:vertical{background:#071223;width:10px;margin:0;} QScrollBar::handle:vertical{background:#2E5279;border-radius:5px;min-height:30px;} QScrollBar::add-line,QScrollBar::sub-line{height:0;}
QScrollBar::add-page:vertical,QScrollBar::sub-page:vertical{background:#071223;}
QScrollBar:horizontal{background:#071223;height:10px;margin:0;}
QScrollBar::handle:horizontal{background:#2E5279;border-radius:5px;min-width:30px;}
QScrollBar::add-line:horizontal,QScrollBar::sub-line:horizontal{width:0;}
QScrollBar::add-page:horizontal,QScrollBar::sub-page:horizontal{background:#071223;}
QTableCornerButton::section{background:#0D2744;border:0;}
#logBox,#detailText{background:#061321;border:1px solid #173A5F;border-radius:7px;color:#BBD0E8;padding:8px;font-family:Consolas,"Malgun Gothic";}
#helpText{font-size:14px;color:#CFDCF0;} #settingLabel{color:#A9BDD4;font-weight:700;}
#liveState{font-size:18px;font-weight:900;color:#E9F2FF;} #liveSub{color:#8EA7C8;}
QCheckBox{color:#DDE9F8;spacing:7px;} QCheckBox::indicator{width:16px;height:16px;}
QProgressBar{background:#07182A;border:1px solid #244B76;border-radius:5px;min-height:9px;max-height:9px;text-align:center;} QProgressBar::chunk{background:qlineargradient(x1:0,y1:0,x2:1,y2:0,stop:0 #5D78FF,stop:1 #9659FF);border-radius:4px;}
QSplitter::handle{background:#15385E;width:2px;}
)";
// clang-format on

} // namespace kelvarn::ui::equipment_module
