#include "kelvarn/ui/focus_rules.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QHash>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVariant>
#include <QWidget>

namespace kelvarn::ui::focus_rules {
namespace {

constexpr const char* RULES_PROPERTY = "_focus_rules";

bool takes_focus(const QWidget* w)
{
    return w->focusPolicy() != Qt::NoFocus;
}

// The control a click or key on `w` is for: `w` or the nearest widget around it that takes the focus,
// within its window; a scroll area is no control.
QWidget* control_of(QWidget* w)
{
    for (; w != nullptr && !w->isWindow(); w = w->parentWidget())
        if (takes_focus(w) && qobject_cast<QScrollArea*>(w) == nullptr)
            return w;
    return nullptr;
}

bool holds_control(const QWidget* content)
{
    if (content == nullptr)
        return false;
    for (const QWidget* w : content->findChildren<QWidget*>())
        if ((w->focusPolicy() & Qt::TabFocus) == Qt::TabFocus)
            return true;
    return takes_focus(content);
}

// The main action of the two dialog kits' sheets.
bool is_main_button(const QPushButton* button)
{
    return button->objectName() == QLatin1String("primary") || button->objectName() == QLatin1String("popupPrimary");
}

// The ✕ in the themed dialog kit's header.
bool is_header_close(const QWidget* w)
{
    return w->objectName() == QLatin1String("popupClose");
}

bool is_dialog_window(const QWidget* w)
{
    return w->isWindow() && qobject_cast<const QDialog*>(w) != nullptr && w->windowType() != Qt::Popup &&
           w->windowType() != Qt::ToolTip;
}

class FocusRules : public QObject
{
public:
    explicit FocusRules(QApplication* app) : QObject(app) { app->installEventFilter(this); }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (!watched->isWidgetType())
            return false;
        try {
            auto* w = static_cast<QWidget*>(watched);
            switch (event->type()) {
            case QEvent::Polish:
                if (auto* area = qobject_cast<QScrollArea*>(w))
                    polish(area);
                break;
            case QEvent::MouseButtonPress:
            case QEvent::MouseButtonDblClick:
                if (QWidget* control = control_of(w))
                    last_input_ = control;
                break;
            case QEvent::KeyPress:
                if (QWidget* focused = QApplication::focusWidget())
                    last_input_ = focused;
                break;
            case QEvent::Show:
                if (is_dialog_window(w))
                    opened(w);
                break;
            case QEvent::Hide:
                if (is_dialog_window(w))
                    closed(w);
                break;
            default:
                break;
            }
        } catch (...) {
            // An event filter must not throw; the focus then goes where Qt puts it.
        }
        return false;
    }

private:
    // A scroll area left at Qt's default takes the focus by a click and by Tab, and its ring then goes
    // round the whole form. Only one with nothing else to reach stays a Tab stop.
    static void polish(QScrollArea* area)
    {
        if (area->focusPolicy() != Qt::StrongFocus)
            return; // chosen by its page
        area->setFocusPolicy(holds_control(area->widget()) ? Qt::NoFocus : Qt::TabFocus);
    }

    void opened(QWidget* dialog)
    {
        remember_opener(dialog);
        if (dialog->focusWidget() == nullptr)
            focus_first_control(dialog);
    }

    // A dialog that picks no control of its own opens on its default button, where Enter goes anyway;
    // else on its first text field, as a form does; else on the button its sheet marks as the main one;
    // else on its first control after the header's close button, which comes last. Qt would take the
    // first stop, which may be that close button or a page of text with the ring round all of it.
    static void focus_first_control(QWidget* dialog)
    {
        const auto usable = [dialog](const QWidget* w) {
            return w->isEnabled() && w->isVisibleTo(dialog) && (w->focusPolicy() & Qt::TabFocus) == Qt::TabFocus;
        };
        const QList<QPushButton*> buttons = dialog->findChildren<QPushButton*>();
        QWidget* first = nullptr;
        QWidget* header_close = nullptr;
        QWidget* field = nullptr;
        for (QWidget* w = dialog->nextInFocusChain(); w != dialog && field == nullptr; w = w->nextInFocusChain()) {
            if (!dialog->isAncestorOf(w) || !usable(w) || w->focusProxy() != nullptr ||
                qobject_cast<QScrollArea*>(w) != nullptr)
                continue;
            if (first == nullptr && !is_header_close(w))
                first = w;
            if (header_close == nullptr && is_header_close(w))
                header_close = w;
            if (auto* edit = qobject_cast<QLineEdit*>(w); edit != nullptr && !edit->isReadOnly())
                field = w;
        }
        QWidget* pick = nullptr;
        for (QPushButton* button : buttons)
            if (pick == nullptr && button->isDefault() && usable(button))
                pick = button;
        if (pick == nullptr)
            pick = field;
        for (QPushButton* button : buttons)
            if (pick == nullptr && is_main_button(button) && usable(button))
                pick = button;
        if (pick == nullptr)
            pick = first != nullptr ? first : header_close;
        if (pick != nullptr)
            pick->setFocus(Qt::OtherFocusReason);
    }

    void remember_opener(QWidget* dialog)
    {
        QWidget* opener = last_input_.data();
        const auto inside = [dialog](const QWidget* w) { return w == dialog || dialog->isAncestorOf(w); };
        if (opener == nullptr || inside(opener))
            opener = QApplication::focusWidget();
        if (opener == nullptr || inside(opener))
            return;
        if (!openers_.contains(dialog))
            connect(dialog, &QObject::destroyed, this, [this, dialog] { openers_.remove(dialog); });
        openers_.insert(dialog, opener);
    }

    // Set while the dialog hides, before or after its parent window is active again: Qt gives the
    // focus back to that window's remembered focus widget, which this makes the opener.
    void closed(QWidget* dialog)
    {
        const QPointer<QWidget> opener = openers_.take(dialog);
        if (opener == nullptr || !opener->isVisible() || !opener->isEnabled() || !takes_focus(opener))
            return;
        opener->setFocus(Qt::OtherFocusReason);
    }

    QPointer<QWidget> last_input_;
    QHash<QObject*, QPointer<QWidget>> openers_; // by dialog
};

} // namespace

void install_focus_rules()
{
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (app == nullptr || app->property(RULES_PROPERTY).value<QObject*>() != nullptr)
        return;
    auto* rules = new FocusRules(app);
    app->setProperty(RULES_PROPERTY, QVariant::fromValue(static_cast<QObject*>(rules)));
}

void move_to_chain_end(const QList<QWidget*>& stops)
{
    for (QWidget* w : stops) {
        if (w == nullptr || w->isWindow())
            continue;
        QWidget* window = w->window();
        // Qt leaves the order alone when either widget takes no focus (the window's footer label, last
        // in its chain): the last widget that takes it stands for the end.
        QWidget* last = window->previousInFocusChain();
        while (last != window && !takes_focus(last))
            last = last->previousInFocusChain();
        if (last != w && last != window)
            QWidget::setTabOrder(last, w);
    }
}

} // namespace kelvarn::ui::focus_rules
