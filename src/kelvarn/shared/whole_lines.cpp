#include "kelvarn/shared/whole_lines.h"

#include <algorithm>

#include <QAbstractItemView>
#include <QEvent>
#include <QFontMetrics>
#include <QLabel>
#include <QScrollBar>
#include <QTimer>

#include "kelvarn/shared/bounded_label.h"

namespace kelvarn::shared::whole_lines {

namespace {

bool in_a_list(const QWidget* widget, const QWidget* content)
{
    for (const QWidget* up = widget->parentWidget(); up != nullptr && up != content; up = up->parentWidget())
        if (qobject_cast<const QAbstractItemView*>(up) != nullptr)
            return true;
    return false;
}

// The part of `widget` that the widgets between it and `content` leave in view, in content coordinates.
QRect shown_in(const QWidget* widget, const QWidget* content)
{
    QRect shown(widget->mapTo(content, QPoint(0, 0)), widget->size());
    for (const QWidget* up = widget->parentWidget(); up != nullptr && up != content; up = up->parentWidget())
        shown &= QRect(up->mapTo(content, QPoint(0, 0)), up->size());
    return shown;
}

} // namespace

WholeLinesScroll::WholeLinesScroll(QWidget* parent) : QScrollArea(parent)
{
    QScrollBar* bar = verticalScrollBar();
    connect(bar, &QScrollBar::valueChanged, this, [this] { fit(); });
    connect(bar, &QScrollBar::rangeChanged, this, [this] { fit(); });
}

std::vector<std::pair<int, int>> WholeLinesScroll::line_bands() const
{
    std::vector<std::pair<int, int>> bands;
    const QWidget* content = widget();
    if (content == nullptr)
        return bands;
    for (const QLabel* label : content->findChildren<QLabel*>()) {
        if (!label->isVisibleTo(content) || label->text().isEmpty() || in_a_list(label, content))
            continue;
        const QFontMetrics metrics = label->fontMetrics();
        const QRect inside =
            label->contentsRect().adjusted(label->margin(), label->margin(), -label->margin(), -label->margin());
        const auto* bounded = qobject_cast<const bounded_label::BoundedLabel*>(label);
        const int step = bounded != nullptr ? bounded->line_height() : metrics.lineSpacing();
        int lines = 1;
        if (label->wordWrap() && step > 0) {
            const int chrome = label->height() - inside.height();
            const int text = std::max(0, label->heightForWidth(label->width()) - chrome);
            lines = std::max(1, (text - metrics.height()) / step + 1);
        }
        const int text_height = lines * step;
        int top = inside.top();
        const Qt::Alignment align = label->alignment();
        if (align & Qt::AlignVCenter)
            top += std::max(0, inside.height() - text_height) / 2;
        else if (align & Qt::AlignBottom)
            top += std::max(0, inside.height() - text_height);
        const QRect shown = shown_in(label, content);
        const int origin = label->mapTo(content, QPoint(0, 0)).y();
        for (int line = 0; line < lines; ++line) {
            const int band_top = origin + top + line * step;
            const int band_bottom = band_top + metrics.height();
            if (band_top >= shown.top() && band_bottom <= shown.bottom() + 1)
                bands.emplace_back(band_top, band_bottom);
        }
    }
    return bands;
}

bool WholeLinesScroll::event(QEvent* event)
{
    const bool handled = QScrollArea::event(event);
    if (event->type() == QEvent::LayoutRequest || event->type() == QEvent::Show)
        fit();
    return handled;
}

bool WholeLinesScroll::eventFilter(QObject* watched, QEvent* event)
{
    const bool handled = QScrollArea::eventFilter(watched, event);
    // The content's texts move when it is laid out again: once the layout has settled, fit again.
    if (watched == watched_ && (event->type() == QEvent::LayoutRequest || event->type() == QEvent::Resize) &&
        !pending_) {
        pending_ = true;
        QTimer::singleShot(0, this, [this] {
            pending_ = false;
            fit();
        });
    }
    return handled;
}

void WholeLinesScroll::resizeEvent(QResizeEvent* event)
{
    QScrollArea::resizeEvent(event);
    fit();
}

void WholeLinesScroll::fit()
{
    QWidget* content = widget();
    if (fitting_ || content == nullptr)
        return;
    fitting_ = true;
    if (watched_ != content) {
        watched_ = content;
        content->installEventFilter(this);
    }
    // Qt lays a content whose height follows its width out before the vertical scroll bar takes its
    // part of the width: without a horizontal bar, the right of the text would be cut.
    if (widgetResizable() && horizontalScrollBarPolicy() == Qt::ScrollBarAlwaysOff &&
        content->width() > viewport()->width()) {
        const int width = viewport()->width();
        const int height = content->hasHeightForWidth() ? content->heightForWidth(width) : content->height();
        content->resize(width, std::max(height, viewport()->height()));
    }
    const std::vector<std::pair<int, int>> bands = line_bands();
    QScrollBar* bar = verticalScrollBar();
    int value = bar->value();
    for (const auto& [top, bottom] : bands)
        if (top < value && value < bottom) {
            value = value >= last_value_ ? bottom : top;
            break;
        }
    value = std::clamp(value, bar->minimum(), bar->maximum());
    if (value != bar->value())
        bar->setValue(value);
    last_value_ = bar->value();

    const int full = viewport()->height() + extra_;
    const int edge = last_value_ + full;
    int extra = 0;
    for (const auto& [top, bottom] : bands)
        if (top < edge && edge < bottom)
            extra = std::max(extra, edge - top);
    if (extra > full / 2)
        extra = 0;
    if (extra != extra_) {
        extra_ = extra;
        setViewportMargins(0, 0, 0, extra_);
    }
    fitting_ = false;
}

} // namespace kelvarn::shared::whole_lines
