// Construction, stop and pause, the libcurl transport and the error types of AdaptiveApiClient.

#include "kelvarn/core/equipment_engine/api_client.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <chrono>
#include <cmath>
#include <random>
#include <system_error>
#include <unordered_map>

#include "kelvarn/base/clock.h"
#include "kelvarn/base/native_file.h"
#include "kelvarn/base/per_thread.h"
#include "kelvarn/base/py.h"
#include "kelvarn/base/digest.h"
#include "kelvarn/core/curl_library.h"
#include "kelvarn/core/equipment_engine/api_client_internal.h"
#include "kelvarn/core/equipment_engine/file_cache.h"
#include "kelvarn/service_settings.h"

namespace kelvarn::core::equipment_engine {

namespace detail {

double uniform(double low, double high)
{
    thread_local std::mt19937_64 engine{std::random_device{}()};
    return low + (high - low) * std::generate_canonical<double, 53>(engine);
}

std::string fixed(double value, int decimals)
{
    std::array<char, 400> buffer{};
    auto result =
        std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::fixed, decimals);
    if (result.ec != std::errc())
        return "nan";
    return std::string(buffer.data(), result.ptr);
}

void append_quote_plus(std::string& out, std::string_view text)
{
    static constexpr auto safe = [] {
        std::array<bool, 256> table{};
        for (int c = 0; c < 256; ++c)
            table[std::size_t(c)] = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                                    c == '_' || c == '.' || c == '-' || c == '~';
        return table;
    }();
    static constexpr char hex[] = "0123456789ABCDEF";
    std::size_t run = 0; // start of the pending run of characters that stay as they are
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (safe[c])
            continue;
        out.append(text.substr(run, i - run));
        if (c == ' ') {
            out.push_back('+');
        } else {
            const char escaped[3] = {'%', hex[c >> 4], hex[c & 0xF]};
            out.append(escaped, 3);
        }
        run = i + 1;
    }
    out.append(text.substr(run));
}

std::string quote_plus(std::string_view text)
{
    std::string out;
    out.reserve(text.size() + 8);
    append_quote_plus(out, text);
    return out;
}

std::string utf8_replace(std::string_view bytes)
{
    static constexpr std::string_view replacement = "\xEF\xBF\xBD";
    std::string out;
    out.reserve(bytes.size());
    std::size_t i = 0;
    const std::size_t n = bytes.size();
    auto byte = [&](std::size_t k) { return static_cast<unsigned char>(bytes[k]); };
    while (i < n) {
        const unsigned char lead = byte(i);
        if (lead < 0x80) {
            out.push_back(char(lead));
            ++i;
            continue;
        }
        int length = 0;
        unsigned char low = 0x80, high = 0xBF; // range of the second byte
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            if (lead == 0xE0)
                low = 0xA0;
            if (lead == 0xED)
                high = 0x9F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            if (lead == 0xF0)
                low = 0x90;
            if (lead == 0xF4)
                high = 0x8F;
        }
        if (length == 0) {
            out += replacement;
            ++i;
            continue;
        }
        // The maximal valid prefix of a broken sequence becomes one replacement character.
        std::size_t k = 1;
        bool valid = true;
        for (; k < std::size_t(length); ++k) {
            if (i + k >= n) {
                valid = false;
                break;
            }
            const unsigned char c = byte(i + k);
            const unsigned char lo = k == 1 ? low : 0x80, hi = k == 1 ? high : 0xBF;
            if (c < lo || c > hi) {
                valid = false;
                break;
            }
        }
        if (valid) {
            out.append(bytes.substr(i, std::size_t(length)));
            i += std::size_t(length);
        } else {
            out += replacement;
            i += k;
        }
    }
    return out;
}

bool is_api_code(std::string_view code)
{
    return code.size() == 12 && code.substr(0, 7) == "OPENAPI" &&
           std::all_of(code.begin() + 7, code.end(), [](char c) { return c >= '0' && c <= '9'; });
}

} // namespace detail

namespace {

std::string unquote_plus(std::string_view text)
{
    std::string raw;
    raw.reserve(text.size());
    const auto hex_value = py::hex_digit;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '+') {
            raw.push_back(' ');
        } else if (c == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 && hex_value(text[i + 2]) >= 0) {
            raw.push_back(char(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2])));
            i += 2;
        } else {
            raw.push_back(c);
        }
    }
    return detail::utf8_replace(raw);
}

bool is_scheme_char(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' || c == '-' ||
           c == '.';
}

bool uses_netloc(std::string_view scheme)
{
    static constexpr std::array<std::string_view, 17> schemes = {
        "ftp",   "http",  "gopher", "nntp",     "telnet", "imap",  "wais",  "file", "mms",
        "https", "shttp", "snews",  "prospero", "rtsp",   "rtspu", "rsync", "sftp"};
    return std::find(schemes.begin(), schemes.end(), scheme) != schemes.end() || scheme == "svn" ||
           scheme == "svn+ssh" || scheme == "ws" || scheme == "wss" || scheme == "nfs" || scheme == "git" ||
           scheme == "git+ssh";
}

std::string os_error_text(const std::error_code& ec, const std::filesystem::path& path)
{
    const int error_number = native_file::errno_of(ec);
    return "[Errno " + std::to_string(error_number) + "] " + native_file::errno_text(error_number) + ": " +
           py::repr_text(path.string());
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Errors

std::string redact_url(std::string_view input)
{
    // urllib.parse.urlsplit, then parse_qsl without blank values, then urlencode and urlunsplit.
    std::string url(input);
    url.erase(std::remove_if(url.begin(), url.end(), [](char c) { return c == '\t' || c == '\r' || c == '\n'; }),
              url.end());
    const auto first = url.find_first_not_of(std::string_view("\x00\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\x0c\x0d"
                                                              "\x0e\x0f\x10\x11\x12\x13\x14\x15\x16\x17\x18\x19\x1a\x1b"
                                                              "\x1c\x1d\x1e\x1f\x20",
                                                              33));
    if (first == std::string::npos)
        return {};
    url.erase(0, first);

    std::string scheme;
    std::string_view rest(url);
    if (const auto colon = rest.find(':'); colon != std::string_view::npos && colon > 0) {
        const std::string_view candidate = rest.substr(0, colon);
        const bool letter_first =
            (candidate[0] >= 'a' && candidate[0] <= 'z') || (candidate[0] >= 'A' && candidate[0] <= 'Z');
        if (letter_first && std::all_of(candidate.begin(), candidate.end(), is_scheme_char)) {
            scheme = py::lower(candidate);
            rest.remove_prefix(colon + 1);
        }
    }
    std::string_view netloc;
    if (rest.substr(0, 2) == "//") {
        const auto end = rest.find_first_of("/?#", 2);
        netloc = rest.substr(2, end == std::string_view::npos ? std::string_view::npos : end - 2);
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end);
    }
    if (const auto hash = rest.find('#'); hash != std::string_view::npos)
        rest = rest.substr(0, hash);
    std::string_view path = rest, query;
    if (const auto question = rest.find('?'); question != std::string_view::npos) {
        path = rest.substr(0, question);
        query = rest.substr(question + 1);
    }

    std::string new_query;
    std::size_t start = 0;
    while (start <= query.size() && !query.empty()) {
        auto end = query.find('&', start);
        if (end == std::string_view::npos)
            end = query.size();
        const std::string_view pair = query.substr(start, end - start);
        const auto equals = pair.find('=');
        if (equals != std::string_view::npos && equals + 1 < pair.size()) {
            if (!new_query.empty())
                new_query += '&';
            new_query += detail::quote_plus(unquote_plus(pair.substr(0, equals)));
            new_query += "=%5Bredacted%5D";
        }
        start = end + 1;
        if (end == query.size())
            break;
    }

    std::string out(path);
    if (!netloc.empty() || (!scheme.empty() && uses_netloc(scheme) && out.substr(0, 2) != "//")) {
        if (!out.empty() && out[0] != '/')
            out.insert(out.begin(), '/');
        out = "//" + std::string(netloc) + out;
    }
    if (!scheme.empty())
        out = scheme + ":" + out;
    if (!new_query.empty())
        out += "?" + new_query;
    return out;
}

namespace {

std::string valid_code(const std::optional<std::string>& code)
{
    return code && detail::is_api_code(*code) ? *code : std::string();
}

std::string message_of(const std::string& code)
{
    const auto row = OPENAPI_ERROR_MESSAGES.find(code);
    return row != OPENAPI_ERROR_MESSAGES.end() ? row->second : std::string(GENERIC_API_ERROR_MESSAGE);
}

} // namespace

NexonApiError::NexonApiError(std::optional<int> status_, std::optional<std::string> code_,
                             std::optional<std::string> /*the server's text is not kept*/,
                             std::optional<std::string> url_)
    : RuntimeError(message_of(valid_code(code_)) + " [HTTP " + std::to_string(status_.value_or(0)) + " " +
                   valid_code(code_) + "]"),
      status(status_.value_or(0)), code(valid_code(code_)), api_message(message_of(code)),
      url(redact_url(url_.value_or(std::string())))
{
}

HttpStatusError::HttpStatusError(std::string url_, int status_, std::string reason_, HeaderList headers_,
                                 std::string body_)
    : Error(std::to_string(status_) + " " + reason_), url(std::move(url_)), status(status_), reason(std::move(reason_)),
      headers(std::move(headers_)), body(std::move(body_))
{
}

std::optional<std::string> HttpStatusError::header(std::string_view name) const
{
    const auto same = [](std::string_view a, std::string_view b) {
        return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
                   return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
               });
    };
    // The last of repeated headers wins, as a case-insensitive dictionary would keep it.
    std::optional<std::string> found;
    for (const auto& [key, value] : headers)
        if (same(key, name))
            found = value;
    return found;
}

NetworkError::NetworkError(std::string reason, std::exception_ptr cause_) : Error(std::move(reason)), cause(cause_) {}

// ---------------------------------------------------------------------------------------------
// Construction

namespace {

std::string checked_key(std::string key)
{
    if (py::strip(key).empty())
        throw InputError("NEXON Open API 키가 없습니다. 설정 > API 키 · 검색 속도에서 등록해 주세요.");
    return key;
}

EventPtr checked_event(EventPtr event)
{
    if (!event)
        throw std::invalid_argument("AdaptiveApiClient needs the owner's stop event");
    return event;
}

std::optional<std::filesystem::path> created_cache_dir(const std::filesystem::path& dir)
{
    if (dir.empty())
        return std::nullopt;
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec)
        throw FileError(os_error_text(ec, dir));
    return dir;
}

std::uint64_t next_client_id()
{
    static std::atomic<std::uint64_t> counter{0};
    return ++counter;
}

// Every report an owner did not ask for goes nowhere; later code calls them without a test.
ApiReports with_defaults(ApiReports reports)
{
    if (!reports.wait)
        reports.wait = [](double, WaitKind) {};
    if (!reports.pace)
        reports.pace = [](double) {};
    if (!reports.retry)
        reports.retry = [](const std::string&) {};
    return reports;
}

} // namespace

AdaptiveApiClient::AdaptiveApiClient(std::string key, EventPtr stop_event, ClientOptions options)
    : api_key(checked_key(std::move(key))), _api_key_scope(digest::sha256_hex(api_key)),
      cancel_event(checked_event(std::move(stop_event))), pause_event(std::move(options.pause_event)),
      minimum_interval(std::max(0.001, options.minimum_interval)),
      base_interval(std::max(minimum_interval, options.base_interval)),
      log_cb(options.log_cb ? std::move(options.log_cb) : LogCallback([](const std::string&) {})),
      cooldown_cb(options.cooldown_cb ? std::move(options.cooldown_cb) : CooldownCallback([](int) {})),
      cache_dir(created_cache_dir(options.cache_dir)), read_once_paths(std::move(options.read_once_paths)),
      unread_members(std::move(options.unread_members)), reports_(with_defaults(std::move(options.reports))),
      client_id_(next_client_id()), _transport_local(std::make_shared<Transport>())
{
    state_.current_interval = base_interval;
    if (cache_dir) {
        try {
            _sqlite_cache = &api_cache::get_api_cache(*cache_dir, CACHE_MAX_AGE_DAYS);
        } catch (const std::exception&) {
            _sqlite_cache = nullptr; // the per-URL files serve alone
        }
    }
    // A client made during a wait (a search started after a stop, or beside another's 429) says so
    // at once rather than sending nothing without a word; so does one that inherits a slowed pace.
    note_wait();
    note_pace();
}

bool AdaptiveApiClient::files_in_memory(std::string_view path) const
{
    return std::find(read_once_paths.begin(), read_once_paths.end(), path) == read_once_paths.end();
}

const std::vector<std::string>* AdaptiveApiClient::unread_members_of(std::string_view path) const
{
    const auto found = unread_members.find(path);
    if (found == unread_members.end() || found->second.empty() || files_in_memory(path))
        return nullptr;
    return &found->second;
}

void AdaptiveApiClient::check_cancel() const
{
    if (cancel_event->is_set())
        throw CancelledError();
    while (pause_event && pause_event->is_set()) {
        if (cancel_event->is_set())
            throw CancelledError();
        clock::sleep(0.1);
    }
}

// ---------------------------------------------------------------------------------------------
// Transport: one libcurl easy handle (with its own connection cache) per client and calling thread.

namespace {

struct Handle
{
    const curl_library::Functions* curl = nullptr;
    CURL* easy = nullptr;
    CURLM* multi = nullptr; // drives the transfer and keeps the connections between transfers
    curl_slist* headers = nullptr;
    char error_buffer[CURL_ERROR_SIZE] = {};
    std::string body;
    HeaderList response_headers;
    std::string reason;
    int sends = 0;               // request sends within one transfer
    const Event* stop = nullptr; // the owning client's stop event, which outlives the handle
    bool stopped = false;        // the stop ended the transfer
    bool too_large = false;      // the body passed ANSWER_BYTE_LIMIT, announced or received
    bool head_complete = false;  // the blank line after the last status line's headers arrived
    bool answer_began = false;   // a status line arrived: the server was there and answering
    // Decoded bytes per received byte of this handle's last compressed answer of some size: a
    // compressed answer announces its compressed length, and a body sized from that alone was grown
    // by doubling (copied four times) and then copied once more to shed the doubled room.
    double expansion = 0;

    ~Handle()
    {
        if (headers)
            curl->slist_free_all(headers);
        if (easy)
            curl->easy_cleanup(easy);
        if (multi)
            curl->multi_cleanup(multi);
    }
};

bool same_name(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// Whether the answer's body comes compressed (decoded by libcurl on its way to write_body).
bool is_compressed(const Handle& handle)
{
    for (const auto& [name, value] : handle.response_headers)
        if (same_name(name, "content-encoding"))
            return !value.empty() && !same_name(value, "identity");
    return false;
}

// Any return other than the count given ends the transfer with a write error.
std::size_t write_body(char* data, std::size_t size, std::size_t count, void* user)
{
    auto* handle = static_cast<Handle*>(user);
    const std::size_t bytes = size * count;
    if (bytes > ANSWER_BYTE_LIMIT - handle->body.size()) {
        handle->too_large = true;
        return 0;
    }
    if (handle->body.empty()) {
        // Sized once from the announced length: grown by doubling, an answer of 200 KB was copied
        // four times and touched fresh pages each time. A compressed answer is announced smaller:
        // it is sized by what the last one decoded to.
        curl_off_t announced = -1;
        if (handle->curl->easy_getinfo(handle->easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced) == CURLE_OK &&
            announced > 0 && std::uint64_t(announced) <= ANSWER_BYTE_LIMIT) {
            const double expected = is_compressed(*handle) && handle->expansion > 1
                                        ? double(announced) * handle->expansion * 1.02
                                        : double(announced);
            handle->body.reserve(std::size_t(std::min(expected, double(ANSWER_BYTE_LIMIT))));
        }
    }
    handle->body.append(data, bytes);
    return bytes;
}

// A Content-Length past the limit: the body is refused before any of it is read.
bool announces_too_much(std::string_view name, std::string_view value)
{
    if (!same_name(name, "content-length"))
        return false;
    unsigned long long length = 0;
    const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), length);
    if (ec == std::errc::result_out_of_range)
        return true;
    return ec == std::errc() && end == value.data() + value.size() && length > ANSWER_BYTE_LIMIT;
}

// One transfer on the handle, ended at once when the stop is set: the stop wakes the wait for the
// sockets, which otherwise sleeps up to a second when no data moves. `slow` is called once the transfer
// has taken longer than `slow_after` seconds (real time, as the transfer's own limits are).
CURLcode perform(Handle& handle, double slow_after, const std::function<void()>& slow)
{
    const curl_library::Functions& curl = *handle.curl;
    if (curl.multi_add_handle(handle.multi, handle.easy) != CURLM_OK)
        return CURLE_FAILED_INIT;
    const auto began = std::chrono::steady_clock::now();
    bool told_slow = false;
    CURLcode result = CURLE_RECV_ERROR; // unless the transfer reports its own end
    {
        const auto woken = handle.stop->listen([&curl, multi = handle.multi] { curl.multi_wakeup(multi); });
        for (;;) {
            int running = 0;
            if (curl.multi_perform(handle.multi, &running) != CURLM_OK)
                break;
            int queued = 0;
            bool done = running == 0;
            while (CURLMsg* message = curl.multi_info_read(handle.multi, &queued)) {
                if (message->msg == CURLMSG_DONE && message->easy_handle == handle.easy) {
                    result = message->data.result;
                    done = true;
                }
            }
            if (done)
                break;
            if (handle.stop->is_set()) {
                handle.stopped = true;
                break;
            }
            if (!told_slow &&
                std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count() > slow_after) {
                told_slow = true;
                slow();
            }
            const int wait_ms = told_slow ? 1000 : std::clamp(int(std::ceil(slow_after * 1000.0)), 1, 1000);
            if (curl.multi_poll(handle.multi, nullptr, 0, wait_ms, nullptr) != CURLM_OK)
                break;
        }
    }
    // A transfer left unfinished is broken off here and its connection closed.
    curl.multi_remove_handle(handle.multi, handle.easy);
    return result;
}

std::size_t read_header(char* data, std::size_t size, std::size_t count, void* user)
{
    auto* handle = static_cast<Handle*>(user);
    std::string_view line(data, size * count);
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n'))
        line.remove_suffix(1);
    if (line.empty()) {
        handle->head_complete = true;
    } else if (line.substr(0, 5) == "HTTP/") {
        // A new status line (after 1xx answers) starts the header set afresh.
        handle->answer_began = true;
        handle->head_complete = false;
        handle->response_headers.clear();
        handle->reason.clear();
        const auto first = line.find(' ');
        const auto second = first == std::string_view::npos ? first : line.find(' ', first + 1);
        if (second != std::string_view::npos)
            handle->reason = std::string(line.substr(second + 1));
    } else if (const auto colon = line.find(':'); colon != std::string_view::npos) {
        std::string_view value = line.substr(colon + 1);
        while (!value.empty() && (value.front() == ' ' || value.front() == '\t'))
            value.remove_prefix(1);
        while (!value.empty() && (value.back() == ' ' || value.back() == '\t'))
            value.remove_suffix(1);
        if (announces_too_much(line.substr(0, colon), value)) {
            handle->too_large = true;
            return 0;
        }
        handle->response_headers.emplace_back(std::string(line.substr(0, colon)), std::string(value));
    }
    return size * count;
}

// libcurl resends a request by itself when a reused connection dies before any answer; the client
// makes no retries of its own, so a second send within one transfer is refused and the transfer
// fails as a network error.
int before_send(void* user, char*, char*, int, int)
{
    auto* handle = static_cast<Handle*>(user);
    return ++handle->sends > 1 ? CURL_PREREQFUNC_ABORT : CURL_PREREQFUNC_OK;
}

// What the transport saw decides, not how long it took. Nothing of an answer came: the server cannot
// be talked to, whether it refused, never accepted, took the connection and then reset or closed it,
// kept silent past the time-out, or failed the TLS handshake (a server that cannot prove who it is
// cannot be talked to either, and trying it again does not change that). An answer that began and
// broke off (a trickle stopped by the low-speed or whole-exchange limit, a reset inside the body) is
// a broken answer from a server that is there. Failures of the client's own making are neither.
void classify(NetworkError& error, CURLcode result, bool answer_began)
{
    switch (result) {
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
    case CURLE_OPERATION_TIMEDOUT:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE:
    case CURLE_BAD_CONTENT_ENCODING:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
    case CURLE_WEIRD_SERVER_REPLY:
        break;
    default:
        return;
    }
    (answer_began ? error.broken_answer : error.unreachable) = true;
}

bool header_safe(std::string_view value)
{
    return value.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

} // namespace

struct AdaptiveApiClient::Transport
{
    std::mutex mutex;
    bool closed = false;
    std::vector<std::unique_ptr<Handle>> handles;
};

namespace {

// The calling thread's handles, by client id; each is released when the thread ends or its client
// goes, whichever comes first.
struct ThreadHandles
{
    struct Entry
    {
        std::weak_ptr<AdaptiveApiClient::Transport> owner;
        Handle* handle = nullptr;
    };
    std::unordered_map<std::uint64_t, Entry> entries;

    ~ThreadHandles()
    {
        for (auto& [id, entry] : entries)
            release(entry);
    }

    static void release(Entry& entry);
};

} // namespace

// Defined here, where Transport is complete.
void ThreadHandles::release(Entry& entry)
{
    auto owner = entry.owner.lock();
    if (!owner)
        return;
    std::lock_guard lock(owner->mutex);
    if (owner->closed)
        return;
    auto& handles = owner->handles;
    handles.erase(std::remove_if(handles.begin(), handles.end(),
                                 [&](const std::unique_ptr<Handle>& h) { return h.get() == entry.handle; }),
                  handles.end());
}

namespace {
ThreadHandles& thread_handles()
{
    return per_thread::get([] { return ThreadHandles(); });
}
} // namespace

AdaptiveApiClient::~AdaptiveApiClient()
{
    {
        std::lock_guard lock(_transport_local->mutex);
        _transport_local->closed = true;
        _transport_local->handles.clear();
    }
    // A client goes when its search or lookup ends: what it left in memory goes back once expired.
    try {
        release_api_memory_after_search();
    } catch (...) {
        // Only a lock can fail there; the entries still go at their next lookup or eviction.
    }
}

std::string AdaptiveApiClient::_transport_get(const std::string& url, double timeout)
{
    if (!service_settings::is_allowed_url(url))
        throw RuntimeError("보안 연결(https)이 아닌 서버 주소로는 API 키를 보낼 수 없습니다.");
    if (!header_safe(api_key))
        throw NetworkError("API 키에 헤더에 쓸 수 없는 문자가 있습니다.");

    Handle* handle = nullptr;
    ThreadHandles& mine = thread_handles();
    if (auto found = mine.entries.find(client_id_); found != mine.entries.end()) {
        handle = found->second.handle;
    } else {
        const curl_library::Functions& curl = curl_library::get(); // throws when libcurl cannot be opened
        auto created = std::make_unique<Handle>();
        created->curl = &curl;
        created->easy = curl.easy_init();
        created->multi = curl.multi_init();
        if (!created->easy || !created->multi)
            throw NetworkError("libcurl을 초기화하지 못했습니다.");
        curl.multi_setopt(created->multi, CURLMOPT_MAXCONNECTS, 2L);
        created->headers = curl.slist_append(created->headers, "accept: application/json");
        created->headers = curl.slist_append(created->headers, ("x-nxopen-api-key: " + api_key).c_str());
        created->headers = curl.slist_append(created->headers, "User-Agent: Kelvarn/2.x");
        CURL* easy = created->easy;
        curl.easy_setopt(easy, CURLOPT_HTTPHEADER, created->headers);
        curl.easy_setopt(easy, CURLOPT_ERRORBUFFER, created->error_buffer);
        curl.easy_setopt(easy, CURLOPT_WRITEFUNCTION, write_body);
        curl.easy_setopt(easy, CURLOPT_WRITEDATA, created.get());
        curl.easy_setopt(easy, CURLOPT_HEADERFUNCTION, read_header);
        curl.easy_setopt(easy, CURLOPT_HEADERDATA, created.get());
        curl.easy_setopt(easy, CURLOPT_PREREQFUNCTION, before_send);
        curl.easy_setopt(easy, CURLOPT_PREREQDATA, created.get());
        created->stop = cancel_event.get();
        curl.easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
        curl.easy_setopt(easy, CURLOPT_HTTPGET, 1L);
        curl.easy_setopt(easy, CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_1_1));
        curl.easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
        curl.easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "gzip, deflate"); // decoded by libcurl
        curl.easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
        curl.easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
        curl.easy_setopt(easy, CURLOPT_MAXCONNECTS, 2L);
#if LIBCURL_VERSION_NUM >= 0x075500
        curl.easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
#else
        curl.easy_setopt(easy, CURLOPT_PROTOCOLS, long(CURLPROTO_HTTP | CURLPROTO_HTTPS));
#endif
        handle = created.get();
        {
            std::lock_guard lock(_transport_local->mutex);
            _transport_local->handles.push_back(std::move(created));
        }
        // Entries of clients that are gone are dropped as new ones arrive.
        std::erase_if(mine.entries, [](const auto& item) { return item.second.owner.expired(); });
        mine.entries[client_id_] = {_transport_local, handle};
    }

    const curl_library::Functions& curl = *handle->curl;
    CURL* easy = handle->easy;
    handle->body.clear();
    handle->response_headers.clear();
    handle->reason.clear();
    handle->sends = 0;
    handle->stopped = false;
    handle->too_large = false;
    handle->head_complete = false;
    handle->answer_began = false;
    handle->error_buffer[0] = '\0';
    // The time-out bounds the connection set-up and each wait for data; a trickle of a few bytes
    // defeats it, so the whole exchange has a limit of its own.
    const auto milliseconds = [](double seconds) {
        return std::max(1L, long(std::ceil(std::min(std::max(0.0, seconds), 1e6) * 1000.0)));
    };
    curl.easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, milliseconds(timeout));
    curl.easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl.easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, std::max(1L, long(std::ceil(timeout))));
    curl.easy_setopt(easy, CURLOPT_TIMEOUT_MS, milliseconds(transfer_time_limit));
    curl.easy_setopt(easy, CURLOPT_URL, url.c_str());

    // An answer that takes long says so on the owner's status until it comes (a trickle, a proxy that
    // holds the line): nothing else moves meanwhile.
    bool slow = false;
    struct SlowEnd
    {
        AdaptiveApiClient& client;
        const bool& slow;
        ~SlowEnd()
        {
            if (!slow)
                return;
            try {
                client.note_slow(false);
            } catch (...) {
                // a stop while the report waited for its turn: the owner's status is its own
            }
        }
    } slow_end{*this, slow};
    const CURLcode result = perform(*handle, slow_answer_seconds, [this, &slow] {
        slow = true;
        try {
            note_slow(true);
        } catch (...) {
            // a stop while the report waited for its turn ends the transfer at its next pass
        }
    });
    if (result != CURLE_OK)
        std::string().swap(handle->body); // a broken-off body holds no memory until the next answer
    if (handle->stopped)
        throw CancelledError();
    if (handle->too_large)
        throw DataError(std::string(ANSWER_TOO_LARGE_MESSAGE));
    if (result != CURLE_OK) {
        std::string reason = handle->error_buffer[0] ? handle->error_buffer : curl.easy_strerror(result);
        NetworkError error(std::move(reason), std::make_exception_ptr(RuntimeError(std::string("libcurl error ") +
                                                                                   std::to_string(int(result)))));
        classify(error, result, handle->answer_began);
        throw error;
    }
    // libcurl ends a transfer as done when the connection closes inside the head, or at the end of
    // a body it has no length for: an answer cut short is the network error, never an empty body.
    curl_off_t announced = -1, received = 0;
    const bool short_body =
        curl.easy_getinfo(easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced) == CURLE_OK && announced >= 0 &&
        curl.easy_getinfo(easy, CURLINFO_SIZE_DOWNLOAD_T, &received) == CURLE_OK && received < announced;
    if (!handle->head_complete || short_body) {
        std::string().swap(handle->body);
        NetworkError error(handle->head_complete ? "응답 본문이 끝나기 전에 연결이 끊겼습니다."
                                                 : "응답 헤더가 끝나기 전에 연결이 끊겼습니다.");
        // A connection closed with nothing of an answer fails the transfer itself (CURLE_GOT_NOTHING):
        // what ends here began as an answer.
        error.broken_answer = true;
        throw error;
    }
    // The smallest answers (an id, a few fields) compress less and would size the next large one
    // short. Whatever the ratio, no body is sized past ANSWER_BYTE_LIMIT.
    if (curl_off_t compressed = 0; curl.easy_getinfo(easy, CURLINFO_SIZE_DOWNLOAD_T, &compressed) == CURLE_OK &&
                                   compressed >= 1024 && handle->body.size() > std::size_t(compressed) &&
                                   is_compressed(*handle))
        handle->expansion = double(handle->body.size()) / double(compressed);
    long status = 0;
    curl.easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    std::string body = std::move(handle->body);
    handle->body.clear();
    if (status >= 400)
        throw HttpStatusError(url, int(status), std::move(handle->reason), std::move(handle->response_headers),
                              std::move(body));
    return body;
}

} // namespace kelvarn::core::equipment_engine
