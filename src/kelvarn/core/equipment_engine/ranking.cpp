#include "kelvarn/core/equipment_engine/ranking.h"

#include <algorithm>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "kelvarn/base/errors.h"
#include "kelvarn/base/pool.h"
#include "kelvarn/base/position_table.h"
#include "kelvarn/base/py.h"
#include "kelvarn/core/equipment_engine/korea_dates.h"
#include "kelvarn/core/equipment_engine/options.h"
#include "kelvarn/core/job_catalog/job_catalog.h"

namespace kelvarn::core::equipment_engine {

namespace {

constexpr std::int64_t PAGE_LIMIT_CEILING = 5000;
constexpr std::string_view LIMIT_ERROR = "랭킹 수집 한도는 1~5000페이지이며 최대 한도는 초기 한도 이상이어야 합니다.";
constexpr std::string_view PAGE_LIMIT_NOT_WHOLE = "랭킹 수집 한도는 정수로 입력하세요.";
constexpr std::string_view WORKERS_NOT_WHOLE = "랭킹 병렬 조회 수는 정수로 입력하세요.";
constexpr std::string_view LEVEL_NOT_WHOLE = "레벨 범위는 정수로 입력하세요.";
constexpr std::string_view WORLD_TYPE_NOT_WHOLE = "월드 종류는 정수로 입력하세요.";
constexpr std::string_view MALFORMED_PAGE = "랭킹 필수 항목 누락 · 후보 수집을 완료하지 못했습니다.";

// The server refused the "class" filter on page 1; the world type is collected again without it.
class ClassFilterInvalid : public InputError
{
public:
    explicit ClassFilterInvalid(std::exception_ptr cause) : InputError("CLASS_FILTER_INVALID"), cause(std::move(cause))
    {
    }
    std::exception_ptr cause;
};

const Json* find(const Json& map, std::string_view key)
{
    if (!map.is_object())
        return nullptr;
    const auto it = map.find(key);
    return it == map.end() ? nullptr : &*it;
}

// cfg[key]: a missing setting fails as Python's KeyError would.
const Json& required(const Json& cfg, std::string_view key)
{
    const Json* value = find(cfg, key);
    if (!value)
        throw DataError("'" + std::string(key) + "'");
    return *value;
}

std::int64_t whole_number(const Json& value, std::string_view message)
{
    const auto number = py::to_int(value);
    if (!number)
        throw InputError(std::string(message));
    return *number;
}

// world_type == 0 as Python compares it (False and 0.0 included).
bool is_normal_world(const Json& world_type)
{
    if (world_type.is_boolean())
        return !world_type.get<bool>();
    return world_type.is_number() && world_type.get<double>() == 0.0;
}

// The fields of a ranking row that the filter reads, found in one pass over the row.
struct RowFields
{
    const Json* level = nullptr;
    const Json* name = nullptr;
    const Json* world = nullptr;
    const Json* class_name = nullptr;
    const Json* sub_class = nullptr;
    const Json* guild = nullptr;
    const Json* ranking = nullptr;

    explicit RowFields(const Json& row)
    {
        for (const auto& [key, value] : row.get_ref<const Json::object_t&>()) {
            if (key == "character_level")
                level = &value;
            else if (key == "character_name")
                name = &value;
            else if (key == "world_name")
                world = &value;
            else if (key == "class_name")
                class_name = &value;
            else if (key == "sub_class_name")
                sub_class = &value;
            else if (key == "character_guildname")
                guild = &value;
            else if (key == "ranking")
                ranking = &value;
        }
    }
};

bool space_at(std::string_view text)
{
    return !text.empty() && py::is_space(py::to_u32(text).front());
}

// clean_text of a field as a view: into the answer itself when the text has no white space at
// either end (nearly every row), else into `owned`.
std::string_view clean_view(const Json* value, std::deque<std::string>& owned)
{
    if (value && value->is_string()) {
        const std::string& text = value->get_ref<const std::string&>();
        std::size_t last = text.size(); // becomes the start of the last code point
        while (last > 0 && (static_cast<unsigned char>(text[last - 1]) & 0xC0) == 0x80 && text.size() - last < 3)
            --last;
        if (last > 0)
            --last;
        const std::string_view view = text;
        if (text.empty() || (!space_at(view.substr(0, 4)) && !space_at(view.substr(last))))
            return view;
    }
    return owned.emplace_back(clean_text(value ? *value : Json()));
}

// Eight bytes of a text from `from` on as a big-endian number, zero-padded: such numbers compare as
// the texts do, up to a tie.
std::uint64_t text_head(std::string_view text, std::size_t from = 0)
{
    std::uint64_t head = 0;
    for (std::size_t i = from; i < from + 8; ++i)
        head = (head << 8) | (i < text.size() ? static_cast<unsigned char>(text[i]) : 0u);
    return head;
}

std::uint64_t mix(std::uint64_t h)
{
    h ^= h >> 30;
    h *= 0xbf58476d1ce4e5b9ULL;
    h ^= h >> 27;
    h *= 0x94d049bb133111ebULL;
    return h ^ (h >> 31);
}

// A hash that agrees with Json equality for the values a ranking row holds (1 and 1.0 alike).
std::uint64_t value_hash(const Json& value)
{
    if (value.is_string())
        return std::hash<std::string_view>{}(value.get_ref<const std::string&>());
    if (value.is_number())
        return std::hash<double>{}(value.get<double>());
    return std::hash<std::string>{}(json::dumps_compact(value));
}

// The hash of the (character name, world name) pair that keeps a character once.
std::uint64_t key_hash(const Json& name, const Json& world)
{
    return mix(value_hash(name) * 0x9E3779B97F4A7C15ULL ^ value_hash(world));
}

// One ranking row, read on the pool thread that fetched its page: everything here depends only on
// the row and on values fixed before the run. Every decision stays on the calling thread.
struct RowDigest
{
    std::optional<std::int64_t> level; // no value: the row is skipped and has no level
    std::string_view class_name;       // cleaned
    std::string_view sub_class;        // cleaned
    std::string_view world;            // cleaned
    RankingCandidate candidate;        // what the row becomes when it is kept
    std::uint64_t key_hash = 0;        // of (character name, world name) as the row has them
    bool keyed = false;                // a map row: key_hash is set
};

struct PageResult
{
    int page = 0;
    JsonPtr answer;
    std::exception_ptr error;
    std::vector<RowDigest> rows;   // read from answer["ranking"] when that is a list
    std::deque<std::string> texts; // cleaned texts that differ from the answer's own
};

// The fixed parts of one world type's requests; pool threads only read it.
struct RunRequest
{
    Json world_type;
    std::optional<std::string> class_filter;
};

// Where a run taken up from a stored walk starts.
struct RunStart
{
    int next_page = 1;
    int page_limit = 1;
    Json last_level;
};

// The state of one world type's run. Its kept rows go straight to the call's candidate list: a run
// that fails either has kept none (the class-filter rejection comes before any row) or ends the call.
struct Run
{
    const RunRequest& request;
    std::string label;
    int page_limit;
    bool stop = false;
    Json last_level; // null = no value
    int last_fetched_page = 0;
    int next_page = 1;
    // Every row's (name, world) hash so far: a page of nothing but these is the server repeating
    // itself, and no later page would bring anything new either.
    std::unordered_set<std::uint64_t> rows_seen;
};

void digest_rows(PageResult& result, const RunRequest& request)
{
    static const Json empty_text = "";
    const Json* ranking = result.answer ? find(*result.answer, "ranking") : nullptr;
    if (!ranking || !ranking->is_array())
        return;
    result.rows.resize(ranking->size());
    std::size_t i = 0;
    for (const Json& row : *ranking) {
        RowDigest& out = result.rows[i++];
        if (!row.is_object())
            continue; // no readable level
        const RowFields fields(row);
        const Json& name = fields.name ? *fields.name : empty_text;
        const Json& world = fields.world ? *fields.world : empty_text;
        out.key_hash = key_hash(name, world);
        out.keyed = true;
        // A row without a level enters neither the page's levels nor the candidates: counting it
        // as level -1 would end the whole collection at this page.
        out.level = fields.level ? py::to_int(*fields.level) : std::nullopt;
        if (!out.level)
            continue;
        out.class_name = clean_view(fields.class_name, result.texts);
        out.sub_class = clean_view(fields.sub_class, result.texts);
        out.world = clean_view(fields.world, result.texts);

        RankingCandidate& candidate = out.candidate;
        Json others;
        const auto take = [&others](std::string& text, const char* key, const Json& value) {
            if (value.is_string())
                text = value.get_ref<const std::string&>();
            else
                others[key] = value;
        };
        take(candidate.character_name, "character_name", name);
        take(candidate.world_name, "world_name", world);
        take(candidate.guild_name, "guild_name",
             fields.guild && py::truthy(*fields.guild) ? *fields.guild : empty_text);
        candidate.class_name = out.sub_class.empty() ? out.class_name : out.sub_class;
        candidate.level = *out.level;
        candidate.ranking = fields.ranking ? *fields.ranking : empty_text;
        candidate.world_type = request.world_type;
        if (!others.is_null())
            candidate.others = std::make_shared<const Json>(std::move(others));
    }
}

// The candidates' sort texts: a name or world that is not a text sorts by its str().
std::string_view sort_text(const RankingCandidate& candidate, std::string_view key, const std::string& text,
                           std::deque<std::string>& owned)
{
    if (const Json* value = candidate.other(key))
        return owned.emplace_back(py::str(*value));
    return text;
}

class Collection
{
public:
    Collection(AdaptiveApiClient& client, Json& cfg, const LogCallback& log_cb, const ProgressCallback& progress_cb,
               RankingWalk* walk)
        : client_(client), cfg_(cfg), log_cb_(log_cb), progress_cb_(progress_cb), walk_(walk)
    {
    }

    std::vector<RankingCandidate> collect()
    {
        // The stored walk's records, read before the collection starts its own list.
        Json stored;
        if (walk_ && walk_->resume) {
            stored = json::member(cfg_, "_ranking_coverage");
            if (walk_unfinished(stored)) {
                // The walk goes on in the ranking of the day it started on.
                const Json& day = json::member(stored.back(), "date");
                if (day.is_string())
                    cfg_["date"] = day;
            }
        }
        prepare();
        const Json world_types = required(cfg_, "world_types");
        if (!world_types.is_array())
            throw InputError(std::string(WORLD_TYPE_NOT_WHOLE));
        for (const Json& world_type : world_types)
            if (!world_type.is_number() && !world_type.is_boolean())
                throw InputError(std::string(WORLD_TYPE_NOT_WHOLE));

        std::size_t first = 0;
        std::optional<RunStart> start;
        std::optional<std::string> start_filter = api_filter_;
        if (walk_ && walk_->resume)
            first = take_up(stored, world_types, start, start_filter);
        try {
            for (std::size_t i = first; i < world_types.size(); ++i) {
                const Json& world_type = world_types[i];
                const std::string label = is_normal_world(world_type) ? "일반 월드" : "에오스/핼리오스";
                log("\n[랭킹 수집] " + label + (selected_world_.empty() ? "" : " · " + selected_world_));
                log("직업 API 필터: " + (api_filter_ ? *api_filter_ : std::string("없음")));
                if (rank_workers_ > 1)
                    log("서비스 고속 모드: 랭킹 " + std::to_string(rank_workers_) + "페이지 병렬 조회");
                // A walk that stood at page 1 starts the world type afresh, class-filter fall-back included.
                if (i == first && start && start->next_page > 1) {
                    log("[랭킹 수집 이어하기] " + py::thousands(start->next_page) +
                        "페이지부터 계속합니다 · 앞서 모은 후보 " + py::thousands(std::int64_t(candidates_.size())) +
                        "명");
                    run_pages({world_type, start_filter}, label, &*start);
                    continue;
                }
                try {
                    run_pages({world_type, api_filter_}, label, nullptr);
                } catch (const ClassFilterInvalid&) {
                    log("[주의] 직업 API 필터가 거부되어 직업 필터 없이 조회 후 재필터링합니다.");
                    run_pages({world_type, std::nullopt}, label, nullptr);
                }
            }
        } catch (const CancelledError&) {
            throw;
        } catch (...) {
            keep_walk();
            throw;
        }
        return ordered();
    }

private:
    void prepare()
    {
        if (!cfg_.is_object())
            throw DataError("'date'");
        // The day is only checked; the request sends the configured text unchanged.
        date_ = required(cfg_, "date");
        validate_ranking_day(parse_flexible_search_date(date_));

        const Json& group_value = json::member(cfg_, "job_group");
        const Json& job_value = required(cfg_, "job");
        auto [group, job] = job_catalog::restore_group(
            group_value.is_string() ? group_value.get_ref<const std::string&>() : "",
            job_value.is_string() ? job_value.get_ref<const std::string&>() : py::str(job_value));
        selected_job_ = std::move(job);
        const bool all_jobs = selected_job_ == job_catalog::ALL;
        if (all_jobs) {
            if (const auto* jobs = job_catalog::group_jobs(group))
                group_jobs_.emplace(jobs->begin(), jobs->end());
        }
        selected_world_ = clean_text(json::member(cfg_, "world_name"));
        if (!all_jobs) {
            if (const auto it = JOB_API_FILTER.find(selected_job_); it != JOB_API_FILTER.end())
                api_filter_ = it->second;
        }

        const Json& workers = json::member(cfg_, "rank_workers");
        rank_workers_ = std::max<std::int64_t>(1, py::truthy(workers) ? whole_number(workers, WORKERS_NOT_WHOLE) : 1);

        cfg_["_ranking_coverage"] = Json::array();

        const std::int64_t initial = whole_number(required(cfg_, "max_pages"), PAGE_LIMIT_NOT_WHOLE);
        std::int64_t hard = initial;
        if (py::truthy(json::member(cfg_, "rank_auto_expand"))) {
            const Json& maximum = json::member(cfg_, "rank_max_pages");
            if (py::truthy(maximum))
                hard = whole_number(maximum, PAGE_LIMIT_NOT_WHOLE);
        }
        if (!(1 <= initial && initial <= hard && hard <= PAGE_LIMIT_CEILING))
            throw InputError(std::string(LIMIT_ERROR));
        initial_limit_ = int(initial);
        hard_limit_ = int(hard);

        const Json& min_level = required(cfg_, "min_level");
        min_level_ = whole_number(min_level, LEVEL_NOT_WHOLE);
        max_level_ = whole_number(required(cfg_, "max_level"), LEVEL_NOT_WHOLE);
        min_level_text_ = py::str(min_level);
    }

    // The stored walk's completed world types become this call's; returns the index of the world type
    // to go on with, and where it starts when the stored walk stood inside it.
    std::size_t take_up(const Json& stored, const Json& world_types, std::optional<RunStart>& start,
                        std::optional<std::string>& start_filter)
    {
        for (RankingCandidate& candidate : walk_->candidates) {
            const auto same = [&](std::uint32_t index) {
                return candidates_[index].name_value() == candidate.name_value() &&
                       candidates_[index].world_value() == candidate.world_value();
            };
            if (seen_.insert(key_hash(candidate.name_value(), candidate.world_value()),
                             std::uint32_t(candidates_.size()), same))
                candidates_.push_back(std::move(candidate));
        }
        walk_->candidates.clear();
        if (!walk_unfinished(stored))
            return 0; // nothing to go on from: a walk of its own from page 1, keeping the candidates
        Json& coverage = cfg_["_ranking_coverage"];
        for (std::size_t i = 0; i + 1 < stored.size() && i < world_types.size(); ++i)
            if (stored[i].is_object())
                coverage.push_back(stored[i]);
        const std::size_t index = coverage.size();
        const Json& at = stored.back();
        if (index >= world_types.size() || json::member(at, "world_type") != world_types[index])
            return index; // another search's walk: this world type from page 1
        // A hand-edited record is held to the limits of this search.
        const auto bounded = [](const Json& value, int low, int high) {
            const std::optional<std::int64_t> number = value.is_number() ? py::to_int(value) : std::nullopt;
            return int(std::clamp<std::int64_t>(number.value_or(low), low, high));
        };
        RunStart from;
        from.page_limit = bounded(json::member(at, "max_pages"), initial_limit_, hard_limit_);
        from.next_page = bounded(json::member(at, "next_page"), 1, hard_limit_);
        const Json& level = json::member(at, "last_level");
        from.last_level = level.is_number_integer() ? level : Json();
        start = from;
        // A walk that went on without the class filter the server refused keeps going without it.
        if (!json::member(at, "class_filter").is_string())
            start_filter.reset();
        return index;
    }

    // After a failure: the candidates so far and the record of the run under way, when the walk read
    // any page at all.
    void keep_walk()
    {
        if (!walk_)
            return;
        Json& coverage = cfg_["_ranking_coverage"];
        const bool read = !coverage.empty() || !candidates_.empty() ||
                          (unfinished_ && json::member(*unfinished_, "last_page") != Json(0));
        if (!read)
            return;
        if (unfinished_)
            coverage.push_back(std::move(*unfinished_));
        walk_->candidates = ordered();
        walk_->kept = true;
    }

    // One world type; appends its coverage record when it completes.
    void run_pages(const RunRequest& request, const std::string& label, const RunStart* start)
    {
        Run run{request, label, initial_limit_, false, Json(), 0, 1, {}};
        if (start) {
            run.page_limit = start->page_limit;
            run.last_level = start->last_level;
            run.next_page = start->next_page;
            run.last_fetched_page = start->next_page - 1;
        }
        unfinished_.reset();
        try {
            walk(run);
        } catch (const CancelledError&) {
            throw;
        } catch (const ClassFilterInvalid&) {
            throw;
        } catch (...) {
            Json record = coverage_record(run, false);
            record["next_page"] = run.last_fetched_page + 1; // pages are handled in order: this one failed
            record["date"] = date_;
            record["class_filter"] = request.class_filter ? Json(*request.class_filter) : Json();
            unfinished_ = std::move(record);
            throw;
        }
        const bool limited = !run.stop && run.last_fetched_page >= run.page_limit;
        cfg_["_ranking_coverage"].push_back(coverage_record(run, limited));
        if (limited)
            log("[수집 범위 제한] " + label + " · " + std::to_string(run.page_limit) +
                "페이지 한도에 도달했습니다. 최저 Lv." + min_level_text_ + "까지 전체 후보 확인을 보장할 수 없습니다.");
    }

    Json coverage_record(const Run& run, bool limited) const
    {
        Json record = Json::object();
        record["world_type"] = run.request.world_type;
        record["world_name"] = selected_world_;
        record["last_page"] = run.last_fetched_page;
        record["last_level"] = run.last_level;
        record["max_pages"] = run.page_limit;
        record["initial_limit"] = initial_limit_;
        record["auto_expanded"] = run.page_limit > initial_limit_;
        record["limited"] = limited;
        return record;
    }

    void walk(Run& run)
    {
        const RunRequest& request = run.request;
        int& next_page = run.next_page;
        {
            // Destroyed before the record is written, on success and on failure: its threads are joined.
            std::optional<pool::ThreadPool> workers;
            if (rank_workers_ > 1)
                workers.emplace(int(std::min<std::int64_t>(rank_workers_, hard_limit_)), "rank");
            while (next_page <= run.page_limit && !run.stop) {
                client_.check_cancel();
                const int last_page = int(std::min<std::int64_t>(run.page_limit, next_page + rank_workers_ - 1));
                for (PageResult& result : fetch_batch(workers, request, next_page, last_page)) {
                    handle_page(run, result);
                    if (run.stop)
                        break; // the ranking ends here: later answers of the batch are dropped
                }
                next_page = last_page + 1;
                if (!run.stop && next_page > run.page_limit && run.page_limit < hard_limit_) {
                    const int old_limit = run.page_limit;
                    run.page_limit = int(std::min<std::int64_t>(hard_limit_, std::int64_t(old_limit) * 2));
                    log("[후보 수집 자동 확대] " + py::thousands(old_limit) + " → " + py::thousands(run.page_limit) +
                        "페이지 · 이전 페이지를 다시 수집하지 않고 계속합니다.");
                }
            }
        }
    }

    // The pages first..last in page order: all at once on the pool, else one after the other.
    std::vector<PageResult> fetch_batch(std::optional<pool::ThreadPool>& workers, const RunRequest& request, int first,
                                        int last)
    {
        std::vector<PageResult> results;
        results.reserve(std::size_t(last - first + 1));
        if (!workers) {
            for (int page = first; page <= last; ++page)
                results.push_back(fetch_page(request, page));
            return results;
        }
        std::vector<pool::Future<PageResult>> futures;
        futures.reserve(std::size_t(last - first + 1));
        for (int page = first; page <= last; ++page)
            futures.push_back(workers->submit([this, &request, page] { return fetch_page(request, page); }));
        for (const auto& future : futures)
            future.wait();
        for (const auto& future : futures)
            results.push_back(std::move(future.get())); // a cancelled page fails the batch
        return results;
    }

    // Only the cancellation check fails out; the request's failure comes back as data.
    PageResult fetch_page(const RunRequest& request, int page) const
    {
        client_.check_cancel();
        Json params = Json::object();
        params["date"] = date_;
        params["world_type"] = request.world_type;
        params["page"] = page;
        if (!selected_world_.empty())
            params["world_name"] = selected_world_;
        if (request.class_filter)
            params["class"] = *request.class_filter;
        PageResult result;
        result.page = page;
        try {
            result.answer = client_.get_json("ranking/overall", params);
            digest_rows(result, request);
        } catch (...) {
            result.answer = nullptr;
            result.rows.clear();
            result.error = std::current_exception();
        }
        return result;
    }

    void handle_page(Run& run, PageResult& result)
    {
        if (result.error) {
            handle_failed_page(run, result);
            return;
        }
        const Json* ranking = result.answer ? find(*result.answer, "ranking") : nullptr;
        if (!ranking || !ranking->is_array())
            throw RuntimeError(std::string(MALFORMED_PAGE));
        if (ranking->empty()) {
            run.last_fetched_page = result.page;
            run.stop = true;
            return;
        }
        if (repeats_seen_rows(run, result)) {
            log("  page " + std::to_string(result.page) + ": 앞 페이지와 같은 순위만 있어 이 랭킹의 수집을 마칩니다.");
            run.stop = true;
            return;
        }
        run.last_fetched_page = result.page;

        std::optional<std::int64_t> highest, lowest;
        int kept = 0;
        for (RowDigest& row : result.rows) {
            if (!row.level)
                continue;
            const std::int64_t level = *row.level;
            highest = highest ? std::max(*highest, level) : level;
            lowest = lowest ? std::min(*lowest, level) : level;
            if (take_row(row, level))
                ++kept;
        }

        const auto shown = [](const std::optional<std::int64_t>& level) {
            return level ? std::to_string(*level) : std::string("?");
        };
        log("  page " + std::to_string(result.page) + ": Lv." + shown(highest) + "~" + shown(lowest) + " / 후보 +" +
            std::to_string(kept));
        run.last_level = lowest ? Json(*lowest) : Json();
        if (progress_cb_)
            progress_cb_("rank", result.page, run.page_limit);
        // The ranking is ordered by level: no later page can hold a candidate.
        if (lowest && *lowest < min_level_)
            run.stop = true;
    }

    // True when every map row of the page was on an earlier page of the run; records the new ones.
    static bool repeats_seen_rows(Run& run, const PageResult& result)
    {
        bool any = false, all_seen = true;
        for (const RowDigest& row : result.rows) {
            if (!row.keyed)
                continue;
            any = true;
            if (run.rows_seen.insert(row.key_hash).second)
                all_seen = false;
        }
        return any && all_seen;
    }

    void handle_failed_page(Run& run, const PageResult& result)
    {
        std::string code;
        int status = 0;
        try {
            std::rethrow_exception(result.error);
        } catch (const CancelledError&) {
            throw;
        } catch (const NexonApiError& error) {
            code = error.code;
            status = error.status;
        } catch (...) {
        }
        const bool bare_400 = status == 400 && code.empty();
        if (result.page == 1 && run.request.class_filter && (code == "OPENAPI00004" || bare_400))
            throw ClassFilterInvalid(result.error);
        if (result.page > 1 && (code == "OPENAPI00003" || code == "OPENAPI00004" || bare_400)) {
            log("  page " + std::to_string(result.page) + ": 더 이상 조회할 페이지가 없어 종료");
            run.stop = true;
            return;
        }
        std::rethrow_exception(result.error);
    }

    // The row filter and the duplicate check; true when the row became a candidate.
    bool take_row(RowDigest& row, std::int64_t level)
    {
        const std::string_view job = row.sub_class.empty() ? row.class_name : row.sub_class;
        if (selected_job_ != job_catalog::ALL) {
            if (selected_job_ != row.class_name && selected_job_ != row.sub_class)
                return false;
        } else if (group_jobs_ && !group_jobs_->contains(job)) {
            return false;
        }
        if (!selected_world_.empty() && row.world != selected_world_)
            return false;
        if (level < min_level_ || level > max_level_)
            return false;

        const RankingCandidate& candidate = row.candidate;
        const auto same = [&](std::uint32_t index) {
            const RankingCandidate& kept = candidates_[index];
            if (!kept.others && !candidate.others)
                return kept.character_name == candidate.character_name && kept.world_name == candidate.world_name;
            return kept.name_value() == candidate.name_value() && kept.world_value() == candidate.world_value();
        };
        if (!seen_.insert(row.key_hash, std::uint32_t(candidates_.size()), same))
            return false;
        candidates_.push_back(std::move(row.candidate));
        return true;
    }

    // Highest level first, then world name and character name by code point (UTF-8 byte order is code
    // point order). The few distinct worlds are ranked once, and the sort moves small keys, so most
    // comparisons are of integers in cache. The candidates are then moved into that order in place: a
    // second list of them would double the memory of a long ranking at its most.
    std::vector<RankingCandidate> ordered()
    {
        std::vector<std::uint32_t> order = sorted_order();
        constexpr std::uint32_t placed = std::numeric_limits<std::uint32_t>::max();
        // order[i] is the candidate that goes to i; each cycle of it is walked once.
        for (std::uint32_t start = 0; start < order.size(); ++start) {
            if (order[start] == placed || order[start] == start)
                continue;
            RankingCandidate first = std::move(candidates_[start]);
            std::uint32_t at = start;
            while (order[at] != start) {
                const std::uint32_t from = order[at];
                candidates_[at] = std::move(candidates_[from]);
                order[at] = placed;
                at = from;
            }
            candidates_[at] = std::move(first);
            order[at] = placed;
        }
        return std::move(candidates_);
    }

    // The candidates' indexes in the order above; the views it sorts by are gone when it returns.
    std::vector<std::uint32_t> sorted_order() const
    {
        // Views into the candidates, which do not move meanwhile.
        std::deque<std::string> sort_texts;
        std::vector<std::string_view> names, world_texts;
        names.reserve(candidates_.size());
        world_texts.reserve(candidates_.size());
        for (const RankingCandidate& candidate : candidates_) {
            names.push_back(sort_text(candidate, "character_name", candidate.character_name, sort_texts));
            world_texts.push_back(sort_text(candidate, "world_name", candidate.world_name, sort_texts));
        }
        std::unordered_map<std::string_view, std::uint32_t> world_order;
        for (const std::string_view world : world_texts)
            world_order.emplace(world, 0);
        std::vector<std::string_view> worlds;
        worlds.reserve(world_order.size());
        for (const auto& [world, rank] : world_order)
            worlds.push_back(world);
        std::sort(worlds.begin(), worlds.end());
        for (std::size_t i = 0; i < worlds.size(); ++i)
            world_order[worlds[i]] = std::uint32_t(i);

        struct Key
        {
            std::int64_t level;
            std::uint64_t name_head[2]; // the first 16 bytes of the name: most names whole
            std::uint32_t world_rank;
            std::uint32_t index;
        };
        std::vector<Key> keys;
        keys.reserve(candidates_.size());
        for (std::size_t i = 0; i < candidates_.size(); ++i)
            keys.push_back({candidates_[i].level,
                            {text_head(names[i]), text_head(names[i], 8)},
                            world_order[world_texts[i]],
                            std::uint32_t(i)});
        // The index breaks the last ties (values of equal text form) as a stable sort would.
        std::sort(keys.begin(), keys.end(), [&names](const Key& a, const Key& b) {
            if (a.level != b.level)
                return a.level > b.level;
            if (a.world_rank != b.world_rank)
                return a.world_rank < b.world_rank;
            if (a.name_head[0] != b.name_head[0])
                return a.name_head[0] < b.name_head[0];
            if (a.name_head[1] != b.name_head[1])
                return a.name_head[1] < b.name_head[1];
            if (const int order = names[a.index].compare(names[b.index]); order != 0)
                return order < 0;
            return a.index < b.index;
        });
        std::vector<std::uint32_t> order;
        order.reserve(keys.size());
        for (const Key& key : keys)
            order.push_back(key.index);
        return order;
    }

    void log(const std::string& line) const
    {
        if (log_cb_)
            log_cb_(line);
    }

    AdaptiveApiClient& client_;
    Json& cfg_;
    const LogCallback& log_cb_;
    const ProgressCallback& progress_cb_;
    RankingWalk* walk_;
    std::optional<Json> unfinished_; // the record of the run that failed

    Json date_;
    std::string selected_job_;
    std::optional<std::unordered_set<std::string, TextHash, std::equal_to<>>> group_jobs_;
    std::string selected_world_;
    std::optional<std::string> api_filter_;
    std::int64_t rank_workers_ = 1;
    int initial_limit_ = 1;
    int hard_limit_ = 1;
    std::int64_t min_level_ = 0;
    std::int64_t max_level_ = 0;
    std::string min_level_text_;
    std::vector<RankingCandidate> candidates_;
    PositionTable seen_; // the (character name, world name) pairs taken so far
};

} // namespace

const Json* RankingCandidate::other(std::string_view key) const
{
    return others ? find(*others, key) : nullptr;
}

Json RankingCandidate::name_value() const
{
    const Json* value = other("character_name");
    return value ? *value : Json(character_name);
}

Json RankingCandidate::world_value() const
{
    const Json* value = other("world_name");
    return value ? *value : Json(world_name);
}

Json RankingCandidate::to_json() const
{
    const Json* guild = other("guild_name");
    Json map = Json::object();
    auto& members = map.get_ref<Json::object_t&>();
    members.reserve(7);
    members.emplace("character_name", name_value());
    members.emplace("world_name", world_value());
    members.emplace("level", Json(level));
    members.emplace("class_name", Json(class_name));
    members.emplace("guild_name", guild ? Json(*guild) : Json(guild_name));
    members.emplace("ranking", Json(ranking));
    members.emplace("world_type", Json(world_type));
    return map;
}

RankingCandidate RankingCandidate::from_json(const Json& map)
{
    RankingCandidate candidate;
    Json others;
    const auto take = [&](std::string& text, const char* key) {
        const Json& value = json::member(map, key);
        if (value.is_string())
            text = value.get_ref<const std::string&>();
        else if (!value.is_null())
            others[key] = value;
    };
    take(candidate.character_name, "character_name");
    take(candidate.world_name, "world_name");
    take(candidate.guild_name, "guild_name");
    const Json& class_name = json::member(map, "class_name");
    candidate.class_name = class_name.is_string() ? class_name.get<std::string>() : std::string();
    candidate.level = py::to_int(json::member(map, "level")).value_or(0);
    const Json* ranking = find(map, "ranking");
    candidate.ranking = ranking ? *ranking : Json("");
    candidate.world_type = json::member(map, "world_type");
    if (!others.is_null())
        candidate.others = std::make_shared<const Json>(std::move(others));
    return candidate;
}

bool walk_unfinished(const Json& coverage)
{
    return coverage.is_array() && !coverage.empty() && coverage.back().is_object() &&
           coverage.back().contains("next_page");
}

std::string ranking_page_label(const Json& world_type, const Json& page)
{
    std::string label = "랭킹";
    const std::optional<std::int64_t> number = page.is_null() ? std::nullopt : py::to_int(page);
    if (!number)
        return label;
    label += " " + std::to_string(*number) + "p";
    if (world_type.is_number() || world_type.is_boolean())
        label += is_normal_world(world_type) ? "(일반 월드)" : "(에오스·핼리오스)";
    else if (world_type.is_string() && (world_type == "0" || world_type == "1"))
        label += world_type == "0" ? "(일반 월드)" : "(에오스·핼리오스)";
    return label;
}

std::vector<RankingCandidate> collect_candidate_rows(AdaptiveApiClient& client, Json& cfg, const LogCallback& log_cb,
                                                     const ProgressCallback& progress_cb, RankingWalk* walk)
{
    return Collection(client, cfg, log_cb, progress_cb, walk).collect();
}

Json collect_candidates(AdaptiveApiClient& client, Json& cfg, const LogCallback& log_cb,
                        const ProgressCallback& progress_cb)
{
    std::vector<RankingCandidate> rows = collect_candidate_rows(client, cfg, log_cb, progress_cb);
    Json result = Json::array();
    auto& maps = result.get_ref<Json::array_t&>();
    maps.reserve(rows.size());
    for (RankingCandidate& row : rows) {
        maps.push_back(row.to_json());
        row = RankingCandidate(); // its long texts go as their maps come
    }
    return result;
}

} // namespace kelvarn::core::equipment_engine
