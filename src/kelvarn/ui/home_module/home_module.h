#pragma once
// The home screen and the two dialogs that every tool shares: the village home screen HomeWidget with
// its painted scene, window controls and tool cards, the common settings dialog (Open API key, search
// speed, start-up screen) with its key guide, and the usage guide dialog. GUI thread only; including
// this header creates nothing.

#include "kelvarn/ui/home_module/home_widget.h"
#include "kelvarn/ui/home_module/scene_control.h"
#include "kelvarn/ui/home_module/settings_dialog.h"
#include "kelvarn/ui/home_module/tool_cards.h"
#include "kelvarn/ui/home_module/usage_guide.h"
#include "kelvarn/ui/home_module/village_scene.h"

namespace kelvarn::ui::home_module {

// The sheet of both dialogs: a line feed, one rule a line, the two scroll-area rules on the last line.
extern const char* const DIALOG_QSS;

} // namespace kelvarn::ui::home_module
