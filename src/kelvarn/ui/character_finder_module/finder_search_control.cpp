// Search control of the finder page. Until it is built the page starts no search.
#include "kelvarn/ui/character_finder_module/character_finder_module.h"

#include "kelvarn/ui/character_finder_module/detailed_thread.h"

namespace kelvarn::ui::character_finder_module {

void DetailedCharacterFinderModule::retry_failed() {}

void DetailedCharacterFinderModule::resume_last_search() {}

void DetailedCharacterFinderModule::start_search(bool retry, bool resume_previous)
{
    (void)retry;
    (void)resume_previous;
}

void DetailedCharacterFinderModule::_release_search() {}

void DetailedCharacterFinderModule::stop() {}

} // namespace kelvarn::ui::character_finder_module
