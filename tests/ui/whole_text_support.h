#pragma once
// What a player sees of the texts and lists of a page or a dialog, read from what is drawn: the lines
// an edge cuts through their ink, the table rows an edge cuts, and the scrolling boxes that stand inside
// another scrolling box. Shared by the fit checks of the results' notice and of the detail dialog.

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QImage>
#include <QLabel>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTableView>

#include "support/painted_lines.h"
#include "ui/fit_support.h"

namespace kelvarn::testing::whole_text {

using fit::rect_text;

inline QRect global_rect(const QWidget* w)
{
    return {w->mapToGlobal(QPoint(0, 0)), w->size()};
}

// What of `w` is shown, in its own coordinates: drawn, and inside its window's frame and the work area.
inline QRect shown_part(const QWidget* w)
{
    const auto local = [w](const QRect& global) { return QRect(w->mapFromGlobal(global.topLeft()), global.size()); };
    return drawn_region(w).boundingRect() & local(w->window()->frameGeometry()) &
           local(w->screen()->availableGeometry());
}

// The messages one a line, as a failure prints them (gtest would escape their Korean).
inline std::string joined(const std::vector<std::string>& lines)
{
    std::string out;
    for (const std::string& line : lines)
        out += "\n  " + line;
    return out;
}

inline std::string head_of(const QString& text)
{
    QString head = text.left(20);
    head.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return "\"" + head.toStdString() + (text.size() > 20 ? "…\"" : "\"");
}

inline bool inside_a_list(const QWidget* w, const QWidget* root)
{
    for (const QWidget* up = w->parentWidget(); up != nullptr && up != root; up = up->parentWidget())
        if (qobject_cast<const QAbstractItemView*>(up) != nullptr)
            return true;
    return false;
}

// Each line of `label` that an edge of what is shown of it runs through (a pixel of the glyphs' margin
// may go), and the label itself when its side is cut off; one message each, with what was measured.
inline std::vector<std::string> cut_lines(QLabel* label)
{
    std::vector<std::string> cuts;
    if (!label->isVisible() || label->text().isEmpty())
        return cuts;
    const QRect shown = shown_part(label);
    if (shown.isEmpty())
        return cuts;
    const std::string name = head_of(label->text()) + " (" + std::to_string(label->width()) + "x" +
                             std::to_string(label->height()) + ", shown " + rect_text(shown) + ")";
    for (const auto& [top, bottom] : painted_lines(label)) {
        const bool above = shown.top() > top + 1 && shown.top() < bottom - 1;
        const bool below = shown.bottom() + 1 > top + 1 && shown.bottom() + 1 < bottom - 1;
        if (above || below)
            cuts.push_back(name + ": the line at " + std::to_string(top) + " (" + std::to_string(bottom - top) +
                           " high) is cut " + (above ? "at the top" : "at the bottom"));
    }
    const QRect inside = label->contentsRect();
    const bool ink_shown = !painted_lines(label).empty();
    if (ink_shown && (shown.left() > inside.left() + 1 || shown.right() < inside.right() - 1))
        cuts.push_back(name + ": cut at the side");
    return cuts;
}

// The right end of the ink `label` paints, in its coordinates (read from its pixels as painted_lines
// reads its rows); -1 when it paints none.
inline int ink_right(QLabel* label)
{
    if (label->text().isEmpty() || label->width() <= 0 || label->height() <= 0)
        return -1;
    const qreal ratio = label->devicePixelRatioF() > 0 ? label->devicePixelRatioF() : 1.0;
    QImage image((QSizeF(label->size()) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    label->render(&image, QPoint(), QRegion(label->rect()), QWidget::DrawChildren);
    image = image.convertToFormat(QImage::Format_ARGB32);
    for (int x = image.width() - 1; x >= 0; --x)
        for (int y = 0; y < image.height(); ++y)
            if (qAlpha(image.pixel(x, y)) > 80)
                return int(std::ceil((x + 1) / ratio));
    return -1;
}

// Each row of `table` that an edge of what its viewport shows runs through, its own edges included.
inline std::vector<std::string> cut_rows(const QTableView* table)
{
    std::vector<std::string> cuts;
    if (!table->isVisible())
        return cuts;
    const QWidget* port = table->viewport();
    const QRect shown = shown_part(port);
    if (shown.isEmpty())
        return cuts;
    for (int row = 0; row < table->model()->rowCount(); ++row) {
        if (table->isRowHidden(row))
            continue;
        const int top = table->rowViewportPosition(row);
        const int bottom = top + table->rowHeight(row);
        const bool above = shown.top() > top + 1 && shown.top() < bottom - 1;
        const bool below = shown.bottom() + 1 > top + 1 && shown.bottom() + 1 < bottom - 1;
        if (above || below) {
            const QString first = table->model()->index(row, 0).data().toString();
            const QString second =
                table->model()->columnCount() > 1 ? table->model()->index(row, 1).data().toString() : QString();
            cuts.push_back("row " + std::to_string(row) + " " + head_of(first + " · " + second) + " at " +
                           std::to_string(top) + " to " + std::to_string(bottom) + " is cut, its view shows " +
                           std::to_string(shown.top()) + " to " + std::to_string(shown.bottom()) + " of " +
                           std::to_string(port->height()));
        }
    }
    return cuts;
}

// Every label under `root` (not in a list) and every table whose lines an edge cuts, as `root` stands.
inline std::vector<std::string> cut_texts(QWidget* root)
{
    std::vector<std::string> cuts;
    for (QLabel* label : root->findChildren<QLabel*>())
        if (!inside_a_list(label, root))
            for (std::string& cut : cut_lines(label))
                cuts.push_back(std::move(cut));
    for (QTableView* table : root->findChildren<QTableView*>())
        for (std::string& cut : cut_rows(table))
            cuts.push_back(std::move(cut));
    return cuts;
}

inline std::string area_text(const QAbstractScrollArea* area)
{
    const QString name =
        area->objectName().isEmpty() ? QString::fromLatin1(area->metaObject()->className()) : area->objectName();
    return name.toStdString() + " (view " + std::to_string(area->viewport()->width()) + "x" +
           std::to_string(area->viewport()->height()) + ", range " +
           std::to_string(area->verticalScrollBar()->maximum()) + ")";
}

// The boxes under `root` that scroll up and down inside another box that does: each that shows its
// vertical bar with one around it that shows its own. A list of results, which can run to thousands of
// rows, scrolls itself by right unless `lists` says to count it.
enum class Lists
{
    Count,
    Skip
};
inline std::vector<std::string> nested_strips(const QWidget* root, Lists lists = Lists::Count)
{
    std::vector<std::string> nested;
    for (const QAbstractScrollArea* area : root->findChildren<QAbstractScrollArea*>()) {
        if (!area->isVisible() || !area->verticalScrollBar()->isVisible())
            continue;
        if (lists == Lists::Skip && qobject_cast<const QAbstractItemView*>(area) != nullptr)
            continue;
        for (const QWidget* up = area->parentWidget(); up != nullptr; up = up->parentWidget())
            if (auto* outer = qobject_cast<const QAbstractScrollArea*>(up);
                outer != nullptr && outer->verticalScrollBar()->isVisible())
                nested.push_back(area_text(area) + " inside " + area_text(outer));
    }
    return nested;
}

// The boxes around `w` that would have to scroll to show it, as they stand: each whose view does not
// hold all of `w`, but `allowed`.
inline std::vector<std::string> strips_around(const QWidget* w, const QAbstractScrollArea* allowed)
{
    std::vector<std::string> strips;
    const QRect box = global_rect(w);
    for (const QWidget* up = w->parentWidget(); up != nullptr; up = up->parentWidget())
        if (auto* area = qobject_cast<const QAbstractScrollArea*>(up);
            area != nullptr && area != allowed && !global_rect(area->viewport()).contains(box))
            strips.push_back(area_text(area));
    return strips;
}

} // namespace kelvarn::testing::whole_text
