/*
 * Paints the village widget into an image in memory and judges it by single pixels, next to plain
 * number checks of its crop and title size. The fixture tests swap the art folder for flat
 * pictures of known colours, set the day flag on the application, then build a Village and paint
 * it; the flag and the files must be in place before the widget is built. Tests without pictures
 * use the alpha channel instead: whatever the widget leaves alone stays fully transparent.
 */
#include "kelvarn/ui/home_module/village_scene.h"

#include <cmath>
#include <filesystem>

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include "home_module_env.h"

namespace {

namespace fs = std::filesystem;
namespace hm = kelvarn::ui::home_module;

// The image starts transparent and only DrawChildren is passed, so the window background is left
// out and alpha 0 means that the widget painted nothing there.
QImage painted(QWidget& w)
{
    QImage image(w.size(), QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    w.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

// Alpha is compared as well, so a pixel that was never painted cannot pass for an opaque colour.
bool near(const QColor& got, const QColor& want, int tolerance = 10)
{
    return std::abs(got.red() - want.red()) <= tolerance && std::abs(got.green() - want.green()) <= tolerance &&
           std::abs(got.blue() - want.blue()) <= tolerance && std::abs(got.alpha() - want.alpha()) <= tolerance;
}

TEST(VillageGeometry, CoverFitCutsSixtyFivePercentAtTheLeadingEdge)
{
    struct Case
    {
        QSizeF picture;
        QSizeF widget;
        QRectF source;
    };
    // 840x410 needs scale 840/960 = 0.875, so 410/0.875 = 468.5714 of the 540 rows fit; 65% of the
    // 71.4286 left over is cut at the top: 46.4286. The 400x400 case cuts 0.65 x 420 = 273 at the
    // left, the last one 0.65 x 900 = 585.
    const Case cases[] = {
        {{960, 540}, {840, 410}, {0, 46.4286, 960, 468.5714}},
        {{960, 540}, {400, 400}, {273, 0, 540, 540}},
        {{1000, 100}, {100, 100}, {585, 0, 100, 100}},
    };
    for (const Case& c : cases) {
        const QRectF got = hm::cover_source(c.picture, c.widget);
        EXPECT_NEAR(got.x(), c.source.x(), 1e-3);
        EXPECT_NEAR(got.y(), c.source.y(), 1e-3);
        EXPECT_NEAR(got.width(), c.source.width(), 1e-3);
        EXPECT_NEAR(got.height(), c.source.height(), 1e-3);
    }
}

TEST(VillageGeometry, TitleSize)
{
    struct Case
    {
        double w, h, size;
    };
    // The first two sizes are 6.6% of the width (840 x 0.066 = 55.44). The last two would be 79.2
    // and 66 by that rule, but 78 and 48 are expected, so they cover the limits on it.
    const Case cases[] = {{840, 410, 55.44}, {696, 346, 45.936}, {1200, 400, 78}, {1000, 200, 48}};
    for (const Case& c : cases)
        EXPECT_NEAR(hm::title_size(c.w, c.h), c.size, 1e-9) << c.w << "x" << c.h;
}

class VillageTest : public ::testing::Test
{
protected:
    // An art folder of our own instead of the shipped one.
    void use_art(const QImage& night, const QImage& day)
    {
        fs::remove_all(env.root / "assets"); // the link to the shipped folder (on Windows a copy of it)
        const fs::path art = env.root / "assets" / "village";
        fs::create_directories(art);
        // A null image writes no file, which is how a test gets a scene without its picture.
        // ASSERT_TRUE returns from the function it stands in, hence the void return type.
        if (!night.isNull()) {
            ASSERT_TRUE(night.save(QString::fromStdString((art / "v0-night.webp").string()), "WEBP", 100));
        }
        if (!day.isNull()) {
            ASSERT_TRUE(day.save(QString::fromStdString((art / "v0-day.webp").string()), "WEBP", 100));
        }
    }
    static QImage solid(QSize size, const char* colour)
    {
        QImage image(size, QImage::Format_RGB32);
        image.fill(QColor(QString::fromLatin1(colour)));
        return image;
    }

    kelvarn::testing::home_env::Fixture env;
};

TEST_F(VillageTest, ShippedPicturesLoadThroughTheWebpPlugin)
{
    hm::Village village;
    EXPECT_FALSE(village.picture(false).isNull());
    EXPECT_FALSE(village.picture(true).isNull());
    EXPECT_FALSE(village.leaf.isNull());
    // pixelColor outside an image gives an invalid colour, and two of those are equal, so this
    // also fails when both pictures are too small to hold the point.
    EXPECT_NE(village.picture(false).toImage().pixelColor(960, 100),
              village.picture(true).toImage().pixelColor(960, 100));
}

TEST_F(VillageTest, SceneFlagChoosesThePicture)
{
    use_art(solid({400, 200}, "#2040c0"), solid({400, 200}, "#c04020"));
    hm::Village village;
    village.resize(400, 200);
    for (const bool day : {true, false}) {
        // One Village is painted under both values, so the flag has to take effect on a widget
        // that already exists.
        qApp->setProperty(kelvarn::ui::town::DAY_PROPERTY, day);
        const QImage image = painted(village);
        const QColor want(day ? QStringLiteral("#c04020") : QStringLiteral("#2040c0"));
        EXPECT_TRUE(near(image.pixelColor(380, 180), want)) << "day=" << day;
    }
}

TEST_F(VillageTest, TheOtherScenesPictureIsReadAtTheSwitch)
{
    for (const bool first_day : {false, true}) {
        SCOPED_TRACE(first_day);
        // Both files are written anew each round, since the round before left its replacement
        // pictures in the folder.
        use_art(solid({400, 200}, "#2040c0"), solid({400, 200}, "#c04020"));
        qApp->setProperty(kelvarn::ui::town::DAY_PROPERTY, first_day);
        hm::Village village;
        village.resize(400, 200);
        const QColor shown(first_day ? QStringLiteral("#c04020") : QStringLiteral("#2040c0"));
        EXPECT_TRUE(near(painted(village).pixelColor(380, 180), shown));
        // The pictures change on disk after the first paint: the other scene's is read at the switch,
        // not before, and the one already shown is kept.
        use_art(solid({400, 200}, "#101010"), solid({400, 200}, "#20c040"));
        qApp->setProperty(kelvarn::ui::town::DAY_PROPERTY, !first_day);
        const QColor other(first_day ? QStringLiteral("#101010") : QStringLiteral("#20c040"));
        EXPECT_TRUE(near(painted(village).pixelColor(380, 180), other));
        // Starting at night: #2040c0 is shown, the switch to day reads the new #20c040, and the
        // way back must give #2040c0 again, not the #101010 now on disk.
        qApp->setProperty(kelvarn::ui::town::DAY_PROPERTY, first_day);
        EXPECT_TRUE(near(painted(village).pixelColor(380, 180), shown));
    }
}

TEST_F(VillageTest, DestroyedBeforeItsFirstPaint)
{
    // The decode started at construction may still be under way.
    qApp->setProperty(kelvarn::ui::town::DAY_PROPERTY, false);
    // The declaration is the whole loop body, so each widget is destroyed right after its
    // construction. Nothing is expected explicitly; the test passes by getting through.
    for (int i = 0; i < 3; ++i)
        hm::Village village;
}

TEST_F(VillageTest, OverflowIsCutSixtyFivePercentLeft)
{
    // Red up to x 635 and blue after it: a 65/35 cut of the 900 px overflow puts the edge at the middle.
    QImage wide(1000, 100, QImage::Format_RGB32);
    QPainter p(&wide);
    p.fillRect(QRect(0, 0, 635, 100), QColor(QStringLiteral("#d02020")));
    p.fillRect(QRect(635, 0, 365, 100), QColor(QStringLiteral("#2020d0")));
    p.end();
    use_art(wide, QImage());
    qApp->setProperty(kelvarn::ui::town::DAY_PROPERTY, false);
    hm::Village village;
    village.resize(100, 100);
    const QImage image = painted(village);
    // At scale 1 the widget shows columns 585 to 684, which puts the edge at 635 - 585 = 50. The
    // samples stand 10 px to each side of it, low enough to miss the title.
    EXPECT_TRUE(near(image.pixelColor(40, 90), QColor(QStringLiteral("#d02020")), 14));
    EXPECT_TRUE(near(image.pixelColor(60, 90), QColor(QStringLiteral("#2020d0")), 14));
}

TEST_F(VillageTest, TintBandWithoutPictures)
{
    use_art(QImage(), QImage());
    struct Case
    {
        bool day;
        QColor top;
    };
    const Case cases[] = {{true, QColor(230, 248, 255, 194)}, {false, QColor(6, 14, 43, 186)}};
    for (const Case& c : cases) {
        qApp->setProperty(kelvarn::ui::town::DAY_PROPERTY, c.day);
        hm::Village village;
        EXPECT_TRUE(village.picture(false).isNull());
        village.resize(840, 410);
        const QImage image = painted(village);
        EXPECT_TRUE(near(image.pixelColor(600, 0), c.top, 3)) << "day=" << c.day;
        // Without a picture underneath, the alpha read here is that of the band itself; it must
        // have faded from its top value but not yet run out. Column 600 is far to the right of the
        // title.
        const QColor middle = image.pixelColor(600, 34);
        EXPECT_GT(middle.alpha(), 60);
        EXPECT_LT(middle.alpha(), c.top.alpha());
        EXPECT_EQ(image.pixelColor(600, 80).alpha(), 0); // below the band nothing is painted
        EXPECT_EQ(image.pixelColor(820, 400).alpha(), 0);
    }
}

TEST_F(VillageTest, TitleSitsAroundItsCentre)
{
    // An opaque picture would make every pixel count as covered, so the title is measured without
    // one.
    use_art(QImage(), QImage());
    qApp->setProperty(kelvarn::ui::town::DAY_PROPERTY, false);
    hm::Village village;
    village.resize(840, 410);
    const QImage image = painted(village);
    // The title's centre lies at (162.12, 207.05); its gold, brown or cream covers the area around it
    // and nothing is painted far from it below the band.
    int covered = 0;
    for (int y = 190; y < 225; ++y)
        for (int x = 130; x < 195; ++x)
            covered += image.pixelColor(x, y).alpha() > 200;
    // The box is 65 x 35 = 2275 pixels around the centre, and more than 758 of them must be nearly
    // opaque. The limit of 200 lies above the night band's strongest alpha, 186.
    EXPECT_GT(covered, 65 * 35 / 3);
    EXPECT_EQ(image.pixelColor(162, 300).alpha(), 0);
    EXPECT_EQ(image.pixelColor(400, 207).alpha(), 0);
}

} // namespace
