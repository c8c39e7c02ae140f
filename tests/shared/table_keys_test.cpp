// The keyboard in a result table: Tab passes through it as one stop, Enter on the picked row does what the
// mouse does on it (taken from the view's own activated signal), and a failing row action is reported.
#include "kelvarn/shared/result_view/table_keys.h"

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "support/qt_app.h"

namespace rv = kelvarn::shared::result_view;

namespace {

// Counts the Enter presses that reach the table's parent.
class EnterCounter : public QWidget
{
public:
    int passed = 0;

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
            ++passed;
    }
};

// A table of `rows` x `columns` cells numbered row * 10 + column, picked a whole row at a time.
rv::KeyboardTable* numbered_table(int rows, int columns, QWidget* parent = nullptr)
{
    auto* table = new rv::KeyboardTable(rows, columns, parent);
    for (int row = 0; row < rows; ++row)
        for (int column = 0; column < columns; ++column)
            table->setItem(row, column, new QTableWidgetItem(QString::number(row * 10 + column)));
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    return table;
}

class TableKeys : public ::testing::Test
{
protected:
    void SetUp() override
    {
        kelvarn::testing::ensure_qt_app();
        window = std::make_unique<EnterCounter>();
        auto* layout = new QVBoxLayout(window.get());
        before = new QLineEdit;
        table = numbered_table(3, 3);
        after = new QPushButton(QStringLiteral("결과 내보내기 (CSV)"));
        table->setSelectionMode(QAbstractItemView::SingleSelection);
        table->setEditTriggers(QAbstractItemView::NoEditTriggers);
        table->setFocusPolicy(Qt::NoFocus); // as the union table was built
        layout->addWidget(before);
        layout->addWidget(table);
        layout->addWidget(after);
        rv::make_keyboard_table(
            table, rv::EnterKey::OpensRow,
            [this](const QModelIndex& index) {
                if (throwing)
                    throw std::runtime_error("row gone");
                opened.emplace_back(index.row(), index.column());
            },
            [this](const QString& cause) { reported.push_back(cause); });
        QObject::connect(table, &QAbstractItemView::activated, [this] { ++activations; });
        QObject::connect(table, &QAbstractItemView::doubleClicked, [this] { ++double_clicks; });
        window->show();
        QApplication::setActiveWindow(window.get());
        QApplication::processEvents();
    }

    static QWidget* key(int code, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QKeyEvent press(QEvent::KeyPress, code, modifiers);
        QApplication::sendEvent(QApplication::focusWidget(), &press);
        return QApplication::focusWidget();
    }

    std::unique_ptr<EnterCounter> window;
    QLineEdit* before = nullptr;
    rv::KeyboardTable* table = nullptr;
    QPushButton* after = nullptr;
    std::vector<std::pair<int, int>> opened;
    std::vector<QString> reported;
    bool throwing = false;
    int activations = 0;
    int double_clicks = 0;
};

// A real double-click on a cell of `view`, as the mouse gives it.
void double_click(QAbstractItemView* view, int row, int column)
{
    const QPoint at = view->visualRect(view->model()->index(row, column)).center();
    const QPoint global = view->viewport()->mapToGlobal(at);
    for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease, QEvent::MouseButtonDblClick,
                                    QEvent::MouseButtonRelease}) {
        QMouseEvent event(type, QPointF(at), QPointF(global), Qt::LeftButton,
                          type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view->viewport(), &event);
    }
}

TEST_F(TableKeys, TabEntersAndLeavesTheTableWhileTheArrowsMoveInsideIt)
{
    before->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(key(Qt::Key_Tab), table);
    table->setCurrentCell(0, 0);
    EXPECT_EQ(key(Qt::Key_Down), table);
    EXPECT_EQ(table->currentRow(), 1);
    EXPECT_EQ(key(Qt::Key_Tab), after); // one stop, not nine cells
    EXPECT_EQ(key(Qt::Key_Backtab), table);
    EXPECT_EQ(key(Qt::Key_Backtab), before);
}

TEST_F(TableKeys, EnterOnTheSelectedRowOpensItsCurrentCellThroughTheViewsActivation)
{
    table->setFocus(Qt::TabFocusReason);
    table->setCurrentCell(2, 1);
    const struct
    {
        int code;
        Qt::KeyboardModifiers modifiers;
    } presses[] = {{Qt::Key_Return, Qt::NoModifier}, {Qt::Key_Enter, Qt::KeypadModifier}};
    for (const auto& press : presses)
        key(press.code, press.modifiers);
    EXPECT_EQ(opened, (std::vector<std::pair<int, int>>{{2, 1}, {2, 1}}));
    EXPECT_EQ(window->passed, 0);
    EXPECT_EQ(activations, 2);   // the view's own signal, once a press
    EXPECT_EQ(double_clicks, 0); // no other signal made up for it

    opened.clear();
    key(Qt::Key_Return, Qt::ControlModifier); // not the plain key
    EXPECT_TRUE(opened.empty());
}

// The mouse opens a row once, though the view also activates it on a double-click.
TEST_F(TableKeys, ADoubleClickOpensTheRowOnce)
{
    double_click(table, 1, 2);
    EXPECT_EQ(double_clicks, 1);
    EXPECT_EQ(opened, (std::vector<std::pair<int, int>>{{1, 2}}));
}

// A row whose opening throws is told to the player, by Enter and by the mouse alike; nothing leaves the
// event loop and the table keeps working.
TEST_F(TableKeys, ARowThatFailsToOpenIsReported)
{
    throwing = true;
    table->setFocus(Qt::TabFocusReason);
    table->setCurrentCell(0, 0);
    key(Qt::Key_Return);
    double_click(table, 1, 0);
    EXPECT_EQ(reported, (std::vector<QString>{QStringLiteral("row gone"), QStringLiteral("row gone")}));
    EXPECT_EQ(window->passed, 0);
    throwing = false;
    key(Qt::Key_Return);
    EXPECT_EQ(opened, (std::vector<std::pair<int, int>>{{1, 0}}));
}

// Tab into a table whose filter left one row makes that row the current one but selects nothing; Down
// has no other row to go to and picks it, and Enter then opens it.
TEST_F(TableKeys, DownPicksTheOnlyRowAFilterLeft)
{
    table->setRowHidden(0, true);
    table->setRowHidden(2, true);
    before->setFocus(Qt::TabFocusReason);
    ASSERT_EQ(key(Qt::Key_Tab), table);
    ASSERT_EQ(table->currentRow(), 1);
    ASSERT_FALSE(table->selectionModel()->isRowSelected(1, {}));
    key(Qt::Key_Down);
    EXPECT_TRUE(table->selectionModel()->isRowSelected(1, {}));
    EXPECT_EQ(table->currentRow(), 1);
    key(Qt::Key_Return);
    EXPECT_EQ(opened, (std::vector<std::pair<int, int>>{{1, 0}}));

    // With rows to move to, the arrows move as ever.
    table->setRowHidden(2, false);
    key(Qt::Key_Down);
    EXPECT_EQ(table->currentRow(), 2);
    EXPECT_TRUE(table->selectionModel()->isRowSelected(2, {}));
}

// A pick table picks the row under a click, and Enter or Space pick the selected row as the click does.
TEST_F(TableKeys, EnterAndSpacePickAsAClickDoes)
{
    rv::KeyboardTable* pick = numbered_table(3, 2, window.get());
    window->layout()->addWidget(pick);
    pick->setSelectionMode(QAbstractItemView::SingleSelection);
    pick->setEditTriggers(QAbstractItemView::NoEditTriggers);
    std::vector<std::pair<int, int>> picked;
    rv::make_keyboard_table(pick, rv::EnterKey::PicksRow,
                            [&picked](const QModelIndex& index) { picked.emplace_back(index.row(), index.column()); });
    QApplication::processEvents();

    const QPoint at = pick->visualRect(pick->model()->index(2, 1)).center();
    for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        QMouseEvent event(type, QPointF(at), QPointF(pick->viewport()->mapToGlobal(at)), Qt::LeftButton,
                          type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(pick->viewport(), &event);
    }
    pick->setFocus(Qt::TabFocusReason);
    pick->setCurrentCell(1, 0);
    key(Qt::Key_Return);
    EXPECT_EQ(key(Qt::Key_Up), pick);
    EXPECT_EQ(pick->currentRow(), 0);
    key(Qt::Key_Space);
    EXPECT_EQ(picked, (std::vector<std::pair<int, int>>{{2, 1}, {1, 0}, {0, 0}}));
    EXPECT_EQ(window->passed, 0);
}

// Counts the key presses that reach the object it watches, and lets them go on.
class KeyWatch : public QObject
{
public:
    std::vector<int> seen;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress)
            seen.push_back(static_cast<QKeyEvent*>(event)->key());
        return false;
    }
};

// The table's keys are its own doing: a filter put on the table before it became a keyboard table, and
// one on the application, still see every key it acts on.
TEST_F(TableKeys, OtherFiltersStillSeeTheKeysTheTableActsOn)
{
    rv::KeyboardTable* watched = numbered_table(1, 2, window.get());
    window->layout()->addWidget(watched);
    watched->setSelectionMode(QAbstractItemView::SingleSelection);
    KeyWatch on_table;
    KeyWatch on_app;
    watched->installEventFilter(&on_table);
    qApp->installEventFilter(&on_app);
    std::vector<int> opened_here;
    rv::make_keyboard_table(watched, rv::EnterKey::OpensRow,
                            [&opened_here](const QModelIndex& index) { opened_here.push_back(index.row()); });
    QApplication::processEvents();
    watched->setFocus(Qt::TabFocusReason);
    watched->setCurrentCell(0, 0);
    watched->clearSelection();
    key(Qt::Key_Down);   // nowhere to go: picks the row
    key(Qt::Key_Return); // opens it
    qApp->removeEventFilter(&on_app);
    EXPECT_EQ(opened_here, std::vector<int>{0});
    EXPECT_EQ(on_table.seen, (std::vector<int>{Qt::Key_Down, Qt::Key_Return}));
    const auto count = [&on_app](int code) { return std::count(on_app.seen.begin(), on_app.seen.end(), code); };
    EXPECT_GE(count(Qt::Key_Down), 1);
    EXPECT_GE(count(Qt::Key_Return), 1);
}

// With nothing picked (no row yet, or the filter hid the current one) the key opens nothing and goes on
// to the page as before.
TEST_F(TableKeys, EnterWithoutAPickedShownRowOpensNothing)
{
    table->setFocus(Qt::TabFocusReason);
    table->setCurrentCell(-1, -1);
    table->clearSelection();
    key(Qt::Key_Return);
    table->setCurrentCell(1, 0);
    table->setRowHidden(1, true);
    key(Qt::Key_Return);
    EXPECT_TRUE(opened.empty());
    EXPECT_EQ(window->passed, 2);
}

// A table whose rows open nothing leaves Enter to its dialog (the default button), yet is one Tab stop.
TEST_F(TableKeys, EnterPassesOnFromATableWhoseRowsOpenNothing)
{
    rv::KeyboardTable* plain = numbered_table(2, 2, window.get());
    window->layout()->addWidget(plain);
    rv::make_keyboard_table(plain, rv::EnterKey::PassesOn);
    int opened_plain = 0;
    QObject::connect(plain, &QAbstractItemView::activated, [&opened_plain] { ++opened_plain; });
    QApplication::processEvents();
    plain->setFocus(Qt::TabFocusReason);
    plain->setCurrentCell(1, 1);
    ASSERT_TRUE(plain->selectionModel()->isRowSelected(1, {})); // what Enter would open
    key(Qt::Key_Return);
    EXPECT_EQ(opened_plain, 1); // the view's own doing; nothing of the table's
    EXPECT_EQ(window->passed, 1);
    EXPECT_NE(key(Qt::Key_Tab), plain);
}

} // namespace
