/*
 * Paints a launcher button entirely by hand, so none of the stock button drawing is used. The
 * constructor loads the picture once, and each paint derives its positions from the current size
 * and its colours from the current palette.
 */
#include "kelvarn/ui/home_module/tool_cards.h"

#include <algorithm>

#include <QDir>
#include <QFont>
#include <QPainter>

#include "kelvarn/ui/town/town.h"

namespace kelvarn::ui::home_module {

SearchShortcut::SearchShortcut(const QString& key, const QString& title, const QString& hint) : title(title), hint(hint)
{
    setObjectName(QStringLiteral("launch"));
    setAccessibleName(title);
    setAccessibleDescription(hint);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // Hover repaints matter because `paintEvent` reads `underMouse()` itself.
    setAttribute(Qt::WA_Hover); // repaint on enter and leave
    iconArt = QPixmap(QDir(town::ART()).filePath(key + QStringLiteral(".webp")));
}

void SearchShortcut::paintEvent(QPaintEvent*)
{
    const town::Palette& c = town::colors();
    const bool active = underMouse() || hasFocus();
    const double w = width();
    const double h = height();
    QPainter p(this);
    p.setRenderHints(QPainter::SmoothPixmapTransform | QPainter::Antialiasing);

    if (active) {
        p.fillRect(QRectF(0, 0, w, h), c.color(isDown() ? "selected" : "soft"));
        p.fillRect(QRectF(0, 0, w, 3), c.color("focus"));
    }

    const double cy = h / 2;
    // Margin and picture shrink on narrow cards: at width 300 they are 24 and 58, and the text
    // starts at 24 + 58 + 12 = 94. `tx` uses `s0`, not the enlarged `s`, so the text stays still
    // when the picture grows by 3.
    const double x0 = std::min(38.0, 0.08 * w);
    const double s0 = std::min(58.0, 0.2 * w);
    const double s = active ? s0 + 3 : s0;
    const double tx = x0 + s0 + 12;
    p.drawPixmap(QRectF(x0, cy - s / 2, s, s), iconArt, QRectF(iconArt.rect()));

    QFont font(town::text_font());
    font.setBold(true);
    font.setPixelSize(19);
    p.setFont(font);
    p.setPen(c.color(active ? "accent" : "ink"));
    p.drawText(QRectF(tx, cy - 23, w - tx, 27), Qt::AlignVCenter | Qt::AlignLeft, title);

    font.setBold(false);
    font.setPixelSize(12);
    p.setFont(font);
    p.setPen(c.color("muted"));
    p.drawText(QRectF(tx, cy + 5, w - tx, 20), Qt::AlignVCenter | Qt::AlignLeft, hint);

    p.setPen(QPen(c.color(active ? "accent" : "muted"), 1.7, Qt::SolidLine, Qt::RoundCap));
    // Moves the origin to the right margin at mid-height, so the chevron's points are small
    // offsets. Anything drawn after this would be shifted too.
    p.translate(w - x0, cy);
    p.drawLine(QPointF(-4, -5), QPointF(1, 0));
    p.drawLine(QPointF(1, 0), QPointF(-4, 5));
}

} // namespace kelvarn::ui::home_module
