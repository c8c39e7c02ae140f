#pragma once

#include <array>
#include <map>
#include <optional>

#include <QFrame>
#include <QPoint>
#include <QString>
#include <QStringList>

#include "kelvarn/ui/home_module/scene_control.h"

class QButtonGroup;
class QHBoxLayout;
class QPushButton;

namespace kelvarn::ui::common_shell {

class HomeLink;
class ShellWindow;

// The title bar of the tool views ("integratedTitlebar", 58 px high): brand link, tool tabs, five page
// buttons and the window controls; drags and maximises its window and compacts itself when narrow.
// `window` must implement ShellWindow; its `theme()` must exist before the bar is built.
class IntegratedTitleBar : public QFrame
{
    Q_OBJECT
public:
    explicit IntegratedTitleBar(QWidget* window);

    // Brand tooltip "켈반 홈 · <version>", window title "<title> · 켈반", page buttons from `nav_labels`
    // (leading "?" and spaces removed, up to five; the rest hidden), page `active_idx` checked.
    void set_module(const QString& title, const QString& version, const QString& sub, const QString& icon_path,
                    const QStringList& nav_labels, int active_idx = 0);

    QWidget* main_window; // the window it operates on (QWidget::window() keeps its Qt meaning)
    std::optional<QPoint> drag_pos;
    std::map<QString, QPushButton*> app_buttons; // "home", "equipment", "union", "coordi"
    QButtonGroup* app_group;
    std::array<QPushButton*, 5> nav;
    QButtonGroup* nav_group;
    home_module::SceneControl* theme_button;
    HomeLink* home_link;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    void _fit_brand();

    QHBoxLayout* layout_;
    ShellWindow* shell_;
    bool system_move_tried_ = false;
};

} // namespace kelvarn::ui::common_shell
