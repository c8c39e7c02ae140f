#pragma once
// The finder page's road to the stored last search (mode "detailed") and the log line of a restore
// that could not be done.

#include <QString>

namespace kelvarn::ui::character_finder_module {

class DetailedCharacterFinderModule;

// Puts the stored last search back into the page; may throw what the restore passes on.
void restore_last_search(DetailedCharacterFinderModule& page);

// "직전 검색 복원 불가 · " and the error's first line cut to 250 code points.
QString restore_failure_line(const QString& error);

} // namespace kelvarn::ui::character_finder_module
