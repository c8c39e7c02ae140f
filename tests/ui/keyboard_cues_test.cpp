// The application's keyboard cues: Enter on a focused button clicks it, and the focus ring's place
// around the focused control.
#include <functional>
#include <memory>

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QKeyEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

#include "kelvarn/ui/town/town.h"
#include "support/qt_app.h"

namespace {

namespace town = kelvarn::ui::town;

// Three passes let work that one pass posts, such as a ring moved in answer to a focus or move
// event, be handled by a later pass. It does not wait for timers that are not yet due.
void settle()
{
    for (int i = 0; i < 3; ++i)
        QApplication::processEvents();
}

// Counts the Enter presses that reach a widget: what a page would take for its own.
class EnterCounter : public QObject
{
public:
    int enters = 0;

protected:
    // Sits on the window, not on the button: Qt offers a key press to the focused widget first and
    // to its parents while it stays unaccepted, so a count here means the controls below let the
    // key go.
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            // The comparison adds 1 or 0, and Return and the keypad's Enter count alike.
            enters += key == Qt::Key_Return || key == Qt::Key_Enter;
        }
        // False lets the event go on to the window, so counting changes nothing in what is being
        // measured.
        return false;
    }
};

// Each row builds a fresh window with its own click and key counts, so no row sees the leftovers
// of another. Both counts matter: the click shows that the cue acted, the zero at the window that
// the key stopped there.
TEST(KeyboardCues, EnterOnAFocusedButtonClicksItOnceAndGoesNoFurther)
{
    kelvarn::testing::ensure_qt_app();
    town::install_focus_cues();
    town::install_focus_cues(); // a second call adds no second click
    struct Case
    {
        const char* name;
        // A factory, because the button has to be new in each round: the layout hands it to the
        // window, which deletes it at the end of the round.
        std::function<QAbstractButton*()> make;
        bool dialog;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        bool repeat;
        int clicks;
    };
    const auto push = [] { return new QPushButton(QStringLiteral("조건 초기화")); };
    const Case cases[] = {
        {"push button, Return", push, false, Qt::Key_Return, Qt::NoModifier, false, 1},
        {"push button, keypad Enter", push, false, Qt::Key_Enter, Qt::KeypadModifier, false, 1},
        {"tool button", [] { return new QToolButton; }, false, Qt::Key_Return, Qt::NoModifier, false, 1},
        {"push button in a dialog", push, true, Qt::Key_Return, Qt::NoModifier, false, 1},
        {"held down", push, false, Qt::Key_Return, Qt::NoModifier, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<QWidget> window(c.dialog ? new QDialog : new QWidget);
        auto* layout = new QVBoxLayout(window.get());
        // Stands first in the tab order, so the button under test gets the focus through setFocus
        // and not by being the window's first control.
        layout->addWidget(new QPushButton(QStringLiteral("앞")));
        QAbstractButton* button = c.make();
        layout->addWidget(button);
        int clicks = 0;
        QObject::connect(button, &QAbstractButton::clicked, [&clicks] { ++clicks; });
        EnterCounter reached;
        window->installEventFilter(&reached);
        window->show();
        // hasFocus is true only inside the active window, so activation comes before setFocus and
        // its check.
        QApplication::setActiveWindow(window.get());
        button->setFocus();
        ASSERT_TRUE(button->hasFocus());

        // sendEvent delivers at once and leaves ownership with the caller, so the event can live
        // on the stack and both counts are final when it returns.
        QKeyEvent press(QEvent::KeyPress, c.key, c.modifiers, QString(), c.repeat);
        QApplication::sendEvent(button, &press);

        EXPECT_EQ(clicks, c.clicks);
        // Holds for the auto-repeat row too: a held key gives no click, yet it is swallowed and
        // not handed to the page.
        EXPECT_EQ(reached.enters, 0) << "the page saw the key";
    }
}

// A check box is a QAbstractButton as well, so a cue that went by that base class alone would
// toggle it here. The press must pass through it unused and reach the window exactly once.
TEST(KeyboardCues, EnterOnACheckBoxIsLeftToThePage)
{
    kelvarn::testing::ensure_qt_app();
    town::install_focus_cues();
    QWidget window;
    auto* box = new QCheckBox(QStringLiteral("프리셋 확인"));
    (new QVBoxLayout(&window))->addWidget(box);
    EnterCounter reached;
    window.installEventFilter(&reached);
    window.show();
    QApplication::setActiveWindow(&window);
    box->setFocus();

    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(box, &press);

    EXPECT_FALSE(box->isChecked());
    EXPECT_EQ(reached.enters, 1);
}

// The ring's room on each side: FOCUS_RING_OUTSET where nothing is nearer, the gap to the parent's
// edge or to the nearest neighbour where that is smaller.
TEST(KeyboardCues, RingTakesTheRoomThatTheParentAndTheNeighboursLeave)
{
    kelvarn::testing::ensure_qt_app();
    struct Case
    {
        const char* name;
        QRect target;
        std::vector<QRect> neighbours;
        QMargins room; // left, top, right, bottom
    };
    // The parent is 200 by 100. In the third row the target ends at 139 + 60 = 199 and 75 + 24 =
    // 99, which leaves 1 px right and below. In the neighbour row the gap is 82 - 80 = 2. A widget
    // that overlaps the target, like the backdrop, takes no room.
    const Case cases[] = {
        {"room all round", {20, 20, 60, 24}, {}, {3, 3, 3, 3}},
        {"flush with the parent's top left", {0, 0, 60, 24}, {}, {0, 0, 3, 3}},
        {"one pixel from the parent's bottom right", {139, 75, 60, 24}, {}, {3, 3, 1, 1}},
        {"a neighbour on the right, 2 px apart", {20, 20, 60, 24}, {{82, 20, 30, 24}}, {3, 3, 2, 3}},
        {"touching neighbours left and below", {20, 20, 60, 24}, {{0, 22, 20, 10}, {30, 44, 20, 10}}, {0, 3, 3, 0}},
        {"a neighbour beside but not level", {20, 20, 60, 24}, {{81, 50, 30, 24}}, {3, 3, 3, 3}},
        {"a backdrop under the control", {20, 20, 60, 24}, {{0, 0, 200, 100}}, {3, 3, 3, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The parent is not shown, so none of these widgets is visible on screen; the neighbours
        // must count all the same, and just the explicitly hidden one must not.
        QWidget parent;
        parent.resize(200, 100);
        for (const QRect& r : c.neighbours)
            (new QWidget(&parent))->setGeometry(r);
        auto* target = new QWidget(&parent);
        target->setGeometry(c.target);
        auto* hidden = new QWidget(&parent); // hidden widgets leave the room alone
        // For a target at (20, 20, 60, 24) this gives (80, 19, 62, 26), touching its right edge:
        // if it counted, the room on the right would drop from 3 to 0.
        hidden->setGeometry(c.target.adjusted(-1, -1, 1, 1).translated(c.target.width() + 1, 0));
        hidden->hide();
        EXPECT_EQ(town::focus_ring_rect(target), c.target.marginsAdded(c.room));
    }
}

// A plain container's edge is crossed into the room around the container; a scroll area's viewport
// (like a window's edge) is not, and neither is a neighbour of the container.
TEST(KeyboardCues, RingCrossesAPlainParentsEdgeButNotAViewportsOrANeighbours)
{
    kelvarn::testing::ensure_qt_app();
    QWidget window;
    window.resize(300, 200);
    auto* row = new QWidget(&window);
    row->setGeometry(10, 10, 200, 30);
    auto* right_of_row = new QWidget(&window);
    right_of_row->setGeometry(211, 10, 40, 30); // one pixel right of the row
    auto* target = new QWidget(row);
    target->setGeometry(0, 0, 200, 30); // flush with the row on every side
    // The rectangle is in the row's coordinates, so it may start below zero: (-3, -3, 204, 36).
    // The row ends at x = 210 and its neighbour starts at 211, hence 1 on the right.
    EXPECT_EQ(town::focus_ring_rect(target), QRect(0, 0, 200, 30).marginsAdded({3, 3, 1, 3}));

    // Declared after the window, so it is destroyed first and leaves its parent before the window
    // deletes its children.
    QScrollArea area(&window);
    area.setGeometry(20, 60, 200, 100);
    auto* host = new QWidget;
    host->resize(400, 400);
    area.setWidget(host);
    auto* field = new QWidget(host);
    field->setGeometry(0, 0, 80, 24);
    // The host is larger than the viewport, so right and below have the full 3 px, while the
    // field's left and top lie on the viewport's edge and get none.
    EXPECT_EQ(town::focus_ring_rect(field), QRect(0, 0, 80, 24).marginsAdded({0, 0, 3, 3}));
}

TEST(KeyboardCues, RingFollowsTheFocusAndItsControl)
{
    kelvarn::testing::ensure_qt_app();
    town::install_focus_cues();
    QWidget window;
    window.resize(300, 200);
    auto* first = new QPushButton(QStringLiteral("하나"), &window);
    first->setGeometry(20, 20, 80, 30);
    auto* second = new QPushButton(QStringLiteral("둘"), &window);
    second->setGeometry(150, 20, 80, 30);
    window.show();
    QApplication::setActiveWindow(&window);
    // Looks the ring up anew at each call and gives null while the window has none, which is why
    // the first use is an ASSERT.
    const auto ring = [&window]() -> QWidget* { return window.findChild<QWidget*>(QStringLiteral("focusRing")); };

    first->setFocus();
    settle();
    ASSERT_NE(ring(), nullptr);
    EXPECT_TRUE(ring()->isVisible());
    // 20 - 3 = 17 and 80 + 6 = 86 by 30 + 6 = 36. The buttons stand 50 px apart, so neither
    // narrows the other's ring.
    EXPECT_EQ(ring()->geometry(), QRect(17, 17, 86, 36));

    second->setFocus();
    settle();
    EXPECT_EQ(ring()->geometry(), QRect(147, 17, 86, 36));
    // The focus stays where it is, so the ring has to follow the control's own move.
    second->move(150, 100);
    settle();
    EXPECT_EQ(ring()->geometry(), QRect(147, 97, 86, 36));

    second->clearFocus();
    settle();
    EXPECT_FALSE(ring()->isVisible());
}

} // namespace
