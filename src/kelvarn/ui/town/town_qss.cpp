// The scene overlay appended to sheets that style whole windows. @key stands for a palette colour, or
// for @font (the display family, quoted), @scroll, @calendar, @arrow, @up and @check (url() of the
// scene's icons; a header's sort arrows are the drop-downs' pictures). A scroll bar has no arrow
// buttons, as every page sheet gives its own. The check box indicator's border lies within the 16 px
// square the page sheets give it.
#include "kelvarn/ui/town/town.h"

#include <QDir>
#include <QRegularExpression>

namespace kelvarn::ui::town {
namespace {

// Of two equally specific rules the later one wins, property by property, so the order of lines
// matters: #sectionBadge gets a focus border from the group it shares with #countBadge and loses
// it in the next rule. More specific selectors win wherever they stand. That is why #eqPage
// QLineEdit#dateText repeats border:0, which a plain #dateText would lose to #eqPage QLineEdit,
// and why the line edit inside a spin box or combo box has its own rule, without which it would
// draw a second frame. Colours written as hex here, as on #searchButton, are the same in both
// scenes.
const char* const OVERLAY_TEMPLATE = R"(
#integratedTitlebar,#eqFooter,#footer,#sectionPanel,#settingsCard,#bigPanel,#metricBox{background:@panel;}
#sectionHeader,#actionBar,#dateButton,QHeaderView,QHeaderView::section{background:@soft;color:@ink;}
#pageTitle,#brandTitle,#sectionTitle,#detailGroupTitle{font-family:@font;color:@ink;}
#sectionBadge,#countBadge,#ghostButton:checked{background:@selected;color:@accent;border:1px solid @focus;}
#sectionBadge{border:0;}
#navButton:hover,#windowButton:hover,#ghostButton:hover{background:@soft;color:@accent;}
#closeButton:hover{color:white;background:#b83142;}
#searchButton{background:qlineargradient(x1:0,y1:0,x2:0,y2:1,stop:0 #ffb643,stop:.48 #ff941d,stop:.5 #ff8014,stop:1 #f16b13);border:1px solid #b8580e;border-bottom:3px solid #a04c15;border-radius:9px;color:#40220d;}
#searchButton:hover{background:#ffae38;color:#40220d;}
#searchButton:disabled{background:@soft;color:@muted;border-color:@edge;}
QLineEdit,QComboBox,QSpinBox,QDateEdit,QPlainTextEdit,QTextEdit,QTableWidget{background:@field;color:@ink;}
QLineEdit:focus,QComboBox:focus,QSpinBox:focus,QDateEdit:focus,QPushButton:focus{border:1px solid @focus;}
#dateText{background:transparent;border:0;}
QTableWidget{alternate-background-color:@panel;}
QComboBox QAbstractItemView,QTableWidget{selection-background-color:@selected;selection-color:@ink;}
QToolTip{background:@panel;color:@ink;border:1px solid @edge;padding:5px;}
#integratedTitlebar{background:@panel;border-bottom:1px solid @edge;}
#toolTab,#navButton{color:@muted;font-size:13px;font-weight:600;padding:0;background:transparent;border:0;}
#toolTab{border-radius:8px;}
#navButton{border-bottom:3px solid transparent;padding-top:3px;}
#navButton:checked{border:0;color:@accent;border-bottom:3px solid @focus;background:transparent;}
#toolTab:hover,#navButton:hover,#navButton:focus,#toolTab:focus{color:@ink;background:@soft;}
#toolTab:checked{background:@selected;color:@accent;}
#pageTitle,#sectionTitle,#subSectionTitle,#detailCollapseButton,#detailGroupTitle,#searchButton,#sectionBadge{font-family:@font;font-weight:700;}
#pageTitle{font-size:22px;color:@ink;}
#sectionTitle{font-size:18px;color:@ink;}
#subSectionTitle,#detailCollapseButton{font-size:15px;color:@ink;}
#detailCollapseButton{padding:5px 2px;}
#detailCollapseButton:hover{color:@accent;}
#detailCollapseHeader,#detailCollapse,#sectionHeader,#conditionCard,#bigPanel,#sectionPanel,#metricBox{background:@panel;}
#sectionHeader{border:0;}
#sectionBadge{background:@soft;color:@accent;font-size:14px;border-radius:6px;padding:0;}
#pageSub,#detailCollapseHint,#mutedText,#microText,#footerMeta{color:@muted;font-size:12px;font-weight:400;}
#fieldLabel,#statusLabel,#slotNo{color:@ink;font-weight:500;}
#eqFooter,#footer{min-height:34px;border-top:1px solid @edge;background:transparent;}
#ghostButton,#slotClearButton{color:@ink;background:@panel;border:1px solid @edge;padding:6px 11px;border-radius:6px;font-weight:600;}
#slotClearButton{padding:0;color:@muted;border:0;background:transparent;}
#slotClearButton:hover{color:@danger;}
#ghostButton:hover,#ghostButton:focus{background:@soft;border-color:@focus;}
#ghostButton:disabled{color:@muted;background:@base;}
#eqPage QComboBox,#eqPage QSpinBox,#eqPage QLineEdit,#mainArea QComboBox,#mainArea QSpinBox,#mainArea QLineEdit{padding:4px 7px;min-height:22px;font-size:12px;border-radius:6px;border:1px solid @edge;}
#eqPage QSpinBox QLineEdit,#mainArea QSpinBox QLineEdit,#eqPage QComboBox QLineEdit,#mainArea QComboBox QLineEdit{border:0;padding:0;min-height:0;}
#eqPage QComboBox:focus,#eqPage QSpinBox:focus,#eqPage QLineEdit:focus,#mainArea QComboBox:focus,#mainArea QSpinBox:focus,#mainArea QLineEdit:focus{border-color:@focus;}
QComboBox::down-arrow{image:@arrow;width:12px;height:12px;}
QComboBox::drop-down{width:22px;border:0;}
#conditionCard[main="true"]{background:@soft;border-color:@focus;}
#searchButton,#searchButton:hover,#searchButton:focus{min-height:36px;padding:0;font-size:16px;border-radius:8px;border:1px solid #d26312;border-bottom:2px solid #bd530f;color:#40220d;background:qlineargradient(x1:0,y1:0,x2:0,y2:1,stop:0 #ffb443,stop:1 #ff9026);}
#searchButton:hover,#searchButton:focus{background:#ffbd57;}
#searchButton:pressed{background:#ff941a;}
#searchButton:disabled{background:@soft;color:@muted;border-color:@edge;}
QHeaderView::section{padding:6px 4px;background:@soft;border-color:@edge;color:@ink;}
QHeaderView::up-arrow{image:@up;width:10px;height:10px;}
QHeaderView::down-arrow{image:@arrow;width:10px;height:10px;}
QScrollBar:vertical,QScrollBar:horizontal{background:transparent;}
QScrollBar::add-page,QScrollBar::sub-page{background:none;}
QScrollBar::add-line,QScrollBar::sub-line{height:0;width:0;border:0;}
QScrollBar::handle:vertical,QScrollBar::handle:horizontal{background:@scroll;}
QScrollBar::handle:vertical:hover,QScrollBar::handle:horizontal:hover{background:@muted;}
#eqPage QLineEdit#dateText,#mainArea QLineEdit#dateText{background:transparent;border:0;padding:4px 7px;}
#datePicker{background:@field;border-radius:6px;border:1px solid @edge;}
#dateButton{background:@soft;qproperty-icon:@calendar;qproperty-iconSize:16px 16px;padding:5px;}
#dateButton::menu-indicator{image:none;width:0;}
#comboClass,#resultMeta,#metricSub{font-size:11px;color:@muted;}
#comboName,#metricCaption{font-size:12px;color:@ink;}
#comboMini{background:@soft;border:0;}
#fittingTabs::pane{border:0;}
#fittingTabs QTabBar::tab{color:@muted;padding:8px 14px;font-weight:600;border-bottom:2px solid @edge;}
#fittingTabs QTabBar::tab:selected{color:@accent;border-color:@focus;}
#slotFilter{background:@panel;color:@muted;border:1px solid @edge;border-radius:6px;}
#slotFilter[equipped="true"]{background:@selected;color:@accent;}
#slotFilter:hover{border-color:@focus;}
#guideScroll{background:transparent;border:0;}
#guideTopic{color:@muted;font-size:14px;font-weight:600;border:1px solid transparent;padding:0 14px;text-align:left;background:transparent;border-radius:8px;}
#guideTopic:hover{background:@soft;color:@ink;}
#guideTopic:checked{background:@selected;color:@accent;}
#guideTopic:focus{border-color:@focus;}
#guidePaper{background:@panel;border:1px solid @edge;border-radius:12px;}
#guideHeading,#guideStep{font-family:@font;font-weight:700;color:@ink;background:transparent;}
#guideHeading{font-size:20px;}
#guideStep{font-size:16px;}
#guideExample{background:@soft;color:@accent;border-radius:7px;font-size:13px;font-weight:600;padding:11px 13px;}
#guideBody{font-size:14px;color:@muted;background:transparent;}
#helpText{background:@panel;color:@ink;font-size:14px;}
#logBox,#detailText{background:@panel;color:@ink;font-family:"Malgun Gothic";font-size:13px;}
QCheckBox::indicator{width:14px;height:14px;border:1px solid @muted;border-radius:3px;background:@field;}
QCheckBox::indicator:hover{border-color:@focus;}
QCheckBox::indicator:checked{background:@focus;border-color:@focus;image:@check;}
QCheckBox::indicator:disabled{background:@soft;border-color:@edge;}
QCheckBox::indicator:checked:disabled{background:@edge;}
QPushButton:disabled{color:@edge;}
)";

QString art_url(const char* name)
{
    return QStringLiteral("url(\"%1\")").arg(QDir::fromNativeSeparators(QDir(ART()).filePath(QLatin1String(name))));
}

} // namespace

// Takes the scene as an argument instead of asking is_day(), so that a sheet can be built for
// either scene whichever one is current. The result points to a string literal: it stays valid for
// the whole run and the caller must not free it. The overlay uses it for the handle at rest only;
// under the mouse the handle takes the palette's muted colour.
const char* scroll_handle(bool day)
{
    // The designed #c9b59b and #506684 made darker and lighter, hue kept, until they reach 3:1.
    return day ? "#a7865c" : "#657fa2";
}

// Fills the template in a single pass from left to right: the text between two tokens is copied as
// it is, and each token is replaced by its value. Inserted values are not scanned again, so an @
// in a folder name or font family can't be mistaken for a token. The palette follows the argument,
// not the current scene, but the font is whatever text_font() answers now, so load_font has to
// come first for the display family to appear.
QString overlay(bool day)
{
    const Palette& p = day ? DAY : NIGHT;
    const QString tmpl = QString::fromUtf8(OVERLAY_TEMPLATE);
    // Compiled at the first call and kept. A name runs as far as lowercase letters go, so a token
    // in the template must be followed by something else, such as the semicolon in "@ink;", and a
    // key with a digit, capital or underscore would be cut short.
    static const QRegularExpression token(QStringLiteral("@([a-z]+)"));
    QString out;
    // Where the text not yet copied begins. For "a:@up;" the match starts at 2 and ends at 5: "a:"
    // is copied, the icon's url() follows, and this moves to 5, so that the next copy starts with
    // the semicolon.
    qsizetype last = 0;
    auto it = token.globalMatch(tmpl);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        out += QStringView(tmpl).mid(last, m.capturedStart() - last);
        const QString key = m.captured(1);
        // The fixed names are tested before the palette, so a palette key with one of these names
        // would never be reached. A new icon token needs its own branch here, or its name would be
        // looked up as a colour. The font family is put in quotes because it may contain spaces,
        // as "Malgun Gothic" does.
        if (key == QLatin1String("font"))
            out += u'"' + text_font() + u'"';
        else if (key == QLatin1String("scroll"))
            out += QLatin1String(scroll_handle(day));
        else if (key == QLatin1String("calendar"))
            out += art_url(day ? "calendar-day.svg" : "calendar-night.svg");
        else if (key == QLatin1String("arrow"))
            out += art_url(day ? "down-day.svg" : "down-night.svg");
        else if (key == QLatin1String("up"))
            out += art_url(day ? "up-day.svg" : "up-night.svg");
        else if (key == QLatin1String("check"))
            out += art_url(day ? "check-day.svg" : "check-night.svg");
        else
            out += p.value(key.toStdString());
        last = m.capturedEnd();
    }
    // The rest after the last token; without it the closing brace of the final rule would be
    // missing.
    out += QStringView(tmpl).mid(last);
    // Runs after the tokens are filled in, so it works on real colours. The template's closing
    // QPushButton:disabled rule is not enough by itself: a rule that names a button by its ID is
    // more specific and would keep its enabled colour on a disabled button. The rules added here
    // repeat such selectors for the disabled state.
    return with_disabled_buttons(out, day);
}

} // namespace kelvarn::ui::town
