/*
 * Paints tool cards into images in memory and compares single pixels and pixel counts with the
 * colours of the day and night palettes. Card puts a SearchShortcut with a one-colour icon into a
 * shown window, painted() renders it on a transparent image, and near() and count() judge the
 * result. The scene is a property of the application, so it is set before a card is painted. The
 * pixel positions are those of a 300 x 80 card, so a change to its layout means working them out
 * again.
 */
#include "kelvarn/ui/home_module/tool_cards.h"

#include <cmath>

#include <QApplication>
#include <QImage>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include "home_module_env.h"

namespace {

namespace hm = kelvarn::ui::home_module;
namespace town = kelvarn::ui::town;

// One flat colour, so a pixel well inside the icon has a known value however the picture is
// scaled.
const QColor ICON(QStringLiteral("#20c040"));

// The image starts transparent and the flags leave out the window background, so a pixel the
// widget did not paint keeps alpha 0.
QImage painted(QWidget& w)
{
    QImage image(w.size(), QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    w.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

// Each channel may differ by the tolerance: for a wanted red of 32 and the default 14, 18 to 46
// passes. The alpha test keeps an unpainted pixel, which reads as black, from matching a dark
// colour.
bool near(const QColor& got, const QColor& want, int tolerance = 14)
{
    return got.alpha() > 100 && std::abs(got.red() - want.red()) <= tolerance &&
           std::abs(got.green() - want.green()) <= tolerance && std::abs(got.blue() - want.blue()) <= tolerance;
}

// QRect's bottom() and right() are the last pixels inside, hence <=. The area {94, 17, 206, 27}
// covers x 94 to 299 and y 17 to 43, and it must lie within the image. The tight tolerance of 6
// leaves out most blended edge pixels of the text.
int count(const QImage& image, const QRect& area, const QColor& want)
{
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            n += near(image.pixelColor(x, y), want, 6);
    return n;
}

// A 300 x 80 card in a shown window with a solid icon, optionally focused (lit like hovered).
struct Card
{
    explicit Card(bool focused)
    {
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        card = new hm::SearchShortcut(QStringLiteral("equipment"), QStringLiteral("장비 검색"),
                                      QStringLiteral("스타포스 · 잠재능력"));
        QPixmap icon(64, 64);
        icon.fill(ICON);
        // Replaces the picture the constructor loaded for the key.
        card->iconArt = icon;
        card->setFixedSize(300, 80);
        layout->addWidget(card);
        window.show();
        if (focused) {
            // setFocus gives real focus only in the active window, so the window is activated
            // first.
            QApplication::setActiveWindow(&window);
            card->setFocus();
        }
    }
    QWidget window;
    // Owned by the window once the layout has taken it in.
    hm::SearchShortcut* card;
};

class ToolCards : public ::testing::Test
{
protected:
    kelvarn::testing::home_env::Fixture env;
};

TEST_F(ToolCards, ConstructorKeepsTextsOutOfTheButton)
{
    hm::SearchShortcut card(QStringLiteral("union"), QStringLiteral("유니온 검색"),
                            QStringLiteral("챔피언 직업 · 레벨"));
    EXPECT_EQ(card.objectName(), QStringLiteral("launch"));
    EXPECT_EQ(card.accessibleName(), QStringLiteral("유니온 검색"));
    EXPECT_EQ(card.accessibleDescription(), QStringLiteral("챔피언 직업 · 레벨"));
    EXPECT_TRUE(card.text().isEmpty());
    EXPECT_EQ(card.sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
    EXPECT_EQ(card.sizePolicy().verticalPolicy(), QSizePolicy::Expanding);
    EXPECT_FALSE(card.iconArt.isNull()); // the shipped union.webp
    // A key with no picture leaves a null icon and is no error.
    hm::SearchShortcut missing(QStringLiteral("nothing"), QStringLiteral("x"), QStringLiteral("y"));
    EXPECT_TRUE(missing.iconArt.isNull());
}

TEST_F(ToolCards, IdleCardIsTransparentWithItsPlainIcon)
{
    qApp->setProperty(town::DAY_PROPERTY, false);
    Card c(false);
    const QImage image = painted(*c.card);
    // Without focus there is neither a fill near the corner nor a border along the top.
    EXPECT_EQ(image.pixelColor(5, 5).alpha(), 0);
    EXPECT_EQ(image.pixelColor(150, 1).alpha(), 0);
    // Icon square (24, 11, 58, 58).
    EXPECT_TRUE(near(image.pixelColor(25, 12), ICON));
    // The square spans x 24 to 81 and y 11 to 68, so this pixel and the one at 25, 12 lie just
    // inside opposite corners, while the next two lie just outside.
    EXPECT_TRUE(near(image.pixelColor(80, 67), ICON));
    EXPECT_EQ(image.pixelColor(24, 9).alpha(), 0);
    EXPECT_EQ(image.pixelColor(84, 40).alpha(), 0);
    // Title in ink, hint in muted, chevron (tip at 277, 40) in muted.
    EXPECT_GT(count(image, {94, 17, 206, 27}, town::NIGHT.color("ink")), 20);
    EXPECT_GT(count(image, {94, 45, 206, 20}, town::NIGHT.color("muted")), 10);
    // The chevron is thin and its edges blend, so a single pixel needs the wider tolerance of 40.
    EXPECT_TRUE(near(image.pixelColor(276, 39), town::NIGHT.color("muted"), 40));
}

TEST_F(ToolCards, FocusedCardLightsUpInTheScenesColours)
{
    struct Case
    {
        bool day;
        const town::Palette& palette;
    };
    const Case cases[] = {{false, town::NIGHT}, {true, town::DAY}};
    for (const Case& scene : cases) {
        qApp->setProperty(town::DAY_PROPERTY, scene.day);
        Card c(true);
        ASSERT_TRUE(c.card->hasFocus());
        const QImage image = painted(*c.card);
        // Top edge for the border, then two points of the fill, one of them near the lower left
        // corner.
        EXPECT_TRUE(near(image.pixelColor(150, 1), scene.palette.color("focus"), 2)) << scene.day;
        EXPECT_TRUE(near(image.pixelColor(150, 60), scene.palette.color("soft"), 2)) << scene.day;
        EXPECT_TRUE(near(image.pixelColor(5, 76), scene.palette.color("soft"), 2)) << scene.day;
        // The icon grows to (24, 9.5, 61, 61); the text column stays.
        EXPECT_TRUE(near(image.pixelColor(84, 40), ICON));
        // Both icon pixels lie outside the idle square, which ends at x 82 and starts at y 11.
        // Grown, it reaches x 85 and starts at y 9.5, so they now show the icon.
        EXPECT_TRUE(near(image.pixelColor(50, 10), ICON));
        EXPECT_GT(count(image, {94, 17, 206, 27}, scene.palette.color("accent")), 20) << scene.day;
        EXPECT_TRUE(near(image.pixelColor(276, 39), scene.palette.color("accent"), 40)) << scene.day;

        // setDown changes the look without a click. The fill turns to the selected colour, and the
        // border stays because the card still has the focus.
        c.card->setDown(true);
        const QImage pressed = painted(*c.card);
        EXPECT_TRUE(near(pressed.pixelColor(150, 60), scene.palette.color("selected"), 2)) << scene.day;
        EXPECT_TRUE(near(pressed.pixelColor(150, 1), scene.palette.color("focus"), 2)) << scene.day;
        c.card->setDown(false);
    }
}

TEST_F(ToolCards, LongTitleIsCutAtTheRightEdge)
{
    qApp->setProperty(town::DAY_PROPERTY, false);
    hm::SearchShortcut long_card(QStringLiteral("equipment"),
                                 QStringLiteral("아주 긴 제목이 카드 오른쪽 끝을 넘어갑니다"), QStringLiteral("x"));
    // This card has no window or layout to size it, so it is resized by hand; render() also works
    // on a widget that was never shown.
    long_card.resize(300, 80);
    const QImage image = painted(long_card);
    EXPECT_GT(count(image, {270, 17, 30, 27}, town::NIGHT.color("ink")), 0); // runs to the edge, under the chevron
}

} // namespace
