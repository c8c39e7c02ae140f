// Where the keyboard focus goes: only controls take it (a click on a section header or a form's
// background leaves it where it was, and a form's scroll area is no Tab stop), a dialog gives it back
// to the control that opened it, and in the main window Tab from a page tab goes into the page, with
// the page's own buttons after its form and the scene and window buttons last.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <cstdlib>
#include <memory>
#include <optional>
#include <vector>

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QFrame>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include "home_module_env.h"
#include "kelvarn/base/clock.h"
#include "kelvarn/ui/character_finder_module/character_finder_module.h"
#include "kelvarn/ui/combat_audit/combat_audit.h"
#include "kelvarn/ui/dialog_theme/dialog_theme.h"
#include "kelvarn/ui/dialog_theme/tarn_dialog.h"
#include "kelvarn/ui/focus_rules.h"
#include "kelvarn/ui/form_keys.h"
#include "kelvarn/service_settings.h"
#include "kelvarn/ui/common_shell/common_shell.h"
#include "kelvarn/ui/common_shell/integrated_title_bar.h"
#include "kelvarn/ui/equipment_module/equipment_module.h"
#include "kelvarn/ui/home_module/settings_dialog.h"
#include "kelvarn/ui/home_module/usage_guide.h"
#include "kelvarn/ui/home_module/scene_control.h"
#include "kelvarn/ui/main/main.h"
#include "kelvarn/ui/town/town.h"
#include "kelvarn/ui/union_ui/union_ui.h"
#include "scene_looks_support.h"

// QEvent lets a class of this name mark an event as the system's; the Windows build has no QtTest.
class QSpontaneKeyEvent
{
public:
    static void setSpontaneous(QEvent* event) { event->setSpontaneous(); }
};

namespace {

namespace cfm = kelvarn::ui::character_finder_module;
namespace ct = kelvarn::testing::contrast;
namespace dt = kelvarn::ui::dialog_theme;
namespace scene = kelvarn::testing::scene;
namespace town = kelvarn::ui::town;
namespace uu = kelvarn::ui::union_ui;

void settle()
{
    for (int i = 0; i < 3; ++i)
        QApplication::processEvents();
}

// A click as the mouse gives it (a spontaneous press and release, so Qt moves the focus by the
// widgets' policies), in the middle of `w` unless `at` is given.
void click(QWidget* w, std::optional<QPoint> at = std::nullopt)
{
    const QPoint local = at.value_or(w->rect().center());
    const QPoint global = w->mapToGlobal(local);
    for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        QMouseEvent event(type, local, global, Qt::LeftButton,
                          type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
        QSpontaneKeyEvent::setSpontaneous(&event);
        QApplication::instance()->notify(w, &event);
    }
}

QWidget* tab()
{
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
    QApplication::sendEvent(QApplication::focusWidget(), &press);
    return QApplication::focusWidget();
}

void activate(QWidget* window)
{
    window->show();
    QApplication::setActiveWindow(window);
    settle();
}

class FocusRules : public ::testing::Test
{
protected:
    FocusRules() { kelvarn::ui::focus_rules::install_focus_rules(); }
    kelvarn::testing::home_env::Fixture env;
};

// A form in a scroll area: a header frame with a title, two fields, and a button outside it.
struct FormWindow
{
    FormWindow()
    {
        auto* layout = new QVBoxLayout(&window);
        area = new QScrollArea;
        area->setWidgetResizable(true);
        auto* host = new QWidget;
        auto* fields = new QVBoxLayout(host);
        header = new QFrame;
        (new QVBoxLayout(header))->addWidget(new QLabel(QStringLiteral("2 장비 기본 조건")));
        header->setMinimumHeight(40);
        name = new QLineEdit;
        level = new QLineEdit;
        fields->addWidget(header);
        fields->addWidget(name);
        fields->addWidget(level);
        area->setWidget(host);
        layout->addWidget(area);
        opener = new QToolButton; // takes the focus by Tab only, as the tool buttons do
        opener->setText(QStringLiteral("닉네임 검색"));
        layout->addWidget(opener);
        window.resize(400, 400);
    }
    QWidget window;
    QScrollArea* area;
    QFrame* header;
    QLineEdit* name;
    QLineEdit* level;
    QToolButton* opener;
};

TEST_F(FocusRules, AClickBesideTheControlsLeavesTheFocusAndTheFormIsNoStop)
{
    FormWindow form;
    activate(&form.window);
    form.level->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(form.level->hasFocus());

    click(form.header);
    EXPECT_EQ(QApplication::focusWidget(), form.level);
    click(form.area->widget(), form.area->widget()->rect().bottomLeft() - QPoint(-2, 2));
    EXPECT_EQ(QApplication::focusWidget(), form.level);
    EXPECT_EQ(form.area->focusPolicy(), Qt::NoFocus);

    form.name->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(tab(), form.level);
    EXPECT_EQ(tab(), form.opener);
    EXPECT_EQ(tab(), form.name);
}

// A page of text has nothing else for the keyboard to reach: its area stays a Tab stop to scroll by,
// and still takes no focus by a click.
TEST_F(FocusRules, AnAreaOfTextAloneStaysATabStop)
{
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* area = new QScrollArea;
    area->setWidget(new QLabel(QStringLiteral("도움말")));
    layout->addWidget(area);
    auto* close = new QPushButton(QStringLiteral("닫기"));
    layout->addWidget(close);
    activate(&window);

    EXPECT_EQ(area->focusPolicy(), Qt::TabFocus);
    close->setFocus(Qt::TabFocusReason);
    click(area->widget());
    EXPECT_EQ(QApplication::focusWidget(), close);
}

TEST_F(FocusRules, AClosedDialogGivesTheFocusBackToItsOpener)
{
    FormWindow form;
    QDialog dialog(&form.window);
    auto* inside = new QLineEdit(&dialog);
    (new QVBoxLayout(&dialog))->addWidget(inside);
    QObject::connect(form.opener, &QToolButton::clicked, &dialog, [&dialog] { dialog.show(); });
    activate(&form.window);
    form.name->setFocus(Qt::TabFocusReason);

    click(form.opener);
    ASSERT_TRUE(dialog.isVisible());
    settle();
    QApplication::setActiveWindow(&dialog);
    inside->setFocus(Qt::TabFocusReason);
    dialog.reject();
    settle(); // the window system's own activation changes first
    QApplication::setActiveWindow(&form.window);
    settle();

    EXPECT_EQ(QApplication::focusWidget(), form.opener);

    // Opened by Enter in a field, it gives the focus back to the field.
    form.level->setFocus(Qt::TabFocusReason);
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(form.level, &enter);
    dialog.show();
    settle();
    QApplication::setActiveWindow(&dialog);
    inside->setFocus(Qt::TabFocusReason);
    dialog.reject();
    settle(); // the window system's own activation changes first
    QApplication::setActiveWindow(&form.window);
    settle();
    EXPECT_EQ(QApplication::focusWidget(), form.level);
}

// A dialog opens on its first text field, else on its main button; never on a page of text or on the
// header's close button.
TEST_F(FocusRules, DialogsOpenOnTheirFieldOrMainButton)
{
    kelvarn::ui::home_module::CommonSettingsDialog settings;
    activate(&settings);
    EXPECT_EQ(QApplication::focusWidget(), settings.api_edit);
    EXPECT_EQ(settings.settings_scroll->focusPolicy(), Qt::NoFocus);
    settings.reject();

    kelvarn::ui::home_module::CommonGuideDialog guide;
    activate(&guide);
    auto* focused = qobject_cast<QPushButton*>(QApplication::focusWidget());
    ASSERT_NE(focused, nullptr);
    EXPECT_EQ(focused->text(), QStringLiteral("닫기"));
    EXPECT_EQ(focused->objectName(), QStringLiteral("primary"));
}

// The main window in the equipment tool: a page tab clicked, Tab goes into the form; after the form
// and its start button come the page's 수집 한도 and 조건 초기화, then the scene and window buttons.
TEST_F(FocusRules, TabFromAPageTabGoesIntoThePage)
{
    kelvarn::main::IntegratedMainWindow window;
    activate(&window);
    window._home_action(QStringLiteral("open_equipment"));
    settle();
    auto* finder = static_cast<cfm::DetailedCharacterFinderModule*>(window._module());
    ASSERT_NE(finder, nullptr);

    QPushButton* search_tab = window.titlebar->nav[0];
    click(search_tab);
    ASSERT_EQ(QApplication::focusWidget(), search_tab);
    // Past the other page tabs (a group the arrow keys move in), the first field.
    QWidget* next = tab();
    for (int i = 0; i < 5 && next != finder->date_picker->edit; ++i)
        next = tab();
    EXPECT_EQ(next, finder->date_picker->edit);

    std::vector<QWidget*> order;
    for (int i = 0; i < 400 && (order.empty() || order.back() != finder->date_picker->edit); ++i)
        order.push_back(tab());
    const auto at = [&order](const QWidget* w) { return std::find(order.begin(), order.end(), w) - order.begin(); };
    const QList<kelvarn::ui::home_module::SceneControl*> corner =
        window.titlebar->findChildren<kelvarn::ui::home_module::SceneControl*>();
    ASSERT_EQ(corner.size(), 4);
    QAbstractButton* reset = nullptr;
    for (QPushButton* b : finder->findChildren<QPushButton*>())
        if (b->text() == QStringLiteral("조건 초기화"))
            reset = b;
    ASSERT_NE(reset, nullptr);
    EXPECT_LT(at(finder->item_name), at(finder->search_btn));
    EXPECT_LT(at(finder->search_btn), at(reset));
    EXPECT_LT(at(reset), at(corner[0]));
    for (qsizetype i = 1; i < corner.size(); ++i)
        EXPECT_EQ(at(corner[i]), at(corner[i - 1]) + 1);
    EXPECT_LT(at(corner.back()), qsizetype(order.size()));
}

// Every tool alike: after a click on another page tab and back on 검색 조건, the first Tab lands in the
// page's form, not on the scene and window buttons.
TEST_F(FocusRules, FirstTabAfterAPageTabClickIsTheFormsInEveryTool)
{
    for (const char* key : {"equipment", "union", "coordi"}) {
        SCOPED_TRACE(key);
        kelvarn::main::IntegratedMainWindow window;
        activate(&window);
        window._home_action(QStringLiteral("open_") + QString::fromLatin1(key));
        settle();
        QWidget* tool = window._module();
        ASSERT_NE(tool, nullptr);
        click(window.titlebar->nav[1]);
        settle();
        ASSERT_EQ(QApplication::focusWidget(), window.titlebar->nav[1]);
        QWidget* into = tab(); // the second page, built on this first show in some tools
        EXPECT_TRUE(into != nullptr && tool->isAncestorOf(into)) << (into ? into->metaObject()->className() : "");
        QPushButton* search_tab = window.titlebar->nav[0];
        click(search_tab);
        settle();
        ASSERT_EQ(QApplication::focusWidget(), search_tab);
        QWidget* field = kelvarn::ui::form_keys::first_field(tool);
        ASSERT_NE(field, nullptr);
        EXPECT_EQ(tab(), field);
        if (auto* finder = qobject_cast<uu::MainWindow*>(tool)) {
            // The result table is the stop after 결과 내보내기 (CSV), not the logo.
            for (QPushButton* button : finder->findChildren<QPushButton*>())
                if (button->text().contains(QStringLiteral("결과 내보내기 (CSV)")))
                    button->setFocus(Qt::TabFocusReason);
            EXPECT_EQ(tab(), finder->home_table);
        }
    }
}

// A notice with its "×" focused: the ring marks "×" alone; the default button keeps a border of its own
// colour, not the focus colour, in either scene. Opened, it is the default button that has the focus.
TEST_F(FocusRules, OneOrangeFrameAtATime)
{
    for (const bool day : {false, true}) {
        SCOPED_TRACE(scene::name(day));
        QWidget host;
        scene::put(&host, day);
        dt::TarnDialog dialog(QStringLiteral("검색 오류"), &host);
        auto* label = new QLabel(QStringLiteral("요청이 너무 많습니다."));
        dialog.content->addWidget(label);
        QPushButton* close = dt::action_row(&dialog, QStringLiteral("닫기"), std::nullopt);
        activate(&dialog);
        EXPECT_EQ(QApplication::focusWidget(), close);
        scene::shoot(&dialog, QStringLiteral("notice_opened"), day);

        QPushButton* x = dialog.findChild<QPushButton*>(QStringLiteral("popupClose"));
        ASSERT_NE(x, nullptr);
        x->setFocus(Qt::TabFocusReason);
        QRect at;
        const QImage image = scene::window_image(close, &at);
        scene::shoot_image(image, QStringLiteral("notice_close_focused"), day);
        const QColor border = ct::ground(image, QRect(at.left(), at.top() + 8, 1, at.height() - 16));
        EXPECT_GE(ct::delta_e(border, town::colors().color("focus")), 20.0) << border.name().toStdString();
    }
}

} // namespace
