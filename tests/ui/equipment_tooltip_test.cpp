/*
 * Checks an equipment tooltip in three forms: the content widget, the popup that scrolls it, and
 * the rendered image. The content tests build widgets from a JSON record, flatten the layout into
 * text lines and compare these with written lists, so a changed object name, order or wording
 * fails. The popup tests check size and position arithmetic on bare rectangles, then drive a real
 * popup with key events and clicks. Closed popups and rendered content are deleted by posted
 * events; since no event loop runs here, the tests deliver those events by hand before checking
 * that the widgets are gone.
 */
#include "kelvarn/ui/equipment_tooltip/equipment_tooltip.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QPointer>
#include <QScreen>
#include <QScrollArea>
#include <QTextDocument>
#include <QToolButton>

#include "support/qt_app.h"
#include "ui/equipment_items_support.h"

namespace {

namespace tooltip = kelvarn::ui::equipment_tooltip;
using kelvarn::Json;
using kelvarn::testing::full_item;
using kelvarn::testing::with;
using tooltip::EquipmentTooltipContent;

// Qt widgets need an application object, so each test that builds one must use this fixture. The
// style sheet and geometry tests handle strings and rectangles alone and do without it.
class Tooltip : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { kelvarn::testing::ensure_qt_app(); }
};

// What a rich label shows, as plain text.
QString shown(const QLabel* label)
{
    // A plain label shows its markup characters as they stand, so its text must not go through the
    // HTML parser, which would swallow a literal "<b>".
    if (label->textFormat() == Qt::PlainText)
        return label->text();
    QTextDocument doc;
    doc.setHtml(label->text());
    return doc.toPlainText();
}

// Walks the layout depth first and appends in layout order, so the position of a line in the
// result is its position on the screen, with nested rows flattened into their parent.
void describe(QLayout* layout, std::vector<std::string>& out)
{
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem* item = layout->itemAt(i);
        // An item holds a nested layout, a widget or a spacer. A spacer has neither layout nor
        // widget, so it falls through the three branches and leaves no line.
        if (QLayout* inner = item->layout()) {
            describe(inner, out);
        } else if (auto* label = qobject_cast<QLabel*>(item->widget())) {
            const std::string name = label->objectName().toStdString();
            if (name == "itemTooltipIcon") {
                const QString sheet = label->styleSheet();
                // The frame colour can be read from the style sheet alone. The 6 is the length of
                // "solid ", so the next 7 characters are the colour, as in "#7C8796".
                const qsizetype at = sheet.indexOf("solid ") + 6;
                out.push_back("icon " + label->text().toStdString() + " " + sheet.mid(at, 7).toStdString());
            } else {
                out.push_back(name + "|" + shown(label).toStdString());
            }
        } else if (QWidget* widget = item->widget()) {
            // A widget of an unknown kind becomes "?", which no expected list holds, so an
            // unplanned addition to the layout fails the comparison instead of passing unseen.
            out.push_back(widget->objectName() == "itemDivider" ? "---" : "?");
        }
    }
}

// The content top to bottom: "objectName|shown text", "---" for a divider, "icon <text> <frame colour>".
std::vector<std::string> lines_of(const Json& item)
{
    // The widgets live just for this call; the result holds copies of their texts.
    EquipmentTooltipContent content(item);
    std::vector<std::string> out;
    describe(content.layout(), out);
    return out;
}

// Picks the texts of the labels with this exact object name, in order. The bar is part of the
// match: "itemSoulPotential" does not pick up "itemSoulPotentialTitle". A text with a line break,
// such as two rows of stars, stays one entry.
std::vector<std::string> named(const std::vector<std::string>& lines, const std::string& name)
{
    std::vector<std::string> out;
    for (const std::string& line : lines)
        if (line.starts_with(name + "|"))
            out.push_back(line.substr(name.size() + 1));
    return out;
}

// Expected even for an empty record, so the legend does not depend on there being any stats.
const std::string LEGEND = "itemLegend|기본 · 스타포스 · 주문서 · 추옵 · 익셉셔널";

TEST(TooltipSheet, EqualsTheRuleTableOneRulePerLine)
{
    // Adjacent literals join, so a rule split over two source lines is still one element; the
    // comma is what ends a rule.
    const std::vector<std::string> rules = {
        "#itemTooltip,#itemTooltipContent{background:#191B20;color:#EFF1F6;}",
        "#itemTooltip{border:1px solid #555B67;border-radius:10px;}",
        "#itemTooltipContent QLabel{color:#EFF1F6;font-family:\"Malgun "
        "Gothic\";font-size:12px;font-weight:600;border:none;background:transparent;}",
        "#itemTooltipContent #itemTitle{font-size:16px;font-weight:800;}",
        "#itemTooltipContent #itemStars{color:#FFD65C;font-size:17px;font-weight:800;}",
        "#itemTooltipContent #itemGrade{color:#B3B8C3;font-size:11px;}",
        "#itemTooltipContent #itemStat{font-size:12px;font-weight:700;}",
        "#itemTooltipContent #itemLegend{font-size:10px;color:#BFC5D0;}",
        "#itemTooltipContent #itemDivider{background:#454A54;max-height:1px;min-height:1px;border:none;}",
        "#itemTooltip #itemTooltipAction{background:#272B34;color:#EAF0FA;border:1px solid "
        "#505968;border-radius:5px;padding:3px 7px;}",
        "#itemTooltip #itemTooltipAction:hover{background:#3C4350;}",
        "#itemTooltip QScrollArea{border:none;background:#191B20;}",
        "#itemTooltip QScrollBar:vertical{background:#191B20;width:7px;}",
        "#itemTooltip QScrollBar::handle:vertical{background:#5d6779;border-radius:3px;min-height:24px;}",
        "#itemTooltip QScrollBar::add-page:vertical,#itemTooltip QScrollBar::sub-page:vertical{background:#191B20;}",
        "#itemTooltip QScrollBar::add-line:vertical,#itemTooltip QScrollBar::sub-line:vertical{height:0;}",
    };
    // The sheet starts with a line break and ends every rule with one. The comparison is exact, so
    // a changed space or rule order fails too.
    std::string golden = "\n";
    for (const std::string& rule : rules)
        golden += rule + "\n";
    EXPECT_EQ(tooltip::TOOLTIP_QSS, golden);
}

TEST_F(Tooltip, EmptyRecordShowsTheFallbacksAndNothingElse)
{
    const std::vector<std::string> expected = {
        "itemTitle|이름 없음",
        "itemGrade|일반 아이템",
        "---",
        "icon — #7C8796",
        "itemText|장비분류 : 기타",
        "itemGrade|표시할 능력치가 없습니다.",
        LEGEND,
    };
    EXPECT_EQ(lines_of(Json::object()), expected);
    // Other shapes of a record read as an empty record.
    for (const Json& odd : {Json(), Json::array({1, 2}), Json(42), Json("모자")})
        EXPECT_EQ(lines_of(odd), expected) << odd.dump();
}

// Covers every block at once and so fixes their order. A stat line gives the total, then its
// parts: STR 45 + 51 + 24 + 30 = 150. The soul name loses its ending in the prefix above the title
// but keeps it in the soul block.
TEST_F(Tooltip, FullItemTopToBottom)
{
    const std::vector<std::string> expected = {
        "itemStars|★★★★★ ★★★★★ ★★★★★\n★★★★★ ★★",
        "itemSoulPrefix|위대한 데미안의",
        "itemTitle|앱솔랩스 나이트헬름 (+11)",
        "itemGrade|(레전드리 아이템)",
        "---",
        "icon — #B9F33B",
        "itemText|장비분류 : 모자",
        "itemGrade|기본 착용 레벨 : 160",
        "itemStat|STR : +150 (45 +51 +24 +30)",
        "itemStat|DEX : +96 (45 +51)",
        "itemStat|올스탯 : +6% (+6%)",
        "itemStat|공격력 : +25 (3 +10 +12)",
        LEGEND,
        "---",
        "itemText|▣ 잠재능력 · 레전드리",
        "itemText|STR : +12%",
        "itemText|STR : +9%",
        "itemText|올스탯 : +6%",
        "---",
        "itemText|▣ 에디셔널 잠재능력 · 에픽",
        "itemText|STR : +10",
        "itemText|공격력 : +10",
        "---",
        "itemSoulName|위대한 데미안의 소울 적용",
        "itemSoulEffects|공격력 +3%",
        "itemSoulPotentialTitle|▣ 소울 잠재능력",
        "itemSoulPotential|보스 몬스터 공격 시 데미지 : +7%",
        "---",
        "itemGrade|가위 사용 가능 : 7회",
    };
    EXPECT_EQ(lines_of(full_item()), expected);
}

// Stars come in groups of five, fifteen to a row, all rows in one label: 16 gives a full row and a
// single star below it. The count may be a number or text; "2.9" is cut to 2, and zero, negative
// or unreadable values give no label at all.
TEST_F(Tooltip, StarLines)
{
    const std::string three = "★★★★★ ★★★★★ ★★★★★";
    std::string hundred;
    // Six rows of 15 make 90 stars and the last row adds 10. That is the ceiling: 100, 250 and
    // "1,000" all give this same text.
    for (int line = 0; line < 6; ++line)
        hundred += three + "\n";
    hundred += "★★★★★ ★★★★★";
    const struct
    {
        Json starforce;
        std::vector<std::string> lines;
    } cases[] = {
        {15, {three}},
        {16, {three + "\n★"}},
        {22, {"★★★★★ ★★★★★ ★★★★★\n★★★★★ ★★"}},
        {"2.9", {"★★"}},
        {250, {hundred}},
        {"1,000", {hundred}},
        {100, {hundred}},
        {0, {}},
        {-3, {}},
        {"abc", {}},
        {"", {}},
        {nullptr, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(named(lines_of(Json{{"starforce", c.starforce}}), "itemStars"), c.lines) << c.starforce.dump();
}

TEST_F(Tooltip, ScissorsLine)
{
    // The base comes from the code under test, so these cases check just what the field adds; the
    // empty record has its own written list.
    const std::vector<std::string> base = lines_of(Json::object());
    const struct
    {
        Json cut;
        std::string line; // empty: no divider and no line
    } cases[] = {
        {255, "가위 횟수 없음"},
        {"255", "가위 횟수 없음"},
        {0, "가위 사용 가능 : 0회"},
        {"3", "가위 사용 가능 : 3회"},
        {"", ""},
        {nullptr, ""},
    };
    for (const auto& c : cases) {
        std::vector<std::string> expected = base;
        // The divider belongs to the line: without a count, neither may appear. A count of 0 is
        // still a count and gets both.
        if (!c.line.empty()) {
            expected.push_back("---");
            expected.push_back("itemGrade|" + c.line);
        }
        EXPECT_EQ(lines_of(Json{{"cuttable_count", c.cut}}), expected) << c.cut.dump();
    }
}

// Zero is a real level and must not be treated as missing. A base option that is null or plain
// text, like "160", has no level to read and must be tolerated.
TEST_F(Tooltip, LevelLineShowsZeroButNotEmptyText)
{
    const struct
    {
        Json base;
        bool shown;
    } cases[] = {
        {Json{{"base_equipment_level", 0}}, true},
        {Json{{"base_equipment_level", 200}}, true},
        {Json{{"base_equipment_level", ""}}, false},
        {Json{{"base_equipment_level", nullptr}}, false},
        {Json::object(), false},
        {nullptr, false},
        {"160", false},
    };
    for (const auto& c : cases) {
        // The item's grade and the notice about missing stats share this object name, so the level
        // line is found by how it begins.
        const auto grades = named(lines_of(Json{{"item_base_option", c.base}}), "itemGrade");
        const bool has = std::find_if(grades.begin(), grades.end(), [](const std::string& line) {
                             return line.starts_with("기본 착용 레벨 : ");
                         }) != grades.end();
        EXPECT_EQ(has, c.shown) << c.base.dump();
    }
    // Index 0 is the item's grade, so the level is at 1.
    EXPECT_EQ(named(lines_of(Json{{"item_base_option", {{"base_equipment_level", 0}}}}), "itemGrade")[1],
              "기본 착용 레벨 : 0");
}

TEST_F(Tooltip, GradesAndPotentialBlocks)
{
    // Returns the colour of the first rich "itemText" label, or an empty string if there is none.
    // Taking the section after the first "color:" and 7 characters of it gives a value such as
    // "#FFD65C".
    const auto heading_color = [](const Json& item) {
        EquipmentTooltipContent content(item);
        for (QLabel* label : content.findChildren<QLabel*>("itemText"))
            if (label->textFormat() == Qt::RichText)
                return label->text().section("color:", 1).left(7).toStdString();
        return std::string();
    };
    // A grade outside the colour table.
    const Json unknown{{"potential_option_grade", "미지"}};
    // An unknown grade keeps its name in the text but falls back in colour. The icon frame and the
    // block heading have different fallbacks, #7C8796 and #C5CDD9, the same ones used when there
    // is no grade.
    const auto lines = lines_of(unknown);
    EXPECT_EQ(named(lines, "itemGrade")[0], "(미지 아이템)");
    EXPECT_NE(std::find(lines.begin(), lines.end(), "icon — #7C8796"), lines.end());
    EXPECT_EQ(heading_color(unknown), "#C5CDD9");
    // A grade without lines gives "없음"; lines without a grade a bare heading; one line alone.
    EXPECT_EQ(named(lines, "itemText"), (std::vector<std::string>{"장비분류 : 기타", "▣ 잠재능력 · 미지", "없음"}));
    // The second option stands without the first: a gap in the numbered fields must not hide the
    // block.
    EXPECT_EQ(named(lines_of(Json{{"additional_potential_option_2", "DEX : +9"}}), "itemText"),
              (std::vector<std::string>{"장비분류 : 기타", "▣ 에디셔널 잠재능력", "DEX : +9"}));
    EXPECT_EQ(heading_color(Json{{"potential_option_1", "STR : +3%"}}), "#C5CDD9");
    EXPECT_EQ(heading_color(Json{{"potential_option_grade", "유니크"}}), "#FFD65C");
}

TEST_F(Tooltip, SoulBlock)
{
    // A name alone: the prefix and a block of its title; no " 소울 적용" ending: the prefix is whole.
    auto lines = lines_of(Json{{"soul_name", "시그너스의 소울"}});
    EXPECT_EQ(named(lines, "itemSoulPrefix"), std::vector<std::string>{"시그너스의 소울"});
    EXPECT_EQ(named(lines, "itemSoulName"), std::vector<std::string>{"시그너스의 소울"});
    EXPECT_TRUE(named(lines, "itemSoulEffects").empty());
    EXPECT_TRUE(named(lines, "itemSoulPotentialTitle").empty());
    // Soul data without a name: "소울" and no prefix; a grade alone gives a heading over "없음".
    lines = lines_of(Json{{"soul_potential_grade", "레어"}});
    EXPECT_TRUE(named(lines, "itemSoulPrefix").empty());
    EXPECT_EQ(named(lines, "itemSoulName"), std::vector<std::string>{"소울"});
    EXPECT_EQ(named(lines, "itemSoulPotential"), std::vector<std::string>{"없음"});
    // The ending goes only once and only at the end.
    lines = lines_of(Json{{"soul_name", "소울 적용 소울 적용"}});
    // The ending includes its leading space, so cutting it once from the text leaves the first "소울
    // 적용" whole.
    EXPECT_EQ(named(lines, "itemSoulPrefix"), std::vector<std::string>{"소울 적용"});
}

// Field values may hold characters that look like markup. They must reach the screen unchanged,
// both in plain labels and in those that use rich text for their own colours.
TEST_F(Tooltip, ApiTextShowsLiterally)
{
    Json item{{"item_name", "<b>이름</b> & co"},
              {"soul_name", "<b>굵게</b> 소울 적용"},
              {"potential_option_1", "<i>STR</i> : +3%"},
              {"soul_potential_grade", "<b>레어</b>"}};
    const auto lines = lines_of(item);
    EXPECT_EQ(named(lines, "itemTitle"), std::vector<std::string>{"<b>이름</b> & co"});
    EXPECT_EQ(named(lines, "itemSoulPrefix"), std::vector<std::string>{"<b>굵게</b>"});
    EXPECT_EQ(named(lines, "itemSoulName"), std::vector<std::string>{"<b>굵게</b> 소울 적용"});
    // Entries 0 and 1 are the item class and the heading of the potential block; the option
    // follows at 2.
    EXPECT_EQ(named(lines, "itemText")[2], "<i>STR</i> : +3%");

    EquipmentTooltipContent content(item);
    const QString tip = content.findChild<QLabel*>("itemSoulName")->toolTip();
    QTextDocument doc;
    // Qt decides from the text itself whether a tool tip is rich. A tip holding "<b>" therefore
    // has to be escaped, and parsing it as HTML must give the original characters back. The tip
    // without markup is compared raw further down, so escaping must not alter it.
    doc.setHtml(tip);
    EXPECT_EQ(doc.toPlainText().toStdString(), "소울 잠재능력 등급: <b>레어</b>");
    // Plain metadata stays as it is.
    EquipmentTooltipContent plain(Json{{"soul_potential_grade", "레어"}});
    EXPECT_EQ(plain.findChild<QLabel*>("itemSoulName")->toolTip().toStdString(), "소울 잠재능력 등급: 레어");
}

TEST_F(Tooltip, LabelsAreWrappedAndSelectable)
{
    EquipmentTooltipContent content(full_item());
    for (QLabel* label : content.findChildren<QLabel*>()) {
        if (label->objectName() == "itemTooltipIcon")
            continue;
        EXPECT_TRUE(label->wordWrap()) << label->objectName().toStdString();
        EXPECT_EQ(label->textInteractionFlags(), Qt::TextSelectableByMouse);
    }
    // A width of zero must still give a usable height of at least one pixel.
    EXPECT_GE(content.full_height(0), 1);
    // Wrapped text needs more rows in a narrower column, so this fails if the height ignores the
    // width.
    EXPECT_GT(content.full_height(200), content.full_height(360));
}

// ------------------------------------------------------------------ popup

TEST(PopupGeometry, SizeFromTheAvailableArea)
{
    // Each width here is the available width less 16, held between 260 and 360: 375 gives 359,
    // while 240 gives 224 and is raised to 260. Each height is the content plus 42, at most the
    // available height less 24 and at least 1: 500 gives 542, but 376 in an area 400 high, and an
    // area 10 high gives 1.
    const struct
    {
        QRect available;
        int content;
        QSize size;
    } cases[] = {
        {QRect(0, 0, 1920, 1040), 500, QSize(360, 542)}, {QRect(0, 0, 300, 400), 500, QSize(284, 376)},
        {QRect(0, 0, 376, 900), 100, QSize(360, 142)},   {QRect(0, 0, 375, 900), 100, QSize(359, 142)},
        {QRect(0, 0, 277, 900), 1, QSize(261, 43)},      {QRect(0, 0, 240, 900), 1, QSize(260, 43)},
        {QRect(0, 0, 240, 10), 1, QSize(260, 1)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(tooltip::popup_width(c.available), c.size.width()) << c.available.width();
        EXPECT_EQ(tooltip::popup_height(c.available, c.content), c.size.height()) << c.available.height();
    }
}

TEST(PopupGeometry, PlacementBesideTheAnchor)
{
    const QRect screen(0, 0, 1920, 1040);
    // The popup goes 8 px right of the anchor (100 + 300 + 8 = 408), or 8 px left if it would
    // cross the area's right edge (1600 - 8 - 360 = 1232). Then it is kept 4 px inside the area:
    // 1252 + 300 + 8 = 1560 just fits on the right but moves back to 1556. If the popup is larger
    // than the area, the left and top margins win, so its start stays visible.
    const struct
    {
        const char* what;
        QRect available;
        QRect anchor;
        QSize popup;
        QPoint at;
    } cases[] = {
        {"right of the anchor", screen, QRect(100, 100, 300, 200), QSize(360, 542), QPoint(408, 100)},
        {"left of an anchor near the right edge", screen, QRect(1600, 100, 300, 200), QSize(360, 542),
         QPoint(1232, 100)},
        {"ends exactly at the right edge", screen, QRect(1252, 0, 300, 50), QSize(360, 542), QPoint(1556, 4)},
        {"ends within 4 px of the right edge", screen, QRect(1250, 100, 300, 200), QSize(360, 542), QPoint(1556, 100)},
        {"left side crossing the left edge", QRect(0, 0, 800, 1040), QRect(0, 100, 500, 50), QSize(360, 542),
         QPoint(4, 100)},
        {"near the bottom", screen, QRect(100, 900, 300, 100), QSize(360, 542), QPoint(408, 494)},
        {"above the top", QRect(0, 100, 1920, 940), QRect(100, 50, 300, 100), QSize(360, 542), QPoint(408, 104)},
        {"wider than the area", QRect(10, 0, 240, 1040), QRect(10, 200, 100, 50), QSize(260, 542), QPoint(14, 200)},
        {"higher than the area", QRect(0, 0, 1920, 300), QRect(100, 200, 100, 50), QSize(360, 542), QPoint(208, 4)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(tooltip::popup_position(c.available, c.anchor, c.popup), c.at) << c.what;
}

TEST_F(Tooltip, PopupSizesItselfFromItsScreen)
{
    auto* popup = new tooltip::EquipmentItemPopup(full_item());
    const QRect available = popup->screen()->availableGeometry();
    const int width = tooltip::popup_width(available);
    EquipmentTooltipContent probe(full_item());
    // The probe is measured at the width the content gets inside the popup, 9 px less than the
    // popup itself; the two must agree or the heights differ.
    const int full = probe.full_height(width - 9);
    EXPECT_EQ(popup->size(), QSize(width, tooltip::popup_height(available, full)));
    // The content keeps its full height even where the popup is capped by the screen, so the
    // scroll area scrolls it instead of squeezing it.
    EXPECT_EQ(popup->content->minimumHeight(), full);
    EXPECT_EQ(popup->scroll->widget(), popup->content);
    EXPECT_EQ(popup->scroll->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_TRUE(popup->windowFlags().testFlag(Qt::Popup));
    EXPECT_FALSE(popup->isVisible());
    // The dark look stays in the day scene too: the theme leaves these sheets as written.
    for (QWidget* widget : {static_cast<QWidget*>(popup), static_cast<QWidget*>(popup->content),
                            popup->findChild<QWidget*>("itemTooltipIcon")})
        EXPECT_TRUE(widget->property(tooltip::KEEP_LOOK).toBool()) << widget->objectName().toStdString();
    // This popup is never closed, so nothing else deletes it. The checks above are all EXPECT,
    // which lets a failing run reach this line as well.
    delete popup;
}

TEST_F(Tooltip, PopupEscapeClosesAndDeletesOtherKeysPassOn)
{
    QWidget anchor;
    anchor.resize(200, 100);
    anchor.show();
    // The pointer turns null when the popup is destroyed, which makes the deletion observable
    // without touching freed memory.
    QPointer<tooltip::EquipmentItemPopup> popup = new tooltip::EquipmentItemPopup(full_item());
    popup->show_near(&anchor);
    ASSERT_TRUE(popup->isVisible());

    QKeyEvent other(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier);
    // Each event starts with the opposite of the expected flag, so the check passes only if
    // handling the key really changed it.
    other.setAccepted(true);
    QCoreApplication::sendEvent(popup, &other);
    EXPECT_FALSE(other.isAccepted());
    EXPECT_TRUE(popup->isVisible());

    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    escape.setAccepted(false);
    QCoreApplication::sendEvent(popup, &escape);
    EXPECT_TRUE(escape.isAccepted());
    // Closing merely schedules the deletion; without this call the popup would still exist at the
    // next check.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(popup.isNull());
}

TEST_F(Tooltip, PopupSaveEmitsItsOwnRecordOncePerClickAndStays)
{
    Json item = full_item();
    auto* popup = new tooltip::EquipmentItemPopup(item);
    item["item_name"] = "바뀐 이름"; // the popup keeps its own record
    QToolButton* save = nullptr;
    QToolButton* close = nullptr;
    // Both buttons share one object name and differ by text: the save button is matched, and
    // whatever else is found counts as the close button, whose text is checked below.
    for (QToolButton* button : popup->findChildren<QToolButton*>("itemTooltipAction"))
        (button->text() == "PNG 저장" ? save : close) = button;
    ASSERT_NE(save, nullptr);
    ASSERT_NE(close, nullptr);
    EXPECT_EQ(close->text(), "×");
    std::vector<Json> saved;
    // The lambda writes to a local vector by reference, so the popup must be gone before the test
    // returns; the close click at the end sees to that.
    QObject::connect(popup, &tooltip::EquipmentItemPopup::saveRequested,
                     [&](const Json& record) { saved.push_back(record); });
    popup->show();
    save->click();
    save->click();
    // An ASSERT, since the next lines index both entries.
    ASSERT_EQ(saved.size(), 2u);
    EXPECT_EQ(saved[0], full_item());
    EXPECT_EQ(saved[1], full_item());
    EXPECT_TRUE(popup->isVisible());
    // Taken before the click, while the popup surely exists.
    QPointer<tooltip::EquipmentItemPopup> watch = popup;
    close->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(watch.isNull());
}

// ------------------------------------------------------------------ image

TEST_F(Tooltip, ImageIsFullHeightAt360OnTheTooltipBackground)
{
    // Besides normal records, this includes an array in place of a record, a star count above the
    // ceiling and fields of the wrong type; all must still render.
    for (const Json& item : {Json::object(), full_item(), Json::array(), with(full_item(), "starforce", 250),
                             Json{{"item_base_option", "x"}, {"starforce", Json::array()}, {"cuttable_count", {}}}}) {
        const QImage image = tooltip::tooltip_image(item);
        EquipmentTooltipContent probe(item);
        EXPECT_EQ(image.width(), 360) << item.dump();
        EXPECT_EQ(image.height(), probe.full_height(360)) << item.dump();
        EXPECT_EQ(image.format(), QImage::Format_ARGB32);
        // A ratio of 1 keeps the image at 360 real pixels whatever the scaling of the screen.
        EXPECT_EQ(image.devicePixelRatio(), 1.0);
        // The comparison includes alpha, so the corners must be opaque background, with no rounded
        // or transparent edge.
        for (const QPoint corner : {QPoint(0, 0), QPoint(359, 0), QPoint(0, image.height() - 1)})
            EXPECT_EQ(image.pixel(corner), QColor("#191B20").rgba()) << corner.x() << "," << corner.y();
    }
    // The content goes once control returns to the event loop.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    int contents = 0;
    // The probes above are destroyed with their scope, so a content widget still found here was
    // left behind by rendering or by an earlier test.
    for (QWidget* widget : QApplication::topLevelWidgets())
        contents += widget->objectName() == "itemTooltipContent";
    EXPECT_EQ(contents, 0);
}

} // namespace
