#pragma once
// Widget tests of what the day and night scenes show: the theme controller switched on for a scene,
// the rendered window of a widget, and screenshots for a person to look at. Needs the application
// object and an install root with a user-data folder (the controller keeps the scene there).

#include <cstdlib>
#include <utility>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QRect>
#include <QScrollArea>
#include <QString>
#include <QWidget>

#include <gtest/gtest.h>

#include "kelvarn/ui/town/town.h"
#include "support/contrast.h"

namespace kelvarn::testing::scene {

inline const char* name(bool day)
{
    return day ? "day" : "night";
}

// A controller owned by `host`, with `day`'s scene applied: every widget shown from now on carries
// its toned sheet.
inline ui::town::Theme* put(QWidget* host, bool day)
{
    auto* theme = new ui::town::Theme(host);
    qApp->setProperty(ui::town::DAY_PROPERTY, day); // the controller read the stored scene first
    theme->apply();
    return theme;
}

inline void settle()
{
    for (int i = 0; i < 3; ++i)
        QApplication::processEvents();
}

// The window that shows `widget`, rendered, with `widget` scrolled into view; `where` is its place
// in the image.
inline QImage window_image(QWidget* widget, QRect* where)
{
    for (QWidget* up = widget->parentWidget(); up != nullptr; up = up->parentWidget())
        if (auto* area = qobject_cast<QScrollArea*>(up))
            area->ensureWidgetVisible(widget);
    settle();
    QWidget* window = widget->window();
    if (where != nullptr)
        *where = QRect(widget->mapTo(window, QPoint(0, 0)), widget->size());
    return window->grab().toImage();
}

// Saves `widget`'s rendering as <KELVARN_SCREENSHOT_DIR>/<stem>_<day|night>.png when the variable is
// set (a run under Xvfb for a person to look at); false when it is not.
inline bool shoot(QWidget* widget, const QString& stem, bool day)
{
    const char* dir = std::getenv("KELVARN_SCREENSHOT_DIR");
    if (dir == nullptr)
        return false;
    settle();
    return widget->grab().save(
        QStringLiteral("%1/%2_%3.png").arg(QString::fromLocal8Bit(dir), stem, QLatin1String(name(day))));
}

// The ground of an area and the colour that stands out most on it, with their contrast ratio.
struct Look
{
    QColor ground;
    QColor ink;
    double contrast = 1.0;
};

inline Look look_of(const QImage& image, const QRect& area)
{
    Look look;
    look.ground = contrast::ground(image, area);
    look.ink = contrast::ink(image, area, look.ground);
    look.contrast = contrast::ratio(look.ink, look.ground);
    return look;
}

// A disabled control's text is dim beside an enabled one's in the current scene: at most 2.5:1 on its
// ground, and 1.8:1 apart from the enabled text, which keeps 4.5:1. Each is read inside its frame, and
// `right` pixels more kept out at its right. The disabled one's window image, and its place there.
inline std::pair<QImage, QRect> expect_text_dim(QWidget* disabled, QWidget* enabled, const QString& off_text,
                                                const QString& on_text, int right = 0)
{
    EXPECT_FALSE(disabled->isEnabled()) << off_text.toStdString();
    EXPECT_TRUE(enabled->isEnabled()) << on_text.toStdString();
    QRect off_at;
    QRect on_at;
    const QImage off = window_image(disabled, &off_at);
    const QImage on = window_image(enabled, &on_at);
    const Look dim = look_of(off, off_at.adjusted(4, 4, -4 - right, -4));
    const Look lit = look_of(on, on_at.adjusted(4, 4, -4 - right, -4));
    EXPECT_GE(lit.contrast, 4.5) << on_text.toStdString() << ' ' << lit.ink.name().toStdString() << " on "
                                 << lit.ground.name().toStdString();
    EXPECT_LE(dim.contrast, 2.5) << off_text.toStdString() << ' ' << dim.ink.name().toStdString() << " on "
                                 << dim.ground.name().toStdString();
    EXPECT_GE(contrast::ratio(lit.ink, dim.ink), 1.8);
    return {off, off_at};
}

// A disabled push button reads as disabled beside an enabled one in the current scene: its text is
// dim (expect_text_dim) and its border carries neither accent colour.
inline void expect_reads_disabled(QAbstractButton* disabled, QAbstractButton* enabled)
{
    const auto [off, off_at] = expect_text_dim(disabled, enabled, disabled->text(), enabled->text());
    // The left edge at mid height, clear of rounded corners.
    const QColor border = contrast::ground(off, QRect(off_at.left(), off_at.top() + 8, 1, off_at.height() - 16));
    const ui::town::Palette& palette = ui::town::colors();
    EXPECT_GE(contrast::delta_e(border, palette.color("focus")), 20.0) << border.name().toStdString();
    EXPECT_GE(contrast::delta_e(border, palette.color("accent")), 20.0) << border.name().toStdString();
}

// A disabled combo box reads as disabled beside an enabled one in the current scene: its text, clear
// of the drop-down arrow (which keeps its picture), is dim (expect_text_dim).
inline void expect_combo_reads_disabled(QComboBox* disabled, QComboBox* enabled)
{
    expect_text_dim(disabled, enabled, disabled->currentText(), enabled->currentText(), 26);
}

// Saves `image` as <KELVARN_SCREENSHOT_DIR>/<stem>_<day|night>.png when the variable is set.
inline bool shoot_image(const QImage& image, const QString& stem, bool day)
{
    const char* dir = std::getenv("KELVARN_SCREENSHOT_DIR");
    return dir != nullptr &&
           image.save(QStringLiteral("%1/%2_%3.png").arg(QString::fromLocal8Bit(dir), stem, QLatin1String(name(day))));
}

} // namespace kelvarn::testing::scene
