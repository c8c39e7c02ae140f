/*
 * Sends wheel events to widgets and checks that an application-wide guard keeps the wheel from
 * changing inputs and tab bars, and scrolls a surrounding area instead. The tests judge this by
 * comparing scroll bar positions with the inputs' values after each notch. The guard belongs to
 * qApp and outlives a single test, so the fixture's install runs again before each one and has to
 * be harmless when repeated.
 */
#include "kelvarn/shared/wheel_guard.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QListWidget>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include "support/qt_app.h"

namespace {

namespace wg = kelvarn::shared::wheel_guard;

// One notch of the wheel (up or down) over `target`'s centre, sent through the application.
bool wheel(QWidget* target, int notches = -1, QPoint at = QPoint(-1, -1))
{
    // A negative x stands for "no point given" and selects the centre.
    const QPoint local = at.x() < 0 ? target->rect().center() : at;
    const QPointF global = QPointF(target->mapToGlobal(local));
    // Qt counts the angle in eighths of a degree and 120 is one usual notch, so -1 gives -120 and
    // scrolls down, while 1 gives 120 and scrolls up. The pixel delta stays null, as with an
    // ordinary mouse wheel.
    QWheelEvent event(QPointF(local), global, QPoint(), QPoint(0, 120 * notches), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    // sendEvent runs the filters installed on qApp before the target sees the event, which is how
    // the guard gets its turn. The accepted flag afterwards tells whether the event was used up.
    QApplication::sendEvent(target, &event);
    return event.isAccepted();
}

// A tall scrolled form: a spin box, a date editor, an editable and a plain drop-down, a line edit.
struct Form
{
    Form()
    {
        area.resize(300, 200);
        auto* content = new QWidget;
        auto* layout = new QVBoxLayout(content);
        spin = new QSpinBox;
        spin->setRange(0, 100);
        // The inputs start away from their limits (50 of 0..100, index 1 of 0..2), so a step in
        // either direction would show.
        spin->setValue(50);
        date = new QDateEdit(QDate(2025, 6, 15));
        editable = new QComboBox;
        editable->setEditable(true);
        editable->addItems({"a", "b", "c"});
        editable->setCurrentIndex(1);
        plain = new QComboBox;
        plain->addItems({"x", "y", "z"});
        plain->setCurrentIndex(1);
        field = new QLineEdit;
        list = new QListWidget;
        for (int i = 0; i < 50; ++i)
            list->addItem(QString::number(i));
        // Fifty rows in 80 pixels give the list a scroll range of its own.
        list->setFixedHeight(80);
        for (QWidget* w : std::initializer_list<QWidget*>{spin, date, editable, plain, field, list})
            layout->addWidget(w);
        // Makes the content far taller than the 200 pixel area, so the form has room to scroll.
        layout->addSpacing(1500);
        area.setWidget(content);
        area.setWidgetResizable(true);
        area.show();
    }
    int scroll() const { return area.verticalScrollBar()->value(); }
    void top() { area.verticalScrollBar()->setValue(0); }

    QScrollArea area;
    // The layout makes these widgets children of the content, which the area owns, so the pointers
    // stay valid as long as the form does.
    QSpinBox* spin;
    QDateEdit* date;
    QComboBox* editable;
    QComboBox* plain;
    QLineEdit* field;
    QListWidget* list;
};

class WheelGuard : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The application has to exist before qApp is handed to the guard.
        kelvarn::testing::ensure_qt_app();
        wg::install_input_wheel_guard(qApp);
    }
};

TEST_F(WheelGuard, InstallingTwiceLeavesOneGuard)
{
    // SetUp has already installed one, so this is the repeated call. The single child found and
    // the object recorded in the property must be the same guard.
    wg::install_input_wheel_guard(qApp);
    const auto guards = qApp->findChildren<wg::InputWheelGuard*>(Qt::FindDirectChildrenOnly);
    ASSERT_EQ(guards.size(), 1);
    EXPECT_EQ(qApp->property(wg::GUARD_PROPERTY).value<QObject*>(), guards.first());
}

TEST_F(WheelGuard, InputsInAScrolledFormScrollTheFormInstead)
{
    Form form;
    // A notch over empty space measures how far the form scrolls by itself; a notch over an input
    // must move it by exactly that distance.
    wheel(form.area.viewport(), -1, QPoint(150, 190));
    const int empty_space = form.scroll();
    ASSERT_GT(empty_space, 0);

    form.spin->setFocus();
    // The line edit inside the editable drop-down is listed separately because it is a widget of
    // its own that receives the wheel, and it has to count as part of the input.
    QWidget* targets[] = {form.spin, form.date, form.editable, form.editable->lineEdit(), form.plain};
    for (QWidget* target : targets) {
        // Every target starts from 0, so the distances can be compared.
        form.top();
        EXPECT_TRUE(wheel(target));
        EXPECT_EQ(form.scroll(), empty_space) << target->metaObject()->className();
    }
    EXPECT_EQ(form.spin->value(), 50);
    EXPECT_EQ(form.date->date(), QDate(2025, 6, 15));
    EXPECT_EQ(form.editable->currentIndex(), 1);
    EXPECT_EQ(form.plain->currentIndex(), 1);
}

TEST_F(WheelGuard, OtherWidgetsAreLeftAlone)
{
    Form form;
    form.top();
    // An item view handles the wheel on its viewport, so the event is sent there.
    wheel(form.list->viewport());
    EXPECT_GT(form.list->verticalScrollBar()->value(), 0); // the list scrolls itself
    EXPECT_EQ(form.scroll(), 0);
    EXPECT_FALSE(wheel(form.field)); // reaches the plain line edit, which ignores it as usual
}

TEST_F(WheelGuard, AnInputWithoutScrollAreaIgnoresTheWheel)
{
    QWidget host;
    auto* spin = new QSpinBox(&host);
    spin->setValue(5);
    auto* combo = new QComboBox(&host);
    combo->addItems({"a", "b"});
    host.show();
    // With no area to scroll, the event is still used up. The directions are chosen so that an
    // unguarded input would change: up would take the spin box from 5 to 6, and down would take
    // the drop-down from index 0 to 1.
    EXPECT_TRUE(wheel(spin, 1));
    EXPECT_TRUE(wheel(combo, -1));
    EXPECT_EQ(spin->value(), 5);
    EXPECT_EQ(combo->currentIndex(), 0);
}

TEST_F(WheelGuard, ACellEditorScrollsTheInnermostArea)
{
    QScrollArea outer;
    outer.resize(300, 200);
    auto* content = new QWidget;
    auto* layout = new QVBoxLayout(content);
    // The table is itself a scroll area: 60 rows in 150 pixels can scroll, and so can the outer
    // area, so the test shows which of the two is chosen.
    auto* table = new QTableWidget(60, 1);
    table->setFixedHeight(150);
    layout->addWidget(table);
    layout->addSpacing(1500);
    outer.setWidget(content);
    outer.setWidgetResizable(true);
    auto* spin = new QSpinBox;
    spin->setValue(7);
    // The table takes ownership of the spin box and places it inside its viewport, which makes the
    // table the nearest area around it.
    table->setCellWidget(0, 0, spin);
    outer.show();

    wheel(spin);
    EXPECT_EQ(spin->value(), 7);
    EXPECT_GT(table->verticalScrollBar()->value(), 0);
    EXPECT_EQ(outer.verticalScrollBar()->value(), 0);
}

// A tab bar and a drop-down in a view that only scrolls across (a wide view in a page): the wheel goes on
// to the page, which scrolls, and neither changes.
TEST_F(WheelGuard, ATabBarOrAnInputInAViewThatScrollsAcrossScrollsThePage)
{
    QScrollArea page;
    page.resize(400, 300);
    auto* content = new QWidget;
    auto* layout = new QVBoxLayout(content);
    auto* across = new QScrollArea;
    // Without a vertical bar and with a view at least 900 pixels wide in a 400 pixel page, this
    // area only scrolls sideways. It is the nearest one to the inputs, yet the wheel has to go
    // past it to the page.
    across->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    across->setWidgetResizable(true);
    auto* view = new QWidget;
    view->setMinimumWidth(900);
    auto* view_layout = new QVBoxLayout(view);
    auto* tabs = new QTabWidget;
    for (const char* name : {"분포", "교차표", "인원"})
        tabs->addTab(new QWidget, QString::fromUtf8(name));
    tabs->setCurrentIndex(1);
    auto* combo = new QComboBox;
    combo->addItems({"a", "b", "c"});
    combo->setCurrentIndex(1);
    view_layout->addWidget(combo);
    view_layout->addWidget(tabs);
    across->setWidget(view);
    across->setFixedHeight(200);
    layout->addWidget(across);
    layout->addSpacing(1500);
    page.setWidget(content);
    page.setWidgetResizable(true);
    page.show();

    for (QWidget* target : {static_cast<QWidget*>(tabs->tabBar()), static_cast<QWidget*>(combo)}) {
        page.verticalScrollBar()->setValue(0);
        EXPECT_TRUE(wheel(target));
        EXPECT_GT(page.verticalScrollBar()->value(), 0) << target->metaObject()->className();
        // A notch up from the scrolled position brings the page back to 0, so both directions are
        // passed on.
        wheel(target, 1);
        EXPECT_EQ(page.verticalScrollBar()->value(), 0) << target->metaObject()->className();
    }
    EXPECT_EQ(tabs->currentIndex(), 1);
    EXPECT_EQ(combo->currentIndex(), 1);
}

TEST_F(WheelGuard, OtherEventsReachTheInputs)
{
    Form form;
    form.spin->setFocus();
    // Only the wheel is held back: the Up key still raises the value by one step, from 50 to 51.
    QKeyEvent up(QEvent::KeyPress, Qt::Key_Up, Qt::NoModifier);
    QApplication::sendEvent(form.spin, &up);
    EXPECT_EQ(form.spin->value(), 51);
}

} // namespace
