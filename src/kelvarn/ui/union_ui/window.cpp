// The union window's shell: the widget tree, the page stack, the footer, the sheet and closing.

#include <stdexcept>

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "kelvarn/shared/bounded_label.h"
#include "kelvarn/ui/layout_theme.h"
#include "kelvarn/ui/town/town.h"
#include "kelvarn/ui/union_ui/union_ui.h"
#include "kelvarn/ui/status_dot.h"

namespace kelvarn::ui::union_ui {

namespace lt = kelvarn::ui::layout_theme;

// The order here is also the page order in the stack, since _build adds one page per key as it
// walks this list. The list is built on the first call and lives until the program ends, so the
// returned reference stays valid.
const std::vector<QString>& MainWindow::PAGE_KEYS()
{
    static const std::vector<QString> keys{QStringLiteral("home"), QStringLiteral("history"), QStringLiteral("logs"),
                                           QStringLiteral("settings"), QStringLiteral("help")};
    return keys;
}

MainWindow::MainWindow(QWidget* page_parent) : QMainWindow(page_parent)
{
    // QMainWindow always makes itself a window; a page is made a plain child while it is still empty.
    setWindowFlags(page_parent != nullptr ? Qt::Widget : Qt::FramelessWindowHint | Qt::Window);
    // An embedded page takes its size from its host; a 1366 x 780 minimum here would force that
    // size on the host as well.
    if (page_parent == nullptr) {
        resize(1536, 930);
        setMinimumSize(1366, 780);
    }
    // The sheet first: each part then takes it once as it is added, instead of a second styling pass
    // over the whole built finder.
    _style();
    _build();
    // This has to follow _build: it looks the key up in `pages` and walks the title bar's buttons,
    // and the status call below writes to a label that _build creates.
    show_page(QStringLiteral("home"));
    refresh_main_marker();
    status(QStringLiteral("검색을 시작할 수 있습니다."));
}

void MainWindow::_build()
{
    auto* root = new QWidget;
    root->setObjectName(QStringLiteral("root"));
    auto* root_layout = new QVBoxLayout(root);
    root_layout->setContentsMargins(0, 0, 0, 0);
    root_layout->setSpacing(0);
    setCentralWidget(root);

    titlebar = new TitleBar(*this);
    root_layout->addWidget(titlebar);

    auto* main_area = new QWidget;
    main_area->setObjectName(QStringLiteral("mainArea"));
    auto* main_layout = new QVBoxLayout(main_area);
    main_layout->setContentsMargins(lt::CONTENT_MARGINS);
    main_layout->setSpacing(lt::CONTENT_SPACING);
    // Only the main area stretches, and inside it only the stack does, so extra window height goes
    // to the pages while the title bar and footer keep their own.
    root_layout->addWidget(main_area, 1);

    stack = new QStackedWidget;
    main_layout->addWidget(stack, 1);

    // page_widget returns the first match, so entries left from an earlier build would hide the
    // new pages. All five pages are registered while still empty, so any key can be looked up
    // whichever builder is running.
    pages.clear();
    for (const QString& key : PAGE_KEYS()) {
        auto* page = new QWidget;
        pages.emplace_back(key, page);
        stack->addWidget(page);
    }
    _build_home();
    _build_history();
    _build_logs();
    _build_settings();
    _build_help();

    footer = new QFrame;
    footer->setObjectName(QStringLiteral("footer"));
    auto* footer_layout = new QHBoxLayout(footer);
    footer_layout->setContentsMargins(8, 0, 8, 0);
    status_dot = new QLabel(QStringLiteral("●"));
    status_dot->setObjectName(QStringLiteral("statusDot"));
    // An ending can carry several reasons: it wraps in the footer rather than losing its end.
    status_label = new shared::bounded_label::BoundedLabel(QString(), shared::bounded_label::Fit::Wrap);
    status_label->setObjectName(QStringLiteral("statusLabel"));
    footer_meta = new QLabel(QStringLiteral("데이터 출처: NEXON Open API"));
    footer_meta->setObjectName(QStringLiteral("footerMeta"));
    footer_layout->addWidget(status_dot);
    footer_layout->addWidget(status_label, 1);
    footer_layout->addWidget(footer_meta);
    main_layout->addWidget(footer);

    api_wait = new shared::api_wait::Countdown(this);
    // While a wait runs the status counts it down; after it the last status comes back.
    connect(api_wait, &shared::api_wait::Countdown::changed, this, [this](const QString& text) {
        status_dot::set_running(status_label, text.isEmpty() ? _run_status : text, api_wait->running());
    });
}

// The subtitle and the spacer have equal stretch and share the spare width, which keeps
// `right_widget` at the right edge. A null `right_widget` leaves just the two labels.
QWidget* MainWindow::_page_header(const QString& title, const QString& subtitle, QWidget* right_widget)
{
    auto* box = new QFrame;
    box->setObjectName(QStringLiteral("pageHeader"));
    auto* layout = new QHBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    auto* title_label = new QLabel(title);
    title_label->setObjectName(QStringLiteral("pageTitle"));
    auto* sub_label = new QLabel(subtitle);
    sub_label->setObjectName(QStringLiteral("pageSub"));
    sub_label->setWordWrap(true);
    layout->addWidget(title_label);
    layout->addWidget(sub_label, 1);
    layout->addStretch(1);
    if (right_widget != nullptr)
        layout->addWidget(right_widget);
    return box;
}

QWidget* MainWindow::_page_header(const QString& title, const QString& subtitle)
{
    return _page_header(title, subtitle, nullptr);
}

// RESULT_PANEL_QSS comes second, so where both sheets have an equally specific rule for the same
// property, its value wins.
void MainWindow::_style()
{
    town::set_toned_sheet(this, QString::fromUtf8(UNION_QSS) + QString::fromUtf8(lt::RESULT_PANEL_QSS));
}

void MainWindow::toggle_maximize()
{
    if (isMaximized())
        showNormal();
    else
        showMaximized();
}

QWidget* MainWindow::page_widget(const QString& key) const
{
    for (const auto& [k, page] : pages)
        if (k == key)
            return page;
    return nullptr;
}

// An unknown key throws before anything is changed, so the shown page and the checked buttons stay
// as they were.
void MainWindow::show_page(const QString& key)
{
    QWidget* page = page_widget(key);
    if (page == nullptr)
        throw std::out_of_range("union page key: " + key.toStdString());
    stack->setCurrentWidget(page);
    for (const auto& [k, button] : titlebar->nav)
        button->setChecked(k == key);
}

QString MainWindow::api_key() const
{
    return QString::fromStdString(_personal_api_key());
}

void MainWindow::log(const QString& msg)
{
    log_box->appendPlainText(msg);
}

// The message is always kept in `_run_status`, even when a countdown covers it. If "A" arrives
// during a wait, the label goes on showing the countdown, and the empty text that ends the wait
// makes the handler in _build show "A". `api_wait` is null until the end of _build, hence the null
// tests.
void MainWindow::status(const QString& msg)
{
    _run_status = msg;
    status_dot::set_running(status_label, api_wait != nullptr && api_wait->shown() ? api_wait->text() : msg,
                            api_wait != nullptr && api_wait->running());
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    SearchThread* worker = search_thread.data();
    if (worker != nullptr && worker->isRunning()) {
        // stop() only sets an event and returns, so the wait is what gives the run time to end. It
        // blocks the GUI thread for at most 1.5 s.
        worker->stop();
        worker->wait(1500);
        if (worker->isRunning()) {
            // Destroying a running QThread aborts the process: the application object keeps it until
            // it ends.
            if (QCoreApplication* app = QCoreApplication::instance()) {
                worker->setParent(app);
                QObject::connect(worker, &QThread::finished, worker, &QObject::deleteLater);
                // The run may end after the isRunning test but before the connect; `finished` has
                // then already been emitted and the connection would never fire. If both paths
                // call deleteLater, the object is still deleted only once.
                if (worker->isFinished())
                    worker->deleteLater();
            }
        }
    }
    QMainWindow::closeEvent(event);
}

} // namespace kelvarn::ui::union_ui
