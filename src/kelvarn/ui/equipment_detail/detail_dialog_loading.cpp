// The detail dialog's loads: identity, profile, the tab rule, the combat audit window and the
// searched-row tab. Every handler of a worker signal tests _closing first.
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QStringList>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "kelvarn/base/clock.h"
#include "kelvarn/base/py.h"
#include "kelvarn/core/equipment_engine/options.h"
#include "kelvarn/shared/remote_image_label.h"
#include "kelvarn/shared/whole_lines.h"
#include "kelvarn/ui/combat_audit/combat_audit.h"
#include "kelvarn/ui/equipment_detail/detail_internal.h"
#include "kelvarn/ui/equipment_detail/equipment_detail.h"
#include "kelvarn/ui/equipment_detail/whole_list.h"
#include "kelvarn/ui/equipment_module/equipment_module.h"
#include "kelvarn/shared/result_view/table_keys.h"

namespace kelvarn::ui::equipment_detail {

using core::equipment_engine::clean_text;
using equipment_module::L;

namespace {

// Zero, false and an empty array or map count as present; only null and "" do not. A level of 0
// would therefore be shown rather than replaced by a fallback.
bool present(const Json& value)
{
    return !value.is_null() && !(value.is_string() && value.get_ref<const std::string&>().empty());
}

// `map`[key] when present and not empty, else null.
const Json* field(const Json& map, const char* key)
{
    // The result points into `map`, so it may be used only while that value lives unchanged. A
    // payload that is null or an array simply has no fields.
    if (!map.is_object())
        return nullptr;
    const auto it = map.find(key);
    return it == map.end() || !present(*it) ? nullptr : &*it;
}

// An absent field gives an empty QString, which the callers test with isEmpty() to pick their
// fallback.
QString cleaned(const Json& map, const char* key)
{
    const Json* value = field(map, key);
    return value == nullptr ? QString() : py::qs(clean_text(*value));
}

// What waits on an identity that will not come says so, by cause.
const char* const MISSING_SUMMARY = "캐릭터를 찾을 수 없습니다. 닉네임을 확인해 주세요.";
// Each MISSING/FAILED pair is chosen by name_unknown in _identity_failed. The FAILED texts invite
// a refresh, since another attempt may succeed; the MISSING ones say the lookup is not made at
// all.
const char* const FAILED_SUMMARY = "현재 캐릭터 정보를 불러오지 못했습니다. 새로고침으로 다시 조회할 수 있습니다.";
const char* const MISSING_PROFILE = "캐릭터를 찾을 수 없어 장비와 스펙을 조회하지 않습니다.";
const char* const FAILED_PROFILE =
    "현재 캐릭터 정보를 확인하지 못해 장비와 스펙을 조회하지 않았습니다. 새로고침으로 다시 조회할 수 있습니다.";
const char* const MISSING_GUIDE = "이 닉네임의 캐릭터를 찾을 수 없습니다. 아래는 검색할 때 입력한 정보입니다.";
const char* const MISSING_TIMELINE = "캐릭터를 찾을 수 없어 타임라인을 조회하지 않습니다.";
const char* const MISSING_OUTFIT = "캐릭터를 찾을 수 없어 코디 기록을 조회하지 않습니다.";

} // namespace

// ---------------------------------------------------------------- identity and profile

void EquipmentDetailDialog::_start_identity()
{
    // Until the profile has data, a redraw keeps saying it is on its way.
    if (!profile_loaded)
        profile->hold_caption(QStringLiteral("현재 장비 · 조회 중..."));
    // Runs before the new load so that a retry takes down the old failure texts and offers the
    // history queries again. On a first load it does nothing.
    _clear_identity_failure();
    auto* worker = new DetailIdentityThread(nickname, app_dir, this);
    identity_thread = worker;
    detail::follow_status(
        worker, this, [this](const QString& text) { _set_header_status(text); }, QString());
    connect(worker, &DetailIdentityThread::ready, this, &EquipmentDetailDialog::_identity_ready);
    // The pointer turns null if the worker is destroyed before its failure is handled. The failure
    // then counts as an ordinary one, not as a missing character, so the history tabs stay open to
    // queries.
    const QPointer<DetailIdentityThread> mine(worker);
    connect(worker, &DetailApiThread::failed, this, [this, mine](const QString& error) {
        _identity_failed(error, mine != nullptr && mine->name_unknown.load());
    });
    // contains() comes first because operator[] is not a lookup for a missing key. An absent or
    // null id reaches the worker as an empty string.
    const Json* known = row.is_object() && row.contains("_ocid") ? &row["_ocid"] : nullptr;
    // Written before start(), so the worker's thread cannot read it while it changes.
    worker->known_ocid = known == nullptr || known->is_null() ? std::string() : py::str(*known);
    _track_worker(worker);
    worker->start();
}

void EquipmentDetailDialog::_identity_ready(const Json& data)
{
    _basic_fetched_at = clock::monotonic();
    if (_closing)
        return;
    // Without an id, ocid becomes empty, and _start_profile and _open_combat_audit then return
    // without starting a worker.
    const Json* id = field(data, "ocid");
    ocid = id == nullptr ? std::string() : py::str(*id);
    const Json* basic = data.is_object() && data.contains("basic") ? &data["basic"] : nullptr;
    // Kept as an object even when the record is missing, so the field lookups below need no
    // special case. _profile_ready puts this copy into a profile payload that brings no basic
    // record of its own.
    current_basic = basic != nullptr && basic->is_object() && !basic->empty() ? *basic : Json::object();
    const Json& b = current_basic;

    // A value from the record, else the row's, else "-" when the row lacks the key.
    const auto with_row = [this](QString value, const char* key) {
        if (!value.isEmpty())
            return value;
        // The two fallbacks differ: a row without the key "월드" gives "-", while a row holding null
        // under it gives an empty text.
        if (!row.is_object() || !row.contains(key))
            return QStringLiteral("-");
        return row[key].is_null() ? QString() : py::qs(py::str(row[key]));
    };
    QString name = cleaned(b, "character_name");
    if (name.isEmpty())
        name = py::qs(nickname);
    const QString world = with_row(cleaned(b, "world_name"), "월드");
    const Json* level_value = field(b, "character_level");
    const QString level = with_row(level_value == nullptr ? QString() : py::qs(py::str(*level_value)), "레벨");
    const QString job = with_row(cleaned(b, "character_class"), "직업");
    QString guild = cleaned(b, "character_guild_name");
    if (guild.isEmpty())
        guild = QStringLiteral("-");
    QString gender = cleaned(b, "character_gender");
    if (gender.isEmpty())
        gender = QStringLiteral("-");

    // From here on the record's spelling of the name replaces the one the dialog was opened with.
    // It must be set before _start_profile, which hands nickname to its worker; the combat audit
    // uses it too.
    nickname = py::u8(name);
    top->title->setText(name);
    setWindowTitle(name);
    const Json* image = field(b, "character_image");
    // An image value that is not a string is treated like none, since get<std::string>() would
    // throw on it.
    portrait->set_remote(image != nullptr && image->is_string() ? py::qs(image->get<std::string>()) : QString());
    summary_main->setText(QStringLiteral("월드  ") + world + QStringLiteral("     레벨  Lv.") + level +
                          QStringLiteral("     직업  ") + job + QStringLiteral("     길드  ") + guild);
    summary_sub->setText(QStringLiteral("성별  ") + gender + QStringLiteral("     ·     현재 정보 표시 완료"));
    // Must come before _start_profile, which reads the header's current text and gives it to
    // follow_status as the line to bring back after a wait.
    _set_header_status(QStringLiteral("현재 정보 완료 · 장비와 스펙 조회 중..."));
    _start_profile();
}

// Two outcomes share this handler. An unknown name marks the character as missing, fills both
// history tabs with the reason and disables their queries. Any other failure changes only the
// header, the summary and the profile notice, so the history tabs can still be used.
void EquipmentDetailDialog::_identity_failed(const QString& error, bool name_unknown)
{
    if (_closing)
        return;
    _set_header_status(QStringLiteral("현재 정보 조회 실패: ") + detail::player_failure(error, "character lookup"));
    // Tells _clear_identity_failure that there is something to undo at the next attempt.
    _identity_failure_shown = true;
    _character_missing = name_unknown;
    summary_sub->setText(QString::fromUtf8(name_unknown ? MISSING_SUMMARY : FAILED_SUMMARY));
    profile->set_notice(QString::fromUtf8(name_unknown ? MISSING_PROFILE : FAILED_PROFILE));
    guide_notice->setVisible(name_unknown);
    if (!name_unknown)
        return;
    // A tab that already shows a result keeps it, and a load under way ends on its own.
    const bool running = history_thread != nullptr && history_thread->isRunning();
    // Both history tabs share history_thread, so the cast tells whose load is running. With an
    // outfit load under way, the timeline tab gets the missing text and the outfit tab is left
    // alone.
    if (!timeline_loaded && !(running && qobject_cast<DetailTimelineThread*>(history_thread.data()) != nullptr)) {
        timeline_status->setText(QString::fromUtf8(MISSING_TIMELINE));
        _render_timeline();
    }
    if (!outfit_loaded && !(running && qobject_cast<DetailOutfitThread*>(history_thread.data()) != nullptr)) {
        outfit_status->setText(QString::fromUtf8(MISSING_OUTFIT));
        _render_outfits();
    }
    // Reads _character_missing, so it has to follow the assignment above.
    _hold_history_queries();
}

void EquipmentDetailDialog::_hold_history_queries()
{
    // A query that would only say again that the character is missing is not offered; one still
    // running keeps its stop until it ends.
    const bool running = history_thread != nullptr && history_thread->isRunning();
    // One function both holds and releases: with _character_missing set it disables the button and
    // gives the reason as its tooltip, and with the flag cleared it enables the button and
    // restores the usual tip.
    const auto hold = [this, running](QPushButton* query, const char* reason, bool own_worker) {
        // own_worker alone is not enough, since history_thread may still point to a worker that
        // has finished. Only a running one keeps its button untouched.
        if (query == nullptr || (running && own_worker))
            return;
        query->setEnabled(!_character_missing);
        query->setToolTip(_character_missing ? QString::fromUtf8(reason) : QString::fromUtf8(HISTORY_QUERY_TIP));
    };
    hold(timeline_query, MISSING_TIMELINE, qobject_cast<DetailTimelineThread*>(history_thread.data()) != nullptr);
    hold(outfit_query, MISSING_OUTFIT, qobject_cast<DetailOutfitThread*>(history_thread.data()) != nullptr);
}

// Undoes what _identity_failed put up. Without a failure on show it returns at once, so texts from
// a normal load are not overwritten.
void EquipmentDetailDialog::_clear_identity_failure()
{
    if (!_identity_failure_shown)
        return;
    // Both flags are cleared before _hold_history_queries and the renders below; the former would
    // otherwise keep the buttons disabled.
    _identity_failure_shown = false;
    _character_missing = false;
    summary_sub->setText(QStringLiteral("현재 캐릭터 정보를 불러오는 중..."));
    profile->set_notice(QString()); // the caption keeps the loading text _start_identity holds
    guide_notice->hide();
    _hold_history_queries();
    // The history tabs' texts come back with their next load; their empty lists invite one again.
    if (!timeline_loaded)
        _render_timeline();
    if (!outfit_loaded)
        _render_outfits();
}

// Returns true when the character is known to be missing, after writing the reason into the tab's
// status line. A prefix other than "timeline" is taken as the outfit tab.
bool EquipmentDetailDialog::_history_blocked(const QString& prefix)
{
    if (!_character_missing)
        return false;
    if (prefix == QStringLiteral("timeline"))
        timeline_status->setText(QString::fromUtf8(MISSING_TIMELINE));
    else
        outfit_status->setText(QString::fromUtf8(MISSING_OUTFIT));
    return true;
}

void EquipmentDetailDialog::_set_header_status(const QString& text)
{
    // Workers' status texts arrive here through follow_status, possibly while the dialog is
    // closing, so the test sits here once for all of them.
    if (_closing)
        return;
    top->status->setText(text);
}

void EquipmentDetailDialog::_start_profile(bool force_refresh)
{
    // The profile is looked up by id, so nothing can start before _identity_ready has stored one.
    if (_closing || ocid.empty())
        return;
    // One profile load at a time. A call made during a running load is dropped, also one with
    // force_refresh, and the running load's result is shown.
    if (profile_thread != nullptr && profile_thread->isRunning())
        return;
    // Shown data keeps its count on a redraw; an empty view keeps saying the data is coming.
    profile->hold_caption(QStringLiteral("현재 장비와 스펙 조회 중..."));
    auto* worker = new DetailProfileThread(nickname, app_dir, ocid, this, force_refresh);
    profile_thread = worker;
    _track_worker(worker);
    connect(worker, &DetailProfileThread::ready, this, &EquipmentDetailDialog::_profile_ready);
    connect(worker, &DetailApiThread::failed, this, &EquipmentDetailDialog::_profile_failed);
    // A wait while the profile loads shows in the header too, and the header's line comes back after it.
    detail::follow_status(
        worker, this, [this](const QString& text) { _set_header_status(text); }, top->status->text());
    // Started last, when ready and failed already have their receivers, so a quick result is not
    // lost.
    worker->start();
}

void EquipmentDetailDialog::_profile_ready(const Json& data)
{
    if (_closing)
        return;
    // Keeps _tab_changed from loading again when the first tab is reopened. _refresh_profile does
    // not test it and can still load anew.
    profile_loaded = true;
    // A copy, because the basic record may have to be filled in below and the signal's data is
    // const.
    Json payload = data.is_object() ? data : Json::object();
    const Json* basic = payload.contains("basic") ? &payload["basic"] : nullptr;
    if (basic == nullptr || !basic->is_object() || basic->empty())
        payload["basic"] = current_basic;
    try {
        // Data the view cannot show ends like a failed load: the exception's text goes to the
        // caption and the header offers a refresh, instead of the exception leaving a Qt slot.
        profile->set_data(payload);
    } catch (const std::exception& error) {
        _profile_failed(QString::fromUtf8(error.what()));
        return;
    }
    // Only a non-empty array means a partial result: "missing": [] reports completion, while one
    // entry gives the text about available information.
    const Json* missing = field(payload, "missing");
    const bool partial = missing != nullptr && missing->is_array() && !missing->empty();
    _set_header_status(partial ? QStringLiteral("가능한 정보를 표시했습니다. 새로고침으로 다시 조회할 수 있습니다.")
                               : QStringLiteral("현재 장비 · 스펙 표시 완료"));
}

void EquipmentDetailDialog::_profile_failed(const QString& error)
{
    if (_closing)
        return;
    // Stays through redraws, over data already shown too, until a load succeeds or starts again.
    profile->hold_caption(QStringLiteral("조회 실패 · ") + error, true);
    _set_header_status(QStringLiteral("현재 장비 조회 실패 · 새로고침으로 다시 조회하세요."));
}

// With an id known, only the profile is loaded again, by force. Without one the identity comes
// first, and _identity_ready then starts the profile. While an identity load runs, the call does
// nothing.
void EquipmentDetailDialog::_refresh_profile()
{
    if (!ocid.empty())
        _start_profile(true);
    else if (identity_thread == nullptr || !identity_thread->isRunning())
        _start_identity();
}

void EquipmentDetailDialog::_tab_changed(int idx)
{
    // Comes before any new start because the timeline and outfit loads share history_thread;
    // leaving a tab also ends its query. Tabs that already hold their data are not loaded again,
    // and index 1 needs no load.
    _cancel_history();
    if (idx == 2 && !timeline_loaded)
        _start_timeline();
    else if (idx == 3 && !outfit_loaded)
        _start_outfit();
    else if (idx == 0 && !profile_loaded)
        _start_profile();
}

// ---------------------------------------------------------------- combat audit

void EquipmentDetailDialog::_open_combat_audit()
{
    if (_closing || ocid.empty())
        return;
    // One window at a time: a second request brings the open one forward and starts no worker.
    if (_audit_dialog != nullptr) {
        _audit_dialog->raise();
        _audit_dialog->activateWindow();
        return;
    }
    // Closing the window does not wait for its worker. Until that thread has ended, a new audit is
    // refused, so _audit_thread is not overwritten while it runs.
    if (_audit_thread != nullptr && _audit_thread->isRunning()) {
        _set_header_status(QStringLiteral("이전 계산 내역 조회를 정리 중입니다. 잠시 후 다시 열어 주세요."));
        return;
    }
    auto* window = new combat_audit::CombatAuditDialog(py::qs(nickname), this);
    _audit_dialog = window;
    // Given this dialog rather than the window, so that deleting the window does not take a
    // running thread with it.
    auto* worker = new DetailCombatAuditThread(nickname, app_dir, ocid, this);
    _audit_thread = worker;
    _track_worker(worker);
    // A QThread object belongs to the thread that created it, not to the one it runs. stop is
    // therefore called directly here, even while the worker is busy.
    connect(window, &combat_audit::CombatAuditDialog::stopRequested, worker, &DetailApiThread::stop);
    connect(window, &QDialog::finished, this, [this, window](int) { _close_combat_audit(window); });
    // Only the window a worker was started for, and only while it is the open one.
    const QPointer<combat_audit::CombatAuditDialog> mine(window);
    // After a close, `mine` stays valid until the deferred delete, but _audit_dialog is already
    // null, so the comparison fails. Once the window is gone both may be null and would compare
    // equal, which is why `mine` is tested first.
    const auto live = [this, mine] { return !_closing && mine != nullptr && _audit_dialog == mine; };
    detail::follow_status(
        worker, this,
        [live, mine](const QString& text) {
            if (live())
                mine->status->setText(text);
        },
        QString());
    connect(worker, &DetailCombatAuditThread::ready, this, [live, mine](const Json& report) {
        if (live())
            mine->set_report(report);
    });
    connect(worker, &DetailApiThread::failed, this, [live, mine](const QString& text) {
        if (live())
            mine->set_failure(text);
    });
    window->show();
    worker->start();
}

void EquipmentDetailDialog::_close_combat_audit(combat_audit::CombatAuditDialog* dialog)
{
    // Forgets the window only if it is still the current one, so closing an older window cannot
    // drop a newer one.
    if (_audit_dialog == dialog)
        _audit_dialog = nullptr;
    // Called from the window's own finished signal, so deletion waits for the event loop; deleting
    // at once would destroy the sender while it is still emitting.
    if (dialog != nullptr)
        dialog->deleteLater();
}

// ---------------------------------------------------------------- searched-row tab

void EquipmentDetailDialog::_build_guide_tab()
{
    // Created without a parent: addTab at the end takes the page over, and the layouts take the
    // widgets placed in them.
    auto* page = new QWidget();
    auto* layout = new QHBoxLayout(page);
    layout->setContentsMargins(14, 14, 14, 14);
    layout->setSpacing(12);

    auto* left = new QFrame();
    left->setObjectName(QStringLiteral("historyCard"));
    auto* left_layout = new QVBoxLayout(left);
    left_layout->setContentsMargins(14, 12, 14, 12);
    left_layout->addWidget(L(QStringLiteral("검색된 장비 정보"), QStringLiteral("subSectionTitle")));
    guide_notice = L(QString::fromUtf8(MISSING_GUIDE), QStringLiteral("mutedText"));
    guide_notice->setWordWrap(true);
    // Stays hidden until _identity_failed reports an unknown name; _clear_identity_failure hides
    // it again.
    guide_notice->hide();
    left_layout->addWidget(guide_notice);
    auto* table = new WholeRowsTable(0, 2);
    table->setObjectName(QStringLiteral("searchedRowTable"));
    table->setHorizontalHeaderLabels({QStringLiteral("항목"), QStringLiteral("값")});
    table->verticalHeader()->setVisible(false);
    table->horizontalHeader()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    table->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionMode(QAbstractItemView::NoSelection);
    shared::result_view::make_keyboard_table(table, shared::result_view::EnterKey::PassesOn);
    // Filled once from the row the dialog was opened with. Later identity and profile loads do not
    // change it.
    if (row.is_object()) {
        for (const auto& [key, value] : row.items()) {
            // Keys with a leading underscore, such as "_ocid", serve the program and are not
            // shown, nor are the image entry and values that are null or "".
            if (key.starts_with('_') || key == "장비이미지" || !present(value))
                continue;
            const int line = table->rowCount();
            table->insertRow(line);
            auto* name = new QTableWidgetItem(py::qs(key));
            auto* shown = new QTableWidgetItem(py::qs(py::str(value)));
            // Setting only the enabled flag removes the default rights to select, edit and drag,
            // cell by cell.
            for (QTableWidgetItem* item : {name, shown})
                item->setFlags(Qt::ItemIsEnabled);
            table->setItem(line, 0, name);
            table->setItem(line, 1, shown);
        }
    }
    left_layout->addWidget(table, 1);
    // Stretch 3 here against 2 for the help card splits the free width 3:2, so 500 pixels would be
    // shared as about 300 and 200.
    layout->addWidget(left, 3);

    auto* right = new QFrame();
    right->setObjectName(QStringLiteral("historyCard"));
    auto* right_layout = new QVBoxLayout(right);
    right_layout->setContentsMargins(18, 15, 18, 15);
    right_layout->addWidget(L(QStringLiteral("상세 조회 안내"), QStringLiteral("subSectionTitle")));
    const QString site = stats_site_name();
    const QStringList lines = {
        QStringLiteral("• 장비 · 스펙"),
        QStringLiteral("  현재 장비와 프리셋 1~3을 이미지로 확인합니다. 전투력을 클릭하면 정확한 수치가 표시됩니다."),
        QStringLiteral("  공유 · 비교 메뉴에서 전체/선택 장비 PNG, 프로필 복사, 프리셋 비교를 제공합니다."),
        QString(),
        QStringLiteral("• 검색 정보"),
        QStringLiteral("  검색 당시 조건에 일치한 기록입니다. 현재 장비와 다를 수 있습니다."),
        QString(),
        QStringLiteral("• 타임라인"),
        QStringLiteral("  전체 공개 기록에서 최근 10개 레벨의 변화 날짜를 찾습니다."),
        QStringLiteral("  닉네임·길드·월드·성별은 기본 최근 90일이며 기간을 늘리거나 중지할 수 있습니다."),
        QString(),
        QStringLiteral("• 코디 기록"),
        QStringLiteral("  시작일과 종료일 사이의 캐릭터 외형 변화를 확인하고 당시 캐시 장비를 표시합니다."),
        QStringLiteral(
            "  기본 최근 30일·변화 10건, 최대 185일·50건입니다. 조회 중에는 중지 버튼으로 멈출 수 있습니다."),
        QString(),
        QStringLiteral("• ") + site + QStringLiteral(" 열기"),
        QStringLiteral("  상단 버튼으로 현재 캐릭터를 ") + site + QStringLiteral("에서 바로 조회합니다."),
    };
    QLabel* help = L(lines.join(QLatin1Char('\n')), QStringLiteral("helpText"));
    help->setWordWrap(true);
    help->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    // The text wraps to the card's width and scrolls, in whole lines, where the card is too low for all
    // of it: a box layout beside the table never asks for the wrapped height on its own.
    auto* help_body = new QWidget();
    help_body->setObjectName(QStringLiteral("guideHelpBody"));
    help_body->setAttribute(Qt::WA_TranslucentBackground);
    // Its width is the view's, also once the scroll bar takes its part: the text wraps instead.
    help_body->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    auto* help_layout = new QVBoxLayout(help_body);
    // A gap before the scroll bar: the lines end short of it.
    help_layout->setContentsMargins(0, 0, 8, 0);
    help_layout->addWidget(help);
    // Takes up spare height below the label, so a short text stays at the top of a tall card.
    help_layout->addStretch(1);
    auto* help_scroll = new shared::whole_lines::WholeLinesScroll();
    help_scroll->setObjectName(QStringLiteral("guideHelpScroll"));
    help_scroll->setFrameShape(QFrame::NoFrame);
    // Lets the scroll area size help_body to its viewport; without it the Ignored width policy
    // above would have no effect.
    help_scroll->setWidgetResizable(true);
    help_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The dialog's own rules give every QScrollArea a dark background, which would cover the card
    // behind the text. These id selectors, set on the widget itself, override that and let the
    // card's colour through.
    help_scroll->setStyleSheet(QStringLiteral("#guideHelpScroll,#guideHelpScroll > #qt_scrollarea_viewport,"
                                              "#guideHelpBody{background:transparent;border:none;}"));
    help_scroll->viewport()->setAutoFillBackground(false);
    help_scroll->setWidget(help_body);
    right_layout->addWidget(help_scroll, 1);
    layout->addWidget(right, 2);

    tabs->addTab(page, QStringLiteral("검색 정보"));
}

} // namespace kelvarn::ui::equipment_detail
