// The detail card's stage picture: an 800 x 400 picture is scaled once to 588 x 294 and the card shows
// its middle columns. A program of its own, as the picture is loaded once per process.

#include <filesystem>

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include "home_module_env.h"
#include "kelvarn/paths.h"
#include "kelvarn/ui/union_ui/union_detail.h"

namespace {

namespace uu = kelvarn::ui::union_ui;
namespace fs = std::filesystem;

TEST(UnionDetailStage, AWidePictureShowsItsMiddleColumns)
{
    kelvarn::testing::home_env::process_temp();
    kelvarn::testing::ensure_qt_app();
    const fs::path root = kelvarn::testing::home_env::process_temp() / "stage-root";
    fs::create_directories(root / "assets");
    // Columns that land at 0-92 of the scaled picture are red, 93-494 green, the rest blue.
    QImage picture(800, 400, QImage::Format_RGB32);
    picture.fill(Qt::blue);
    QPainter painter(&picture);
    painter.fillRect(QRect(0, 0, 127, 400), Qt::red);
    painter.fillRect(QRect(127, 0, 546, 400), Qt::green);
    painter.end();
    ASSERT_TRUE(picture.save(QString::fromStdString((root / "assets" / "detail_stage_bg.png").string())));
    kelvarn::paths::override_root(root);

    uu::DetailCard card(kelvarn::Json::object(), kelvarn::Json::object(), {}, {});
    EXPECT_EQ(card.bg.size(), QSize(588, 294));
    const QImage shot = card.grab().toImage();
    for (int x : {3, 200, 398}) {
        const QColor c = shot.pixelColor(x, 150);
        EXPECT_GT(c.green(), c.red() + 60) << x;
        EXPECT_GT(c.green(), c.blue() + 60) << x;
    }
    // Loaded once: a second card shares the same picture.
    uu::DetailCard second(kelvarn::Json::object(), kelvarn::Json::object(), {}, {});
    EXPECT_EQ(second.bg.cacheKey(), card.bg.cacheKey());
}

} // namespace
