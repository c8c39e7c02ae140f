// Which answers are cached where and for how long, their keys, and the three-layer read and the
// write (in-process cache, the folder's SQLite cache, the older per-URL files).

#include "kelvarn/core/equipment_engine/api_client.h"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <fstream>
#include <iterator>

#include "kelvarn/base/clock.h"
#include "kelvarn/base/py.h"
#include "kelvarn/base/digest.h"
#include "kelvarn/core/disk_reserve.h"
#include "kelvarn/core/equipment_engine/api_client_internal.h"
#include "kelvarn/core/equipment_engine/file_cache.h"
#include "kelvarn/core/equipment_engine/process_cache.h"

namespace kelvarn::core::equipment_engine {

namespace {

// Seconds an answer taken from or written to the persistent layers stays in the process cache
// before the next read goes back to SQLite or a file. _session_cache_ttl gives today's rankings
// the same time.
constexpr double PERSISTENT_PROCESS_TTL = 300.0;

// The member order matters: the defaulted comparison goes by year, then month, then day, so <
// means earlier, as _cacheable relies on.
struct Ymd
{
    int year, month, day;
    auto operator<=>(const Ymd&) const = default;
};

bool ascii_in(char32_t c, char low, char high)
{
    return c >= char32_t(low) && c <= char32_t(high);
}

// datetime.strptime(text, "%Y-%m-%d"): the regular expressions of CPython's _strptime, where \d is
// any Unicode decimal digit, the first matching alternative wins, and the whole text must be used.
std::optional<Ymd> parse_date(std::string_view text)
{
    // The longest date text: four 4-byte digits, "-", two digits, "-", a digit and a 4-byte digit.
    if (text.size() > 25)
        return std::nullopt;
    const bool ascii =
        std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    // Positions below count characters, not bytes, since a digit outside ASCII takes several
    // bytes. Pure ASCII text needs no decoding: each byte is its own code point.
    const std::u32string u = ascii ? std::u32string(text.begin(), text.end()) : py::to_u32(text);
    std::size_t pos = 0;
    // Reads past the end give 0, which matches none of the patterns, so the lookaheads below need
    // no length checks of their own.
    auto at = [&](std::size_t k) -> char32_t { return k < u.size() ? u[k] : char32_t(0); };
    auto is_digit = [](char32_t c) { return c < 0x80 ? (c >= U'0' && c <= U'9') : py::is_decimal(c); };
    auto value = [](char32_t c) { return c < 0x80 ? int(c - U'0') : py::decimal_value(c); };
    auto digit = [&](std::size_t k) { return k < u.size() && is_digit(u[k]); };

    int year = 0;
    for (int i = 0; i < 4; ++i, ++pos) {
        if (!digit(pos))
            return std::nullopt;
        year = year * 10 + value(u[pos]);
    }
    if (at(pos++) != U'-')
        return std::nullopt;

    // 1[0-2] | 0[1-9] | [1-9], then "-"
    int month = 0;
    // Each month form looks ahead for the "-" and so picks the alternative that fits, without
    // backtracking. "2024-1-5" fails here because "-" follows the 1, and the one-digit form takes
    // month 1; "2024-13-01" fits none and is refused.
    if (at(pos) == U'1' && ascii_in(at(pos + 1), '0', '2') && at(pos + 2) == U'-') {
        month = 10 + int(at(pos + 1) - U'0');
        pos += 2;
    } else if (at(pos) == U'0' && ascii_in(at(pos + 1), '1', '9') && at(pos + 2) == U'-') {
        month = int(at(pos + 1) - U'0');
        pos += 2;
    } else if (ascii_in(at(pos), '1', '9') && at(pos + 1) == U'-') {
        month = int(at(pos) - U'0');
        pos += 1;
    } else {
        return std::nullopt;
    }
    ++pos; // "-"

    // 3[01] | [12]\d | 0[1-9] | [1-9] | " "[1-9]
    int day = 0;
    // No lookahead here: the first form that fits wins, and what it leaves unread is caught at the
    // end. Day "32" matches only the one-digit form, which takes the 3 and leaves the 2, so the
    // text is refused.
    if (at(pos) == U'3' && ascii_in(at(pos + 1), '0', '1')) {
        day = 30 + int(at(pos + 1) - U'0');
        pos += 2;
    } else if (ascii_in(at(pos), '1', '2') && digit(pos + 1)) {
        day = 10 * int(at(pos) - U'0') + value(u[pos + 1]);
        pos += 2;
    } else if (at(pos) == U'0' && ascii_in(at(pos + 1), '1', '9')) {
        day = int(at(pos + 1) - U'0');
        pos += 2;
    } else if (ascii_in(at(pos), '1', '9')) {
        day = int(at(pos) - U'0');
        pos += 1;
    } else if (at(pos) == U' ' && ascii_in(at(pos + 1), '1', '9')) {
        day = int(at(pos + 1) - U'0');
        pos += 2;
    } else {
        return std::nullopt;
    }
    if (pos != u.size() || year < 1)
        return std::nullopt;
    const std::chrono::year_month_day date{std::chrono::year(year), std::chrono::month(unsigned(month)),
                                           std::chrono::day(unsigned(day))};
    // The patterns let a day through that its month lacks, such as 2023-02-29; the calendar check
    // refuses it.
    if (!date.ok())
        return std::nullopt;
    return Ymd{year, month, day};
}

// Today's date in Korea time (UTC+9 whatever the machine's zone).
Ymd today_kst()
{
    // The offset goes in before the cut to whole days: 15:30 UTC on 1 May is 00:30 on 2 May in
    // Korea, so the result is 2 May.
    const auto local = std::chrono::floor<std::chrono::days>(clock::now_utc() + clock::KST_OFFSET);
    const std::chrono::year_month_day date{local};
    return Ymd{int(date.year()), int(unsigned(date.month())), int(unsigned(date.day()))};
}

// The "date" parameter as a date, when it is present, not empty and readable.
std::optional<Ymd> date_param(const Json& params)
{
    const Json* date = json::find_member(params, "date");
    if (!date || !py::truthy(*date))
        return std::nullopt;
    return date->is_string() ? parse_date(date->get_ref<const std::string&>()) : parse_date(py::str(*date));
}


void remove_quietly(const std::filesystem::path& file)
{
    std::error_code ignored;
    std::filesystem::remove(file, ignored);
}

} // namespace

// Decides whether the persistent layers take part at all. Without a cache folder they do not; "id"
// qualifies whatever its date, any other path only with a readable date before today in Korea. On
// 2 May an answer for 1 May qualifies and one for 2 May does not.
bool AdaptiveApiClient::_cacheable(const std::string& path, const Json& params) const
{
    if (!cache_dir)
        return false;
    if (path == "id")
        return true;
    const auto date = date_param(params);
    return date && *date < today_kst();
}

bool AdaptiveApiClient::_response_can_cache(const std::string& path, const Json& data) const
{
    return response_can_cache(path, data, {});
}

// compact_text, when given, must be the compact encoding of data, because the key is then searched
// for in it alone. An empty text means that none is at hand.
bool AdaptiveApiClient::response_can_cache(const std::string& path, const Json& data,
                                           std::string_view compact_text) const
{
    if (data.is_null() || (data.is_object() && data.empty()))
        return false;
    if (data.is_object()) {
        if (is_missing_marker(data))
            return false;
        if (path == "id") {
            const Json* ocid = json::find_member(data, "ocid");
            if (!ocid || !py::truthy(*ocid))
                return false;
        }
        // A dated answer whose other members are all null holds no data: {"date": "2024-05-01",
        // "x": null} is refused, and so is one with the date alone. An empty list counts as a
        // value and passes.
        if (json::find_member(data, "date")) {
            bool others_null = true;
            for (const auto& [name, value] : data.items())
                if (name != "date" && !value.is_null())
                    others_null = false;
            if (others_null)
                return false;
        }
    }
    // An answer that echoes the key must not reach a cache.
    if (py::cp_len(api_key) >= 32) {
        // Compared by the last 32 characters, so an echo that cuts off the start of the key is
        // found too.
        const std::string tail = py::cp_slice(api_key, -32);
        const bool echoed = compact_text.empty() ? json::dumps_compact(data).find(tail) != std::string::npos
                                                 : compact_text.find(tail) != std::string_view::npos;
        if (echoed)
            return false;
    }
    return true;
}

// Picks how long an answer lives in the process cache: rankings dated today in Korea get 300
// seconds, everything else, rankings of other days included, the short time.
double AdaptiveApiClient::_session_cache_ttl(const std::string& path, const Json& params) const
{
    if (path.starts_with("ranking/")) {
        const auto date = date_param(params);
        if (date && *date == today_kst())
            return PERSISTENT_PROCESS_TTL;
    }
    return PROCESS_CACHE_SHORT_TTL;
}

// The first text is the row key and file name, the second is kept beside the data and compared on
// reading. The NUL between scope and URL keeps pairs apart: without it ("ab", "c") and ("a", "bc")
// would give the same digest.
std::pair<std::string, std::string> AdaptiveApiClient::_cache_address(const std::string& url) const
{
    std::string keyed;
    keyed.reserve(_api_key_scope.size() + 1 + url.size());
    keyed += _api_key_scope;
    keyed += '\0';
    keyed += url;
    return {digest::sha256_hex(keyed), "sha256:" + digest::sha256_hex(url)};
}

std::filesystem::path AdaptiveApiClient::_cache_path(const std::string& url) const
{
    return cache_dir.value_or(std::filesystem::path()) / (_cache_address(url).first + ".json");
}

JsonPtr AdaptiveApiClient::_read_cache(const std::string& path, const Json& params, const std::string& url)
{
    return read_cache(_cacheable(path, params), {_api_key_scope, url}, files_in_memory(path));
}

// Tries memory, then SQLite, then the per-URL file, and stops at the first hit; nullptr means a
// miss. process_key is the pair of key scope and full URL, the same pair _write_cache puts under.
JsonPtr AdaptiveApiClient::read_cache(bool persistent, const ProcessCacheKey& process_key, bool file_in_memory)
{
    if (!persistent)
        return nullptr;
    const std::string& url = process_key.second;
    const auto count_hit = [this] { ++cache_hits; };

    if (JsonPtr held = _process_cache_get(process_key); held != PROCESS_CACHE_MISS) {
        count_hit();
        return held;
    }

    const auto [cache_key, stored_url] = _cache_address(url);
    if (_sqlite_cache) {
        if (JsonPtr row = _sqlite_cache->get(cache_key, stored_url); row != api_cache::CACHE_MISS) {
            if (file_in_memory)
                _process_cache_put(process_key, row, PERSISTENT_PROCESS_TTL);
            count_hit();
            return row;
        }
    }

    const std::filesystem::path file = _cache_path(url);
    std::error_code ec;
    const auto modified = std::filesystem::last_write_time(file, ec);
    if (ec)
        return nullptr;
    // The file clock's epoch depends on the platform, so the time is converted to the system clock
    // before it is compared with now.
    const double modified_seconds =
        std::chrono::duration<double>(std::chrono::file_clock::to_sys(modified).time_since_epoch()).count();
    const double now = clock::time_seconds();
    // Too old, or dated further ahead than AHEAD_DELETE_SECONDS: the file goes. One that is only a
    // little ahead is kept and becomes readable once the clock passes its date.
    if (modified_seconds < now - double(CACHE_MAX_AGE_DAYS) * 86400.0 ||
        modified_seconds > now + api_cache::AHEAD_DELETE_SECONDS) {
        remove_quietly(file);
        return nullptr;
    }
    // Dated ahead of the clock: saved before the clock was put right, stale and not fresh.
    if (modified_seconds > now)
        return nullptr;

    try {
        // Read and closed before anything removes it: Windows keeps an open file.
        std::string text;
        {
            std::ifstream in(file, std::ios::binary);
            if (!in)
                throw FileError("unreadable cache file");
            text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
        Json wrapper = json::loads_strict(text);
        if (!wrapper.is_object())
            throw DataError("cache file is not a JSON object");
        const Json* recorded_url = json::find_member(wrapper, "url");
        const Json* recorded_scope = json::find_member(wrapper, "scope");
        if (!recorded_url || !recorded_url->is_string() || recorded_url->get_ref<const std::string&>() != stored_url ||
            !recorded_scope || !recorded_scope->is_string() ||
            recorded_scope->get_ref<const std::string&>() != _api_key_scope)
            return nullptr; // another request's or another key's file stays
        Json* data_member = wrapper.contains("data") ? &wrapper["data"] : nullptr;
        JsonPtr data = std::make_shared<const Json>(data_member ? std::move(*data_member) : Json());
        if (file_in_memory)
            _process_cache_put(process_key, data, PERSISTENT_PROCESS_TTL);
        if (_sqlite_cache && _sqlite_cache->put_async(cache_key, stored_url, *data))
            remove_quietly(file); // moved into SQLite
        count_hit();
        return data;
    } catch (const std::exception&) {
        // Unreadable or malformed files land here and are removed, so that the next read does not
        // fail on them again; the stream was closed when its block ended.
        remove_quietly(file);
        return nullptr;
    }
}

void AdaptiveApiClient::_write_cache(const std::string& path, const Json& params, const std::string& url,
                                     const JsonPtr& data, std::size_t encoded_size, std::string compact_text)
{
    static const Json null_value;
    // A null pointer stands for JSON null, which response_can_cache refuses, so data is never null
    // below the check.
    const Json& value = data ? *data : null_value;
    if (!_cacheable(path, params) || !response_can_cache(path, value, compact_text))
        return;
    if (files_in_memory(path))
        _process_cache_put({_api_key_scope, url}, data, PERSISTENT_PROCESS_TTL);

    // The search records come first: on a nearly full disk the answer stays in memory only.
    if (cache_dir && !disk_reserve::has_room(*cache_dir)) {
        if (!_cache_space_noted.exchange(true))
            log_cb("응답 캐시 저장 중지 · 디스크 여유 공간이 " + std::to_string(disk_reserve::reserve_mib()) +
                   "MB보다 적어 검색 기록을 저장할 공간을 남겨 둡니다.");
        return;
    }

    const auto [cache_key, stored_url] = _cache_address(url);
    // put_text_async may take compact_text with it even when it reports failure, so the fallback
    // below encodes from value.
    if (_sqlite_cache &&
        (compact_text.empty() ? _sqlite_cache->put_async(cache_key, stored_url, value, encoded_size)
                              : _sqlite_cache->put_text_async(cache_key, stored_url, std::move(compact_text))))
        return;

    // The per-URL file, used when SQLite is absent or turns the answer down. read_cache checks
    // "url" and "scope", so they must hold the digest from _cache_address and the key's scope
    // exactly.
    Json wrapper = Json::object();
    wrapper["saved_at"] = clock::local_iso_seconds();
    wrapper["url"] = stored_url;
    wrapper["scope"] = _api_key_scope;
    wrapper["schema_version"] = 2;
    wrapper["data"] = value;
    auto job = std::make_shared<const CacheWriteJob>(CacheWriteJob{_cache_path(url), std::move(wrapper)});
    _ensure_cache_writer();
    // The queue is full: write on this thread.
    if (!_CACHE_WRITE_QUEUE.put_nowait(job) && _write_cache_file(job->path, job->wrapper))
        _bound_cache_files(job->path);
}

} // namespace kelvarn::core::equipment_engine
