#pragma once
// Gives panels, popups, dialog bodies and scroll areas the navy night palette (or, by day, the
// application palette) and marks them `villageSurface` so the theme controller re-palettes them at
// every scene switch. GUI thread only.

#include <QString>

class QScrollArea;
class QWidget;

namespace kelvarn::shared::dark_surfaces {

inline constexpr const char* SURFACE_PROPERTY = "villageSurface";
inline constexpr const char* DEFAULT_SURFACE = "#061225";

// `color`: "#" and six hex digits; unused in the day scene.
void dark_surface(QWidget* widget, const QString& color = DEFAULT_SURFACE);

// No frame on `scroll`; dark_surface with the default colour on it, its viewport and `host`.
void dark_scroll(QScrollArea* scroll, QWidget* host);

} // namespace kelvarn::shared::dark_surfaces
