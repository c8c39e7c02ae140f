#pragma once
// The program's one top-level window: frameless, the title bar above a page stack holding the home
// page and, from first use, the three tool pages; two remembered view sizes; edge resizing; a shutdown
// that waits for every running worker. GUI thread only.

#include <functional>
#include <map>
#include <optional>

#include <QMainWindow>
#include <QRect>
#include <QSize>
#include <QString>

#include "kelvarn/shared/work_area.h"
#include "kelvarn/ui/common_shell/common_shell.h"
#include "kelvarn/ui/main/home_page.h"
#include "kelvarn/ui/town/town.h"

class QStackedWidget;
class QThread;
class QVBoxLayout;

namespace kelvarn::main {

class EdgeResizer;

// View sizes and shutdown timing.
inline constexpr QSize HOME_SIZE{840, 410};
inline constexpr QSize SEARCH_SIZE{1060, 670};
inline constexpr QSize HOME_MINIMUM{696, 346};
inline constexpr QSize SEARCH_MINIMUM{960, 580};
using shared::work_area::WORK_AREA_ROOM;
inline constexpr int CLOSE_RETRY_MS = 150;
inline constexpr double CACHE_FLUSH_SECONDS = 1.5;
// Past this many seconds of retries the shutdown stops waiting, so a hung worker never leaves a
// hidden window-less process behind.
inline constexpr double SHUTDOWN_GIVE_UP_SECONDS = 10.0;

// Open: shown; Closing: hidden, retrying the close while workers run; Closed: the close was accepted.
enum class ShutdownState
{
    Open,
    Closing,
    Closed,
};

// The window's size rule, shared with the dialogs.
using shared::work_area::fit_view;
using shared::work_area::ViewGeometry;

class IntegratedMainWindow : public QMainWindow, public ui::common_shell::ShellWindow, public ui::town::ThemeHost
{
    Q_OBJECT
public:
    IntegratedMainWindow();
    ~IntegratedMainWindow() override;

    // "home" or a tool key; anything else is ignored.
    void switch_app(const QString& key) override;
    // A navigation index 0 to 4 of the current tool; nothing in the home view or outside the range.
    void show_current_page(int idx) override;
    void toggle_maximize() override;
    ui::town::Theme* theme() override { return theme_; }
    QAbstractButton* theme_button() override;
    void refresh_home_theme() override;

    void _home_action(const QString& action);
    // The tool page of a tool key, created and added to the stack on the first call; null otherwise.
    QWidget* _ensure_module(const QString& key);
    // The page of the current tool; null in the home view.
    QWidget* _module() const;
    void _equipment_page_changed(int idx);
    void _coordi_page_changed(int idx);
    // `view` is "home" or "search".
    void _size_for_view(const QString& view, bool initial = false);
    QRect _work_area() const;

    // The worker threads the shutdown waits for: every QThread below the application object and below
    // this window, each once.
    QList<QThread*> worker_threads() const;
    bool any_worker_running() const;
    ShutdownState shutdown_state() const { return shutdown_state_; }

    QString current_app;
    std::map<QString, QSize> _view_sizes;
    // Where the window stood before toggle_maximize maximized it.
    QRect _normal_geometry;
    QString _initial_screen;
    ui::common_shell::IntegratedTitleBar* titlebar = nullptr;
    QVBoxLayout* _root_layout = nullptr;
    QStackedWidget* app_stack = nullptr;
    HomePage* home = nullptr;
    QWidget* equipment = nullptr;
    QWidget* union_ = nullptr; // the union finder page ("union" is a C++ keyword)
    QWidget* coordi = nullptr;

    // The shutdown's cache flush (seconds -> all written); tests replace it.
    std::function<bool(double)> flush_api_cache;

protected:
    bool nativeEvent(const QByteArray& eventType, void* message, qintptr* result) override;
    void closeEvent(QCloseEvent* e) override;
    void showEvent(QShowEvent* e) override;

private:
    QWidget*& module_field(const QString& key);
    int page_index_of(const QString& key, QWidget* page) const;
    void select_nav(int idx);
    void open_tool(const QString& key, const QString& first_page);

    ui::town::Theme* theme_ = nullptr;
    EdgeResizer* resizer_ = nullptr;
    std::optional<double> closing_since_; // monotonic time of the first deferred close
    ShutdownState shutdown_state_ = ShutdownState::Open;
};

} // namespace kelvarn::main
