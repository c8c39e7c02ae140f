#pragma once

#include <QPixmap>
#include <QPushButton>
#include <QString>

namespace kelvarn::ui::home_module {

// A shortcut card of the home dock: paints the tool's picture "<key>.webp", a bold title, a hint line
// and a chevron in the scene's palette, lit while hovered or focused. Emits the inherited clicked only.
class SearchShortcut : public QPushButton
{
    Q_OBJECT
public:
    SearchShortcut(const QString& key, const QString& title, const QString& hint);

    QPixmap iconArt;
    const QString title;
    const QString hint;

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace kelvarn::ui::home_module
