#include "kelvarn/shared/search_session.h"

#include <algorithm>
#include <exception>
#include <filesystem>

#include <QStringList>

#include "kelvarn/base/errors.h"
#include "kelvarn/base/file_cause.h"
#include "kelvarn/base/json_equal.h"
#include "kelvarn/base/missing_key.h"
#include "kelvarn/base/py.h"
#include "kelvarn/core/equipment_engine/checkpoint.h"
#include "kelvarn/core/equipment_engine/ranking.h"
#include "kelvarn/core/json_records.h"
#include "kelvarn/core/search_state.h"
#include "kelvarn/core/search_summary/search_summary.h"
#include "kelvarn/dev_config.h"
#include "kelvarn/version.h"

namespace kelvarn::shared::search_session {

namespace fs = std::filesystem;
namespace records = core::json_records;
using json::find_member;

namespace {

constexpr std::string_view kPerRunKeys[] = {"api_key", "retry_failed", "resume_previous", "_ranking_coverage"};
constexpr std::string_view kRestoreDropped[] = {"api_key", "retry_failed", "resume_previous"};
constexpr std::string_view kConfigKeys[] = {"date", "min_level", "max_level", "job", "world_types"};

// Python's `value == 1`: true and 1.0 are equal to 1 as well.

bool is_text(const Json* value, std::string_view text)
{
    return value && value->is_string() && value->get_ref<const std::string&>() == text;
}

bool all_maps(const Json& list)
{
    return std::all_of(list.begin(), list.end(), [](const Json& entry) { return entry.is_object(); });
}

// record.get(key, default): a stored null stays null.
Json get_or(const Json& record, std::string_view key, Json fallback)
{
    const Json* value = find_member(record, key);
    return value ? *value : std::move(fallback);
}

struct Counts
{
    std::int64_t total = 0;
    std::int64_t unresolved = 0;
    std::int64_t processed = 0;
    bool retryable = false;
    bool backup_used = false;
};

std::optional<Counts> equipment_counts(SessionOwner& owner, const Json& cfg, Json& record)
{
    core::equipment_engine::Checkpoint checkpoint(owner.app_dir(), cfg);
    if (!checkpoint.exists())
        return std::nullopt;
    record = checkpoint.load();
    Counts counts;
    counts.backup_used = checkpoint.restored_from_backup;
    if (!record.is_object() || !is_text(find_member(record, "fingerprint"), checkpoint.fp))
        return std::nullopt;
    const Json* candidates = find_member(record, "candidates");
    const Json* completed = find_member(record, "completed");
    if (!candidates || !candidates->is_array() || !completed || !completed->is_object())
        return std::nullopt;
    if (!all_maps(*candidates))
        return std::nullopt;
    for (const auto& [key, value] : completed->items()) {
        (void)key;
        if (!value.is_object())
            return std::nullopt;
    }
    const auto retryable = static_cast<std::int64_t>(checkpoint.retryable_candidates().size());
    counts.total = static_cast<std::int64_t>(candidates->size());
    counts.processed = static_cast<std::int64_t>(completed->size());
    counts.unresolved = counts.total - counts.processed + retryable;
    counts.retryable = retryable > 0;
    return counts;
}

std::optional<Counts> detailed_counts(SessionOwner& owner, std::string_view mode, const Json& cfg, Json& record)
{
    const fs::path path = session_path(owner, mode).parent_path() / DETAILED_CHECKPOINT_FILE;
    if (!records::record_exists(path))
        return std::nullopt;
    auto [read, source] = records::read_record(
        path, [&cfg](const Json& value) { return core::search_state::matches_checkpoint(value, cfg); });
    record = std::move(read);
    Counts counts;
    counts.backup_used = source != path;
    if (!core::search_state::matches_checkpoint(record, cfg))
        return std::nullopt;
    const Json* candidates = find_member(record, "candidates");
    const Json* names = find_member(record, "completed_names");
    if (!candidates || !candidates->is_array() || !names || !names->is_array())
        return std::nullopt;
    if (!all_maps(*candidates))
        return std::nullopt;
    const Json failed = get_or(record, "failed_candidates", Json::object());
    if (!failed.is_object() || !get_or(record, "counters", Json::object()).is_object())
        return std::nullopt;
    counts.total = static_cast<std::int64_t>(candidates->size());
    counts.unresolved = counts.total - static_cast<std::int64_t>(names->size());
    counts.processed = static_cast<std::int64_t>(names->size() + failed.size());
    counts.retryable = py::truthy(failed);
    return counts;
}

// The first line of an error's text: up to its first line break.
std::string_view first_line(std::string_view text)
{
    const auto cut = text.find_first_of("\r\n");
    return cut == std::string_view::npos ? text : text.substr(0, cut);
}

// One of the kinds the restore's handlers turn into a log line: file, value, wrong-type and
// missing-key errors. Anything else goes on to the caller.
template <class Body> auto catching_four(Body&& body, std::string& message) -> bool
{
    try {
        body();
        return true;
    } catch (const FileError& error) {
        message = error.what();
    } catch (const fs::filesystem_error& error) {
        message = error.what();
    } catch (const InputError& error) {
        message = error.what();
    } catch (const DataError& error) {
        message = error.what();
    } catch (const MissingKeyError& error) {
        message = error.what();
    } catch (const nlohmann::json::exception& error) {
        message = error.what();
    }
    return false;
}

} // namespace

QString error_line(std::string_view prefix, std::string_view text, std::int64_t cut)
{
    return QString::fromUtf8(std::string(prefix) + py::cp_slice(first_line(text), 0, cut));
}

fs::path session_path(SessionOwner& owner, std::string_view mode)
{
    return owner.saved_search_path().parent_path() / ("last_" + std::string(mode) + "_search.json");
}

bool valid_session(const Json& value)
{
    if (!json::python_equal(json::member(value, "schema"), 1))
        return false;
    const Json& version = json::member(value, "version");
    const auto& versions = core::search_state::COMPATIBLE_VERSIONS();
    if (!version.is_string() ||
        std::find(versions.begin(), versions.end(), version.get_ref<const std::string&>()) == versions.end())
        return false;
    const Json* mode = find_member(value, "mode");
    if (!is_text(mode, EQUIPMENT_MODE) && !is_text(mode, DETAILED_MODE))
        return false;
    const Json& config = json::member(value, "config");
    if (!config.is_object())
        return false;
    for (std::string_view key : kConfigKeys) {
        if (!find_member(config, key))
            return false;
    }
    const Json& form = json::member(value, "form");
    return form.is_object() && json::member(form, "controls").is_object();
}

Json last_search_record(SessionOwner& owner, std::string_view mode, const Json& cfg)
{
    if (!cfg.is_object())
        throw DataError("검색 조건의 형식이 올바르지 않습니다.");
    Json stored = Json::object();
    for (const auto& [key, value] : cfg.items()) {
        if (std::find(std::begin(kPerRunKeys), std::end(kPerRunKeys), key) == std::end(kPerRunKeys))
            stored[key] = value;
    }
    Json form = owner.capture_form(false);
    if (!form.is_object())
        throw DataError("저장 조건의 형식을 확인할 수 없습니다.");
    // The exact day searched, so a restore repeats it rather than moving on to a newer latest day.
    form["date"] = cfg.at("date");
    form["date_mode"] = "fixed";
    Json record = Json::object();
    record["schema"] = 1;
    record["version"] = std::string(version::APP_VERSION);
    record["mode"] = std::string(mode);
    record["config"] = std::move(stored);
    record["form"] = std::move(form);
    return record;
}

void write_last_search(const std::filesystem::path& path, const Json& record)
{
    // Backup failures are not the user's concern here: the record file itself was written.
    (void)records::write_record(path, record, valid_session);
}

void save_last_search(SessionOwner& owner, std::string_view mode, const Json& cfg)
{
    write_last_search(session_path(owner, mode), last_search_record(owner, mode, cfg));
}

std::optional<std::pair<Json, Json>> checkpoint_snapshot(SessionOwner& owner, std::string_view mode, const Json& cfg)
{
    Json record;
    const std::optional<Counts> found =
        mode == EQUIPMENT_MODE ? equipment_counts(owner, cfg, record) : detailed_counts(owner, mode, cfg, record);
    if (!found)
        return std::nullopt;
    const Counts& counts = *found;

    const Json* results = find_member(record, "results");
    if (!results || !results->is_array() || !all_maps(*results))
        return std::nullopt;
    const Json* phase = find_member(record, "phase");
    const bool stopped = !phase || is_text(phase, "new") || is_text(phase, "scanning") || is_text(phase, "stopped");
    Json coverage = get_or(record, "ranking_coverage", Json::array());
    if (!coverage.is_array() || !all_maps(coverage))
        return std::nullopt;
    Json history = get_or(record, "retry_history", Json::array());
    if (!history.is_array())
        return std::nullopt;
    const bool scope_limited = std::any_of(
        coverage.begin(), coverage.end(), [](const Json& entry) { return py::truthy(json::member(entry, "limited")); });

    Json state = Json::object();
    state["restored"] = true;
    state["stopped"] = stopped;
    state["resumable"] = stopped;
    state["incomplete"] = counts.unresolved != 0 && !stopped;
    state["unresolved"] = std::max<std::int64_t>(0, counts.unresolved);
    state["retryable"] = counts.retryable;
    state["candidates"] = counts.total;
    state["processed"] = std::min(counts.total, counts.processed);
    state["results"] = results->size();
    state["ranking_coverage"] = std::move(coverage);
    state["scope_limited"] = scope_limited;
    state["backup_restored"] = counts.backup_used;
    state["export_warnings"] = get_or(record, "export_warnings", Json::array());
    state["retry_history"] = std::move(history);
    return std::make_pair(std::move(record), std::move(state));
}

std::optional<KeptWalk> kept_walk(const Json& state)
{
    if (!py::truthy(json::member(state, "stopped")) || !py::truthy(json::member(state, "resumable")))
        return std::nullopt;
    const Json& coverage = json::member(state, "ranking_coverage");
    if (!core::equipment_engine::walk_unfinished(coverage))
        return std::nullopt;
    const Json& at = coverage.back();
    KeptWalk walk;
    walk.candidates = std::max<std::int64_t>(0, py::to_int(json::member(state, "candidates")).value_or(0));
    walk.page =
        core::equipment_engine::ranking_page_label(json::member(at, "world_type"), json::member(at, "next_page"));
    return walk;
}

QString kept_walk_status(const QString& failure, const KeptWalk& walk)
{
    return failure + QStringLiteral(" · ") + py::qs(walk.page) + QStringLiteral("에서 수집 중단 · 후보 ") +
           py::qs(py::thousands(walk.candidates)) +
           QStringLiteral("명 보관 · 중단 검색 이어하기로 계속할 수 있습니다.");
}

QString kept_walk_notice(const KeptWalk& walk)
{
    return QStringLiteral("랭킹 수집 중단 · ") + py::qs(walk.page) +
           QStringLiteral("를 읽지 못했습니다. 앞서 모은 후보 ") + py::qs(py::thousands(walk.candidates)) +
           QStringLiteral("명과 수집 위치를 보관했습니다. 결과 화면의 중단 검색 이어하기로 읽지 못한 페이지부터 이어서 "
                          "수집할 수 있습니다.");
}

QString failure_notice(const QString& failure)
{
    QStringList lines = failure.split(QLatin1Char('\n'));
    const QString first = lines.takeFirst();
    lines.removeIf([](const QString& line) { return !file_cause::reads_korean(line.toStdString()); });
    lines.prepend(first);
    return lines.join(QLatin1Char('\n'));
}

QString kept_walk_failure(const QString& failure, const KeptWalk& walk)
{
    return failure_notice(failure) + QStringLiteral("\n\n") + kept_walk_notice(walk);
}

QString resumable_status(const QString& status, const QString& failure)
{
    // The first sentence of a Korean failure names what ended the search ("서버에 연결할 수 없습니다.").
    const QString first = failure.section(QLatin1Char('\n'), 0, 0);
    const qsizetype end = first.indexOf(QStringLiteral(". "));
    const QString cause = end < 0 ? first : first.left(end + 1);
    QString text = status;
    if (!cause.isEmpty() && file_cause::reads_korean(cause.toStdString()))
        text += QStringLiteral(" · ") + cause;
    return text + QStringLiteral(" · 중단 검색 이어하기로 계속할 수 있습니다.");
}

QString resumable_failure(const QString& failure)
{
    return failure_notice(failure) +
           QStringLiteral(
               "\n\n지금까지의 결과와 남은 후보를 보관했습니다. 결과 화면의 중단 검색 이어하기로 멈춘 곳부터 "
               "이어서 검색할 수 있습니다.");
}

bool restore_last_search(SessionOwner& owner, std::string_view mode)
{
    const fs::path path = session_path(owner, mode);
    if (!records::record_exists(path))
        return false;

    bool restored = false;
    std::string message;
    const bool finished = catching_four(
        [&] {
            auto [session, source] = records::read_record(path, [mode](const Json& value) {
                return valid_session(value) && is_text(find_member(value, "mode"), mode);
            });
            Json cfg = session.at("config");
            for (std::string_view key : kRestoreDropped)
                cfg.erase(std::string(key));

            const QString date_before = owner.date_text();
            const Json form_before = owner.capture_form(true);

            std::optional<std::pair<Json, Json>> snapshot;
            std::string snapshot_error;
            if (!catching_four([&] { snapshot = checkpoint_snapshot(owner, mode, cfg); }, snapshot_error)) {
                snapshot.reset();
                owner.log(error_line(SNAPSHOT_FAILED_PREFIX, snapshot_error, SNAPSHOT_FAILED_CUT));
            }

            // A stored form that cannot be applied must not leave the page half filled.
            try {
                owner.apply_form(session.at("form"));
                if (owner.has_expand_applied_sections())
                    owner._expand_applied_sections();
                (void)owner.config();
            } catch (...) {
                std::exception_ptr error = std::current_exception();
                try {
                    owner.apply_form(form_before);
                } catch (...) {
                    error = std::current_exception();
                }
                owner.set_date_text(date_before);
                std::rethrow_exception(error);
            }

            const Json options = dev_config::service_search_options();
            for (const auto& [key, value] : options.items())
                cfg[key] = value;
            cfg["api_key"] = dev_config::_bundled_service_api_key();
            owner.set_last_search_cfg(cfg);

            const core::search_summary::SummaryTexts summary = core::search_summary::search_summary(cfg);
            owner.set_applied_conditions(QString::fromStdString(summary.brief), QString::fromStdString(summary.full));
            if (mode == DETAILED_MODE)
                owner.show_applied_config(cfg);

            const bool session_backup = source != path;
            if (snapshot) {
                const Json& record = snapshot->first;
                Json& state = snapshot->second;
                if (session_backup)
                    state["backup_restored"] = true;
                if (mode == EQUIPMENT_MODE) {
                    owner.set_scope(cfg);
                } else {
                    const bool hexa = py::truthy(json::member(cfg, "use_hexa_resource_filter"));
                    owner.set_table_column_hidden(12, !hexa);
                    owner.set_table_column_hidden(13, !hexa);
                    if (const Json* counters = find_member(record, "counters"); counters && py::truthy(*counters))
                        owner.on_stage_counts(*counters);
                }
                for (const Json& row : record.at("results"))
                    owner.on_result(row);
                const auto processed = state.at("processed").get<std::int64_t>();
                const auto candidates = state.at("candidates").get<std::int64_t>();
                if (mode == EQUIPMENT_MODE)
                    owner.on_progress(QStringLiteral("scan"), processed, candidates);
                else
                    owner.on_progress(processed, candidates);
                owner.on_done(state);
                restored = true;
                return;
            }
            owner.set_completion(Json{{"backup_restored", session_backup}});
            owner.status(QString::fromUtf8(RESTORED_STATUS.data(), qsizetype(RESTORED_STATUS.size())));
            restored = true;
        },
        message);
    if (!finished) {
        owner.log(error_line(RESTORE_FAILED_PREFIX, message, RESTORE_FAILED_CUT));
        return false;
    }
    return restored;
}

} // namespace kelvarn::shared::search_session
