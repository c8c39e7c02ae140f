#pragma once

#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include <QPoint>
#include <QString>
#include <QWidget>

class QFrame;
class QLabel;
class QPushButton;

namespace kelvarn::ui::home_module {

class SceneControl;
class SearchShortcut;
class Village;

// "공개판" when `display_version` holds "PUBLIC", else "개인용" when it holds "PERSONAL", else "개발판"
// (case-sensitive).
QString edition_label(std::string_view display_version);

// The footer's font notice: names the family really drawn; a display typeface loaded from the art
// folder (the publisher's) is also credited to its rights holder.
QString font_notice(const QString& real_family, bool publisher_typeface);
// font_notice for the family that text_font() resolves to now.
QString font_notice();

// "v<app> <edition>     ·     <notice>".
QString version_line(std::string_view app_version, std::string_view display_version, const QString& notice);

// The home screen: the village scene with the API key chip and the window controls over it, the dock
// of tool cards and the footer. Carries out nothing itself: every click leaves as `actionRequested`.
class HomeWidget : public QWidget
{
    Q_OBJECT
public:
    explicit HomeWidget(QWidget* parent = nullptr);

    // A pointing-hand push button named `name` whose clicks emit actionRequested(action).
    QPushButton* button(const QString& text, const QString& action, const QString& name);
    // Re-styles the screen for the current scene and repaints the painted parts.
    void refresh_theme();
    // The chip's text, tool tip and dot from the effective API key, read anew.
    void refresh_api_status();

    Village* hero;
    QPushButton* api;
    SceneControl* switch_; // the day and night control ("switch" is a C++ keyword)
    QFrame* dock;
    // Card key -> card, in the order "equipment", "union", "coordi".
    std::vector<std::pair<QString, SearchShortcut*>> shortcuts;
    QLabel* version;
    // Offset from the window's frame corner to the pointer while a drag is held.
    std::optional<QPoint> _drag_pos;

signals:
    void actionRequested(const QString& action);

protected:
    void showEvent(QShowEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
};

} // namespace kelvarn::ui::home_module
