// Soul suggestions and the combat evidence button of the conditions page's later sections; they hold
// nothing until those sections exist.
#include "kelvarn/ui/character_finder_module/character_finder_module.h"

namespace kelvarn::ui::character_finder_module {

QCompleter* DetailedCharacterFinderModule::_soul_completer(QLineEdit* edit, const QString& key)
{
    (void)edit;
    (void)key;
    return nullptr;
}

void DetailedCharacterFinderModule::_refresh_soul_suggestions() {}

void DetailedCharacterFinderModule::_show_combat_evidence() {}

} // namespace kelvarn::ui::character_finder_module
