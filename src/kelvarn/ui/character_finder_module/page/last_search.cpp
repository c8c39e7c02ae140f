// The finder page's side of the last-search restore.
#include "kelvarn/ui/character_finder_module/page/last_search.h"

#include "kelvarn/shared/search_session.h"
#include "kelvarn/ui/character_finder_module/character_finder_module.h"

namespace kelvarn::ui::character_finder_module {

namespace session = shared::search_session;

// Ties the page to the shared search session under the detailed mode, for the restore and for its
// failure line alike; nothing is caught here, so the caller must handle a failed restore.
void restore_last_search(DetailedCharacterFinderModule& page)
{
    session::restore_last_search(page, session::DETAILED_MODE);
}

QString restore_failure_line(const QString& error)
{
    return session::error_line(session::RESTORE_FAILED_PREFIX, error.toStdString(), session::RESTORE_FAILED_CUT);
}

} // namespace kelvarn::ui::character_finder_module
