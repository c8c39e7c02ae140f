// The popup date picker: a "yyyy-MM-dd" field whose button drops the month calendar down in a menu.
#include "kelvarn/shared/calendar/calendar.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QLineEdit>
#include <QMenu>
#include <QSize>
#include <QTimer>
#include <QToolButton>
#include <QWidgetAction>

namespace kelvarn::shared::calendar {
namespace {

// Both reading and writing use this one format, so the text setDate writes reads back as the same
// day.
const QString ISO = QStringLiteral("yyyy-MM-dd");

// Gives an invalid QDate for text that is no day, such as "2024-02-30" or an empty field; callers
// test isValid() before using it.
QDate read_iso(const QString& text)
{
    return QDate::fromString(text.trimmed(), ISO);
}

// An invalid bound (a caller may pass one) limits nothing, as the calendar refuses it too.
bool before(const QDate& day, const QDate& minimum)
{
    return minimum.isValid() && day < minimum;
}

// An invalid QDate orders before every valid one, so without the isValid() test an invalid maximum
// would put every day beyond it. The bound itself is still in range.
bool after(const QDate& day, const QDate& maximum)
{
    return maximum.isValid() && day > maximum;
}

// Slots of the picker: whatever an override does, nothing escapes into Qt.
template <typename Step> void guarded(Step step)
{
    try {
        step();
    } catch (...) {
    }
}

} // namespace

PopupDatePicker::PopupDatePicker(PickerOptions options, QWidget* parent)
    : PopupDatePicker(DEFER_INIT, std::move(options), parent)
{
    init_picker();
}

// value_or replaces only an absent bound; an invalid date passed explicitly is kept in the member.
PopupDatePicker::PopupDatePicker(DeferInit, PickerOptions options, QWidget* parent)
    : QFrame(parent), minimum_qdate(options.minimum_qdate.value_or(QDate(1900, 1, 1))),
      maximum_qdate(options.maximum_qdate.value_or(QDate(2999, 12, 31)))
{
    setObjectName(QStringLiteral("datePicker"));

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    edit = new QLineEdit(options.value, this);
    edit->setObjectName(QStringLiteral("dateText"));
    edit->setPlaceholderText(QStringLiteral("YYYY-MM-DD"));
    // QLineEdit::setText does not emit editingFinished, so the text written by setDate does not
    // lead back here.
    connect(edit, &QLineEdit::editingFinished, this, [this] { guarded([this] { _normalize_text(); }); });
    layout->addWidget(edit, 1);

    button = new QToolButton(this);
    button->setObjectName(QStringLiteral("dateButton"));
    button->setFixedWidth(38);
    button->setCursor(Qt::PointingHandCursor);
    if (!options.icon_path.isEmpty()) {
        button->setIcon(QIcon(options.icon_path));
        button->setIconSize(QSize(20, 20));
    } else {
        button->setText(QStringLiteral("▣"));
    }
    layout->addWidget(button);

    menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("calendarMenu"));
    // Out of sight until the menu opens: its setup and every day set meanwhile only keep the calendar's
    // state, and the day buttons are built once, as the menu is about to show.
    calendar = new UnifiedCalendarWidget(menu, true);
    calendar->setMinimumDate(minimum_qdate);
    calendar->setMaximumDate(maximum_qdate);

    auto* action = new QWidgetAction(menu);
    action->setDefaultWidget(calendar);
    menu->addAction(action);
    button->setMenu(menu);
    button->setPopupMode(QToolButton::InstantPopup);

    connect(calendar, &UnifiedCalendarWidget::clicked, this,
            [this](QDate day) { guarded([this, day] { _picked(day); }); });
    // The number of week rows varies by month, so the calendar's height can change with the page
    // and the menu has to follow.
    connect(calendar, &UnifiedCalendarWidget::currentPageChanged, this,
            [this](int, int) { guarded([this] { _sync_popup_size(); }); });
    connect(menu, &QMenu::aboutToShow, this, [this] {
        // Deferral ends first, so whatever _prepare_popup renders builds its buttons directly. The
        // flush has its own guard and therefore runs even if _prepare_popup throws.
        calendar->defer_grid(false);
        guarded([this] { _prepare_popup(); });
        guarded([this] { calendar->flush_grid(); });
    });
    connect(menu, &QMenu::aboutToHide, calendar, [this] { calendar->defer_grid(true); });
}

void PopupDatePicker::init_picker()
{
    if (initialized_)
        return;
    // Set before setDate, so a call back into init_picker from an override or a slot does nothing.
    initialized_ = true;
    QDate day = read_iso(edit->text());
    // Without a readable value the picker starts on its maximum, 2999-12-31 if none was given;
    // today is used only when the maximum is invalid.
    if (!day.isValid())
        day = maximum_qdate.isValid() ? maximum_qdate : local_today();
    setDate(day);
}

QString PopupDatePicker::text() const
{
    return edit->text().trimmed();
}

void PopupDatePicker::setText(const QString& value)
{
    const QDate day = read_iso(value);
    if (day.isValid())
        setDate(day);
    else
        edit->setText(value);
}

// With "2024-05" in the field this returns the calendar's selected day, so the result can differ
// from what the user sees typed.
QDate PopupDatePicker::date() const
{
    const QDate day = read_iso(edit->text());
    return day.isValid() ? day : calendar->selectedDate();
}

void PopupDatePicker::setDate(const QDate& qdate)
{
    if (!qdate.isValid())
        return;
    QDate day = qdate;
    // With a range of 2024-01-10 to 2024-01-20, 2024-01-05 becomes 2024-01-10 and 2024-02-01
    // becomes 2024-01-20.
    if (before(day, minimum_qdate))
        day = minimum_qdate;
    else if (after(day, maximum_qdate))
        day = maximum_qdate;
    edit->setText(day.toString(ISO));
    calendar->setSelectedDate(day);
    _sync_popup_size();
    // Emitted last, so a slot that calls date() or text() already gets the new day.
    emit dateChanged(day);
}

void PopupDatePicker::setMinimumDate(const QDate& qdate)
{
    if (!qdate.isValid())
        return;
    minimum_qdate = qdate;
    calendar->setMinimumDate(qdate);
    // If the text is unreadable, date() is the calendar's selection, which the call above has
    // already moved to the bound, so the typed text stays and nothing is emitted.
    if (date() < qdate)
        setDate(qdate);
}

void PopupDatePicker::setMaximumDate(const QDate& qdate)
{
    if (!qdate.isValid())
        return;
    maximum_qdate = qdate;
    calendar->setMaximumDate(qdate);
    if (date() > qdate)
        setDate(qdate);
}

// Unreadable text is overwritten with the calendar's selected day.
void PopupDatePicker::_normalize_text()
{
    QDate day = read_iso(edit->text());
    if (!day.isValid())
        day = calendar->selectedDate();
    setDate(day);
}

void PopupDatePicker::_prepare_popup()
{
    // Typed text may not have been normalized yet; the calendar opens on its day, while the field
    // stays as it is and no signal goes out.
    const QDate day = read_iso(edit->text());
    if (day.isValid())
        calendar->setSelectedDate(day);
    _sync_popup_size();
    // Once more after the event loop has laid the calendar out.
    QTimer::singleShot(0, this, [this] { guarded([this] { _sync_popup_size(); }); });
}

// Writes the day itself rather than through the virtual setDate, so an override does not see
// clicks. The menu closes after the slots of dateChanged have run.
void PopupDatePicker::_picked(const QDate& qdate)
{
    if (!qdate.isValid() || before(qdate, minimum_qdate) || after(qdate, maximum_qdate))
        return;
    edit->setText(qdate.toString(ISO));
    calendar->setSelectedDate(qdate);
    _sync_popup_size();
    emit dateChanged(qdate);
    menu->close();
}

void PopupDatePicker::_sync_popup_size()
{
    menu->setFixedSize(calendar->width() + 10, calendar->height() + 10);
    menu->updateGeometry();
}

} // namespace kelvarn::shared::calendar
