/*
 * Checks how dark_surface and dark_scroll recolour and mark widgets at night and by day. The mode
 * comes from the application-wide property village_day, so the fixture clears it around each test
 * and the day test sets it. The cases compare the palette read back from a widget with fixed
 * colours or with the application palette, and expect_marked checks the marks that both modes
 * leave.
 */
#include "kelvarn/shared/dark_surfaces.h"

#include <QApplication>
#include <QPalette>
#include <QScrollArea>
#include <QWidget>

#include <gtest/gtest.h>

#include "support/qt_app.h"

namespace {

namespace ds = kelvarn::shared::dark_surfaces;

class DarkSurfaces : public ::testing::Test
{
protected:
    void SetUp() override
    {
        kelvarn::testing::ensure_qt_app();
        // An invalid QVariant removes a dynamic property, so a test starts in night mode unless it
        // sets the value itself. The application has to exist first, because qApp is null until
        // then.
        qApp->setProperty("village_day", QVariant());
    }
    void TearDown() override { qApp->setProperty("village_day", QVariant()); }
};

void expect_marked(const QWidget& w)
{
    EXPECT_TRUE(w.property(ds::SURFACE_PROPERTY).toBool());
    EXPECT_TRUE(w.autoFillBackground());
    EXPECT_TRUE(w.testAttribute(Qt::WA_StyledBackground));
}

TEST_F(DarkSurfaces, NightPaletteSetsFiveRolesAndKeepsTheRest)
{
    QWidget w;
    QPalette before = w.palette();
    // Button and Highlight get unusual colours so that a palette built from scratch, instead of
    // from the widget's own, would fail the checks below.
    before.setColor(QPalette::Button, QColor(QStringLiteral("#123456")));
    before.setColor(QPalette::Highlight, QColor(QStringLiteral("#654321")));
    w.setPalette(before);

    ds::dark_surface(&w);
    const QPalette p = w.palette();
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        EXPECT_EQ(p.color(group, QPalette::Window), QColor(QStringLiteral("#061225")));
        EXPECT_EQ(p.color(group, QPalette::Base), QColor(QStringLiteral("#061225")));
        EXPECT_EQ(p.color(group, QPalette::AlternateBase), QColor(QStringLiteral("#102239")));
        EXPECT_EQ(p.color(group, QPalette::WindowText), QColor(QStringLiteral("#DCE6F5")));
        EXPECT_EQ(p.color(group, QPalette::Text), QColor(QStringLiteral("#DCE6F5")));
    }
    EXPECT_EQ(p.color(QPalette::Button), QColor(QStringLiteral("#123456")));
    EXPECT_EQ(p.color(QPalette::Highlight), QColor(QStringLiteral("#654321")));
    expect_marked(w);

    ds::dark_surface(&w); // a second call changes nothing
    EXPECT_EQ(w.palette(), p);

    QWidget popup;
    ds::dark_surface(&popup, QStringLiteral("#07162A"));
    EXPECT_EQ(popup.palette().color(QPalette::Window), QColor(QStringLiteral("#07162A")));
}

TEST_F(DarkSurfaces, DayGivesTheApplicationPaletteWhateverTheColour)
{
    QPalette app = QApplication::palette();
    app.setColor(QPalette::Window, QColor(QStringLiteral("#fff9ef")));
    QApplication::setPalette(app);
    qApp->setProperty("village_day", true);
    QWidget w;
    ds::dark_surface(&w, QStringLiteral("#191B20"));
    EXPECT_EQ(w.palette(), QApplication::palette());
    expect_marked(w);
}

TEST_F(DarkSurfaces, DarkScrollMarksAreaViewportAndHost)
{
    QScrollArea scroll;
    auto* host = new QWidget;
    // The host has no parent yet, so dark_scroll can reach it only through its argument. setWidget
    // then puts it under the viewport and takes ownership.
    ds::dark_scroll(&scroll, host);
    scroll.setWidget(host);
    EXPECT_EQ(scroll.frameShape(), QFrame::NoFrame);
    for (QWidget* w : {static_cast<QWidget*>(&scroll), scroll.viewport(), host}) {
        expect_marked(*w);
        EXPECT_EQ(w->palette().color(QPalette::Window), QColor(QStringLiteral("#061225")));
    }
    int marked = 0;
    // findChildren searches recursively but leaves out the scroll area itself, hence 2 and not 3.
    for (QWidget* w : scroll.findChildren<QWidget*>())
        marked += w->property(ds::SURFACE_PROPERTY).toBool() ? 1 : 0;
    EXPECT_EQ(marked, 2); // viewport and host; the scroll bars stay unmarked
}

} // namespace
