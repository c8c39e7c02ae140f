#pragma once
// The day and night scenes: palettes, the scene flag and display font on the application object, the
// toning of style sheets written in the dark blue design, and the theme controller `Theme`.
// GUI thread only.

#include <array>
#include <optional>
#include <string_view>

#include <QColor>
#include <QObject>
#include <QRect>
#include <QSettings>
#include <QString>

#include "kelvarn/shared/scene_palette.h"

class QAbstractButton;
class QApplication;
class QEvent;
class QWidget;

namespace kelvarn::ui::town {

// The palettes live with the shared widgets, which paint with them too.
using kelvarn::shared::scene_palette::DAY;
using kelvarn::shared::scene_palette::NIGHT;
using kelvarn::shared::scene_palette::Palette;
using kelvarn::shared::scene_palette::PALETTE_KEYS;

// The scroll bar handle of the scene, 3:1 at least against every ground of its palette (base, panel,
// soft and field), whatever sheet styles the bar.
const char* scroll_handle(bool day);

// Dynamic properties of the application object.
inline constexpr const char* DAY_PROPERTY = "village_day";
inline constexpr const char* FONT_PROPERTY = "village_font";

// The art folder: "village" inside the UI asset folder (absolute, native separators).
QString ART();

// The application's `village_day` (false when absent or without an application object).
bool is_day();
// DAY when is_day(), else NIGHT.
const Palette& colors();
// The application's `village_font`, or "Malgun Gothic".
QString text_font();

// Maps "Malgun Gothic" and "Consolas" to installed families when they are missing (Linux). Idempotent;
// load_font calls it, the entry may call it earlier, right after the application object exists.
void install_font_substitutes();

// Registers the display fonts from ART and prepares the application font; runs once per application.
void load_font();

// `source` toned for the scene (day = true), with the scene overlay appended when the source holds
// "QWidget{" or "QWidget {". Memoised per (source, day), least recently used of 256 dropped.
// Colours of a rule whose selectors are all ":disabled" dim to `edge` (text and border); colours of a
// rule for one `kind` value keep their hue (as designed at night, lightness mirrored by day).
QString stylesheet(const QString& source, bool day);

// `sheet` with a rule after each rule that colours push buttons in their plain state: the same
// selectors, disabled, with `edge` text (and border, where the rule sets one). Toned sheets and the
// overlay carry these, so no accent or text colour of an enabled button reaches a disabled one.
QString with_disabled_buttons(const QString& sheet, bool day);

// The overlay of the scene as appended by `stylesheet` (font from text_font at the call).
QString overlay(bool day);

// The keyboard cues of the whole application, installed once on the application object (the theme
// controller does it; later calls do nothing): a ring of the scene's focus colour around the control
// that has the keyboard focus, and Enter or Return on a focused push or tool button clicks it.
void install_focus_cues();

// The ring: FOCUS_RING_WIDTH pixels wide, its outer edge FOCUS_RING_OUTSET pixels outside the control
// where the parent and the neighbouring widgets leave that room, and closer (down to the control's own
// edge) where they do not, so that no part of it is cut off or drawn over a neighbour.
inline constexpr int FOCUS_RING_WIDTH = 2;
inline constexpr int FOCUS_RING_OUTSET = 3;
// The ring's outer rectangle for `target`, in the coordinates of target's parent (the target's own
// geometry for a window).
QRect focus_ring_rect(const QWidget* target);
// The control a ring marks when `focused` has the focus: the spin box or combo box around an inner
// line edit, else `focused` itself.
QWidget* focus_ring_target(QWidget* focused);

// What the theme controller reaches in its main window: the title bar's scene button (may be null) and
// the home screen's refresh_theme. The main window implements it; a window without it is themed
// without those two steps.
class ThemeHost
{
public:
    virtual ~ThemeHost() = default;
    virtual QAbstractButton* theme_button() = 0;
    virtual void refresh_home_theme() = 0;
};

// Sets `source` as the own sheet of `w` already toned for the current scene, as the theme controller
// would tone it at the first show (plainly when no scene is set yet). For the sheet of a whole page, set
// while the page is built: toned only at the show, the page would be polished a second time through.
void set_toned_sheet(QWidget* w, const QString& source);

// Tones the own sheets of `root` and of everything inside it for the current scene, as a scene switch
// does (nothing while no scene is set). For widgets built after the last switch that stay hidden at
// first: the controller would tone them only when shown.
void tone_tree(QWidget* root);

// The theme controller of the main window: keeps the scene in "appearance.ini" in the user-data folder,
// tones every widget's own sheet when it is shown and switches the scene. Needs the application object.
class Theme : public QObject
{
    Q_OBJECT
public:
    explicit Theme(QWidget* window);

    // Tones the own sheet of `w` for the current scene (leaves empty sheets and villageCustom alone).
    // A sheet already toned for the current scene is left as it is.
    void apply_widget(QWidget* w);
    // Tones shown widgets; never swallows an event.
    bool eventFilter(QObject* watched, QEvent* event) override;

    // The current scene onto the application palette, the main window and all its descendants.
    void apply();
    // Day <-> night, stored and synced, then applied.
    void toggle();

    QWidget* window() const { return window_; }

private:
    void apply_unguarded();

    QWidget* window_;
    QSettings store_;
    QApplication* app_;
    bool busy_ = false;
};

} // namespace kelvarn::ui::town
