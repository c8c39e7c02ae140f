#pragma once
// What the fit checks of the main window on low and scaled screens share: a few passes of the event
// loop for a layout to land, a rectangle as the messages print it, and the account of what a fit is
// made of that a failing check prints, so that a failure on any machine names its cause.

#include <algorithm>
#include <sstream>
#include <string>

#include <QAbstractItemModel>
#include <QCoreApplication>
#include <QFontInfo>
#include <QHeaderView>
#include <QRect>
#include <QTableView>
#include <QWidget>

#include "support/painted_lines.h"

namespace kelvarn::testing::fit {

inline void settle()
{
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

inline std::string rect_text(const QRect& r)
{
    return std::to_string(r.width()) + "x" + std::to_string(r.height()) + "+" + std::to_string(r.x()) + "+" +
           std::to_string(r.y());
}

// The font `widget` draws in as the toolkit resolved it: the family and pixel size, the family asked
// for, and its line height.
inline std::string font_text(const QWidget* widget)
{
    const QFontInfo info(widget->font());
    return info.family().toStdString() + " " + std::to_string(info.pixelSize()) + " px (asked for " +
           widget->font().family().toStdString() + "), line " + std::to_string(widget->fontMetrics().height());
}

// A list's fit: its font, the boxes around it up to its window (place and height), its header's height
// and its first rows' heights with the most lines a cell of each paints.
inline std::string list_measures(QTableView* view, int rows = 7)
{
    std::ostringstream out;
    out << "\n  font " << font_text(view);
    for (const QWidget* box = view; box != nullptr && !box->isWindow(); box = box->parentWidget()) {
        const QString name =
            box->objectName().isEmpty() ? QString::fromLatin1(box->metaObject()->className()) : box->objectName();
        out << "\n  " << name.toStdString() << " at " << box->y() << ", " << box->height() << " high";
    }
    out << "\n  header " << view->horizontalHeader()->height() << " high, view " << view->viewport()->height()
        << " high";
    const QAbstractItemModel* model = view->model();
    for (int row = 0; row < std::min(model->rowCount(), rows); ++row) {
        std::size_t lines = 0;
        for (int column = 0; column < model->columnCount(); ++column) {
            const QRect cell = view->visualRect(model->index(row, column));
            if (cell.isValid())
                lines = std::max(lines, painted_bands(view->viewport(), cell.adjusted(0, 2, 0, -2)).size());
        }
        out << "\n  row " << row << " at " << view->rowViewportPosition(row) << ", " << view->rowHeight(row)
            << " high, " << lines << " painted lines";
    }
    return out.str();
}

} // namespace kelvarn::testing::fit
