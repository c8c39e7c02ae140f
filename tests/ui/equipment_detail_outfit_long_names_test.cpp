// Long dates and item names from the API in the detail dialog's outfit tab: the snapshot card and the
// items popup keep their width, and a cut name shows all of itself as the tool tip.
#include <algorithm>

#include <QApplication>
#include <QHelpEvent>
#include <QToolTip>

#include "ui/equipment_detail_tabs_support.h"
#include "ui/long_text_support.h"

namespace kelvarn::testing {
namespace {

using kelvarn::testing::long_text::Case;
using kelvarn::testing::long_text::long_runs;
using kelvarn::testing::long_text::tip_of;

using ed::OutfitImageCard;
using ed::OutfitItemsPopup;

class OutfitLongNames : public ::testing::Test
{
protected:
    void SetUp() override { ensure_qt_app(); }
    void TearDown() override { QToolTip::hideText(); }
};

TEST_F(OutfitLongNames, CardAndItemsPopupKeepTheirWidth)
{
    QWidget host;
    OutfitImageCard ordinary(outfit_row("2024-03-05", "ftp://img/a.png"), nullptr, &host);
    for (const Case& c : long_runs()) {
        SCOPED_TRACE(c.name);
        const std::string run = c.text.toStdString();
        Json row = outfit_row(run, "ftp://img/a.png");
        row["items"] = Json::array({Json{{"part", "모자"}, {"name", run}}});
        OutfitImageCard card(row, nullptr, &host);
        EXPECT_EQ(card.date_badge->text(), c.text);
        // At most 20 average characters (more than 210 pixels only with a wide font, as a CJK one).
        EXPECT_LE(card.minimumSizeHint().width(),
                  std::max({ordinary.minimumSizeHint().width(), 210,
                            20 * card.date_badge->fontMetrics().averageCharWidth() + 40}));
        EXPECT_LE(card.sizeHint().width(),
                  std::max(ordinary.sizeHint().width(), 80 * card.date_badge->fontMetrics().averageCharWidth() + 40));

        auto* popup = new OutfitItemsPopup(row);
        EXPECT_EQ(popup->width(), 390);
        EXPECT_LE(popup->layout()->minimumSize().width(), 390);
        popup->show();
        QCoreApplication::processEvents();
        EXPECT_EQ(tip_of(popup->title), popup->title->text());
        auto* item = popup->scroll->widget()->findChild<QLabel*>(QStringLiteral("outfitPopupItem"));
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->text(), QStringLiteral("모자  ·  ") + c.text);
        EXPECT_EQ(tip_of(item), item->text());
        delete popup;
    }
}

} // namespace
} // namespace kelvarn::testing
