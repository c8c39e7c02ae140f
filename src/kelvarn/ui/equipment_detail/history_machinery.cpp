// What the two history tabs share: wiring a history worker with the current-worker filter, its end,
// cancel and toggle, the missing-records suffix and the per-character session of complete results.
#include <QComboBox>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>

#include "kelvarn/base/clock.h"
#include "kelvarn/base/py.h"
#include "kelvarn/core/equipment_engine/options.h"
#include "kelvarn/shared/calendar/calendar.h"
#include "kelvarn/ui/equipment_detail/detail_internal.h"
#include "kelvarn/ui/equipment_detail/equipment_detail.h"

namespace kelvarn::ui::equipment_detail {

using core::equipment_engine::clean_text;

namespace {

// The members and handlers one history tab brings to the shared machinery.
struct HistoryTab
{
    // These are pointers to members, not to widgets: the two tables below are constants that exist
    // before any dialog does, and each use applies them to a dialog with ->*. What they point at
    // is read at that moment.
    QPushButton* EquipmentDetailDialog::*query;
    QLabel* EquipmentDetailDialog::*status;
    void (EquipmentDetailDialog::*start)(bool force);
    void (EquipmentDetailDialog::*flush)();
    void (EquipmentDetailDialog::*status_changed)(const QString&);
    void (EquipmentDetailDialog::*partial)(const Json&);
    void (EquipmentDetailDialog::*ready)(const Json&);
    void (EquipmentDetailDialog::*failed)(const QString&);
};

using D = EquipmentDetailDialog;

const HistoryTab TIMELINE_TAB{&D::timeline_query,  &D::timeline_status,          &D::_start_timeline,
                              &D::_flush_timeline, &D::_timeline_status_changed, &D::_timeline_partial,
                              &D::_timeline_ready, &D::_timeline_failed};
const HistoryTab OUTFIT_TAB{&D::outfit_query,           &D::outfit_status,   &D::_start_outfit, &D::_flush_outfits,
                            &D::_outfit_status_changed, &D::_outfit_partial, &D::_outfit_ready, &D::_outfit_failed};

// "timeline" selects the timeline tab; every other prefix the outfit tab.
const HistoryTab& tab_of(const QString& prefix)
{
    return prefix == QLatin1String("timeline") ? TIMELINE_TAB : OUTFIT_TAB;
}

// Gives the prefix a worker was started for. A null worker or one of neither class gives an empty
// text, which equals no prefix, so _toggle_history treats it as not belonging to the tab.
QString kind_of(const DetailApiThread* worker)
{
    if (const auto* timeline = qobject_cast<const DetailTimelineThread*>(worker))
        return timeline->kind;
    if (const auto* outfit = qobject_cast<const DetailOutfitThread*>(worker))
        return outfit->kind;
    return {};
}

void set_kind(DetailApiThread* worker, const QString& prefix)
{
    if (auto* timeline = qobject_cast<DetailTimelineThread*>(worker))
        timeline->kind = prefix;
    else if (auto* outfit = qobject_cast<DetailOutfitThread*>(worker))
        outfit->kind = prefix;
}

// A count of a payload; absent or unreadable counts read as 0.
std::int64_t count_of(const Json& data, const char* key)
{
    const Json& value = json::member(data, key);
    // Anything but a number counts as 0, so a payload without the key yields no suffix in
    // _missing_status.
    if (!value.is_number())
        return 0;
    return py::to_int(value).value_or(0);
}

QString text_of(const Json& value)
{
    return value.is_null() ? QString() : py::qs(py::str(value));
}

} // namespace

// Runs a handler of a worker signal; nothing it throws leaves the slot, the tab shows it instead.
template <class Arg>
static void deliver(EquipmentDetailDialog* dialog, void (EquipmentDetailDialog::*handler)(const Arg&), const Arg& value,
                    QLabel* status)
{
    // Handlers run from Qt's event loop, which exceptions must not cross; the second catch
    // therefore takes whatever is not a std::exception.
    try {
        (dialog->*handler)(value);
    } catch (const std::exception& error) {
        if (status != nullptr)
            status->setText(QStringLiteral("조회 실패: ") + QString::fromUtf8(error.what()));
    } catch (...) {
        if (status != nullptr)
            status->setText(QStringLiteral("조회 실패: 알 수 없는 오류"));
    }
}

// The signals of `th` reach the handlers only while it is the dialog's current worker (the very
// object) and the dialog is not closing.
template <class Worker> static void wire(EquipmentDetailDialog* dialog, Worker* th, const HistoryTab& tab)
{
    // Evaluated at delivery, not at connection. A signal emitted on the worker's thread can still
    // be queued when _cancel_history clears history_thread; by the time it arrives the test fails
    // and it is dropped. The captured `th` is merely compared here, not dereferenced.
    const auto current = [dialog, th] { return !dialog->_closing && dialog->history_thread.data() == th; };
    QLabel* status = dialog->*tab.status;
    detail::follow_status(
        th, dialog,
        [dialog, current, status, handler = tab.status_changed](const QString& text) {
            if (current())
                deliver(dialog, handler, text, status);
        },
        QString());
    QObject::connect(th, &Worker::partial, dialog, [dialog, current, status, handler = tab.partial](const Json& data) {
        if (current())
            deliver(dialog, handler, data, status);
    });
    QObject::connect(th, &Worker::ready, dialog, [dialog, current, status, handler = tab.ready](const Json& data) {
        if (current())
            deliver(dialog, handler, data, status);
    });
    QObject::connect(th, &DetailApiThread::failed, dialog,
                     [dialog, current, status, handler = tab.failed](const QString& error) {
                         if (current())
                             deliver(dialog, handler, error, status);
                     });
}

// Must run after history_thread has been set to `th` and before start(): the handlers test for the
// current worker, and the fields written here are plain members that must be in place before the
// worker's thread runs.
void EquipmentDetailDialog::_connect_history(DetailApiThread* th, const QString& prefix)
{
    const HistoryTab& tab = tab_of(prefix);
    _track_worker(th);
    th->known_ocid = ocid;
    // A basic record younger than 60 seconds is handed to the worker for reuse: fetched at 100.0,
    // it is passed at 150.0 but not at 160.0. A forced load gets an empty object whatever the age.
    const bool fresh = clock::monotonic() - _basic_fetched_at < 60.0;
    th->known_basic = !th->force_refresh && fresh ? current_basic : Json::object();
    set_kind(th, prefix);
    (this->*tab.query)->setText(QStringLiteral("중지"));
    connect(th, &QThread::finished, this, [this, th, prefix] { _history_finished(th, prefix); });
    if (auto* timeline = qobject_cast<DetailTimelineThread*>(th))
        wire(this, timeline, tab);
    else if (auto* outfit = qobject_cast<DetailOutfitThread*>(th))
        wire(this, outfit, tab);
}

void EquipmentDetailDialog::_history_finished(DetailApiThread* worker, const QString& prefix)
{
    // A cancelled worker can end after a new load has begun. Without this test its late end would
    // flush the new load's batch and turn the button back to "조회" while that load is running.
    if (_closing || worker == nullptr || history_thread.data() != worker)
        return;
    // The flush comes first because it writes progress text into the status label; run later, it
    // would replace the stop text set below.
    const HistoryTab& tab = tab_of(prefix);
    (this->*tab.flush)();
    (this->*tab.query)->setText(QStringLiteral("조회"));
    if (worker->stop_event->is_set()) {
        // The title line said the load was running: it says the stop as the tab does.
        const QString stopped = QStringLiteral("조회 중지됨 · 확인한 기록만 표시합니다.");
        (this->*tab.status)->setText(stopped);
        _set_header_status(stopped);
    }
    if (_character_missing)
        _hold_history_queries();
}

// Both tabs share the one history_thread, so this ends a load of either kind and resets both
// buttons without asking which one was active.
void EquipmentDetailDialog::_cancel_history()
{
    if (history_thread != nullptr && history_thread->isRunning())
        history_thread->stop();
    // stop() is a request, and the thread may run on for a while. Clearing the pointer is what
    // cuts it off: from here on its signals fail the test in wire(). Parked partials are dropped
    // too, or they could be drawn into the next load.
    history_thread = nullptr;
    _timeline_batch.drop();
    _outfit_batch.drop();
    for (QPushButton* button : {timeline_query, outfit_query})
        if (button != nullptr)
            button->setText(QStringLiteral("조회"));
}

void EquipmentDetailDialog::_toggle_history(const QString& prefix)
{
    DetailApiThread* worker = history_thread.data();
    const HistoryTab& tab = tab_of(prefix);
    // A stop applies only to a running worker of this very tab. With a timeline load running, a
    // click on the outfit button falls through to start, and _start_outfit then cancels the
    // timeline load.
    if (worker != nullptr && worker->isRunning() && kind_of(worker) == prefix) {
        // history_thread stays set, unlike in _cancel_history, so the worker's end still passes
        // the test in _history_finished, which flushes the last parked records and writes the
        // final stop text.
        worker->stop();
        const QString asked = QStringLiteral("중지 요청 · 확인한 기록은 남겨 둡니다.");
        (this->*tab.status)->setText(asked);
        _set_header_status(asked);
        return;
    }
    (this->*tab.start)(true);
}

QString EquipmentDetailDialog::_missing_status(const Json& data)
{
    // Zero counts add nothing, and each part brings its own separator, so the result can be
    // appended to any status. With missing 3, errors 0 and cash_missing 2 it is " · 공개 날짜 기록 없음 3일
    // · 캐시 장비 기록 없음 2건". Timeline payloads carry no cash_missing, which reads as 0.
    QString text;
    if (const std::int64_t missing = count_of(data, "missing"))
        text += QStringLiteral(" · 공개 날짜 기록 없음 ") + QString::number(missing) + QStringLiteral("일");
    if (const std::int64_t errors = count_of(data, "errors"))
        text += QStringLiteral(" · 조회 실패 ") + QString::number(errors) + QStringLiteral("일");
    if (const std::int64_t cash = count_of(data, "cash_missing"))
        text += QStringLiteral(" · 캐시 장비 기록 없음 ") + QString::number(cash) + QStringLiteral("건");
    return text;
}

// ---------------------------------------------------------------- session

std::string EquipmentDetailDialog::_history_session_key() const
{
    const Json& id = json::member(row, "_ocid");
    if (py::truthy(id))
        return py::str(id);
    // The opening row names the character, whatever the identity answer later calls it.
    return py::u8(text_of(json::member(row, "월드"))) + ":" + clean_text(json::member(row, "닉네임"));
}

void EquipmentDetailDialog::_save_history_session()
{
    // A bare ":" means that the row has neither an id nor a world or nickname. Nothing is saved
    // then, since all such rows would share one entry.
    const std::string key = _history_session_key();
    if (key == ":")
        return;
    // Erasing before setting makes a repeated save count as the newest entry, so the loop below
    // evicts the characters that were saved longest ago.
    _history_sessions.erase(key);
    _history_sessions.set(key, HistorySessionEntry{_timeline_cache, _outfit_cache});
    while (_history_sessions.size() > HISTORY_SESSION_LIMIT)
        _history_sessions.pop_oldest();
}

void EquipmentDetailDialog::_restore_history_session()
{
    const HistorySessionEntry* entry = _history_sessions.find(_history_session_key());
    if (entry == nullptr)
        return;
    // Both caches are replaced, so a tab for which the entry holds no result ends up without a
    // cache.
    _timeline_cache = entry->timeline;
    _outfit_cache = entry->outfit;
    if (_timeline_cache) {
        const TimelineCache saved = *_timeline_cache;
        timeline_limit->setValue(int(saved.parameters.limit));
        // Stays 0 when no item matches, which selects the first range. Saved parameters without
        // days match the item that has no data; saved days of 90 match the item whose data is 90.
        int index = 0;
        for (int i = 0; i < timeline_range->count(); ++i) {
            const QVariant data = timeline_range->itemData(i);
            const bool same =
                saved.parameters.days ? data.isValid() && data.toLongLong() == *saved.parameters.days : !data.isValid();
            if (same) {
                index = i;
                break;
            }
        }
        timeline_range->setCurrentIndex(index);
        const auto& kinds = saved.parameters.kinds;
        for (const auto& [kind, box] : t_filters) {
            // Signals are blocked so that restoring the boxes one by one does not set off their
            // handlers with a half-restored filter. The earlier blocking state is put back instead
            // of plainly unblocking.
            const bool was = box->blockSignals(true);
            box->setChecked(std::find(kinds.begin(), kinds.end(), kind) != kinds.end());
            box->blockSignals(was);
        }
        _timeline_ready_shared(saved.payload);
        // The ready handler has to run first: the prefix is put before the text found in the label
        // at this point.
        timeline_status->setText(QStringLiteral("저장된 Open API 조회 결과 · ") + timeline_status->text());
    }
    if (_outfit_cache) {
        // This is a copy because _outfit_ready_shared assigns _outfit_cache while the saved values
        // are in use.
        const OutfitCache saved = *_outfit_cache;
        const auto qdate = [](const core::equipment_engine::Day& day) {
            return QDate(int(day.year()), int(unsigned(day.month())), int(unsigned(day.day())));
        };
        // The controls are set before the result is shown because, with no active parameters,
        // _outfit_ready_shared reads the period and limit from them and caches the result under
        // those.
        outfit_start->setDate(qdate(saved.parameters.start));
        outfit_end->setDate(qdate(saved.parameters.end));
        outfit_limit->setValue(int(saved.parameters.limit));
        _outfit_ready_shared(saved.payload);
        outfit_status->setText(QStringLiteral("저장된 Open API 조회 결과 · ") + outfit_status->text());
    }
}

} // namespace kelvarn::ui::equipment_detail
