#include "kelvarn/shared/bounded_label.h"

#include <algorithm>
#include <cmath>

#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QImage>
#include <QPainter>
#include <QPalette>
#include <QTextLayout>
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

// The tool tip shown when the pointer rests on the label. On Windows Qt gives a tip no parent, so a tip
// shown for an earlier label outlives it and only hides on a timer: it goes first, or its text would be
// read as this label's.
QString shown_tip(QWidget& widget)
{
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window->inherits("QTipLabel"))
            delete window;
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

// Black text on white, so that two pictures compare pixel for pixel.
void paint_plainly(QLabel& label)
{
    QPalette colours = label.palette();
    colours.setColor(QPalette::Window, Qt::white);
    colours.setColor(QPalette::WindowText, Qt::black);
    label.setPalette(colours);
    label.setAutoFillBackground(true);
    label.setAlignment(Qt::AlignLeft | Qt::AlignTop);
}

struct QtLayout
{
    int lines = 0;
    int step = 0; // the tallest line, and no less than the font's line spacing
};

// The lines Qt's own layout makes of the text, breaking at word boundaries or anywhere.
QtLayout qt_layout(const QString& text, const QFont& font, int width)
{
    QString shown = text;
    shown.replace(QLatin1Char('\n'), QChar::LineSeparator);
    QTextLayout layout(shown, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    QtLayout laid{0, QFontMetrics(font).lineSpacing()};
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        ++laid.lines;
        laid.step = std::max(laid.step, int(std::ceil(line.height())));
    }
    layout.endLayout();
    return laid;
}

// Texts holding a run of more than a hundred characters without a blank, or a paragraph of more than a
// thousand, which the label breaks by its own measure, with words, numbers and paragraphs around the
// run; and two short ones without, which Qt breaks.
std::vector<Case> texts_to_break()
{
    const QString latin(1500, QLatin1Char('x'));
    const QString hangul(1500, QChar(0xAC00));
    return {
        {"latin", latin},
        {"hangul", hangul},
        {"words around", QStringLiteral("검색 조건: 레벨 285 ") + latin + QStringLiteral(" 끝 (주간) 1,234 12 34")},
        {"paragraphs", QStringLiteral("첫 줄\n") + hangul + QStringLiteral("\n\nitem-name 아이템 이름")},
        {"korean words",
         QStringLiteral("아이템 이름 전투력: ").repeated(20) + hangul + QStringLiteral(" 가1 a가 ").repeated(20)},
        {"numbers", QStringLiteral("12 34 1,234,567 ").repeated(30) + latin},
        {"slashes", QStringLiteral("hello  a/b/c — hello a/ ").repeated(50)},
        {"long paragraph",
         QStringLiteral("1,234 아이템 이름 (주간) Lv.285~295 a/b/c world-wide 漢字かな — ").repeated(40)},
        // Thai without blanks breaks between its words, found over windows of the run.
        {"thai", QString::fromUtf8("ภาษาไทยเขียนติดกันโดยไม่เว้นวรรคระหว่างคำ").repeated(80)},
        {"emoji sequences", QString::fromUtf8("👨‍👩‍👧‍👦🇰🇷👍🏽🏳️‍🌈").repeated(120)},
        {"flags", QString::fromUtf8("🇰") + QString::fromUtf8("🇰🇷").repeated(400)},
        {"ordinary korean", QStringLiteral("아이템 이름 ").repeated(50)},
        {"ordinary latin", QStringLiteral("item name 12 ").repeated(50)}};
}

TEST_F(BoundedLabelTest, BreaksWhereQtWould)
{
    for (const Case& c : texts_to_break()) {
        BoundedLabel label(c.text);
        const int line = label.line_height();
        for (int width : {1, 17, 60, 200, 555}) {
            const QtLayout qt = qt_layout(c.text, label.font(), width);
            EXPECT_EQ(line, qt.step) << c.name << " at " << width;
            EXPECT_EQ(label.heightForWidth(width), qt.lines * qt.step) << c.name << " at " << width;
        }
    }
}

// Qt's own lines of the text drawn one step apart from the top left, black on white.
QImage qt_picture(const QString& text, const QFont& font, QSize size, int step)
{
    QImage picture(size, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::white);
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    for (int y = 0; y < size.height(); y += step) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(size.width());
        line.setPosition(QPointF(0, y));
    }
    layout.endLayout();
    QPainter painter(&picture);
    painter.setPen(Qt::black);
    layout.draw(&painter, QPointF(0, 0));
    return picture;
}

// What a label shows of a text a hundred thousand characters long is what it shows of the start:
// wrapped, wrapped to two lines ending with "…", and elided on one line.
TEST_F(BoundedLabelTest, HugeRunPaintsWhatItsStartPaints)
{
    struct Shape
    {
        const char* name;
        Fit fit;
        int max_lines;
    };
    const QString prefix = QStringLiteral("조건 12 34 ");
    for (const QString& run : {QString(100'000, QLatin1Char('x')), QString(100'000, QChar(0xAC00))}) {
        for (const Shape& shape :
             {Shape{"wrapped", Fit::Wrap, 0}, Shape{"two lines", Fit::Wrap, 2}, Shape{"elided", Fit::Elide, 0}}) {
            BoundedLabel whole(prefix + run, shape.fit);
            BoundedLabel start(prefix + run.left(3000), shape.fit);
            for (BoundedLabel* label : {&whole, &start}) {
                paint_plainly(*label);
                label->set_max_lines(shape.max_lines);
                label->resize(300, 200);
            }
            const QImage picture = whole.grab().toImage();
            EXPECT_EQ(picture, start.grab().toImage()) << shape.name;
            EXPECT_GT(inked_rows(whole), 0) << shape.name;
            if (shape.fit == Fit::Wrap && shape.max_lines == 0) {
                // The lines Qt makes of the start.
                const QImage qt = qt_picture(start.text(), start.font(), picture.size(), start.line_height());
                EXPECT_EQ(picture.convertToFormat(qt.format()), qt) << shape.name;
            } else if (shape.fit == Fit::Elide) {
                // What fits of the start, as Qt elides it and a plain label paints it.
                QLabel fitting(start.fontMetrics().elidedText(start.text().left(200), Qt::ElideRight, 300));
                paint_plainly(fitting);
                fitting.resize(300, 200);
                EXPECT_EQ(picture, fitting.grab().toImage()) << shape.name;
            }
        }
    }
}

// An elided run whose units measure wider one by one than they are shaped together (Thai marks,
// joined emoji) still shows what Qt elides of its start, however long the run.
TEST_F(BoundedLabelTest, ElidedRunOfMarksOrJoinedEmojiPaintsWhatItsStartPaints)
{
    const Case runs[] = {{"thai", QString::fromUtf8("ภาษาไทยเขียนติดกันโดยไม่เว้นวรรคระหว่างคำ").repeated(2500)},
                         {"emoji sequences",
                          QString::fromUtf8("👨‍👩‍👧‍👦🇰🇷👍🏽🏳️‍🌈").repeated(4000)}};
    bool inked = false;
    for (const Case& c : runs) {
        for (int width : {17, 300}) {
            BoundedLabel whole(c.text, Fit::Elide);
            QLabel fitting(whole.fontMetrics().elidedText(c.text.left(3000), Qt::ElideRight, width));
            for (QLabel* label : {static_cast<QLabel*>(&whole), &fitting}) {
                paint_plainly(*label);
                label->resize(width, 40);
            }
            EXPECT_EQ(whole.grab().toImage(), fitting.grab().toImage()) << c.name << " at " << width;
            // Where a font draws the script, the label draws it too.
            if (inked_rows(fitting) > 0) {
                EXPECT_GT(inked_rows(whole), 0) << c.name;
                inked = true;
            }
        }
    }
    // A system without a font for these scripts (a bare wine prefix) draws neither: the check above then
    // compared empty pictures.
    if (!inked)
        GTEST_SKIP() << "no installed font draws Thai or emoji here";
}

TEST_F(BoundedLabelTest, PartOfATallLabelPaintsAsTheWhole)
{
    BoundedLabel label(QStringLiteral("첫 줄\n") + QString(3000, QChar(0xAC00)));
    paint_plainly(label);
    label.resize(200, label.heightForWidth(200));
    const QImage whole = label.grab().toImage();
    for (const QRect part : {QRect(0, 0, 200, 50), QRect(0, 333, 200, 97), QRect(40, label.height() - 61, 120, 61)})
        EXPECT_EQ(label.grab(part).toImage(), whole.copy(part)) << part.y();
}

// A first paint lays out only the lines it shows: the picture, and the height asked for after it, are
// those of a label laid out whole first, whatever mix of paragraphs, line limit, alignment and height.
TEST_F(BoundedLabelTest, PaintBeforeTheLayoutShowsWhatTheWholeLayoutShows)
{
    const Case texts[] = {
        {"thai run", QString::fromUtf8("ภาษาไทยเขียนติดกันโดยไม่เว้นวรรคระหว่างคำ").repeated(500)},
        {"short line then a run", QStringLiteral("짧은 줄\n") + QString(3000, QChar(0xAC00))},
        {"run then a short line", QString(3000, QChar(0xAC00)) + QStringLiteral("\n짧은 줄 끝")},
        {"words", QStringLiteral("word 아이템 ").repeated(400)},
    };
    for (const Case& c : texts) {
        for (const Qt::Alignment align : {Qt::AlignLeft | Qt::AlignTop, Qt::AlignLeft | Qt::AlignVCenter}) {
            for (const int max_lines : {0, 3}) {
                BoundedLabel laid(c.text);
                paint_plainly(laid);
                laid.setAlignment(align);
                laid.set_max_lines(max_lines);
                const int whole = laid.heightForWidth(300);
                // Shorter than the text, and taller (where a centred text needs all its lines to be placed).
                for (const int height : {200, whole + 90}) {
                    SCOPED_TRACE(::testing::Message() << c.name << ", alignment " << int(align) << ", " << max_lines
                                                      << " lines, " << height << " px");
                    laid.resize(300, height);
                    const QImage expected = laid.grab().toImage();
                    // Painted whole, and only its top (the first lines a scrolled view exposes).
                    const QRect top(0, 0, 300, 60);
                    for (const QRect part : {QRect(QPoint(0, 0), laid.size()), top}) {
                        BoundedLabel fresh(c.text);
                        paint_plainly(fresh);
                        fresh.setAlignment(align);
                        fresh.set_max_lines(max_lines);
                        fresh.resize(300, height);
                        EXPECT_EQ(fresh.grab(part).toImage(), expected.copy(part)) << part.height();
                        EXPECT_EQ(fresh.heightForWidth(300), whole) << part.height();
                    }
                    EXPECT_GT(inked_rows(laid), 0);
                }
            }
        }
    }
}

TEST_F(BoundedLabelTest, HugeRunKeepsItsWholeTextInTheToolTip)
{
    const QString run(100'000, QChar(0xAC00));
    {
        // Given the height of all its lines, a label shows everything and has no tip.
        BoundedLabel whole(run.left(300));
        whole.resize(300, whole.heightForWidth(300));
        whole.show();
        EXPECT_TRUE(shown_tip(whole).isEmpty());
    }
    BoundedLabel label(run);
    label.set_max_lines(3);
    label.resize(300, label.heightForWidth(300));
    label.show();
    EXPECT_EQ(label.heightForWidth(300), 3 * label.line_height());
    QString joined = shown_tip(label);
    joined.remove(QLatin1Char('\n'));
    EXPECT_EQ(joined, run);
    EXPECT_EQ(label.text(), run);
    QToolTip::hideText();
}

// The lines kept from the last layouts belong to one text in one font.
TEST_F(BoundedLabelTest, NewTextOrFontIsLaidOutAgain)
{
    const QString longer(4000, QLatin1Char('x'));
    const QString shorter(1000, QLatin1Char('x'));
    BoundedLabel label(longer);
    const int before = label.heightForWidth(200);
    label.setText(shorter);
    EXPECT_EQ(label.heightForWidth(200), BoundedLabel(shorter).heightForWidth(200));
    EXPECT_LT(label.heightForWidth(200), before);
    QFont larger = label.font();
    larger.setPointSizeF(larger.pointSizeF() * 2);
    label.setFont(larger);
    BoundedLabel fresh(shorter);
    fresh.setFont(larger);
    EXPECT_EQ(label.heightForWidth(200), fresh.heightForWidth(200));
    EXPECT_EQ(label.line_height(), fresh.line_height());
    EXPECT_GT(label.heightForWidth(200), BoundedLabel(shorter).heightForWidth(200));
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
        paint_plainly(label);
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
