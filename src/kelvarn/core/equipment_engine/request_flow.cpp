// get_json: the request address, the cache look-ups, the process-wide table of requests in flight,
// the attempt loop and the reaction to each kind of failed answer.

#include "kelvarn/core/equipment_engine/api_client.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <string_view>

#include "kelvarn/base/clock.h"
#include "kelvarn/base/json_compact_form.h"
#include "kelvarn/base/json_release.h"
#include "kelvarn/base/py.h"
#include "kelvarn/core/equipment_engine/api_client_internal.h"
#include "kelvarn/core/equipment_engine/key_refusal.h"
#include "kelvarn/core/equipment_engine/process_cache.h"
#include "kelvarn/core/equipment_engine/ranking.h"
#include "kelvarn/service_settings.h"

namespace kelvarn::core::equipment_engine {

std::mutex _INFLIGHT_LOCK;
std::map<InflightKey, std::shared_ptr<_InflightRequest>> _INFLIGHT_REQUESTS;

Json missing_marker()
{
    return Json{{"__kelvarn_missing__", true}};
}

bool is_missing_marker(const Json& value)
{
    if (!value.is_object())
        return false;
    const auto found = value.find("__kelvarn_missing__");
    return found != value.end() && found->is_boolean() && found->get<bool>();
}

namespace {

constexpr std::string_view RANKING_UNREADABLE = "서버의 랭킹 응답을 읽을 수 없습니다.";
constexpr std::string_view ANSWER_UNREADABLE = "서버 응답을 읽을 수 없습니다.";

// A ranking page is read whole before any of it is used, and one that cannot be read would end the
// whole walk; no other answer is valid unread either (an empty body least of all): each is asked
// again, as a failed request is.
bool is_ranking(std::string_view path)
{
    return path.starts_with("ranking/");
}

// The request a failure belongs to, for telling one request's fault from the server's: the same page
// of another day is the same request asked again (a walk falls back to the day before), so a page
// and its fallback never make a run look spread over the server.
std::string request_of(std::string_view url)
{
    const std::size_t query = url.find('?');
    if (query == std::string_view::npos)
        return std::string(url);
    std::string kept(url.substr(0, query + 1));
    std::string_view rest = url.substr(query + 1);
    while (!rest.empty()) {
        const std::size_t end = std::min(rest.find('&'), rest.size());
        const std::string_view pair = rest.substr(0, end);
        if (!pair.starts_with("date=")) {
            kept += pair;
            kept += '&';
        }
        rest.remove_prefix(std::min(end + 1, rest.size()));
    }
    kept.pop_back(); // the last '&', or the '?' of a query of the date alone
    return kept;
}

const std::set<std::string, std::less<>>& temporary_codes()
{
    static const std::set<std::string, std::less<>> codes = {"OPENAPI00001", "OPENAPI00009", "OPENAPI00010",
                                                             "OPENAPI00011"};
    return codes;
}

// A JSON null answer is "no value" for every caller.
JsonPtr value_or_none(const JsonPtr& value)
{
    return value && !value->is_null() ? value : nullptr;
}

bool empty_member(const Json* value)
{
    return !value || !py::truthy(*value);
}

struct ErrorBody
{
    std::string text;
    std::string code;
    std::string api_message;
};

// The server's error code and message from an Open API error body; empty when it has none.
ErrorBody read_error_body(const std::string& bytes)
{
    ErrorBody body;
    body.text = detail::utf8_replace(bytes);
    if (body.text.empty())
        return body;
    try {
        const Json payload = json::loads_strict(body.text);
        if (!payload.is_object())
            return body;
        const Json* error = json::find_member(payload, "error");
        if (empty_member(error) || !error->is_object())
            return body;
        const Json* name = json::find_member(*error, "name");
        const std::string code = empty_member(name) ? std::string() : py::str(*name);
        body.code = detail::is_api_code(code) ? code : std::string();
        const Json* message = json::find_member(*error, "message");
        body.api_message = empty_member(message) ? std::string() : py::str(*message);
    } catch (const std::exception&) {
        // not JSON: no code, no message
    }
    return body;
}

} // namespace

std::string AdaptiveApiClient::build_url(const std::string& path, const Json& params) const
{
    std::string base = service_settings::current().openapi_base_url;
    while (!base.empty() && base.back() == '/')
        base.pop_back();
    std::string url;
    url.reserve(base.size() + path.size() + 64);
    url += base;
    url += '/';
    url += path;
    if (params.is_object() && !params.empty()) {
        char separator = '?';
        for (const auto& [name, value] : params.items()) {
            url += separator;
            detail::append_quote_plus(url, name);
            url += '=';
            if (value.is_string())
                detail::append_quote_plus(url, value.get_ref<const std::string&>());
            else
                detail::append_quote_plus(url, py::str(value));
            separator = '&';
        }
    }
    return url;
}

JsonPtr AdaptiveApiClient::get_json(const std::string& path, const Json& params, int retries, bool allow_missing,
                                    bool force_refresh)
{
    for (;;) {
        const ProcessCacheKey process_key{_api_key_scope, build_url(path, params)};
        const std::string& url = process_key.second;
        const bool persistent = _cacheable(path, params);
        if (!force_refresh) {
            if (JsonPtr cached = read_cache(persistent, process_key, files_in_memory(path));
                cached && !cached->is_null())
                return is_missing_marker(*cached) ? nullptr : cached;
            if (!persistent) {
                JsonPtr held = _process_cache_get(process_key);
                if (held != _PROCESS_CACHE_MISS)
                    return value_or_none(held);
            }
        }

        std::string unread_tag;
        if (const std::vector<std::string>* unread = unread_members_of(path))
            for (const std::string& name : *unread)
                (unread_tag += name) += '\n';
        InflightKey key{_api_key_scope, url, allow_missing, force_refresh, std::move(unread_tag)};
        std::shared_ptr<_InflightRequest> flight;
        bool leader = false;
        {
            std::lock_guard lock(_INFLIGHT_LOCK);
            auto found = _INFLIGHT_REQUESTS.find(key);
            if (found != _INFLIGHT_REQUESTS.end()) {
                flight = found->second;
            } else {
                flight = std::make_shared<_InflightRequest>();
                _INFLIGHT_REQUESTS.emplace(key, flight);
                leader = true;
            }
        }

        if (!leader) {
            {
                std::lock_guard lock(_state_lock);
                ++coalesced_hits;
            }
            while (!flight->event.wait(0.05))
                check_cancel();
            if (flight->error) {
                // The leader's own stop ends only the followers that were stopped too.
                if (flight->error_is_cancel && !cancel_event->is_set())
                    continue;
                std::rethrow_exception(flight->error);
            }
            return flight->result == _PROCESS_CACHE_MISS ? nullptr : value_or_none(flight->result);
        }

        // The event is set before the entry leaves the table; a late joiner still gets the outcome.
        const auto complete = [&] {
            flight->event.set();
            std::lock_guard lock(_INFLIGHT_LOCK);
            auto found = _INFLIGHT_REQUESTS.find(key);
            if (found != _INFLIGHT_REQUESTS.end() && found->second == flight)
                _INFLIGHT_REQUESTS.erase(found);
        };
        try {
            JsonPtr result = lead(path, params, url, persistent, retries, allow_missing);
            flight->result = result;
            complete();
            return result;
        } catch (const CancelledError&) {
            flight->error = std::current_exception();
            flight->error_is_cancel = true;
            complete();
            throw;
        } catch (...) {
            flight->error = std::current_exception();
            complete();
            throw;
        }
    }
}

JsonPtr AdaptiveApiClient::lead(const std::string& path, const Json& params, const std::string& url, bool persistent,
                                int retries, bool allow_missing)
{
    int other_error_attempt = 0;
    double transient_delay = 1.0;
    // A ranking page's retry lines say which page of which ranking is asked again.
    const std::string where =
        is_ranking(path) ? ranking_page_label(json::member(params, "world_type"), json::member(params, "page")) : "";
    const auto retry_wait = [&] {
        _sleep_cancelable(transient_delay + detail::uniform(0.0, transient_delay * 0.2));
        transient_delay = std::min(transient_delay * 2.0, 30.0);
    };
    // While it is asked again the owner's status says so: a retried answer can take minutes.
    bool retrying = false;
    const auto retry = [&](int budget) {
        note_retry(retrying, where, other_error_attempt + 1, budget);
        retry_wait();
    };
    struct RetryEnd
    {
        AdaptiveApiClient& client;
        const bool& retrying;
        ~RetryEnd()
        {
            if (!retrying)
                return;
            try {
                client.end_retry();
            } catch (...) {
                // the owner's callback failed: its status is its own
            }
        }
    } retry_end{*this, retrying};

    for (;;) {
        check_cancel();
        _pace();
        // Another client's request may have met the refusal while this one waited for its turn.
        if (key_refused(_api_key_scope))
            throw ApiKeyInvalidError();
        const double sent_at = clock::monotonic();
        std::optional<HttpStatusError> failed;
        bool network_failed = false;
        bool unreachable = false;
        bool broken_answer = false;
        std::optional<std::string> unreadable; // the reader's text
        try {
            {
                std::lock_guard lock(_state_lock);
                ++network_calls;
            }
            std::string body;
            try {
                body = _transport_get(url, 30);
            } catch (const HttpStatusError&) {
                _record_answer_time(clock::monotonic() - sent_at); // an answer all the same
                throw;
            }
            _record_answer_time(clock::monotonic() - sent_at);
            JsonPtr data;
            bool compact_body = false;
            try {
                const std::vector<std::string>* unread = unread_members_of(path);
                data = json::shared_answer(unread ? json::loads_strict_skipping(body, *unread, compact_body)
                                                  : json::loads_strict(body, compact_body));
                // The disk caches keep the whole answer: a body that is not its own compact text is
                // stored as the whole value's text.
                if (unread && persistent && !compact_body)
                    data = json::shared_answer(json::loads_strict(body, compact_body));
            } catch (const DataError& error) {
                unreadable = error.what();
            }
            if (!unreadable) {
                _on_success(sent_at);
                // A body that is its own compact text is stored as it came: no second text is made.
                if (persistent) {
                    const std::size_t size = body.size();
                    _write_cache(path, params, url, data, size, compact_body ? std::move(body) : std::string());
                } else if (files_in_memory(path) &&
                           response_can_cache(path, *data, compact_body ? std::string_view(body) : std::string_view())) {
                    _process_cache_put({_api_key_scope, url}, data, _session_cache_ttl(path, params));
                }
                return value_or_none(data);
            }
        } catch (HttpStatusError& error) {
            failed.emplace(std::move(error));
        } catch (const NetworkError& error) {
            network_failed = true; // its own text is dropped
            unreachable = error.unreachable;
            broken_answer = error.broken_answer;
        }

        // Many unreadable answers in a row, from more than one address, are a broken server as a
        // whole (a proxy's error page for everything): like server errors they pause the search, and
        // like an unreachable server they end it once they outlast the longest wait.
        if ((unreadable || broken_answer) && react_to_unreadable(url, sent_at) && retries > 2)
            continue;
        if (unreadable) {
            ++other_error_attempt;
            const bool ranking = is_ranking(path);
            if (other_error_attempt < retries) {
                log_cb((where.empty() ? std::string("서버") : where) + " 응답을 읽지 못했습니다: " +
                       detail::fixed(transient_delay, 1) + "초 후 재시도");
                retry(retries);
                continue;
            }
            // The reader's own English only as the detail, on a line of its own.
            throw DataError(std::string(ranking ? RANKING_UNREADABLE : ANSWER_UNREADABLE) + "\n" + *unreadable);
        }
        // Like server errors: a storm of them pauses the whole search instead of each request
        // spending its retries, and a server away past the longest wait ends it.
        if (unreachable && react_to_unreachable(url, sent_at) && retries > 2)
            continue;
        if (network_failed) {
            ++other_error_attempt;
            if (other_error_attempt < retries) {
                log_cb("네트워크 오류" + (where.empty() ? "" : " · " + where) + ": " +
                       detail::fixed(transient_delay, 1) + "초 후 재시도");
                retry(retries);
                continue;
            }
            throw RuntimeError("네트워크 연결 오류로 요청을 완료하지 못했습니다.");
        }

        const int status = failed->status;
        const ErrorBody body = read_error_body(failed->body);
        const std::string& code = body.code;
        const std::string body_lower = py::casefold(body.text);

        if (code == "OPENAPI00005" || ((status == 400 || status == 401 || status == 403) &&
                                       (body_lower.find("apikey is not valid") != std::string::npos ||
                                        body_lower.find("api key is not valid") != std::string::npos))) {
            note_key_refused(_api_key_scope);
            throw ApiKeyInvalidError();
        }

        if (status == 429 || code == "OPENAPI00007") {
            react_to_429(*failed, sent_at);
            continue; // rate limits never use up the retry budget
        }

        if (allow_missing && code == "OPENAPI00003" && !empty_member(json::find_member(params, "date"))) {
            accept_pace(sent_at);
            _write_cache(path, params, url, std::make_shared<const Json>(missing_marker()));
            return nullptr;
        }

        const bool temporary = code != "OPENAPI00003" && code != "OPENAPI00004" &&
                               ((status >= 500 && status < 600) || temporary_codes().contains(code));
        // A request that allows only a couple of tries (icons, a history day) wants its answer or its
        // failure soon: its errors count towards a storm, but the pause does not hold it.
        if (temporary && status >= 500 && status < 600 && code != "OPENAPI00009" &&
            react_to_server_error(url, !code.empty() ? code : "HTTP " + std::to_string(status)) && retries > 2)
            continue; // the pause is waited out in _pace and spends no retry
        if (temporary) {
            ++other_error_attempt;
            const int maximum_attempts = code == "OPENAPI00009" ? std::min(retries, 2) : retries;
            if (other_error_attempt < maximum_attempts) {
                const std::string label = !code.empty() ? code : "HTTP " + std::to_string(status);
                log_cb("API 임시 오류 " + label + (where.empty() ? "" : " · " + where) + ": " +
                       detail::fixed(transient_delay, 1) + "초 후 재시도");
                retry(maximum_attempts);
                continue;
            }
        }
        // The server took the request and refused what it asked (a ranking page past the end, a name
        // it does not know): the pace was not what it refused.
        if (!temporary)
            accept_pace(sent_at);
        throw NexonApiError(status, code, body.api_message, url);
    }
}

std::optional<double> AdaptiveApiClient::begin_server_pause(int run, WaitKind kind, double longest)
{
    const double now = clock::monotonic();
    const auto running = [now] {
        std::lock_guard lock(process_pace().state_lock);
        return process_pace().server_pause_until > now;
    };
    // Answers of requests sent before the pause began join it; one after it ended starts the next.
    if (running())
        return std::nullopt;
    const double wait = std::min(scheduled_cooldown(run), longest);
    const double end = now + wait;
    // Marked as this client's own before any request can see it, so that none announces it a second
    // time as a pause it met.
    double before = 0;
    {
        std::lock_guard lock(_state_lock);
        before = _server_pause_until;
        _server_pause_until = end;
    }
    bool begun = false;
    {
        std::lock_guard lock(process_pace().state_lock);
        if (process_pace().server_pause_until <= now) {
            process_pace().server_pause_until = end;
            process_pace().server_pause_kind = kind;
            begun = true;
        }
    }
    {
        std::lock_guard lock(_state_lock);
        if (!begun) { // another search's pause came first: this one joins it
            if (_server_pause_until == end)
                _server_pause_until = before;
            return std::nullopt;
        }
        _server_recovery_owed = _server_recovery_owed || kind == WaitKind::server_errors;
        _unreachable_run.recovery_owed = _unreachable_run.recovery_owed || kind == WaitKind::unreachable;
        _unreadable_run.recovery_owed = _unreadable_run.recovery_owed || kind == WaitKind::unreadable;
    }
    _wake_paced_requests(); // their slots fall inside the pause
    show_wait(end, kind);
    return wait;
}

bool AdaptiveApiClient::react_to_server_error(const std::string& url, const std::string& label)
{
    int run = 0;
    int pauses = 0;
    {
        std::lock_guard lock(_state_lock);
        if (consecutive_server_errors == 0)
            first_server_error_url = request_of(url);
        else if (request_of(url) != first_server_error_url)
            server_errors_spread = true;
        run = ++consecutive_server_errors;
        if (run < SERVER_ERROR_STORM || !server_errors_spread)
            return false;
        _last_server_error_at = clock::monotonic();
        pauses = server_error_pauses + 1;
    }
    if (const std::optional<double> paused = begin_server_pause(pauses, WaitKind::server_errors)) {
        {
            std::lock_guard lock(_state_lock);
            server_error_pauses = std::max(server_error_pauses, pauses);
        }
        log_cb("서버 오류(" + label + ")가 연속 " + std::to_string(run) + "회 발생해 전체 검색을 " +
               detail::fixed(*paused, 0) + "초 일시 정지합니다. 서버가 회복되면 자동으로 재개합니다.");
    }
    return true;
}

bool AdaptiveApiClient::react_to_unreachable(const std::string& url, double sent_at)
{
    return react_to_run(_unreachable_run, WaitKind::unreachable, url, sent_at);
}

bool AdaptiveApiClient::react_to_unreadable(const std::string& url, double sent_at)
{
    return react_to_run(_unreadable_run, WaitKind::unreadable, url, sent_at);
}

// A request sent as the pause cut to the limit ends finds the limit reached and that pause over, the
// sums of the clock's seconds agreeing only to a tick.
constexpr double CLOCK_TICK = 1e-3;

bool AdaptiveApiClient::react_to_run(FaultRun& run, WaitKind kind, const std::string& url, double sent_at)
{
    const double now = clock::monotonic();
    // Until when the waits running now hold every request: nothing is sent before then, so the quiet
    // after a failure counts from there.
    const auto held_until = [this, now] {
        double until = now;
        {
            std::lock_guard lock(process_pace().state_lock);
            until = std::max({until, process_pace().server_pause_until, process_pace().rate_limit_until});
        }
        std::lock_guard lock(_state_lock);
        return std::max(until, _rate_limit_until);
    };
    const double held = held_until();
    // The end of the latest wait that held requests, up to this one's sending: the quiet after a
    // failure is what passed outside such waits, whoever began them.
    double hold_ended = 0.0;
    {
        std::lock_guard lock(process_pace().state_lock);
        hold_ended = std::max(process_pace().server_pause_until, process_pace().rate_limit_until);
    }
    int count = 0;
    int pauses = 0;
    double since = 0;
    {
        std::lock_guard lock(_state_lock);
        // A request sent long after the run's latest failure (and any wait after it) finds a server
        // that may have been well meanwhile: one failure long ago never shortens the next outage.
        hold_ended = std::min(std::max(hold_ended, _rate_limit_until), sent_at);
        if (run.count > 0 && sent_at - std::max(run.latest, hold_ended) > FAULT_RUN_GAP) {
            run.count = 0;
            run.pauses = 0;
            run.spread = false;
        }
        if (run.count == 0) {
            run.first_request = request_of(url);
            run.since = now;
        } else if (request_of(url) != run.first_request) {
            run.spread = true;
        }
        count = ++run.count;
        run.latest = std::max(run.latest, held);
        if (count < SERVER_ERROR_STORM || !run.spread)
            return false;
        run.storm_at = now;
        pauses = run.pauses + 1;
        since = run.since;
    }
    bool running = false;
    {
        std::lock_guard lock(process_pace().state_lock);
        running = process_pace().server_pause_until > now + CLOCK_TICK;
    }
    // Away for longer than the longest wait the schedule would ever ask for: the search ends as a
    // failure the player can resume from, instead of waiting on without end. No pause runs past that
    // moment, so the ending comes when it is due, not after a pause begun just before it.
    const double left = since + MAX_RETRY_AFTER_SECONDS - now;
    if (!running && left <= CLOCK_TICK) {
        if (kind == WaitKind::unreadable)
            throw ServerUnreadableError();
        throw ServerUnreachableError();
    }
    const std::optional<double> paused = begin_server_pause(pauses, kind, std::max(left, 0.0));
    {
        std::lock_guard lock(_state_lock);
        run.latest = std::max(run.latest, now + paused.value_or(0.0));
        if (paused)
            run.pauses = std::max(run.pauses, pauses);
    }
    if (paused) {
        const std::string seconds = detail::fixed(*paused, 0);
        if (kind == WaitKind::unreadable)
            log_cb("읽을 수 없는 서버 응답이 연속 " + std::to_string(count) + "회 발생해 전체 검색을 " + seconds +
                   "초 일시 정지합니다. 서버가 회복되면 자동으로 재개합니다.");
        else
            log_cb("서버에 연결할 수 없는 요청이 연속 " + std::to_string(count) + "회 발생해 전체 검색을 " + seconds +
                   "초 일시 정지합니다. 서버가 응답하면 자동으로 재개합니다.");
    }
    return true;
}

void AdaptiveApiClient::end_unreachable_run(double sent_at)
{
    bool reconnected = false;
    bool readable = false;
    {
        std::lock_guard lock(_state_lock);
        const auto end = [&](FaultRun& run) {
            run.recovery_owed = run.recovery_owed || run.pauses > 0;
            if (sent_at > run.storm_at) {
                run.count = 0;
                run.pauses = 0;
                run.spread = false;
                run.first_request.clear();
            }
            // Only a request sent once the pause was over shows that the search really goes on.
            if (run.recovery_owed && sent_at > run.storm_at && sent_at >= _server_pause_until) {
                run.recovery_owed = false;
                return true;
            }
            return false;
        };
        reconnected = end(_unreachable_run);
        readable = end(_unreadable_run);
    }
    if (reconnected)
        log_cb("서버 연결 회복 확인. 검색을 자동 재개합니다.");
    if (readable)
        log_cb("서버 응답 정상 확인. 검색을 자동 재개합니다.");
}

void AdaptiveApiClient::note_retry(bool& counted, const std::string& subject, int attempt, int budget)
{
    const std::string text = (subject.empty() ? std::string("서버") : subject) + " 응답을 다시 요청하는 중 · " +
                             std::to_string(attempt) + "/" + std::to_string(budget) + "회";
    std::uint64_t ticket = 0;
    {
        std::lock_guard lock(_state_lock);
        if (!counted)
            ++_retrying;
        counted = true;
        ticket = ++_reports_decided;
    }
    tell_in_turn(ticket, [&] { retry_cb(text); });
}

void AdaptiveApiClient::end_retry()
{
    std::uint64_t ticket = 0;
    {
        std::lock_guard lock(_state_lock);
        if (--_retrying > 0)
            return; // another request is still asked again: its word stands
        ticket = ++_reports_decided;
    }
    tell_in_turn(ticket, [&] { retry_cb(std::string()); });
}

void AdaptiveApiClient::react_to_429(const HttpStatusError& error, double sent_at)
{
    std::optional<double> retry_after;
    std::string asked; // the Retry-After as the server wrote it: the wait itself carries jitter
    if (const auto header = error.header("Retry-After"); header && !header->empty()) {
        // An HTTP date, or a value that is no finite number, leaves the schedule in charge.
        if (const auto seconds = py::parse_float(*header); seconds && std::isfinite(*seconds)) {
            retry_after = *seconds;
            asked = py::strip(header->substr(0, 40)); // a number: digits, sign, point, exponent
        }
    }

    double floor = 0;
    {
        std::lock_guard lock(process_pace().state_lock);
        floor = process_pace().interval_floor;
    }
    int n = 0;
    bool joined = false;
    double old_interval = 0, new_interval = 0, wait_seconds = 0, own_end = 0, refused = 0;
    {
        std::lock_guard lock(_state_lock);
        ++total_429;
        const double now = clock::monotonic();
        // Sent before the latest 429's wait began: the same refusal, which only a later Retry-After
        // of the server's may lengthen.
        joined = sent_at <= _last_429_at;
        if (joined) {
            if (!retry_after)
                return; // the request waits out the running cooldown in _pace
            wait_seconds = _cooldown_seconds(retry_after);
            if (now + wait_seconds <= _rate_limit_until)
                return;
            _rate_limit_until = now + wait_seconds;
            own_end = _rate_limit_until;
        } else {
            // The interval the requests really went out at: the floor when it is the slower. The
            // first 429 of a run marks it as the pace the server refused; later ones of the same run,
            // with nothing taken between, refuse whatever the pace and leave the mark as it is.
            old_interval = std::max(current_interval, floor);
            if (consecutive_429 == 0 || !(_climb.refused > 0))
                _climb.refused = old_interval;
            refused = _climb.refused;
            ++consecutive_429;
            n = consecutive_429;
            const double floor_bump = std::max(base_interval * 2.0, 0.01);
            current_interval = std::min(max_interval, std::max(old_interval * 1.6, floor_bump));
            wait_seconds = _cooldown_seconds(retry_after);
            _last_429_at = now;
            _rate_limit_recovery_owed = true;
            _rate_limit_until = std::max(_rate_limit_until, now + wait_seconds);
            own_end = _rate_limit_until;
            new_interval = current_interval;
            _interval_since = std::max(_interval_since, own_end); // the climb back counts from the wait's end
            _climb.start = own_end;
            _climb.from = current_interval;
        }
    }
    double end = own_end;
    {
        std::lock_guard lock(process_pace().state_lock);
        ProcessPace& pace = process_pace();
        pace.rate_limit_until = std::max(pace.rate_limit_until, clock::monotonic() + wait_seconds);
        if (!joined) {
            pace.interval_floor = std::max(pace.interval_floor, new_interval);
            pace.floor_since = std::max(pace.floor_since, pace.rate_limit_until);
            pace.floor_climb = {pace.floor_since, pace.interval_floor, refused};
        }
        end = std::max(end, pace.rate_limit_until);
    }
    process_pace().generation.fetch_add(1, std::memory_order_release);
    _wake_paced_requests(); // their slots fall inside the cooldown
    show_wait(end, WaitKind::rate_limit);
    if (joined)
        return; // the request waits out the lengthened cooldown in _pace
    if (n == 1)
        log_cb("API 호출량 제한(429) 감지. 전체 병렬 요청을 쿨다운합니다.");
    if (n == 3)
        log_cb("429가 계속되어 장기 쿨다운 모드로 전환합니다.");
    if (retry_after && *retry_after > MAX_RETRY_AFTER_SECONDS)
        log_cb("서버가 요청한 대기 시간(Retry-After " + asked + "초)이 너무 길어 " + detail::fixed(wait_seconds, 0) +
               "초만 기다립니다.");
    // The server's figure as it sent it; the wait that is really kept follows it.
    log_cb("429 연속 " + std::to_string(n) + "회 / " +
           (retry_after ? "Retry-After " + asked + "초 · 대기" : "자동 쿨다운") + " " + detail::fixed(wait_seconds, 0) +
           "초 / 호출 간격 " + detail::fixed(old_interval, 4) + "→" + detail::fixed(new_interval, 4) + "초");
    _sleep_cancelable(own_end - clock::monotonic()); // to the wait's end, whatever the telling took
}

} // namespace kelvarn::core::equipment_engine
