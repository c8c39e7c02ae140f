// The portrait of a union result: placeholder or image look, fitted by the "icons" loader.

#include <algorithm>

#include <QPixmap>

#include "kelvarn/ui/union_ui/union_ui.h"

namespace kelvarn::ui::union_ui {

namespace {

QString look(const char* background, int size)
{
    return QStringLiteral("background:%1;border:1px solid #274C73;border-radius:%2px;")
        .arg(QLatin1String(background))
        .arg(CharacterImageLabel::radius_for(size));
}

} // namespace

int CharacterImageLabel::radius_for(int size)
{
    return std::max(6, size / 6);
}

CharacterImageLabel::CharacterImageLabel(int size) : RemoteImageLabel(size, nullptr, false)
{
    // Its look is its own sheet, not the object name the plain label carries.
    setObjectName(QString());
    setAlignment(Qt::AlignCenter);
    setFixedSize(size, size);
    show_placeholder();
}

void CharacterImageLabel::show_placeholder()
{
    setText(QString());
    setPixmap(QPixmap());
    setStyleSheet(look("#0A1B2E", _size));
}

void CharacterImageLabel::show_error()
{
    show_placeholder();
}

void CharacterImageLabel::apply_pixmap(const QPixmap& pix)
{
    apply_pixmap(pix, QVariant());
}

void CharacterImageLabel::apply_pixmap(const QPixmap& pix, const QVariant& size)
{
    const int given = size.isValid() ? size.toInt() : 0;
    if (given != 0)
        _size = given;
    setFixedSize(_size, _size);
    setStyleSheet(look("#08182B", _size));
    setPixmap(ImageManager::instance().display_pixmap(pix, _size - 4, false, 0.025));
}

void CharacterImageLabel::set_remote(const QString& url, std::optional<int> size)
{
    if (size && *size != 0)
        _size = *size;
    setFixedSize(_size, _size);
    ImageManager::instance().request(url, this, QVariant(_size));
}

} // namespace kelvarn::ui::union_ui
