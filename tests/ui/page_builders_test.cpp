// The page header and numbered card builders shared by the tool pages.
#include <memory>

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include "kelvarn/ui/equipment_module/equipment_module.h"
#include "support/qt_app.h"

namespace {

using kelvarn::ui::equipment_module::EquipmentModule;

// A stretch is a layout item without a widget, hence the null check. itemAt() returns null past
// the end, so callers assert the item count first.
QString name_at(QLayout* layout, int index)
{
    QWidget* widget = layout->itemAt(index)->widget();
    return widget != nullptr ? widget->objectName() : QStringLiteral("<stretch>");
}

TEST(PageBuilders, HeaderHoldsTitleSubtitleStretchAndTheRightWidgetLast)
{
    kelvarn::testing::ensure_qt_app();
    QWidget owner;
    // The header comes back without a parent although an owner is passed in, so the unique_ptr has
    // to delete it.
    std::unique_ptr<QFrame> bare(EquipmentModule::_page_header(&owner, "코디 검색", ""));
    EXPECT_EQ(bare->objectName(), "pageHeader");
    EXPECT_EQ(bare->parent(), nullptr);
    QLayout* row = bare->layout();
    ASSERT_EQ(row->count(), 3);
    EXPECT_EQ(name_at(row, 0), "pageTitle");
    EXPECT_EQ(name_at(row, 1), "pageSub");
    // An empty subtitle still gets its label, which keeps the item positions the same with or
    // without text.
    EXPECT_EQ(qobject_cast<QLabel*>(row->itemAt(1)->widget())->text(), "");
    EXPECT_EQ(name_at(row, 2), "<stretch>");
    EXPECT_EQ(row->spacing(), 10);

    auto* right = new QPushButton("조건 초기화");
    // The layout makes the button a child of the header, so it is deleted with it and needs no
    // owner here. It adds a fourth item, after the stretch at index 2.
    std::unique_ptr<QFrame> full(EquipmentModule::_page_header(&owner, "코디 검색", "부제", right));
    ASSERT_EQ(full->layout()->count(), 4);
    EXPECT_EQ(full->layout()->itemAt(3)->widget(), right);
}

TEST(PageBuilders, CardHasANumberedHeaderAndAPaddedBody)
{
    kelvarn::testing::ensure_qt_app();
    QWidget owner;
    auto [card, body] = EquipmentModule::_card(&owner, 2, "코디 조건", "");
    // Only the card needs an owner: the body is a layout inside it and goes when the card does.
    std::unique_ptr<QFrame> owned(card);
    EXPECT_EQ(card->objectName(), "sectionPanel");
    QLayout* layout = card->layout();
    ASSERT_EQ(layout->count(), 2);
    QWidget* header = layout->itemAt(0)->widget();
    EXPECT_EQ(header->objectName(), "sectionHeader");
    EXPECT_EQ(header->layout()->contentsMargins(), QMargins(12, 8, 12, 0));
    ASSERT_EQ(header->layout()->count(), 4);
    auto* badge = qobject_cast<QLabel*>(header->layout()->itemAt(0)->widget());
    ASSERT_NE(badge, nullptr);
    EXPECT_EQ(badge->text(), "2");
    EXPECT_EQ(badge->objectName(), "sectionBadge");
    // Equal minimum and maximum sizes pin the badge at 24 by 24, whatever number it shows.
    EXPECT_EQ(badge->minimumSize(), QSize(24, 24));
    EXPECT_EQ(badge->maximumSize(), QSize(24, 24));
    EXPECT_EQ(name_at(header->layout(), 1), "subSectionTitle");
    EXPECT_EQ(name_at(header->layout(), 2), "mutedText");
    EXPECT_EQ(name_at(header->layout(), 3), "<stretch>");
    // The returned body is the layout of the card's second widget, so whatever a page adds to it
    // lands below the numbered header.
    EXPECT_EQ(layout->itemAt(1)->widget()->layout(), body);
    EXPECT_EQ(body->contentsMargins(), QMargins(12, 10, 12, 11));
    EXPECT_EQ(body->spacing(), 7);
}

} // namespace
