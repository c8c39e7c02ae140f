/*
 * Looks up the worn outfit of each candidate character and reports those wearing the wanted items.
 * Scan keeps a bounded number of fetches on a thread pool: each task turns one candidate into an
 * Outcome, holding either a Payload ready for matching or a note saying why it could not be
 * checked. The calling thread takes finished outcomes, counts them, builds the result rows and
 * runs the callbacks, so the counters, the cursor and the in-flight list need no lock. Pool tasks
 * read only the client and the settings fixed in the constructor. The two public functions differ
 * only in how a candidate is looked up.
 */
#include <algorithm>
#include <climits>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "kelvarn/base/errors.h"
#include "kelvarn/base/pool.h"
#include "kelvarn/base/py.h"
#include "kelvarn/core/coordi_engine/coordi_engine.h"
#include "kelvarn/core/coordi_engine/coordi_engine_internal.h"

namespace kelvarn::core::coordi_engine {

namespace ee = equipment_engine;

namespace {

// Limits each wait for a finished fetch, so the loop in run gets back to its cancel check even
// while every answer is slow.
constexpr double WAIT_SECONDS = 0.2;
constexpr std::int64_t NOTE_LIMIT = 240;
constexpr std::int64_t NOTED_FIRST = 5;
constexpr std::int64_t NOTE_CADENCE = 100;
constexpr std::int64_t PROGRESS_STEP = 5;
constexpr std::string_view UNKNOWN_ERROR = "알 수 없는 오류가 발생했습니다.";

// A missing key is an error that names both the key and its owner. The result is a reference, so
// `map` has to outlive its use.
const Json& required(const Json& map, std::string_view key, std::string_view owner)
{
    const Json* value = json::find_member(map, key);
    if (!value)
        throw DataError(std::string(owner) + "에 " + std::string(key) + " 값이 없습니다.");
    return *value;
}

// Only an absent key gives the fallback. A value that is present but does not read as an integer
// throws, so a mistyped setting is reported instead of silently replaced.
std::int64_t whole_setting(const Json& cfg, std::string_view key, std::int64_t fallback)
{
    const Json* value = json::find_member(cfg, key);
    if (!value)
        return fallback;
    if (const std::optional<std::int64_t> number = py::to_int(*value))
        return *number;
    throw InputError("검색 설정의 " + std::string(key) + " 값을 정수로 읽을 수 없습니다: " + py::str(*value));
}

// A value written into a text as it reads; null as nothing.
std::string text_of(const Json& value)
{
    if (value.is_string())
        return value.get<std::string>();
    return value.is_null() ? std::string() : py::str(value);
}

// The first line of an error text, at most 240 characters: enough to tell one failure from another.
std::string note_of(std::string_view text)
{
    const std::size_t end = text.find_first_of("\r\n");
    return py::cp_slice(text.substr(0, end), 0, NOTE_LIMIT);
}

// These two codes leave fetch_outfit as exceptions and stop the whole scan; an API error with
// another code costs only the one candidate.
bool ends_scan(const ee::NexonApiError& error)
{
    return error.code == "OPENAPI00002" || error.code == "OPENAPI00005";
}

// Everything matching needs from one candidate. The plan points into the Json held by `cash`, so
// the two have to travel and live together.
struct Payload
{
    ee::JsonPtr cash;
    ee::JsonPtr beauty;
    OutfitPlan plan; // reads the cash answer in place

    std::string ocid;
    Json params;
    std::optional<Json> basic; // no value: not asked while fetching
};

// What one pool task hands back. handle looks at the payload first and then at the note; with
// neither, the candidate is counted as checked and nothing more.
struct Outcome
{
    Json candidate;
    std::optional<Payload> payload;
    std::string note;
};

// `date` stays null in a realtime scan and is then never sent.
struct FetchSettings
{
    bool realtime = false;
    Json date;
};

// Runs on a pool thread. Ordinary failures become a note, so one bad candidate does not end the
// scan; cancellation and the errors that would hit the next candidate too are thrown on.
Outcome fetch_outfit(ee::AdaptiveApiClient& client, Json given, const FetchSettings& settings)
{
    Outcome outcome;
    // Stored before anything can fail, because handle takes the character's name from here when it
    // logs a note.
    outcome.candidate = std::move(given);
    const Json& candidate = outcome.candidate;
    try {
        const Json id_params = {{"character_name", required(candidate, "character_name", "후보 정보")}};
        const ee::JsonPtr id_answer = client.get_json("id", id_params);
        std::string ocid = clean_text(id_answer ? json::member(*id_answer, "ocid") : Json());
        if (ocid.empty()) {
            outcome.note = "OCID 없음";
            return outcome;
        }
        Json params = {{"ocid", ocid}};
        if (!settings.realtime)
            params["date"] = settings.date;

        // Both answers are asked for before either is judged.
        ee::JsonPtr cash = client.get_json("character/cashitem-equipment", params, 8, !settings.realtime);
        ee::JsonPtr beauty = client.get_json("character/beauty-equipment", params, 8, true);
        // A missing answer is a note, not a mismatch: the character counts as unconfirmed because
        // nothing was compared.
        if (!cash) {
            outcome.note = "해당 날짜 캐시 장비 데이터 없음";
            return outcome;
        }
        if (!beauty) {
            outcome.note = "해당 날짜 뷰티 데이터 없음 · 일치 여부 미확인";
            return outcome;
        }

        std::optional<Json> basic;
        const Json& share_flag = json::member(*cash, "world_share_master_label_activate_flag");
        // The basic answer is fetched this early only when the flag is on and there are additional
        // base items, as the job is then taken from it first. Comparing through py::str accepts
        // both the number 1 and the text "1".
        if (!share_flag.is_null() && py::str(share_flag) == "1" &&
            py::truthy(json::member(*cash, "additional_cash_item_equipment_base"))) {
            const ee::JsonPtr answer = client.get_json("character/basic", params, 8, !settings.realtime);
            // An empty answer is stored as an empty object, not as no value, so
            // fetch_basic_of_match sees that it was already asked for.
            basic = answer && py::truthy(*answer) ? *answer : Json::object();
        }

        // The first non-empty job wins: the basic answer's, then the candidate's
        // "character_class", then its "class_name".
        std::string job = basic ? clean_text(json::member(*basic, "character_class")) : std::string();
        if (job.empty())
            job = clean_text(json::member(candidate, "character_class"));
        if (job.empty())
            job = clean_text(json::member(candidate, "class_name"));

        Payload payload;
        // The plan has to be made before the next lines move `cash` and `beauty` away. It stays
        // valid afterwards because only the pointer moves, not the Json it points to.
        payload.plan = plan_outfit_configurations(*cash, *beauty, job);
        payload.cash = std::move(cash);
        payload.beauty = std::move(beauty);
        payload.ocid = std::move(ocid);
        payload.params = std::move(params);
        payload.basic = std::move(basic);
        outcome.payload = std::move(payload);
    } catch (const CancelledError&) {
        // Stands ahead of the general handlers so that a cancelled fetch is never turned into a
        // note and counted as unconfirmed.
        throw;
    } catch (const ee::NexonApiError& error) {
        if (ends_scan(error))
            throw;
        outcome.note = note_of(error.what());
    } catch (const std::exception& error) {
        // A refused key or a server gone for good cannot get better for the next candidate, so it
        // ends the scan too.
        if (dynamic_cast<const ee::SearchEndingError*>(&error))
            throw;
        outcome.note = note_of(error.what());
    } catch (...) {
        outcome.note = std::string(UNKNOWN_ERROR);
    }
    return outcome;
}

// One matching look. The positions index the "items" list of this same configuration, so they must
// not be used with another look's items: {2, 5} means items[2] and items[5] here.
struct Kept
{
    Json configuration;
    std::vector<std::size_t> positions; // of the records given to the wanted names
};

// Good for one run, since the counters and the cursor are never reset. The client, the settings
// and the callbacks are held by reference and must outlive the object.
class Scan
{
public:
    // `candidate_at(i)` gives the map of candidate i < total, on the calling thread.
    Scan(ee::AdaptiveApiClient& client, std::size_t total, std::function<Json(std::size_t)> candidate_at,
         const Json& cfg, const ScanLogCallback& log_cb, const ScanProgressCallback& progress_cb,
         const ScanResultCallback& result_cb)
        : client_(client), candidate_at_(std::move(candidate_at)), cfg_(cfg), log_(log_cb), progress_(progress_cb),
          result_(result_cb)
    {
        // The settings read here are checked before a pool exists or a request is made. The date
        // is required only when the scan is not realtime.
        total_ = static_cast<std::int64_t>(total);
        wanted_names_ = required(cfg, "wanted_names", "검색 설정");
        wanted_keys_ = wanted_keys(wanted_names_);
        const Json& mode = required(cfg, "match_mode", "검색 설정");
        mode_ = text_of(mode);
        settings_.realtime = py::truthy(required(cfg, "realtime", "검색 설정"));
        if (!settings_.realtime)
            settings_.date = required(cfg, "date", "검색 설정");
        workers_ = whole_setting(cfg, "scan_workers", 4);
        // At least one worker is needed, and fill divides by this number.
        if (workers_ < 1)
            throw InputError("검색 설정의 scan_workers 값은 1 이상이어야 합니다: " + std::to_string(workers_));
    }

    // Alternates between waiting, handling and refilling until nothing is in flight, then returns
    // the three counts. Candidates whose outfit was read but did not match appear only in
    // "checked".
    Json run()
    {
        // Declared after everything its tasks read, so leaving by any path joins it first.
        pool::ThreadPool pool(static_cast<int>(workers_), "coordi");
        // Has to be set before the first fill, which submits through this pointer.
        pool_ = &pool;
        fill();
        while (!inflight_.empty()) {
            client_.check_cancel();
            std::vector<std::shared_ptr<pool::TaskState>> states;
            states.reserve(inflight_.size());
            for (const auto& task : inflight_)
                states.push_back(task.state());
            // The result holds indexes into `states`, which match those of inflight_. It may be
            // empty after a timeout; the loop then just goes round again.
            std::vector<std::size_t> finished = pool::wait_first_completed(states, WAIT_SECONDS);
            std::sort(finished.begin(), finished.end());
            std::vector<pool::Future<Outcome>> done;
            // Erasing from the highest index down keeps the lower ones valid. With {1, 4}
            // finished, task 4 is taken out first and then task 1, and the reverse below puts them
            // back in submission order.
            for (auto it = finished.rbegin(); it != finished.rend(); ++it) {
                done.push_back(std::move(inflight_[*it]));
                inflight_.erase(inflight_.begin() + static_cast<std::ptrdiff_t>(*it));
            }
            std::reverse(done.begin(), done.end());
            for (auto& task : done)
                handle(task.get());
            fill();
        }
        pool_ = nullptr;

        Json summary = {{"checked", processed_}, {"matched", matched_}, {"unconfirmed", unconfirmed_}};
        log("코디 확인 " + py::thousands(processed_) + "명 · 일치 " + py::thousands(matched_) + "명 · 미확인 " +
            py::thousands(unconfirmed_) + "명");
        return summary;
    }

private:
    void log(const std::string& line) const
    {
        if (log_)
            log_(line);
    }

    // Tops the in-flight list up to its bound. Candidates beyond it are not even built yet, which
    // keeps memory flat on a long list.
    void fill()
    {
        client_.check_cancel();
        std::int64_t bound = whole_setting(cfg_, "max_inflight", 8);
        // Slow answers need more fetches under way to keep the pace.
        const int wanted = client_.wanted_concurrency(static_cast<int>(std::min<std::int64_t>(workers_, INT_MAX)));
        // With 4 workers, a max_inflight of 8 and 6 wanted, the bound becomes 8 * 6 / 4 = 12;
        // multiplying first keeps the fraction that 6 / 4 would lose. The bound is worked out anew
        // on each call, so it drops back when fewer fetches are wanted, and those already running
        // are left to finish.
        if (wanted > workers_) {
            pool_->raise_max_workers(wanted);
            bound = std::max(bound, bound * wanted / workers_);
        }
        while (static_cast<std::int64_t>(inflight_.size()) < bound) {
            if (cursor_ >= total_)
                return;
            // The task gets its own copy of the candidate, so pool threads never touch the list.
            Json candidate = candidate_at_(static_cast<std::size_t>(cursor_++));
            inflight_.push_back(pool_->submit([this, candidate = std::move(candidate)]() mutable {
                Outcome outcome = fetch_outfit(client_, std::move(candidate), settings_);
                fetch_basic_of_match(outcome);
                return outcome;
            }));
        }
    }

    // A matching character's row takes its picture from the basic answer. It is asked for on the pool
    // thread, so that a slow answer never holds up the loop that feeds the pool; only the fields read
    // once before the pool opens are used here.
    void fetch_basic_of_match(Outcome& outcome) const
    {
        // Nothing to do when the fetch failed or when the basic answer was already asked for.
        if (!outcome.payload || outcome.payload->basic)
            return;
        Payload& payload = *outcome.payload;
        // The same test that match applies later, with the same keys and mode, so a request is
        // spent only on characters that will get a row.
        const bool matches = std::any_of(payload.plan.looks.begin(), payload.plan.looks.end(), [&](const LookPlan& look) {
            return match_look(payload.plan, look, wanted_keys_, mode_).has_value();
        });
        if (!matches)
            return;
        // Stored even when the request fails: an empty object tells match that the answer was
        // asked for, so it does not ask again on the calling thread.
        Json basic = Json::object();
        try {
            const ee::JsonPtr answer = client_.get_json("character/basic", payload.params, 8, !settings_.realtime);
            if (answer && answer->is_object())
                basic = *answer;
        } catch (...) {
            // Only the picture is missing then; a stop is noticed at the next check.
        }
        payload.basic = std::move(basic);
    }

    // Called once per finished task, on the thread that called run, so the callbacks never run
    // side by side.
    void handle(const Outcome& outcome)
    {
        ++processed_;
        if (outcome.payload) {
            match(outcome.candidate, *outcome.payload);
        } else if (!outcome.note.empty()) {
            ++unconfirmed_;
            // The first five notes are all logged, later ones only when the checked count is a
            // multiple of 100. A sixth failure at candidate 137 is counted but not logged; one at
            // candidate 200 is logged.
            if (unconfirmed_ <= NOTED_FIRST || processed_ % NOTE_CADENCE == 0)
                log("[조회 참고] " + text_of(json::member(outcome.candidate, "character_name")) + ": " + outcome.note);
        }
        // The last candidate always reports, so a total of 12 reports at 5, 10 and 12.
        if (processed_ == total_ || processed_ % PROGRESS_STEP == 0) {
            if (progress_)
                progress_("scan", static_cast<int>(processed_), static_cast<int>(total_));
        }
    }

    // Turns one fetched outfit into at most one result row, built from the best matching look and
    // listing all the others that match.
    void match(const Json& candidate, const Payload& payload)
    {
        // Only the looks that match are written out as configurations.
        std::vector<Kept> kept;
        for (const LookPlan& look : payload.plan.looks)
            if (std::optional<std::vector<std::size_t>> positions = match_look(payload.plan, look, wanted_keys_, mode_))
                kept.push_back({write_configuration(payload.plan, look), std::move(*positions)});
        if (kept.empty())
            return;
        // Counts characters, not looks: three matching presets still add one.
        ++matched_;

        // The look worn now comes first, then base looks before presets.
        std::stable_sort(kept.begin(), kept.end(), [](const Kept& a, const Kept& b) {
            const bool a_current = py::truthy(json::member(a.configuration, "is_current"));
            const bool b_current = py::truthy(json::member(b.configuration, "is_current"));
            if (a_current != b_current)
                return a_current;
            // A look without a preset number sorts as 0 and so comes before preset 1. Equal
            // numbers keep the plan's order.
            return py::to_int(json::member(a.configuration, "preset")).value_or(0) <
                   py::to_int(json::member(b.configuration, "preset")).value_or(0);
        });

        Json basic = Json::object();
        if (payload.basic) {
            basic = *payload.basic;
        } else {
            try {
                const ee::JsonPtr answer = client_.get_json("character/basic", payload.params, 8, !settings_.realtime);
                if (answer && answer->is_object())
                    basic = *answer;
            } catch (...) {
                // Only the picture is missing then; a stop is noticed at the next check.
            }
        }

        // `chosen` and `items` refer into `kept`, so `kept` must not be sorted or resized from
        // here on.
        const Json& chosen = kept.front().configuration;
        const Json& items = json::member(chosen, "items");
        // The row starts as a copy of the candidate, and fields set below replace any of the same
        // name.
        Json row = candidate.is_object() ? candidate : Json::object();
        row["ocid"] = payload.ocid;
        row["look_mode"] = clean_text(json::member(*payload.cash, "character_look_mode"));
        row["item_count"] = items.is_array() ? items.size() : 0;
        row["outfit"] = compact_outfit(items);
        std::string full;
        for (const Json& record : items) {
            if (!full.empty())
                full += " · ";
            full += outfit_piece(record);
        }
        row["outfit_full"] = std::move(full);
        row["items"] = items;
        row["query_items"] = wanted_names_;
        Json matched_items = Json::array();
        // Valid because both the positions and `items` come from the first kept look.
        for (const std::size_t position : kept.front().positions)
            matched_items.push_back(items[position]);
        row["matched_items"] = std::move(matched_items);
        row["match_source"] = json::member(chosen, "label");
        Json sources = Json::array();
        Json configurations = Json::array();
        std::string sources_text;
        // Follows the sorted order, so the first source listed is also the "match_source".
        for (const Kept& pair : kept) {
            const Json& label = json::member(pair.configuration, "label");
            sources.push_back(label);
            configurations.push_back(pair.configuration);
            if (!sources_text.empty())
                sources_text += ", ";
            sources_text += text_of(label);
        }
        row["match_sources"] = std::move(sources);
        row["matched_configurations"] = std::move(configurations);
        row["character_image_url"] = clean_text(json::member(basic, "character_image"));
        row["query_date"] = settings_.realtime ? Json("현재") : settings_.date;
        // The beauty items have to belong to the same side as the chosen look, so its group
        // decides which are picked.
        const bool additional = json::member(chosen, "group") == "additional";
        row["beauty_items"] = choose_beauty_items(*payload.beauty, additional);

        if (result_)
            result_(row);
        log(">>> 일치: " + text_of(json::member(row, "character_name")) + " / " +
            text_of(json::member(row, "world_name")) + " / Lv." + text_of(json::member(row, "level")) + " / " +
            sources_text);
    }

    ee::AdaptiveApiClient& client_;
    std::function<Json(std::size_t)> candidate_at_;
    const Json& cfg_;
    const ScanLogCallback& log_;
    const ScanProgressCallback& progress_;
    const ScanResultCallback& result_;
    std::int64_t total_ = 0;
    Json wanted_names_;
    std::vector<std::string> wanted_keys_;
    std::string mode_;
    FetchSettings settings_;
    std::int64_t workers_ = 4;
    std::int64_t processed_ = 0;
    std::int64_t matched_ = 0;
    std::int64_t unconfirmed_ = 0;
    // Index of the next candidate to submit. processed_ trails it by the fetches still in flight
    // or waiting to be handled.
    std::int64_t cursor_ = 0;
    pool::ThreadPool* pool_ = nullptr;
    // In submission order; run relies on its indexes matching the state list it builds.
    std::vector<pool::Future<Outcome>> inflight_;
};

} // namespace

// Anything but an array counts as no candidates, and the scan then ends at once with zero counts.
Json scan_candidates(ee::AdaptiveApiClient& client, const Json& candidates, const Json& cfg,
                     const ScanLogCallback& log_cb, const ScanProgressCallback& progress_cb,
                     const ScanResultCallback& result_cb)
{
    const std::size_t total = candidates.is_array() ? candidates.size() : 0;
    const auto at = [&candidates](std::size_t i) { return candidates[i]; };
    Scan scan(client, total, at, cfg, log_cb, progress_cb, result_cb);
    return scan.run();
}

// Each map is taken from the list only when fill is about to submit it.
Json scan_candidates(ee::AdaptiveApiClient& client, const ee::CandidateList& candidates, const Json& cfg,
                     const ScanLogCallback& log_cb, const ScanProgressCallback& progress_cb,
                     const ScanResultCallback& result_cb)
{
    const auto at = [&candidates](std::size_t i) { return candidates.at(i); };
    Scan scan(client, candidates.size(), at, cfg, log_cb, progress_cb, result_cb);
    return scan.run();
}

} // namespace kelvarn::core::coordi_engine
