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

std::mutex& inflight_lock()
{
    static auto* lock = new std::mutex;
    return *lock;
}

std::map<InflightKey, std::shared_ptr<InflightRequest>>& inflight_requests()
{
    static auto* requests = new std::map<InflightKey, std::shared_ptr<InflightRequest>>;
    return *requests;
}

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
                if (held != PROCESS_CACHE_MISS)
                    return value_or_none(held);
            }
        }

        std::string unread_tag;
        if (const std::vector<std::string>* unread = unread_members_of(path))
            for (const std::string& name : *unread)
                (unread_tag += name) += '\n';
        InflightKey key{_api_key_scope, url, allow_missing, force_refresh, std::move(unread_tag)};
        std::shared_ptr<InflightRequest> flight;
        bool leader = false;
        {
            std::lock_guard lock(inflight_lock());
            auto found = inflight_requests().find(key);
            if (found != inflight_requests().end()) {
                flight = found->second;
            } else {
                flight = std::make_shared<InflightRequest>();
                inflight_requests().emplace(key, flight);
                leader = true;
            }
        }

        if (!leader) {
            ++coalesced_hits;
            while (!flight->event.wait(0.05))
                check_cancel();
            if (flight->error) {
                // The leader's own stop ends only the followers that were stopped too.
                if (flight->error_is_cancel && !cancel_event->is_set())
                    continue;
                std::rethrow_exception(flight->error);
            }
            return flight->result == PROCESS_CACHE_MISS ? nullptr : value_or_none(flight->result);
        }

        // The event is set before the entry leaves the table; a late joiner still gets the outcome.
        const auto complete = [&] {
            flight->event.set();
            std::lock_guard lock(inflight_lock());
            auto found = inflight_requests().find(key);
            if (found != inflight_requests().end() && found->second == flight)
                inflight_requests().erase(found);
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

namespace {

// What the attempt's failure reads as in the retry lines and the final error: the same run may come
// from an answer that is no JSON or from a transfer broken off, which the player reads apart.
enum class Failure
{
    none,
    unread,  // a body that is no JSON
    network, // the transport failed
    status,  // the server answered with an error status
};

constexpr std::string_view NETWORK_FAILED = "네트워크 연결 오류로 요청을 완료하지 못했습니다.";

// The Retry-After of a 429 in seconds, and as the server wrote it; an HTTP date, or a value that is no
// finite number, leaves the schedule in charge.
std::pair<std::optional<double>, std::string> retry_after_of(const HttpStatusError& error)
{
    if (const auto header = error.header("Retry-After"); header && !header->empty())
        if (const auto seconds = py::parse_float(*header); seconds && std::isfinite(*seconds))
            return {*seconds, py::strip(header->substr(0, 40))}; // a number: digits, sign, point, exponent
    return {std::nullopt, {}};
}

} // namespace

JsonPtr AdaptiveApiClient::lead(const std::string& path, const Json& params, const std::string& url, bool persistent,
                                int retries, bool allow_missing)
{
    int attempts = 0; // failed tries spent of the budget
    double transient_delay = 1.0;
    // A ranking page's retry lines say which page of which ranking is asked again.
    const std::string where =
        is_ranking(path) ? ranking_page_label(json::member(params, "world_type"), json::member(params, "page")) : "";
    const std::string request = request_of(url);
    // While it is asked again the owner's status says so: a retried answer can take minutes.
    bool retrying = false;
    const auto retry = [&](int budget) {
        note_retry(retrying, where, attempts + 1, budget);
        _sleep_cancelable(transient_delay + detail::uniform(0.0, transient_delay * 0.2));
        transient_delay = std::min(transient_delay * 2.0, 30.0);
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
        ServerModel::Admission admission;
        if (!server_model().admit(path, client_id_, *cancel_event, admission))
            continue; // another request tried the server meanwhile: the waits are read afresh
        Exchange exchange{.path = path, .request = request, .sent_at = clock::monotonic(), .held = retries > 2};
        Failure failure = Failure::none;
        std::optional<HttpStatusError> failed;
        std::string unread_text; // the reader's own words
        std::string body;
        JsonPtr data;
        bool compact_body = false;
        ++network_calls;
        try {
            try {
                body = _transport_get(url, 30);
            } catch (const HttpStatusError&) {
                _record_answer_time(clock::monotonic() - exchange.sent_at); // an answer all the same
                throw;
            }
            _record_answer_time(clock::monotonic() - exchange.sent_at);
            try {
                const std::vector<std::string>* unread = unread_members_of(path);
                data = json::shared_answer(unread ? json::loads_strict_skipping(body, *unread, compact_body)
                                                  : json::loads_strict(body, compact_body));
                // The disk caches keep the whole answer: a body that is not its own compact text is
                // stored as the whole value's text.
                if (unread && persistent && !compact_body)
                    data = json::shared_answer(json::loads_strict(body, compact_body));
            } catch (const DataError& error) {
                unread_text = error.what();
                failure = Failure::unread;
                exchange.outcome = Outcome::unreadable;
            }
        } catch (HttpStatusError& error) {
            failed.emplace(std::move(error));
            failure = Failure::status;
        } catch (const NetworkError& error) {
            failure = Failure::network; // its own text is dropped
            // What the transport saw decides the run; a failure of the client's own making is on none.
            exchange.outcome = error.unreachable     ? Outcome::unreachable
                               : error.broken_answer ? Outcome::unreadable
                                                     : Outcome::temporary;
        }

        std::string code;
        std::string api_message;
        bool missing = false;
        if (failed) {
            const int status = failed->status;
            const ErrorBody error_body = read_error_body(failed->body);
            code = error_body.code;
            api_message = error_body.api_message;
            const std::string body_lower = py::casefold(error_body.text);
            if (code == "OPENAPI00005" || ((status == 400 || status == 401 || status == 403) &&
                                           (body_lower.find("apikey is not valid") != std::string::npos ||
                                            body_lower.find("api key is not valid") != std::string::npos))) {
                note_key_refused(_api_key_scope);
                throw ApiKeyInvalidError();
            }
            const bool temporary = code != "OPENAPI00003" && code != "OPENAPI00004" &&
                                   ((status >= 500 && status < 600) || temporary_codes().contains(code));
            exchange.label = !code.empty() ? code : "HTTP " + std::to_string(status);
            if (status == 429 || code == "OPENAPI00007") {
                exchange.outcome = Outcome::rate_limited;
                std::tie(exchange.retry_after, exchange.retry_after_text) = retry_after_of(*failed);
            } else if (allow_missing && code == "OPENAPI00003" && !empty_member(json::find_member(params, "date"))) {
                exchange.outcome = Outcome::refused;
                missing = true;
            } else if (temporary && status >= 500 && status < 600 && code != "OPENAPI00009") {
                exchange.outcome = Outcome::server_error;
            } else {
                // The server took the request and refused what it asked (a ranking page past the end, a
                // name it does not know): the pace was not what it refused.
                exchange.outcome = temporary ? Outcome::temporary : Outcome::refused;
            }
        }

        const Decision decision = react(std::move(exchange), admission);
        switch (decision.act) {
        case Decision::Act::deliver:
            if (failed) {
                if (missing) {
                    _write_cache(path, params, url, std::make_shared<const Json>(missing_marker()));
                    return nullptr;
                }
                throw NexonApiError(failed->status, code, api_message, url);
            }
            // A body that is its own compact text is stored as it came: no second text is made.
            if (persistent) {
                const std::size_t size = body.size();
                _write_cache(path, params, url, data, size, compact_body ? std::move(body) : std::string());
            } else if (files_in_memory(path) &&
                       response_can_cache(path, *data, compact_body ? std::string_view(body) : std::string_view())) {
                _process_cache_put({_api_key_scope, url}, data, _session_cache_ttl(path, params));
            }
            return value_or_none(data);
        case Decision::Act::end_search:
            throw ServerFaultError(*decision.kind);
        case Decision::Act::wait_out:
            // A 429's own cooldown is slept out here with its countdown, to the wait's end whatever the
            // telling took; every other wait is waited out in _pace.
            if (decision.kind == WaitKind::rate_limit && !decision.joined && decision.began)
                sleep_until(*decision.began);
            continue; // spends no try
        case Decision::Act::retry:
            break;
        }

        ++attempts;
        const std::string label = failed ? (!code.empty() ? code : "HTTP " + std::to_string(failed->status)) : "";
        const int budget = code == "OPENAPI00009" ? std::min(retries, 2) : retries;
        if (attempts < budget) {
            const std::string delay = detail::fixed(transient_delay, 1) + "초 후 재시도";
            switch (failure) {
            case Failure::unread:
                log_cb((where.empty() ? std::string("서버") : where) + " 응답을 읽지 못했습니다: " + delay);
                break;
            case Failure::network:
                log_cb("네트워크 오류" + (where.empty() ? "" : " · " + where) + ": " + delay);
                break;
            case Failure::status:
            case Failure::none:
                log_cb("API 임시 오류 " + label + (where.empty() ? "" : " · " + where) + ": " + delay);
                break;
            }
            retry(budget);
            continue;
        }
        switch (failure) {
        case Failure::unread:
            // The reader's own English only as the detail, on a line of its own.
            throw DataError(std::string(is_ranking(path) ? RANKING_UNREADABLE : ANSWER_UNREADABLE) + "\n" +
                            unread_text);
        case Failure::network:
            throw RuntimeError(std::string(NETWORK_FAILED));
        case Failure::status:
        case Failure::none:
            break;
        }
        throw NexonApiError(failed->status, code, api_message, url);
    }
}

Decision AdaptiveApiClient::react(Exchange exchange, ServerModel::Admission& admission)
{
    const double sent_at = exchange.sent_at;
    double own = 0;
    {
        std::lock_guard lock(state_lock_);
        own = state_.current_interval;
    }
    {
        // The key's interval when this request went out: the fastest slot the line spaced lately,
        // whichever client took it, since the server limits the key and not one client.
        std::lock_guard pace(process_pace().pace_lock);
        const ProcessPace& line = process_pace();
        exchange.key_interval = line.key_interval_at >= sent_at - 2.0 ? line.key_interval : 0.0;
        exchange.stretch_from = line.stretch_from;
    }
    if (!(exchange.key_interval > 0))
        exchange.key_interval = std::max(own, server_model().floor());
    // Below this the floor no longer slows the fastest pace a caller allows: it drops.
    exchange.floor_drops_at = std::max(minimum_interval * 1.05, 0.003);
    const Outcome outcome = exchange.outcome;
    const std::optional<double> retry_after = exchange.retry_after;
    const std::string asked = exchange.retry_after_text;
    const std::string label = exchange.label;
    exchange.client = client_id_;
    exchange.now = clock::monotonic();
    const Decision decision = server_model().judge(exchange, admission);
    const double now = exchange.now;

    if (outcome == Outcome::rate_limited)
        ++total_429;
    std::optional<std::pair<double, double>> relaxed; // this client's own interval stepped down
    std::vector<std::string_view> recovered;
    double own_before = own, own_after = own;
    bool own_moved = false;                          // this client's own interval changed: the pace it tells may have
    bool respace = decision.paced && !decision.kind; // a pace that steps down spaces the line afresh
    {
        std::lock_guard lock(state_lock_);
        State& s = state_;
        if (decision.kind) {
            Deadline& owed = s.recovery_owed[std::size_t(*decision.kind)];
            owed = owed.later(decision.run_waits_until);
        }
        if (decision.kind == WaitKind::rate_limit && decision.began) {
            s.rate_limit_until = s.rate_limit_until.later(*decision.began);
            if (!decision.joined && !decision.outlier) {
                own_before = s.current_interval;
                s.current_interval = std::min(max_interval, std::max(s.current_interval * 1.6, base_interval * 2.0));
                // The climb back counts from the wait's end.
                s.interval_since = std::max(s.interval_since, decision.began->when());
                own_after = s.current_interval;
                own_moved = true;
            }
        }
        if (outcome == Outcome::accepted || outcome == Outcome::refused) {
            // An answer to a request sent before the latest step (or inside the wait) says nothing of
            // the pace since.
            if (s.current_interval > base_interval && sent_at >= s.interval_since) {
                if (const auto next = climb_step({}, s.current_interval, s.interval_since, now, base_interval)) {
                    const double old = s.current_interval;
                    s.current_interval = std::max(base_interval, *next);
                    s.interval_since = now;
                    own_moved = respace = true;
                    if (old - s.current_interval >= 0.01)
                        relaxed = std::make_pair(old, s.current_interval);
                }
            }
            // Only a request sent once the wait was over shows that the search really goes on.
            if (outcome == Outcome::accepted)
                for (const WaitKind kind :
                     {WaitKind::unreachable, WaitKind::unreadable, WaitKind::rate_limit, WaitKind::server_errors}) {
                    Deadline& owed = s.recovery_owed[std::size_t(kind)];
                    if (owed.set() && sent_at >= owed.when() && !decision.open[std::size_t(kind)]) {
                        owed = {};
                        recovered.push_back(rule_of(kind).recovered);
                    }
                }
        }
    }
    if (own_moved)
        _pace_seen.store(std::numeric_limits<std::uint64_t>::max(), std::memory_order_relaxed);
    if (respace)
        detail::respace_paced_requests();
    if (decision.began && !decision.joined) {
        _wake_paced_requests(); // their slots fall inside the wait
        show_wait(*decision.began, *decision.kind);
    } else if (decision.began) {
        show_wait(*decision.began, *decision.kind); // a Retry-After lengthened the wait
    }

    for (const std::string_view line : recovered)
        log_cb(std::string(line));
    if (relaxed)
        log_cb("API 호출 간격 완화: " + detail::fixed(relaxed->first, 4) + "초 → " + detail::fixed(relaxed->second, 4) +
               "초");
    if (!decision.kind || decision.joined || !decision.began)
        return decision;
    if (*decision.kind != WaitKind::rate_limit) {
        const FaultRule& rule = rule_of(*decision.kind);
        log_cb(filled(rule.subject, label) + " 연속 " + std::to_string(decision.count) + "회 발생해 전체 검색을 " +
               detail::fixed(decision.seconds, 0) + "초 일시 정지합니다. " + std::string(rule.resumes));
        return decision;
    }
    const int n = decision.count;
    if (n == 1)
        log_cb("API 호출량 제한(429) 감지. 전체 병렬 요청을 쿨다운합니다.");
    if (n == 3)
        log_cb("429가 계속되어 장기 쿨다운 모드로 전환합니다.");
    if (retry_after && *retry_after > MAX_RETRY_AFTER_SECONDS)
        log_cb("서버가 요청한 대기 시간(Retry-After " + asked + "초)이 너무 길어 " +
               detail::fixed(decision.seconds, 0) + "초만 기다립니다.");
    // The server's figure as it sent it; the wait that is really kept follows it.
    const double before = std::max(own_before, decision.floor_before);
    const double after = std::max(own_after, decision.floor_after);
    log_cb("429 연속 " + std::to_string(n) + "회 / " +
           (retry_after ? "Retry-After " + asked + "초 · 대기" : "자동 쿨다운") + " " +
           detail::fixed(decision.seconds, 0) + "초 / 호출 간격 " + detail::fixed(before, 4) + "→" +
           detail::fixed(after, 4) + "초");
    return decision;
}

void AdaptiveApiClient::_on_success(double sent_at)
{
    ServerModel::Admission none;
    react(Exchange{.outcome = Outcome::accepted, .sent_at = sent_at}, none);
}

} // namespace kelvarn::core::equipment_engine
