// The outfit snapshot card, the items popup and its placement beside the card.
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>

#include "kelvarn/base/json_equal.h"
#include "kelvarn/base/py.h"
#include "kelvarn/core/equipment_engine/options.h"
#include "kelvarn/shared/bounded_label.h"
#include "kelvarn/shared/dark_surfaces.h"
#include "kelvarn/shared/remote_image_label.h"
#include "kelvarn/ui/equipment_detail/equipment_detail.h"
#include "kelvarn/ui/equipment_module/equipment_module.h"

namespace kelvarn::ui::equipment_detail {

using core::equipment_engine::clean_text;
using equipment_module::L;
using shared::bounded_label::BoundedLabel;
using shared::bounded_label::Fit;
using shared::remote_images::RemoteImageLabel;

namespace {

const QString POPUP_SURFACE = QStringLiteral("#08182C");

// Null becomes an empty text; other values go through py::str, so a number is shown too instead of
// being lost.
QString text_form(const Json& value)
{
    return value.is_null() ? QString() : py::qs(py::str(value));
}

// Hands out a reference and not a copy, so the row has to outlive its use.
const Json& items_of(const Json& row)
{
    return json::member(row, "items");
}

// Anything but an array counts as 0 items, so rows whose items have not arrived need no special
// case.
std::size_t item_count(const Json& row)
{
    const Json& items = items_of(row);
    return items.is_array() ? items.size() : 0;
}

} // namespace

// Identifies a row by date, image address and current flag only. The items and the loading flag
// are left out, so a row keeps its key while its items arrive and an open popup can still be
// matched to it. The flag is reduced to true or false first, so different falsy values give the
// same key.
std::string outfit_row_key(const Json& row)
{
    return Json::array(
               {json::member(row, "date"), json::member(row, "image_url"), py::truthy(json::member(row, "current"))})
        .dump(-1, ' ', false, Json::error_handler_t::replace); // bad UTF-8 must not throw out of a render
}

// Prefers the right side of the card with a gap of 8, flips to the left if that would cross the
// screen edge, then clamps to a margin of 4. For a 230x300 card at (1700, 100), a 390x200 popup
// and a 1920x1080 screen, the right side would start at x 1938 and end past 1919, so x becomes
// 1700 - 390 - 8 = 1302 and y is 100 + 50 = 150.
QPoint outfit_popup_position(const QRect& card, const QSize& popup, const std::optional<QRect>& available)
{
    // Centres the popup on the card's height; a popup taller than the card is aligned with its top
    // instead of starting above it.
    const int yoff = std::max(0, (card.height() - popup.height()) / 2);
    QPoint position = card.topLeft() + QPoint(card.width() + 8, yoff);
    if (!available)
        return position;
    const QRect& geo = *available;
    if (position.x() + popup.width() > geo.right())
        position = card.topLeft() + QPoint(-popup.width() - 8, yoff);
    // The outer max wins when the popup is larger than the screen, so its left and top edges stay
    // visible and the overflow goes right and down.
    position.setX(std::max(geo.left() + 4, std::min(position.x(), geo.right() - popup.width() - 4)));
    position.setY(std::max(geo.top() + 4, std::min(position.y(), geo.bottom() - popup.height() - 4)));
    return position;
}

// ---------------------------------------------------------------- card

OutfitImageCard::OutfitImageCard(const Json& row, Callback callback, QWidget* parent)
    : QFrame(parent), _callback(std::move(callback))
{
    setObjectName(QStringLiteral("outfitCard"));
    setCursor(Qt::PointingHandCursor);
    setMinimumWidth(210);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(9, 9, 9, 10);
    layout->setSpacing(6);
    // The date and the item names come from the API: elided or wrapped, never widening card or popup.
    date_badge = new BoundedLabel(QString(), Fit::Elide);
    date_badge->setObjectName(QStringLiteral("historyDate"));
    date_badge->setAlignment(Qt::AlignCenter);
    // Mouse events pass through the badge, and likewise through the image and the hint, so a
    // double click anywhere reaches the card's own handler.
    date_badge->setAttribute(Qt::WA_TransparentForMouseEvents);
    layout->addWidget(date_badge, 0, Qt::AlignHCenter);
    image = new RemoteImageLabel(200, nullptr, true);
    image->setObjectName(QStringLiteral("outfitImageLarge"));
    image->setAttribute(Qt::WA_TransparentForMouseEvents);
    layout->addWidget(image, 0, Qt::AlignHCenter);
    hint = L(QString(), QStringLiteral("outfitHint"));
    hint->setAlignment(Qt::AlignCenter);
    hint->setAttribute(Qt::WA_TransparentForMouseEvents);
    layout->addWidget(hint);
    // The labels above start empty and are filled here, so a new card and a refreshed one take the
    // same path.
    update_row(row);
}

void OutfitImageCard::update_row(const Json& row)
{
    // A copy is kept because a later double click hands it to the callback; it is then the newest
    // version of the row, with whatever items have arrived.
    outfit_row = row;
    if (py::truthy(json::member(row, "current"))) {
        date_badge->setText(QStringLiteral("현재 코디"));
    } else {
        // A missing date shows a dash, while a date that is present but null shows an empty badge.
        const Json* date = json::find_member(row, "date");
        date_badge->setText(date == nullptr ? QStringLiteral("-") : text_form(*date));
    }
    const Json& url_value = json::member(row, "image_url");
    const QString url = py::truthy(url_value) ? text_form(url_value) : QString();
    // An unchanged address keeps the image: no new download, no flicker while items arrive.
    if (url != image->current_url())
        image->set_remote(url);
    // The loading flag is checked before the count, since item_count() gives 0 for a row without
    // items and the card would claim an empty outfit.
    if (py::truthy(json::member(row, "items_loading")))
        hint->setText(QStringLiteral("착용 아이템 조회 중..."));
    else
        hint->setText(QStringLiteral("착용 ") + QString::number(item_count(row)) + QStringLiteral("개 · 더블클릭"));
    const Json& summary = json::member(row, "summary");
    setToolTip(py::truthy(summary) ? text_form(summary) : QStringLiteral("착용 아이템을 확인합니다."));
}

void OutfitImageCard::mouseDoubleClickEvent(QMouseEvent* event)
{
    // Other buttons, and a card without a callback, fall through to the default handling.
    if (event->button() == Qt::LeftButton && _callback) {
        _callback(this, outfit_row);
        event->accept();
        return;
    }
    QFrame::mouseDoubleClickEvent(event);
}

// ---------------------------------------------------------------- popup

OutfitItemsPopup::OutfitItemsPopup(const Json& row, QWidget* parent)
    : QFrame(parent, Qt::Popup | Qt::FramelessWindowHint), row_key(outfit_row_key(row))
{
    setObjectName(QStringLiteral("outfitPopup"));
    shared::dark_surfaces::dark_surface(this, POPUP_SURFACE);
    // Closing also destroys the popup, whether by the button, Escape or a click outside it, so
    // code that holds on to one needs a pointer that notices its deletion.
    setAttribute(Qt::WA_DeleteOnClose);
    setFixedWidth(390);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(14, 12, 14, 12);
    layout->setSpacing(8);

    auto* heading = new QHBoxLayout();
    title = new BoundedLabel(QString(), Fit::Elide);
    title->setObjectName(QStringLiteral("outfitPopupTitle"));
    heading->addWidget(title);
    heading->addStretch(1);
    auto* close_button = new QPushButton(QStringLiteral("×"));
    close_button->setObjectName(QStringLiteral("outfitPopupClose"));
    close_button->setFixedSize(27, 27);
    connect(close_button, &QPushButton::clicked, this, &QWidget::close);
    heading->addWidget(close_button);
    layout->addLayout(heading);

    scroll = new QScrollArea();
    scroll->setObjectName(QStringLiteral("outfitPopupScroll"));
    // The host takes the width of the viewport, and with the horizontal bar switched off long item
    // names have to wrap within it.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* host = new QWidget();
    host->setObjectName(QStringLiteral("outfitPopupHost"));
    shared::dark_surfaces::dark_scroll(scroll, host);
    items_layout = new QVBoxLayout(host);
    items_layout->setContentsMargins(4, 4, 4, 4);
    items_layout->setSpacing(5);
    scroll->setWidget(host);
    layout->addWidget(scroll);

    update_row(row);
}

// Refreshes an open popup as the items of its row arrive. The title, the height and all lines are
// rebuilt together, but only if the loading flag or the items differ from those last drawn.
void OutfitItemsPopup::update_row(const Json& row)
{
    const bool loading = py::truthy(json::member(row, "items_loading"));
    const Json& items_value = items_of(row);
    const Json items = items_value.is_array() ? items_value : Json::array();
    // Returning here keeps the existing lines, and with them their icons, when the same row is
    // sent again.
    if (_row && _row->first == loading && json::python_equal(_row->second, items))
        return;
    _row = std::make_pair(loading, items);
    const int n = int(items.size());

    QString date_text = QStringLiteral("코디 기록");
    const Json& date = json::member(row, "date");
    if (py::truthy(json::member(row, "current")))
        date_text = QStringLiteral("현재 코디");
    else if (date.is_string() && !date.get_ref<const std::string&>().empty())
        date_text = py::qs(date.get_ref<const std::string&>());
    title->setText(date_text + QStringLiteral(" · ") +
                   (loading ? QStringLiteral("조회 중") : QString::number(n) + QStringLiteral("개")));
    // Allows 44 per line between 120 and 330: up to 2 items give 120, 5 give 220, and from 8 on
    // (352) the height stays at 330 and the list scrolls.
    scroll->setFixedHeight(std::min(330, std::max(120, 44 * std::max(1, n))));

    // Empties the layout, including the stretch at its end, which has no widget and is added again
    // below. takeAt() passes ownership of the layout item to the caller but leaves the widget a
    // child of the host, so both have to be disposed of.
    while (items_layout->count() != 0) {
        QLayoutItem* item = items_layout->takeAt(0);
        if (QWidget* widget = item->widget()) {
            // deleteLater() acts only once control returns to the event loop; hiding first keeps
            // old lines from showing among the new ones.
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    for (const Json& item : items) {
        QString part = py::qs(clean_text(json::member(item, "part")));
        if (part.isEmpty())
            part = QStringLiteral("기타");
        QString name = py::qs(clean_text(json::member(item, "name")));
        if (name.isEmpty())
            name = QStringLiteral("-");
        auto* line = new QWidget();
        shared::dark_surfaces::dark_surface(line, POPUP_SURFACE);
        auto* line_layout = new QHBoxLayout(line);
        line_layout->setContentsMargins(2, 1, 2, 1);
        auto* icon = new RemoteImageLabel(32, nullptr, true);
        const Json& address = json::member(item, "icon");
        // An address that is not a string is passed as an empty one, so the line keeps its icon
        // column.
        icon->set_remote(address.is_string() ? py::qs(address.get_ref<const std::string&>()) : QString());
        line_layout->addWidget(icon);
        auto* text = new BoundedLabel(part + QStringLiteral("  ·  ") + name);
        text->setObjectName(QStringLiteral("outfitPopupItem"));
        text->set_max_lines(3);
        line_layout->addWidget(text, 1);
        items_layout->addWidget(line);
    }
    // An empty list means two things, so the text depends on whether the items are still being
    // loaded.
    if (n == 0) {
        QLabel* empty = L(loading ? QStringLiteral("착용 아이템을 불러오는 중입니다.")
                                  : QStringLiteral("표시할 캐시 장비 정보가 없습니다."),
                          QStringLiteral("mutedText"));
        empty->setWordWrap(true);
        items_layout->addWidget(empty);
    }
    // Takes up the spare height, so a few lines stay at the top instead of being spread over the
    // minimum height.
    items_layout->addStretch(1);
}

void OutfitItemsPopup::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        close();
        event->accept();
        return;
    }
    QFrame::keyPressEvent(event);
}

// ---------------------------------------------------------------- dialog side

void EquipmentDetailDialog::_show_outfit_items(OutfitImageCard* card, const Json& row)
{
    // At most one popup is open from here: the earlier one is closed, which also deletes it,
    // before the next is built.
    if (_outfit_popup != nullptr) {
        try {
            _outfit_popup->close();
        } catch (...) {
            // A failed close never keeps the new popup from opening.
        }
    }
    auto* popup = new OutfitItemsPopup(row, this);
    // The guarded pointer clears itself when the popup is gone. It is not read from the popup's
    // destroyed() signal: the popup is only a QWidget by then, and reading it casts to the popup.
    _outfit_popup = popup;
    // The size has to be settled before the placement below, which uses it for centring, flipping
    // and clamping.
    popup->adjustSize();
    std::optional<QRect> available;
    QPoint origin;
    QSize card_size;
    // Without a card there is no screen to clamp to, and the popup opens near the global origin.
    if (card != nullptr) {
        // The popup is a window of its own, so it is moved in global coordinates and not in those
        // of the card's parent.
        origin = card->mapToGlobal(QPoint(0, 0));
        card_size = card->size();
        if (QScreen* screen = card->screen())
            available = screen->availableGeometry();
    }
    popup->move(outfit_popup_position(QRect(origin, card_size), popup->size(), available));
    popup->show();
    popup->raise();
}

} // namespace kelvarn::ui::equipment_detail
