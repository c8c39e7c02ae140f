#pragma once
// Module kelvarn.ui.equipment_tooltip: the item tooltip of one equipment record, as a content widget,
// as a popup beside the clicked widget, and as an off-screen image. GUI thread only.

#include <QFrame>
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <QWidget>

#include "kelvarn/base/json.h"
#include "kelvarn/base/json_metatype.h"

class QKeyEvent;
class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace kelvarn::ui::equipment_tooltip {

// Styles the content and the popup frame around it.
extern const char* const TOOLTIP_QSS;

// The theme leaves the sheets of widgets carrying this property true as written, in either scene.
inline constexpr const char* KEEP_LOOK = "villageCustom";

// A tool tip text that Qt shows literally even when it looks like markup (API text goes through it).
QString plain_tool_tip(const QString& text);

// One item drawn top to bottom as the game's tooltip: stars, soul prefix, title, grade, icon, part,
// level, stat rows, legend, potential blocks, soul block, scissors. Built once; only the icon changes.
class EquipmentTooltipContent : public QWidget
{
    Q_OBJECT

public:
    // A record that is not a map reads as an empty record.
    explicit EquipmentTooltipContent(const Json& item, QWidget* parent = nullptr);

    // Appends a word-wrapped, mouse-selectable label; plain unless `rich` (only span-built HTML).
    QLabel* add(const QString& text, const QString& name = QStringLiteral("itemText"), bool center = false,
                bool rich = false);
    // 5 px, a 1 px "itemDivider" line, 5 px.
    void divider();
    // The height the content needs at `width`; at least 1.
    int full_height(int width);

    // The record as given (kept as the content's own copy, so it never outlives its source).
    const Json item;

private:
    QVBoxLayout* layout_;
};

// Popup size and placement from the available geometry, kept apart so they test without a screen.
int popup_width(const QRect& available);
int popup_height(const QRect& available, int content_height);
// `anchor` in global coordinates: 8 px right of it, else 8 px left, clamped 4 px inside `available`.
QPoint popup_position(const QRect& available, const QRect& anchor, const QSize& popup);

// A frameless popup holding the tooltip of one item under a "PNG 저장" / "×" header; deletes itself on
// close.
class EquipmentItemPopup : public QFrame
{
    Q_OBJECT

public:
    explicit EquipmentItemPopup(const Json& item, QWidget* parent = nullptr);

    // Places the popup beside `anchor`, shows and raises it.
    void show_near(QWidget* anchor);

    const Json item;
    EquipmentTooltipContent* content;
    QScrollArea* scroll;

signals:
    // Once per "PNG 저장" click, with the popup's own record.
    void saveRequested(const kelvarn::Json& item);

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

// The tooltip painted off-screen: 360 wide, one image pixel per logical pixel, ARGB32 on #191B20.
QImage tooltip_image(const Json& item);

} // namespace kelvarn::ui::equipment_tooltip
