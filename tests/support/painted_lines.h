#pragma once
// Where texts are really drawn: a label rendered to an image, its lines are the runs of pixel rows that
// hold ink (a colour away from the label's own background), in logical pixels. Tests take the lines a
// scroll area must not cut from here, not from the line model the code uses.

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>
#include <vector>

#include <QAbstractItemView>
#include <QHash>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QRegion>
#include <QWidget>

namespace kelvarn::testing {

using Bands = std::vector<std::pair<int, int>>;

// The text rows `label` paints, each as top and bottom (one past) in the label's coordinates.
inline Bands painted_lines(QLabel* label)
{
    Bands out;
    if (label->text().isEmpty() || label->width() <= 0 || label->height() <= 0)
        return out;
    label->ensurePolished();
    const int margin = label->margin();
    const QRect inside = label->contentsRect().adjusted(margin, margin, -margin, -margin) & label->rect();
    if (inside.isEmpty())
        return out;
    // Drawn by itself on a clear image: what shows through it is not its ink.
    const qreal ratio = label->devicePixelRatioF() > 0 ? label->devicePixelRatioF() : 1.0;
    QImage image((QSizeF(inside.size()) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    label->render(&image, QPoint(), QRegion(inside), QWidget::DrawChildren);
    image = image.convertToFormat(QImage::Format_ARGB32);
    // The background is the colour most of the image has.
    QHash<QRgb, int> counts;
    for (int y = 0; y < image.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x)
            ++counts[row[x]];
    }
    QRgb background = 0;
    int most = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > most) {
            most = it.value();
            background = it.key();
        }
    const auto far = [background](QRgb pixel) {
        return std::abs(qRed(pixel) - qRed(background)) + std::abs(qGreen(pixel) - qGreen(background)) +
                   std::abs(qBlue(pixel) - qBlue(background)) + std::abs(qAlpha(pixel) - qAlpha(background)) >
               80;
    };
    int start = -1;
    for (int y = 0; y <= image.height(); ++y) {
        bool ink = false;
        if (y < image.height()) {
            const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
            for (int x = 0; x < image.width() && !ink; ++x)
                ink = far(row[x]);
        }
        if (ink && start < 0)
            start = y;
        if (!ink && start >= 0) {
            out.emplace_back(inside.top() + int(std::floor(start / ratio)), inside.top() + int(std::ceil(y / ratio)));
            start = -1;
        }
    }
    return out;
}

// The painted lines of the labels under `content` (not inside lists), in its coordinates, each clipped
// to what the widgets between show of its label: a line outside a box around it is not drawn.
inline Bands painted_lines_under(QWidget* content)
{
    Bands out;
    for (QLabel* label : content->findChildren<QLabel*>()) {
        if (!label->isVisibleTo(content))
            continue;
        bool listed = false;
        QRect shown(label->mapTo(content, QPoint(0, 0)), label->size());
        for (QWidget* up = label->parentWidget(); up != nullptr && up != content; up = up->parentWidget()) {
            listed = listed || qobject_cast<QAbstractItemView*>(up) != nullptr;
            shown &= QRect(up->mapTo(content, QPoint(0, 0)), up->size());
        }
        if (listed)
            continue;
        const int origin = label->mapTo(content, QPoint(0, 0)).y();
        for (const auto& [top, bottom] : painted_lines(label))
            if (origin + bottom > shown.top() && origin + top <= shown.bottom())
                out.emplace_back(std::max(origin + top, shown.top()), std::min(origin + bottom, shown.bottom() + 1));
    }
    std::sort(out.begin(), out.end());
    return out;
}

// What of `widget` is drawn: its visible region less what a mask on it or on a widget around it keeps
// out (a scroll area leaves a line its bottom edge would cut undrawn so).
inline QRegion drawn_region(const QWidget* widget)
{
    QRegion drawn = widget->visibleRegion();
    for (const QWidget* up = widget; up != nullptr && !up->isWindow(); up = up->parentWidget())
        if (const QRegion mask = up->mask(); !mask.isEmpty())
            drawn &= mask.translated(widget->mapFrom(up, QPoint(0, 0)));
    return drawn;
}

// Whether row `y` of `image` holds a pixel away from that row's most common colour.
inline bool row_has_ink(const QImage& image, int y)
{
    const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    QHash<QRgb, int> counts;
    for (int x = 0; x < image.width(); ++x)
        ++counts[row[x]];
    QRgb common = row[0];
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > counts.value(common))
            common = it.key();
    for (int x = 0; x < image.width(); ++x)
        if (std::abs(qRed(row[x]) - qRed(common)) + std::abs(qGreen(row[x]) - qGreen(common)) +
                std::abs(qBlue(row[x]) - qBlue(common)) + std::abs(qAlpha(row[x]) - qAlpha(common)) >
            80)
            return true;
    return false;
}

// The runs of pixel rows that hold ink inside `area` of `widget` as it draws itself (a table cell's
// text lines), each as top and bottom (one past) in the widget's coordinates.
inline Bands painted_bands(QWidget* widget, const QRect& area)
{
    Bands out;
    const QImage image = widget->grab(area & widget->rect()).toImage().convertToFormat(QImage::Format_ARGB32);
    const qreal ratio = image.devicePixelRatio() > 0 ? image.devicePixelRatio() : 1.0;
    int start = -1;
    for (int y = 0; y <= image.height(); ++y) {
        const bool ink = y < image.height() && row_has_ink(image, y);
        if (ink && start < 0)
            start = y;
        if (!ink && start >= 0) {
            out.emplace_back(area.top() + int(std::floor(start / ratio)), area.top() + int(std::ceil(y / ratio)));
            start = -1;
        }
    }
    return out;
}

// The painted line that the edge at `y` cuts (ink above and below it), or none.
inline const std::pair<int, int>* cut_at(const Bands& lines, int y)
{
    for (const auto& line : lines)
        if (line.first < y && y < line.second)
            return &line;
    return nullptr;
}

} // namespace kelvarn::testing
