// The standalone equipment page's shell: construction order, footer, page switching, the embedded
// finder, the response cache clean-up and what the shared form and session code ask of the page.
#include <exception>
#include <string>
#include <thread>

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "kelvarn/base/errors.h"
#include "kelvarn/base/pool.h"
#include "kelvarn/core/equipment_engine/equipment_catalog.h"
#include "kelvarn/core/equipment_engine/file_cache.h"
#include "kelvarn/paths.h"
#include "kelvarn/shared/bounded_label.h"
#include "kelvarn/shared/result_batches.h"
#include "kelvarn/ui/character_finder_module/character_finder_module.h"
#include "kelvarn/ui/equipment_detail/equipment_detail.h"
#include "kelvarn/ui/equipment_module/equipment_module.h"
#include "kelvarn/ui/town/town.h"
#include "kelvarn/ui/status_dot.h"

namespace kelvarn::ui::equipment_module {

// A key's position is also its page's index in the stack, because the constructor adds the pages
// in this order: "search" is 0 and "results" is 2. page() compares against the same strings, so a
// renamed key must also change wherever it is written out, as in show_page and search_page.
const std::array<QString, 6> EquipmentModule::NAV_KEYS = {QStringLiteral("search"),   QStringLiteral("detail"),
                                                          QStringLiteral("results"),  QStringLiteral("logs"),
                                                          QStringLiteral("settings"), QStringLiteral("help")};
// Paired with NAV_KEYS by position, so index 3 joins "logs" to 진행 로그. Reordering one array means
// reordering the other.
const std::array<QString, 6> EquipmentModule::NAV_LABELS = {QStringLiteral("검색 조건"), QStringLiteral("상세 검색"),
                                                            QStringLiteral("검색 결과"), QStringLiteral("진행 로그"),
                                                            QStringLiteral("설정"),      QStringLiteral("?  도움말")};

// Empty unless set from outside. When set, _open_character calls it in place of building the
// dialog itself.
std::function<void(QWidget*, const Json&)> EquipmentModule::open_character_dialog;
// Called on the clean-up thread with that thread's name, after the purge has returned or thrown.
// It is not on the GUI thread, so code put here must not touch widgets directly.
std::function<void(const std::string&)> EquipmentModule::cache_cleanup_finished;

// The order of construction matters: the pages exist before the builders run, and the stored
// search is restored last, once the form, the footer and the status label are in place.
EquipmentModule::EquipmentModule(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("eqRoot"));
    town::set_toned_sheet(this, QString::fromUtf8(EQUIP_QSS));
    // Set early because both the dialog property below and the later clean-up, which works in its
    // api_cache subfolder, read it.
    runtime_dir = paths::RUNTIME_DIR();
    // The detail dialogs this page opens read their runtime folder from here.
    setProperty(equipment_detail::EquipmentDetailDialog::APP_DIR_PROPERTY,
                QString::fromStdString(runtime_dir.string()));
    // Missing or damaged catalog files add no names; the page builds all the same.
    catalog = std::make_unique<core::equipment_engine::EquipmentCatalog>(
        paths::DATA_DIR() / "equipment_catalog.json", paths::USER_DATA_DIR() / "equipment_catalog_user.json");
    // Made before the form, which may already set a status.
    api_wait = new shared::api_wait::Countdown(this);
    // While a wait runs the status counts it down; after it the worker's last status comes back.
    connect(api_wait, &shared::api_wait::Countdown::changed, this, [this](const QString& text) {
        // Qt does not support exceptions that leave a slot, so the handlers connected here catch
        // their own.
        try {
            status_dot::set_running(status_label, _save_warning.running(text.isEmpty() ? _last_run_status : text),
                                    api_wait->running());
        } catch (...) {
        }
    });

    // Runs once per page, 1.5 seconds after this point and only from the event loop, so building
    // the page never waits for file work.
    _cache_cleanup_timer = new QTimer(this);
    _cache_cleanup_timer->setSingleShot(true);
    connect(_cache_cleanup_timer, &QTimer::timeout, this, [this] { _start_cache_cleanup(); });
    _cache_cleanup_timer->start(1500);

    auto* root = new QHBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    auto* main_area = new QWidget;
    main_area->setObjectName(QStringLiteral("eqMainArea"));
    root->addWidget(main_area, 1);
    auto* main_layout = new QVBoxLayout(main_area);
    main_layout->setContentsMargins(16, 8, 16, 0);
    main_layout->setSpacing(8);
    stack = new QStackedWidget;
    main_layout->addWidget(stack, 1);

    // The list and the stack grow together, which keeps their indexes equal. The stack becomes the
    // Qt parent of each page and deletes it.
    for (const QString& key : NAV_KEYS) {
        auto* widget = new QWidget;
        widget->setObjectName(QStringLiteral("eqPage"));
        pages.emplace_back(key, widget);
        stack->addWidget(widget);
    }

    _build_search();
    _build_results();
    _build_logs();
    _build_settings();
    _build_help();

    footer = new QFrame;
    footer->setObjectName(QStringLiteral("eqFooter"));
    auto* foot = new QHBoxLayout(footer);
    foot->setContentsMargins(8, 0, 8, 0);
    foot->addWidget(L(QStringLiteral("●"), QStringLiteral("statusDot")));
    status_label = new shared::bounded_label::BoundedLabel(QStringLiteral("검색을 시작할 수 있습니다."),
                                                           shared::bounded_label::Fit::Elide);
    status_label->setObjectName(QStringLiteral("statusLabel"));
    foot->addWidget(status_label);
    foot->addStretch(1);
    auto* lookup = new QPushButton(QStringLiteral("닉네임으로 장비 조회"));
    lookup->setObjectName(QStringLiteral("ghostButton"));
    connect(lookup, &QPushButton::clicked, this, [this] {
        try {
            _lookup_character(this);
        } catch (const std::exception& error) {
            qWarning("nickname lookup failed: %s", error.what());
        }
    });
    foot->addWidget(lookup);
    footer_meta = L(QStringLiteral("데이터 출처: NEXON Open API"), QStringLiteral("footerMeta"));
    foot->addWidget(footer_meta);
    main_layout->addWidget(footer);

    // Repeats every second for as long as the page lives, whether or not a search is running.
    elapsed_timer = new QTimer(this);
    connect(elapsed_timer, &QTimer::timeout, this, [this] {
        try {
            _refresh_elapsed();
        } catch (...) {
        }
    });
    elapsed_timer->start(1000);

    // Selecting "search" does not build the embedded finder; only "detail" does.
    show_page(QStringLiteral("search"));
    // A stored search that cannot come back costs one log line, never the page.
    try {
        shared::search_session::restore_last_search(*this, shared::search_session::EQUIPMENT_MODE);
    } catch (const std::exception& error) {
        log(shared::search_session::error_line(shared::search_session::RESTORE_FAILED_PREFIX, error.what(),
                                               shared::search_session::RESTORE_FAILED_CUT));
    } catch (...) {
        // Something thrown that is not a std::exception carries no text, so the line is logged
        // with an empty cause.
        log(shared::search_session::error_line(shared::search_session::RESTORE_FAILED_PREFIX, "",
                                               shared::search_session::RESTORE_FAILED_CUT));
    }
}

// Defaulted here, where EquipmentCatalog is a complete type, because the unique_ptr in catalog
// needs that to delete it.
EquipmentModule::~EquipmentModule() = default;

// Returns null for an unknown key. show_page turns that into an error, while the other callers
// here pass fixed keys from NAV_KEYS.
QWidget* EquipmentModule::page(const QString& key) const
{
    for (const auto& [name, widget] : pages)
        if (name == key)
            return widget;
    return nullptr;
}

// An unknown key throws InputError before anything changes, so the current page stays visible.
void EquipmentModule::show_page(const QString& key)
{
    QWidget* widget = page(key);
    if (widget == nullptr)
        throw InputError("알 수 없는 화면입니다: " + key.toStdString());
    // The finder is put into its page before the switch, so the page never appears empty on its
    // first visit.
    if (key == QStringLiteral("detail"))
        _ensure_detail_finder();
    stack->setCurrentWidget(widget);
}

int EquipmentModule::page_index() const
{
    return stack->currentIndex();
}

// Builds the finder on the first request and returns the same one afterwards. The early return
// also protects the layout: a widget can hold only one, so a second pass could not install another
// on the host page.
character_finder_module::DetailedCharacterFinderModule* EquipmentModule::_ensure_detail_finder()
{
    if (detail_finder != nullptr)
        return detail_finder;
    QWidget* host = page(QStringLiteral("detail"));
    auto* layout = new QVBoxLayout(host);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The host page is the Qt parent, so the finder is deleted along with it and needs no delete
    // here.
    detail_finder = new character_finder_module::DetailedCharacterFinderModule(host, true);
    layout->addWidget(detail_finder);
    return detail_finder;
}

void EquipmentModule::_start_cache_cleanup()
{
    // Starting a thread can itself throw, for instance when the system has none left. The page
    // then carries on without a clean-up and logs a warning.
    try {
        // The thread holds nothing of the page: only the folder path. The purge touches files and the
        // cache objects that live as long as the process, so nobody needs to wait for it.
        std::thread([cache_dir = runtime_dir / "api_cache"] {
            // Kept outside both try blocks so the hook still receives the name after a failed
            // purge. Each block catches everything, since an exception leaving a thread function
            // would end the process.
            const std::string name = CACHE_CLEANUP_THREAD;
            try {
                pool::set_current_thread_name(name);
                (void)core::equipment_engine::purge_expired_api_cache(cache_dir,
                                                                      core::equipment_engine::CACHE_MAX_AGE_DAYS);
            } catch (...) {
                // Silent by design: an old entry left behind is purged next time.
            }
            // A block of its own, so the hook is called even when the purge threw.
            try {
                if (cache_cleanup_finished)
                    cache_cleanup_finished(name);
            } catch (...) {
            }
        }).detach();
    } catch (const std::exception& error) {
        qWarning("cache clean-up not started: %s", error.what());
    }
}

// Messages that arrive before the log box exists are dropped without an error.
void EquipmentModule::log(const QString& msg)
{
    if (log_box != nullptr)
        log_box->appendPlainText(msg);
}

// Does not change _last_run_status, so a message set here can be replaced by the worker's last
// status when an API wait ends.
void EquipmentModule::status(const QString& msg)
{
    status_dot::set(status_label, msg);
}

// ---------------------------------------------------------------- form and session owner

QWidget* EquipmentModule::search_page()
{
    return page(QStringLiteral("search"));
}

shared::calendar::PopupDatePicker* EquipmentModule::date()
{
    return date_picker;
}

QComboBox* EquipmentModule::job()
{
    return job_box;
}

bool EquipmentModule::search_running()
{
    // The worker is released when it finishes, so a worker still held is one that runs.
    return search_thread != nullptr;
}

std::filesystem::path EquipmentModule::saved_search_path()
{
    return paths::USER_DATA_DIR() / saved_searches::EQUIPMENT_FILE;
}

QString EquipmentModule::date_text()
{
    return date_picker->text();
}

void EquipmentModule::set_date_text(const QString& text)
{
    date_picker->setText(text);
}

// The flag is handed on unread. saved_searches does the work and receives the page itself as the
// owner of the form, as apply_form does in the other direction.
Json EquipmentModule::capture_form(bool raw_date)
{
    return saved_searches::capture_form(*this, raw_date);
}

void EquipmentModule::apply_form(const Json& state)
{
    saved_searches::apply_form(*this, state);
}

void EquipmentModule::set_last_search_cfg(const Json& cfg)
{
    last_search_cfg = cfg;
}

// Text and tool tip change in one call, so a tool tip from earlier conditions cannot remain beside
// new text. An empty tool tip removes the old one.
void EquipmentModule::set_applied_conditions(const QString& text, const QString& tool_tip)
{
    applied_conditions->setText(text);
    applied_conditions->setToolTip(tool_tip);
}

} // namespace kelvarn::ui::equipment_module
