// An area that stops between lines, checked against where its labels really draw their lines (their
// painted pixels): every way of scrolling moves once per step and never stops inside a line, the end of
// the range too, nor draws a line cut at the bottom edge; the arrows go line by line and the pages show
// every line whole.
#include "kelvarn/shared/whole_lines.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include <QApplication>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QHeaderView>
#include <QScrollBar>
#include <QTableWidget>
#include <QVBoxLayout>
#include <QWheelEvent>

#include "kelvarn/shared/bounded_label.h"
#include "support/painted_lines.h"
#include "support/qt_app.h"
#include "support/qt_events.h"

namespace wl = kelvarn::shared::whole_lines;
using kelvarn::testing::Bands;
using kelvarn::testing::cut_at;
using kelvarn::testing::painted_lines;
using kelvarn::testing::painted_lines_under;

namespace {

QString long_text()
{
    QString text;
    for (int i = 1; i <= 12; ++i)
        text += QStringLiteral("확인하지 못한 효과 %1번은 적용하지 않은 것으로 계산했습니다. ").arg(i);
    return text;
}

QFont scaled(QFont font, double factor)
{
    font.setPointSizeF(font.pointSizeF() * factor);
    return font;
}

// Every kind of label an area shows, in sizes smaller and larger than a scroll step: wrapped plain
// text, a guide of short lines with empty ones between, a box without text, a label that paints its
// own lines, a selectable text; a field to Tab to.
class WholeLines : public ::testing::Test
{
protected:
    void SetUp() override
    {
        kelvarn::testing::ensure_qt_app();
        area_ = std::make_unique<wl::WholeLinesScroll>();
        content_ = new QWidget;
        auto* layout = new QVBoxLayout(content_);
        first_ = new QPushButton(QStringLiteral("처음"));
        layout->addWidget(first_);
        auto* small = new QLabel(long_text());
        small->setWordWrap(true);
        small->setFont(scaled(small->font(), 0.75));
        layout->addWidget(small);
        QStringList guide;
        for (int i = 1; i <= 6; ++i)
            guide << QStringLiteral("• 타임라인 %1").arg(i)
                  << QStringLiteral("  전체 공개 기록에서 최근 10개 레벨의 변화 날짜를 찾습니다.") << QString();
        auto* lines = new QLabel(guide.join(QLatin1Char('\n')));
        lines->setWordWrap(true);
        lines->setAlignment(Qt::AlignTop | Qt::AlignLeft);
        layout->addWidget(lines);
        auto* box = new QFrame;
        box->setFixedHeight(300);
        layout->addWidget(box);
        // A label in a box of fixed size: a change of its text or font lays out nothing outside the box.
        auto* held = new QFrame;
        held->setFixedSize(240, 420);
        held_ = new QLabel(QStringLiteral("확인하지 못한 효과는 적용하지 않았습니다."));
        held_->setWordWrap(true);
        (new QVBoxLayout(held))->addWidget(held_);
        layout->addWidget(held);
        field_ = new QLineEdit;
        layout->addWidget(field_);
        auto* own = new kelvarn::shared::bounded_label::BoundedLabel(long_text());
        own->setFont(scaled(own->font(), 1.2));
        layout->addWidget(own);
        auto* big = new QLabel(long_text());
        big->setWordWrap(true);
        big->setTextInteractionFlags(Qt::TextSelectableByMouse);
        big->setFont(scaled(big->font(), 1.7));
        layout->addWidget(big);
        area_->setWidgetResizable(true);
        area_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        area_->setWidget(content_);
        area_->resize(260, 170);
        area_->show();
        ASSERT_TRUE(kelvarn::testing::process_events_until([this] { return bar()->maximum() > 0; }, 3000));
        settle();
        // A height where Qt's own end of the range cuts a line, so the end is tried too.
        for (int height = 170; height < 260 && !cut_at(lines_now(), natural_end()); ++height) {
            area_->resize(260, height);
            settle();
        }
        ASSERT_NE(cut_at(lines_now(), natural_end()), nullptr) << "no height puts Qt's end inside a line";
        lines_ = lines_now();
        ASSERT_GT(lines_.size(), 20u);
        QObject::connect(bar(), &QScrollBar::valueChanged, [this](int value) { heard_.push_back(value); });
    }
    static void settle()
    {
        for (int i = 0; i < 3; ++i)
            QApplication::processEvents();
    }
    QScrollBar* bar() { return area_->verticalScrollBar(); }
    Bands lines_now() { return painted_lines_under(content_); }
    int natural_end() { return content_->height() - area_->viewport()->height(); }

    enum class Way
    {
        Wheel,
        Arrow,
        Page,
    };
    void step(Way way, bool down)
    {
        if (way == Way::Wheel) {
            QWidget* port = area_->viewport();
            const QPoint at = port->rect().center();
            QWheelEvent wheel(at, port->mapToGlobal(at), QPoint(), QPoint(0, down ? -120 : 120), Qt::NoButton,
                              Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(port, &wheel);
        } else {
            const int key =
                way == Way::Arrow ? (down ? Qt::Key_Down : Qt::Key_Up) : (down ? Qt::Key_PageDown : Qt::Key_PageUp);
            QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
            QApplication::sendEvent(area_.get(), &press);
        }
        settle();
    }
    // Steps to the end of the range, checking each step moves once, in its direction, and stops
    // between painted lines, the end too; the stops in order.
    std::vector<int> walk(Way way, bool down)
    {
        std::vector<int> stops;
        const auto end = [&] { return down ? bar()->maximum() : bar()->minimum(); };
        for (int i = 0; i < 400 && bar()->value() != end(); ++i) {
            const int before = bar()->value();
            heard_.clear();
            step(way, down);
            const int value = bar()->value();
            EXPECT_TRUE(down ? value > before : value < before) << "the step did not move at " << before;
            if (value == before)
                break;
            EXPECT_EQ(heard_, std::vector<int>{value}) << "the step from " << before << " moved more than once";
            if (const auto* line = cut_at(lines_, value))
                ADD_FAILURE() << "stopped at " << value << " inside the painted line " << line->first << ".."
                              << line->second;
            stops.push_back(value);
            expect_bottom_whole();
        }
        EXPECT_EQ(bar()->value(), end());
        if (down) {
            // At the end the last line is drawn whole.
            EXPECT_LE(lines_.back().second, bar()->value() + area_->viewport()->height());
        }
        return stops;
    }

    // The view as drawn: of a line its bottom edge cuts, nothing is drawn.
    void expect_bottom_whole()
    {
        QWidget* port = area_->viewport();
        const QImage image = area_->grab(port->geometry()).toImage().convertToFormat(QImage::Format_ARGB32);
        const double ratio = image.devicePixelRatio();
        const int top = bar()->value();
        const int edge = top + port->height();
        for (const auto& [line_top, line_bottom] : lines_) {
            if (!(line_top < edge && edge < line_bottom) || line_top <= top + port->height() / 2)
                continue;
            for (int y = int((line_top - top) * ratio); y < image.height(); ++y)
                if (kelvarn::testing::row_has_ink(image, y)) {
                    ADD_FAILURE() << "at " << top << " the line " << line_top << ".." << line_bottom
                                  << " is drawn cut at the bottom edge";
                    return;
                }
        }
    }

    std::unique_ptr<wl::WholeLinesScroll> area_;
    QWidget* content_ = nullptr;
    QPushButton* first_ = nullptr;
    QLineEdit* field_ = nullptr;
    QLabel* held_ = nullptr;
    Bands lines_;
    std::vector<int> heard_;
};

TEST_F(WholeLines, EveryWayOfScrollingStopsBetweenPaintedLinesOncePerStep)
{
    for (const Way way : {Way::Wheel, Way::Arrow, Way::Page})
        for (const bool down : {true, false}) {
            SCOPED_TRACE(std::string(way == Way::Wheel   ? "wheel"
                                     : way == Way::Arrow ? "arrows"
                                                         : "pages") +
                         (down ? " down" : " up"));
            walk(way, down);
        }
}

TEST_F(WholeLines, ArrowsGoLineByLine)
{
    const std::vector<int> stops = walk(Way::Arrow, true);
    // A step passes at most the one line it starts at: no line lies whole between two stops beside it.
    int from = 0;
    for (const int to : stops) {
        const auto passed = std::count_if(lines_.begin(), lines_.end(),
                                          [&](const auto& line) { return from < line.first && line.second <= to; });
        EXPECT_LE(passed, 1) << "the step " << from << " to " << to << " passed over a line";
        from = to;
    }
}

TEST_F(WholeLines, PagesShowEveryLineWhole)
{
    for (const bool down : {true, false}) {
        SCOPED_TRACE(down ? "down" : "up");
        std::vector<int> stops{bar()->value()};
        for (const int stop : walk(Way::Page, down))
            stops.push_back(stop);
        const int height = area_->viewport()->height();
        for (const auto& [top, bottom] : lines_) {
            const bool seen = std::any_of(stops.begin(), stops.end(),
                                          [&](int stop) { return top >= stop && bottom <= stop + height; });
            EXPECT_TRUE(seen) << "the line " << top << ".." << bottom << " was never shown whole";
        }
    }
}

// Tab to a field below the view scrolls it into sight in one move, to a place between lines.
TEST_F(WholeLines, TabToAFieldMovesOnceBetweenLines)
{
    area_->activateWindow();
    first_->setFocus(Qt::TabFocusReason);
    settle();
    ASSERT_EQ(bar()->value(), 0);
    heard_.clear();
    kelvarn::testing::send_key(first_, Qt::Key_Tab);
    settle();
    ASSERT_EQ(QApplication::focusWidget(), field_);
    ASSERT_EQ(heard_.size(), 1u);
    EXPECT_EQ(heard_.front(), bar()->value());
    EXPECT_EQ(cut_at(lines_, bar()->value()), nullptr) << "stopped inside a line at " << bar()->value();
    const QRect field(field_->mapTo(content_, QPoint(0, 0)), field_->size());
    EXPECT_GE(field.top(), bar()->value());
    EXPECT_LE(field.bottom(), bar()->value() + area_->viewport()->height());
}

// The lines the area stops between are where the labels draw them: each painted line lies inside one
// line the area reads.
TEST_F(WholeLines, LinesReadAreTheLinesPainted)
{
    const Bands read = area_->line_bands();
    for (const auto& [top, bottom] : lines_) {
        const bool inside = std::any_of(read.begin(), read.end(),
                                        [&](const auto& line) { return line.first <= top && bottom <= line.second; });
        EXPECT_TRUE(inside) << "the painted line " << top << ".." << bottom << " is no line read";
    }
}

// A text, a font or a style's scale changed after the first layout, where no layout outside its box
// notices: every way of scrolling still stops between the lines now painted, and the bottom edge
// cuts none of them.
TEST_F(WholeLines, ChangedTextsAreSeenWithoutALayout)
{
    const QString text = held_->text();
    const QFont font = held_->font();
    struct Change
    {
        const char* what;
        std::function<void()> apply;
    };
    const Change changes[] = {
        {"text", [&] { held_->setText(long_text().left(150)); }},
        {"font", [&] { held_->setFont(scaled(font, 2.2)); }},
        {"style", [&] { held_->setStyleSheet(QStringLiteral("font-size:27px;")); }},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.what);
        bar()->setValue(0);
        settle();
        const Bands before = painted_lines(held_);
        change.apply();
        settle();
        ASSERT_NE(painted_lines(held_), before) << "the change moved no line";
        lines_ = lines_now();
        for (const Way way : {Way::Wheel, Way::Arrow, Way::Page})
            for (const bool down : {true, false})
                walk(way, down);
        held_->setStyleSheet(QString());
        held_->setFont(font);
        held_->setText(text);
        settle();
    }
}

// A table's row the bottom edge cuts near its end is drawn as far as it shows, as the table draws one at
// its own edge: emptied, a tall row (two lines of text, as the union results) would leave a blank band
// where nearly all of it is in view. A text line the edge cuts is still left empty (above).
TEST(WholeLinesTable, ARowTheBottomEdgeCutsIsDrawnAsFarAsItShows)
{
    kelvarn::testing::ensure_qt_app();
    constexpr int ROWS = 8;
    constexpr int ROW_HEIGHT = 54;
    wl::WholeLinesScroll area;
    auto* content = new QWidget;
    auto* layout = new QVBoxLayout(content);
    layout->addWidget(new QLabel(QStringLiteral("검색 결과")));
    auto* table = new QTableWidget(ROWS, 2);
    table->verticalHeader()->hide();
    for (int row = 0; row < ROWS; ++row) {
        for (int column = 0; column < 2; ++column)
            table->setItem(row, column, new QTableWidgetItem(QStringLiteral("대표%1\nLv.287 히어로").arg(row)));
        table->setRowHeight(row, ROW_HEIGHT);
    }
    // Every row in the table's own view: it moves with the area alone.
    table->setFixedHeight(table->horizontalHeader()->sizeHint().height() + ROWS * ROW_HEIGHT + 2 * table->frameWidth());
    layout->addWidget(table);
    layout->addSpacing(200);
    area.setWidgetResizable(true);
    area.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area.setWidget(content);
    area.resize(420, 300);
    area.show();
    ASSERT_TRUE(kelvarn::testing::process_events_until([&] { return area.verticalScrollBar()->maximum() > 0; }, 3000));
    QApplication::processEvents();

    // The view's bottom edge 4 px above the end of the fourth row, the view at its top.
    const int row_top = table->viewport()->mapTo(content, QPoint(0, 0)).y() + table->rowViewportPosition(3);
    area.resize(420, row_top + ROW_HEIGHT - 4 + area.height() - area.viewport()->height());
    for (int i = 0; i < 3; ++i)
        QApplication::processEvents();
    ASSERT_EQ(area.verticalScrollBar()->value(), 0);
    ASSERT_EQ(area.viewport()->height(), row_top + ROW_HEIGHT - 4);
    const int value = 0;

    const QImage image = area.grab(area.viewport()->geometry()).toImage().convertToFormat(QImage::Format_ARGB32);
    const double ratio = image.devicePixelRatio();
    int inked = 0;
    for (int y = int((row_top - value) * ratio); y < image.height(); ++y)
        inked += kelvarn::testing::row_has_ink(image, y);
    EXPECT_GT(inked, 10) << "the row " << row_top << ".." << row_top + ROW_HEIGHT << " is drawn " << inked
                         << " pixel rows deep at " << value;
}

} // namespace
