// Without a stage picture every detail card of the process is filled with the night blue, also when
// the picture appears later. A program of its own, as the picture is tried once per process.

#include <filesystem>

#include <gtest/gtest.h>

#include <QImage>

#include "home_module_env.h"
#include "kelvarn/paths.h"
#include "kelvarn/ui/union_ui/union_detail.h"

namespace {

namespace uu = kelvarn::ui::union_ui;
namespace fs = std::filesystem;

TEST(UnionDetailNoStage, CardsAreFilledAndThePictureIsNotTriedAgain)
{
    kelvarn::testing::home_env::process_temp();
    kelvarn::testing::ensure_qt_app();
    const fs::path root = kelvarn::testing::home_env::process_temp() / "bare-root";
    fs::create_directories(root / "assets");
    kelvarn::paths::override_root(root);

    uu::DetailCard card(kelvarn::Json::object(), kelvarn::Json::object(), {}, {});
    EXPECT_TRUE(card.bg.isNull());
    const QImage shot = card.grab().toImage();
    EXPECT_EQ(shot.pixelColor(200, 200), QColor(QStringLiteral("#07152f")));

    QImage picture(402, 294, QImage::Format_RGB32);
    picture.fill(Qt::green);
    ASSERT_TRUE(picture.save(QString::fromStdString((root / "assets" / "detail_stage_bg.png").string())));
    uu::DetailCard later(kelvarn::Json::object(), kelvarn::Json::object(), {}, {});
    EXPECT_TRUE(later.bg.isNull());
}

} // namespace
