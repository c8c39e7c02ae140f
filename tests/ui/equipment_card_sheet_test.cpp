/*
 * Tests the picture of equipment cards made for export. sheet_card_maker() supplies the style, a
 * function that makes a card and one that measures its height, and equipment_image() uses them to
 * lay the items out in columns and paint them. The first test calls the maker's functions
 * directly, the others check the finished image by its size and by single pixels. The day or night
 * scene is a property of the application, shared by the whole process, so the test that sets it
 * also clears it.
 */
#include "kelvarn/export/equipment_image.h"

#include <cstdlib>

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QTemporaryDir>
#include <QToolButton>

#include "kelvarn/ui/equipment_profile/equipment_profile.h"
#include "kelvarn/ui/town/town.h"
#include "support/qt_app.h"
#include "ui/equipment_items_support.h"

namespace ei = kelvarn::export_::equipment_image;
namespace ep = kelvarn::ui::equipment_profile;
using kelvarn::Json;

namespace {

class CardSheet : public ::testing::Test
{
protected:
    void SetUp() override { kelvarn::testing::ensure_qt_app(); }
};

TEST_F(CardSheet, CardsAreMadeExpandedWithoutTheirButton)
{
    QWidget sheet;
    const ei::SheetCards cards = ep::sheet_card_maker();
    EXPECT_EQ(cards.style, QString::fromUtf8(ep::PROFILE_QSS));
    // The cast isn't checked at run time; it relies on the maker building EquipmentCard objects.
    auto* card = static_cast<ep::EquipmentCard*>(cards.make(kelvarn::testing::full_item(), &sheet));
    EXPECT_EQ(card->parentWidget(), &sheet);
    // With this flag set, expanding a card reports its new geometry but doesn't activate the card.
    EXPECT_TRUE(card->_restoring);
    EXPECT_TRUE(card->expand->isChecked());
    EXPECT_TRUE(card->expand->isHidden());
    ASSERT_NE(card->detail_host, nullptr);
    EXPECT_FALSE(card->detail_host->isHidden());
    EXPECT_FALSE(card->property("matched").toBool());
    EXPECT_EQ(cards.required_height(card, ei::CARD_WIDTH), card->required_height(ei::CARD_WIDTH));
}

TEST_F(CardSheet, ImageKeepsTheSheetColoursInBothScenes)
{
    // Three items in two columns, so the last row is only half filled.
    const std::vector<Json> items{kelvarn::testing::full_item(), kelvarn::testing::full_item(),
                                  kelvarn::testing::full_item()};
    QImage images[2];
    for (bool day : {true, false}) {
        qApp->setProperty(kelvarn::ui::town::DAY_PROPERTY, day);
        // The bool is the index: the night image goes to 0 and the day image to 1.
        images[day] = ei::equipment_image(items, QStringLiteral("모험가 · 장비"), QStringLiteral("프리셋 1"), 2,
                                          ep::sheet_card_maker());
    }
    // An invalid value removes the property. This comes before the checks, since a failed ASSERT
    // leaves the test at once and would carry the scene into later tests.
    qApp->setProperty(kelvarn::ui::town::DAY_PROPERTY, QVariant());
    for (const QImage& image : images) {
        ASSERT_FALSE(image.isNull());
        // Two columns of cards and the margins, one pixel per logical pixel.
        EXPECT_EQ(image.width(), 2 * 20 + 2 * ei::CARD_WIDTH + 12);
        EXPECT_GT(image.height(), 300);
        // Inside the first card, left of its icon: the card's own background.
        EXPECT_EQ(image.pixelColor(20 + 6, image.height() / 3).name(), "#0c1d33");
        // The sheet around the cards stays dark, so the light title reads in the day scene too.
        EXPECT_EQ(image.pixelColor(4, 4).name(), "#061225");
    }
    // Equal in every pixel, so no colour on the sheet may follow the scene.
    EXPECT_EQ(images[0], images[1]);

    QTemporaryDir dir;
    EXPECT_TRUE(images[0].save(dir.filePath("sheet.png")));
}

TEST_F(CardSheet, OneColumnAndNoItems)
{
    // Two columns are asked for but a single item fills one, so the width has neither the second
    // card nor the gap of 12.
    const QImage one =
        ei::equipment_image({kelvarn::testing::full_item()}, QStringLiteral("t"), QString(), 2, ep::sheet_card_maker());
    EXPECT_EQ(one.width(), 2 * 20 + ei::CARD_WIDTH);
    // No items and no columns must still give an image that can be used, not a null one.
    const QImage none = ei::equipment_image({}, QStringLiteral("t"), QString(), 0, ep::sheet_card_maker());
    EXPECT_FALSE(none.isNull());
}

} // namespace
