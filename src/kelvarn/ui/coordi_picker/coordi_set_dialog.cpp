/*
 * Builds the popup that lists the items of each outfit set related to a name and passes a picked
 * item's name back through a callback. show_set_dialog looks the sets up first, closes the popup
 * remembered for that parent, then constructs, places and shows a new one. The constructor reads
 * the sets again and turns them into heading rows and item rows, recording a badge and an icon for
 * each item row in entries. sync_selection and cancel_images later work through those records,
 * while add_item relies on the name stored in the list item itself.
 */
#include <algorithm>
#include <string>

#include <QCursor>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidgetItem>
#include <QPointer>
#include <QScreen>
#include <QVBoxLayout>

#include "kelvarn/base/json.h"
#include "kelvarn/core/coordi_catalog/coordi_catalog.h"
#include "kelvarn/shared/bounded_label.h"
#include "kelvarn/ui/coordi_picker/coordi_picker.h"
#include "kelvarn/ui/coordi_picker/coordi_picker_internal.h"
#include "kelvarn/shared/result_view/table_keys.h"
#include "kelvarn/ui/row_failure.h"

namespace kelvarn::ui::coordi_picker {

namespace {

namespace catalog = core::coordi_catalog;
using shared::bounded_label::BoundedLabel;

const char* const POPUP_QSS =
    "QDialog#coordiSetPopup {background:#091a2e;border:1px solid #4b6793;border-radius:8px;}\n"
    "QLabel {color:#d8e9ff;background:transparent;border:0;}\n"
    "QLabel#sectionTitle {color:#8dd6ff;font-weight:600;}\n"
    "QLabel#selectedBadge {color:#91e5d4;font-size:10px;}\n"
    "QListWidget {background:#0b1c31;color:#d8e9ff;border:0;outline:0;}\n"
    "QListWidget::item {border-radius:5px;}\n"
    "QListWidget::item:hover {background:#203653;}\n"
    "QScrollBar:vertical {background:#07162a;width:7px;}\n"
    "QScrollBar::handle:vertical {background:#31577e;min-height:24px;border-radius:3px;}\n"
    "QScrollBar::add-line:vertical,QScrollBar::sub-line:vertical {height:0;}";

// A missing field and a field that is not a string both read as an empty string, so callers only
// need to test for emptiness.
QString text_of(const Json& record, const char* field)
{
    const Json* value = json::find_member(record, field);
    if (value == nullptr || !value->is_string())
        return {};
    return QString::fromStdString(value->get<std::string>());
}

// Returns a reference into the set itself, never a copy: the constructor keeps pointers to the
// elements and compares their addresses. The shared empty array is static so that the reference
// stays valid after the call.
const Json& list_of(const Json& set, const char* field)
{
    static const Json none = Json::array();
    const Json* value = json::find_member(set, field);
    return value != nullptr && value->is_array() ? *value : none;
}

// Null and the empty string count as no id, but a number does count, even 0. The constructor uses
// an entry with an id directly as its icon record and looks the others up by name.
bool has_id(const Json& entry)
{
    const Json* id = json::find_member(entry, "id");
    if (id == nullptr || id->is_null())
        return false;
    if (id->is_string())
        return !id->get<std::string>().empty();
    return true;
}

// Field by field, in any key order (two entries of the file are the same item however it lists them).
bool same_entry(const Json& a, const Json& b)
{
    if (a.is_object() && b.is_object()) {
        // With equal sizes, finding each key of a in b is enough; without this test, extra keys in
        // b would go unnoticed. Array elements, unlike keys, must match in order.
        if (a.size() != b.size())
            return false;
        for (auto it = a.begin(); it != a.end(); ++it) {
            const Json* other = json::find_member(b, it.key());
            if (other == nullptr || !same_entry(it.value(), *other))
                return false;
        }
        return true;
    }
    if (a.is_array() && b.is_array()) {
        if (a.size() != b.size())
            return false;
        for (std::size_t i = 0; i < a.size(); ++i)
            if (!same_entry(a[i], b[i]))
                return false;
        return true;
    }
    return a == b;
}

bool is_beauty(const QString& part)
{
    return part == QStringLiteral("헤어") || part == QStringLiteral("성형") || part == QStringLiteral("피부");
}

// Popups remembered per parent; a QPointer reads as null once Qt has deleted the popup.
QHash<const QWidget*, QPointer<CoordiSetDialog>>& popups()
{
    static QHash<const QWidget*, QPointer<CoordiSetDialog>> map;
    return map;
}

} // namespace

// The inner max keeps the left and top edges inside, then the outer min pulls the popup back from
// the right and bottom. QRect::right() is left + width - 1, hence the + 1: in an area 1920 wide
// from 0, a 320 wide popup wanted at 1800 lands at 1919 - 320 + 1 = 1600. The min comes last, so
// an oversized popup lines up with the right or bottom edge and overhangs at the left or top.
QPoint detail::popup_position(QPoint point, const QRect& area, QSize size)
{
    const int x = std::min(std::max(point.x(), area.left()), area.right() - size.width() + 1);
    const int y = std::min(std::max(point.y(), area.top()), area.bottom() - size.height() + 1);
    return {x, y};
}

// An empty selected_names is replaced by a function returning no names, so sync_selection can call
// it untested. An empty on_add is kept as it is and tested in add_item.
CoordiSetDialog::CoordiSetDialog(QWidget* parent, const QString& name, OnAdd on_add, SelectedNames selected_names)
    : QDialog(parent, Qt::Popup | Qt::FramelessWindowHint), _on_add(std::move(on_add)),
      _selected_names(selected_names ? std::move(selected_names) : [] { return QStringList(); })
{
    setObjectName(QStringLiteral("coordiSetPopup"));
    setWindowTitle(QStringLiteral("세트 구성"));
    // The popup deletes itself once closed or accepted, so a pointer kept beyond that must be a
    // QPointer, as in popups().
    setAttribute(Qt::WA_DeleteOnClose);
    setStyleSheet(QString::fromUtf8(POPUP_QSS));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 10, 10, 8);
    layout->setSpacing(5);

    const catalog::SetList sets = catalog::related_sets(name.toStdString());

    // Set and item names come from the catalog file: two lines at most in the fixed-size popup.
    auto* title = new BoundedLabel(sets.size() == 1 ? text_of(*sets.front(), "name")
                                                    : name + QStringLiteral(" · 관련 코디 %1개").arg(sets.size()),
                                   shared::bounded_label::Fit::Wrap, this);
    title->set_max_lines(2);
    title->setObjectName(QStringLiteral("sectionTitle"));
    layout->addWidget(title);

    std::size_t rewards = 0;
    // Counted per set: a reward listed by two sets adds 2 to the hint.
    for (const Json* set : sets)
        rewards += list_of(*set, "rewards").size();
    QString hint_text = QStringLiteral("더블클릭하여 추가");
    if (rewards != 0)
        hint_text += QStringLiteral(" · 추가 보상 %1개").arg(rewards);
    auto* hint = new QLabel(hint_text, this);
    hint->setStyleSheet(QStringLiteral("color:#839bb9;font-size:11px;"));
    layout->addWidget(hint);

    auto* keyed = new shared::result_view::KeyboardList(this);
    list = keyed;
    list->setAccessibleName(QStringLiteral("세트 구성품 · 더블클릭하여 추가"));
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    detail::forward_row_tips(list);
    layout->addWidget(list);

    for (const Json* set : sets) {
        // With several sets each block needs its own name. A single set already has its name in
        // the title, so it gets a heading only when it is an outfit collection, and then shows its
        // kind.
        if (sets.size() > 1)
            add_heading(text_of(*set, "name"));
        else if (text_of(*set, "collection_type") == QStringLiteral("outfit_collection"))
            add_heading(text_of(*set, "kind") + QStringLiteral(" · 코디 구성"));
        const Json& items = list_of(*set, "items");
        const Json& reward_list = list_of(*set, "rewards");
        // Items come first and rewards after them, as pointers to the original elements, so that
        // the first reward can be recognised by its address below.
        std::vector<const Json*> entries_of_set;
        for (const Json& entry : items)
            entries_of_set.push_back(&entry);
        for (const Json& entry : reward_list)
            entries_of_set.push_back(&entry);
        for (const Json* entry : entries_of_set) {
            // Compared by content, so an entry that stands in both lists is labelled as a reward
            // in both of its rows.
            const bool reward = std::any_of(reward_list.begin(), reward_list.end(),
                                            [&](const Json& r) { return same_entry(r, *entry); });
            // The address test matches only the first element of the reward list, which puts this
            // heading once per set, directly above the rewards, even when an equal entry appeared
            // among the items.
            if (!reward_list.empty() && entry == &reward_list.front())
                add_heading(QStringLiteral("추가 보상 · 착용 아이템"));
            const QString entry_name = text_of(*entry, "name");
            const QString part = text_of(*entry, "part");
            auto* item = new QListWidgetItem();
            // add_item reads the name from here. The item has no display text because the row
            // widget draws it, which is also why the accessible text is set separately.
            item->setData(Qt::UserRole, entry_name);
            item->setSizeHint(QSize(280, 44));
            QStringList tip;
            for (const char* field : {"condition", "note"})
                if (const QString t = text_of(*entry, field); !t.isEmpty())
                    tip << t;
            // With neither condition nor note the tip is empty, and then forward_row_tips can show
            // the full text of a cut label instead.
            item->setToolTip(tip.join(QLatin1Char('\n')));
            item->setData(Qt::AccessibleTextRole, entry_name + QStringLiteral(" · ") + part);
            list->addItem(item);

            auto* row = new QWidget();
            // Its texts stand on the list's row: in the picked row they take the picked row's colour.
            row->setProperty(shared::result_view::ON_ROW_GROUND, true);
            auto* box = new QHBoxLayout(row);
            box->setContentsMargins(4, 2, 4, 2);
            box->setSpacing(8);
            RemoteImageLabel* icon = is_beauty(part) ? new BeautyIcon(36) : new RemoteImageLabel(36);
            // An entry without an id is looked up by name; if that finds nothing or throws, the
            // row shows a plain symbol and stays pickable.
            const Json* record = has_id(*entry) ? entry : nullptr;
            if (record == nullptr) {
                try {
                    record = catalog::identified_item(entry_name.toStdString());
                } catch (...) {
                    record = nullptr; // an unreadable catalog identifies nothing
                }
            }
            if (record == nullptr) {
                icon->setText(QStringLiteral("◇"));
            } else {
                // An address that cannot be built leaves the icon on its placeholder; the row stays usable.
                try {
                    icon->set_remote(QString::fromStdString(catalog::icon_url(*record)));
                } catch (...) {
                }
            }
            box->addWidget(icon);
            auto* text = new BoundedLabel(entry_name + QLatin1Char('\n') +
                                          (reward ? QStringLiteral("추가 보상 · ") : QString()) + part);
            text->set_max_lines(2);
            box->addWidget(text, 1);
            auto* badge = new QLabel(QString());
            badge->setObjectName(QStringLiteral("selectedBadge"));
            box->addWidget(badge);
            // The row widget covers its list item, so without this it would take the hover and
            // double clicks meant for the list.
            row->setAttribute(Qt::WA_TransparentForMouseEvents);
            list->setItemWidget(item, row);
            // One record per row, not per name: an item found in two sets has two badges, and
            // sync_selection updates both.
            entries.push_back(Entry{entry_name, badge, icon});
        }
    }

    shared::result_view::make_keyboard_table(
        keyed, shared::result_view::EnterKey::OpensRow,
        [this](const QModelIndex& index) { add_item(list->item(index.row())); },
        row_failure::notice(this, windowTitle(), row_failure::PICK_FAILED));
    // finished follows both accept and reject, so icon requests still running are cancelled
    // whichever way the popup ends.
    connect(this, &QDialog::finished, this, [this](int) { cancel_images(); });
    // Must come after the loop, since it only reaches badges already recorded in entries.
    sync_selection();
    // Each row, headings included, counts 44 px up to the cap: 5 rows give 90 + 220 = 310, while 8
    // rows would give 442 and are held at 430, where the list scrolls.
    setFixedSize(320, std::min(430, 90 + 44 * list->count()));
}

// Headings carry no flags, so they cannot be selected, and no UserRole name, so add_item ignores
// them.
void CoordiSetDialog::add_heading(const QString& text)
{
    auto* item = new QListWidgetItem(text);
    item->setFlags(Qt::NoItemFlags);
    item->setSizeHint(QSize(280, 32));
    item->setForeground(QColor(Qt::cyan));
    item->setToolTip(text);
    list->addItem(item);
}

// A null item or a heading returns early and leaves the popup open. Otherwise the popup closes
// after the callback, even when the callback threw.
void CoordiSetDialog::add_item(QListWidgetItem* item)
{
    try {
        const QString name = item == nullptr ? QString() : item->data(Qt::UserRole).toString();
        if (name.isEmpty())
            return;
        if (_on_add)
            _on_add(name);
    } catch (...) {
        // The caller reports its own refusals; nothing may leave a slot.
    }
    accept();
}

// If the callback throws, chosen stays empty and every badge is cleared.
void CoordiSetDialog::sync_selection()
{
    QStringList chosen;
    try {
        chosen = _selected_names();
    } catch (...) {
    }
    for (const Entry& entry : entries)
        entry.badge->setText(chosen.contains(entry.name) ? QStringLiteral("선택됨") : QString());
}

void CoordiSetDialog::cancel_images()
{
    for (const Entry& entry : entries)
        entry.icon->cancel_remote();
}

CoordiSetDialog* show_set_dialog(QWidget* parent, const QString& name, CoordiSetDialog::OnAdd on_add,
                                 CoordiSetDialog::SelectedNames selected_names, std::optional<QPoint> anchor)
{
    catalog::SetList sets;
    try {
        sets = catalog::related_sets(name.toStdString());
    } catch (...) {
        return nullptr; // an unreadable sets file holds no set
    }
    if (sets.empty())
        return nullptr;
    auto& remembered = popups();
    // value() gives a null QPointer for an unknown parent, and a popup already deleted reads as
    // null too, so only a living one is closed.
    if (QPointer<CoordiSetDialog> earlier = remembered.value(parent); earlier)
        earlier->close();
    auto* popup = new CoordiSetDialog(parent, name, std::move(on_add), std::move(selected_names));
    // The key stays in the map after its popup is gone, so the cleanup is connected only once per
    // parent. Removing it on destruction keeps a later widget at the same address from finding a
    // stale entry.
    if (!remembered.contains(parent))
        QObject::connect(parent, &QObject::destroyed, [parent] { popups().remove(parent); });
    remembered.insert(parent, popup);

    const QPoint point = anchor ? *anchor : QCursor::pos() + QPoint(12, 0);
    QScreen* screen = QGuiApplication::screenAt(point);
    if (screen == nullptr && parent != nullptr)
        screen = parent->screen();
    if (screen == nullptr)
        screen = QGuiApplication::primaryScreen();
    // With no screen at all the area is the popup's own rectangle at the point, so popup_position
    // returns the point unchanged.
    const QRect area = screen != nullptr ? screen->availableGeometry() : QRect(point, popup->size());
    popup->move(detail::popup_position(point, area, popup->size()));
    popup->show();
    // Gives the list the keyboard at once, so a row can be picked without a click first.
    popup->list->setFocus();
    return popup;
}

} // namespace kelvarn::ui::coordi_picker
