/*
 * Runs the theme controller inside a real QApplication and checks what it leaves behind: style
 * sheets, palettes, the button's texts and the stored scene. Each fixture test starts with an
 * empty temporary data root and no day property; constructing a Theme then settles the scene, and
 * toggle() switches it. Sheets reach widgets by two paths that are tested apart: a switch restyles
 * the window's descendants, while a widget outside that tree is toned when it is shown. The scene
 * is a property of the application, so a toggle in one test would carry over to the next without
 * the reset in SetUp().
 */
#include "kelvarn/ui/town/town.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

#include "kelvarn/paths.h"
#include "kelvarn/shared/dark_surfaces.h"
#include "support/host.h"
#include "support/qt_app.h"

namespace {

namespace town = kelvarn::ui::town;
namespace fs = std::filesystem;

// A main window as the theme controller sees it: a scene button and a home screen to refresh.
class Window : public QWidget, public town::ThemeHost
{
public:
    QAbstractButton* theme_button() override { return button; }
    // Counts the calls, so that a test can tell how often the controller asked the home screen to
    // redraw.
    void refresh_home_theme() override { ++refreshes; }

    // The QWidget base is already built when this initializer runs, so `this` can be the parent,
    // and Qt deletes the button together with the window.
    QPushButton* button = new QPushButton(this);
    int refreshes = 0;
};

// Both colours change in both scenes: the background becomes #fff9ef by day and #0d1528 by night,
// the text #372f2a and #f5f8ff. An untouched sheet can therefore never pass for a toned one.
const QString SHEET = QStringLiteral("QLabel{background:#061225;color:#EEF5FF;}");

class ThemeTest : public ::testing::Test
{
protected:
    // The order matters: qApp must exist before its property is set, and the root must be
    // redirected before USER_DATA_DIR() is asked for a path, or the folder would be made under the
    // previous root.
    void SetUp() override
    {
        kelvarn::testing::ensure_qt_app();
        root_ = kelvarn::testing::make_temp_dir("kelvarn-theme");
        kelvarn::paths::override_root(root_);
        fs::create_directories(kelvarn::paths::USER_DATA_DIR());
        // An invalid QVariant removes a dynamic property, so the scene counts as not yet chosen
        // rather than as night.
        qApp->setProperty(town::DAY_PROPERTY, QVariant());
    }
    void TearDown() override { fs::remove_all(root_); }

    // Returns the file's raw bytes, so that the comparison covers the section header and line ends
    // too. A missing file gives an empty string.
    std::string appearance() const
    {
        std::ifstream in(kelvarn::paths::USER_DATA_DIR() / "appearance.ini");
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }

    fs::path root_;
};

TEST_F(ThemeTest, FirstStartIsNightAndOneToggleStoresDay)
{
    Window window;
    auto* theme = new town::Theme(&window);
    EXPECT_FALSE(qApp->property(town::DAY_PROPERTY).toBool());
    // toBool() is also false for a property that was never set; isValid() shows that the
    // constructor really stored night.
    EXPECT_TRUE(qApp->property(town::DAY_PROPERTY).isValid());
    theme->apply();
    // The text names the scene a click leads to, not the current one: at night it offers the
    // switch to day.
    EXPECT_EQ(window.button->toolTip(), QStringLiteral("낮으로 전환"));
    EXPECT_EQ(window.button->accessibleName(), QStringLiteral("낮으로 전환"));

    theme->toggle();
    EXPECT_TRUE(town::is_day());
    EXPECT_EQ(appearance(), "[General]\nscene=day\n");
    EXPECT_EQ(window.button->toolTip(), QStringLiteral("밤으로 전환"));
    EXPECT_EQ(window.button->accessibleName(), QStringLiteral("밤으로 전환"));
    // One refresh from apply() and one from toggle().
    EXPECT_EQ(window.refreshes, 2);
    EXPECT_EQ(QApplication::palette().color(QPalette::Window), QColor(QStringLiteral("#fff9ef")));
    EXPECT_EQ(QApplication::palette().color(QPalette::Disabled, QPalette::Text), QColor(QStringLiteral("#372f2a")));
    EXPECT_EQ(QApplication::palette().color(QPalette::Highlight), QColor(QStringLiteral("#ffe2ac")));
}

TEST_F(ThemeTest, StoredSceneIsReadExactly)
{
    struct Case
    {
        const char* file;
        bool day;
    };
    // The value is compared with its case: "Day" is not "day" and falls back to night.
    const Case cases[] = {
        {"[General]\nscene=day\n", true}, {"[General]\nscene=Day\n", false}, {"scene=night\n", false}};
    int n = 0;
    for (const Case& c : cases) {
        // a fresh folder each time: QSettings caches a file's contents per path
        kelvarn::paths::override_root(root_ / std::to_string(++n));
        fs::create_directories(kelvarn::paths::USER_DATA_DIR());
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before the Theme below reads it.
        std::ofstream(kelvarn::paths::USER_DATA_DIR() / "appearance.ini") << c.file;
        Window window;
        town::Theme theme(&window);
        EXPECT_EQ(town::is_day(), c.day) << c.file;
    }
}

TEST_F(ThemeTest, ApplyTonesEveryDescendantAndTogglingTwiceRestoresTheSheets)
{
    Window window;
    auto* layout = new QVBoxLayout(&window);
    auto* shown = new QLabel(QStringLiteral("보임"));
    auto* hidden = new QLabel(QStringLiteral("숨김"));
    auto* plain = new QLabel(QStringLiteral("없음"));
    auto* custom = new QLabel(QStringLiteral("직접"));
    // The layout already belongs to the window, so adding a label makes it the window's child and
    // puts it within reach of apply().
    for (QLabel* label : {shown, hidden, plain, custom})
        layout->addWidget(label);
    shown->setStyleSheet(SHEET);
    hidden->setStyleSheet(SHEET);
    hidden->hide();
    custom->setStyleSheet(SHEET);
    // This property keeps the controller away from the widget's sheet; the last check finds it as
    // written after all the switches.
    custom->setProperty("villageCustom", true);
    auto* theme = new town::Theme(&window);

    theme->apply();
    EXPECT_EQ(shown->styleSheet(), town::stylesheet(SHEET, false));
    EXPECT_EQ(hidden->styleSheet(), town::stylesheet(SHEET, false));
    const QString night = shown->styleSheet();
    theme->toggle();
    EXPECT_EQ(shown->styleSheet(), QStringLiteral("QLabel{background:#fff9ef;color:#372f2a;}"));
    EXPECT_EQ(hidden->styleSheet(), shown->styleSheet());
    // The first toggle gave day, so these three go night, day, night. Ending on exactly the first
    // night sheet shows that repeated switches do not build up changes.
    theme->toggle();
    theme->toggle();
    theme->toggle();
    EXPECT_EQ(shown->styleSheet(), night);
    EXPECT_TRUE(plain->styleSheet().isEmpty());
    EXPECT_EQ(custom->styleSheet(), SHEET);
}

TEST_F(ThemeTest, ShownWidgetsAreTonedAndANewOwnSheetBecomesTheSource)
{
    Window window;
    auto* theme = new town::Theme(&window);
    theme->toggle(); // day
    // a dialog outside the window's tree, written in the dark blue design
    QWidget dialog;
    dialog.setStyleSheet(SHEET);
    dialog.show();
    EXPECT_EQ(dialog.styleSheet(), town::stylesheet(SHEET, true));

    const QString other = QStringLiteral("QLabel{background:#102842;}");
    dialog.hide();
    // This text differs from the toned sheet the controller wrote, so the next show takes it as a
    // new source: #102842 becomes the day colour #fff0d9 instead of the old sheet coming back.
    dialog.setStyleSheet(other);
    dialog.show();
    EXPECT_EQ(dialog.styleSheet(), QStringLiteral("QLabel{background:#fff0d9;}"));
}

TEST_F(ThemeTest, AWidgetShownAgainAfterASwitchTakesTheNewScene)
{
    // a dialog outside the window's tree: the switch does not reach it, its next show does
    Window window;
    auto* theme = new town::Theme(&window);
    QWidget dialog;
    dialog.setStyleSheet(SHEET);
    dialog.show();
    // No scene is stored in the fresh data root, so the controller starts at night.
    const QString night = town::stylesheet(SHEET, false);
    EXPECT_EQ(dialog.styleSheet(), night);
    dialog.hide();
    theme->toggle(); // day
    dialog.show();
    EXPECT_EQ(dialog.styleSheet(), town::stylesheet(SHEET, true));
    dialog.hide();
    dialog.show(); // shown again in the same scene: unchanged
    EXPECT_EQ(dialog.styleSheet(), town::stylesheet(SHEET, true));
    dialog.hide();
    theme->toggle(); // night
    dialog.show();
    EXPECT_EQ(dialog.styleSheet(), night);
}

TEST_F(ThemeTest, APageSheetTonedAsItIsSetIsShownTonedAndFollowsSwitches)
{
    QWidget before_any_scene;
    // No Theme exists yet and the day property is unset, so there is no scene to tone for and the
    // sheet is set as given.
    town::set_toned_sheet(&before_any_scene, SHEET);
    EXPECT_EQ(before_any_scene.styleSheet(), SHEET); // toned by the controller when it comes

    Window window;
    auto* theme = new town::Theme(&window);
    theme->toggle(); // day
    window.show();
    // a tool page built into the shown window, its sheet set before its children
    auto* page = new QWidget;
    // The page has no parent yet, so the toning here comes from the call itself and not from a
    // walk through the window.
    town::set_toned_sheet(page, SHEET);
    auto* label = new QLabel(QStringLiteral("조건"), page);
    const QString day = QStringLiteral("QLabel{background:#fff9ef;color:#372f2a;}");
    EXPECT_EQ(page->styleSheet(), day);
    page->setParent(&window);
    page->show();
    EXPECT_EQ(page->styleSheet(), day);
    // Qt resolves the inherited sheet into the label's palette, so this checks the colour that is
    // painted and not just the sheet's text.
    EXPECT_EQ(label->palette().color(QPalette::WindowText), QColor(QStringLiteral("#372f2a")));
    theme->toggle(); // night: restyled like the rest of the window
    EXPECT_EQ(page->styleSheet(), town::stylesheet(SHEET, false));
    EXPECT_NE(label->palette().color(QPalette::WindowText), QColor(QStringLiteral("#372f2a")));
    theme->toggle(); // day again
    EXPECT_EQ(page->styleSheet(), day);
}

TEST_F(ThemeTest, AWindowTonedBeforeItsFirstShowShowsTheTonedSheet)
{
    // the main window sets its shell sheet and applies the scene before it is ever shown
    Window window;
    auto* child = new QPushButton(QStringLiteral("장비"), &window);
    child->setObjectName(QStringLiteral("toolTab"));
    auto* theme = new town::Theme(&window);
    // The id rule outranks the QWidget rule, so the button takes the tone of #6F89B0, the muted
    // colour: #6b5a50 by day and #b9cbe4 by night.
    window.setStyleSheet(QStringLiteral("QWidget{color:#EEF5FF;} #toolTab{color:#6F89B0;}"));
    theme->toggle(); // day
    window.show();
    EXPECT_EQ(child->palette().color(QPalette::ButtonText), QColor(QStringLiteral("#6b5a50")));
    theme->toggle();
    EXPECT_EQ(child->palette().color(QPalette::ButtonText), QColor(QStringLiteral("#b9cbe4")));
}

TEST_F(ThemeTest, FilterNeverSwallowsEvents)
{
    Window window;
    town::Theme theme(&window);
    QWidget widget;
    widget.setStyleSheet(SHEET);
    QEvent show(QEvent::Show);
    QEvent other(QEvent::MouseButtonPress);
    // Returning true from an event filter would stop the event from reaching its widget. The calls
    // are made directly, with one event the controller acts on, one it does not, and a receiver
    // that is no widget.
    EXPECT_FALSE(theme.eventFilter(&widget, &show));
    EXPECT_FALSE(theme.eventFilter(&widget, &other));
    EXPECT_FALSE(theme.eventFilter(qApp, &show));
}

TEST_F(ThemeTest, MarkedSurfacesTakeTheScenePaletteAtEverySwitch)
{
    Window window;
    auto* theme = new town::Theme(&window);
    auto* surface = new QWidget(&window);
    auto* unmarked = new QWidget(&window);
    // Marks the widget and gives it the dark palette at once, before any switch.
    kelvarn::shared::dark_surfaces::dark_surface(surface);
    EXPECT_EQ(surface->palette().color(QPalette::Window), QColor(QStringLiteral("#061225")));
    theme->toggle(); // day
    EXPECT_EQ(surface->palette().color(QPalette::Window), QColor(QStringLiteral("#fff9ef")));
    EXPECT_EQ(surface->palette().color(QPalette::Text), QColor(QStringLiteral("#372f2a")));
    theme->toggle(); // night: the theme's palette, not the surface table
    EXPECT_EQ(surface->palette().color(QPalette::Window), QColor(QStringLiteral("#0d1528")));
    EXPECT_EQ(surface->palette().color(QPalette::Text), QColor(QStringLiteral("#f5f8ff")));
    // Qt sets this attribute when a widget receives a palette of its own, so its absence shows
    // that the switches passed the unmarked sibling by.
    EXPECT_FALSE(unmarked->testAttribute(Qt::WA_SetPalette));
}

} // namespace
