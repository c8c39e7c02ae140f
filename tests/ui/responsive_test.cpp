/*
 * Tests two layout helpers by resizing real widgets and reading back the geometry. ResponsiveGrid
 * places cards in a wide or a narrow number of columns, depending on the width of a scroll area's
 * viewport. SearchFormScroll gives a search form the height it needs, within what its page has
 * left. Both react through Qt events, so the tests call settle() after a resize and before they
 * check positions or sizes.
 */
#include "kelvarn/ui/responsive/responsive.h"
#include "kelvarn/ui/responsive/page_scroll.h"

#include <QApplication>
#include <QGridLayout>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include "support/qt_app.h"

namespace {

using kelvarn::ui::responsive::ResponsiveGrid;
using kelvarn::ui::responsive::SearchFormScroll;

// Handling a resize or layout event can post further events, so a few passes are made instead of
// relying on one.
void settle()
{
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

struct Cell
{
    int row, column, row_span, column_span;
    bool operator==(const Cell&) const = default;
};

Cell cell_of(QGridLayout* grid, QWidget* w)
{
    // A widget that is not in the grid keeps this value, so a missing card fails a comparison with
    // row and column -1.
    Cell c{-1, -1, 0, 0};
    const int index = grid->indexOf(w);
    if (index >= 0)
        grid->getItemPosition(index, &c.row, &c.column, &c.row_span, &c.column_span);
    return c;
}

// Condition cards in a scroll area whose viewport is exactly as wide as the area.
class Form
{
public:
    explicit Form(int cards)
    {
        // A frame or a visible scroll bar would take pixels from the viewport, and tests such as
        // 896 against 895 need its width to equal the width passed to width().
        scroll.setFrameShape(QFrame::NoFrame);
        scroll.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll.setWidgetResizable(true);
        auto* host = new QWidget;
        grid = new QGridLayout(host);
        for (int i = 0; i < cards; ++i)
            widgets << new QLabel(QStringLiteral("카드 %1").arg(i), host);
        scroll.setWidget(host);
    }

    void width(int w)
    {
        scroll.resize(w, 400);
        settle();
    }

    QScrollArea scroll;
    QGridLayout* grid;
    QList<QWidget*> widgets;
};

TEST(ResponsiveGridTest, FirstPlacementWaitsForTheEventLoop)
{
    kelvarn::testing::ensure_qt_app();
    Form form(2);
    form.scroll.show();
    form.width(1000);
    // The area already has its final width, so no later resize can trigger the placement. It has
    // to come from the event loop, and until then columns() is empty.
    auto* grid = new ResponsiveGrid(form.scroll.viewport(), form.grid, form.widgets, 900, 2, 1, false, true);
    EXPECT_EQ(form.grid->indexOf(form.widgets[0]), -1);
    EXPECT_FALSE(grid->columns().has_value());
    settle(); // never shown or resized again
    EXPECT_EQ(grid->columns(), 2);
    EXPECT_EQ(cell_of(form.grid, form.widgets[1]), (Cell{0, 1, 1, 1}));
}

TEST(ResponsiveGridTest, UnionCardsSwitchAtTheBreakpoint)
{
    kelvarn::testing::ensure_qt_app();
    Form form(6);
    form.scroll.show();
    form.width(896);
    auto* grid = new ResponsiveGrid(form.scroll.viewport(), form.grid, form.widgets, 896, 3, 2);
    settle();
    ASSERT_EQ(form.scroll.viewport()->width(), 896);
    EXPECT_EQ(grid->columns(), 3);
    // Cards fill row by row: index 5 lands at row 5 / 3 = 1, column 5 % 3 = 2. With two columns
    // the same card moves to row 2, column 1.
    EXPECT_EQ(cell_of(form.grid, form.widgets[5]), (Cell{1, 2, 1, 1}));
    EXPECT_EQ(form.grid->columnStretch(2), 1);
    EXPECT_EQ(form.grid->itemAtPosition(0, 0)->alignment(), Qt::AlignTop);

    form.width(895);
    EXPECT_EQ(grid->columns(), 2);
    EXPECT_EQ(cell_of(form.grid, form.widgets[5]), (Cell{2, 1, 1, 1}));
    // The stretch of the unused third column must go back to 0, or the empty column would still
    // take a share of the width.
    EXPECT_EQ(form.grid->columnStretch(2), 0);

    // within one side of the breakpoint nothing is re-placed
    form.grid->removeWidget(form.widgets[0]);
    form.width(600);
    EXPECT_EQ(form.grid->indexOf(form.widgets[0]), -1);

    // Crossing the breakpoint places the cards anew, which brings back the one removed by hand.
    // Its absence at 600 showed that the step from 895 did nothing.
    form.width(1200);
    EXPECT_EQ(cell_of(form.grid, form.widgets[0]), (Cell{0, 0, 1, 1}));
    EXPECT_EQ(form.grid->columnStretch(2), 1);
}

TEST(ResponsiveGridTest, LastFullStartsItsOwnRowAcrossAllColumns)
{
    kelvarn::testing::ensure_qt_app();
    struct Case
    {
        int widgets;
        int width;
        Cell last;
    };
    // The last card gets a new row even when the one above has room. With 5 cards the first four
    // fill rows 0 and 1; with 4, the first three leave (1, 1) empty, and the last goes to row 2 in
    // both cases. At width 800, below 1250, there is one column, so the fifth card sits in row 4
    // with span 1.
    const Case cases[] = {
        {5, 1300, {2, 0, 1, 2}}, {4, 1300, {2, 0, 1, 2}}, {1, 1300, {0, 0, 1, 2}}, {5, 800, {4, 0, 1, 1}}};
    for (const Case& c : cases) {
        Form form(c.widgets);
        form.scroll.show();
        form.width(c.width);
        new ResponsiveGrid(form.scroll.viewport(), form.grid, form.widgets, 1250, 2, 1, true);
        settle();
        EXPECT_EQ(cell_of(form.grid, form.widgets.last()), c.last) << c.widgets << " at " << c.width;
        if (c.widgets == 4 && c.width == 1300) {
            EXPECT_EQ(form.grid->itemAtPosition(1, 1), nullptr); // the cell beside w2 stays empty
        }
    }
}

TEST(ResponsiveGridTest, FillVerticalOnlyInTheWideCount)
{
    kelvarn::testing::ensure_qt_app();
    Form form(2);
    form.scroll.show();
    form.width(950);
    new ResponsiveGrid(form.scroll.viewport(), form.grid, form.widgets, 904, 2, 1, false, true);
    settle();
    // An empty alignment makes the widget fill its cell, and the row stretch hands the spare
    // height to that row. Both have to be undone in the narrow layout.
    EXPECT_EQ(form.grid->itemAtPosition(0, 1)->alignment(), Qt::Alignment());
    EXPECT_EQ(form.grid->rowStretch(0), 1);
    form.width(903);
    EXPECT_EQ(form.grid->itemAtPosition(1, 0)->alignment(), Qt::AlignTop);
    EXPECT_EQ(form.grid->rowStretch(0), 0);
}

// A page: a 40 px header, the form's scroll area and a 30 px footer.
class Page
{
public:
    // With `scrolls`, the page lies in a page scroll of its own, as a tool page does.
    explicit Page(int form_height, bool scrolls = false)
    {
        // Without a page scroll the content is the page itself, so the rest of the constructor
        // works the same in both modes.
        content = scrolls ? kelvarn::ui::responsive::scrolling_page(&page) : &page;
        auto* layout = new QVBoxLayout(content);
        layout->setContentsMargins(5, 7, 5, 9);
        layout->setSpacing(6);
        auto* header = new QLabel(QStringLiteral("조건"));
        header->setFixedHeight(40);
        layout->addWidget(header);
        host = new QWidget;
        auto* host_layout = new QVBoxLayout(host);
        auto* form = new QWidget;
        form->setMinimumHeight(form_height);
        host_layout->addWidget(form);
        scroll = new SearchFormScroll(content, host);
        layout->addWidget(scroll);
        auto* footer = new QLabel(QStringLiteral("검색"));
        footer->setFixedHeight(30);
        layout->addWidget(footer);
    }

    int fitted(int page_height)
    {
        page.resize(600, page_height);
        page.show();
        settle();
        return scroll->height();
    }

    QWidget page;
    QWidget* content;
    QWidget* host;
    SearchFormScroll* scroll;
};

TEST(SearchFormScrollTest, FitsTheFormWithinTheRoomLeft)
{
    kelvarn::testing::ensure_qt_app();
    // Height taken by the rest of the page: header 40, footer 30, two gaps of 6, margins 7 and 9,
    // together 98. A page of 300 leaves 202 for the form, and one of 800 leaves 702, more than it
    // needs.
    const int reserved = 40 + 30 + 6 * 2 + 7 + 9;
    {
        Page roomy(300);
        const int desired = roomy.host->minimumSizeHint().height();
        EXPECT_EQ(roomy.fitted(800), desired);
        EXPECT_EQ(roomy.scroll->minimumHeight(), desired);
        EXPECT_EQ(roomy.scroll->objectName(), QStringLiteral("searchFormScroll"));
        EXPECT_EQ(roomy.host->objectName(), QStringLiteral("searchFormHost"));
    }
    {
        Page tight(300);
        EXPECT_EQ(tight.fitted(300), 300 - reserved);
    }
    {
        // At 150 just 52 would be left, and the scroll area is expected to stop at its lower bound
        // of 100.
        Page tiny(300);
        EXPECT_EQ(tiny.fitted(150), 100);
    }
}

// On a page that scrolls as a whole the form is never a strip with a scroll bar of its own: it keeps
// its whole height however low the page, and the page scrolls instead.
TEST(SearchFormScrollTest, KeepsTheWholeFormOnAPageThatScrolls)
{
    kelvarn::testing::ensure_qt_app();
    // The heights 300 and 150 are too low for the form, so they would squeeze it on a page without
    // its own scroll.
    for (const int page_height : {800, 300, 150}) {
        Page page(300, true);
        const int desired = page.host->minimumSizeHint().height();
        EXPECT_EQ(page.fitted(page_height), desired) << page_height;
        EXPECT_FALSE(page.scroll->verticalScrollBar()->isVisible()) << page_height;
        EXPECT_EQ(page.scroll->viewport()->height(), page.host->height()) << page_height;
    }
}

} // namespace
