/*
 * Opens the set popup through show_set_dialog and checks its texts, size, position, lifetime and
 * keyboard use. The fixture writes a small catalogue of sets first, and each test then asks for an
 * item by name and reads the dialog's list, labels and entries directly. What a popup adds comes
 * back through a callback into a vector that the fixture owns. Events have to be drained before a
 * test checks that a popup has gone.
 */
#include "kelvarn/ui/coordi_picker/coordi_picker.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLayout>
#include <QLabel>
#include <QListWidget>
#include <QPointer>

#include "kelvarn/ui/coordi_picker/coordi_picker_internal.h"
#include "ui/coordi_picker_support.h"

namespace {

using kelvarn::Json;
using kelvarn::test::PickerEnv;
using kelvarn::test::set_entry;
using kelvarn::ui::coordi_picker::CoordiSetDialog;
using kelvarn::ui::coordi_picker::show_set_dialog;
namespace detail = kelvarn::ui::coordi_picker::detail;

// Leaves "rewards" out when there are none, so a set without the key is covered too. "items" is an
// array even when empty, which lets SetUp append pieces to it afterwards.
Json a_set(const char* name, std::vector<Json> items, std::vector<Json> rewards = {})
{
    Json set{{"name", name}, {"items", Json(items)}};
    if (!rewards.empty())
        set["rewards"] = Json(rewards);
    return set;
}

class SetPopup : public PickerEnv
{
protected:
    void SetUp() override
    {
        PickerEnv::SetUp();
        parent = new QWidget();
        Json collection =
            a_set("설아 컬렉션", {set_entry("설아 신발", 1072001, "신발"), set_entry("메르헨 모자", 1002002, "모자")});
        // These two keys set the collection apart from the plain sets: "kind" comes back in the
        // heading "봄 · 코디 구성", which the popup shows even when this is the only match.
        collection["collection_type"] = "outfit_collection";
        collection["kind"] = "봄";
        Json seven = a_set("일곱 세트", {});
        for (int i = 0; i < 7; ++i)
            seven["items"].push_back(set_entry("일곱 " + std::to_string(i), 1002100 + i, "모자"));
        Json eight = a_set("여덟 세트", {});
        for (int i = 0; i < 8; ++i)
            eight["items"].push_back(set_entry("여덟 " + std::to_string(i), 1002200 + i, "모자"));
        // "설아 모자" is in the first two sets, so asking for it finds two, with 2 + 1 rewards. The
        // second set also holds a piece without a number and one with a nine-digit number, for the
        // icon checks.
        write_sets(Json::array({
            a_set("설아 세트", {set_entry("설아 모자", 1002001, "모자"), set_entry("설아 드레스", 1052001, "한벌옷")},
                  {set_entry("반지 하나", 1112001, "반지"), set_entry("반지 둘", 1112002, "반지")}),
            a_set("뽀송 세트",
                  {set_entry("설아 모자", 1002001, "모자"), set_entry("뽀송 셔츠", 1042001, "상의"),
                   Json{{"name", "이름뿐"}, {"part", "신발"}}, set_entry("먼 번호", 123456789, "신발")},
                  {set_entry("반지 셋", 1112003, "반지")}),
            a_set("짝 세트", {set_entry("짝 하나", 1002201, "모자"), set_entry("짝 둘", 1002202, "모자")}),
            collection,
            seven,
            eight,
        }));
    }
    void TearDown() override
    {
        delete parent;
        PickerEnv::TearDown();
    }
    QWidget* parent = nullptr; // made once the application object exists
    std::vector<QString> added;
    // Returns null when the name belongs to no set. The chosen names are captured by value, so the
    // popup can ask for them after this call has returned.
    CoordiSetDialog* open(const char* name, QStringList chosen = {})
    {
        return show_set_dialog(
            parent, QString::fromUtf8(name), [this](const QString& n) { added.push_back(n); },
            [chosen] { return chosen; }, QPoint(10, 10));
    }
    static QLabel* title(CoordiSetDialog* d) { return d->findChild<QLabel*>("sectionTitle"); }
    static QString hint(CoordiSetDialog* d)
    {
        for (QLabel* l : d->findChildren<QLabel*>())
            if (l->text().startsWith("더블클릭"))
                return l->text();
        return {};
    }
    static QStringList texts(CoordiSetDialog* d)
    {
        QStringList out;
        for (int i = 0; i < d->list->count(); ++i) {
            QListWidgetItem* item = d->list->item(i);
            // Headings are the rows without item flags and get a "# " prefix here. Pieces are read
            // from their user-role data, so the comparison does not depend on the row's display
            // text.
            out << (item->flags() == Qt::NoItemFlags ? "# " + item->text() : item->data(Qt::UserRole).toString());
        }
        return out;
    }
};

TEST_F(SetPopup, TitlesHeadingsHintsAndSizes)
{
    // The second chosen name has two spaces where the catalogue has one, so "뽀송 셔츠" must stay
    // without a badge.
    CoordiSetDialog* two = open("설아 모자", {"설아 드레스", "뽀송  셔츠"});
    ASSERT_NE(two, nullptr);
    EXPECT_EQ(title(two)->text(), "설아 모자 · 관련 코디 2개");
    EXPECT_EQ(hint(two), "더블클릭하여 추가 · 추가 보상 3개");
    EXPECT_EQ(texts(two), (QStringList{"# 설아 세트", "설아 모자", "설아 드레스", "# 추가 보상 · 착용 아이템",
                                       "반지 하나", "반지 둘", "# 뽀송 세트", "설아 모자", "뽀송 셔츠", "이름뿐",
                                       "먼 번호", "# 추가 보상 · 착용 아이템", "반지 셋"}));
    EXPECT_EQ(two->size(), QSize(320, 430));
    EXPECT_EQ(two->objectName(), "coordiSetPopup");
    // Badges only for exact names.
    for (const auto& e : two->entries)
        EXPECT_EQ(e.badge->text(), e.name == "설아 드레스" ? "선택됨" : "") << e.name.toStdString();
    // A name the catalog does not know shows the diamond; an id over eight digits keeps the placeholder.
    for (const auto& e : two->entries) {
        if (e.name == "이름뿐") {
            EXPECT_EQ(e.icon->text(), "◇");
        }
        if (e.name == "먼 번호") {
            EXPECT_EQ(e.icon->text(), "—");
            EXPECT_TRUE(e.icon->current_url().isEmpty());
        }
    }
    two->close();

    CoordiSetDialog* one = open("설아 신발");
    EXPECT_EQ(title(one)->text(), "설아 컬렉션");
    EXPECT_EQ(texts(one), (QStringList{"# 봄 · 코디 구성", "설아 신발", "메르헨 모자"}));
    EXPECT_EQ(hint(one), "더블클릭하여 추가");
    // A lone plain set has no heading of its own, as the title already names it, but its rewards
    // still get theirs.
    EXPECT_EQ(texts(open("설아 드레스")),
              (QStringList{"설아 모자", "설아 드레스", "# 추가 보상 · 착용 아이템", "반지 하나", "반지 둘"}));
    // The number 1002201 is also in the eight-piece set under another name. A title naming one set
    // shows that the shared number does not bring in the second.
    EXPECT_EQ(title(open("짝 하나"))->text(), "짝 세트");
}

TEST_F(SetPopup, SizeAndPlaceOnTheScreen)
{
    struct Case
    {
        const char* name;
        int rows;
        int height;
    };
    // The heights fit 90 plus 44 per row: 3 rows give 222 and 7 give 398. Eight rows would give
    // 442, so the popup stops at 430.
    for (const Case c : {Case{"설아 신발", 3, 222}, Case{"일곱 0", 7, 398}, Case{"여덟 0", 8, 430}}) {
        CoordiSetDialog* d = open(c.name);
        ASSERT_NE(d, nullptr) << c.name;
        EXPECT_EQ(d->list->count(), c.rows) << c.name;
        EXPECT_EQ(d->size(), QSize(320, c.height)) << c.name;
        // Windows enforces the layout's constraints on every move: they must not make it taller.
        EXPECT_LE(QLayout::closestAcceptableSize(d, d->size()).height(), d->height()) << c.name;
    }
    const QRect area(0, 0, 1920, 1040);
    // A point with room around it is kept. Near the right edge x becomes 1920 - 320 = 1600, near
    // the bottom y becomes 1040 - 430 = 610, and negative coordinates become 0.
    EXPECT_EQ(detail::popup_position(QPoint(100, 200) + QPoint(12, 0), area, QSize(320, 430)), QPoint(112, 200));
    EXPECT_EQ(detail::popup_position(QPoint(1919, 200), area, QSize(320, 430)).x(), 1600);
    EXPECT_EQ(detail::popup_position(QPoint(50, 1000), area, QSize(320, 430)).y(), 1040 - 430);
    EXPECT_EQ(detail::popup_position(QPoint(-30, -5), area, QSize(320, 430)), QPoint(0, 0));
}

TEST_F(SetPopup, DoubleClickAddsOnceAndClosesOnePopupPerParent)
{
    // QPointer turns null once the dialog is destroyed, which is how the tests see that a popup is
    // gone and not just hidden.
    QPointer<CoordiSetDialog> first = open("설아 모자");
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->isVisible());
    EXPECT_EQ(first->pos(), QPoint(10, 10));
    EXPECT_EQ(open("없는 이름"), nullptr);
    EXPECT_TRUE(first->isVisible()); // a name without sets leaves it open

    QWidget other;
    QPointer<CoordiSetDialog> elsewhere = show_set_dialog(
        &other, "설아 모자", [](const QString&) {}, nullptr, QPoint(10, 10));
    // Same parent as the first popup, so this one replaces it, while the popup of the other parent
    // must stay visible.
    QPointer<CoordiSetDialog> second = open("설아 신발");
    kelvarn::test::drain();
    EXPECT_TRUE(first.isNull());
    ASSERT_TRUE(elsewhere);
    EXPECT_TRUE(elsewhere->isVisible());

    // A heading does nothing; an item is added once and the popup closes.
    second->add_item(second->list->item(0));
    EXPECT_TRUE(added.empty());
    QListWidgetItem* piece = second->list->item(1);
    // Emits the view's signal directly, so the connected handler runs without mouse events or row
    // coordinates.
    emit second->list->doubleClicked(second->list->indexFromItem(piece));
    kelvarn::test::drain();
    EXPECT_EQ(added, (std::vector<QString>{"설아 신발"}));
    EXPECT_TRUE(second.isNull());
    elsewhere->close();
}

// By keyboard: the arrows pick a piece and Enter adds it as a double-click does; Enter on a heading adds
// nothing and keeps the popup open.
TEST_F(SetPopup, EnterOnTheCurrentPieceAddsItAsADoubleClickDoes)
{
    QPointer<CoordiSetDialog> popup = open("설아 신발");
    ASSERT_TRUE(popup);
    QApplication::setActiveWindow(popup);
    popup->list->setFocus(Qt::TabFocusReason);
    // Sends the key straight to the list, then drains so that a closing popup is gone on return.
    // The pointer is captured by reference and may be null afterwards, so check it before calling
    // this again.
    const auto enter = [&popup] {
        QKeyEvent key(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(popup->list, &key);
        kelvarn::test::drain();
    };
    popup->list->setCurrentRow(0); // the set's heading
    enter();
    EXPECT_TRUE(added.empty());
    ASSERT_TRUE(popup);
    EXPECT_TRUE(popup->isVisible());

    popup->list->setCurrentRow(1);
    enter();
    EXPECT_EQ(added, (std::vector<QString>{"설아 신발"}));
    EXPECT_TRUE(popup.isNull());
}

} // namespace
