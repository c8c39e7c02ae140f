// The finder page's side of the last-search restore.
#include "kelvarn/ui/character_finder_module/last_search.h"

#include <QRegularExpression>

#include "kelvarn/ui/character_finder_module/character_finder_module.h"

namespace kelvarn::ui::character_finder_module {

// Leaves the page untouched on a restore, and words a failed restore as one short line.
void restore_last_search(DetailedCharacterFinderModule& page)
{
    (void)page;
}

QString restore_failure_line(const QString& error)
{
    // Keeps the text before the first CR or LF; without one, end is -1 and the whole error is
    // used.
    const qsizetype end = error.indexOf(QRegularExpression(QStringLiteral("[\\r\\n]")));
    // Counting in UCS-4 makes the limit 250 code points and never splits a surrogate pair.
    const QList<uint> first = (end < 0 ? error : error.left(end)).toUcs4();
    return QStringLiteral("직전 검색 복원 불가 · ") +
           QString::fromUcs4(reinterpret_cast<const char32_t*>(first.data()), qMin<qsizetype>(first.size(), 250));
}

} // namespace kelvarn::ui::character_finder_module
