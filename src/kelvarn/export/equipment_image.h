#pragma once
// Module kelvarn.export.equipment_image: a sheet of expanded equipment cards as one image, for the
// equipment profile's "save as image". The cards come from the profile module through `SheetCards`,
// so this library needs nothing of the pages. The sheet is never shown: its style sheet's colours
// are used as written, the same in the day and the night scene. GUI thread only.

#include <functional>
#include <vector>

#include <QImage>
#include <QString>

#include "kelvarn/base/json.h"

class QWidget;

namespace kelvarn::export_::equipment_image {

// What the sheet needs of the card module.
struct SheetCards
{
    // The cards' style sheet; the sheet appends "QLabel{color:#DCE6F5;}".
    QString style;
    // A card for one item, child of `sheet`, details shown and expand button hidden, polished.
    std::function<QWidget*(const Json& item, QWidget* sheet)> make;
    // The card's outer height at `width`.
    std::function<int(QWidget* card, int width)> required_height;
};

// Every card is this wide; one image pixel per logical pixel.
inline constexpr int CARD_WIDTH = 440;

// The title, the subtitle (left out when empty) and one card per item in `columns` columns (at
// least 1), on the dark sheet. Writes no file.
QImage equipment_image(const std::vector<Json>& items, const QString& title, const QString& subtitle, int columns,
                       const SheetCards& cards);

} // namespace kelvarn::export_::equipment_image
