#pragma once
// The union champion finder's engine: its own error type, the job and world vocabulary it compares
// through, the one-to-one matching of a candidate's union champions to the wanted conditions, and
// NexonAPI, the union tool's memoising layer over the shared Open API client.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kelvarn/base/errors.h"
#include "kelvarn/base/event.h"
#include "kelvarn/base/json.h"
#include "kelvarn/core/equipment_engine/api_client.h"
#include "kelvarn/core/equipment_engine/korea_dates.h"
#include "kelvarn/core/equipment_engine/ranking.h"

namespace kelvarn::core::union_engine {

using JsonPtr = equipment_engine::JsonPtr;

// The engine's one error: a message text and nothing else. Unrelated to NexonApiError on purpose,
// so a handler for the client's error never catches it.
class ApiError : public Error
{
public:
    using Error::Error;
};

// --- vocabulary ---

// The 48 jobs of the job catalog, in release order (a copy of JOB_ORDER).
const std::vector<std::string>& CLASSES();
// "" first, the twelve normal worlds, then "에오스" and "핼리오스".
const std::vector<std::string>& WORLDS();
// Variant spellings -> the job catalog's name.
const std::map<std::string, std::string, std::less<>>& JOB_ALIASES();

// The ranking's class filter per job, and the reader of typed dates, offered under the same names.
using equipment_engine::JOB_API_FILTER;
using equipment_engine::parse_flexible_search_date;

// The job name as the catalog writes it: stripped, and an alias replaced by its catalog name.
// Empty values (null, "", 0, false) give "".
std::string canonical_job(const Json& value);
std::string canonical_job(std::string_view value);
inline std::string canonical_job(const std::string& value)
{
    return canonical_job(std::string_view(value));
}
inline std::string canonical_job(const char* value)
{
    return canonical_job(std::string_view(value));
}
// Comparison key of a job or world name: lower case, every Unicode white space removed.
std::string norm(const Json& value);
std::string norm(std::string_view value);
inline std::string norm(const std::string& value)
{
    return norm(std::string_view(value));
}
inline std::string norm(const char* value)
{
    return norm(std::string_view(value));
}

// --- matching ---

// True when character c has exactly r's level, r's job and, when r names one, r's world. Throws
// DataError for a condition without "level" or "class" and for a level that is no whole number.
bool char_matches_req(const Json& c, const Json& r);

// Condition position -> the character of `chars` that fills it (pointers into `chars`, valid while
// it lives). The largest assignment of distinct names, the main character kept on the main
// condition when it meets it; among equal sizes the first found in the search order.
using Matching = std::map<std::size_t, const Json*>;
// Throws DataError for a character without "name" and what char_matches_req throws; InputError when
// fixed_main_req_idx is no position of `requests`.
Matching choose_matching(const Json& requests, const Json& chars,
                         std::optional<std::int64_t> fixed_main_req_idx = std::nullopt,
                         std::optional<std::string> fixed_main_char_name = std::nullopt);

// --- the Open API wrapper ---

using ProgressCallback = std::function<void(const std::string&)>;

// "YYYY-MM-DD" of the newest Korea-time day with complete data.
std::string default_snapshot_date();

// One wrapper serves one worker run. Every lookup may be called from several threads at once; the
// three caches share one lock that is never held across a request. Cached answers are handed out
// as shared read-only values.
class NexonAPI
{
public:
    // Throws the client's InputError for a blank key. Pacing (base and minimum interval) is the
    // speed profile's "request_interval" at construction; responses are cached in `cache_dir`, or
    // API_CACHE_DIR when it is empty.
    // `reports`: what the client tells the owner's status line of the waits, the pace and the retries
    // that hold its requests.
    explicit NexonAPI(const std::string& key, ProgressCallback progress = {}, int max_retries = 6,
                      EventPtr cancel_event = nullptr, std::filesystem::path cache_dir = {},
                      equipment_engine::ApiReports reports = {});
    NexonAPI(const NexonAPI&) = delete;
    NexonAPI& operator=(const NexonAPI&) = delete;

    // Requests that went to the network so far.
    std::int64_t calls() const;
    // The checks to keep under way for the pace with the answer times seen (the client's rule).
    int wanted_concurrency(int floor) const;

    // One GET; `path` may carry leading "/" and the "maplestory/v1/" prefix. Throws ApiError for the
    // client's failures, CancelledError, InputError and the client's SearchEndingError (which
    // ends the whole search) unchanged.
    JsonPtr get(std::string_view path, const Json& params = Json());
    std::string ocid(const std::string& name);
    // UnionBasicInfo {name, level, class, world, image, gender, guild}; no date = current data.
    JsonPtr basic(const std::string& name, const std::optional<std::string>& query_date = std::nullopt);
    // List of UnionChampionEntry {name, class_hint}, in document order, first occurrence of a name.
    JsonPtr union_champions(const std::string& candidate_name,
                            const std::optional<std::string>& query_date = std::nullopt);
    // The ranking rows of one page of the overall ranking; an empty list past the last page.
    Json ranking_page(std::int64_t page, const std::string& class_name, const std::string& world_name = {},
                      std::int64_t world_type = 0, const std::optional<std::string>& query_date = std::nullopt);

    const std::string key;
    ProgressCallback progress;
    const int max_retries;
    const EventPtr cancel_event;

private:
    using DatedKey = std::pair<std::string, std::string>; // (stripped name, date or "")

    mutable std::mutex cache_lock_;
    std::map<std::string, std::string> ocid_cache;
    std::map<DatedKey, JsonPtr> basic_cache;
    std::map<DatedKey, JsonPtr> champion_cache;
    std::unique_ptr<equipment_engine::AdaptiveApiClient> _client;
};

} // namespace kelvarn::core::union_engine
