#pragma once
// The window shell of the tool views: the title bar with its brand link, the program's notice box and
// the shell style sheet. GUI thread only.

#include <QString>

#include "kelvarn/ui/common_shell/home_link.h"
#include "kelvarn/ui/common_shell/integrated_title_bar.h"

class QWidget;

namespace kelvarn::ui::town {
class Theme;
}

namespace kelvarn::ui::common_shell {

// The main window's style sheet (its central widget is "shellRoot").
extern const char* const SHELL_QSS;

// What the title bar calls on its main window besides Qt's own window operations.
class ShellWindow
{
public:
    virtual ~ShellWindow() = default;
    virtual void switch_app(const QString& key) = 0; // "home", "equipment", "union", "coordi"
    virtual void show_current_page(int idx) = 0;
    virtual void toggle_maximize() = 0;
    virtual town::Theme* theme() = 0;
};

// The program's message box: modal, at least 420 px wide, the level's hint word above the selectable,
// word-wrapped message and one default button. Returns once it is closed.
void show_notice(QWidget* parent, const QString& title, const QString& message,
                 const QString& level = QStringLiteral("info"), const QString& button_text = QStringLiteral("확인"));

} // namespace kelvarn::ui::common_shell
