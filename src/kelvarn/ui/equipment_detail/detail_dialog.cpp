// The detail dialog's frame: window, size rules, drag bar, header, tabs, worker tracking and the
// one-time shutdown.
#include <vector>

#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QResizeEvent>
#include <QScreen>
#include <QScrollArea>
#include <QTabWidget>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <QWindow>

#include "kelvarn/base/path_text.h"
#include "kelvarn/base/py.h"
#include "kelvarn/core/equipment_engine/options.h"
#include "kelvarn/paths.h"
#include "kelvarn/service_settings.h"
#include "kelvarn/shared/bounded_label.h"
#include "kelvarn/shared/dark_surfaces.h"
#include "kelvarn/shared/remote_image_label.h"
#include "kelvarn/ui/combat_audit/combat_audit.h"
#include "kelvarn/ui/dialog_theme/dialog_theme.h"
#include "kelvarn/ui/equipment_detail/equipment_detail.h"
#include "kelvarn/ui/equipment_module/equipment_module.h"

namespace kelvarn::ui::equipment_detail {

using core::equipment_engine::clean_text;

// Static, so its entries outlast a single dialog, which deletes itself on close.
equipment_profile::InsertionOrderedMap<std::string, HistorySessionEntry> EquipmentDetailDialog::_history_sessions;

// A replaceable hook. The address arrives percent-encoded, hence fromEncoded; strict mode yields
// an invalid URL for a malformed address instead of repairing it.
std::function<void(const QString&)> EquipmentDetailDialog::open_url = [](const QString& address) {
    QDesktopServices::openUrl(QUrl::fromEncoded(address.toUtf8(), QUrl::StrictMode));
};

// Leaves 40 pixels of the screen free, within 760 to 1080 by 580 to 800. A free area of 1366 x 728
// gives 1080 x 688; one of 700 x 500 gives 760 x 580, as the lower bound wins even over the
// screen.
QSize detail_dialog_size(const QSize& available)
{
    return {std::max(760, std::min(1080, available.width() - 40)),
            std::max(580, std::min(800, available.height() - 40))};
}

// An empty result means the service is off: the name falls back to a general one, the button is
// disabled and a click opens nothing.
std::string stats_site_base()
{
    std::string base = py::strip(service_settings::current().stats_site_url);
    if (base.empty() || !service_settings::is_allowed_url(base))
        return {};
    // stats_site_address adds a path that begins with a slash, so every trailing one goes; a base
    // ending in two loses both.
    while (!base.empty() && base.back() == '/')
        base.pop_back();
    return base;
}

// The configured name counts only along with a usable address; otherwise the general name stands
// in.
QString stats_site_name()
{
    const std::string name = py::strip(service_settings::current().stats_site_name);
    if (name.empty() || stats_site_base().empty())
        return QStringLiteral("외부 통계 사이트");
    return py::qs(name);
}

QString stats_site_address(const std::string& base, const std::string& nickname)
{
    // Encodes the UTF-8 bytes but leaves slashes as they are: "a b/c" becomes "a%20b/c". The
    // result is plain ASCII, so fromLatin1 loses nothing.
    const QByteArray name = QByteArray::fromStdString(nickname).toPercentEncoding("/");
    return py::qs(base) + QStringLiteral("/ko/info?name=") + QString::fromLatin1(name);
}

namespace {

// The opener's runtime folder: the nearest ancestor that names one.
std::filesystem::path opener_app_dir(QWidget* parent)
{
    // An ancestor whose property is missing or empty is passed over, so one further up can still
    // answer; with none, the program's runtime folder is used.
    for (QObject* object = parent; object != nullptr; object = object->parent()) {
        const QVariant value = object->property(EquipmentDetailDialog::APP_DIR_PROPERTY);
        if (value.isValid() && !value.toString().isEmpty())
            return path_text::from_qstring(value.toString());
    }
    return paths::RUNTIME_DIR();
}

// Gives an empty string for a row that is no map or lacks the key. The dialog then shows a general
// title and does not open the statistics site.
std::string row_nickname(const Json& row)
{
    if (!row.is_object())
        return {};
    const auto it = row.find("닉네임");
    return it == row.end() ? std::string() : clean_text(*it);
}

} // namespace

// ---------------------------------------------------------------- drag bar

DetailDragBar::DetailDragBar(EquipmentDetailDialog* owner, const QString& nickname) : QFrame(owner), dialog(owner)
{
    setObjectName(QStringLiteral("detailTopBar"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(18, 10, 8, 10);
    layout->setSpacing(10);
    auto* column = new QVBoxLayout();
    column->setSpacing(0);
    title = new shared::bounded_label::BoundedLabel(nickname, shared::bounded_label::Fit::Elide);
    title->setObjectName(QStringLiteral("detailDialogTitle"));
    status = new shared::bounded_label::BoundedLabel(QStringLiteral("원하는 탭을 선택하면 해당 정보만 조회합니다."),
                                                     shared::bounded_label::Fit::Elide);
    status->setObjectName(QStringLiteral("detailDialogSub"));
    column->addWidget(title);
    column->addWidget(status);
    layout->addLayout(column, 1);

    stats_button = new QPushButton(stats_site_name() + QStringLiteral(" 열기"));
    stats_button->setObjectName(QStringLiteral("ghostButton"));
    // Decided once, when the bar is built; _open_stats_site reads the setting afresh at each
    // click.
    if (stats_site_base().empty()) {
        // An unset service stays visible and says why it is off.
        stats_button->setEnabled(false);
        stats_button->setToolTip(QStringLiteral("외부 통계 사이트 주소가 설정되어 있지 않습니다."));
    }
    layout->addWidget(stats_button);

    auto* close = new QPushButton(QStringLiteral("×"));
    close->setObjectName(QStringLiteral("detailCloseButton"));
    close->setFixedSize(36, 36);
    // Goes through the dialog's reject(), so the workers are released before it closes.
    connect(close, &QPushButton::clicked, owner, &EquipmentDetailDialog::reject);
    layout->addWidget(close);
}

// Hands the drag to the window system, which follows the mouse from here on, so no move handler is
// needed. Before the native window exists windowHandle() is null, and the press gets the default
// handling.
void DetailDragBar::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && dialog != nullptr) {
        if (QWindow* handle = dialog->windowHandle(); handle != nullptr) {
            handle->startSystemMove();
            event->accept();
            return;
        }
    }
    QFrame::mousePressEvent(event);
}

// ---------------------------------------------------------------- dialog

EquipmentDetailDialog::EquipmentDetailDialog(QWidget* parent, const Json& row_value)
    : EquipmentDetailDialog(parent, std::make_shared<const Json>(row_value))
{
}

// A null row becomes an empty object, so row_ptr is never null. row is initialised from row_ptr
// and nickname from row, so the class must declare them in that order, whatever the order written
// here.
EquipmentDetailDialog::EquipmentDetailDialog(QWidget* parent, std::shared_ptr<const Json> given)
    : QDialog(parent), row_ptr(given ? std::move(given) : std::make_shared<const Json>(Json::object())), row(*row_ptr),
      nickname(row_nickname(row)), app_dir(opener_app_dir(parent)),
      _timeline_batch(this, [this] { _flush_timeline(); }), _outfit_batch(this, [this] { _flush_outfits(); })
{
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setModal(true);
    // Closing deletes the dialog, so the opener must not use its pointer afterwards, and no worker
    // may still be its child by then.
    setAttribute(Qt::WA_DeleteOnClose);

    // The same lower bounds as in detail_dialog_size; change both together.
    setMinimumSize(760, 580);
    // With no screen at all the resize is skipped.
    QScreen* screen = this->screen() != nullptr ? this->screen() : QGuiApplication::primaryScreen();
    if (screen != nullptr)
        resize(detail_dialog_size(screen->availableGeometry().size()));

    setObjectName(QStringLiteral("detailDialog"));
    shared::dark_surfaces::dark_surface(this);
    setStyleSheet(QString::fromUtf8(equipment_module::EQUIP_QSS) + QString::fromUtf8(DETAIL_DIALOG_QSS));

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(1, 1, 1, 1);
    root->setSpacing(0);
    top = new DetailDragBar(this, nickname.empty() ? QStringLiteral("상세 정보") : py::qs(nickname));
    // The title bar text, which the taskbar shows for the dialog: the character, not the program.
    setWindowTitle(top->title->text());
    connect(top->stats_button, &QPushButton::clicked, this, &EquipmentDetailDialog::_open_stats_site);
    root->addWidget(top);

    auto* body = new QWidget();
    body->setObjectName(QStringLiteral("detailContent"));
    shared::dark_surfaces::dark_surface(body);
    auto* body_layout = new QVBoxLayout(body);
    body_layout->setContentsMargins(18, 12, 18, 16);
    body_layout->setSpacing(10);
    summary = new QFrame();
    summary->setObjectName(QStringLiteral("detailSummary"));
    auto* summary_row = new QHBoxLayout(summary);
    portrait = new shared::remote_images::RemoteImageLabel(64, nullptr, true);
    summary_row->addWidget(portrait);
    _summary_text_layout = new QVBoxLayout();
    summary_row->addLayout(_summary_text_layout, 1);
    _summary_text_layout->setContentsMargins(15, 10, 15, 10);
    _summary_text_layout->setSpacing(3);
    // Filled from the row the opener passed in, so something is shown before the first answer
    // arrives.
    summary_main = new shared::bounded_label::BoundedLabel(_preview_summary());
    summary_main->setObjectName(QStringLiteral("detailSummaryMain"));
    summary_sub = new shared::bounded_label::BoundedLabel(QStringLiteral("현재 캐릭터 정보를 불러오는 중..."),
                                                          shared::bounded_label::Fit::Elide);
    summary_sub->setObjectName(QStringLiteral("detailDialogSub"));
    _summary_text_layout->addWidget(summary_main);
    _summary_text_layout->addWidget(summary_sub);
    body_layout->addWidget(summary);

    tabs = new QTabWidget();
    body_layout->addWidget(tabs, 1);
    profile = new equipment_profile::EquipmentProfile(row);
    connect(profile, &equipment_profile::EquipmentProfile::refreshRequested, this,
            &EquipmentDetailDialog::_refresh_profile);
    connect(profile, &equipment_profile::EquipmentProfile::combatAuditRequested, this,
            &EquipmentDetailDialog::_open_combat_audit);
    tabs->addTab(profile, QStringLiteral("장비 · 스펙"));
    _build_guide_tab();
    _build_timeline_tab();
    _build_outfit_tab();
    // A tab widget asks for the least height of its tallest page: only the shown one asks here, so a
    // long timeline does not hold the profile's tab (or any other) in a body that scrolls.
    std::vector<QSizePolicy::Policy> asks;
    // Taken before any policy is overwritten, and indexed by tab number: a tab added after this
    // loop would have no entry for the lambda below to read.
    for (int i = 0; i < tabs->count(); ++i)
        asks.push_back(tabs->widget(i)->sizePolicy().verticalPolicy());
    const auto ask_for_shown_tab = [this, asks] {
        for (int i = 0; i < tabs->count(); ++i) {
            QSizePolicy policy = tabs->widget(i)->sizePolicy();
            // With tab 1 current, tab 1 gets its own policy back and the others are set to
            // Ignored, so their size hints no longer count in height.
            policy.setVerticalPolicy(i == tabs->currentIndex() ? asks[std::size_t(i)] : QSizePolicy::Ignored);
            tabs->widget(i)->setSizePolicy(policy);
        }
    };
    // Called by hand for the first tab, because the signal is connected only on the next line.
    ask_for_shown_tab();
    // Slots run in the order of connection, so the policies are settled before _tab_changed starts
    // its work.
    connect(tabs, &QTabWidget::currentChanged, this, ask_for_shown_tab);
    // Connected last, so adding the tabs loads nothing.
    connect(tabs, &QTabWidget::currentChanged, this, &EquipmentDetailDialog::_tab_changed);

    // Scrolls when a small screen holds the dialog below its minimum, and through a tab whose lists,
    // as tall as their cards, run past the dialog's foot.
    root->addWidget(dialog_theme::scrolling_body(body, dialog_theme::BodyLeast::Scrolls), 1);
    dialog_theme::settle_on_show(this);

    // These two come last, so whatever they touch in the dialog has been built by then.
    _restore_history_session();
    _start_identity();
}

// A row that is no map, a missing key or a value that py::truthy rejects shows as "-", so the line
// keeps its four fields whatever the row holds.
QString EquipmentDetailDialog::_preview_summary() const
{
    const auto value = [this](const char* key) {
        if (!row.is_object())
            return QStringLiteral("-");
        const auto it = row.find(key);
        if (it == row.end() || !py::truthy(*it))
            return QStringLiteral("-");
        return py::qs(py::str(*it));
    };
    return QStringLiteral("월드  ") + value("월드") + QStringLiteral("     레벨  Lv.") + value("레벨") +
           QStringLiteral("     직업  ") + value("직업") + QStringLiteral("     길드  ") + value("길드");
}

// Asks for the address again instead of keeping the one from construction, and returns quietly
// when it or the nickname is empty.
void EquipmentDetailDialog::_open_stats_site()
{
    const std::string base = stats_site_base();
    if (nickname.empty() || base.empty())
        return;
    // Calling an empty std::function throws, so clearing the hook simply turns opening off.
    if (open_url)
        open_url(stats_site_address(base, nickname));
}

// Registers a thread for _shutdown to stop and hand over; an untracked one would be missed there.
void EquipmentDetailDialog::_track_worker(QThread* worker)
{
    if (worker == nullptr)
        return;
    _workers.insert(worker);
    // With this as context the removal runs on the dialog's own thread, though the worker emits
    // the signal, and the connection ends with the dialog.
    connect(worker, &QThread::finished, this, [this, worker] { _workers.remove(worker); });
}

// Reached from both reject() and closeEvent(), and takes effect once. State is saved first, while
// nothing has been cancelled yet; then the timers stop, the child windows close and the workers
// are let go.
void EquipmentDetailDialog::_shutdown()
{
    // A window close passes here twice: closeEvent() calls this, then QDialog::closeEvent calls
    // reject() on a visible dialog, which calls it again.
    if (_closing)
        return;
    profile->save_state();
    profile->close_item_popup();
    _save_history_session();
    // A batch still waiting must not flush into a dialog that is going away.
    _timeline_batch.timer()->stop();
    _outfit_batch.timer()->stop();
    // Set before the child windows are closed, so a call that comes back here from one of them
    // returns at once.
    _closing = true;
    if (_audit_dialog != nullptr)
        _audit_dialog->reject();
    if (_outfit_popup != nullptr)
        _outfit_popup->close();
    _outfit_popup = nullptr;
    _cancel_history();
    // Workers are asked to stop and handed over, never waited for; a running QThread must outlive
    // this dialog, so the application object owns it until its thread ends.
    const QSet<QThread*> workers = _workers;
    // Walks the copy, so a change to _workers during the loop cannot disturb it.
    for (QThread* worker : workers) {
        // Only threads of this type are told to stop; any other runs to its own end under the new
        // owner.
        if (auto* detail = qobject_cast<DetailApiThread*>(worker))
            detail->stop();
        worker->setParent(QCoreApplication::instance());
        // Connected before isRunning() is asked, so a thread that ends in between is still
        // deleted. One that had already ended, or never started, will not emit finished again and
        // is deleted directly; asking twice does no harm.
        connect(worker, &QThread::finished, worker, &QObject::deleteLater);
        if (!worker->isRunning())
            worker->deleteLater();
    }
    _workers.clear();
}

void EquipmentDetailDialog::reject()
{
    // Comes before the base call, which can close the dialog and so lead to its deletion.
    _shutdown();
    QDialog::reject();
}

// Closing by the window system arrives here and not first at reject(), so the shutdown is started
// from here too.
void EquipmentDetailDialog::closeEvent(QCloseEvent* event)
{
    _shutdown();
    QDialog::closeEvent(event);
}

// The null test covers a resize that arrives before the summary exists. The outfit part stands
// ahead of the compact test because that one returns early when only the width has changed.
void EquipmentDetailDialog::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    if (summary == nullptr || _summary_text_layout == nullptr)
        return;
    if (outfit_scroll != nullptr) {
        // The hint needs a wide dialog: it shows at 1000 pixels and is hidden at 999.
        if (outfit_inline_hint != nullptr)
            outfit_inline_hint->setVisible(width() >= 1000);
        _render_outfits();
    }
    // Depends on the height alone. The portrait and margins are touched only when the answer
    // flips, not at every step of a drag.
    const bool compact = compact_header_for(height());
    if (_compact_header == compact)
        return;
    _compact_header = compact;
    // The sub line (gender, what is shown) stays: it is a line of text, and a low dialog has room for it
    // once the portrait goes.
    portrait->setVisible(!compact);
    // The compact margins take 8 pixels of height in place of 20, on top of what hiding the
    // portrait saves.
    if (compact)
        _summary_text_layout->setContentsMargins(8, 4, 8, 4);
    else
        _summary_text_layout->setContentsMargins(15, 10, 15, 10);
}

} // namespace kelvarn::ui::equipment_detail
