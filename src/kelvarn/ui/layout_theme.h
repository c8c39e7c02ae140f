#pragma once
// Layout numbers and the result-panel sheet shared by the tool pages.

#include <QMargins>

namespace kelvarn::ui::layout_theme {

inline constexpr QMargins CONTENT_MARGINS{16, 8, 16, 0}; // a tool's main area; no bottom margin
inline constexpr int CONTENT_SPACING = 8;
inline constexpr QMargins RESULT_MARGINS{15, 10, 15, 10}; // inside the result panel "bigPanel"
inline constexpr int RESULT_SPACING = 7;

// Begins and ends with a line break so it can be appended to a page sheet.
extern const char* const RESULT_PANEL_QSS;

} // namespace kelvarn::ui::layout_theme
