#pragma once
// The main window opened for a scene test: shown and active in `day`'s scene, with one of the home
// page's actions done (the tool it opens is the window's module); and the fixture of such tests.

#include <memory>

#include <QApplication>
#include <QString>

#include <gtest/gtest.h>

#include "home_module_env.h"
#include "kelvarn/ui/main/main.h"
#include "kelvarn/ui/town/town.h"
#include "scene_looks_support.h"

namespace kelvarn::testing::scene {

// Replaces `window` (the old one goes first) with a new main window, shown in `day`'s scene.
inline void open_main(std::unique_ptr<main::IntegratedMainWindow>& window, bool day, const QString& action)
{
    window = std::make_unique<main::IntegratedMainWindow>();
    qApp->setProperty(ui::town::DAY_PROPERTY, day);
    window->theme()->apply();
    window->show();
    QApplication::setActiveWindow(window.get());
    settle();
    window->_home_action(action);
    settle();
}

// A test of the main window in a scene: the home module's isolated surroundings and the window.
class MainWindowScene : public ::testing::Test
{
protected:
    void open(bool day, const QString& action) { open_main(window, day, action); }

    home_env::Fixture env;
    std::unique_ptr<main::IntegratedMainWindow> window;
};

} // namespace kelvarn::testing::scene
