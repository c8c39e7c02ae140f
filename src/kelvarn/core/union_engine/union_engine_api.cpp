// NexonAPI: the union tool's lookups over the shared Open API client, memoised per wrapper.

#include "kelvarn/core/union_engine/union_engine.h"

#include <set>
#include <utility>

#include "kelvarn/base/py.h"
#include "kelvarn/dev_config.h"
#include "kelvarn/paths.h"

namespace kelvarn::core::union_engine {

namespace ee = equipment_engine;

namespace {

constexpr std::string_view API_PREFIX = "maplestory/v1/";

double request_interval()
{
    const Json profile = dev_config::runtime_profile();
    // A setting that cannot be read as a number falls back to the built-in interval.
    if (const std::optional<double> seconds = py::to_float(json::member(profile, "request_interval")))
        return *seconds;
    return dev_config::SERVICE_REQUEST_INTERVAL;
}

std::string text_of(const Json& value)
{
    return value.is_string() ? value.get<std::string>() : py::str(value);
}

// The answer's value, or "" when it is absent or empty.
Json text_or_empty(const Json& data, std::string_view key)
{
    const Json& value = json::member(data, key);
    // A non-empty value is passed on with its JSON type, not turned into text.
    return py::truthy(value) ? value : Json("");
}

Json dated_params(const std::string& ocid, const std::string& date)
{
    Json params = Json::object();
    params["ocid"] = ocid;
    if (!date.empty())
        params["date"] = date;
    return params;
}

// The level of a basic answer: decimal digits only, above 0.
std::optional<std::int64_t> positive_level(const Json& data)
{
    const Json* value = json::find_member(data, "character_level");
    // Going through text lets 285 and "285" both read as 285. "-5" and "28.5" fail the digit test,
    // and "0" passes it but is refused by the range check.
    const std::string text = value ? py::str(*value) : std::string();
    if (!py::is_decimal(text))
        return std::nullopt;
    const std::optional<std::int64_t> level = py::parse_int(text);
    if (!level || *level <= 0)
        return std::nullopt;
    return level;
}

// Depth first in document order: every map with a new non-empty "champion_name", however deep.
Json collect_champions(const Json& rows)
{
    Json result = Json::array();
    std::set<std::string> seen;
    // An explicit stack instead of recursion, so a deeply nested answer cannot exhaust the call
    // stack. It holds pointers into `rows`, which must stay unchanged during the walk.
    std::vector<const Json*> stack{&rows};
    while (!stack.empty()) {
        const Json* node = stack.back();
        stack.pop_back();
        if (node->is_array()) {
            // Pushed from last to first, so the first element is popped next and document order is
            // kept.
            for (auto it = node->rbegin(); it != node->rend(); ++it)
                stack.push_back(&*it);
        } else if (node->is_object()) {
            const Json& name = json::member(*node, "champion_name");
            // Names are compared by their text and the first one wins, with its class hint. The
            // values inside a repeated entry are still walked.
            if (py::truthy(name) && seen.insert(text_of(name)).second) {
                Json entry = Json::object();
                entry["name"] = name;
                entry["class_hint"] = text_or_empty(*node, "champion_class");
                result.push_back(std::move(entry));
            }
            // The values are gathered first so that they can be pushed backwards, as for arrays
            // above.
            std::vector<const Json*> values;
            for (const auto& item : node->items())
                values.push_back(&item.value());
            for (auto it = values.rbegin(); it != values.rend(); ++it)
                stack.push_back(*it);
        }
    }
    return result;
}

} // namespace

std::string default_snapshot_date()
{
    return ee::iso_date(ee::latest_complete_historical_date_kst());
}

NexonAPI::NexonAPI(const std::string& key_in, ProgressCallback progress_in, int max_retries_in,
                   EventPtr cancel_event_in, std::filesystem::path cache_dir, ee::ApiReports reports)
    : key(py::strip(key_in)), progress(progress_in ? std::move(progress_in) : [](const std::string&) {}),
      max_retries(max_retries_in),
      cancel_event(cancel_event_in ? std::move(cancel_event_in) : std::make_shared<Event>())
{
    const double interval = request_interval();
    ee::ClientOptions options;
    // The callback keeps `this` inside the client that this object owns, so the wrapper must stay
    // at one address; copying is deleted for that reason among others.
    options.log_cb = [this](const std::string& line) {
        try {
            if (progress)
                progress(line);
        } catch (...) {
            // A log line that cannot be delivered never fails the request it is about.
        }
    };
    options.base_interval = interval;
    options.minimum_interval = interval;
    options.cache_dir = cache_dir.empty() ? paths::API_CACHE_DIR() : std::move(cache_dir);
    options.reports = std::move(reports);
    // Takes the members, not the parameters: `key` is the stripped text, and cancel_event_in may
    // already have been moved from, while cancel_event falls back to a fresh Event when none was
    // given.
    _client = std::make_unique<ee::AdaptiveApiClient>(key, cancel_event, std::move(options));
}

std::int64_t NexonAPI::calls() const
{
    return _client->network_calls.load();
}

int NexonAPI::wanted_concurrency(int floor) const
{
    return _client->wanted_concurrency(floor);
}

JsonPtr NexonAPI::get(std::string_view path, const Json& params)
{
    // Brings the accepted spellings to one form: "/maplestory/v1/id", "maplestory/v1/id" and "id"
    // all reach the client as "id".
    while (!path.empty() && path.front() == '/')
        path.remove_prefix(1);
    if (path.starts_with(API_PREFIX))
        path.remove_prefix(API_PREFIX.size());
    // Handlers are tried in order, so the two specific types must stay above RuntimeError; below
    // it, an error that ends the search could be turned into an ordinary ApiError. Exceptions
    // matching none of the three pass through unchanged.
    try {
        return _client->get_json(std::string(path), params.is_null() ? Json::object() : params, max_retries, false);
    } catch (const ee::NexonApiError& error) {
        const std::string message = error.api_message.empty() ? std::string(error.what()) : error.api_message;
        throw ApiError("HTTP " + std::to_string(error.status) + " " + error.code + ": " + message);
    } catch (const ee::SearchEndingError&) {
        throw; // ends the whole search, not one check
    } catch (const RuntimeError& error) {
        throw ApiError(error.what());
    }
}

std::string NexonAPI::ocid(const std::string& name)
{
    const std::string stripped = py::strip(name);
    {
        // The lock ends with this block, before the request. Two threads that miss the same name
        // may therefore both ask, and the later answer simply overwrites the earlier one.
        std::lock_guard lock(cache_lock_);
        if (const auto found = ocid_cache.find(stripped); found != ocid_cache.end())
            return found->second;
    }
    const JsonPtr data = get("maplestory/v1/id", Json{{"character_name", stripped}});
    const Json* value = data && data->is_object() ? json::find_member(*data, "ocid") : nullptr;
    // Thrown before anything is stored, so a failed lookup is not remembered and the next call
    // asks again.
    if (!value || !py::truthy(*value))
        throw ApiError("OCID를 찾지 못했습니다: " + stripped);
    std::string id = text_of(*value);
    std::lock_guard lock(cache_lock_);
    ocid_cache[stripped] = id;
    return id;
}

JsonPtr NexonAPI::basic(const std::string& name, const std::optional<std::string>& query_date)
{
    // No date and an empty date give the same key, and so share one entry.
    DatedKey cache_key{py::strip(name), query_date.value_or("")};
    {
        std::lock_guard lock(cache_lock_);
        if (const auto found = basic_cache.find(cache_key); found != basic_cache.end())
            return found->second;
    }
    // Must run outside the lock: ocid takes cache_lock_ itself, and a std::mutex cannot be locked
    // twice by one thread.
    const std::string id = ocid(name);
    const JsonPtr data = get("maplestory/v1/character/basic", dated_params(id, cache_key.second));

    std::optional<std::int64_t> level;
    // The name, class, world and a positive level are required; image, gender and guild may be
    // missing and then become "".
    bool complete = data && data->is_object();
    if (complete) {
        for (const char* field : {"character_name", "character_class", "world_name"})
            complete = complete && py::truthy(json::member(*data, field));
        level = positive_level(*data);
        complete = complete && level.has_value();
    }
    if (!complete)
        throw ApiError("기본정보 필수 항목이 누락되었습니다: " + name);

    // The name stored is the one in the answer, not the one asked for. The object is filled
    // completely before it is shared, as other threads may read it once it is in the cache.
    auto info = std::make_shared<Json>(Json::object());
    (*info)["name"] = json::member(*data, "character_name");
    (*info)["level"] = *level;
    (*info)["class"] = json::member(*data, "character_class");
    (*info)["world"] = json::member(*data, "world_name");
    (*info)["image"] = text_or_empty(*data, "character_image");
    (*info)["gender"] = text_or_empty(*data, "character_gender");
    (*info)["guild"] = text_or_empty(*data, "character_guild_name");
    JsonPtr shared = std::move(info);
    std::lock_guard lock(cache_lock_);
    basic_cache[std::move(cache_key)] = shared;
    return shared;
}

JsonPtr NexonAPI::union_champions(const std::string& candidate_name, const std::optional<std::string>& query_date)
{
    DatedKey cache_key{py::strip(candidate_name), query_date.value_or("")};
    {
        std::lock_guard lock(cache_lock_);
        if (const auto found = champion_cache.find(cache_key); found != champion_cache.end())
            return found->second;
    }
    const std::string id = ocid(candidate_name);
    const JsonPtr data = get("maplestory/v1/user/union-champion", dated_params(id, cache_key.second));

    const Json* rows = data && data->is_object() ? json::find_member(*data, "union_champion") : nullptr;
    // A missing list is an error, but an empty one is a valid answer and is cached as no
    // champions.
    if (!rows || !rows->is_array())
        throw ApiError("유니온 챔피언 목록이 누락되었습니다: " + candidate_name);
    // One top-level row without a name rejects the whole answer, so a partial list never reaches
    // the cache. Deeper maps are not checked here; collect_champions just passes over those
    // without a name.
    for (const Json& row : *rows) {
        if (!row.is_object() || !py::truthy(json::member(row, "champion_name")))
            throw ApiError("유니온 챔피언 정보가 누락되었습니다: " + candidate_name);
    }

    JsonPtr shared = std::make_shared<const Json>(collect_champions(*rows));
    std::lock_guard lock(cache_lock_);
    champion_cache[std::move(cache_key)] = shared;
    return shared;
}

Json NexonAPI::ranking_page(std::int64_t page, const std::string& class_name, const std::string& world_name,
                            std::int64_t world_type, const std::optional<std::string>& query_date)
{
    // An empty date counts as none, and both take the default day.
    const std::string entry = query_date && !query_date->empty() ? *query_date : default_snapshot_date();
    const ee::Day day = ee::parse_flexible_search_date(Json(entry));
    // The day is parsed and checked before the request is built, so a date refused here costs no
    // call.
    ee::validate_ranking_day(day);

    Json params = Json::object();
    params["page"] = page;
    params["world_type"] = world_type;
    // An empty world or class is left out of the request instead of being sent as an empty filter.
    if (!world_name.empty())
        params["world_name"] = world_name;
    // Sent in ISO form, whatever spelling the caller typed.
    params["date"] = ee::iso_date(day);
    if (!class_name.empty())
        params["class"] = class_name;

    const JsonPtr data = get("maplestory/v1/ranking/overall", params);
    const Json* rows = data && data->is_object() ? json::find_member(*data, "ranking") : nullptr;
    if (!rows || !rows->is_array())
        throw ApiError("랭킹 목록이 누락되었습니다.");
    // Returns a copy of the rows, as the answer itself is shared and read-only. Nothing is
    // memoised in this wrapper, so each call goes through get.
    return *rows;
}

} // namespace kelvarn::core::union_engine
