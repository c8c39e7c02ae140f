/*
 * Paints the home link at a fixed size: a rounded background on hover or focus, the leaf image if
 * it loaded, then the word as an outlined, gradient-filled path fitted to a set box.
 */
#include "kelvarn/ui/common_shell/home_link.h"

#include <QDir>
#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include "kelvarn/paths.h"
#include "kelvarn/shared/png_pixmap.h"
#include "kelvarn/ui/town/town.h"

namespace kelvarn::ui::common_shell {

HomeLink::HomeLink()
{
    setAccessibleName(QStringLiteral("켈반 홈"));
    setCursor(Qt::PointingHandCursor);
    setFixedSize(127, 40);
    setAttribute(Qt::WA_Hover); // repaint on enter and leave
    leaf = shared::png_pixmap(QString::fromStdString((paths::UI_ASSET_DIR() / "village" / "leaf.png").string()));
}

void HomeLink::paintEvent(QPaintEvent*)
{
    const town::Palette& palette = town::colors();
    QPainter p(this);
    p.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    if (hasFocus() || underMouse()) {
        p.setPen(Qt::NoPen);
        p.setBrush(palette.color("soft"));
        p.drawRoundedRect(rect(), 8, 8);
    }
    if (!leaf.isNull())
        p.drawPixmap(QRectF(3, 6, 28, 28), leaf, QRectF(leaf.rect()));
    if (width() < 100)
        return;

    QFont font(town::text_font());
    // Only a working size, as the path is scaled to 86 by 19 below.
    font.setPixelSize(80);
    font.setBold(true);
    font.setLetterSpacing(QFont::AbsoluteSpacing, -3);
    QPainterPath path;
    path.addText(QPointF(0, 0), font, QStringLiteral("켈반"));
    const QRectF b = path.boundingRect();
    if (b.width() <= 0 || b.height() <= 0)
        return; // no outlines to scale
    // Transforms reach the path in reverse order: centred on the origin, scaled, tilted 3 degrees,
    // moved to (77, 20). Bounds of 160 by 80 would give factors of 0.5375 and 0.2375, which also
    // shrink the pen.
    p.translate(77, 20);
    p.rotate(-3);
    p.scale(86 / b.width(), 19 / b.height());
    p.translate(-b.center());
    QLinearGradient gradient(QPointF(0, b.top()), QPointF(0, b.bottom()));
    gradient.setColorAt(0, QColor(QStringLiteral("#ffe78a")));
    gradient.setColorAt(1, QColor(QStringLiteral("#ff8e20")));
    // Stroked before the fill, which then covers the inner half of the outline.
    p.strokePath(path, QPen(QColor(QStringLiteral("#713515")), 12, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.fillPath(path, gradient);
}

} // namespace kelvarn::ui::common_shell
