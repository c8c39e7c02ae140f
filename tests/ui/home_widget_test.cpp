/*
 * Tests the home screen widget without the main window: it is built alone or placed in a bare
 * frameless window, where clicks are observed as action names carried by its actionRequested
 * signal. Synthetic mouse events at global positions exercise dragging and double clicks. Key
 * status and theme are checked by changing the environment, the saved settings or the
 * application's day property and then refreshing or showing the widget again. The widget tests run
 * inside an environment fixture with its own settings folder, while the version and font strings
 * are checked as plain function results.
 */
#include "kelvarn/ui/home_module/home_module.h"

#include <cstdlib>
#include <memory>
#include <vector>

#include <QApplication>
#include <QFontDatabase>
#include <QFrame>
#include <QHBoxLayout>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include "home_module_env.h"
#include "kelvarn/dev_config.h"
#include "kelvarn/ui/main/main.h"
#include "support/host.h"
#include "support/qt_events.h"

namespace {

namespace hm = kelvarn::ui::home_module;
using kelvarn::testing::send_mouse;

// A home screen in a frameless top-level window, as the main window holds it.
struct Shown
{
    Shown()
    {
        window.setWindowFlags(Qt::FramelessWindowHint | Qt::Window);
        auto* layout = new QVBoxLayout(&window);
        // Without margins the home widget's coordinates equal the window's, which the drag offsets
        // in the tests rely on.
        layout->setContentsMargins(0, 0, 0, 0);
        home = new hm::HomeWidget;
        layout->addWidget(home);
        window.resize(840, 410);
        window.move(100, 50);
        window.show();
        // Lets the show and the layout take effect, so that tests can read real geometry.
        QCoreApplication::processEvents();
        // Connected last, so actions starts empty and holds only what a test triggers.
        QObject::connect(home, &hm::HomeWidget::actionRequested, [this](const QString& a) { actions.push_back(a); });
    }
    // Adding home to the layout made it a child of this window, which therefore deletes it.
    QWidget window;
    hm::HomeWidget* home;
    std::vector<QString> actions;
};

class HomeWidgetTest : public ::testing::Test
{
protected:
    // Constructed before the test body and destroyed after it, so the widgets a test creates on
    // its stack live entirely within the prepared environment.
    kelvarn::testing::home_env::Fixture env;
};

QPushButton* footer_link(hm::HomeWidget& home, const QString& text)
{
    for (QPushButton* b : home.findChildren<QPushButton*>(QStringLiteral("extra")))
        if (b->text() == text)
            return b;
    return nullptr;
}

// Samples the middle of the 10 x 10 icon, which lies inside the dot.
QColor dot_colour(const QPushButton* chip)
{
    return chip->icon().pixmap(10, 10).toImage().pixelColor(5, 5);
}

TEST(VersionLine, EditionFromTheDisplayVersion)
{
    struct Case
    {
        const char* display;
        const char* edition;
    };
    // "PUBLIC" wins when both words occur, the match is case-sensitive, and a text with neither
    // word gives the development label, as the lower-case "public" case shows.
    const Case cases[] = {
        {"v2.0.11 PUBLIC · 마을", "공개판"},   {"v2.0.11 PUBLIC PERSONAL", "공개판"},
        {"v2.0.11 PERSONAL · 마을", "개인용"}, {"v2.0.11 · 마을", "개발판"},
        {"v2.0.11 public · 마을", "개발판"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(hm::edition_label(c.display), QString::fromUtf8(c.edition)) << c.display;
    // The number comes from the first argument; the display version contributes only its edition,
    // so its trailing part does not appear.
    EXPECT_EQ(hm::version_line("2.0.11", "v2.0.11 PUBLIC · 마을", QStringLiteral("글꼴 X")),
              QStringLiteral("v2.0.11 공개판     ·     글꼴 X"));
}

TEST(VersionLine, FontNoticeNamesTheFamilyAndCreditsOnlyThePublishersTypeface)
{
    EXPECT_EQ(hm::font_notice(QStringLiteral("Noto Sans CJK KR"), false), QStringLiteral("글꼴 Noto Sans CJK KR"));
    EXPECT_EQ(hm::font_notice(QStringLiteral("Maplestory"), true),
              QStringLiteral("글꼴 Maplestory · 서체 저작권 NEXON Korea"));
}

TEST_F(HomeWidgetTest, VersionLineNamesAnInstalledKoreanFamily)
{
    // Loaded before the widget is built, because the label is read straight after construction.
    kelvarn::ui::town::load_font();
    hm::HomeWidget home;
    const QString prefix = QStringLiteral("v2.0.11 공개판     ·     글꼴 ");
    const QString text = home.version->text();
    ASSERT_TRUE(text.startsWith(prefix)) << text.toStdString();
    // Everything after the prefix is taken as the family name. An unknown name has no writing
    // systems in QFontDatabase, so the check also fails for a family that is not installed.
    const QString family = text.mid(prefix.size());
    EXPECT_TRUE(QFontDatabase::writingSystems(family).contains(QFontDatabase::Korean)) << family.toStdString();
}

TEST_F(HomeWidgetTest, BuildsTheTreeInOrder)
{
    hm::HomeWidget home;
    EXPECT_EQ(home.objectName(), QStringLiteral("townHome"));
    EXPECT_EQ(home.accessibleName(), QStringLiteral("켈반 홈"));
    EXPECT_TRUE(home.property("villageCustom").toBool());
    EXPECT_TRUE(home.testAttribute(Qt::WA_StyledBackground));
    EXPECT_FALSE(home._drag_pos.has_value());
    EXPECT_TRUE(home.styleSheet().isEmpty()); // until the theme first applies
    EXPECT_EQ(home.api->objectName(), QStringLiteral("apiState"));
    EXPECT_EQ(home.dock->height(), 94);

    // The order of the results is part of the test: findChildren lists siblings in child order, so
    // index 0 must be the theme switch.
    const auto controls = home.hero->findChildren<hm::SceneControl*>();
    ASSERT_EQ(controls.size(), 4);
    const char* actions[] = {"theme", "minimize", "maximize", "close"};
    const char* labels[] = {"낮과 밤 전환", "최소화", "최대화 또는 복원", "닫기"};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(controls[i]->action, QString::fromLatin1(actions[i]));
        EXPECT_EQ(controls[i]->toolTip(), QString::fromUtf8(labels[i]));
    }
    EXPECT_EQ(home.switch_, controls[0]);

    // Cards with a rule between each pair, none at the ends.
    ASSERT_EQ(home.shortcuts.size(), 3u);
    QLayout* row = home.dock->layout();
    ASSERT_EQ(row->count(), 5);
    const char* keys[] = {"equipment", "union", "coordi"};
    const char* titles[] = {"장비 검색", "유니온 검색", "코디 검색"};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(home.shortcuts[std::size_t(i)].first, QString::fromLatin1(keys[i]));
        EXPECT_EQ(home.shortcuts[std::size_t(i)].second->title, QString::fromUtf8(titles[i]));
        // Cards take the even layout positions 0, 2 and 4, which leaves 1 and 3 for the rules.
        EXPECT_EQ(row->itemAt(2 * i)->widget(), home.shortcuts[std::size_t(i)].second);
    }
    for (int i : {1, 3}) {
        QWidget* rule = row->itemAt(i)->widget();
        EXPECT_EQ(rule->objectName(), QStringLiteral("rule"));
        EXPECT_EQ(rule->size(), QSize(1, 42));
    }

    const auto links = home.findChildren<QPushButton*>(QStringLiteral("extra"));
    ASSERT_EQ(links.size(), 3);
    EXPECT_EQ(links[0]->text(), QStringLiteral("설정"));
    EXPECT_EQ(links[1]->text(), QStringLiteral("이용 안내"));
    EXPECT_EQ(links[2]->text(), QStringLiteral("홈페이지"));
}

TEST_F(HomeWidgetTest, EveryClickIsANamedAction)
{
    Shown shown;
    hm::HomeWidget& home = *shown.home;
    struct Case
    {
        QAbstractButton* button;
        const char* action;
    };
    // The chip and the settings link deliberately map to one action name; the other entries each
    // have their own.
    const Case cases[] = {
        {home.shortcuts[0].second, "open_equipment"},
        {home.shortcuts[1].second, "open_union"},
        {home.shortcuts[2].second, "open_coordi"},
        {home.api, "settings"},
        {footer_link(home, QStringLiteral("설정")), "settings"},
        {footer_link(home, QStringLiteral("이용 안내")), "guide"},
        {footer_link(home, QStringLiteral("홈페이지")), "website"},
        {home.switch_, "theme"},
    };
    for (const Case& c : cases) {
        ASSERT_NE(c.button, nullptr) << c.action;
        // Emptied before each click, so a size of 1 proves that a single click emits exactly once.
        shown.actions.clear();
        c.button->click();
        ASSERT_EQ(shown.actions.size(), 1u) << c.action;
        EXPECT_EQ(shown.actions[0], QString::fromLatin1(c.action));
    }
    // Compares each signal with the control's own action field, which also covers minimize,
    // maximize and close, absent from the table above.
    for (hm::SceneControl* control : home.hero->findChildren<hm::SceneControl*>()) {
        shown.actions.clear();
        control->click();
        EXPECT_EQ(shown.actions, std::vector<QString>{control->action});
    }
}

TEST_F(HomeWidgetTest, WebsiteLinkHiddenWithoutAProductSite)
{
    Shown shown;
    QPushButton* site = footer_link(*shown.home, QStringLiteral("홈페이지"));
    ASSERT_NE(site, nullptr);
    // isVisible() is true only if the ancestors are visible too, so this needs the shown window.
    // The settings link is checked next to prove that the hiding is limited to this one link.
    EXPECT_EQ(site->isVisible(), !std::string_view(kelvarn::main::OFFICIAL_SITE).empty());
    EXPECT_TRUE(footer_link(*shown.home, QStringLiteral("설정"))->isVisible());
}

TEST_F(HomeWidgetTest, ChipFollowsTheEffectiveKey)
{
    struct Case
    {
        const char* env; // nullptr: unset
        const char* text;
        const char* dot;
    };
    // A key made only of spaces counts as no key. The registered case comes last, and the
    // fixture's destructor unsets the variable again.
    const Case cases[] = {
        {nullptr, "API 키 등록", "#f59735"},
        {"   ", "API 키 등록", "#f59735"},
        {"test-key", "API 키 등록됨", "#27bc8a"},
    };
    hm::HomeWidget home;
    for (const Case& c : cases) {
        if (c.env)
            kelvarn::testing::set_env("KELVARN_NEXON_API_KEY", c.env);
        else
            kelvarn::testing::unset_env("KELVARN_NEXON_API_KEY");
        // A change of environment variable sends no notification, so the chip has to be told to
        // read the key again.
        home.refresh_api_status();
        EXPECT_EQ(home.api->text(), QString::fromUtf8(c.text));
        EXPECT_EQ(home.api->toolTip(), QStringLiteral("API 키 설정 열기"));
        EXPECT_EQ(home.api->iconSize(), QSize(10, 10));
        EXPECT_EQ(dot_colour(home.api), QColor(QString::fromLatin1(c.dot))) << c.text;
        // A transparent corner shows that the icon is a dot and not a filled square.
        EXPECT_EQ(home.api->icon().pixmap(10, 10).toImage().pixelColor(0, 0).alpha(), 0);
    }
}

TEST_F(HomeWidgetTest, SavedKeyShowsAtTheNextShow)
{
    Shown shown;
    EXPECT_EQ(shown.home->api->text(), QStringLiteral("API 키 등록"));
    shown.window.hide();
    kelvarn::dev_config::save_public_settings("saved-key", "normal");
    // Still the old text: saving alone does not touch the chip, and the widget has not been shown
    // since.
    EXPECT_EQ(shown.home->api->text(), QStringLiteral("API 키 등록"));
    shown.window.show();
    // No event processing is needed in between, since show() delivers the show event to the widget
    // before it returns.
    EXPECT_EQ(shown.home->api->text(), QStringLiteral("API 키 등록됨"));
}

TEST_F(HomeWidgetTest, ThemeRestylesFromThePalette)
{
    hm::HomeWidget home;
    struct Case
    {
        bool day;
        const char* label;
        std::vector<const char*> rules;
    };
    const Case cases[] = {
        {true,
         "밤으로 전환",
         {"#townHome,#foot{background:#fff9ef;}", "#dock{background:#ffffff;}", "#foot{border-top:1px solid #e2d2b9;}",
          "#apiState{font-weight:600;color:#1c445b;background:rgba(255,255,255,155);}",
          "#extra:hover,#extra:focus{background:#fff0d9;color:#a8440b;}"}},
        {false,
         "낮으로 전환",
         {"#townHome,#foot{background:#0d1528;}", "#rule{background:#3c5270;}",
          "QLabel,QPushButton{color:#b9cbe4;background:transparent;border:0;font-size:12px;}",
          "#apiState{font-weight:600;color:#f3f7ff;background:rgba(10,21,52,132);}",
          "#apiState:hover,#apiState:focus{background:#17243d;color:#f5f8ff;}"}},
    };
    for (const Case& c : cases) {
        qApp->setProperty(kelvarn::ui::town::DAY_PROPERTY, c.day);
        // Setting the property alone is not relied on to restyle the widget; the refresh rebuilds
        // the sheet and the switch's label from the current mode. By day the label offers night,
        // and the reverse.
        home.refresh_theme();
        const QString sheet = home.styleSheet();
        EXPECT_EQ(home.switch_->toolTip(), QString::fromUtf8(c.label));
        EXPECT_EQ(home.switch_->accessibleName(), QString::fromUtf8(c.label));
        for (const char* rule : c.rules)
            EXPECT_TRUE(sheet.contains(QString::fromUtf8(rule))) << rule;
        // Searches for a literal "{base}", which would mean that a placeholder of the style
        // template was never filled in.
        EXPECT_FALSE(sheet.contains(QLatin1Char('{') + QStringLiteral("base}")));
        // A second refresh in the same mode must give an identical sheet, so rules may not pile up
        // with each call.
        home.refresh_theme();
        EXPECT_EQ(home.styleSheet(), sheet);
    }
}

TEST_F(HomeWidgetTest, DraggingTheSceneMovesTheWindow)
{
    Shown shown;
    hm::HomeWidget* home = shown.home;
    ASSERT_EQ(shown.window.frameGeometry().topLeft(), QPoint(100, 50));
    send_mouse(home, QEvent::MouseButtonPress, {300, 80}, Qt::LeftButton, Qt::LeftButton);
    ASSERT_TRUE(home->_drag_pos.has_value());
    // The stored value is the press position relative to the window's corner: (300, 80) minus
    // (100, 50) is (200, 30).
    EXPECT_EQ(*home->_drag_pos, QPoint(200, 30));
    send_mouse(home, QEvent::MouseMove, {500, 400}, Qt::NoButton, Qt::LeftButton);
    // The window's corner is the cursor minus the offset: (500, 400) minus (200, 30) gives (300,
    // 370).
    EXPECT_EQ(shown.window.frameGeometry().topLeft(), QPoint(300, 370));

    send_mouse(home, QEvent::MouseButtonRelease, {500, 400}, Qt::LeftButton, Qt::NoButton);
    EXPECT_FALSE(home->_drag_pos.has_value());
    // The event still claims that the left button is held, so only the cleared offset stops the
    // move; a kept offset would put the window at (400, 420).
    send_mouse(home, QEvent::MouseMove, {600, 450}, Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(shown.window.frameGeometry().topLeft(), QPoint(300, 370));
}

TEST_F(HomeWidgetTest, PressesThatStartNoDrag)
{
    Shown shown;
    hm::HomeWidget* home = shown.home;
    const QPoint on_scene = home->mapToGlobal(QPoint(200, 30));
    const QPoint on_dock = home->mapToGlobal(home->dock->geometry().center());
    const QPoint start = shown.window.pos();

    send_mouse(home, QEvent::MouseButtonPress, on_scene, Qt::RightButton, Qt::RightButton);
    EXPECT_FALSE(home->_drag_pos.has_value());
    // Sent to home itself, not to the dock, so the press has to be refused because of its
    // position.
    send_mouse(home, QEvent::MouseButtonPress, on_dock, Qt::LeftButton, Qt::LeftButton);
    EXPECT_FALSE(home->_drag_pos.has_value());
    send_mouse(home, QEvent::MouseMove, on_scene + QPoint(50, 50), Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(shown.window.pos(), start);
}

TEST_F(HomeWidgetTest, MaximizedWindowStaysPut)
{
    Shown shown;
    shown.window.showMaximized();
    // Lets the change of window state settle before the geometry is recorded for comparison.
    QCoreApplication::processEvents();
    ASSERT_TRUE(shown.window.isMaximized());
    const QRect before = shown.window.frameGeometry();
    hm::HomeWidget* home = shown.home;
    const QPoint press = home->mapToGlobal(QPoint(200, 30));
    send_mouse(home, QEvent::MouseButtonPress, press, Qt::LeftButton, Qt::LeftButton);
    // The press does store an offset here, so it is the move that must be ignored while the window
    // is maximized.
    EXPECT_TRUE(home->_drag_pos.has_value());
    send_mouse(home, QEvent::MouseMove, press + QPoint(80, 60), Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(shown.window.frameGeometry(), before);
    EXPECT_TRUE(shown.window.isMaximized());
    send_mouse(home, QEvent::MouseButtonRelease, press, Qt::LeftButton, Qt::NoButton);
    EXPECT_FALSE(home->_drag_pos.has_value());
}

TEST_F(HomeWidgetTest, LeftDoubleClickOnTheSceneAsksForMaximize)
{
    Shown shown;
    hm::HomeWidget* home = shown.home;
    const QPoint scene = home->mapToGlobal(QPoint(200, 30));
    const QPoint dock = home->mapToGlobal(home->dock->geometry().topLeft() + QPoint(2, 2));
    // Five pixels above the bottom edge, which lies in the footer.
    const QPoint foot = home->mapToGlobal(QPoint(400, home->height() - 5));

    send_mouse(home, QEvent::MouseButtonDblClick, scene, Qt::RightButton, Qt::RightButton);
    send_mouse(home, QEvent::MouseButtonDblClick, dock, Qt::LeftButton, Qt::LeftButton);
    send_mouse(home, QEvent::MouseButtonDblClick, foot, Qt::LeftButton, Qt::LeftButton);
    // Checked before the valid double click, so that a wrong button, the dock and the footer are
    // each shown to emit nothing.
    EXPECT_TRUE(shown.actions.empty());

    // The double click stores no offset: a move before the last release leaves the window alone.
    const QPoint start = shown.window.pos();
    send_mouse(home, QEvent::MouseButtonDblClick, scene, Qt::LeftButton, Qt::LeftButton);
    EXPECT_EQ(shown.actions, std::vector<QString>{QStringLiteral("maximize")});
    EXPECT_FALSE(home->_drag_pos.has_value());
    send_mouse(home, QEvent::MouseMove, scene + QPoint(40, 40), Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(shown.window.pos(), start);
}

} // namespace
