// The keyboard in a result table: Tab passes through it as one stop, and Enter on the selected row is a
// double-click on it.
#include "kelvarn/shared/result_view/table_keys.h"

#include <memory>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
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

class TableKeys : public ::testing::Test
{
protected:
    void SetUp() override
    {
        kelvarn::testing::ensure_qt_app();
        window = std::make_unique<EnterCounter>();
        auto* layout = new QVBoxLayout(window.get());
        before = new QLineEdit;
        table = new QTableWidget(3, 3);
        after = new QPushButton(QStringLiteral("결과 내보내기 (CSV)"));
        for (int row = 0; row < 3; ++row)
            for (int column = 0; column < 3; ++column)
                table->setItem(row, column, new QTableWidgetItem(QString::number(row * 10 + column)));
        table->setSelectionBehavior(QAbstractItemView::SelectRows);
        table->setSelectionMode(QAbstractItemView::SingleSelection);
        table->setEditTriggers(QAbstractItemView::NoEditTriggers);
        table->setFocusPolicy(Qt::NoFocus); // as the union table was built
        layout->addWidget(before);
        layout->addWidget(table);
        layout->addWidget(after);
        rv::make_keyboard_table(table);
        QObject::connect(table, &QTableWidget::cellDoubleClicked,
                         [this](int row, int column) { opened.emplace_back(row, column); });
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
    QTableWidget* table = nullptr;
    QPushButton* after = nullptr;
    std::vector<std::pair<int, int>> opened;
};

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

TEST_F(TableKeys, EnterOnTheSelectedRowIsADoubleClickOnItsCurrentCell)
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

    opened.clear();
    key(Qt::Key_Return, Qt::ControlModifier); // not the plain key
    EXPECT_TRUE(opened.empty());
}

// With nothing picked (no row yet, or the filter hid the current one) the key opens nothing and goes on
// to the page as before.
TEST_F(TableKeys, EnterWithoutASelectedShownRowOpensNothing)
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
    auto* plain = new QTableWidget(2, 2, window.get());
    window->layout()->addWidget(plain);
    for (int row = 0; row < 2; ++row)
        for (int column = 0; column < 2; ++column)
            plain->setItem(row, column, new QTableWidgetItem(QString::number(row * 10 + column)));
    plain->setSelectionBehavior(QAbstractItemView::SelectRows);
    rv::make_keyboard_table(plain, rv::EnterKey::PassesOn);
    int opened_plain = 0;
    QObject::connect(plain, &QTableWidget::cellDoubleClicked, [&opened_plain](int, int) { ++opened_plain; });
    QApplication::processEvents();
    plain->setFocus(Qt::TabFocusReason);
    plain->setCurrentCell(1, 1);
    ASSERT_TRUE(plain->selectionModel()->isRowSelected(1, {})); // what Enter would open
    key(Qt::Key_Return);
    EXPECT_EQ(opened_plain, 0);
    EXPECT_EQ(window->passed, 1);
    EXPECT_NE(key(Qt::Key_Tab), plain);
}

} // namespace
