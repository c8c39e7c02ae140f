/*
 * Tests the equipment card: the texts it makes from an item's JSON, the details it opens, the
 * signals it sends, its height and its painted frame. A card shows its head row and potential
 * sections at once and builds the details on the first expansion, after which they are hidden and
 * shown again. The helpers find labels by object name, so those names tie the style sheet, the
 * card and these tests together. Mouse events go straight to a widget, and a Recorder attached
 * beforehand keeps the signals in the order they came.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QStyle>
#include <QTextDocument>
#include <QToolButton>
#include <QVBoxLayout>

#include "kelvarn/ui/equipment_profile/equipment_profile.h"
#include "support/qt_app.h"
#include "ui/equipment_items_support.h"

namespace {

namespace profile = kelvarn::ui::equipment_profile;
using kelvarn::Json;
using kelvarn::testing::full_item;
using kelvarn::testing::with;
using profile::EquipmentCard;

// The application is made once for the whole suite, before the first card. The style sheet test
// doesn't use this fixture, since it compares strings and creates no widget.
class Card : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { kelvarn::testing::ensure_qt_app(); }
};

std::string text(const EquipmentCard& card, const char* name, int index = 0)
{
    const auto labels = card.findChildren<QLabel*>(name);
    return index < labels.size() ? labels[index]->text().toStdString() : std::string("<none>");
}

// The section texts in layout order: "heading|text".
std::vector<std::string> sections(QWidget* root)
{
    std::vector<std::string> out;
    // A widget without a layout, or with one that isn't a QVBoxLayout, gives a null pointer here
    // and so an empty list.
    QVBoxLayout* layout = qobject_cast<QVBoxLayout*>(root->layout());
    for (int i = 0; layout != nullptr && i < layout->count(); ++i) {
        // Only labels placed directly in this layout count. A nested layout or a spacer has no
        // widget, and the cast of null is null again, so both are passed over.
        auto* label = qobject_cast<QLabel*>(layout->itemAt(i)->widget());
        if (label == nullptr)
            continue;
        // A heading starts a new entry and the first option line after it is joined with "|". Once
        // an entry holds a "|", further option lines are left out, as are those that come before
        // any heading.
        if (label->objectName() == "equipmentSection")
            out.push_back(label->text().toStdString());
        else if (!out.empty() && label->objectName() == "equipmentOption" && out.back().find('|') == std::string::npos)
            out.back() += "|" + label->text().toStdString();
    }
    return out;
}

// The event is handed to `target` whatever the point is, so a release outside the widget still
// reaches it, as it does while a real mouse is grabbed. A release reports no button as held; a
// press or a move reports `button`.
void mouse(QWidget* target, QEvent::Type type, QPoint local, Qt::MouseButton button)
{
    QMouseEvent event(type, QPointF(local), QPointF(target->mapToGlobal(local)), button,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button), Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

// Writes down the signals of one card as words, so a test can compare their number and order in
// one step. The connections hold this object's address: don't copy or move it, and keep it alive
// while the card may still send. Signals sent before it is made are not seen.
struct Recorder
{
    std::vector<std::string> events;
    explicit Recorder(EquipmentCard& card)
    {
        // The card passes itself along with the signal. A different pointer is written as
        // "activated(other)", which matches no expected list.
        QObject::connect(&card, &EquipmentCard::activated, [this, &card](EquipmentCard* sender) {
            events.push_back(sender == &card ? "activated" : "activated(other)");
        });
        QObject::connect(&card, &EquipmentCard::detailRequested, [this, &card](EquipmentCard* sender) {
            events.push_back(sender == &card ? "detail" : "detail(other)");
        });
        QObject::connect(&card, &EquipmentCard::geometryChanged, [this] { events.push_back("geometry"); });
    }
};

TEST(ProfileSheet, EqualsTheRuleTable)
{
    // The order is part of the check. The matched and selected rules weigh the same in a style
    // sheet, so for a card that is both, the later one wins, and that has to be the selected rule.
    const std::vector<std::string> rules = {
        "#profileCards{background:#061225;}",
        "#equipmentImage{background:#0A172B;border:1px solid #29466B;border-radius:12px;color:#667DA2;}",
        "#equipmentCard{background:#0C1D33;border:1px solid #244465;border-radius:12px;}",
        "#equipmentCard[matched=\"true\"]{border:1px solid #AB8CFA;background:#152340;}",
        "#equipmentCard[selected=\"true\"]{border:2px solid #78B9FF;background:#102D48;}",
        "#equipmentExpand{color:#BCCDF2;background:#112B46;border:1px solid "
        "#294A71;border-radius:6px;padding:6px;text-align:left;}",
        "#equipmentExpand:checked{color:#EFE9FF;background:#302558;border-color:#8270C4;}",
        "#equipmentName{font-size:15px;font-weight:800;color:#F0F4FC;}",
        "#equipmentMeta{font-size:12px;color:#B7C9E1;}",
        "#combatJobWarning{color:#F3CB78;background:#242230;border:1px solid #65553B;border-radius:5px;padding:7px;}",
        "#equipmentSection{font-size:12px;font-weight:700;color:#BDCEEB;}",
        "#equipmentOption{font-size:13px;color:#E3EBF8;}",
        "#equipmentSoulName{font-size:12px;font-weight:700;color:#E5DE43;}",
        "#equipmentSoulPotential{font-size:12px;font-weight:700;color:#A8ED62;}",
        "#equipmentStars{font-size:12px;font-weight:800;color:#F1CC7E;}",
        "#equipmentMetric{background:#0B1B32;border:1px solid "
        "#294A71;border-radius:9px;color:#E6EDFC;padding:6px 9px;font-size:14px;}",
        "#equipmentMetric:hover{border-color:#A38AF9;}",
        "#equipmentProfile[compact=\"true\"] #equipmentMetric{padding:4px;font-size:12px;}",
        "#presetButton{background:#0B1B32;border:1px solid #294A71;border-radius:7px;color:#AFC0DB;padding:9px "
        "12px;font-weight:700;}",
        "#presetButton:checked{background:#403381;border-color:#A18AFF;color:white;}",
        "#presetButton:disabled{background:#071426;border-color:#203D5C;color:#5F7898;}",
        "QMenu{background:#102239;color:#DCE6F5;border:1px solid #294A71;}",
        "QMenu::item{padding:8px 14px;}",
        "QMenu::item:selected{background:#403381;}",
        "#comparisonCard{background:#0C1D33;border:1px solid #244465;border-radius:9px;}",
        "#presetComparison QComboBox{background:#0B1B32;color:#E3EBF8;border:1px solid "
        "#294A71;border-radius:5px;padding:8px;}",
        "#presetComparison QComboBox "
        "QAbstractItemView{background:#0B1B32;color:#E3EBF8;selection-background-color:#403381;}",
        "#presetComparison QPushButton{background:#112B46;color:#E3EBF8;border:1px solid "
        "#294A71;border-radius:6px;padding:8px;}",
        "#presetComparison QCheckBox{color:#E3EBF8;}",
    };
    // The join below picks out a rule by its position, 22. A rule added or removed before it
    // shifts that place, and this count is the reminder to adjust it.
    ASSERT_EQ(rules.size(), 29u);
    // The sheet starts with a line break before its first rule.
    std::string golden = "\n";
    for (std::size_t i = 0; i < rules.size(); ++i)
        golden += rules[i] + (i == 22 ? " " : "\n"); // rules 23 and 24 share a line
    EXPECT_EQ(profile::PROFILE_QSS, golden);
}

TEST_F(Card, LabelIsPlainSelectableAndNamed)
{
    for (const bool wrap : {false, true}) {
        // A label made without a parent belongs to the caller, so it is held here to be deleted.
        // The check for a null parent below rests on the same rule.
        std::unique_ptr<QLabel> label(profile::label("<b>굵게</b>", "equipmentMeta", wrap));
        EXPECT_EQ(label->textFormat(), Qt::PlainText);
        // The tags come back as written, because the label shows plain text and doesn't read
        // markup.
        EXPECT_EQ(label->text(), "<b>굵게</b>");
        EXPECT_EQ(label->objectName(), "equipmentMeta");
        EXPECT_EQ(label->wordWrap(), wrap);
        EXPECT_EQ(label->textInteractionFlags(), Qt::TextSelectableByMouse);
        EXPECT_EQ(label->parent(), nullptr);
    }
}

// Pins how missing and odd values read. A scissors count of 255, as a number or as text, means no
// count, 0 is shown as 0, and null drops that part. Star force keeps the number's own form, so
// 22.0 reads "22.0", and empty text counts as 0. An empty slot falls back to the part, and without
// either the card says 기타.
TEST_F(Card, HeadRowTexts)
{
    // The base for most cases: each one adds a single field, so the expected texts differ just by
    // that field.
    const Json hat{{"item_name", "모자"}, {"item_equipment_slot", "모자"}};
    const struct
    {
        Json item;
        bool matched;
        std::string name, meta, stars;
    } cases[] = {
        {Json::object(), false, "이름 없음", "기타", "★ 0성"},
        {Json::array(), false, "이름 없음", "기타", "★ 0성"},
        {with(hat, "cuttable_count", 255), false, "모자", "모자 · 가위 횟수 없음", "★ 0성"},
        {with(hat, "cuttable_count", "255"), false, "모자", "모자 · 가위 횟수 없음", "★ 0성"},
        {with(hat, "cuttable_count", 0), false, "모자", "모자 · 가위 0회", "★ 0성"},
        {with(hat, "cuttable_count", nullptr), false, "모자", "모자", "★ 0성"},
        {with(hat, "starforce", 22), true, "모자", "모자", "★ 22성 · 검색된 장비"},
        {with(hat, "starforce", 22.0), false, "모자", "모자", "★ 22.0성"},
        {with(hat, "starforce", "0"), true, "모자", "모자", "★ 0성 · 검색된 장비"},
        {with(hat, "starforce", ""), false, "모자", "모자", "★ 0성"},
        {Json{{"item_equipment_slot", ""}, {"item_equipment_part", "반지"}}, false, "이름 없음", "반지", "★ 0성"},
        {Json{{"item_name", "<b>x</b>"}, {"item_equipment_slot", 3}}, false, "<b>x</b>", "3", "★ 0성"},
    };
    for (const auto& c : cases) {
        EquipmentCard card(c.item, c.matched);
        EXPECT_EQ(text(card, "equipmentName"), c.name) << c.item.dump();
        EXPECT_EQ(text(card, "equipmentMeta"), c.meta) << c.item.dump();
        EXPECT_EQ(text(card, "equipmentStars"), c.stars) << c.item.dump();
        EXPECT_EQ(card.property("matched").toBool(), c.matched);
    }
}

// Both headings stay even for an item without potential, and then show 없음. Empty option lines are
// dropped before the rest are joined with " · ", so options 1 and 3 with an empty 2 read "STR :
// +9% · DEX : +6%". A grade is added to its heading even when there are no lines.
TEST_F(Card, PotentialSectionsAlwaysPresent)
{
    const struct
    {
        Json item;
        std::vector<std::string> sections;
    } cases[] = {
        {Json::object(), {"잠재능력|없음", "에디셔널 잠재능력|없음"}},
        {Json{{"potential_option_1", "STR : +9%"}, {"potential_option_2", ""}, {"potential_option_3", "DEX : +6%"}},
         {"잠재능력|STR : +9% · DEX : +6%", "에디셔널 잠재능력|없음"}},
        {Json{{"potential_option_grade", "유니크"},
              {"additional_potential_option_grade", "레어"},
              {"additional_potential_option_2", "공격력 : +10"}},
         {"잠재능력 · 유니크|없음", "에디셔널 잠재능력 · 레어|공격력 : +10"}},
    };
    for (const auto& c : cases) {
        EquipmentCard card(c.item);
        // Read from the card itself and not from the details, so these sections are there while it
        // is collapsed.
        EXPECT_EQ(sections(&card), c.sections) << c.item.dump();
    }
}

TEST_F(Card, CollapsedStateAndNoTextInteraction)
{
    EquipmentCard card(full_item());
    // Null until the first expansion, so code that reads it has to expand the card first or check
    // it.
    EXPECT_EQ(card.detail_host, nullptr);
    EXPECT_FALSE(card._restoring);
    EXPECT_TRUE(card.expand->isCheckable());
    EXPECT_FALSE(card.expand->isChecked());
    EXPECT_EQ(card.expand->text(), "추옵 · 작 · 소울 보기");
    EXPECT_EQ(card.expand->arrowType(), Qt::RightArrow);
    EXPECT_EQ(card.toolTip(), "클릭하면 장비의 전체 옵션을 확인할 수 있습니다.");
    EXPECT_EQ(card.parent(), nullptr);
    // profile::label() makes its labels selectable, so the card has to switch that off. A
    // selectable label would keep the mouse press for itself, and the card would not get it.
    for (QLabel* label : card.findChildren<QLabel*>())
        EXPECT_EQ(label->textInteractionFlags(), Qt::NoTextInteraction) << label->objectName().toStdString();
}

// The press activates and the release asks for the detail, each with the left button only. The
// release counts only inside the card: at 400 x 300, x = -5 is left of it and y = 5000 far below,
// so both leave just the activation.
TEST_F(Card, PressAndReleaseSignals)
{
    const struct
    {
        const char* what;
        Qt::MouseButton button;
        QPoint release;
        std::vector<std::string> events;
    } cases[] = {
        {"left, released inside", Qt::LeftButton, QPoint(20, 20), {"activated", "detail"}},
        {"left, released outside", Qt::LeftButton, QPoint(-5, 20), {"activated"}},
        {"left, released below", Qt::LeftButton, QPoint(20, 5000), {"activated"}},
        {"right", Qt::RightButton, QPoint(20, 20), {}},
        {"middle", Qt::MiddleButton, QPoint(20, 20), {}},
    };
    for (const auto& c : cases) {
        EquipmentCard card(full_item());
        card.resize(400, 300);
        Recorder recorder(card);
        mouse(&card, QEvent::MouseButtonPress, QPoint(20, 20), c.button);
        mouse(&card, QEvent::MouseButtonRelease, c.release, c.button);
        EXPECT_EQ(recorder.events, c.events) << c.what;
    }
}

TEST_F(Card, PressOnALabelActsOnTheCardAndSelectsNoText)
{
    // The events go to the label here. With no text interaction the label ignores them, and Qt
    // passes them on to the card with the position mapped.
    EquipmentCard card(full_item());
    card.resize(400, 300);
    // Shown so that the layout has placed the label before the pointer positions are used.
    card.show();
    QLabel* name = card.findChild<QLabel*>("equipmentName");
    Recorder recorder(card);
    mouse(name, QEvent::MouseButtonPress, QPoint(2, 2), Qt::LeftButton);
    // A move of 58 pixels with the button held would mark text in a selectable label. The release
    // that follows still falls inside the card, so the detail is asked for.
    mouse(name, QEvent::MouseMove, QPoint(60, 4), Qt::LeftButton);
    mouse(name, QEvent::MouseButtonRelease, QPoint(60, 4), Qt::LeftButton);
    EXPECT_EQ(recorder.events, (std::vector<std::string>{"activated", "detail"}));
    EXPECT_FALSE(name->hasSelectedText());
}

// Geometry comes before activated. Collapsing reports geometry alone, and a card being restored
// never reports the activation, so bringing back an expanded state doesn't also choose the card.
TEST_F(Card, ExpansionSignals)
{
    const struct
    {
        const char* what;
        bool restoring;
        std::vector<bool> checks; // successive states of the expand button
        std::vector<std::string> events;
    } cases[] = {
        {"expand", false, {true}, {"geometry", "activated"}},
        {"expand while restoring", true, {true}, {"geometry"}},
        {"expand, collapse, expand",
         false,
         {true, false, true},
         {"geometry", "activated", "geometry", "geometry", "activated"}},
    };
    for (const auto& c : cases) {
        EquipmentCard card(full_item());
        // Set before the button is touched, because the toggle reads it at once.
        card._restoring = c.restoring;
        Recorder recorder(card);
        for (const bool check : c.checks)
            card.expand->setChecked(check);
        EXPECT_EQ(recorder.events, c.events) << c.what;
        ASSERT_NE(card.detail_host, nullptr);
        EXPECT_EQ(card.detail_host->objectName(), "equipmentDetails");
        // Each case ends expanded, so the same closing checks fit all three.
        EXPECT_EQ(card.expand->text(), "추옵 · 작 · 소울 접기");
        EXPECT_EQ(card.expand->arrowType(), Qt::DownArrow);
    }
    // Collapsing a card never expanded builds nothing and activates nothing.
    EquipmentCard card(full_item());
    Recorder recorder(card);
    // Called directly because the button is already unchecked, and setting the same state again
    // would send no toggle. The geometry is reported even though nothing changed.
    card.set_expanded(false);
    EXPECT_EQ(card.detail_host, nullptr);
    EXPECT_EQ(recorder.events, std::vector<std::string>{"geometry"});
    EXPECT_EQ(card.expand->text(), "추옵 · 작 · 소울 보기");
}

TEST_F(Card, DetailsBuiltOnceAndReused)
{
    EquipmentCard card(full_item());
    // isVisible() is true only when the parents are shown too, so without this the visibility
    // checks on the details would fail.
    card.show();
    card.expand->setChecked(true);
    QWidget* first = card.detail_host;
    // Counted after the first expansion, so it includes the labels of the details. The same number
    // after the second shows that nothing was added twice.
    const auto lines = card.findChildren<QLabel*>().size();
    EXPECT_TRUE(first->isVisible());
    card.expand->setChecked(false);
    EXPECT_FALSE(first->isVisible());
    card.expand->setChecked(true);
    EXPECT_EQ(card.detail_host, first);
    EXPECT_TRUE(first->isVisible());
    EXPECT_EQ(card.findChildren<QWidget*>("equipmentDetails").size(), 1);
    EXPECT_EQ(card.findChildren<QLabel*>().size(), lines);
    // These labels don't exist while the card is collapsed, so the check on a collapsed card can't
    // cover them.
    for (QLabel* label : first->findChildren<QLabel*>())
        EXPECT_EQ(label->textInteractionFlags(), Qt::NoTextInteraction);
}

TEST_F(Card, DetailContents)
{
    EquipmentCard card(full_item());
    card.expand->setChecked(true);
    // The figures follow from full_item() and agree with one another: STR 45 + 30 + 24 + 51 = 150,
    // DEX 45 + 51 = 96, attack 3 + 12 + 10 = 25. If that item changes, these lines have to follow.
    const std::vector<std::string> expected = {
        "기본 능력치|STR +45 / DEX +45 / 공격력 +3 / 기본 착용 레벨 160",
        "추가옵션|STR +30 / 올스탯 +6%",
        "주문서 증가치|STR +24 / 공격력 +12",
        "스타포스 증가치|STR +51 / DEX +51 / 공격력 +10",
        "합산 능력치|STR +150 / DEX +96 / 공격력 +25 / 올스탯 +6%",
    };
    EXPECT_EQ(sections(card.detail_host), expected);
    EXPECT_EQ(text(card, "equipmentSoulName"), "위대한 데미안의 소울 적용");
    EXPECT_EQ(text(card, "equipmentSoulPotential"), "▣ 소울 잠재능력");

    // Nothing to show: an empty container with only its top margin.
    EquipmentCard bare(Json{{"item_add_option", {{"str", "0"}}}, {"item_base_option", "x"}});
    // An added option of "0" and a base option that isn't an object both give no section. The host
    // is still built, so detail_host is valid, just without labels.
    bare.expand->setChecked(true);
    EXPECT_TRUE(bare.detail_host->findChildren<QLabel*>().isEmpty());
    EXPECT_EQ(bare.detail_host->layout()->contentsMargins(), QMargins(0, 4, 0, 0));

    // Any one soul field is enough for the block, and a missing name reads 소울. The potential
    // heading appears with a grade, an amplification or an option line, and shows 없음 when there
    // are no option lines.
    const struct
    {
        Json soul;
        std::vector<std::string> names; // soul name, then the option and potential lines in order
    } souls[] = {
        {Json{{"soul_name", "시그너스의 소울"}}, {"equipmentSoulName|시그너스의 소울"}},
        {Json{{"soul_name", "<b>굵게</b>"}, {"soul_option", "마력 +3%"}},
         {"equipmentSoulName|<b>굵게</b>", "equipmentOption|마력 +3%"}},
        {Json{{"soul_potential_grade", "레어"}},
         {"equipmentSoulName|소울", "equipmentSoulPotential|▣ 소울 잠재능력", "equipmentOption|없음"}},
        {Json{{"soul_amplification", 3}, {"soul_potential_option_1", "STR : +5"}},
         {"equipmentSoulName|소울", "equipmentSoulPotential|▣ 소울 잠재능력 (증폭 3단계)", "equipmentOption|STR : +5"}},
    };
    for (const auto& c : souls) {
        EquipmentCard soul_card(c.soul);
        soul_card.expand->setChecked(true);
        std::vector<std::string> got;
        // Takes every label in the order it joined the host, so a line out of place or one too
        // many fails as well.
        for (QLabel* label : soul_card.detail_host->findChildren<QLabel*>())
            got.push_back(label->objectName().toStdString() + "|" + label->text().toStdString());
        EXPECT_EQ(got, c.names) << c.soul.dump();
    }
}

TEST_F(Card, OddShapesFallBackWithoutFailing)
{
    // None of these may throw, whatever the type of the item or a field. An item that isn't an
    // object reads like an empty one, an empty list as slot falls back to the part, and an object
    // or a bool is written in the form {'a': 1} or False. Unlike null, a false count is shown.
    const struct
    {
        Json item;
        std::string meta;
    } cases[] = {
        {Json(), "기타"},
        {Json(7), "기타"},
        {Json{{"item_base_option", "x"}, {"item_add_option", Json::array({1})}, {"item_total_option", 3}}, "기타"},
        {Json{{"item_equipment_slot", Json::array()}, {"item_equipment_part", {{"a", 1}}}}, "{'a': 1}"},
        {Json{{"soul_name", 5}, {"soul_option", Json::object()}, {"cuttable_count", false}}, "기타 · 가위 False회"},
    };
    for (const auto& c : cases) {
        EquipmentCard card(c.item);
        // Expanded too, so the code that builds the details also meets the odd values.
        card.expand->setChecked(true);
        EXPECT_EQ(text(card, "equipmentMeta"), c.meta) << c.item.dump();
        EXPECT_EQ(text(card, "equipmentStars"), "★ 0성") << c.item.dump();
        EXPECT_GE(card.required_height(300), 1);
    }
}

TEST_F(Card, SoulHintShowsApiTextLiterally)
{
    EquipmentCard card(Json{{"soul_name", "소울"}, {"soul_potential_grade", "<b>레어</b>"}});
    card.expand->setChecked(true);
    QTextDocument doc;
    // The tool tip is read as HTML, the way Qt shows it. The grade must be escaped in it:
    // unescaped, <b> would act as a tag and be missing from the plain text.
    doc.setHtml(card.findChild<QLabel*>("equipmentSoulName")->toolTip());
    EXPECT_EQ(doc.toPlainText().toStdString(), "소울 잠재능력 등급: <b>레어</b>");
}

TEST_F(Card, OnlyAWidthChangeReportsGeometry)
{
    EquipmentCard card(full_item());
    card.resize(400, 300);
    card.show();
    // Lets the events of the first show pass before the recorder is attached, so a geometry report
    // from opening isn't counted.
    QCoreApplication::processEvents();
    Recorder recorder(card);
    // Only the height changes, which must stay silent. Text wraps by width, so the height a card
    // needs depends on its width, and a report on height could set off another layout for nothing.
    card.resize(400, 520);
    EXPECT_TRUE(recorder.events.empty());
    card.resize(460, 520);
    EXPECT_EQ(recorder.events, std::vector<std::string>{"geometry"});
}

TEST_F(Card, RequiredHeightIsAtLeastOneAndTheMinimumHint)
{
    EquipmentCard collapsed(full_item());
    EquipmentCard expanded(full_item());
    expanded.expand->setChecked(true);
    for (EquipmentCard* card : {&collapsed, &expanded}) {
        // The frame on both sides. The floor of 80 applies to the width inside it, so the outer
        // width at which it starts is 80 + frame.
        const int frame = 2 * card->frameWidth();
        // Takes in widths no layout should give, a negative one and zero, along with the exact
        // edge of the floor.
        for (const int width : {-10, 0, 50, 80 + frame, 300, 700}) {
            const int h = card->required_height(width);
            EXPECT_GE(h, 1) << width;
            EXPECT_GE(h, card->minimumSizeHint().height()) << width;
        }
        // Narrower than 80 measures at 80.
        EXPECT_EQ(card->required_height(0), card->required_height(80 + frame));
        // A narrow card wraps into at least as many lines as a wide one, so its height can't be
        // smaller.
        EXPECT_GE(card->required_height(200), card->required_height(700));
    }
    EXPECT_GT(expanded.required_height(400), collapsed.required_height(400));
}

TEST_F(Card, CompactSpacing)
{
    EquipmentCard card(full_item());
    card.set_compact(true);
    EXPECT_EQ(card.layout()->contentsMargins(), QMargins(12, 8, 12, 8));
    EXPECT_EQ(card.layout()->spacing(), 5);
    // Going back must restore the normal margins and spacing in full, since the same card can
    // change mode more than once.
    card.set_compact(false);
    EXPECT_EQ(card.layout()->contentsMargins(), QMargins(14, 12, 14, 12));
    EXPECT_EQ(card.layout()->spacing(), 7);
}

// Paints a card in the four states and reads single pixels, so it checks the style sheet and the
// card's properties together.
TEST_F(Card, MatchedAndSelectedDrawsTheSelectedFrameWithTheRadius)
{
    const struct
    {
        bool matched, selected;
        const char* border;
        const char* inner; // the second pixel column: border for a 2 px frame, else the background
    } cases[] = {
        {false, false, "#244465", "#0C1D33"},
        {true, false, "#AB8CFA", "#152340"},
        {false, true, "#78B9FF", "#78B9FF"},
        {true, true, "#78B9FF", "#78B9FF"},
    };
    for (const auto& c : cases) {
        QWidget host;
        // The sheet is set on the host and reaches the card as its child.
        host.setStyleSheet(profile::PROFILE_QSS);
        auto* card = new EquipmentCard(Json{{"item_name", "모자"}}, c.matched);
        // From here the host owns the card and deletes it, so the test doesn't.
        card->setParent(&host);
        card->setProperty("selected", c.selected);
        host.resize(400, 300);
        card->setGeometry(0, 0, 400, 300);
        // Qt doesn't evaluate the property selectors again when a property changes. Taking the
        // style off and putting it back makes the selected rule apply; without it the card could
        // keep the look it had before.
        card->style()->unpolish(card);
        card->style()->polish(card);
        const QImage image = card->grab().toImage();
        // Half way down, well clear of the rounded corners, so the first columns hold frame and
        // background only.
        const int y = image.height() / 2;
        // name() gives lower case letters and the table is written like the sheet, in capitals.
        EXPECT_EQ(QColor(image.pixel(0, y)).name(QColor::HexRgb).toUpper(), QString(c.border))
            << c.matched << c.selected;
        EXPECT_EQ(QColor(image.pixel(1, y)).name(QColor::HexRgb).toUpper(), QString(c.inner))
            << c.matched << c.selected;
        // A 2 px frame fills columns 0 and 1, so column 2 is the first to show the background of
        // the selected state, also on a card that is matched as well.
        if (c.selected) {
            EXPECT_EQ(QColor(image.pixel(2, y)).name(QColor::HexRgb).toUpper(), "#102D48");
        }
        // The 12 px radius leaves the very corner unpainted by the frame.
        EXPECT_NE(QColor(image.pixel(0, 0)).name(QColor::HexRgb).toUpper(), QString(c.border));
    }
}

} // namespace
