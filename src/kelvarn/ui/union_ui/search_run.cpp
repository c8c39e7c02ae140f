// The run of one union search: the ranking walk for the main condition, then the candidate checks
// on a bounded pool, ending in one summary or one failure text.

#include <algorithm>
#include <exception>
#include <memory>
#include <set>
#include <unordered_set>
#include <vector>

#include "kelvarn/base/clock.h"
#include "kelvarn/base/errors.h"
#include "kelvarn/base/py.h"
#include "kelvarn/core/equipment_engine/api_client.h"
#include "kelvarn/core/equipment_engine/ranking.h"
#include "kelvarn/core/player_error.h"
#include "kelvarn/dev_config.h"
#include "kelvarn/ui/union_ui/search_steps.h"

namespace kelvarn::ui::union_ui {

namespace ue = core::union_engine;

namespace {

// Finds the candidates for the main request in the ranking pages, then checks each one on a
// bounded pool. run_union_search guards a Run, whose body() walks one or both rankings, hands the
// list to verify() and ends in finish(). Pool threads only fetch pages or run inspect; the
// counters and the candidate list are changed by the run's thread alone. The list must be complete
// before verify() starts, because queued checks hold references into it. The stop event is shared
// with the client and the checks, and a run that was stopped ends with a summary, not a failure.
constexpr double POOL_POLL_SECONDS = 0.2;
// Seconds after which an ended check reports progress even when its count alone would not trigger
// a report.
constexpr double PROGRESS_INTERVAL = 0.15;

// Null becomes the empty string, so callers can test empty() for a value that was not given; other
// values that are not strings go through py::str.
std::string text_of(const Json& value)
{
    if (value.is_null())
        return {};
    return value.is_string() ? value.get<std::string>() : py::str(value);
}

std::string error_text(const std::exception& error)
{
    const std::string text = core::player_error::player_error_text(error);
    return text.empty() ? std::string(UNKNOWN_SEARCH_ERROR) : text;
}

// For settings and requests, where an unreadable number must end the search: the InputError names
// the field through `what`. Ranking rows use row_level instead, which falls back to 0 so that one
// bad row does not end the walk.
std::int64_t whole_number(const Json& value, std::string_view what)
{
    if (const std::optional<std::int64_t> number = py::to_int(value))
        return *number;
    throw InputError(std::string(what) + " 값을 정수로 읽을 수 없습니다: " + py::str(value));
}

// A ranking row's level: 0 when missing, empty or unreadable (such a row cannot match).
std::int64_t row_level(const Json& row)
{
    const Json& value = json::member(row, "character_level");
    if (!py::truthy(value))
        return 0;
    return py::to_int(value).value_or(0);
}

Json candidate_from(const Json& row)
{
    const Json& sub_class = json::member(row, "sub_class_name");
    // The sub class wins when the row has one; an empty or null one falls back to the class name.
    const Json& job = py::truthy(sub_class) ? sub_class : json::member(row, "class_name");
    Json candidate = Json::object();
    candidate["name"] = json::member(row, "character_name");
    candidate["level"] = row_level(row);
    candidate["class"] = ue::canonical_job(job);
    candidate["world"] = text_of(json::member(row, "world_name"));
    candidate["ranking"] = json::member(row, "ranking");
    return candidate;
}

// The state of one run; everything here is touched by the run's thread only.
struct Run
{
    Run(const Json& cfg_in, const Json& reqs_in, const EventPtr& stop_in, const SearchSink& sink_in)
        : cfg(cfg_in), reqs(reqs_in), stop_event(stop_in), sink(sink_in)
    {
    }

    // These four are references, not copies, so the caller's objects must outlive the run.
    const Json& cfg;
    const Json& reqs;
    const EventPtr& stop_event;
    const SearchSink& sink;

    Json candidates = Json::array();
    // Names taken as candidates, kept across both rankings; the walk's own rows_seen starts afresh
    // for each ranking.
    std::set<std::string> seen;
    // Every counted check raises done and exactly one of perfect, partial and errors, so those
    // three add up to done.
    std::int64_t perfect = 0, partial = 0, errors = 0, done = 0;
    bool scope_limited = false;
    // A ranking page came back readable: a later page that stays unreadable ends the collection with
    // the candidates taken so far instead of failing the search.
    bool page_read = false;
    std::optional<std::int64_t> unread_page; // the page the collection stopped at
    std::int64_t unread_world_type = 0;      // and its ranking
    // Empty until body() creates it, which is why calls() answers 0 for a run that failed earlier.
    std::unique_ptr<ue::NexonAPI> api;
    std::size_t main_req_idx = 0;
    std::optional<std::string> date;

    bool stopped() const { return stop_event->is_set(); }
    std::int64_t calls() const { return api ? api->calls() : 0; }

    // Unresolved covers failed checks and those that never ran: with 10 candidates, 3 perfect, 4
    // partial, 1 failed and 2 not reached, it is 10 - 3 - 4 = 3. Any unresolved candidate marks
    // the summary incomplete.
    void finish() const
    {
        const auto total = static_cast<std::int64_t>(candidates.size());
        const std::int64_t unresolved = std::max<std::int64_t>(0, total - perfect - partial);
        // Read once, because another thread may set the event meanwhile and "stopped" and
        // "incomplete" must agree within one summary.
        const bool is_stopped = stopped();
        Json summary = Json::object();
        summary["candidate_total"] = total;
        summary["perfect"] = perfect;
        summary["partial"] = partial;
        summary["api_calls"] = calls();
        summary["stopped"] = is_stopped;
        summary["errors"] = errors;
        summary["unresolved"] = unresolved;
        summary["incomplete"] = unresolved > 0 || scope_limited || is_stopped || unread_page.has_value();
        summary["scope_limited"] = scope_limited;
        if (unread_page) {
            summary["unread_page"] = *unread_page;
            summary["unread_world_type"] = unread_world_type;
        }
        sink.completed(summary);
    }

    // One page's rows, or the failure of its request, fetched on the walk's pool.
    struct PageAnswer
    {
        Json rows;
        // The failure travels as data so that the walk can judge it in page order, after the pages
        // before it were read.
        std::exception_ptr error;
    };

    // The pages first..last side by side on `pages` (one after the other without it), in page order.
    std::vector<PageAnswer> fetch_pages(std::optional<pool::ThreadPool>& pages, std::int64_t first, std::int64_t last,
                                        const std::optional<std::string>& class_filter, const std::string& world,
                                        std::int64_t world_type)
    {
        // Captures the filter and the world by reference, which holds only because fetch_pages
        // does not return before every submitted page has ended.
        const auto fetch = [this, &class_filter, &world, world_type](std::int64_t page) {
            PageAnswer answer;
            try {
                answer.rows = api->ranking_page(page, class_filter.value_or(""), world, world_type, date);
            } catch (...) {
                answer.error = std::current_exception();
            }
            return answer;
        };
        std::vector<PageAnswer> answers;
        if (!pages) {
            for (std::int64_t page = first; page <= last; ++page)
                answers.push_back(fetch(page));
            return answers;
        }
        std::vector<pool::Future<PageAnswer>> futures;
        for (std::int64_t page = first; page <= last; ++page)
            futures.push_back(pages->submit([&fetch, page] { return fetch(page); }));
        // Every task refers to the local `fetch`, so all of them must have ended before a get()
        // could throw and leave this frame.
        for (const auto& future : futures)
            future.wait();
        for (const auto& future : futures)
            answers.push_back(std::move(future.get()));
        return answers;
    }

    // Walks one ranking in batches and reads the answers strictly in page order. `page` is the
    // page being read and moves on only after read_page accepts it, so on an error or an early end
    // it still names the page where that happened.
    void walk_world_type(std::int64_t world_type, const Json& main_req, const std::string& main_job,
                         const std::optional<std::string>& api_class_filter, std::int64_t max_pages)
    {
        const std::int64_t main_level = whole_number(json::member(main_req, "level"), "조건 레벨");
        const std::string main_world = text_of(json::member(main_req, "world"));
        std::int64_t page = 1;
        bool found_target = false;
        std::optional<std::string> class_filter = api_class_filter;
        bool retried = false;
        // Every row's (name, world) so far: a page of nothing but these is the server repeating itself.
        std::unordered_set<std::size_t> rows_seen;
        sink.log("랭킹 후보 수집 · world_type=" + std::to_string(world_type) +
                 " · 필터=" + class_filter.value_or("전체"));

        // Pages side by side as the profile allows, page 1 among them: they are read in page order, and
        // the first page that ends the walk (or rejects the class filter) drops the answers after it.
        // A walk that ends early spends at most the batch's other requests.
        const std::int64_t side_by_side = std::clamp<std::int64_t>(
            py::to_int(json::member(dev_config::runtime_profile(), "rank_workers")).value_or(1), 1, max_pages);
        std::optional<pool::ThreadPool> pages;
        if (side_by_side > 1)
            pages.emplace(static_cast<int>(side_by_side), "union_rank");

        bool ended = false;
        while (page <= max_pages && !stopped() && !ended) {
            // With a limit of 10 and 4 side by side the batches are 1-4, 5-8 and 9-10.
            const std::int64_t last = std::min(max_pages, page + side_by_side - 1);
            std::vector<PageAnswer> answers = fetch_pages(pages, page, last, class_filter, main_world, world_type);
            bool restart = false;
            for (PageAnswer& answer : answers) {
                if (answer.error) {
                    try {
                        std::rethrow_exception(answer.error);
                    } catch (const ue::ApiError& error) {
                        const std::string_view emsg = error.what();
                        // Only a rejection on page 1 while a class filter is set leads here. The
                        // walk then starts over without the filter; the candidates stay right
                        // because read_page compares the job of every row itself, at the price of
                        // more pages.
                        if (page == 1 && class_filter && emsg.find("OPENAPI00004") != std::string_view::npos &&
                            !retried) {
                            sink.log("직업 필터를 전체 랭킹 재필터 방식으로 전환합니다.");
                            class_filter.reset();
                            retried = true;
                            restart = true;
                            break;
                        }
                        // Past page 1 these two codes count as the end of the ranking. unread_page
                        // stays empty, so they do not mark the summary incomplete and body() goes
                        // on to the next ranking.
                        if (page > 1 && (emsg.find("OPENAPI00003") != std::string_view::npos ||
                                         emsg.find("OPENAPI00004") != std::string_view::npos)) {
                            ended = true;
                            break;
                        }
                        // A refused key refuses every check too: that stays the search's failure.
                        if (!page_read || emsg.find("OPENAPI00005") != std::string_view::npos)
                            throw;
                        stop_collection(world_type, page, emsg);
                        ended = true;
                        break;
                    } catch (const DataError& error) {
                        // An answer that stays unreadable after the client's own tries.
                        if (!page_read)
                            throw;
                        stop_collection(world_type, page, error.what());
                        ended = true;
                        break;
                    }
                }
                if (!read_page(answer.rows, page, main_level, main_job, main_world, found_target, rows_seen)) {
                    ended = true;
                    break;
                }
                ++page;
            }
            if (restart)
                page = 1;
        }
        // page gets past the limit only when every allowed page was read and none ended the walk:
        // with a limit of 5 it is then 6. A walk that ends on page 5 leaves it at 5 and is not
        // reported as limited.
        if (page > max_pages && !stopped() && !unread_page) {
            scope_limited = true;
            sink.log("수집 범위 제한 · " + std::to_string(max_pages) +
                     "페이지 한도에 도달하여 전체 후보 확인을 마치지 못했습니다.");
        }
    }

    // The page could not be read: the candidates so far are kept and checked, and the summary says
    // where the collection stopped.
    void stop_collection(std::int64_t world_type, std::int64_t page, std::string_view error)
    {
        // Setting this also keeps body() from starting the next ranking and marks the summary
        // incomplete.
        unread_page = page;
        unread_world_type = world_type;
        // Only the first line of the error goes into the log; without a line break find_first_of
        // gives npos and substr keeps the whole text.
        std::string_view cause = error.substr(0, error.find_first_of("\r\n"));
        sink.log(core::equipment_engine::ranking_page_label(world_type, page) +
                 "를 읽지 못해 후보 수집을 멈춥니다 · 앞서 모은 후보 " + std::to_string(candidates.size()) +
                 "명은 그대로 확인합니다. (" +
                 (cause.empty() ? std::string(UNKNOWN_SEARCH_ERROR) : std::string(cause)) + ")");
    }

    // Takes one page's candidates; false when the walk ends at this page.
    bool read_page(const Json& rows, std::int64_t page, std::int64_t main_level, const std::string& main_job,
                   const std::string& main_world, bool& found_target, std::unordered_set<std::size_t>& rows_seen)
    {
        // Set before the empty check: an empty page is a readable answer too, so a later
        // unreadable page no longer fails the search.
        page_read = true;
        if (rows.empty())
            return false;
        bool any_new = false;
        for (const Json& row : rows) {
            // The separator keeps the pairs ("ab", "c") and ("a", "bc") from giving the same key.
            const std::string key =
                text_of(json::member(row, "character_name")) + '\x1f' + text_of(json::member(row, "world_name"));
            // The insert stands left of the || on purpose: the other way round, short-circuiting
            // would skip it after the first new row, and the set would miss the rest of the page.
            any_new = rows_seen.insert(std::hash<std::string>{}(key)).second || any_new;
        }
        if (!any_new) {
            sink.log("랭킹 " + std::to_string(page) + "p · 앞 페이지와 같은 순위만 있어 이 랭킹의 수집을 마칩니다.");
            return false;
        }
        // The highest and lowest level of the page decide below whether the walk goes on. rows is
        // not empty here, so front() is valid; a row without a readable level counts as 0 and
        // pulls the minimum down.
        std::int64_t mx = row_level(rows.front());
        std::int64_t mn = mx;
        for (const Json& row : rows) {
            mx = std::max(mx, row_level(row));
            mn = std::min(mn, row_level(row));
        }

        bool any_match = false;
        for (const Json& row : rows) {
            if (row_level(row) != main_level)
                continue;
            // Either the class or the sub class may match, both in the canonical form that
            // main_job already has.
            if (main_job != ue::canonical_job(json::member(row, "class_name")) &&
                main_job != ue::canonical_job(json::member(row, "sub_class_name")))
                continue;
            if (!main_world.empty() && text_of(json::member(row, "world_name")) != main_world)
                continue;
            // Set before the duplicate check, because a row whose name was already taken still
            // shows that the walk is among the matching rows.
            any_match = true;
            const Json& name = json::member(row, "character_name");
            // Rows without a name are dropped, and a name is taken once per run, from wherever it
            // appears first.
            if (!py::truthy(name) || !seen.insert(text_of(name)).second)
                continue;
            candidates.push_back(candidate_from(row));
        }
        if (any_match)
            found_target = true;

        if (page == 1 || page % 10 == 0 || any_match)
            sink.status("랭킹 " + std::to_string(page) + "p · 후보 " + std::to_string(candidates.size()) + "명 · API " +
                        std::to_string(calls()) + "회");
        // Takes levels to fall from page to page. For level 250, a page of 249 to 240 ends the
        // walk since its maximum is below 250. A page of 252 to 248 without a match ends it only
        // if an earlier page had one; before the first match the walk goes on.
        return !(mx < main_level || (found_target && mn < main_level && !any_match));
    }

    // One ended check: counted, and its result forwarded.
    void take_outcome(const InspectTask& task, bool perfect_only, double& last_progress_emit)
    {
        // Stays empty when the check throws and when inspect gives no value; both count as errors
        // below, and the candidate remains unresolved in the summary.
        std::optional<Json> outcome;
        try {
            // get() rethrows what the check threw. The two special types are caught ahead of the
            // general handlers, which would otherwise log them and count them as failed
            // candidates.
            outcome = task.get();
        } catch (const CancelledError&) {
            // A cancelled check raises neither done nor errors, so it shows up only as unresolved.
            return;
        } catch (const core::equipment_engine::SearchEndingError&) {
            throw; // no other check gets through either: the search ends as a failure
        } catch (const std::exception& error) {
            sink.log("후보 검증 오류 · " + error_text(error));
        } catch (...) {
            sink.log("후보 검증 오류 · " + std::string(UNKNOWN_SEARCH_ERROR));
        }
        const auto total = static_cast<std::int64_t>(candidates.size());
        ++done;
        if (outcome) {
            const bool is_perfect = json::member(*outcome, "score") == json::member(*outcome, "total");
            ++(is_perfect ? perfect : partial);
            // With perfect_only a partial result is still counted in the summary, just not
            // forwarded.
            if (!perfect_only || is_perfect)
                sink.result_found(*outcome);
        } else {
            ++errors;
        }
        const double now = clock::monotonic();
        // With 10 candidates the count alone reports at 3, 6, 9 and 10; the time condition adds
        // the others when checks end slowly.
        if (done == total || done % 3 == 0 || now - last_progress_emit >= PROGRESS_INTERVAL) {
            last_progress_emit = now;
            sink.progress(done, total, calls());
        }
        if (done % 5 == 0 || done == total)
            sink.status("후보 검증 " + std::to_string(done) + "/" + std::to_string(total) + " · API " +
                        std::to_string(calls()) + "회");
    }

    // Runs the checks in rounds: wait until some have ended, take those out of the window, count
    // them, then refill. The loop ends when the window stays empty after a refill or when the stop
    // event is set.
    void verify()
    {
        const std::int64_t requested_workers =
            std::max<std::int64_t>(1, whole_number(json::member(cfg, "workers"), "동시 조회"));
        const Json profile = dev_config::runtime_profile();
        // A request for 10 workers becomes 4 in the "normal" mode and stays 10 in the others,
        // where the cap is 20.
        const std::int64_t worker_cap = text_of(json::member(profile, "mode")) == "normal" ? 4 : 20;
        const std::int64_t actual_workers = std::min(worker_cap, requested_workers);
        if (requested_workers > actual_workers)
            sink.log("선택한 검색 모드에 따라 후보 동시 검증을 " + std::to_string(actual_workers) +
                     "개로 제한합니다. (설정값 " + std::to_string(requested_workers) + ")");
        else
            sink.log("후보 동시 검증 " + std::to_string(actual_workers) + "개로 시작합니다.");

        double last_progress_emit = 0.0;
        const bool perfect_only = py::truthy(json::member(cfg, "perfect_only"));
        InspectContext ctx;
        ctx.stop_event = stop_event;
        ctx.log = sink.log;
        // Borrowed from the run, which keeps the client alive until the pool below is joined.
        ctx.api = api.get();
        ctx.date = date;
        ctx.reqs = &reqs;
        ctx.main_req_idx = main_req_idx;

        // The pool is joined on every way out of this block, before the run reports its end.
        pool::ThreadPool ex(static_cast<int>(actual_workers), "union_check");
        // Twice as many checks as workers are kept under way, for 4 workers 8, so that a free
        // worker finds the next one already queued. The lambda copies ctx, so ctx must be filled
        // in completely before this line.
        InflightWindow window(candidates, ex, static_cast<std::size_t>(actual_workers) * 2, stop_event,
                              [ctx](const Json& candidate) { return inspect(ctx, candidate); });
        // Slow answers need more checks under way to keep the pace; the log keeps the count asked for.
        const auto widen = [&] {
            // Only ever raises the limits: with 4 workers and 6 wanted the window grows to 12, and
            // a smaller answer later leaves it there.
            const int wanted = api->wanted_concurrency(static_cast<int>(actual_workers));
            if (wanted > actual_workers) {
                ex.raise_max_workers(wanted);
                window.max_inflight = std::max(window.max_inflight, static_cast<std::size_t>(wanted) * 2);
            }
        };
        // Called before the first fill and before each refill, so that a raised limit takes effect
        // at once.
        widen();
        window.fill_inflight();
        while (!window.inflight.empty()) {
            if (stopped())
                break;
            std::vector<std::shared_ptr<pool::TaskState>> states;
            states.reserve(window.inflight.size());
            // Same order as window.inflight, because the wait answers with indexes that are
            // applied to that list.
            for (const InspectTask& task : window.inflight)
                states.push_back(task.state());
            // The time limit lets the loop look at the stop event even while no check ends; an
            // empty answer just starts the next round.
            const std::vector<std::size_t> ended = pool::wait_first_completed(states, POOL_POLL_SECONDS);
            if (ended.empty())
                continue;
            std::vector<InspectTask> finished;
            std::vector<InspectTask> pending;
            std::vector<char> is_ended(window.inflight.size(), 0);
            for (const std::size_t index : ended)
                is_ended[index] = 1;
            for (std::size_t i = 0; i < window.inflight.size(); ++i)
                (is_ended[i] ? finished : pending).push_back(window.inflight[i]);
            // The ended tasks leave the window before their results are taken, so no result is
            // counted twice and the refill sees the free places.
            window.inflight = std::move(pending);
            for (const InspectTask& task : finished) {
                // Results that ended but were not taken before a stop remain unresolved in the
                // summary.
                if (stopped())
                    break;
                take_outcome(task, perfect_only, last_progress_emit);
            }
            widen();
            window.fill_inflight();
        }
        ex.shutdown(true);
    }

    void body()
    {
        // Comes first so that an empty list or an unreadable level or row fails the search before
        // any request is sent.
        main_req_idx = main_request_index(reqs);
        const Json& main_req = reqs[main_req_idx];
        const std::string main_class = text_of(json::member(main_req, "class"));
        const std::string main_level = text_of(json::member(main_req, "level"));

        const Json& key = json::member(cfg, "api_key");
        // One client serves both the walk and the checks, so calls() adds up the requests of the
        // two.
        api = std::make_unique<ue::NexonAPI>(text_of(key), sink.log, 6, stop_event, std::filesystem::path(), sink.api);
        const Json& day = json::member(cfg, "date");
        if (!day.is_null())
            date = text_of(day);

        sink.status("본캐 후보 수집 · Lv." + main_level + " " + main_class);

        std::vector<std::int64_t> world_types;
        const std::string main_world = text_of(json::member(main_req, "world"));
        if (!main_world.empty()) {
            // A named world settles which ranking to read: these two worlds are in ranking 1,
            // every other name goes to 0.
            world_types = {main_world == "에오스" || main_world == "핼리오스" ? 1 : 0};
        } else {
            // Without a world the setting decides; a value other than the two known ones, or none,
            // reads both rankings, 0 first.
            const std::string choice = text_of(json::member(cfg, "world_type"));
            if (choice == "일반")
                world_types = {0};
            else if (choice == "에오스·핼리오스")
                world_types = {1};
            else
                world_types = {0, 1};
        }
        const std::int64_t max_pages =
            std::max<std::int64_t>(1, whole_number(json::member(cfg, "max_pages"), "최대 랭킹 페이지"));
        const std::string main_job = ue::canonical_job(main_class);
        std::optional<std::string> api_class_filter;
        // A job that is not in the table is walked without a filter, and read_page alone picks its
        // rows.
        if (const auto found = ue::JOB_API_FILTER.find(main_job); found != ue::JOB_API_FILTER.end())
            api_class_filter = found->second;

        for (const std::int64_t world_type : world_types) {
            if (stopped() || unread_page)
                break;
            walk_world_type(world_type, main_req, main_job, api_class_filter, max_pages);
        }

        // From here on the list must not change, because the checks refer to its elements.
        const auto total = static_cast<std::int64_t>(candidates.size());
        sink.candidate_total(total);
        sink.log("본캐 후보 수집 완료 · " + std::to_string(total) + "명");
        // Nothing to check is a completed search with a total of 0, not a failure.
        if (candidates.empty()) {
            finish();
            return;
        }

        done = 0;
        verify();
        if (errors > 0)
            sink.log("조회 실패로 확인하지 못한 후보 " + std::to_string(errors) +
                     "명 · 같은 조건으로 다시 검색해 주세요.");
        finish();
    }
};

} // namespace

std::size_t main_request_index(const Json& reqs)
{
    if (!reqs.is_array() || reqs.empty())
        throw InputError("검색 조건이 없습니다.");
    std::size_t best = 0;
    std::pair<std::int64_t, std::int64_t> best_key{0, 0};
    for (std::size_t i = 0; i < reqs.size(); ++i) {
        const std::pair<std::int64_t, std::int64_t> key{whole_number(json::member(reqs[i], "level"), "조건 레벨"),
                                                        -whole_number(json::member(reqs[i], "row"), "조건 번호")};
        // The first request is taken outright because its key may be below the initial {0, 0}:
        // level 0 in row 1 gives (0, -1). At equal levels the lower row wins, since (250, -1) is
        // greater than (250, -2).
        if (i == 0 || key > best_key) {
            best = i;
            best_key = key;
        }
    }
    return best;
}

// Keeps references to the list and the pool, so both must outlive the window. Nothing is submitted
// until fill_inflight is called.
InflightWindow::InflightWindow(const Json& candidates, pool::ThreadPool& ex, std::size_t max_inflight_in,
                               EventPtr stop_event, InspectFn inspect)
    : max_inflight(max_inflight_in), candidates_(candidates), ex_(ex), stop_event_(std::move(stop_event)),
      inspect_(std::move(inspect))
{
}

void InflightWindow::fill_inflight()
{
    while (inflight.size() < max_inflight && !stop_event_->is_set()) {
        if (next_ >= candidates_.size())
            return;
        const Json& candidate = candidates_[next_++];
        // The function is copied into the task, so a task may outlive the window. The candidate is
        // only referenced, so the list must neither grow nor go away until the pool is joined.
        inflight.push_back(ex_.submit([fn = inspect_, &candidate] { return fn(candidate); }));
    }
}

void run_union_search(const Json& cfg, const Json& reqs, const EventPtr& stop_event, const SearchSink& sink) noexcept
{
    bool ended = false;
    try {
        SearchSink guarded = sink;
        guarded.completed = [&ended, &sink](const Json& summary) {
            // Set before forwarding: if the receiver throws, the run already counts as reported
            // and no second report follows.
            ended = true;
            sink.completed(summary);
        };
        guarded.failed = [&ended, &sink](const std::string& text) {
            ended = true;
            sink.failed(text);
        };
        Run run(cfg, reqs, stop_event, guarded);
        // Kept until after the handlers, so that the choice between failure and summary is made in
        // one place.
        std::optional<std::string> failure;
        try {
            run.body();
        } catch (const CancelledError&) {
            // Makes a cancelled run count as stopped, so finish() marks its summary as stopped and
            // incomplete.
            stop_event->set();
        } catch (const std::exception& error) {
            failure = error_text(error);
        } catch (...) {
            failure = std::string(UNKNOWN_SEARCH_ERROR);
        }
        if (!ended) {
            // After a stop a failure is dropped and the summary of what was found goes out
            // instead.
            if (failure && !stop_event->is_set())
                guarded.failed(*failure);
            else
                run.finish();
        }
    } catch (...) {
        // A receiver that throws is the window's business; the run still ends here. When nothing
        // was reported yet, one failure line still goes out.
        if (!ended) {
            try {
                sink.failed(std::string(UNKNOWN_SEARCH_ERROR));
            } catch (...) {
            }
        }
    }
}

} // namespace kelvarn::ui::union_ui
