/*
 * Gives a label its placeholder, picture and error states and passes its requests to the loader of
 * its lane, which calls back into the virtual methods here.
 */
#include "kelvarn/shared/remote_image_label.h"

#include <QPixmap>

#include "kelvarn/shared/remote_images/remote_images.h"

namespace kelvarn::shared::remote_images {

RemoteImageLabel::RemoteImageLabel(int size, QWidget* parent, bool pixel_art)
    : QLabel(parent), pixel_art(pixel_art), _size(size)
{
    setFixedSize(size, size);
    setAlignment(Qt::AlignCenter);
    setObjectName(QStringLiteral("equipmentImage"));
    RemoteImageLabel::show_placeholder();
}

void RemoteImageLabel::show_placeholder()
{
    clear();
    setText(QStringLiteral("\u2014"));
}

void RemoteImageLabel::apply_pixmap(const QPixmap& pm)
{
    // With the default size 64 the box is 64 - 12 = 52 pixels, which leaves 6 on each side.
    setText(QString());
    // Every label fits through the "icons" loader, so all labels share one display cache.
    setPixmap(RemoteImages::instance().display_pixmap(pm, _size - 12, pixel_art));
}

void RemoteImageLabel::apply_pixmap(const QPixmap& pm, const QVariant& /*size*/)
{
    // A virtual call, so a kind that replaces only the one-argument form also gets the deliveries
    // made with a size.
    apply_pixmap(pm);
}

void RemoteImageLabel::show_error()
{
    show_placeholder();
}

void RemoteImageLabel::set_remote(const QString& url)
{
    RemoteImages::instance(request_lane()).request(url, this);
}

void RemoteImageLabel::cancel_remote()
{
    RemoteImages& loader = RemoteImages::instance(request_lane());
    // Asked before cancel, which removes the wait and would make the answer false for a label that
    // was waiting.
    if (loader.is_waiting(this))
        _current_url.clear();
    loader.cancel(this);
}

} // namespace kelvarn::shared::remote_images
