/*
 * Tests how a window without a system frame is resized by its edges, from the arithmetic up to
 * mouse events. The scale ratio gives the band's width, the band and the window's rectangle give a
 * zone for a point, the zone gives Qt edges, and the edges with a mouse offset give the new
 * geometry. The first tests check these steps one by one with plain numbers. The Resizer tests
 * then send mouse events to a shown window and look at its cursor and geometry.
 */
#include "kelvarn/ui/main/edge_resize.h"

#include <memory>
#include <optional>

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>

#include "support/qt_app.h"

namespace {

namespace km = kelvarn::main;
using km::EdgeRect;
using km::hit_test;

// The table fits 7 times the ratio, rounded. 1.25 gives 8.75 and so 9, while the two halves show
// the rule: 1.5 gives 10.5 and goes down to 10, 2.5 gives 17.5 and goes up to 18. Rounding halves
// up would give 11 at 1.5.
TEST(EdgeBand, FollowsTheRatioWithHalvesToEven)
{
    const std::pair<double, int> table[] = {{1.0, 7},  {1.25, 9}, {1.5, 10}, {1.75, 12},
                                            {2.0, 14}, {2.5, 18}, {3.0, 21}};
    for (const auto& [ratio, band] : table)
        EXPECT_EQ(km::border_band(ratio), band) << ratio;
}

TEST(EdgeHitTest, ZonesAtRatioOne)
{
    // With a band of 7, the left zone is x 100 to 106 and the right zone 1093 to 1099. x = 1100 is
    // already outside because the right side is exclusive; the rows follow the same rule.
    const EdgeRect r{100, 200, 1100, 900}; // 1000 x 700, right and bottom one past
    const int mid_x = 600;
    const int mid_y = 550;
    struct Case
    {
        int x;
        int y;
        // Empty means that the point is in no zone.
        std::optional<int> zone;
    };
    const Case cases[] = {
        {100, mid_y, km::HIT_LEFT},
        {106, mid_y, km::HIT_LEFT},
        {107, mid_y, std::nullopt},
        {99, mid_y, std::nullopt},
        {1093, mid_y, km::HIT_RIGHT},
        {1099, mid_y, km::HIT_RIGHT},
        {1092, mid_y, std::nullopt},
        {1100, mid_y, std::nullopt},
        {mid_x, 200, km::HIT_TOP},
        {mid_x, 206, km::HIT_TOP},
        {mid_x, 207, std::nullopt},
        {mid_x, 893, km::HIT_BOTTOM},
        {mid_x, 899, km::HIT_BOTTOM},
        {mid_x, 900, std::nullopt},
        {103, 203, km::HIT_TOPLEFT},
        {1095, 203, km::HIT_TOPRIGHT},
        {103, 896, km::HIT_BOTTOMLEFT},
        {1095, 896, km::HIT_BOTTOMRIGHT},
        {mid_x, mid_y, std::nullopt},
        // One axis only: a point left of the band's row range still counts by its x.
        {103, 50, km::HIT_LEFT},
    };
    for (const Case& c : cases)
        EXPECT_EQ(hit_test(r, c.x, c.y, 1.0), c.zone) << c.x << "," << c.y;
}

// The band is 10 at ratio 1.5 and 18 at 2.5, so x = 9 and x = 17 are the last points inside it and
// 10 and 18 the first ones past it.
TEST(EdgeHitTest, WiderBandAndNegativeScreens)
{
    const EdgeRect r{0, 0, 800, 600};
    EXPECT_EQ(hit_test(r, 9, 300, 1.5), km::HIT_LEFT);
    EXPECT_EQ(hit_test(r, 10, 300, 1.5), std::nullopt);
    EXPECT_EQ(hit_test(r, 17, 300, 2.5), km::HIT_LEFT);
    EXPECT_EQ(hit_test(r, 18, 300, 2.5), std::nullopt);
    // A monitor left of the primary one: the same answers as at the origin.
    const EdgeRect left_screen{-1920, 0, -1120, 600};
    EXPECT_EQ(hit_test(left_screen, -1920 + 3, 300, 1.0), km::HIT_LEFT);
    // The right band here is x -1127 to -1121. The point (-1123, 3) lies in it and in the top band
    // as well, so the corner wins over either single edge.
    EXPECT_EQ(hit_test(left_screen, -1120 - 3, 3, 1.0), km::HIT_TOPRIGHT);
}

TEST(EdgeHitTest, ZonesMapToWindowEdges)
{
    EXPECT_EQ(km::edges_of(km::HIT_TOPLEFT), Qt::TopEdge | Qt::LeftEdge);
    EXPECT_EQ(km::edges_of(km::HIT_BOTTOMRIGHT), Qt::BottomEdge | Qt::RightEdge);
    EXPECT_EQ(km::edges_of(km::HIT_RIGHT), Qt::Edges(Qt::RightEdge));
    // Zone 0 names no edge and gives an empty set.
    EXPECT_EQ(km::edges_of(0), Qt::Edges());
}

TEST(EdgeDrag, MovesOnlyTheDraggedEdgesAndKeepsTheMinimum)
{
    const QRect start(100, 100, 1000, 700);
    const QSize minimum(960, 580);
    // The vertical part of the offset, 30, is ignored because only the right edge is dragged.
    EXPECT_EQ(km::resized_geometry(start, Qt::RightEdge, {50, 30}, minimum), QRect(100, 100, 1050, 700));
    EXPECT_EQ(km::resized_geometry(start, Qt::LeftEdge, {-20, 0}, minimum), QRect(80, 100, 1020, 700));
    // A shift of 200 would leave a width of 800. The width is held at 960 and the left side stops
    // at 1100 - 960 = 140, so the right side doesn't move.
    EXPECT_EQ(km::resized_geometry(start, Qt::LeftEdge, {200, 0}, minimum), QRect(140, 100, 960, 700));
    EXPECT_EQ(km::resized_geometry(start, Qt::TopEdge | Qt::RightEdge, {10, -10}, minimum), QRect(100, 90, 1010, 710));
    // 700 - 500 = 200 is below the minimum, so the height stops at 580 while the top stays at 100.
    EXPECT_EQ(km::resized_geometry(start, Qt::BottomEdge, {0, -500}, minimum), QRect(100, 100, 1000, 580));
}

class Resizer : public ::testing::Test
{
protected:
    void SetUp() override
    {
        kelvarn::testing::ensure_qt_app();
        window = std::make_unique<QWidget>();
        window->setWindowFlags(Qt::FramelessWindowHint | Qt::Window);
        window->setMinimumSize(300, 200);
        window->setGeometry(100, 100, 500, 400);
        // Shown before the resizer is attached. Showing creates the window handle, to which
        // mouse() sends its events.
        window->show();
        resizer = new km::EdgeResizer(window.get());
        resizer->attach();
    }

    // `button` is the one that changed and `held` the ones down afterwards: a press names the left
    // button in both, a drag only in `held`, a release only in `button`. The global position is
    // worked out from where the window stands at the time of the call.
    void mouse(QEvent::Type type, QPoint local, Qt::MouseButton button, Qt::MouseButtons held)
    {
        QMouseEvent event(type, QPointF(local), QPointF(window->mapToGlobal(local)), button, held, Qt::NoModifier);
        // Goes to the window handle and not to the widget, so the event enters where input from
        // the window system does.
        QApplication::sendEvent(window->windowHandle(), &event);
    }

    std::unique_ptr<QWidget> window;
    km::EdgeResizer* resizer;
};

TEST_F(Resizer, HoverShowsResizeCursors)
{
    struct Case
    {
        QPoint at;
        Qt::CursorShape shape;
    };
    // In this window of 500 x 400 at ratio 1, 497 lies in the right band (493 to 499) and 397 in
    // the bottom one (393 to 399). The point in the middle comes last, so the cursor must also
    // return to the arrow after a corner.
    const Case cases[] = {
        {{2, 200}, Qt::SizeHorCursor},   {{497, 200}, Qt::SizeHorCursor}, {{250, 2}, Qt::SizeVerCursor},
        {{250, 397}, Qt::SizeVerCursor}, {{2, 2}, Qt::SizeFDiagCursor},   {{497, 397}, Qt::SizeFDiagCursor},
        {{497, 2}, Qt::SizeBDiagCursor}, {{2, 397}, Qt::SizeBDiagCursor}, {{250, 200}, Qt::ArrowCursor}};
    for (const Case& c : cases) {
        mouse(QEvent::MouseMove, c.at, Qt::NoButton, Qt::NoButton);
        EXPECT_EQ(window->cursor().shape(), c.shape) << c.at.x() << "," << c.at.y();
    }
}

TEST_F(Resizer, PressInTheBandResizesAndIsConsumed)
{
    const QRect before = window->geometry();
    // Takes hold of the right edge alone. The drag to (537, 220) moves by 40 and 20, which gives a
    // width of 500 + 40 = 540 and leaves the height at 400.
    mouse(QEvent::MouseButtonPress, {497, 200}, Qt::LeftButton, Qt::LeftButton);
    // The offscreen platform has no window-system resize, so the window follows the mouse itself.
    mouse(QEvent::MouseMove, {537, 220}, Qt::NoButton, Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, {537, 220}, Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(window->geometry(), QRect(before.topLeft(), QSize(540, 400)));
    mouse(QEvent::MouseMove, {300, 300}, Qt::NoButton, Qt::NoButton);
    EXPECT_EQ(window->width(), 540); // released: moving no longer resizes
}

TEST_F(Resizer, NothingWhileMaximized)
{
    // The same point is asked about twice. Maximized it belongs to no edge, and back at normal
    // size it is the top left corner again, so the state is read at the time of the question.
    window->showMaximized();
    EXPECT_EQ(resizer->edges_at(QPointF(1, 1)), Qt::Edges());
    window->showNormal();
    EXPECT_EQ(resizer->edges_at(QPointF(1, 1)), Qt::TopEdge | Qt::LeftEdge);
}

} // namespace
