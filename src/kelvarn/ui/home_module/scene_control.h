#pragma once

#include <QPushButton>
#include <QString>

namespace kelvarn::ui::home_module {

// A window control that paints its own line glyph for the current scene: "theme" (moon by day, sun at
// night), "minimize", "maximize" (square, or restore sign while the window is maximised), "close".
// 34 x 30, object name "close" or "window"; emits the inherited clicked and calls nothing itself.
class SceneControl : public QPushButton
{
    Q_OBJECT
public:
    SceneControl(const QString& action, const QString& label);

    const QString action;

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace kelvarn::ui::home_module
