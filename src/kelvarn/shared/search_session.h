#pragma once
// The last search of a search page: its record file beside the page's saved-conditions file, the
// completion state read back from the stored checkpoint of that search, and the restore that puts
// the form, the configuration and the stored progress back when the page is built. GUI thread only.
//
// This library never calls into the page layer: a page implements SessionOwner and forwards the
// form calls to its saved-searches code.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <QString>

#include "kelvarn/base/json.h"

namespace kelvarn::shared::search_session {

inline constexpr std::string_view DETAILED_MODE = "detailed";
inline constexpr std::string_view EQUIPMENT_MODE = "equipment";
// Beside the detailed page's last-search file.
inline constexpr std::string_view DETAILED_CHECKPOINT_FILE = "detailed_search_checkpoint.json";

inline constexpr std::string_view SNAPSHOT_FAILED_PREFIX = "진행 기록 복원 불가 · 검색 조건은 별도로 복원합니다. ";
inline constexpr std::string_view RESTORE_FAILED_PREFIX = "직전 검색 복원 불가 · ";
inline constexpr std::string_view RESTORED_STATUS = "직전 검색 조건을 복원했습니다. 검색을 시작할 수 있습니다.";
// Code points of the error's first line kept after each prefix.
inline constexpr std::int64_t SNAPSHOT_FAILED_CUT = 180;
inline constexpr std::int64_t RESTORE_FAILED_CUT = 250;

// What the session code needs of a search page. "both" members are used in both modes; the others
// only in the mode named, and their defaults do nothing.
class SessionOwner
{
public:
    virtual ~SessionOwner() = default;

    // both: the `path` of the page's saved-conditions bar.
    virtual std::filesystem::path saved_search_path() = 0;
    // equipment: the application folder, holding the equipment checkpoints.
    virtual std::filesystem::path app_dir() { return {}; }

    // both: the text of the form's date field, and setText on it.
    virtual QString date_text() = 0;
    virtual void set_date_text(const QString& text) = 0;
    // both: forwarded to the page's form capture and checked restore. capture_form throws what the
    // capture throws (InputError for a bad day); apply_form throws InputError for a refused state and
    // the missing-entry error for a stored entry the page lacks.
    virtual Json capture_form(bool raw_date) = 0;
    virtual void apply_form(const Json& state) = 0;
    // both: reads the form into a search configuration; throws InputError for an invalid form.
    virtual Json config() = 0;
    // both, optional: opens the form sections that hold restored conditions.
    virtual bool has_expand_applied_sections() { return false; }
    virtual void _expand_applied_sections() {}

    // both: the configuration the page's retry and resume commands run.
    virtual void set_last_search_cfg(const Json& cfg) = 0;
    // both: the applied-conditions label's text and tool tip.
    virtual void set_applied_conditions(const QString& text, const QString& tool_tip) = 0;
    // detailed: the applied-conditions display of the page.
    virtual void show_applied_config(const Json& cfg) { (void)cfg; }
    // equipment: the statistics view's set_scope.
    virtual void set_scope(const Json& cfg) { (void)cfg; }
    // detailed: setColumnHidden of the result table (columns 12 "기운" and 13 "조각").
    virtual void set_table_column_hidden(int column, bool hidden)
    {
        (void)column;
        (void)hidden;
    }

    // both: the handlers a running search feeds.
    virtual void on_stage_counts(const Json& counters) = 0;
    virtual void on_result(const Json& row) = 0;
    // detailed: processed of total.
    virtual void on_progress(std::int64_t processed, std::int64_t total)
    {
        (void)processed;
        (void)total;
    }
    // equipment: stage text ("scan"), processed of total.
    virtual void on_progress(const QString& stage, std::int64_t processed, std::int64_t total)
    {
        (void)stage;
        (void)processed;
        (void)total;
    }
    virtual void on_done(const Json& state) = 0;

    // both: set_completion of the page's result view bar.
    virtual void set_completion(const Json& state) = 0;
    // both: one line appended to the page's log; the page's status line.
    virtual void log(const QString& line) = 0;
    virtual void status(const QString& text) = 0;
};

// The saved-conditions file's folder / ("last_" + mode + "_search.json").
std::filesystem::path session_path(SessionOwner& owner, std::string_view mode);

// Whether a decoded map is a last-search record this version restores: schema 1, a compatible
// version, a known mode, a config holding the five form keys, a form with a "controls" map.
bool valid_session(const Json& value);

// Writes the page's last-search record for a search being started: cfg without its per-run keys and
// the captured form pinned to cfg's day. Throws InputError for a refused record, FileError when the
// file cannot be replaced (the earlier copies stay readable), and what capture_form throws.
void save_last_search(SessionOwner& owner, std::string_view mode, const Json& cfg);
// The two halves of save_last_search: the record (throws as the capture does) and its write (throws
// InputError for a refused record, FileError when the file cannot be replaced), so that a record
// that could not be written can be written again later as it was.
Json last_search_record(SessionOwner& owner, std::string_view mode, const Json& cfg);
void write_last_search(const std::filesystem::path& path, const Json& record);

// (stored checkpoint record, 14-entry completion state) of the search cfg describes, or nothing for
// no checkpoint or one of another shape. Only reads. Errors of the record store pass, among them
// InputError "유효한 저장 기록과 백업을 읽을 수 없습니다." for a checkpoint of another search.
std::optional<std::pair<Json, Json>> checkpoint_snapshot(SessionOwner& owner, std::string_view mode, const Json& cfg);

// A failed search whose ranking walk broke off on a page and left its candidates stored: how many it
// kept and the page a resume goes on from ("랭킹 2p(일반 월드)"), read from a completion state of
// checkpoint_snapshot. Nothing when the stored walk finished or cannot go on.
struct KeptWalk
{
    std::int64_t candidates = 0;
    std::string page;
};
std::optional<KeptWalk> kept_walk(const Json& state);
// The footer's ending after such a failure, beginning with `failure`.
QString kept_walk_status(const QString& failure, const KeptWalk& walk);
// What the results page and the failure notice say of it.
QString kept_walk_notice(const KeptWalk& walk);
// A failure's notice text: its first line and any further line in Korean. The others (a reader's own
// words) are the log's: the player reads Korean.
QString failure_notice(const QString& failure);
// The same with what was kept.
QString kept_walk_failure(const QString& failure, const KeptWalk& walk);
// A failed search whose checkpoint can go on (the server or the key ended it past its ranking walk):
// the footer's ending, `status` with the failure's first sentence and where a resume goes on, and the
// notice's text, `failure`'s with the same word.
QString resumable_status(const QString& status, const QString& failure);
QString resumable_failure(const QString& failure);

// Puts the page's last search back: form, configuration, applied conditions and, when its checkpoint
// is still stored, the stored progress. True when the stored form was restored. File, value,
// wrong-type and missing-key errors become one log line and false; other errors, and those of
// finding the record file, pass to the caller (after the form is put back when it was being applied).
bool restore_last_search(SessionOwner& owner, std::string_view mode);

// prefix + the text's first line cut to `cut` code points.
QString error_line(std::string_view prefix, std::string_view text, std::int64_t cut);

} // namespace kelvarn::shared::search_session
