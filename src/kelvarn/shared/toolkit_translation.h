#pragma once
// The toolkit's own Korean texts (file dialogs, standard buttons, the context menus of text fields),
// from the qtbase_ko.qm that the distribution ships. Without it the program runs in English.

#include <QString>

namespace kelvarn::shared::toolkit_translation {

inline constexpr const char* CATALOG = "qtbase_ko";

// Loads CATALOG from `folder` and installs it on the application (which must exist), with the Korean
// of the few file dialog texts it lacks; true when done. A missing or unreadable catalog logs one line
// and returns false.
bool load_toolkit_translation(const QString& folder);
// load_toolkit_translation with Qt's translations folder; a start-up routine (see qAddPreRoutine).
void install_toolkit_translation();

} // namespace kelvarn::shared::toolkit_translation
