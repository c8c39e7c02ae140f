// The save dialog's two combo boxes (the folder and the file type) under the Windows style, in both
// scenes: each has the ground of the dialog's fields, not the style's white, and readable text on it.
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string_view>

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QGuiApplication>
#include <QImage>
#include <QLineEdit>
#include <QScreen>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "kelvarn/paths.h"
#include "kelvarn/ui/dialog_theme/dialog_theme.h"
#include "kelvarn/ui/town/town.h"
#include "support/contrast.h"
#include "support/qt_app.h"
#include "support/qt_events.h"

namespace kelvarn::testing {
namespace {

namespace dt = ui::dialog_theme;

struct Look
{
    QColor ground;
    QColor ink;
};

// The ground inside the frame of `w` (or inside `area` of it), and the ink of its text: right of the
// icon, left of the arrow.
Look look_of(QWidget* w, int icon, QRect area = {})
{
    const QImage picture = w->grab().toImage();
    const QRect inside = (area.isNull() ? QRect(QPoint(0, 0), w->size()) : area).adjusted(3, 3, -3, -3);
    const QColor ground = contrast::ground(picture, inside);
    const QRect text = inside.adjusted(icon + 8, 0, -28, 0);
    return {ground, contrast::ink(picture, text, ground)};
}

// Checks both combo boxes of the save dialog `frame` has open.
void check_combos(QDialog* frame, const char* scene)
{
    auto* picker = frame->findChild<QFileDialog*>();
    ASSERT_NE(picker, nullptr) << scene;
    auto* name = picker->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(name, nullptr) << scene;
    EXPECT_TRUE(process_events_until([&] { return name->isVisible(); })) << scene;
    const Look field = look_of(name, 0);
    for (const char* object : {"lookInCombo", "fileTypeCombo"}) {
        auto* combo = picker->findChild<QComboBox*>(QString::fromLatin1(object));
        ASSERT_NE(combo, nullptr) << scene << ' ' << object;
        ASSERT_FALSE(combo->currentText().isEmpty()) << scene << ' ' << object;
        const int icon = object == std::string_view("lookInCombo") ? combo->iconSize().width() : 0;
        const Look look = look_of(combo, icon);
        // The ground of the dialog's other fields (the file name's), not the style's own face.
        EXPECT_LT(contrast::delta_e(look.ground, field.ground), 3.0)
            << scene << ' ' << object << ' ' << look.ground.name().toStdString() << " vs "
            << field.ground.name().toStdString();
        EXPECT_GE(contrast::ratio(look.ink, look.ground), 4.5)
            << scene << ' ' << object << ' ' << look.ink.name().toStdString() << " on "
            << look.ground.name().toStdString();
        // The arrow, in the drop-down part at the right.
        const QImage picture = combo->grab().toImage();
        const QRect drop(picture.width() - 26, 3, 22, picture.height() - 6);
        const QColor arrow = contrast::ink(picture, drop, look.ground);
        EXPECT_GE(contrast::ratio(arrow, look.ground), 3.0)
            << scene << ' ' << object << ' ' << arrow.name().toStdString() << " on "
            << look.ground.name().toStdString();

        // The open list: the same ground and readable items.
        combo->showPopup();
        QAbstractItemView* list = combo->view();
        EXPECT_TRUE(process_events_until([&] { return list->isVisible(); })) << scene << ' ' << object;
        // An item other than the current one, which carries the pick's colour: in a short list with the
        // taller Korean lines the pick covers most of the list.
        const int other = combo->currentIndex() == 0 ? 1 : 0;
        ASSERT_GT(combo->count(), other) << scene << ' ' << object;
        const Look items = look_of(list->viewport(), icon, list->visualRect(list->model()->index(other, 0)));
        EXPECT_LT(std::abs(contrast::luminance(items.ground) - contrast::luminance(field.ground)), 0.25)
            << scene << ' ' << object << ' ' << items.ground.name().toStdString();
        EXPECT_GE(contrast::ratio(items.ink, items.ground), 4.5)
            << scene << ' ' << object << ' ' << items.ink.name().toStdString() << " on "
            << items.ground.name().toStdString();
        combo->hidePopup();
    }
}

TEST(SaveDialogCombos, TheyTakeTheScenesColoursWithReadableText)
{
    qputenv("QT_QPA_PLATFORM", "windows");
    ensure_qt_app();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // A program folder of its own: the scene's arrow pictures, and no scene kept from another run.
    const std::filesystem::path root = std::filesystem::path(dir.path().toStdWString()) / L"program";
    const std::filesystem::path art = root / "assets" / "village";
    std::filesystem::create_directories(art);
    for (const char* arrow : {"down-day.svg", "down-night.svg"})
        std::filesystem::copy_file(std::filesystem::path(KELVARN_SOURCE_DIR) / "assets" / "village" / arrow,
                                   art / arrow);
    paths::override_root(root);
    std::filesystem::create_directories(paths::USER_DATA_DIR());
    for (const bool day : {false, true}) {
        const char* scene = day ? "day" : "night";
        QWidget opener;
        ui::town::Theme theme(&opener);
        qApp->setProperty(ui::town::DAY_PROPERTY, day);
        theme.apply();
        opener.resize(900, 640);
        opener.show();
        ASSERT_TRUE(process_events_until([&] { return opener.isVisible(); })) << scene;
        bool checked = false;
        later([&] {
            auto* frame = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (frame == nullptr)
                return;
            check_combos(frame, scene);
            checked = true;
            frame->reject();
        });
        dt::themed_save_file(&opener, QStringLiteral("CSV 저장"), dir.filePath(QStringLiteral("결과.csv")),
                             QStringLiteral("CSV (*.csv);;PNG 이미지 (*.png)"));
        EXPECT_TRUE(checked) << scene;
    }
}

} // namespace
} // namespace kelvarn::testing
