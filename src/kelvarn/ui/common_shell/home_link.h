#pragma once

#include <QPixmap>
#include <QPushButton>

namespace kelvarn::ui::common_shell {

// The brand button of the title bar: the leaf mark and the tilted "켈반" lettering (leaf alone when
// narrower than 100 px); the hover and focus background follows the scene.
class HomeLink : public QPushButton
{
    Q_OBJECT
public:
    HomeLink();

    QPixmap leaf;

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace kelvarn::ui::common_shell
