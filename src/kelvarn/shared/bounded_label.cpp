#include "kelvarn/shared/bounded_label.h"

#include <algorithm>
#include <cmath>

#include <QEvent>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QPainter>
#include <QStyle>
#include <QTextLayout>
#include <QToolTip>

namespace kelvarn::shared::bounded_label {
namespace {

// Qt's own preferred width of a wrapped label; the minimum leaves room for a short word.
constexpr int PREFERRED_CHARACTERS = 80;
constexpr int MINIMUM_CHARACTERS = 20;
// A tool tip line never holds more characters, so the tip stays narrower than the screen.
constexpr int TIP_LINE = 80;

// The text with line breaks inserted (nothing removed): after the last blank of a full line, or
// inside a run without one.
QString tip_text(const QString& text)
{
    QString out;
    out.reserve(text.size() + text.size() / TIP_LINE);
    qsizetype line_start = 0;
    qsizetype after_blank = -1;
    for (const QChar c : text) {
        if (c == QLatin1Char('\n')) {
            line_start = out.size() + 1;
            after_blank = -1;
        } else if (out.size() - line_start >= TIP_LINE && !c.isSpace() && !c.isLowSurrogate()) {
            const qsizetype at = after_blank > line_start ? after_blank : out.size();
            out.insert(at, QLatin1Char('\n'));
            line_start = at + 1;
            after_blank = -1;
        }
        out += c;
        if (c.isSpace() && c != QLatin1Char('\n'))
            after_blank = out.size();
    }
    return out;
}

} // namespace

BoundedLabel::BoundedLabel(const QString& text, Fit fit, QWidget* parent) : QLabel(text, parent), fit_(fit)
{
    setTextFormat(Qt::PlainText);
    setWordWrap(fit == Fit::Wrap);
}

int BoundedLabel::line_height() const
{
    QTextLayout layout;
    int step = 0;
    lay_out(layout, contentsRect().width() - 2 * margin(), &step);
    return step;
}

int BoundedLabel::chrome_width() const
{
    const QMargins m = contentsMargins();
    return m.left() + m.right() + 2 * margin();
}

int BoundedLabel::chrome_height() const
{
    const QMargins m = contentsMargins();
    return m.top() + m.bottom() + 2 * margin();
}

bool BoundedLabel::own_painting() const
{
    return !(textInteractionFlags() & (Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard | Qt::TextEditable));
}

int BoundedLabel::lay_out(QTextLayout& layout, int width, int* step_out) const
{
    QString shown = text();
    shown.replace(QLatin1Char('\n'), QChar::LineSeparator);
    layout.setText(shown);
    layout.setFont(font());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    // One step for all lines: a fallback font (Hangul beside a Latin family) makes its lines taller.
    int step = fontMetrics().lineSpacing();
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(std::max(1, width));
        step = std::max(step, int(std::ceil(line.height())));
    }
    for (int i = 0; i < layout.lineCount(); ++i)
        layout.lineAt(i).setPosition(QPointF(0, i * step));
    layout.endLayout();
    if (step_out)
        *step_out = step;
    return shown_lines(layout) * step;
}

int BoundedLabel::shown_lines(const QTextLayout& layout) const
{
    return max_lines_ > 0 ? std::min(layout.lineCount(), max_lines_) : layout.lineCount();
}

void BoundedLabel::set_max_lines(int lines)
{
    max_lines_ = std::max(0, lines);
    updateGeometry();
    update();
}

QSize BoundedLabel::sizeHint() const
{
    QSize hint = QLabel::sizeHint();
    hint.setWidth(std::min(hint.width(), chrome_width() + PREFERRED_CHARACTERS * fontMetrics().averageCharWidth()));
    if (fit_ == Fit::Wrap && own_painting())
        hint.setHeight(heightForWidth(hint.width()));
    return hint;
}

QSize BoundedLabel::minimumSizeHint() const
{
    // One line of a long run is the minimum height, as QLabel's own, measured with the lines painted.
    QSize hint = QLabel::minimumSizeHint();
    hint.setWidth(std::min(hint.width(), chrome_width() + MINIMUM_CHARACTERS * fontMetrics().averageCharWidth()));
    if (fit_ == Fit::Wrap && own_painting())
        hint.setHeight(std::min(sizeHint().height(), heightForWidth(QWIDGETSIZE_MAX)));
    return hint;
}

int BoundedLabel::heightForWidth(int width) const
{
    if (fit_ != Fit::Wrap || !own_painting())
        return QLabel::heightForWidth(width);
    QTextLayout layout;
    return lay_out(layout, width - chrome_width()) + chrome_height();
}

bool BoundedLabel::cut() const
{
    const QRect area = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
    if (fit_ == Fit::Elide || !own_painting())
        return text().contains(QLatin1Char('\n')) || fontMetrics().horizontalAdvance(text()) > area.width();
    QTextLayout layout;
    const int height = lay_out(layout, area.width());
    return shown_lines(layout) < layout.lineCount() || height > area.height();
}

bool BoundedLabel::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip && toolTip().isEmpty() && !text().isEmpty() && cut()) {
        QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), tip_text(text()), this);
        return true;
    }
    return QLabel::event(event);
}

void BoundedLabel::paintEvent(QPaintEvent* event)
{
    if (!own_painting()) {
        QLabel::paintEvent(event);
        return;
    }
    QPainter painter(this);
    drawFrame(&painter);
    const QRect area = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
    const Qt::Alignment align = QStyle::visualAlignment(layoutDirection(), alignment());
    painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, foregroundRole()));
    painter.setFont(font());
    if (fit_ == Fit::Elide) {
        QString shown = text();
        shown.replace(QLatin1Char('\n'), QLatin1Char(' '));
        painter.drawText(area, int(align) | Qt::TextSingleLine,
                         fontMetrics().elidedText(shown, Qt::ElideRight, area.width()));
        return;
    }
    QTextLayout layout;
    const int height = lay_out(layout, area.width());
    int top = area.top();
    if (height < area.height() && (align & Qt::AlignVCenter))
        top += (area.height() - height) / 2;
    else if (height < area.height() && (align & Qt::AlignBottom))
        top += area.height() - height;
    const int shown = shown_lines(layout);
    for (int i = 0; i < shown; ++i) {
        const QTextLine line = layout.lineAt(i);
        if (i == shown - 1 && shown < layout.lineCount()) {
            // The last line allowed ends the text with "…".
            QString rest = text().mid(line.textStart());
            rest.replace(QLatin1Char('\n'), QLatin1Char(' '));
            const QRect last(area.left(), top + int(line.y()), area.width(), int(std::ceil(line.height())));
            painter.drawText(last, int(align & Qt::AlignHorizontal_Mask) | Qt::AlignTop | Qt::TextSingleLine,
                             fontMetrics().elidedText(rest, Qt::ElideRight, area.width()));
            break;
        }
        qreal left = area.left();
        if (align & Qt::AlignHCenter)
            left += (area.width() - line.naturalTextWidth()) / 2;
        else if (align & Qt::AlignRight)
            left += area.width() - line.naturalTextWidth();
        line.draw(&painter, QPointF(left, top));
    }
}

} // namespace kelvarn::shared::bounded_label
