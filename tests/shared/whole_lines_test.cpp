// The keys of an area that stops between lines: the arrows go line by line, the pages by what is shown,
// each press moves, and no stop is inside a line.
#include "kelvarn/shared/whole_lines.h"

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include <QApplication>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QScrollBar>
#include <QVBoxLayout>

#include "support/qt_app.h"
#include "support/qt_events.h"

namespace wl = kelvarn::shared::whole_lines;

namespace {

using Lines = std::vector<std::pair<int, int>>;

// Two wrapped texts with a tall box without text between them: small lines (shorter than a scroll
// step) above, large ones below.
class WholeLinesKeys : public ::testing::Test
{
protected:
    void SetUp() override
    {
        kelvarn::testing::ensure_qt_app();
        area_ = std::make_unique<wl::WholeLinesScroll>();
        wl::WholeLinesScroll& area = *area_;
        auto* content = new QWidget;
        auto* layout = new QVBoxLayout(content);
        QString text;
        for (int i = 1; i <= 12; ++i)
            text += QStringLiteral("확인하지 못한 효과 %1번은 적용하지 않은 것으로 계산했습니다. ").arg(i);
        first = new QLabel(text);
        first->setWordWrap(true);
        QFont small = first->font();
        small.setPointSizeF(small.pointSizeF() * 0.75);
        first->setFont(small);
        layout->addWidget(first);
        frame = new QFrame;
        frame->setFixedHeight(300);
        layout->addWidget(frame);
        second = new QLabel(text);
        second->setWordWrap(true);
        QFont big = second->font();
        big.setPointSizeF(big.pointSizeF() * 1.7);
        second->setFont(big);
        layout->addWidget(second);
        area.setWidgetResizable(true);
        area.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        area.setWidget(content);
        area.resize(260, 170);
        area.show();
        ASSERT_TRUE(kelvarn::testing::process_events_until([this] { return bar()->maximum() > 0; }, 3000));
        QApplication::processEvents();
    }
    QScrollBar* bar() { return area_->verticalScrollBar(); }
    // The lines of both texts in the content's coordinates, in order.
    Lines lines() const
    {
        Lines out;
        for (const QLabel* label : {first, second})
            for (const auto& [top, bottom] : wl::label_lines(label))
                out.emplace_back(label->y() + top, label->y() + bottom);
        std::sort(out.begin(), out.end());
        return out;
    }
    void press(int key)
    {
        QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(area_.get(), &event);
        QApplication::processEvents();
    }
    // Presses `key` until the bar's end (as it is then), checking each press moves and stops between
    // lines; the stops in order, each with the height it showed.
    std::vector<std::pair<int, int>> walk(int key, bool down)
    {
        std::vector<std::pair<int, int>> stops;
        const auto end = [&] { return down ? bar()->maximum() : bar()->minimum(); };
        for (int i = 0; i < 400 && bar()->value() != end(); ++i) {
            const int before = bar()->value();
            press(key);
            const int value = bar()->value();
            EXPECT_TRUE(down ? value > before : value < before) << "the key did not move at " << before;
            if (value == before)
                break;
            stops.emplace_back(value, area_->viewport()->height());
            if (value == end())
                continue;
            for (const auto& [top, bottom] : lines())
                EXPECT_FALSE(top < value && value < bottom) << "stopped inside the line " << top << ".." << bottom;
        }
        EXPECT_EQ(bar()->value(), end());
        return stops;
    }

    std::unique_ptr<wl::WholeLinesScroll> area_;
    QLabel* first = nullptr;
    QFrame* frame = nullptr;
    QLabel* second = nullptr;
};

TEST_F(WholeLinesKeys, ArrowsGoLineByLineDownAndBackUp)
{
    ASSERT_GT(lines().size(), 10u);
    int far = 0;
    for (const bool down : {true, false}) {
        SCOPED_TRACE(down ? "down" : "up");
        const auto stops = walk(down ? Qt::Key_Down : Qt::Key_Up, down);
        if (down)
            far = bar()->value();
        // No line is passed over: every line top short of the end is a stop, and the box without text
        // is crossed in steps, not jumped.
        std::set<int> stopped;
        for (const auto& stop : stops)
            stopped.insert(stop.first);
        for (const auto& line : lines()) {
            if (line.first > bar()->minimum() && line.first < far) {
                EXPECT_TRUE(stopped.count(line.first)) << "skipped the line at " << line.first;
            }
        }
        const int box_top = frame->y();
        const int box_bottom = frame->y() + frame->height();
        EXPECT_TRUE(std::any_of(stops.begin(), stops.end(), [&](const auto& stop) {
            return stop.first > box_top && stop.first < box_bottom;
        })) << "the box without text was jumped over";
    }
}

TEST_F(WholeLinesKeys, PagesShowEveryLineWhole)
{
    for (const bool down : {true, false}) {
        SCOPED_TRACE(down ? "down" : "up");
        std::vector<std::pair<int, int>> stops{{bar()->value(), area_->viewport()->height()}};
        for (const auto& stop : walk(down ? Qt::Key_PageDown : Qt::Key_PageUp, down))
            stops.push_back(stop);
        // Each line is drawn whole at one of the stops: a page never passes a line it cut.
        for (const auto& [top, bottom] : lines()) {
            const bool seen = std::any_of(stops.begin(), stops.end(), [&](const auto& stop) {
                return top >= stop.first && bottom <= stop.first + stop.second;
            });
            EXPECT_TRUE(seen) << "the line " << top << ".." << bottom << " was never shown whole";
        }
    }
}

} // namespace
