// The keyboard cues of the application: the focus ring that follows the focused control, and Enter on
// a focused button. Qt's own focus looks come from the style and the sheets and are invisible or a faint
// tint on many of the themed controls; one ring drawn over the window marks them all alike.
#include "kelvarn/ui/town/town.h"

#include <algorithm>

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QKeyEvent>
#include <QMargins>
#include <QPainter>
#include <QPen>
#include <QPointer>
#include <QProxyStyle>
#include <QPushButton>
#include <QRadioButton>
#include <QStyleOption>
#include <QToolButton>
#include <QVariant>
#include <QWidget>

namespace kelvarn::ui::town {
namespace {

constexpr const char* CUES_PROPERTY = "_town_focus_cues";
constexpr int RING_RADIUS = 5;

// A widget that shows only part of its children: a scroll area's viewport, or a window. The ring stays
// within it; any other parent's edge it may cross into the room around that parent.
bool clips(const QWidget* w)
{
    if (w->isWindow())
        return true;
    const auto* area = qobject_cast<const QAbstractScrollArea*>(w->parentWidget());
    return area != nullptr && area->viewport() == w;
}

// The room beside `w` on each side (left, top, right, bottom), at most FOCUS_RING_OUTSET: up to the
// nearest visible neighbour level with it, and up to its parent's edge, or past that edge into the
// room the parent has in turn.
QMargins room_around(const QWidget* w)
{
    const QWidget* parent = w->parentWidget();
    if (parent == nullptr || w->isWindow())
        return {};
    const QRect box = w->geometry();
    const QRect area = parent->rect();
    int left = box.left() - area.left();
    int top = box.top() - area.top();
    int right = area.right() - box.right();
    int bottom = area.bottom() - box.bottom();
    if (!clips(parent) && (left < FOCUS_RING_OUTSET || top < FOCUS_RING_OUTSET || right < FOCUS_RING_OUTSET ||
                           bottom < FOCUS_RING_OUTSET)) {
        const QMargins beyond = room_around(parent);
        left += std::max(0, beyond.left());
        top += std::max(0, beyond.top());
        right += std::max(0, beyond.right());
        bottom += std::max(0, beyond.bottom());
    }
    left = std::min(left, FOCUS_RING_OUTSET);
    top = std::min(top, FOCUS_RING_OUTSET);
    right = std::min(right, FOCUS_RING_OUTSET);
    bottom = std::min(bottom, FOCUS_RING_OUTSET);
    for (const QObject* child : parent->children()) {
        if (child == w || !child->isWidgetType())
            continue;
        const auto* sibling = static_cast<const QWidget*>(child);
        if (sibling->isWindow() || sibling->isHidden() || sibling->objectName() == QLatin1String("focusRing"))
            continue;
        const QRect g = sibling->geometry();
        // A sibling under or over the control (a backdrop) leaves the room around it as it is.
        if (g.intersects(box))
            continue;
        const bool beside = g.top() <= box.bottom() && g.bottom() >= box.top();
        const bool above_or_below = g.left() <= box.right() && g.right() >= box.left();
        if (beside && g.left() > box.right())
            right = std::min(right, g.left() - box.right() - 1);
        if (beside && g.right() < box.left())
            left = std::min(left, box.left() - g.right() - 1);
        if (above_or_below && g.top() > box.bottom())
            bottom = std::min(bottom, g.top() - box.bottom() - 1);
        if (above_or_below && g.bottom() < box.top())
            top = std::min(top, box.top() - g.bottom() - 1);
    }
    return {std::max(0, left), std::max(0, top), std::max(0, right), std::max(0, bottom)};
}

// The ring itself: a child of the focused control's window, on top of its siblings, transparent to
// the mouse and to the sheets of its parents.
class FocusRing : public QWidget
{
public:
    explicit FocusRing(QWidget* window) : QWidget(window)
    {
        setObjectName(QStringLiteral("focusRing"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
        // A page sheet's "QWidget{background:...}" would otherwise fill the ring's whole box; the
        // widget's own sheet always wins over its parents'. Nothing in it is for the theme to tone.
        setProperty("villageCustom", true);
        setStyleSheet(QStringLiteral("background:transparent;border:0;"));
    }

    // The ring's outer rectangle in this widget's coordinates; the widget may be clipped smaller.
    void set_ring(const QRect& ring)
    {
        if (ring == ring_)
            return;
        ring_ = ring;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPen pen(colors().color("focus"), FOCUS_RING_WIDTH);
        pen.setJoinStyle(Qt::MiterJoin);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        // The pen straddles the path: half a width in keeps the straight runs on whole pixels.
        const qreal half = FOCUS_RING_WIDTH / 2.0;
        painter.drawRoundedRect(QRectF(ring_).adjusted(half, half, -half, -half), RING_RADIUS, RING_RADIUS);
    }

    void changeEvent(QEvent* event) override
    {
        // A scene switch sets the application palette: the next paint reads the new focus colour.
        if (event->type() == QEvent::PaletteChange)
            update();
        QWidget::changeEvent(event);
    }

private:
    QRect ring_;
};

bool is_enter(const QKeyEvent* key)
{
    return (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
           (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}

class FocusCues : public QObject
{
public:
    explicit FocusCues(QApplication* app) : QObject(app)
    {
        connect(app, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
            try {
                follow(now);
            } catch (...) {
                // A slot: the ring stays where it was.
            }
        });
        app->installEventFilter(this);
        follow(QApplication::focusWidget());
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        try {
            switch (event->type()) {
            case QEvent::KeyPress:
                return click_on_enter(watched, static_cast<QKeyEvent*>(event));
            case QEvent::Move:
            case QEvent::Resize:
            case QEvent::Show:
            case QEvent::Hide:
                // The control or anything around it moved (a scroll, a layout pass, a page switch).
                if (target_ != nullptr && watched != ring_ && watched->isWidgetType() &&
                    (watched == target_ || static_cast<QWidget*>(watched)->isAncestorOf(target_)))
                    schedule();
                break;
            default:
                break;
            }
        } catch (...) {
            // An event filter must not throw; the event goes on as if unfiltered.
        }
        return false;
    }

private:
    // Outside a dialog a push button ignores Enter, and everywhere a tool button does; both then
    // reach the page, which would take the key for its own. The focused button takes it instead.
    static bool click_on_enter(QObject* watched, QKeyEvent* key)
    {
        if (!is_enter(key))
            return false;
        auto* button = qobject_cast<QAbstractButton*>(watched);
        if (button == nullptr || qobject_cast<QCheckBox*>(button) != nullptr ||
            qobject_cast<QRadioButton*>(button) != nullptr || !button->hasFocus())
            return false;
        // Held down, the key clicks once.
        if (!key->isAutoRepeat() && button->isEnabled())
            button->click();
        return true;
    }

    void follow(QWidget* focused)
    {
        QWidget* target = focused != nullptr ? focus_ring_target(focused) : nullptr;
        if (target != nullptr && (target->isWindow() || target->window()->windowType() == Qt::Popup))
            target = nullptr;
        target_ = target;
        place();
    }

    void schedule()
    {
        if (pending_)
            return;
        pending_ = true;
        // After the layout pass that moved the control has moved its neighbours too.
        QMetaObject::invokeMethod(
            this,
            [this] {
                pending_ = false;
                try {
                    place();
                } catch (...) {
                }
            },
            Qt::QueuedConnection);
    }

    void place()
    {
        QWidget* target = target_.data();
        if (target == nullptr || !target->isVisible() || target->parentWidget() == nullptr) {
            if (ring_ != nullptr)
                ring_->hide();
            return;
        }
        QWidget* window = target->window();
        if (ring_ == nullptr)
            ring_ = new FocusRing(window);
        else if (ring_->parentWidget() != window)
            ring_->setParent(window);
        QWidget* parent = target->parentWidget();
        const QRect ring(parent->mapTo(window, focus_ring_rect(target).topLeft()), focus_ring_rect(target).size());
        // What the scroll areas around it let show: the ring scrolls out of sight with its control.
        QRect visible = ring & window->rect();
        for (QWidget* up = parent; up != window && up != nullptr; up = up->parentWidget())
            if (clips(up))
                visible &= QRect(up->mapTo(window, QPoint(0, 0)), up->size());
        if (visible.isEmpty()) {
            ring_->hide();
            return;
        }
        ring_->setGeometry(visible);
        ring_->set_ring(ring.translated(-visible.topLeft()));
        ring_->raise();
        ring_->show();
    }

    QPointer<QWidget> target_;
    QPointer<FocusRing> ring_;
    bool pending_ = false;
};

} // namespace

QWidget* focus_ring_target(QWidget* focused)
{
    QWidget* target = focused;
    while (target != nullptr && target->parentWidget() != nullptr &&
           (qobject_cast<QAbstractSpinBox*>(target->parentWidget()) != nullptr ||
            qobject_cast<QComboBox*>(target->parentWidget()) != nullptr))
        target = target->parentWidget();
    return target;
}

QRect focus_ring_rect(const QWidget* target)
{
    return target->geometry().marginsAdded(room_around(target));
}

namespace {

// The ring marks focus; the style's own dotted focus rectangle (the Windows styles draw one on a
// button once a key was pressed) would be a second mark beside it.
class NoFocusRectStyle : public QProxyStyle
{
public:
    using QProxyStyle::QProxyStyle;
    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override
    {
        if (element == PE_FrameFocusRect)
            return;
        QProxyStyle::drawPrimitive(element, option, painter, widget);
    }
};

} // namespace

void install_focus_cues()
{
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (app == nullptr || app->property(CUES_PROPERTY).value<QObject*>() != nullptr)
        return;
    QApplication::setStyle(new NoFocusRectStyle(QApplication::style()->name()));
    auto* cues = new FocusCues(app);
    app->setProperty(CUES_PROPERTY, QVariant::fromValue(static_cast<QObject*>(cues)));
}

} // namespace kelvarn::ui::town
