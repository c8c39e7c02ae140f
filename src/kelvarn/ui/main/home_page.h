#pragma once
// The home view of the main window's page stack: the village home screen. The window uses only
// `actionRequested` and `refresh_theme`.

#include "kelvarn/ui/home_module/home_module.h"

namespace kelvarn::main {

using HomePage = ui::home_module::HomeWidget;

// The home page, created without parent.
HomePage* create_home_page();

} // namespace kelvarn::main
