// Construction, view switching, page navigation, home actions and view sizes of the main window.
#include "kelvarn/ui/main/integrated_main_window.h"

#include <algorithm>

#include <QApplication>
#include <QDesktopServices>
#include <QPushButton>
#include <QScreen>
#include <QStackedWidget>
#include <QUrl>
#include <QVBoxLayout>

#include "kelvarn/core/equipment_engine/file_cache.h"
#include "kelvarn/shared/startup.h"
#include "kelvarn/shared/wheel_guard.h"
#include "kelvarn/ui/focus_rules.h"
#include "kelvarn/ui/form_keys.h"
#include "kelvarn/ui/main/edge_resize.h"
#include "kelvarn/ui/main/main.h"
#include "kelvarn/ui/main/tool_table.h"

namespace kelvarn::main {
namespace {

// Both strings serve two purposes: as view keys they pick an entry of _view_sizes, where SEARCH
// stands for every tool, and as page keys they are what _home_action passes to open_tool as a
// tool's first page. Union starts on its HOME page, which has nothing to do with the home view.
const QString HOME = QStringLiteral("home");
const QString SEARCH = QStringLiteral("search");

// Tab from the page tabs goes into the page; the scene and window buttons come last. A tool's widgets
// made or moved after it opened (a page built on first show, a form reflowed into new columns) join
// the window's tab chain after those buttons, so every page switch puts them back at its end.
void corner_last(ui::common_shell::IntegratedTitleBar* titlebar)
{
    // Direct children only: a SceneControl nested deeper in the title bar keeps its place in the
    // tab chain.
    QList<QWidget*> corner;
    for (QWidget* control : titlebar->findChildren<ui::home_module::SceneControl*>(Qt::FindDirectChildrenOnly))
        corner.append(control);
    ui::focus_rules::move_to_chain_end(corner);
}

} // namespace

IntegratedMainWindow::IntegratedMainWindow() : QMainWindow(nullptr)
{
    shared::wheel_guard::install_input_wheel_guard(QCoreApplication::instance());
    flush_api_cache = [](double timeout) { return core::equipment_engine::flush_api_cache_writes(timeout); };
    setWindowFlags(Qt::FramelessWindowHint | Qt::Window);
    // Filled before the first _size_for_view, which looks its size up here.
    _view_sizes = {{HOME, HOME_SIZE}, {SEARCH, SEARCH_SIZE}};
    _size_for_view(HOME, true);
    // Set ahead of the switch_app(HOME) that ends the constructor, so that call sees no change of
    // view: it neither stores the current size nor sizes the window a second time.
    current_app = HOME;

    auto* root = new QWidget;
    root->setObjectName(QStringLiteral("shellRoot"));
    setCentralWidget(root);
    _root_layout = new QVBoxLayout(root);
    _root_layout->setContentsMargins(0, 0, 0, 0);
    _root_layout->setSpacing(0);

    theme_ = new ui::town::Theme(this);
    titlebar = new ui::common_shell::IntegratedTitleBar(this);
    _root_layout->addWidget(titlebar);

    app_stack = new QStackedWidget;
    // Ignored keeps the pages' size hints out of the layout, so a wide tool cannot force the
    // window larger; the lower limit is the one _size_for_view sets for the view.
    app_stack->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    _root_layout->addWidget(app_stack, 1);

    home = create_home_page();
    connect(home, &HomePage::actionRequested, this, [this](const QString& action) {
        try {
            _home_action(action);
        } catch (...) {
            // A slot: a failed action leaves the window as it is.
        }
    });
    app_stack->addWidget(home);
    // Null means not built yet; _ensure_module creates each tool on its first visit.
    union_ = equipment = coordi = nullptr;

    setStyleSheet(QString::fromUtf8(ui::common_shell::SHELL_QSS));
    theme_->apply();

    // Only the three tool keys are accepted from the store; anything else falls back to home. The
    // choice is just remembered here, and the constructor itself still shows home.
    const QString stored = shared::startup::STARTUP_STORE().get_startup_view();
    const bool tool =
        stored == QLatin1String("equipment") || stored == QLatin1String("coordi") || stored == QLatin1String("union");
    _initial_screen = tool ? stored : HOME;
    resizer_ = new EdgeResizer(this);
    switch_app(HOME);
}

IntegratedMainWindow::~IntegratedMainWindow() = default;

QAbstractButton* IntegratedMainWindow::theme_button()
{
    return titlebar ? titlebar->theme_button : nullptr;
}

void IntegratedMainWindow::refresh_home_theme()
{
    if (home)
        home->refresh_theme();
}

// Home and the tools are two views with a size each, so only crossing between them resizes the
// window. Going from home to equipment stores the size under HOME and applies the SEARCH one;
// going on to coordi leaves the geometry alone. An unknown key returns before anything has
// changed.
void IntegratedMainWindow::switch_app(const QString& key)
{
    const bool to_home = key == HOME;
    if (!to_home && meta_of(key) == nullptr)
        return;
    const bool from_home = current_app == HOME;
    const bool changing_view = from_home != to_home;
    // A maximized or full-screen size is not stored, as it would replace the size the view should
    // return to.
    if (changing_view && !isMaximized() && !isFullScreen())
        _view_sizes[from_home ? HOME : SEARCH] = size();
    if (to_home) {
        current_app = HOME;
        setWindowTitle(QStringLiteral("켈반"));
        app_stack->setCurrentWidget(home);
        titlebar->hide();
        if (changing_view) {
            // Settles the layout without the hidden title bar first, so its space no longer counts
            // when the home size is applied.
            _root_layout->activate();
            _size_for_view(HOME);
        }
        return;
    }
    if (changing_view)
        _size_for_view(SEARCH);
    QWidget* mod = _ensure_module(key);
    if (mod == nullptr)
        return;
    current_app = key;
    titlebar->show();
    app_stack->setCurrentWidget(mod);
    // Not null here: home has returned above, and other keys passed the same lookup at the top.
    const ToolMeta& meta = *meta_of(key);
    // The tab index is asked of the tool itself, so a tool the user comes back to shows the tab of
    // the page it was left on.
    titlebar->set_module(meta.title, meta.version, meta.sub, icon_path(meta), meta.nav, page_index_of(key, mod));
    titlebar->app_buttons.at(key)->setChecked(true);
    corner_last(titlebar);
    // A tool opens with the keyboard in its form, not on the title bar's buttons; one the user comes
    // back to keeps the field they left.
    ui::form_keys::focus_on_open(mod);
}

// The hook is optional; a tool without one is taken to be on its first tab.
int IntegratedMainWindow::page_index_of(const QString& key, QWidget* page) const
{
    const ToolPage* entry = tool_page(key);
    return entry && entry->page_index ? entry->page_index(page) : 0;
}

// Only marks the tab; changing the page is left to the caller. An index outside the current tabs
// is ignored, such as 3 or -1 with three tabs.
void IntegratedMainWindow::select_nav(int idx)
{
    if (idx >= 0 && idx < int(titlebar->nav.size()))
        titlebar->nav[std::size_t(idx)]->setChecked(true);
}

// Turns a tab index into the tool's page key: index 1 shows keys[1] and then checks nav[1], so
// both lists must keep the same order.
void IntegratedMainWindow::show_current_page(int idx)
{
    if (current_app == HOME)
        return;
    const ToolMeta* meta = meta_of(current_app);
    if (meta == nullptr || idx < 0 || idx >= meta->keys.size())
        return;
    QWidget* mod = _module();
    const ToolPage* entry = tool_page(current_app);
    if (mod == nullptr || entry == nullptr)
        return;
    entry->show_page(mod, meta->keys[idx]);
    select_nav(idx);
    corner_last(titlebar);
}

void IntegratedMainWindow::toggle_maximize()
{
    const QString view = current_app == HOME ? HOME : SEARCH;
    if (isMaximized()) {
        showNormal();
        // Back where it stood: the frameless window's own restore may still report the maximized
        // geometry here, and centring on that moves the window.
        const QRect normal = _normal_geometry.isValid() ? _normal_geometry : geometry();
        // The view may have changed while maximized. Maximized on home and restored in a tool, the
        // window takes the tool's minimum and stored size, with home's earlier geometry as the
        // reference for its position.
        const ViewGeometry fit =
            fit_view(view == HOME ? HOME_MINIMUM : SEARCH_MINIMUM, _view_sizes[view], _work_area(), normal, false);
        setMinimumSize(fit.minimum);
        setGeometry(fit.rect);
    } else {
        // Both are read before showMaximized, after which they could describe the maximized
        // window.
        _view_sizes[view] = size();
        _normal_geometry = geometry();
        showMaximized();
    }
}

// Returns a reference so that _ensure_module can fill the field in place. Any key but equipment
// and union yields coordi, so callers must pass a tool key.
QWidget*& IntegratedMainWindow::module_field(const QString& key)
{
    if (key == QLatin1String("equipment"))
        return equipment;
    if (key == QLatin1String("union"))
        return union_;
    return coordi;
}

// Creates the tool once and keeps it in the stack, so its state survives switching away. The
// page-change callbacks are connected in the same branch, hence once per tool.
QWidget* IntegratedMainWindow::_ensure_module(const QString& key)
{
    const ToolPage* entry = tool_page(key);
    if (entry == nullptr)
        return nullptr;
    QWidget*& field = module_field(key);
    if (field == nullptr) {
        field = entry->create(app_stack);
        app_stack->addWidget(field);
        if (entry->follow_pages && key == QLatin1String("equipment"))
            entry->follow_pages(field, this, [this](int idx) { _equipment_page_changed(idx); });
        else if (entry->follow_pages && key == QLatin1String("coordi"))
            entry->follow_pages(field, this, [this](int idx) { _coordi_page_changed(idx); });
    }
    return field;
}

// Unlike module_field, gives null on home, and also for a tool that has not been built.
QWidget* IntegratedMainWindow::_module() const
{
    if (current_app == QLatin1String("equipment"))
        return equipment;
    if (current_app == QLatin1String("union"))
        return union_;
    if (current_app == QLatin1String("coordi"))
        return coordi;
    return nullptr;
}

// The title bar holds one tool's tabs at a time, so a page change in a tool that is not in front
// must not check a tab there.
void IntegratedMainWindow::_equipment_page_changed(int idx)
{
    if (current_app == QLatin1String("equipment") && equipment != nullptr)
        select_nav(idx);
}

void IntegratedMainWindow::_coordi_page_changed(int idx)
{
    if (current_app == QLatin1String("coordi"))
        select_nav(idx);
}

// Where switch_app leaves a tool on its last page, this always goes to first_page, which must be
// the page behind tab 0.
void IntegratedMainWindow::open_tool(const QString& key, const QString& first_page)
{
    switch_app(key);
    QWidget* page = module_field(key);
    if (const ToolPage* entry = tool_page(key); entry != nullptr && page != nullptr)
        entry->show_page(page, first_page);
    select_nav(0);
    ui::form_keys::focus_first_field(page);
}

void IntegratedMainWindow::_home_action(const QString& action)
{
    if (action == QLatin1String("open_coordi"))
        open_tool(QStringLiteral("coordi"), SEARCH);
    else if (action == QLatin1String("open_equipment"))
        open_tool(QStringLiteral("equipment"), SEARCH);
    else if (action == QLatin1String("open_union"))
        open_tool(QStringLiteral("union"), HOME);
    else if (action == QLatin1String("theme"))
        theme_->toggle();
    else if (action == QLatin1String("settings")) {
        ui::home_module::CommonSettingsDialog dialog(this);
        dialog.exec();
        // Runs however the dialog was closed, since exec's result is not looked at.
        home->refresh_api_status();
    } else if (action == QLatin1String("guide")) {
        ui::home_module::CommonGuideDialog dialog(this);
        dialog.exec();
    } else if (action == QLatin1String("website")) {
        const QString site = QString::fromUtf8(OFFICIAL_SITE);
        if (site.isEmpty())
            ui::common_shell::show_notice(this, QStringLiteral("홈페이지"),
                                          QStringLiteral("홈페이지 주소가 설정되어 있지 않습니다."));
        else
            QDesktopServices::openUrl(QUrl(site));
    } else if (action == QLatin1String("minimize"))
        showMinimized();
    else if (action == QLatin1String("maximize"))
        toggle_maximize();
    else if (action == QLatin1String("close"))
        close();
}

// The window's own screen, else the primary one, less the space of panels and taskbars; a null
// rectangle if there is no screen.
QRect IntegratedMainWindow::_work_area() const
{
    QScreen* s = screen();
    if (s == nullptr)
        s = QGuiApplication::primaryScreen();
    return s ? s->availableGeometry() : QRect();
}

void IntegratedMainWindow::_size_for_view(const QString& view, bool initial)
{
    const QRect available = _work_area();
    const ViewGeometry fit =
        fit_view(view == HOME ? HOME_MINIMUM : SEARCH_MINIMUM, _view_sizes[view], available, geometry(), initial);
    // The minimum goes first because setGeometry is held to it: the old view's larger minimum
    // would stop the window from shrinking. While maximized only the minimum changes, and
    // toggle_maximize applies the view's size on restore.
    setMinimumSize(fit.minimum);
    if (isMaximized() || isFullScreen())
        return;
    setGeometry(fit.rect);
}

} // namespace kelvarn::main
