// The save picker's tool buttons (back, forward, up, new folder, list and detail view) in the day and the
// night scene, measured on the painted dialog: each button's ground belongs to the scene, its picture is
// drawn in lines (no white square on the night dialog) and stands 3:1 at least on that ground.
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QImage>
#include <QTemporaryDir>
#include <QToolButton>

#include <gtest/gtest.h>

#include "home_module_env.h"
#include "kelvarn/ui/dialog_theme/dialog_theme.h"
#include "kelvarn/ui/town/town.h"
#include "scene_looks_support.h"
#include "support/qt_events.h"

namespace {

namespace ct = kelvarn::testing::contrast;
namespace dt = kelvarn::ui::dialog_theme;
namespace scene = kelvarn::testing::scene;

constexpr const char* BUTTONS[] = {"backButton",      "forwardButton",  "toParentButton",
                                   "newFolderButton", "listModeButton", "detailModeButton"};

TEST(SavePickerScene, TheToolButtonsShowTheirPicturesOnTheScenesGround)
{
    kelvarn::testing::home_env::Fixture env;
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    for (const bool day : {true, false}) {
        SCOPED_TRACE(scene::name(day));
        QWidget host;
        scene::put(&host, day);
        int measured = 0;
        kelvarn::testing::later([&] {
            QWidget* dialog = QApplication::activeModalWidget();
            ASSERT_NE(dialog, nullptr);
            auto* picker = dialog->findChild<QFileDialog*>();
            ASSERT_NE(picker, nullptr);
            scene::settle();
            const QImage image = dialog->grab().toImage().convertToFormat(QImage::Format_RGB32);
            // The dialog's own ground: the most frequent colour of its body.
            const QColor body = ct::ground(image, image.rect());
            for (const char* name : BUTTONS) {
                auto* button = picker->findChild<QToolButton*>(QLatin1String(name));
                if (button == nullptr || !button->isVisible())
                    continue;
                SCOPED_TRACE(name);
                const QRect box(button->mapTo(dialog, QPoint(0, 0)), button->size());
                const QRect inside = box.adjusted(3, 3, -3, -3);
                const QColor ground = ct::ground(image, inside);
                EXPECT_LT(ct::ratio(ground, body), 1.6)
                    << ground.name().toStdString() << " on the dialog's " << body.name().toStdString();
                const QColor ink = ct::ink(image, inside, ground);
                // A disabled button (no folder to go back to) shows its picture dimmed, yet still there.
                EXPECT_GE(ct::ratio(ink, ground), button->isEnabled() ? 3.0 : 1.5)
                    << ink.name().toStdString() << " on " << ground.name().toStdString();
                // A picture drawn in lines: no filled block off the ground (the style's own pictures are
                // white pages on the night scene).
                int solid = 0;
                for (int y = inside.top() + 1; y < inside.bottom(); ++y)
                    for (int x = inside.left() + 1; x < inside.right(); ++x) {
                        bool block = true;
                        for (int dy = -1; dy <= 1 && block; ++dy)
                            for (int dx = -1; dx <= 1 && block; ++dx)
                                block = ct::ratio(QColor::fromRgb(image.pixel(x + dx, y + dy)), ground) > 2.0;
                        solid += block;
                    }
                EXPECT_LT(double(solid) / (inside.width() * inside.height()), 0.02);
                ++measured;
            }
            picker->reject();
        });
        dt::themed_save_file(nullptr, QStringLiteral("저장"), QDir(folder.path()).filePath(QStringLiteral("a.csv")),
                             QStringLiteral("CSV (*.csv)"));
        EXPECT_GE(measured, 4); // up, new folder and the two view buttons at least
    }
}

} // namespace
