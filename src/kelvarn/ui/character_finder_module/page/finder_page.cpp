// The finder page's shell: construction order, sheet, footer, page switching, the log and status
// outputs, and the log, settings and help pages.
#include "kelvarn/ui/character_finder_module/character_finder_module.h"

#include <exception>

#include <QCoreApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "kelvarn/core/equipment_engine/equipment_catalog.h"
#include "kelvarn/core/hexa_catalog/hexa_catalog.h"
#include "kelvarn/core/soul_catalog.h"
#include "kelvarn/paths.h"
#include "kelvarn/shared/bounded_label.h"
#include "kelvarn/ui/character_finder_module/search/detailed_thread.h"
#include "kelvarn/ui/character_finder_module/search/hexa_loader.h"
#include "kelvarn/ui/character_finder_module/page/last_search.h"
#include "kelvarn/ui/equipment_detail/equipment_detail.h"
#include "kelvarn/ui/equipment_module/equipment_module.h"
#include "kelvarn/ui/layout_theme.h"
#include "kelvarn/ui/town/town.h"
#include "kelvarn/ui/status_dot.h"

namespace kelvarn::ui::character_finder_module {

namespace em = equipment_module;

// The constructor adds the pages to the stack in this order, so a position here is also the stack
// index. show_page relies on position 1 being the results page.
const std::array<QString, 5> NAV_KEYS = {QStringLiteral("search"), QStringLiteral("results"), QStringLiteral("logs"),
                                         QStringLiteral("settings"), QStringLiteral("help")};
// Matched to NAV_KEYS by position; both arrays have to change together.
const std::array<QString, 5> NAV_LABELS = {QStringLiteral("검색 조건"), QStringLiteral("검색 결과"),
                                           QStringLiteral("진행 로그"), QStringLiteral("설정"),
                                           QStringLiteral("?  도움말")};

// Styles widgets by object name, including the names the HEXA picker sets. It is appended after
// EQUIP_QSS, so its rules win where both are equally specific.
const char* const FINDER_QSS = R"(
#hexaGroupsHost{background:#081A30;}
#hexaSkillIcon{background:#10253E;border:1px solid #355673;border-radius:6px;color:#7892B3;}
#hexaReservedIcon{background:#091A2D;border:1px dashed #294764;border-radius:6px;color:#58718E;font-size:20px;}
#hexaReservedName{color:#5D7898;}
#hexaLevel:disabled{background:#08182B;color:#58718E;border-color:#213D5B;}
#detailSubPanel{background:#07172A;border:1px solid #173B60;border-radius:8px;}
#detailGroupTitle{color:#75D3FF;font-size:14px;font-weight:900;}
#detailGroupHint{color:#7892B3;font-size:11px;}
#detailNavHint{color:#7892B3;font-size:11px;}
#detailCollapse{background:#081A30;border:1px solid #20496F;border-radius:8px;}
#detailCollapseHeader{background:#0B213B;border-radius:7px;}
#detailCollapseButton{background:transparent;border:none;color:#78D7FF;font-size:14px;font-weight:900;text-align:left;padding:7px 4px;}
#detailCollapseButton:hover{color:#FFFFFF;}
#detailCollapseHint{color:#7D96B8;font-size:11px;}
)";

// The order matters: catalogs and countdowns come before the form that uses them, empty pages
// before the builders that look them up, and the stored search last, when there is a finished page
// to restore into.
DetailedCharacterFinderModule::DetailedCharacterFinderModule(QWidget* parent, bool embedded_mode)
    : QWidget(parent), embedded(embedded_mode)
{
    setObjectName(QStringLiteral("eqRoot"));
    town::set_toned_sheet(this, QString::fromUtf8(em::EQUIP_QSS) + QString::fromUtf8(FINDER_QSS) +
                                    QString::fromUtf8(layout_theme::RESULT_PANEL_QSS));
    // Also handed to each HEXA loader, so it has to be set before the form can ask for a list.
    app_dir = paths::RUNTIME_DIR();
    // The detail dialogs this page opens read their runtime folder from here.
    setProperty(equipment_detail::EquipmentDetailDialog::APP_DIR_PROPERTY, QString::fromStdString(app_dir.string()));
    // The catalog constructors skip missing or damaged files themselves.
    catalog = std::make_unique<core::equipment_engine::EquipmentCatalog>(
        paths::DATA_DIR() / "equipment_catalog.json", paths::USER_DATA_DIR() / "equipment_catalog_user.json");
    // Built on the catalog above, which therefore has to exist first.
    catalog_saver = std::make_unique<core::equipment_engine::LearnedNamesSaver>(*catalog);
    catalog_save_timer = new QTimer(this);
    // Starting a running single-shot timer restarts its interval, so a burst of starts ends in one
    // save request.
    catalog_save_timer->setSingleShot(true);
    catalog_save_timer->setInterval(CATALOG_SAVE_MS);
    connect(catalog_save_timer, &QTimer::timeout, this, [this] {
        // A failed request is dropped here, because an exception must not leave a slot.
        try {
            catalog_saver->request();
        } catch (...) {
        }
    });
    // The window's shutdown may end the process without destroying its pages (a hung worker).
    if (QCoreApplication* app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, [this] {
            try {
                catalog->save_learned();
            } catch (...) {
                // The names learned since the last save are lost; the file keeps the older list.
            }
        });
    soul_catalog = std::make_unique<core::soul_catalog::SoulCatalog>(paths::DATA_DIR() / "soul_catalog.json",
                                                                     paths::USER_DATA_DIR() / "soul_catalog_user.json");
    soul_catalog_timer = new QTimer(this);
    // Single-shot for the same reason as the save timer: starts in quick succession lead to one
    // refresh of the suggestions.
    soul_catalog_timer->setSingleShot(true);
    soul_catalog_timer->setInterval(300);
    connect(soul_catalog_timer, &QTimer::timeout, this, [this] {
        try {
            _refresh_soul_suggestions();
        } catch (const std::exception& error) {
            log(QStringLiteral("소울 추천 목록 갱신 실패: ") + QString::fromUtf8(error.what()));
        } catch (...) {
        }
    });
    hexa_core_catalog =
        std::make_unique<core::hexa_catalog::HexaCoreCatalog>(paths::USER_DATA_DIR() / "hexa_core_catalog.json");
    // Made before the form: building it may already set a status or ask for a HEXA list.
    hexa_wait = new shared::api_wait::Countdown(this);
    // Shows the loading text followed by the wait, and the loading text alone once the wait is
    // over. The loaded and failed handlers empty that text before clearing the countdown, so this
    // cannot overwrite their final status. The null check covers the time before the form exists.
    connect(hexa_wait, &shared::api_wait::Countdown::changed, this, [this](const QString& text) {
        if (hexa_status != nullptr && !_hexa_loading_text.isEmpty())
            hexa_status->setText(text.isEmpty() ? _hexa_loading_text
                                                : _hexa_loading_text + QStringLiteral(" · ") + text);
    });
    // Kept apart from hexa_wait, so a wait during a search and one during a HEXA load each have
    // their own display.
    api_wait = new shared::api_wait::Countdown(this);
    connect(api_wait, &shared::api_wait::Countdown::changed, this, [this](const QString& text) {
        try {
            _show_api_wait(text);
        } catch (...) {
        }
    });

    auto* root = new QHBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    auto* main_area = new QWidget;
    main_area->setObjectName(QStringLiteral("eqMainArea"));
    root->addWidget(main_area, 1);
    auto* main_layout = new QVBoxLayout(main_area);
    main_layout->setContentsMargins(layout_theme::CONTENT_MARGINS);
    main_layout->setSpacing(layout_theme::CONTENT_SPACING);

    stack = new QStackedWidget;
    main_layout->addWidget(stack, 1);
    // The pages start out empty and are registered at once, because the builders below find theirs
    // through page().
    for (const QString& key : NAV_KEYS) {
        auto* widget = new QWidget;
        widget->setObjectName(QStringLiteral("eqPage"));
        pages.emplace_back(key, widget);
        stack->addWidget(widget);
    }

    _build_search();
    // The results page waits for its first need (ensure_results): the form is what opens.
    _build_logs();
    _build_settings();
    _build_help();

    footer = new QFrame;
    footer->setObjectName(QStringLiteral("eqFooter"));
    auto* foot = new QHBoxLayout(footer);
    foot->setContentsMargins(8, 0, 8, 0);
    foot->setSpacing(8);
    foot->addWidget(em::L(QStringLiteral("●"), QStringLiteral("statusDot")));
    status_label =
        new shared::bounded_label::BoundedLabel(QString::fromUtf8(READY_STATUS), shared::bounded_label::Fit::Elide);
    status_label->setObjectName(QStringLiteral("statusLabel"));
    foot->addWidget(status_label);
    foot->addStretch(1);
    foot->addWidget(em::L(QStringLiteral("데이터 출처: NEXON Open API"), QStringLiteral("footerMeta")));
    main_layout->addWidget(footer);

    elapsed_timer = new QTimer(this);
    // Only prepared here; the constructor does not start it.
    elapsed_timer->setInterval(1000);
    connect(elapsed_timer, &QTimer::timeout, this, [this] {
        try {
            _refresh_elapsed();
        } catch (...) {
        }
    });

    // The search page is the one page whose display needs no ensure_results, so opening the finder
    // does not build the results.
    show_page(QStringLiteral("search"));
    // A stored search that cannot come back costs one log line, never the page.
    try {
        // Runs after _build_logs, so a failure line has a log box to go to.
        restore_last_search(*this);
    } catch (const std::exception& e) {
        log(restore_failure_line(QString::fromUtf8(e.what())));
    } catch (...) {
        log(restore_failure_line(QString()));
    }
}

// The loader is a child of this page. Releasing it first keeps the destruction of the children
// from waiting for a running load.
DetailedCharacterFinderModule::~DetailedCharacterFinderModule()
{
    _release_hexa_loader();
}

// Looks a page up by its key and returns null for an unknown one, which show_page relies on.
QWidget* DetailedCharacterFinderModule::page(const QString& key) const
{
    for (const auto& [name, widget] : pages)
        if (name == key)
            return widget;
    return nullptr;
}

// An unknown key leaves the current page in place.
void DetailedCharacterFinderModule::show_page(const QString& key)
{
    QWidget* widget = page(key);
    if (widget == nullptr)
        return;
    // The results page is completed before the switch, so it does not appear empty the first time.
    if (key == NAV_KEYS[1])
        ensure_results();
    stack->setCurrentWidget(widget);
}

// Follows the order of NAV_KEYS: 0 is the search page and 4 the help page.
int DetailedCharacterFinderModule::page_index() const
{
    return stack->currentIndex();
}

QWidget* DetailedCharacterFinderModule::page_widget(const QString& key) const
{
    return page(key);
}

QWidget* DetailedCharacterFinderModule::settings_page()
{
    return page(QStringLiteral("settings"));
}

QWidget* DetailedCharacterFinderModule::search_page()
{
    return page(QStringLiteral("search"));
}

// Appends at once when no search is running and queues the line while one is. Before _build_logs
// has made the box, a message is dropped.
void DetailedCharacterFinderModule::log(const QString& msg)
{
    if (log_box == nullptr)
        return;
    if (search_started_at) {
        // A search logs a line per result; laying out each line alone costs far more than the lines
        // appended together, which is what the page has no time for while results pour in.
        _log_lines.push_back(msg);
        if (_log_lines.size() > 3000)
            _log_lines.removeFirst(); // the log keeps no more anyway
        // The first queued line starts the timer and later ones join the same flush.
        if (!_log_timer->isActive())
            _log_timer->start();
        return;
    }
    // Lines still queued from a search that has just ended go in first, which keeps the log in
    // order.
    _flush_log();
    log_box->appendPlainText(msg);
}

// Called by the timer and directly by log(). With an empty queue it does nothing, so no blank line
// is added.
void DetailedCharacterFinderModule::_flush_log()
{
    if (log_box == nullptr || _log_lines.isEmpty())
        return;
    // A direct call may come before the timer fires; stopping it saves a needless second run.
    _log_timer->stop();
    // Each line becomes a block of its own, as if appended one by one.
    const QString text = _log_lines.join(QLatin1Char('\n'));
    // Emptied before the box is touched, so a line cannot be written twice.
    _log_lines.clear();
    log_box->appendPlainText(text);
}

void DetailedCharacterFinderModule::status(const QString& msg)
{
    status_dot::set(status_label, msg);
}

// Builds the log page along with the box and timer that log() and _flush_log work on.
void DetailedCharacterFinderModule::_build_logs()
{
    QWidget* logs = page(QStringLiteral("logs"));
    auto* layout = new QVBoxLayout(logs);
    layout->setContentsMargins(6, 4, 6, 10);
    layout->setSpacing(8);

    auto* bar = new QWidget;
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    auto* back = new QPushButton(QStringLiteral("‹  조건으로"));
    auto* to_results = new QPushButton(QStringLiteral("검색 결과"));
    auto* clear = new QPushButton(QStringLiteral("로그 비우기"));
    for (QPushButton* button : {back, to_results, clear}) {
        button->setObjectName(QStringLiteral("ghostButton"));
        row->addWidget(button);
    }
    connect(back, &QPushButton::clicked, this, [this] { show_page(QStringLiteral("search")); });
    connect(to_results, &QPushButton::clicked, this, [this] { show_page(QStringLiteral("results")); });
    layout->addWidget(
        _page_header(QStringLiteral("진행 로그"), QStringLiteral("후보 수집과 조건별 검사 진행 상태입니다."), bar));

    live = new em::MetricBox(QStringLiteral("현재 상태"), QStringLiteral("대기"), QString());
    layout->addWidget(live);
    progress = new QProgressBar;
    // A thousand steps move the bar more smoothly than a hundred: a value of 250 fills a quarter.
    progress->setRange(0, 1000);
    progress->setValue(0);
    progress->setTextVisible(false);
    layout->addWidget(progress);
    _log_timer = new QTimer(this);
    _log_timer->setSingleShot(true);
    // A zero interval fires once the event loop has dealt with what is waiting, so lines logged
    // within one handler are appended together.
    _log_timer->setInterval(0);
    connect(_log_timer, &QTimer::timeout, this, &DetailedCharacterFinderModule::_flush_log);
    log_box = new QPlainTextEdit;
    log_box->setReadOnly(true);
    // The box discards its oldest lines beyond this count. log() caps its queue at the same
    // number, and the two should stay equal.
    log_box->setMaximumBlockCount(3000);
    log_box->setObjectName(QStringLiteral("logBox"));
    layout->addWidget(log_box, 1);
    // The queue is emptied as well; otherwise lines still waiting would appear in the box just
    // after it was cleared.
    connect(clear, &QPushButton::clicked, this, [this] {
        _log_lines.clear();
        log_box->clear();
    });
}

// Keeps the panel's startup member for later use by the page. The stretch takes up the spare
// height below the settings.
void DetailedCharacterFinderModule::_build_settings()
{
    auto [layout, panel] = search_settings::build_search_settings(*this);
    startup = panel->startup;
    layout->addStretch(1);
}

void DetailedCharacterFinderModule::_build_help()
{
    help_view::build_help(*this, QStringLiteral("equipment"));
}

} // namespace kelvarn::ui::character_finder_module
