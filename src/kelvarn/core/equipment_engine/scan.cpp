// The candidate scan: resume and retry selection, the sequential and pool paths, the per-candidate
// fetch and judgement, the save cadence and the closing steps.

#include "kelvarn/core/equipment_engine/scan.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <exception>
#include <optional>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "kelvarn/base/clock.h"
#include "kelvarn/base/errors.h"
#include "kelvarn/base/pool.h"
#include "kelvarn/base/py.h"
#include "kelvarn/core/equipment_engine/candidate_list.h"
#include "kelvarn/core/equipment_engine/matching.h"
#include "kelvarn/core/equipment_engine/result_row.h"
#include "kelvarn/core/profile_display/profile_display.h"
#include "kelvarn/core/search_payloads/search_payloads.h"

namespace kelvarn::core::equipment_engine {

namespace {

namespace sp = search_payloads;

// Takes each candidate the checkpoint still lists as open through an ID lookup, an equipment
// lookup and a verdict, and turns the result into checkpoint entries, callbacks and log lines.
// Scan::run chooses the candidates and settings first, then calls fetch_candidate directly or
// through run_pool. fetch_candidate is const and hands back a FetchOutcome. process_fetched
// consumes the outcomes one at a time on the calling thread, so the counters, the catalog buffer
// and the set of reported characters need no lock. Settings the workers read must be in place
// before the first fetch starts.
constexpr std::string_view EQUIPMENT_ENDPOINT = "character/item-equipment";
constexpr std::size_t ERROR_DETAIL_LIMIT = 400;
constexpr const char* INCOMPLETE_EQUIPMENT = "장비 필수 항목 누락·응답 없음";
constexpr const char* UNKNOWN_LOOKUP_ERROR = "알 수 없는 조회 오류";
constexpr double WAIT_STEP_SECONDS = 0.2;
constexpr double SAVE_INTERVAL_SECONDS = 5.0;
constexpr double SUMMARY_INTERVAL_SECONDS = 1.0;

// What the search thread needs of one fetch. The equipment answer itself stays on the worker: it is
// judged there, so that outcomes waiting for the search thread hold a row at most, not a decoded answer.
struct FetchOutcome
{
    Json cand; // the candidate's map, decoded for this lookup
    std::string status;
    std::optional<std::string> error;
    std::optional<Json> row;             // the result row of a match
    std::vector<std::string> item_names; // of the fetched items, for the catalog
};

// Moves the candidate out of the caller's variable, so fetch_candidate must not read cand after
// this call and uses outcome.cand instead.
FetchOutcome outcome_of(Json& cand, std::string status, std::optional<std::string> error = std::nullopt)
{
    FetchOutcome outcome;
    outcome.cand = std::move(cand);
    outcome.status = std::move(status);
    outcome.error = std::move(error);
    return outcome;
}

const Json& required(const Json& cfg, std::string_view key)
{
    const Json* value = json::find_member(cfg, key);
    if (!value)
        throw DataError("검색 조건에 필요한 항목이 없습니다: " + std::string(key));
    return *value;
}

// A value in its plain text form: texts unchanged, numbers as digits.
std::string plain(const Json& value)
{
    return value.is_string() ? value.get<std::string>() : py::str(value);
}

// The first line of an error text, at most ERROR_DETAIL_LIMIT code points.
std::string error_detail(std::string_view text)
{
    // Without a line break find_first_of gives npos and the whole text is kept. A text that starts
    // with a line break gives an empty detail, which process_fetched records as
    // UNKNOWN_LOOKUP_ERROR.
    const std::string_view line = text.substr(0, text.find_first_of("\r\n"));
    // The byte length is a cheap first test: 400 bytes can't hold more than 400 code points. A
    // Korean text of 300 syllables takes 900 bytes in UTF-8, so it goes on to the slice, which
    // still keeps all of it.
    if (line.size() <= ERROR_DETAIL_LIMIT)
        return std::string(line);
    return py::cp_slice(line, 0, static_cast<std::int64_t>(ERROR_DETAIL_LIMIT));
}

// int(cfg.get(key) or fallback), refusing what is no integer with the given message.
std::int64_t integer_setting(const Json& cfg, std::string_view key, std::int64_t fallback, const char* message)
{
    // A falsy value such as 0 counts as not set and gives the fallback, so it never reaches the
    // integer check. A negative number passes through, and the callers raise it with std::max.
    const Json& value = json::member(cfg, key);
    if (!py::truthy(value))
        return fallback;
    const auto number = py::to_int(value);
    if (!number)
        throw InputError(message);
    return *number;
}

// The equipment verdict of the search, with the item test read ahead once for the configuration.
class Judge
{
public:
    // The lambda tells the search's own configuration by its address, so find must pass cfg_
    // itself; an equal copy would miss the prepared matcher. It also captures this, which ties
    // test_ to this very object: a copied or moved Judge would still call into the old one.
    explicit Judge(const Json& cfg)
        : cfg_(cfg), matcher_(cfg), test_([this](const Json& item, const Json& config) {
              // The verdict also judges single condition groups; those get their own reading.
              return &config == &cfg_ ? matcher_.matches(item) : item_matches(item, config);
          })
    {
    }

    sp::EquipmentFind find(const Json& payload) const
    {
        const bool include_presets = py::truthy(required(cfg_, "include_presets"));
        return sp::find_equipment_match(payload, include_presets, cfg_, test_);
    }

private:
    const Json& cfg_;
    ItemMatcher matcher_;
    sp::RowMatcher test_;
};

// Hashes the same three fields that CharacterKeyEqual compares, and the two must stay in step. The
// multipliers keep keys with first and second swapped from cancelling out to the same hash.
struct CharacterKeyHash
{
    std::size_t operator()(const profile_display::CharacterKey& key) const noexcept
    {
        const std::hash<std::string> hash;
        return hash(key.kind) ^ (hash(key.first) * 31) ^ (hash(key.second) * 1000003);
    }
};

struct CharacterKeyEqual
{
    bool operator()(const profile_display::CharacterKey& a, const profile_display::CharacterKey& b) const
    {
        return a.kind == b.kind && a.first == b.first && a.second == b.second;
    }
};

// Holds the state of a single scan and is meant for one run() call. The client, configuration,
// checkpoint and callbacks are held by reference and must outlive it.
class Scan
{
public:
    Scan(AdaptiveApiClient& client, const Json& cfg, Checkpoint& checkpoint, const LogCallback& log_cb,
         const ScanProgressCallback& progress_cb, const ScanResultCallback& result_cb,
         const CatalogCallback& catalog_cb)
        : client_(client), cfg_(cfg), checkpoint_(checkpoint), log_cb_(log_cb), progress_cb_(progress_cb),
          result_cb_(result_cb), catalog_cb_(catalog_cb), judge_(cfg)
    {
    }

    std::size_t run();

private:
    FetchOutcome fetch_candidate(std::size_t index) const;
    void process_fetched(FetchOutcome& outcome);
    void maybe_save(bool force = false);
    void log_save_failures();
    void run_pool();

    void log(const std::string& line) const
    {
        if (log_cb_)
            log_cb_(line);
    }
    void progress(std::int64_t done, std::int64_t total) const
    {
        if (progress_cb_)
            progress_cb_("scan", done, total);
    }

    AdaptiveApiClient& client_;
    const Json& cfg_;
    Checkpoint& checkpoint_;
    const LogCallback& log_cb_;
    const ScanProgressCallback& progress_cb_;
    const ScanResultCallback& result_cb_;
    const CatalogCallback& catalog_cb_;
    const Judge judge_;

    // run() sets these before any worker starts, and the workers read retry_failed_, realtime_ and
    // candidates_ without a lock, so they must not change while the pool runs.
    bool retry_failed_ = false;
    bool realtime_ = false;
    CandidateList candidates_;         // shared with the record, read by the workers
    std::vector<std::size_t> pending_; // into candidates_
    std::int64_t workers_ = 1;
    std::int64_t max_inflight_ = 1;
    bool high_speed_ = false;

    // From here on the members belong to the search thread. processed_ also counts the candidates
    // skipped as completed, while dirty_ counts the outcomes since the last requested save.
    std::int64_t total_ = 0;
    std::int64_t processed_ = 0;
    std::int64_t dirty_ = 0;
    double last_checkpoint_ = 0.0;
    double last_progress_log_ = 0.0;
    std::set<std::string> catalog_buffer_;
    std::unordered_set<profile_display::CharacterKey, CharacterKeyHash, CharacterKeyEqual> emitted_characters_;
};

// Runs on a pool thread or, with one worker, on the search thread. Failures of the lookups and the
// verdict come back as a status; an exception that leaves this method ends the whole scan.
FetchOutcome Scan::fetch_candidate(std::size_t index) const
{
    // Tasks still queued when a stop comes end here, before they send a request.
    client_.check_cancel();
    Json cand = candidates_.at(index);
    const Json* name = json::find_member(cand, "character_name");
    if (!name)
        throw DataError("랭킹 후보에 character_name 항목이 없습니다.");

    // Declared outside the try block because the catalog and row steps after it still need the
    // answer and the verdict.
    JsonPtr equip;
    sp::EquipmentFind found;
    Json ocid;
    try {
        Json query = Json::object();
        query["character_name"] = *name;
        const JsonPtr answer = client_.get_json("id", query, 8, false, retry_failed_);
        // A null or empty answer is read as an empty object and so ends as "no_ocid". A non-empty
        // answer that is no object throws, and the handlers below turn that into "error".
        static const Json kNone = Json::object();
        const Json& data = answer && py::truthy(*answer) ? *answer : kNone;
        if (!data.is_object())
            throw DataError("OCID 조회 응답의 형식이 올바르지 않습니다.");
        ocid = json::member(data, "ocid");
        if (!py::truthy(ocid))
            return outcome_of(cand, "no_ocid");

        Json params = Json::object();
        params["ocid"] = ocid;
        // A realtime search sends no date. Otherwise the configured one is required, and its
        // absence becomes this candidate's error.
        if (!realtime_)
            params["date"] = required(cfg_, "date");
        const std::string endpoint(EQUIPMENT_ENDPOINT);
        equip = client_.get_json(endpoint, params, 8, !realtime_, realtime_ || retry_failed_);
        if (!equip)
            return outcome_of(cand, "no_historical_data");
        found = judge_.find(*equip);
        // An Unknown verdict gets one more request with the same parameters. If that brings
        // nothing or is again Unknown, the candidate is recorded as an error rather than as no
        // match, so an incomplete answer doesn't pass for a real negative.
        if (found.verdict == sp::Verdict::Unknown) {
            equip = client_.get_json(endpoint, params, 8, true, true);
            if (!equip)
                return outcome_of(cand, "error", INCOMPLETE_EQUIPMENT);
            found = judge_.find(*equip);
            if (found.verdict == sp::Verdict::Unknown)
                return outcome_of(cand, "error", INCOMPLETE_EQUIPMENT);
        }
    } catch (const CancelledError&) {
        // Must stay ahead of the general handlers, which would record a stop as a lookup error of
        // this candidate and let the scan go on.
        throw;
    } catch (const RuntimeError& error) {
        // A rejected key or a server gone for good fails every remaining candidate alike: it ends
        // the scan instead.
        if (dynamic_cast<const SearchEndingError*>(&error))
            throw;
        return outcome_of(cand, "error", error_detail(error.what()));
    } catch (const std::exception& error) {
        return outcome_of(cand, "error", error_detail(error.what()));
    } catch (...) {
        return outcome_of(cand, "error", std::string());
    }

    FetchOutcome outcome = outcome_of(cand, "ok");
    if (catalog_cb_) {
        try {
            for (const EquipmentEntry entry : iter_items(*equip, true)) {
                const Json& item_name = json::member(*entry.item, "item_name");
                if (item_name.is_string() && !item_name.get_ref<const std::string&>().empty())
                    outcome.item_names.push_back(item_name.get<std::string>());
            }
        } catch (...) {
            // The names are suggestions only; those gathered so far stay.
        }
    }
    // An error here is no lookup failure of the candidate: it ends the scan, as on the search thread.
    if (found.verdict == sp::Verdict::Match && found.item) {
        // The ID goes into a copy, because process_fetched hands outcome.cand to mark_completed
        // and that map should stay as the candidate list gave it.
        Json with_ocid = outcome.cand;
        with_ocid["_ocid"] = std::move(ocid);
        outcome.row = make_result_row(with_ocid, found.source, *found.item);
        (*outcome.row)["조회기준"] = realtime_ ? Json("현재") : required(cfg_, "date");
    }
    return outcome;
}

// Both paths call this on the search thread. It updates the record first, then the progress and
// the log, and asks for a save last, so a save covers the outcome just handled.
void Scan::process_fetched(FetchOutcome& outcome)
{
    const Json& cand = outcome.cand;
    const std::string& status = outcome.status;
    const std::string name = plain(json::member(cand, "character_name"));
    int matched_here = 0;

    if (status == "ok") {
        catalog_buffer_.insert(std::make_move_iterator(outcome.item_names.begin()),
                               std::make_move_iterator(outcome.item_names.end()));
        // The insert runs only when there is a row, and its result tells whether the character is
        // new. A second candidate with the same character key adds no row, makes no callback and
        // is marked "no_match".
        if (outcome.row && emitted_characters_.insert(profile_display::character_result_key(*outcome.row)).second) {
            checkpoint_.add_result(*outcome.row);
            if (result_cb_)
                result_cb_(*outcome.row);
            matched_here = 1;
        }
        checkpoint_.mark_completed(cand, matched_here ? "matched" : "no_match");
    } else if (status == "no_ocid" || status == "no_historical_data") {
        checkpoint_.mark_completed(cand, status);
    } else {
        const bool described = outcome.error && !outcome.error->empty();
        checkpoint_.mark_completed(cand, "error", described ? *outcome.error : std::string(UNKNOWN_LOOKUP_ERROR));
    }

    ++processed_;
    ++dirty_;
    // At high speed progress is reported at every fifth candidate, at a match and at the end: the
    // 7th of 300 without a match reports nothing, the 10th does.
    if (!high_speed_ || processed_ == total_ || processed_ % 5 == 0 || matched_here == 1)
        progress(processed_, total_);

    const std::string counter = "[" + std::to_string(processed_) + "/" + std::to_string(total_) + "] " + name;
    const auto described = [&] {
        return counter + " / " + plain(json::member(cand, "world_name")) + " / Lv." +
               plain(json::member(cand, "level"));
    };
    if (matched_here == 1) {
        log(described() + "  >>> 일치 1건");
    } else if (status == "error") {
        log(counter + "  [조회 오류] " + outcome.error.value_or(std::string()));
    } else if (!high_speed_) {
        const char* label = status == "no_ocid"              ? "OCID 없음"
                            : status == "no_historical_data" ? "해당 날짜의 캐릭터 장비 데이터 없음"
                                                             : "-";
        log(described() + "  " + label);
    } else if (processed_ % 25 == 0 || clock::monotonic() - last_progress_log_ >= SUMMARY_INTERVAL_SECONDS) {
        // Restarts the one-second clock on either trigger, so a summary caused by the count of 25
        // also puts off the next timed one.
        last_progress_log_ = clock::monotonic();
        log("[고속 조회] " + std::to_string(processed_) + "/" + std::to_string(total_) + "명 완료 / 결과 " +
            std::to_string(checkpoint_.result_count()) + "건");
    }

    maybe_save();
}

void Scan::maybe_save(bool force)
{
    const double now = clock::monotonic();
    // With the threshold of 3 every third outcome asks for a save. A single outcome is enough once
    // five seconds have passed since the last request, but the clock is read only when this method
    // is called.
    const std::int64_t threshold = high_speed_ ? 500 : 3;
    if (!force && dirty_ < threshold && !(dirty_ > 0 && now - last_checkpoint_ >= SAVE_INTERVAL_SECONDS)) {
        checkpoint_.settle();
        return;
    }
    if (catalog_cb_ && !catalog_buffer_.empty()) {
        // The buffer is emptied before the callback runs, so a batch is handed over once, even
        // when the callback throws.
        std::set<std::string> names = std::exchange(catalog_buffer_, {});
        try {
            catalog_cb_(names);
        } catch (...) {
            // A failed suggestion update must not stop the search or its save.
        }
    }
    checkpoint_.data["phase"] = "scanning";
    // Encoded and written on the checkpoint's writer thread; the closing one is not replaced by the next.
    checkpoint_.request_save(force);
    log_save_failures();
    // Counted from the request, not from the finished write: a write that fails is logged, and the
    // next request comes at the usual cadence.
    dirty_ = 0;
    last_checkpoint_ = now;
}

// Brings the writer thread's failure messages over to the search thread, where log_cb_ may be
// called.
void Scan::log_save_failures()
{
    for (const std::string& line : checkpoint_.take_save_failures())
        log(line);
}

// Keeps a bounded number of fetches submitted and handles them in the order they finish, not in
// candidate order. An outcome leaves the bound only when it is taken for processing, which also
// limits how many wait in memory.
void Scan::run_pool()
{
    std::vector<pool::Future<FetchOutcome>> inflight;
    std::size_t next = 0;
    std::int64_t bound = max_inflight_;
    // Declared last: an error leaving this function joins the pool before anything it uses is gone.
    pool::ThreadPool workers(static_cast<int>(std::min<std::int64_t>(workers_, INT_MAX)), "equip");
    const auto fill_queue = [&] {
        // Slow answers need more fetches under way to keep the pace.
        const int wanted = client_.wanted_concurrency(static_cast<int>(std::min<std::int64_t>(workers_, INT_MAX)));
        if (wanted > workers_) {
            workers.raise_max_workers(wanted);
            // Scales the configured bound with the wider pool: 4 workers, 10 in flight and 6
            // wanted give 10 * 6 / 4 = 15. workers_ keeps the configured number, so repeated calls
            // don't compound, and the max keeps the bound from shrinking when fewer are wanted
            // later.
            bound = std::max(bound, max_inflight_ * wanted / workers_);
        }
        while (static_cast<std::int64_t>(inflight.size()) < bound && next < pending_.size()) {
            const std::size_t index = pending_[next++];
            // The index is captured by value because next moves on before the task runs.
            inflight.push_back(workers.submit([this, index] { return fetch_candidate(index); }));
        }
    };

    fill_queue();
    std::vector<std::shared_ptr<pool::TaskState>> states;
    while (!inflight.empty()) {
        client_.check_cancel();
        states.clear();
        for (const auto& future : inflight)
            states.push_back(future.state());
        // The short timeout brings the loop back to check_cancel even when no fetch finishes, so a
        // stop is noticed within about 0.2 seconds.
        const std::vector<std::size_t> finished = pool::wait_first_completed(states, WAIT_STEP_SECONDS);
        if (finished.empty()) {
            checkpoint_.settle(); // no outcomes for a while: a held-back save still gets stored
            log_save_failures();
            continue;
        }
        std::vector<pool::Future<FetchOutcome>> done;
        std::vector<pool::Future<FetchOutcome>> running;
        std::vector<bool> is_done(inflight.size(), false);
        for (const std::size_t index : finished)
            is_done[index] = true;
        // Finished futures are sorted out in one pass instead of being erased singly, which would
        // shift the indexes that wait_first_completed returned.
        for (std::size_t i = 0; i < inflight.size(); ++i)
            (is_done[i] ? done : running).push_back(std::move(inflight[i]));
        inflight = std::move(running);
        // An exception that escaped fetch_candidate comes out of get() here and leaves the
        // function; the other finished outcomes of this round are then not recorded.
        for (auto& future : done)
            process_fetched(future.get());
        fill_queue();
    }
    workers.shutdown(true);
}

std::size_t Scan::run()
{
    candidates_ = checkpoint_.candidate_list();
    total_ = static_cast<std::int64_t>(candidates_.size());

    retry_failed_ = py::truthy(json::member(cfg_, "retry_failed"));
    realtime_ = py::truthy(json::member(cfg_, "character_realtime"));
    std::set<std::string> retry_keys;
    // Only a retry search fills this set. Without it, candidates recorded as failed count as
    // completed and are skipped.
    if (retry_failed_)
        for (const Json& cand : checkpoint_.retryable_candidates())
            retry_keys.insert(Checkpoint::ckey(cand));
    // A new search looks up every candidate: none is decoded to find its key.
    const bool none_completed = checkpoint_.completed_count() == 0;
    pending_.reserve(candidates_.size());
    for (std::size_t i = 0; i < candidates_.size(); ++i) {
        if (none_completed) {
            pending_.push_back(i);
            continue;
        }
        const std::string key = Checkpoint::ckey(candidates_.at(i));
        if (!checkpoint_.has_completion(key) || retry_keys.contains(key))
            pending_.push_back(i);
    }
    // Candidates to be retried don't count as completed. With 100 candidates, 70 completed and 5
    // of those retried, 35 are pending, 65 are skipped and the first log line reads [66/100].
    const std::int64_t completed_before = total_ - static_cast<std::int64_t>(pending_.size());

    workers_ =
        std::max<std::int64_t>(1, integer_setting(cfg_, "scan_workers", 1, "캐릭터 병렬 조회 수는 정수로 입력하세요."));
    // The bound is never below the worker count: 8 workers with a max_inflight of 4 give 8, so no
    // worker idles for want of queued tasks.
    max_inflight_ =
        std::max(workers_, integer_setting(cfg_, "max_inflight", workers_, "최대 동시 작업 수는 정수로 입력하세요."));
    high_speed_ = py::truthy(json::member(cfg_, "service_high_speed")) && workers_ > 1;

    if (completed_before != 0)
        log("이어하기: 이미 완료된 " + std::to_string(completed_before) + "명은 건너뜁니다.");
    if (high_speed_) {
        const Json* interval_value = json::find_member(cfg_, "base_interval");
        // A missing or unreadable interval counts as 0.2, shown as 5 requests a second. The floor
        // of 0.001 avoids a division by zero and caps the shown rate at 1000.
        const double interval = interval_value ? py::to_float(*interval_value).value_or(0.2) : 0.2;
        char rate[64];
        std::snprintf(rate, sizeof rate, "%.0f", 1.0 / std::max(0.001, interval));
        log("\n[서비스 고속 스캔] 캐릭터 병렬 " + std::to_string(workers_) + "개 / 요청 시작률 설정 약 " + rate +
            " req/s");
    }

    processed_ = completed_before;
    dirty_ = 0;
    last_checkpoint_ = clock::monotonic();
    last_progress_log_ = last_checkpoint_;
    // Rows kept from an earlier run seed the set, so a resumed or retried scan gives no character
    // a second row.
    for (const Json& row : checkpoint_.results())
        emitted_characters_.insert(profile_display::character_result_key(row));

    if (workers_ == 1) {
        for (const std::size_t index : pending_) {
            client_.check_cancel();
            FetchOutcome outcome = fetch_candidate(index);
            process_fetched(outcome);
        }
    } else {
        run_pool();
    }

    // Forced, so that outcomes below the threshold and the last catalog names still go out. It
    // sets the phase to "scanning", which is why the final phase is written after it and needs a
    // request of its own.
    maybe_save(true);
    // Any candidate still open to a retry makes the record "partial", so a later search with
    // retry_failed can pick it up.
    checkpoint_.data["phase"] = checkpoint_.retryable_candidates().empty() ? "done" : "partial";
    checkpoint_.request_save();
    log_save_failures();
    progress(total_, total_);
    return checkpoint_.result_count();
}

} // namespace

std::size_t scan_candidates(AdaptiveApiClient& client, const Json& cfg, Checkpoint& checkpoint,
                            const LogCallback& log_cb, const ScanProgressCallback& progress_cb,
                            const ScanResultCallback& result_cb, const CatalogCallback& catalog_cb)
{
    // The Scan lives only for this call, so the references it keeps to the arguments stay valid
    // throughout.
    Scan scan(client, cfg, checkpoint, log_cb, progress_cb, result_cb, catalog_cb);
    return scan.run();
}

} // namespace kelvarn::core::equipment_engine
