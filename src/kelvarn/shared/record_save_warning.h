#pragma once
// What a search page says while a record of its running search cannot be stored (its checkpoint, or
// the last-search record written at its start), and at that search's end: the cause on the status
// line while it runs, and an ending that says the results were not stored and how to keep them. A
// record stored again later clears it. GUI thread only.

#include <filesystem>
#include <optional>

#include <QString>

#include "kelvarn/base/json.h"

namespace kelvarn::shared::record_save_warning {

class RecordSaveWarning
{
public:
    // A new search: nothing has failed yet, and a kept last-search record is dropped.
    void reset();
    // The checkpoint's newest save: its cause, or empty once a save stored it. A stored checkpoint
    // means the disk takes writes again, so a kept last-search record is written again too.
    void set_checkpoint(const QString& cause);
    // The last-search record could not be written: kept, to be written again by retry_session.
    void session_failed(std::filesystem::path path, Json record, const QString& cause);
    // Writes a kept last-search record again; a success drops it and its cause. Nothing leaves it.
    void retry_session() noexcept;

    bool failing() const;
    // The checkpoint's cause, else the last-search record's.
    QString cause() const;
    // A running search's status line: `line`, then " · 검색 기록 저장 실패: " and the cause while a
    // record fails.
    QString running(const QString& line) const;
    // A search's ending: `line`, then " · 결과가 저장되지 않았습니다: ", the cause and how to keep the
    // results with the page's export `button`, while a record fails.
    QString ending(const QString& line, const QString& button) const;

private:
    QString checkpoint_cause_;
    QString session_cause_;
    std::optional<std::pair<std::filesystem::path, Json>> session_record_;
};

} // namespace kelvarn::shared::record_save_warning
