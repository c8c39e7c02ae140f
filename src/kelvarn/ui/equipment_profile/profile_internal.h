#pragma once
// Helpers shared by the profile view's source files (not part of the module's interface).

#include <exception>

#include <QtGlobal>

namespace kelvarn::ui::equipment_profile::internal {

// Runs a slot body; an error ends it and is logged, so nothing escapes into Qt.
template <class Body> void guarded(const char* what, Body&& body)
{
    try {
        body();
    } catch (const std::exception& error) {
        qWarning("equipment profile: %s failed: %s", what, error.what());
    } catch (...) {
        qWarning("equipment profile: %s failed", what);
    }
}

// The own sheet of the union and force values beside the combat and audit buttons: readouts, drawn
// without the buttons' box and taking no hover border, dim while the view holds a notice.
extern const char* const METRIC_VALUE_QSS;

// The audit button's tooltip whenever it can be used.
inline constexpr const char* AUDIT_TOOLTIP = "현재 옵션을 다시 조회해 전투력을 검산합니다.";

// The width every card of the grid gets: the viewport less the grid's right margin and the gaps,
// shared by the columns, never below 80.
int card_width(int viewport_width, int horizontal_spacing, int columns);

} // namespace kelvarn::ui::equipment_profile::internal
