// The HEXA core picker of the conditions page: the grid of core levels drawn from a job's stored core
// list, the background loader that learns missing or stale lists, and the level conditions read off
// the grid. GUI thread only.
#include "kelvarn/ui/character_finder_module/character_finder_module.h"

#include <algorithm>
#include <exception>
#include <map>
#include <string>
#include <utility>

#include <QComboBox>
#include <QCoreApplication>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QSpinBox>
#include <QTextDocument>
#include <QTimer>
#include <QVBoxLayout>

#include "kelvarn/base/py.h"
#include "kelvarn/core/hexa_catalog/hexa_catalog.h"
#include "kelvarn/shared/remote_image_label.h"
#include "kelvarn/ui/character_finder_module/search/detailed_checkpoint.h"
#include "kelvarn/ui/character_finder_module/evaluation/finder_values.h"
#include "kelvarn/ui/character_finder_module/search/hexa_loader.h"
#include "kelvarn/ui/responsive/responsive_grid.h"

namespace kelvarn::ui::character_finder_module {

namespace hexa = core::hexa_catalog;

namespace {

// The selector entry that names no single job. _request_hexa_catalog treats it like an empty name:
// it draws a bare grid and starts no loader.
const QString ALL_JOBS = QStringLiteral("전체");
constexpr int ICON_SIZE = 44;
constexpr int LEVEL_WIDTH = 105;
constexpr int GRID_BREAKPOINT = 950;
// Passed to first_line when the text of a failed save goes into the status label.
constexpr std::size_t SAVE_ERROR_LIMIT = 200;

// Selector text and job names in loader answers both pass through here before they are compared,
// and the result is also the catalog key. Comparing raw text on one side would make a matching job
// look like another one.
QString clean_job(const QString& job)
{
    return QString::fromStdString(_clean(Json(job.toStdString())));
}

// Core names come from the API: shown as typed, never as markup.
QLabel* plain_label(const QString& text, const QString& object_name)
{
    auto* label = new QLabel;
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setObjectName(object_name);
    label->setWordWrap(true);
    label->setMinimumWidth(0);
    return label;
}

// Builds the level input of one grid row. 0 is the range minimum, where Qt shows the special text
// instead of "Lv. 0", so an untouched box reads as not applied and _hexa_conditions skips it. A
// reserved box is disabled because no core stands behind it.
QSpinBox* level_box(bool reserved)
{
    auto* box = new QSpinBox;
    box->setObjectName(QStringLiteral("hexaLevel"));
    box->setRange(0, hexa::HEXA_MAX_LEVEL);
    box->setPrefix(QStringLiteral("Lv. "));
    box->setFixedWidth(LEVEL_WIDTH);
    if (reserved) {
        box->setSpecialValueText(QStringLiteral("—"));
        box->setEnabled(false);
    } else {
        box->setSpecialValueText(QStringLiteral("미적용"));
        box->setToolTip(QStringLiteral(
            "미적용은 검색 조건에서 제외됩니다. Lv.1~30을 입력하면 해당 코어 레벨을 정확히 비교합니다."));
    }
    box->setValue(0);
    return box;
}

// Adds up the lengths of the array groups and skips other values: two entries in one group, one in
// another and a null group give 3. Anything but an object gives 0.
std::size_t entry_count(const Json& groups)
{
    std::size_t count = 0;
    if (groups.is_object())
        for (const auto& [type, entries] : groups.items())
            if (entries.is_array())
                count += entries.size();
    return count;
}

} // namespace

// Empties a layout and everything nested in it but keeps the layout itself, so the caller can fill
// it again. takeAt hands over the item, which is why each branch has to free it.
void DetailedCharacterFinderModule::_clear_layout_widgets(QLayout* layout)
{
    if (layout == nullptr)
        return;
    while (QLayoutItem* item = layout->takeAt(0)) {
        // deleteLater waits for the event loop, so the widget is hidden at once; otherwise the old
        // boxes could still show beside their replacements. The item does not own its widget and
        // is deleted separately.
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
            delete item;
        } else if (QLayout* nested = item->layout()) {
            // A nested layout is its own layout item, so deleting it after it has been emptied
            // frees both, and no separate delete of the item follows.
            _clear_layout_widgets(nested);
            delete nested;
        } else {
            delete item;
        }
    }
}

// Rebuilds the whole grid from one job's groups. Entered levels survive when the same canonical
// type and core name appear again; levels of cores absent from the new list are dropped, also when
// an empty grid is drawn while a list loads.
void DetailedCharacterFinderModule::_render_hexa_groups(const Json& groups)
{
    // The levels have to be read before the old boxes are given up for deletion. Zeros need no
    // entry, since a new box starts at 0.
    std::map<std::pair<QString, QString>, int> previous;
    for (const auto& [key, spin] : hexa_spins)
        if (spin != nullptr && spin->value() > 0)
            previous[key] = spin->value();
    // Cleared before the early return too, so that _hexa_conditions finds no box of the grid being
    // replaced.
    hexa_spins.clear();
    if (hexa_groups_layout == nullptr)
        return;
    if (_hexa_grid != nullptr)
        _hexa_grid->deleteLater();
    // Reset here because a new one is made only when there is a search viewport.
    _hexa_grid = nullptr;
    _clear_layout_widgets(hexa_groups_layout);

    // Anything but an object is drawn as an empty catalog. The list built below points into this
    // copy, so it has to live until the drawing loop ends.
    const Json source = groups.is_object() ? groups : Json::object();
    // True once one group holds an entry. It decides whether blank rows speak of cores still to
    // come or ask for a list to be loaded.
    bool has_catalog = false;
    for (const auto& [type, entries] : source.items())
        has_catalog = has_catalog || (entries.is_array() && !entries.empty());

    // Static because the ordered list stores pointers; every known type without an array shares
    // this one empty list.
    static const Json NO_ENTRIES = Json::array();
    std::vector<std::pair<std::string, const Json*>> ordered;
    // The known types come first, in their fixed order, and get a box even when the source lacks
    // them, so the grid keeps its shape from job to job.
    for (std::string_view type : hexa::HEXA_TYPE_ORDER) {
        const auto found = source.find(type);
        ordered.emplace_back(std::string(type), found != source.end() && found->is_array() ? &*found : &NO_ENTRIES);
    }
    // Other types follow the known ones. Those placed above are skipped, so that no type gets two
    // boxes.
    for (const hexa::GroupItem& item : hexa::ordered_group_items(source))
        if (std::find(hexa::HEXA_TYPE_ORDER.begin(), hexa::HEXA_TYPE_ORDER.end(), item.type) ==
                hexa::HEXA_TYPE_ORDER.end() &&
            item.entries->is_array())
            ordered.emplace_back(item.type, item.entries);

    hexa_group_boxes.clear();
    hexa_slot_rows.clear();
    QList<QWidget*> boxes;
    for (std::size_t idx = 0; idx < ordered.size(); ++idx) {
        const QString type = QString::fromStdString(ordered[idx].first);
        const Json& entries = *ordered[idx].second;
        // Short groups are padded with blank rows up to HEXA_GROUP_SLOTS; a longer group gets one
        // row per entry and no padding. The group's hint shows the entry count against this total.
        const std::size_t row_total = std::max<std::size_t>(hexa::HEXA_GROUP_SLOTS, entries.size());
        auto [box, body] =
            _subgroup(type, QStringLiteral("%1 / %2").arg(qsizetype(entries.size())).arg(qsizetype(row_total)));
        box->setObjectName(QStringLiteral("detailSubPanel"));
        if (auto* title = box->findChild<QLabel*>(QStringLiteral("detailGroupTitle"))) {
            title->setTextFormat(Qt::PlainText); // a type outside the four comes from the API
            title->setText(type);
        }
        hexa_group_boxes.emplace_back(type, box);
        hexa_slot_rows.emplace_back(type, std::vector<HexaSlotRow>{});
        // This reference points into the last element of hexa_slot_rows. It stays valid because
        // the vector grows again only in the next pass of the loop.
        std::vector<HexaSlotRow>& rows = hexa_slot_rows.back().second;
        // Levels and conditions are keyed by the normalized type, while the box title shows the
        // type as the source spells it.
        const QString canonical = QString::fromStdString(hexa::normalize_hexa_type(Json(ordered[idx].first)));

        auto* grid = new QGridLayout;
        grid->setContentsMargins(0, 0, 0, 0);
        grid->setHorizontalSpacing(8);
        grid->setVerticalSpacing(5);
        grid->setColumnStretch(1, 1);
        for (std::size_t r = 0; r < row_total; ++r) {
            const Json* entry = r < entries.size() ? &entries[r] : nullptr;
            // A row past the end of the list, an entry that is not an object and an empty object
            // all count as blank.
            const bool reserved = entry == nullptr || !entry->is_object() || entry->empty();
            HexaSlotRow row{};
            if (reserved) {
                auto* icon = new QLabel(QStringLiteral("+"));
                icon->setFixedSize(ICON_SIZE, ICON_SIZE);
                icon->setAlignment(Qt::AlignCenter);
                icon->setObjectName(QStringLiteral("hexaReservedIcon"));
                QLabel* name = plain_label(has_catalog ? QStringLiteral("추가 예정") : QStringLiteral("코어 목록 대기"),
                                           QStringLiteral("hexaReservedName"));
                name->setToolTip(has_catalog ? QStringLiteral("새 코어가 공개되어 조회되면 이 자리에 표시됩니다.")
                                             : QStringLiteral("세부 직업을 선택하고 코어 목록을 조회해 주세요."));
                row = {icon, name, level_box(true)};
            } else {
                const QString name = QString::fromStdString(_clean(json::member(*entry, "name")));
                const QString skill = QString::fromStdString(_clean(json::member(*entry, "icon_skill_name")));
                QString tip = name;
                // The skill line is added only when it tells more than the core name already does.
                if (!skill.isEmpty() && skill != name)
                    tip += QStringLiteral("\n대표 스킬: ") + skill;
                // Escaped rich text keeps the line break while the names stay as typed.
                const QString tool_tip = Qt::convertFromPlainText(tip, Qt::WhiteSpaceNormal);
                auto* icon = new shared::remote_images::RemoteImageLabel(ICON_SIZE);
                icon->setObjectName(QStringLiteral("hexaSkillIcon"));
                icon->setToolTip(tool_tip);
                const Json& address = json::member(*entry, "icon");
                // An entry whose icon is missing or not a string still gets its row, with an empty
                // address for the picture.
                icon->set_remote(address.is_string() ? QString::fromStdString(address.get<std::string>()) : QString());
                QLabel* label = plain_label(name, QStringLiteral("fieldLabel"));
                label->setToolTip(tool_tip);
                QSpinBox* level = level_box(false);
                // The same pair is the key in previous and hexa_spins, which is what lets a level
                // find its core again after a redraw.
                const std::pair<QString, QString> key{canonical, name};
                if (const auto kept = previous.find(key); kept != previous.end())
                    level->setValue(kept->second);
                // Keys in hexa_spins stay unique: a later entry with the same canonical type and
                // name takes over the slot, so one core yields at most one condition.
                const auto same = std::find_if(hexa_spins.begin(), hexa_spins.end(),
                                               [&key](const auto& item) { return item.first == key; });
                if (same != hexa_spins.end())
                    same->second = level;
                else
                    hexa_spins.emplace_back(key, level);
                row = {icon, label, level};
            }
            const int line = static_cast<int>(r);
            grid->addWidget(row.icon, line, 0);
            grid->addWidget(row.name, line, 1);
            grid->addWidget(row.level, line, 2);
            // Keeps blank rows and core rows equally high, whatever their labels need.
            grid->setRowMinimumHeight(line, ICON_SIZE);
            rows.push_back(row);
        }
        body->addLayout(grid);
        hexa_groups_layout->addWidget(box, static_cast<int>(idx / 2), static_cast<int>(idx % 2));
        boxes << box;
    }
    // Takes over the arrangement of the boxes by viewport width. Without a viewport the two-column
    // placement made above remains.
    if (_search_viewport != nullptr)
        _hexa_grid = new responsive::ResponsiveGrid(_search_viewport, hexa_groups_layout, boxes, GRID_BREAKPOINT);
}

// A job change does not force a load, so a fresh stored list is enough.
void DetailedCharacterFinderModule::_on_hexa_job_changed(const QString& job_name)
{
    _request_hexa_catalog(job_name, false);
}

// Draws what is already known first and then decides whether a loader has to run, so the grid
// matches the selected job without waiting. Only one loader is held at a time.
void DetailedCharacterFinderModule::_request_hexa_catalog(const QString& job_name, bool force)
{
    const QString job_text = clean_job(job_name);
    if (hexa_status == nullptr || hexa_core_catalog == nullptr)
        return;
    // A loader already running is left alone. Its answer is still stored, and the selector check
    // in _on_hexa_catalog_loaded keeps it off this grid.
    if (job_text.isEmpty() || job_text == ALL_JOBS) {
        hexa_status->setText(QStringLiteral("HEXA 검색은 세부 직업을 하나 선택했을 때 사용할 수 있습니다."));
        _render_hexa_groups(Json::object());
        return;
    }
    const std::string name = job_text.toStdString();
    const Json cached = hexa_core_catalog->get(name);
    if (py::truthy(cached)) {
        _render_hexa_groups(cached);
        hexa_status->setText(job_text + QStringLiteral(" · 저장된 코어 목록 표시 중"));
        // A fresh list ends an unforced request here. A stale or forced one goes on, and the
        // stored list stays visible meanwhile.
        if (!force && hexa_core_catalog->is_fresh(name, 24.0))
            return;
    } else {
        _render_hexa_groups(Json::object());
        hexa_status->setText(job_text + QStringLiteral(" · HEXA 코어 목록 불러오는 중..."));
    }
    // A held loader is busy until its finished notification has been handled, also when its thread
    // has already ended: a second loader started in that gap would be taken for the first one.
    if (hexa_loader != nullptr) {
        // Holds one request, the latest. Choosing B and then C while A loads leaves only C to
        // follow A.
        _hexa_pending = std::make_pair(job_text, force);
        return;
    }
    if (hexa_refresh_btn != nullptr)
        hexa_refresh_btn->setEnabled(false);
    auto* loader = new HexaCatalogLoadThread(job_text, app_dir, this, force);
    // Set before the start, since _on_hexa_catalog_finished compares the ended thread with this
    // pointer.
    hexa_loader = loader;
    hexa_wait->clear();
    // The base text to which the countdown handler in the constructor appends its wait. While it
    // is empty, that handler leaves the status alone.
    _hexa_loading_text = hexa_status != nullptr ? hexa_status->text() : QString();
    connect(loader, &HexaCatalogLoadThread::api_wait, hexa_wait, &shared::api_wait::Countdown::set);
    connect(loader, &HexaCatalogLoadThread::api_pace, hexa_wait, &shared::api_wait::Countdown::set_pace);
    connect(loader, &HexaCatalogLoadThread::api_retry, hexa_wait, &shared::api_wait::Countdown::set_retry);
    // Exceptions must not travel out of a slot into Qt's event handling, so each handler is
    // wrapped.
    connect(loader, &HexaCatalogLoadThread::loaded, this,
            [this](const QString& job, const Json& groups, const QString& missing) {
                try {
                    _on_hexa_catalog_loaded(job, groups, missing);
                } catch (...) {
                }
            });
    connect(loader, &HexaCatalogLoadThread::failed, this, [this](const QString& job, const QString& message) {
        try {
            _on_hexa_catalog_failed(job, message);
        } catch (...) {
        }
    });
    // The loader is captured so that the handler can tell which thread ended, even if hexa_loader
    // has changed by then.
    connect(loader, &QThread::finished, this, [this, loader] {
        try {
            _on_hexa_catalog_finished(loader);
        } catch (...) {
        }
    });
    loader->start();
}

// Stores the answer first and draws it second. A list for a job the user has since left is
// therefore kept for later, though nothing on the page changes.
void DetailedCharacterFinderModule::_on_hexa_catalog_loaded(const QString& job_name, const Json& groups,
                                                            const QString& missing)
{
    _hexa_loading_text.clear(); // first: the wait's end must not bring the loading text back
    hexa_wait->clear();
    const QString job_text = clean_job(job_name);
    const std::string name = job_text.toStdString();
    QString save_failure;
    if (py::truthy(groups) && hexa_core_catalog != nullptr) {
        try {
            hexa_core_catalog->update(name, groups, "nexon-open-api");
        } catch (const std::exception& error) {
            // The merge is already in memory; only the file kept its earlier content.
            save_failure = QString::fromStdString(first_line(error.what(), SAVE_ERROR_LIMIT));
        }
    }
    if (job_box == nullptr || clean_job(job_box->currentText()) != job_text)
        return;
    // The stored list is preferred over the bare answer because it also holds what was merged
    // earlier. The answer itself is the fallback when the catalog returns nothing.
    Json merged = hexa_core_catalog != nullptr ? hexa_core_catalog->get(name) : Json::object();
    if (!py::truthy(merged))
        merged = groups;
    _render_hexa_groups(merged);
    QString text =
        job_text + QStringLiteral(" · HEXA 코어 %1개 · 종류별 자동 표시").arg(qsizetype(entry_count(merged)));
    // Learned from one world type's characters only: the list may lack cores the other would show.
    if (!missing.isEmpty())
        text += QStringLiteral(" · ") + missing;
    // Null means that no save failed. An exception with an empty message gives an empty but
    // non-null string and is still reported.
    if (!save_failure.isNull())
        text += QStringLiteral(" · 코어 목록 파일 저장 실패: ") + save_failure;
    if (hexa_status != nullptr)
        hexa_status->setText(text);
}

// Changes the status only: the grid drawn by _request_hexa_catalog stays, with the levels entered
// in it. A failure for a job no longer selected is not shown.
void DetailedCharacterFinderModule::_on_hexa_catalog_failed(const QString& job_name, const QString& message)
{
    _hexa_loading_text.clear();
    hexa_wait->clear();
    const QString job_text = clean_job(job_name);
    if (job_box == nullptr || hexa_status == nullptr || clean_job(job_box->currentText()) != job_text)
        return;
    if (hexa_core_catalog != nullptr && py::truthy(hexa_core_catalog->get(job_text.toStdString())))
        hexa_status->setText(job_text + QStringLiteral(" · 저장된 코어 목록 사용 중 · 새로고침 실패"));
    else
        hexa_status->setText(job_text + QStringLiteral(" · 코어 목록 조회 실패: ") + message);
}

// Ends the busy state that _request_hexa_catalog set, after success and failure alike, and then
// starts the request that was held back. A null argument stands for the current loader.
void DetailedCharacterFinderModule::_on_hexa_catalog_finished(HexaCatalogLoadThread* ended)
{
    if (ended == nullptr)
        ended = hexa_loader;
    // A thread that is no longer the current one is only deleted; the button, the wait text and
    // the pending request belong to the current loader.
    if (ended != hexa_loader) {
        ended->deleteLater();
        return;
    }
    _hexa_loading_text.clear();
    hexa_wait->clear();
    if (hexa_refresh_btn != nullptr)
        hexa_refresh_btn->setEnabled(true);
    hexa_loader = nullptr;
    if (ended != nullptr)
        ended->deleteLater();
    // Taken out and emptied in one step, so a held request runs once.
    const std::optional<std::pair<QString, bool>> pending = std::exchange(_hexa_pending, std::nullopt);
    if (!pending)
        return;
    // Runs from the event loop after this handler has returned. With the page as context, Qt drops
    // the call if the page is destroyed first.
    QTimer::singleShot(0, this, [this, job = pending->first, force = pending->second] {
        try {
            // A request for a job the selector no longer shows would draw a grid that does not match it.
            if (job_box == nullptr || clean_job(job_box->currentText()) != job)
                return;
            _request_hexa_catalog(job, force);
        } catch (...) {
        }
    });
}

// Reads the boxes in hexa_spins and adds one condition for each level above 0. A box at 7 gives an
// object with the core's canonical type, its name and level 7; an untouched grid gives an empty
// array.
Json DetailedCharacterFinderModule::_hexa_conditions()
{
    Json conditions = Json::array();
    for (const auto& [key, spin] : hexa_spins) {
        if (spin == nullptr || spin->value() <= 0)
            continue;
        Json condition = Json::object();
        condition["type"] = key.first.toStdString();
        condition["name"] = key.second.toStdString();
        condition["level"] = spin->value();
        conditions.push_back(std::move(condition));
    }
    return conditions;
}

// Detaches the loader from a page that is going away without waiting for the thread. The loader
// passes to the application object and deletes itself when its run ends.
void DetailedCharacterFinderModule::_release_hexa_loader()
{
    // Pointer and pending request are dropped first, so nothing here can lead to another load.
    HexaCatalogLoadThread* loader = std::exchange(hexa_loader, nullptr);
    _hexa_pending.reset();
    if (loader == nullptr)
        return;
    // Nobody is left to read its answer.
    loader->stop();
    // Cuts the handlers that capture this page before the loader begins to outlive it.
    disconnect(loader, nullptr, this, nullptr);
    QCoreApplication* app = QCoreApplication::instance();
    if (app == nullptr)
        return; // stays a child: its destructor waits for the run
    // Destroying a running QThread aborts the process.
    loader->setParent(app);
    connect(loader, &QThread::finished, loader, &QObject::deleteLater);
    // The thread may have ended before the connection above was made, and its signal would not
    // come again. Qt accepts a second deleteLater on the same object.
    if (loader->isFinished())
        loader->deleteLater();
}

} // namespace kelvarn::ui::character_finder_module
