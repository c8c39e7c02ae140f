/*
 * Lays the heading and the cards out in an off-screen widget and renders it into an image. Each
 * card is made and measured through the caller's callbacks and fixed in size before the layout is
 * asked for a height. The width follows from the column count, the height from that width, and
 * rendering comes last.
 */
#include "kelvarn/export/equipment_image.h"

#include <algorithm>

#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QPalette>
#include <QVBoxLayout>
#include <QWidget>

#include "kelvarn/shared/dark_surfaces.h"

namespace kelvarn::export_::equipment_image {
namespace {

constexpr int MARGIN = 20;
constexpr int SPACING = 12;
const QColor SHEET(0x06, 0x12, 0x25);

QLabel* sheet_label(const QString& text, int pixel_size, bool bold)
{
    auto* label = new QLabel(text);
    QFont font = label->font();
    font.setPixelSize(pixel_size);
    font.setBold(bold);
    label->setFont(font);
    label->setWordWrap(true);
    return label;
}

} // namespace

QImage equipment_image(const std::vector<Json>& items, const QString& title, const QString& subtitle, int columns,
                       const SheetCards& cards)
{
    // Zero or less would break the division and remainder that place the cards.
    columns = std::max(1, columns);
    QWidget sheet;
    shared::dark_surfaces::dark_surface(&sheet);
    // In the day scene a dark surface takes the application's light palette, which would put the
    // light title on a light ground; the picture looks the same in both scenes.
    QPalette palette = sheet.palette();
    palette.setColor(QPalette::Window, SHEET);
    palette.setColor(QPalette::Base, SHEET);
    sheet.setPalette(palette);
    sheet.setStyleSheet(cards.style + QStringLiteral("QLabel{color:#DCE6F5;}"));

    auto* layout = new QVBoxLayout(&sheet);
    layout->setContentsMargins(MARGIN, MARGIN, MARGIN, MARGIN);
    layout->setSpacing(SPACING);
    layout->addWidget(sheet_label(title, 20, true));
    if (!subtitle.isEmpty())
        layout->addWidget(sheet_label(subtitle, 13, false));
    auto* grid = new QGridLayout;
    grid->setSpacing(SPACING);
    grid->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    for (std::size_t i = 0; i < items.size(); ++i) {
        QWidget* card = cards.make(items[i], &sheet);
        // The card has its final width before it is measured; the height of 1 is only provisional.
        card->resize(CARD_WIDTH, 1);
        card->setFixedSize(CARD_WIDTH, cards.required_height(card, CARD_WIDTH));
        // With 3 columns, item 4 lands in row 1, column 1.
        grid->addWidget(card, int(i) / columns, int(i) % columns, Qt::AlignTop);
    }
    layout->addLayout(grid);
    layout->addStretch(1);

    // Fewer items than columns narrow the sheet, and no items still leave one card's width: 2
    // shown columns give 40 + 880 + 12 = 932.
    const int shown_columns = std::max(1, std::min(columns, int(items.size())));
    const int width = 2 * MARGIN + shown_columns * CARD_WIDTH + (shown_columns - 1) * SPACING;
    sheet.ensurePolished();
    layout->activate();
    const int height = std::max(layout->heightForWidth(width), layout->minimumSize().height());
    sheet.resize(width, std::max(height, 1));
    // Places the children for the new size, since the sheet is rendered without being shown.
    layout->activate();

    QImage image(sheet.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(SHEET);
    sheet.render(&image);
    return image;
}

} // namespace kelvarn::export_::equipment_image
