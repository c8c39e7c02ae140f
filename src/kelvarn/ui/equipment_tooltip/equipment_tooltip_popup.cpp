/*
 * Shows an item tooltip in two ways: as a popup next to a clicked widget and as an image painted
 * off-screen. Both build an EquipmentTooltipContent and ask it for its full height at a chosen
 * width. The popup takes its size in the constructor, so show_near() only has to place and show
 * it. The size and position functions work on plain rectangles and touch no widget.
 */
#include <algorithm>

#include <QColor>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QScreen>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include "kelvarn/shared/dark_surfaces.h"
#include "kelvarn/ui/equipment_tooltip/equipment_tooltip.h"

namespace kelvarn::ui::equipment_tooltip {

using shared::dark_surfaces::dark_scroll;
using shared::dark_surfaces::dark_surface;

namespace {

const QString BACKGROUND = QStringLiteral("#191B20");

QRect available_geometry(const QWidget* widget)
{
    const QScreen* screen = widget->screen();
    // Without a screen, a fixed area stands in so that the size functions still get usable
    // numbers.
    return screen != nullptr ? screen->availableGeometry() : QRect(0, 0, 1920, 1040);
}

} // namespace

int popup_width(const QRect& available)
{
    // At most 360 and at least 260, with the minimum winning on narrow areas: 1920 gives 360, 300
    // gives 284, and 200 gives 260.
    return std::min(360, std::max(260, available.width() - 16));
}

int popup_height(const QRect& available, int content_height)
{
    // The 42 covers the header row and the frame; a tiny screen still gets a popup of one row.
    return std::max(1, std::min(content_height + 42, available.height() - 24));
}

QPoint popup_position(const QRect& available, const QRect& anchor, const QSize& popup)
{
    // On an area 1920 wide, an anchor at x 1700 that is 50 wide puts a 360 wide popup at 1758.
    // That would end at 2118, so it moves to the left side, at 1700 - 360 - 8 = 1332.
    QPoint p(anchor.left() + anchor.width() + 8, anchor.top());
    if (p.x() + popup.width() > available.right() + 1)
        p.setX(anchor.left() - popup.width() - 8);
    // QRect::right() is the last pixel inside, so subtracting 3 leaves a 4 px gap. The left and
    // top limits are applied last and win when the popup is larger than the area.
    p.setX(std::max(available.left() + 4, std::min(p.x(), available.right() - popup.width() - 3)));
    p.setY(std::max(available.top() + 4, std::min(p.y(), available.bottom() - popup.height() - 3)));
    return p;
}

EquipmentItemPopup::EquipmentItemPopup(const Json& item_, QWidget* parent)
    : QFrame(parent, Qt::Popup | Qt::FramelessWindowHint), item(item_)
{
    setObjectName(QStringLiteral("itemTooltip"));
    // Closing deletes the popup, so it must be created with new, and pointers to it must not be
    // used after it closes.
    setAttribute(Qt::WA_DeleteOnClose);
    setStyleSheet(QString::fromUtf8(TOOLTIP_QSS));
    setProperty(KEEP_LOOK, true);
    dark_surface(this, BACKGROUND);
    const QRect available = available_geometry(this);
    const int width = popup_width(available);
    setFixedWidth(width);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(1, 7, 1, 1);
    layout->setSpacing(0);
    auto* header = new QHBoxLayout();
    header->setContentsMargins(12, 0, 10, 0);
    header->addStretch();
    auto* save = new QToolButton(this);
    save->setObjectName(QStringLiteral("itemTooltipAction"));
    save->setText(QStringLiteral("PNG 저장"));
    auto* close_button = new QToolButton(this);
    close_button->setObjectName(QStringLiteral("itemTooltipAction"));
    close_button->setText(QStringLiteral("×"));
    header->addWidget(save);
    header->addWidget(close_button);
    layout->addLayout(header);
    connect(save, &QToolButton::clicked, this, [this] { emit saveRequested(item); });
    connect(close_button, &QToolButton::clicked, this, &QWidget::close);

    // The content is built where it will live: reparenting a built content under the popup's sheet
    // would restyle and re-lay out every label a second time.
    scroll = new QScrollArea(this);
    layout->addWidget(scroll, 1);
    content = new EquipmentTooltipContent(item, scroll->viewport());
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    dark_scroll(scroll, content);
    dark_surface(scroll, BACKGROUND);
    dark_surface(scroll->viewport(), BACKGROUND);
    dark_surface(content, BACKGROUND);
    scroll->setWidget(content);

    const int h = content->full_height(width - 9);
    // The scroll area resizes its content to fit the viewport. This minimum keeps the content at
    // full height, so a popup cut short by the screen scrolls instead of squeezing the labels.
    content->setMinimumHeight(h);
    resize(width, popup_height(available, h));
}

void EquipmentItemPopup::show_near(QWidget* anchor)
{
    const QRect rect(anchor->mapToGlobal(QPoint(0, 0)), anchor->size());
    // The area comes from the anchor's screen, so the popup opens on the screen where the click
    // was made.
    move(popup_position(available_geometry(anchor), rect, size()));
    show();
    raise();
}

void EquipmentItemPopup::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        close();
        event->accept();
        return;
    }
    QFrame::keyPressEvent(event);
}

QImage tooltip_image(const Json& item)
{
    auto* content = new EquipmentTooltipContent(item);
    content->setAttribute(Qt::WA_DontShowOnScreen);
    // Deleted later on every way out, also when painting throws.
    struct Later
    {
        QWidget* widget;
        // deleteLater() leaves the deletion to the event loop, so the content still exists when
        // the function returns.
        ~Later() { widget->deleteLater(); }
    } later{content};
    content->resize(360, content->full_height(360));
    // The content is never shown, so the layout has to be run by hand for the labels to have their
    // places before rendering.
    content->layout()->activate();
    QImage image(content->size(), QImage::Format_ARGB32);
    image.fill(QColor(BACKGROUND));
    QPainter painter(&image);
    try {
        content->render(&painter, QPoint(0, 0));
    } catch (...) {
        painter.end();
        throw;
    }
    painter.end();
    return image;
}

} // namespace kelvarn::ui::equipment_tooltip
