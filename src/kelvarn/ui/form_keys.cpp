#include "kelvarn/ui/form_keys.h"

#include <algorithm>
#include <tuple>
#include <vector>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCompleter>
#include <QEvent>
#include <QGridLayout>
#include <QHash>
#include <QKeyEvent>
#include <QLayout>
#include <QLineEdit>
#include <QPointer>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVariant>
#include <QWidget>

namespace kelvarn::ui::form_keys {
namespace {

constexpr const char* FORM_PROPERTY = "searchForm";
constexpr const char* OPENED_PROPERTY = "_form_keys_opened";

// A widget whose focus goes to one of its own children (a tab widget and its tab bar) is one stop: Qt
// moves it in the tab order together with its children, and moving the child alone would leave the
// widget behind as a second way into it.
bool is_compound(const QWidget* w)
{
    const QWidget* proxy = w->focusProxy();
    return proxy != nullptr && w->isAncestorOf(proxy);
}

bool is_stop(const QWidget* w)
{
    return !w->isWindow() && (w->focusPolicy() & Qt::TabFocus) == Qt::TabFocus &&
           (w->focusProxy() == nullptr || is_compound(w));
}

// The widgets of `layout` in the order it shows them: a grid by rows, then columns.
void laid_out(QLayout* layout, QList<QWidget*>& out)
{
    struct Item
    {
        int row;
        int column;
        QLayoutItem* item;
    };
    std::vector<Item> items;
    auto* grid = qobject_cast<QGridLayout*>(layout);
    for (int i = 0; i < layout->count(); ++i) {
        int row = 0, column = i, span_rows = 0, span_columns = 0;
        if (grid != nullptr)
            grid->getItemPosition(i, &row, &column, &span_rows, &span_columns);
        items.push_back({row, column, layout->itemAt(i)});
    }
    std::stable_sort(items.begin(), items.end(), [](const Item& a, const Item& b) {
        return std::tie(a.row, a.column) < std::tie(b.row, b.column);
    });
    for (const Item& item : items) {
        if (QWidget* widget = item.item->widget())
            out.append(widget);
        else if (QLayout* inner = item.item->layout())
            laid_out(inner, out);
    }
}

// The child widgets of `w` in layout order; those outside its layout follow in creation order.
QList<QWidget*> children_in_order(QWidget* w)
{
    QList<QWidget*> out;
    if (QLayout* layout = w->layout())
        laid_out(layout, out);
    out.removeIf([w](QWidget* child) { return child->parentWidget() != w; });
    for (QObject* child : w->children())
        if (child->isWidgetType() && !out.contains(static_cast<QWidget*>(child)))
            out.append(static_cast<QWidget*>(child));
    return out;
}

void collect_stops(QWidget* w, QList<QWidget*>& out)
{
    for (QWidget* widget : children_in_order(w)) {
        if (widget->isWindow())
            continue;
        if (is_stop(widget))
            out.append(widget);
        if (!is_compound(widget))
            collect_stops(widget, out);
    }
}

// A field: what Enter in it means "search with this". Buttons take Enter for their own click, item
// views for their current item; the inner line edit of a spin box or combo box counts as its box.
bool is_field(QWidget* focused)
{
    for (QWidget* w = focused; w != nullptr; w = w->parentWidget()) {
        if (qobject_cast<QAbstractSpinBox*>(w) != nullptr || qobject_cast<QComboBox*>(w) != nullptr)
            return true;
        if (w != focused)
            break;
    }
    return qobject_cast<QLineEdit*>(focused) != nullptr || qobject_cast<QCheckBox*>(focused) != nullptr ||
           qobject_cast<QRadioButton*>(focused) != nullptr;
}

// Margin kept around a field the focus comes to, so the row beside it shows a little too.
constexpr int REVEAL_MARGIN = 8;

// Scrolls every area around `field`, the innermost first, until the field is drawn whole: a field the
// keyboard reaches is one the player sees, and the arrow keys never change a box out of sight.
void reveal(QWidget* field)
{
    // The inner line edit of a spin box or combo box shows as its box.
    if (QWidget* box = field->parentWidget();
        box != nullptr && (qobject_cast<QAbstractSpinBox*>(box) != nullptr || qobject_cast<QComboBox*>(box) != nullptr))
        field = box;
    for (QWidget* up = field->parentWidget(); up != nullptr; up = up->parentWidget()) {
        auto* area = qobject_cast<QScrollArea*>(up);
        if (area == nullptr || area->widget() == nullptr || !area->widget()->isAncestorOf(field))
            continue;
        // The whole box, not the text cursor that ensureWidgetVisible would show of a line edit.
        const QRect box(field->mapTo(area->widget(), QPoint(0, 0)), field->size());
        // A field of the page's first screen, scrolled to from below, shows with the page's head.
        QScrollBar* bar = area->verticalScrollBar();
        if (box.top() - REVEAL_MARGIN < bar->value() && box.bottom() + REVEAL_MARGIN < area->viewport()->height())
            bar->setValue(bar->minimum());
        area->ensureVisible(box.center().x(), box.center().y(), box.width() / 2 + REVEAL_MARGIN,
                            box.height() / 2 + REVEAL_MARGIN);
    }
}

class SearchForm : public QObject
{
public:
    SearchForm(QWidget* form, QAbstractButton* start, std::function<bool()> busy, const QList<QWidget*>& after)
        : QObject(form), form_(form), start_(start), busy_(std::move(busy))
    {
        for (QWidget* w : after)
            after_.append(w);
        form->setProperty(FORM_PROPERTY, true);
        form->installEventFilter(this);
        connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
            try {
                if (now == nullptr || !(form_ == now || form_->isAncestorOf(now)))
                    return;
                order();
                // A click lands on what the player sees already; the page stays where it is.
                if (QGuiApplication::mouseButtons() == Qt::NoButton)
                    reveal(now);
            } catch (...) {
                // A slot: the chain stays as it was.
            }
        });
        order();
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        auto* key = static_cast<QKeyEvent*>(event);
        if ((key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) ||
            (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
            return false;
        try {
            if (watched != form_)
                return enter_in_suggestions(watched, key);
            QWidget* focused = QApplication::focusWidget();
            if (focused == nullptr || !form_->isAncestorOf(focused) || !is_field(focused))
                return false;
            start(key);
            return true;
        } catch (...) {
            // An event filter must not throw; the key then does nothing.
            return true;
        }
    }

private:
    void start(const QKeyEvent* key)
    {
        // A held key starts one search, and a running search is not stopped by it.
        if (!key->isAutoRepeat() && start_ != nullptr && !(busy_ && busy_()))
            start_->click();
    }

    // Enter while a field's suggestion list is open goes to the list, whose completer takes the entry
    // the player moved to (if any), closes the list and keeps the key from the form. The key then
    // goes on to start the search, as in a browser's address bar.
    bool enter_in_suggestions(QObject* popup, QKeyEvent* key)
    {
        QPointer<QCompleter> completer = completers_.value(popup);
        if (completer == nullptr || !static_cast<QWidget*>(popup)->isVisible())
            return false;
        QPointer<QWidget> field = completer->widget();
        if (field == nullptr || !form_->isAncestorOf(field))
            return false;
        // QCompleter's own filter on its popup, which runs after this one; eventFilter is public on
        // QObject.
        static_cast<QObject*>(completer.data())->eventFilter(popup, key);
        if (field != nullptr && field->hasFocus() && !static_cast<QWidget*>(popup)->isVisible() &&
            is_field(QApplication::focusWidget()))
            start(key);
        return true;
    }

    // The suggestion lists of the form's fields pass Enter here first. Watching the popup, which a
    // completer makes on first use, puts this filter ahead of the completer's own.
    void watch_suggestions(const QList<QWidget*>& stops)
    {
        for (QWidget* stop : stops) {
            QCompleter* completer = nullptr;
            if (auto* edit = qobject_cast<QLineEdit*>(stop))
                completer = edit->completer();
            else if (auto* box = qobject_cast<QComboBox*>(stop))
                completer = box->completer();
            if (completer == nullptr || completer->completionMode() == QCompleter::InlineCompletion)
                continue;
            QWidget* popup = completer->popup();
            if (popup == nullptr || completers_.contains(popup))
                continue;
            completers_.insert(popup, completer);
            popup->installEventFilter(this);
            connect(popup, &QObject::destroyed, this, [this, popup] { completers_.remove(popup); });
        }
    }

    // Fields first, then the stops after them, each block kept in its own order.
    void order()
    {
        QList<QWidget*> stops = tab_stops(form_);
        for (const QPointer<QWidget>& w : after_) {
            if (w == nullptr)
                continue;
            if (is_stop(w))
                stops.append(w);
            if (!is_compound(w))
                collect_stops(w, stops);
        }
        watch_suggestions(stops);
        if (stops.size() == ordered_.size() &&
            std::equal(stops.begin(), stops.end(), ordered_.begin(),
                       [](QWidget* w, const QPointer<QWidget>& was) { return was.data() == w; }))
            return;
        for (qsizetype i = 1; i < stops.size(); ++i)
            QWidget::setTabOrder(stops[i - 1], stops[i]);
        ordered_.clear();
        for (QWidget* w : stops)
            ordered_.append(w);
    }

    QWidget* form_;
    QPointer<QAbstractButton> start_;
    std::function<bool()> busy_;
    QList<QPointer<QWidget>> after_;
    // Guarded: a row drawn anew may get the address of a deleted one and must still be put in order.
    QList<QPointer<QWidget>> ordered_;
    QHash<QObject*, QPointer<QCompleter>> completers_; // by popup
};

} // namespace

void make_search_form(QWidget* form, QAbstractButton* start, std::function<bool()> busy, const QList<QWidget*>& after)
{
    new SearchForm(form, start, std::move(busy), after);
}

QList<QWidget*> tab_stops(QWidget* form)
{
    QList<QWidget*> out;
    collect_stops(form, out);
    return out;
}

QWidget* first_field(QWidget* page)
{
    if (page == nullptr)
        return nullptr;
    QList<QWidget*> forms;
    if (page->property(FORM_PROPERTY).toBool())
        forms.append(page);
    for (QWidget* w : page->findChildren<QWidget*>())
        if (w->property(FORM_PROPERTY).toBool())
            forms.append(w);
    for (QWidget* form : forms) {
        if (form != page && !form->isVisibleTo(page))
            continue;
        for (QWidget* stop : tab_stops(form))
            if (stop->isEnabled() && (stop == page || stop->isVisibleTo(page)))
                return stop;
    }
    return nullptr;
}

bool focus_first_field(QWidget* page)
{
    QWidget* field = first_field(page);
    if (field == nullptr)
        return false;
    page->setProperty(OPENED_PROPERTY, true);
    field->setFocus(Qt::OtherFocusReason);
    return true;
}

void focus_on_open(QWidget* page)
{
    if (page == nullptr)
        return;
    QWidget* kept = page->focusWidget();
    if (page->property(OPENED_PROPERTY).toBool() && kept != nullptr && kept->isVisibleTo(page) && kept->isEnabled())
        kept->setFocus(Qt::OtherFocusReason);
    else
        focus_first_field(page);
}

} // namespace kelvarn::ui::form_keys
