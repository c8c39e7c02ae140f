/*
 * Paints single SceneControl widgets into transparent images and compares chosen pixels with
 * expected colours, so a wrong sign or highlight shows up as a wrong pixel. The scene comes from
 * the application property "village_day", which a test sets before it builds and paints a control
 * and which the fixture clears afterwards. One helper makes the image and the other judges a
 * pixel, while bare alpha checks tell whether anything was drawn at a point. Maximizing and focus
 * belong to a window, so those tests put the control in a shown one.
 */
#include "kelvarn/ui/home_module/scene_control.h"

#include <QApplication>
#include <QColor>
#include <QImage>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include "support/qt_app.h"

namespace {

using kelvarn::ui::home_module::SceneControl;

QImage painted(QWidget& w)
{
    // The image has the widget's own size at a pixel ratio of 1, so a point means the same in
    // both.
    QImage image(w.size(), QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised memory; without this fill the alpha checks would read
    // chance values.
    image.fill(Qt::transparent);
    w.render(&image, QPoint(), QRegion(), QWidget::DrawChildren); // no window background
    return image;
}

// The colour at a pixel, compared without its coverage (antialiased edges are partly transparent).
::testing::AssertionResult is_colour(const QImage& image, QPoint at, const char* want, int min_alpha = 60)
{
    const QColor got = image.pixelColor(at);
    const QColor expected(QString::fromLatin1(want));
    // Each channel may differ by 12: for #203654, red is 32, so 20 to 44 passes. A pixel below
    // min_alpha fails whatever its colour.
    const bool close = got.alpha() >= min_alpha && std::abs(got.red() - expected.red()) <= 12 &&
                       std::abs(got.green() - expected.green()) <= 12 && std::abs(got.blue() - expected.blue()) <= 12;
    if (close)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "at (" << at.x() << "," << at.y() << ") got "
                                         << got.name(QColor::HexArgb).toStdString() << ", want " << want;
}

class SceneControls : public ::testing::Test
{
protected:
    void SetUp() override { kelvarn::testing::ensure_qt_app(); }
    // An invalid QVariant removes the dynamic property, so the next test starts without a scene.
    void TearDown() override { qApp->setProperty("village_day", QVariant()); }
};

TEST_F(SceneControls, ConstructorNamesAndSizes)
{
    SceneControl close(QStringLiteral("close"), QStringLiteral("닫기"));
    SceneControl theme(QStringLiteral("theme"), QStringLiteral("낮과 밤 전환"));
    EXPECT_EQ(close.objectName(), QStringLiteral("close"));
    // The "theme" action is named "window", so a lookup by object name must use that word.
    EXPECT_EQ(theme.objectName(), QStringLiteral("window"));
    EXPECT_EQ(theme.toolTip(), QStringLiteral("낮과 밤 전환"));
    EXPECT_EQ(theme.accessibleName(), QStringLiteral("낮과 밤 전환"));
    EXPECT_EQ(theme.size(), QSize(34, 30));
    EXPECT_TRUE(theme.text().isEmpty());
}

TEST_F(SceneControls, GlyphsAreDrawnForTheScene)
{
    struct Case
    {
        const char* action;
        bool day;
        QPoint on_glyph;
        const char* colour;
    };
    const Case cases[] = {
        {"minimize", true, {17, 18}, "#203654"},  {"minimize", false, {17, 18}, "#f7fbff"},
        {"close", true, {17, 15}, "#203654"},     {"maximize", false, {12, 15}, "#f7fbff"},
        {"theme", true, {9, 15}, "#203654"},      // the moon's outer rim
        {"theme", false, {17, 19}, "#ffde8a"},    // the sun's disc
        {"theme", false, {17, 23}, "#ffde8a"},    // its downward ray
        {"anything", false, {17, 19}, "#ffde8a"}, // unknown actions paint the switch
    };
    for (const Case& c : cases) {
        qApp->setProperty("village_day", c.day);
        SceneControl control(QString::fromLatin1(c.action), QStringLiteral("x"));
        const QImage image = painted(control);
        EXPECT_TRUE(is_colour(image, c.on_glyph, c.colour)) << c.action << " day=" << c.day;
        EXPECT_EQ(qAlpha(image.pixel(2, 2)), 0) << c.action; // no background while not hot
    }
}

TEST_F(SceneControls, RestoreSignOnlyWhileTheWindowIsMaximized)
{
    qApp->setProperty("village_day", false);
    QWidget window;
    // The layout hands the control to the window, which deletes it at the end of the test.
    auto* control = new SceneControl(QStringLiteral("maximize"), QStringLiteral("최대화 또는 복원"));
    (new QVBoxLayout(&window))->addWidget(control);
    window.show();
    EXPECT_EQ(qAlpha(painted(*control).pixel(20, 7)), 0);
    window.showMaximized();
    EXPECT_TRUE(is_colour(painted(*control), {20, 7}, "#f7fbff"));
    window.showNormal();
    EXPECT_EQ(qAlpha(painted(*control).pixel(20, 7)), 0);
}

TEST_F(SceneControls, FocusLightsTheControlLikeHover)
{
    struct Case
    {
        const char* action;
        bool day;
        const char* highlight;
        int alpha;
        const char* glyph;
        QPoint on_glyph;
    };
    const Case cases[] = {
        {"close", true, "#c84150", 255, "#f7fbff", {17, 15}},
        {"minimize", true, "#ffffff", 112, "#203654", {17, 18}},
        {"minimize", false, "#ffffff", 42, "#f7fbff", {17, 18}},
    };
    for (const Case& c : cases) {
        qApp->setProperty("village_day", c.day);
        QWidget window;
        auto* control = new SceneControl(QString::fromLatin1(c.action), QStringLiteral("x"));
        (new QVBoxLayout(&window))->addWidget(control);
        window.show();
        window.activateWindow();
        // A widget gets keyboard focus only in the active window, so this comes before setFocus.
        QApplication::setActiveWindow(&window);
        control->setFocus();
        ASSERT_TRUE(control->hasFocus());
        const QImage image = painted(*control);
        const QColor background = image.pixelColor(4, 15);
        EXPECT_EQ(background.alpha(), c.alpha) << c.action;
        // The highlight's alpha may be as low as 42, which the default minimum of 60 would reject.
        EXPECT_TRUE(is_colour(image, {4, 15}, c.highlight, 1)) << c.action;
        // Only "close" has an opaque highlight; on it the glyph turns light even by day, when it
        // is otherwise #203654.
        if (c.alpha == 255) {
            EXPECT_TRUE(is_colour(image, c.on_glyph, c.glyph)) << c.action;
        }
    }
}

} // namespace
