#include "kelvarn/shared/bounded_label.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QHelpEvent>
#include <QImage>
#include <QPalette>
#include <QToolTip>

#include "support/qt_app.h"

namespace bl = kelvarn::shared::bounded_label;
using bl::BoundedLabel;
using bl::Fit;

namespace {

class BoundedLabelTest : public ::testing::Test
{
protected:
    void SetUp() override { kelvarn::testing::ensure_qt_app(); }
};

struct Case
{
    const char* name;
    QString text;
};

// Texts without a single break opportunity, and one with many.
std::vector<Case> long_texts()
{
    return {{"hangul", QString(10000, QChar(0xAC00))},
            {"latin", QString(10000, QLatin1Char('a'))},
            {"digits", QString(10000, QLatin1Char('7'))},
            {"spaced", QStringLiteral("아이템 이름 ").repeated(1500)}};
}

int char_width(const QLabel& label)
{
    return label.fontMetrics().averageCharWidth();
}

// The tool tip shown when the pointer rests on the label.
QString shown_tip(QWidget& widget)
{
    QToolTip::hideText();
    QHelpEvent help(QEvent::ToolTip, QPoint(2, 2), widget.mapToGlobal(QPoint(2, 2)));
    QApplication::sendEvent(&widget, &help);
    return QToolTip::text();
}

// Rows of the label's picture that hold ink (dark pixels on its white ground).
int inked_rows(QWidget& widget)
{
    const QImage image = widget.grab().toImage();
    int rows = 0;
    for (int y = 0; y < image.height(); ++y) {
        bool ink = false;
        for (int x = 0; x < image.width() && !ink; ++x)
            ink = qGray(image.pixel(x, y)) < 128;
        rows += ink;
    }
    return rows;
}

TEST_F(BoundedLabelTest, LongRunsNeverAskForMoreThanEightyCharacters)
{
    for (Fit fit : {Fit::Wrap, Fit::Elide}) {
        for (const Case& c : long_texts()) {
            BoundedLabel label(c.text, fit);
            const int chars = char_width(label);
            EXPECT_LE(label.sizeHint().width(), 80 * chars) << c.name;
            EXPECT_LE(label.minimumSizeHint().width(), 20 * chars) << c.name;
            EXPECT_EQ(label.text(), c.text) << c.name;
            if (fit == Fit::Wrap) {
                const int line = label.line_height();
                // A run breaks at any character: the narrower the label, the more lines.
                const int at_400 = label.heightForWidth(400);
                EXPECT_GT(at_400, label.heightForWidth(800)) << c.name;
                EXPECT_GE(at_400, 10 * line) << c.name;
                EXPECT_EQ(at_400 % line, 0) << c.name;
            } else {
                EXPECT_FALSE(label.hasHeightForWidth()) << c.name;
            }
        }
    }
}

TEST_F(BoundedLabelTest, OrdinaryTextSizesAsAPlainLabel)
{
    const QString text = QStringLiteral("검색 전 | 조회일 2025-01-31 · Lv.285~295");
    QLabel plain(text);
    BoundedLabel elided(text, Fit::Elide);
    EXPECT_EQ(elided.sizeHint(), plain.sizeHint());
    EXPECT_EQ(elided.minimumSizeHint().height(), plain.minimumSizeHint().height());
    plain.setWordWrap(true);
    BoundedLabel wrapped(text, Fit::Wrap);
    EXPECT_EQ(wrapped.sizeHint().width(), plain.sizeHint().width());
    EXPECT_EQ(wrapped.heightForWidth(2000), wrapped.line_height());
}

TEST_F(BoundedLabelTest, WrappedRunIsPaintedOnManyLinesAndElidedOnOne)
{
    const QString run(2000, QLatin1Char('W'));
    for (Fit fit : {Fit::Wrap, Fit::Elide}) {
        BoundedLabel label(run, fit);
        QPalette colours = label.palette();
        colours.setColor(QPalette::Window, Qt::white);
        colours.setColor(QPalette::WindowText, Qt::black);
        label.setPalette(colours);
        label.setAutoFillBackground(true);
        label.setAlignment(Qt::AlignLeft | Qt::AlignTop);
        label.resize(300, label.hasHeightForWidth() ? label.heightForWidth(300) : 200);
        const int line = label.line_height();
        if (fit == Fit::Wrap)
            EXPECT_GT(inked_rows(label), 10 * line / 2);
        else
            EXPECT_LE(inked_rows(label), line);
    }
}

TEST_F(BoundedLabelTest, LineLimitStopsTheWrapAndKeepsShortTextWhole)
{
    for (const Case& c : long_texts()) {
        BoundedLabel label(c.text);
        label.set_max_lines(3);
        const int line = label.line_height();
        EXPECT_EQ(label.heightForWidth(400), 3 * line) << c.name;
        EXPECT_EQ(label.sizeHint().height(), 3 * line) << c.name;
        EXPECT_EQ(label.text(), c.text) << c.name;
    }
    BoundedLabel short_text(QStringLiteral("짧은 줄"));
    short_text.set_max_lines(3);
    EXPECT_EQ(short_text.heightForWidth(400), short_text.line_height());
}

TEST_F(BoundedLabelTest, ToolTipHoldsTheWholeTextOfACutLabelUnlessItHasItsOwn)
{
    for (const Case& c : long_texts()) {
        BoundedLabel label(c.text, Fit::Elide);
        label.resize(300, 30);
        label.show();
        const QString tip = shown_tip(label);
        QString joined = tip;
        joined.remove(QLatin1Char('\n'));
        EXPECT_EQ(joined, c.text) << c.name;
        for (const QString& line : tip.split(QLatin1Char('\n')))
            EXPECT_LE(line.trimmed().size(), 80) << c.name;
    }
    BoundedLabel whole(QStringLiteral("검색을 시작할 수 있습니다."), Fit::Elide);
    whole.resize(whole.sizeHint());
    whole.show();
    EXPECT_TRUE(shown_tip(whole).isEmpty());
    BoundedLabel own(QStringLiteral("짧은 조건"));
    own.setToolTip(QStringLiteral("전체 조건"));
    own.show();
    EXPECT_EQ(shown_tip(own), QStringLiteral("전체 조건"));
    QToolTip::hideText();
}

} // namespace
