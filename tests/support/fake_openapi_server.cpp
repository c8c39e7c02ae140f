#include "support/fake_openapi_server.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <thread>

#include <httplib.h>

#ifndef _WIN32
#include <netinet/tcp.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include "kelvarn/base/path_text.h"

namespace kelvarn::testing {

namespace {

constexpr std::string_view kApiPrefix = "/maplestory/v1/";
constexpr std::string_view kStaticPrefix = "/static/";
constexpr std::string_view kStaticRoot = "/static/maplestory/";
constexpr std::string_view kKeyHeader = "x-nxopen-api-key";
// A worker stays with its connection until that closes, idle keep-alive time included, so this
// bounds the connections served at once rather than the requests.
constexpr std::size_t kWorkerThreads = 64;
// Checked before a piece is appended, so the copy can pass the limit by less than one 4096-byte
// buffer.
constexpr std::size_t kRawLimit = 64 * 1024;
constexpr std::size_t kDroppedBodyLength = 64;

#ifdef _WIN32
// Winsock raises no SIGPIPE, and its socket calls are named apart from the file calls.
constexpr int kSendFlags = 0;
int poll_fds(pollfd* fds, unsigned long count, int timeout)
{
    return ::WSAPoll(fds, count, timeout);
}
int close_socket(socket_t sock)
{
    ::shutdown(sock, SD_BOTH);
    return ::closesocket(sock);
}
// Closes with a reset instead of the orderly end: the peer's next read or write fails.
int reset_socket(socket_t sock)
{
    const linger abort{1, 0};
    ::setsockopt(sock, SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&abort), sizeof abort);
    return ::closesocket(sock);
}
#else
constexpr int kSendFlags = MSG_NOSIGNAL;
int poll_fds(pollfd* fds, nfds_t count, int timeout)
{
    return ::poll(fds, count, timeout);
}
int close_socket(socket_t sock)
{
    ::shutdown(sock, SHUT_RDWR);
    return ::close(sock);
}
// Linger switched on with zero seconds makes close drop unsent data and send a reset. There is no
// shutdown first, as in close_socket, because that would already begin the orderly end.
int reset_socket(socket_t sock)
{
    const linger abort{1, 0};
    ::setsockopt(sock, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
    return ::close(sock);
}
#endif

// The sizes are compared first because std::equal is given no end for `b`. The casts matter too:
// tolower is undefined for the negative values a plain char can hold.
bool iequals(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// Strips spaces and tabs only. For " a b\t" first is 1 and last is 3, so three characters, "a b",
// remain. Blank text returns early, since substr from npos would throw.
std::string trim(std::string_view text)
{
    auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return {};
    auto last = text.find_last_not_of(" \t");
    return std::string(text.substr(first, last - first + 1));
}

// Returns a positive number when ready, 0 on timeout and -1 on error. The timeout is cut to whole
// milliseconds, so 0 s and 10000 us poll for 10 ms, while anything under 1000 us does not wait at
// all. A signal restarts the poll with the full timeout.
int poll_socket(socket_t sock, short events, time_t sec, time_t usec)
{
    pollfd fd{sock, events, 0};
    auto timeout = static_cast<int>(sec * 1000 + usec / 1000);
    int result;
    do {
        result = poll_fds(&fd, 1, timeout);
    } while (result < 0 && errno == EINTR);
    // An error that comes together with readable data still counts as ready, so the bytes that did
    // arrive can be read first.
    if (result > 0 && (fd.revents & (POLLERR | POLLNVAL)) && !(fd.revents & POLLIN))
        return -1;
    return result;
}

// On failure `ip` and `port` keep the values the caller gave them. The numeric flags keep
// getnameinfo from doing a name lookup, which could stall a request.
void address_of(socket_t sock, bool peer, std::string& ip, int& port)
{
    sockaddr_storage address{};
    socklen_t length = sizeof(address);
    auto* raw = reinterpret_cast<sockaddr*>(&address);
    if ((peer ? ::getpeername(sock, raw, &length) : ::getsockname(sock, raw, &length)) != 0)
        return;
    char host[NI_MAXHOST];
    char service[NI_MAXSERV];
    if (::getnameinfo(raw, length, host, sizeof(host), service, sizeof(service), NI_NUMERICHOST | NI_NUMERICSERV) ==
        0) {
        ip = host;
        port = std::atoi(service);
    }
}

// A socket stream that keeps a copy of what httplib reads, so that the handler can see the request
// headers in the order and spelling the client sent (httplib only keeps a sorted map).
class RecordingStream final : public httplib::Stream
{
public:
    RecordingStream(socket_t sock, time_t read_sec, time_t read_usec, time_t write_sec, time_t write_usec)
        : sock_(sock), read_sec_(read_sec), read_usec_(read_usec), write_sec_(write_sec), write_usec_(write_usec)
    {
    }

    bool is_readable() const override
    {
        // Bytes already taken from the socket count as readable. Polling alone would report
        // nothing when the kernel buffer is empty but ours is not.
        return buffered_ < filled_ || poll_socket(sock_, POLLIN, read_sec_, read_usec_) > 0;
    }
    bool is_writable() const override { return poll_socket(sock_, POLLOUT, write_sec_, write_usec_) > 0; }

    // Serves from buffer_ and calls recv only once that is used up, so one call may return fewer
    // bytes than asked for. A return of 0 means the peer closed, and -1 a timeout or an error.
    ssize_t read(char* ptr, size_t size) override
    {
        if (buffered_ >= filled_) {
            if (!is_readable())
                return -1;
            ssize_t got;
            do {
                got = ::recv(sock_, buffer_, static_cast<int>(sizeof(buffer_)), 0);
            } while (got < 0 && errno == EINTR);
            if (got <= 0)
                return got;
            buffered_ = 0;
            filled_ = static_cast<std::size_t>(got);
        }
        auto count = std::min(size, filled_ - buffered_);
        std::memcpy(ptr, buffer_ + buffered_, count);
        // Only bytes handed to httplib are copied, not all that were received. The start of a
        // following request that came in the same recv therefore stays out of this request's copy.
        if (raw_.size() < kRawLimit)
            raw_.append(ptr, count);
        buffered_ += count;
        return static_cast<ssize_t>(count);
    }

    // May send less than `size`; the return value tells how much went out. After cut() it fails
    // without touching the socket.
    ssize_t write(const char* ptr, size_t size) override
    {
        if (cut_ || !is_writable())
            return -1;
        ssize_t sent;
        do {
            sent = ::send(sock_, ptr, static_cast<int>(size), kSendFlags);
        } while (sent < 0 && errno == EINTR);
        return sent;
    }

    void get_remote_ip_and_port(std::string& ip, int& port) const override { address_of(sock_, true, ip, port); }
    void get_local_ip_and_port(std::string& ip, int& port) const override { address_of(sock_, false, ip, port); }
    socket_t socket() const override { return sock_; }

    // True when recv fetched more than the last request used, as with a client that sends its next
    // request without waiting for the answer.
    bool has_pending_bytes() const { return buffered_ < filled_; }
    // Clears the copy but not buffer_, which may already hold the beginning of the request now
    // starting.
    void start_request() { raw_.clear(); }
    const std::string& raw() const { return raw_; }
    // The connection closes after the current answer, whatever keep-alive says.
    void close_after() { close_after_ = true; }
    bool closing() const { return close_after_; }
    // Nothing more goes out: httplib's own answer after a scripted raw reply fails to write.
    void cut()
    {
        cut_ = true;
        close_after_ = true;
    }
    // The same, and the connection is then reset rather than closed.
    void reset()
    {
        cut();
        reset_ = true;
    }
    bool resetting() const { return reset_; }

private:
    // Not owned: the stream never closes it. process_and_close_socket does so after the last
    // request.
    socket_t sock_;
    time_t read_sec_, read_usec_, write_sec_, write_usec_;
    char buffer_[4096];
    std::size_t buffered_ = 0;
    std::size_t filled_ = 0;
    std::string raw_;
    bool close_after_ = false;
    bool cut_ = false;
    bool reset_ = false;
};

// The stream of the connection this worker is serving. httplib gives handlers only a Request and a
// Response, but calls them on the worker's own thread, so raw_headers and answer reach the stream
// through this. It is null outside process_and_close_socket.
thread_local RecordingStream* t_stream = nullptr;

// Replaces httplib's per-connection loop so that each connection runs over a RecordingStream and
// can end in a close or a reset, as the answer decided.
class RecordingServer final : public httplib::Server
{
public:
    explicit RecordingServer(std::size_t worker_threads)
    {
        keep_alive_max_count_ = 100;
        // httplib's default adds SO_REUSEPORT, which would let two servers share one fixed port.
        set_socket_options([](socket_t sock) {
            int yes = 1;
            const auto* flag = reinterpret_cast<const char*>(&yes);
#ifdef _WIN32
            // Windows' SO_REUSEADDR is that sharing; its default already allows a port in TIME_WAIT.
            ::setsockopt(sock, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, flag, sizeof(yes));
#else
            ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, flag, sizeof(yes));
#endif
            // An answer goes out as head and body in two writes: without this the body of a
            // kept-alive answer waits for the client's delayed ACK.
            ::setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, flag, sizeof(yes));
        });
        set_tcp_nodelay(true);
        // httplib calls this each time it starts listening and owns the pool it gets, so a server
        // that stops and listens again has fresh workers.
        new_task_queue = [worker_threads] { return new httplib::ThreadPool(worker_threads); };
    }

    // httplib listens with a backlog of 5; a burst of parallel clients needs more.
    void widen_backlog()
    {
        ::listen(svr_sock_, SOMAXCONN);
    }

private:
    bool stopped() const
    {
        // httplib's stop() swaps the listening socket for INVALID_SOCKET, which lets the workers
        // notice the stop without a flag of their own.
        return svr_sock_ == INVALID_SOCKET;
    }

    // Waits for the next request on a kept-alive connection in short slices, so that stopping the
    // server never waits for an idle client.
    bool wait_for_request(socket_t sock, const RecordingStream& stream) const
    {
        // A request that is already buffered would not show up in a poll of the socket, and the
        // connection would sit here until the keep-alive time ran out.
        if (stream.has_pending_bytes())
            return true;
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(keep_alive_timeout_sec_);
        while (!stopped() && std::chrono::steady_clock::now() < deadline) {
            // Each slice lasts 10 ms, which is about the longest an idle connection can hold up a
            // stop. A client that hangs up also makes the poll return, and the read that follows
            // then finds the end.
            auto ready = poll_socket(sock, POLLIN, 0, 10000);
            if (ready != 0)
                return ready > 0;
        }
        return false;
    }

    // Serves up to keep_alive_max_count_ requests one after another. On the last one (left == 1)
    // httplib is told to close, so the client learns from the answer that the connection ends. A
    // failed request, a close that httplib reports or a stream marked as closing ends the loop
    // early.
    bool process_and_close_socket(socket_t sock) override
    {
        RecordingStream stream(sock, read_timeout_sec_, read_timeout_usec_, write_timeout_sec_, write_timeout_usec_);
        t_stream = &stream;
        bool ok = false;
        for (auto left = keep_alive_max_count_; left > 0 && wait_for_request(sock, stream); --left) {
            stream.start_request();
            bool closed = false;
            ok = process_request(stream, left == 1, closed, nullptr);
            if (!ok || closed || stream.closing())
                break;
        }
        // The stream is a local and the thread goes back to the pool, so a pointer left here would
        // dangle.
        t_stream = nullptr;
        if (stream.resetting())
            reset_socket(sock);
        else
            close_socket(sock);
        return ok;
    }
};

// Splits first and decodes afterwards, so an encoded '&' or '=' stays part of its name or value.
// "a=1&&b" gives (a, 1) and (b, empty): the empty part is skipped, and a part without '=' has an
// empty value. Only the first '=' separates, so "k=a=b" has the value "a=b". Order and repeated
// names are kept.
Pairs parse_query(std::string_view query)
{
    Pairs pairs;
    std::size_t start = 0;
    while (start <= query.size()) {
        auto end = query.find('&', start);
        if (end == std::string_view::npos)
            end = query.size();
        auto part = query.substr(start, end - start);
        if (!part.empty()) {
            auto eq = part.find('=');
            auto name = std::string(part.substr(0, eq));
            auto value = eq == std::string_view::npos ? std::string() : std::string(part.substr(eq + 1));
            pairs.emplace_back(httplib::detail::decode_url(name, true), httplib::detail::decode_url(value, true));
        }
        start = end + 1;
    }
    return pairs;
}

// The request headers exactly as the client sent them; falls back to httplib's map without the
// entries httplib adds itself.
Pairs raw_headers(const httplib::Request& req)
{
    Pairs headers;
    if (t_stream) {
        const std::string& raw = t_stream->raw();
        // The copy begins with the request line, so the first line end found is where the headers
        // start and the first blank line is where they stop, even if body bytes follow.
        auto end = raw.find("\r\n\r\n");
        auto pos = raw.find("\r\n");
        if (end != std::string::npos && pos != std::string::npos) {
            // `pos` rests on the line end before the next header. The last header's line end is
            // the start of the blank line, so there pos equals end and the loop stops. A request
            // without headers never enters it.
            while (pos < end) {
                pos += 2;
                auto next = raw.find("\r\n", pos);
                auto line = std::string_view(raw).substr(pos, next - pos);
                auto colon = line.find(':');
                if (colon != std::string_view::npos)
                    headers.emplace_back(std::string(line.substr(0, colon)), trim(line.substr(colon + 1)));
                pos = next;
            }
            return headers;
        }
    }
    for (const auto& [name, value] : req.headers) {
        if (name != "REMOTE_ADDR" && name != "REMOTE_PORT" && name != "LOCAL_ADDR" && name != "LOCAL_PORT")
            headers.emplace_back(name, value);
    }
    return headers;
}

// The first match wins when a name is repeated. A present but empty value comes back as an empty
// string, which differs from nullopt for a missing name.
std::optional<std::string> find_pair(const Pairs& pairs, const std::string& name, bool ignore_case)
{
    for (const auto& [key, value] : pairs) {
        if (ignore_case ? iequals(key, name) : key == name)
            return value;
    }
    return std::nullopt;
}

// "k=v&k2=v2" with keys sorted (stable, so repeated keys keep their order): the fixture file name.
std::string canonical_params(Pairs params)
{
    // `params` is a copy, so the caller's order survives. b=2, a=1, a=0 becomes "a=1&a=0&b=2":
    // only the names are compared, and the two a's stay as sent.
    std::stable_sort(params.begin(), params.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::string text;
    for (const auto& [key, value] : params) {
        if (!text.empty())
            text += '&';
        text += key;
        text += '=';
        text += value;
    }
    return text;
}

// A relative path below the fixture folder, or nothing when it could leave it.
std::optional<std::filesystem::path> safe_relative(std::string_view relative)
{
    if (relative.empty() || relative.find('\0') != std::string_view::npos ||
        relative.find('\\') != std::string_view::npos)
        return std::nullopt;
    std::filesystem::path result;
    std::size_t start = 0;
    // The <= lets a trailing slash be seen: for "a/" the second round starts at 2, the size, finds
    // an empty segment and rejects the path. "a//b" is rejected the same way.
    while (start <= relative.size()) {
        auto end = relative.find('/', start);
        if (end == std::string_view::npos)
            end = relative.size();
        auto segment = relative.substr(start, end - start);
        if (segment.empty() || segment == "." || segment == "..")
            return std::nullopt;
        result /= path_text::from_utf8(segment);
        start = end + 1;
    }
    return result;
}

// The error_code overload turns a file system error into nullopt instead of an exception in a
// worker. Folders give nullopt too, while an empty file gives an empty string.
std::optional<std::string> read_file(const std::filesystem::path& file)
{
    std::error_code error;
    if (!std::filesystem::is_regular_file(file, error))
        return std::nullopt;
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string content_type_for(const std::filesystem::path& file)
{
    static const std::map<std::string, std::string> types = {
        {".png", "image/png"}, {".webp", "image/webp"},   {".jpg", "image/jpeg"},        {".jpeg", "image/jpeg"},
        {".gif", "image/gif"}, {".svg", "image/svg+xml"}, {".json", "application/json"},
    };
    // The extension is compared as spelled, so ".PNG" falls through to application/octet-stream.
    auto found = types.find(file.extension().string());
    return found == types.end() ? "application/octet-stream" : found->second;
}

// Compact output. Text that is not valid UTF-8 gets replacement characters, where the default
// error handler would throw.
std::string dump(const Json& body)
{
    return body.dump(-1, ' ', false, Json::error_handler_t::replace);
}

} // namespace

std::optional<std::string> RecordedRequest::header(const std::string& name) const
{
    return find_pair(headers, name, true);
}

// Unlike header names, parameter names must match in case.
std::optional<std::string> RecordedRequest::param(const std::string& name) const
{
    return find_pair(params, name, false);
}

ScriptedResponse ScriptedResponse::json(const Json& body, int status)
{
    ScriptedResponse response;
    response.status = status;
    response.body = dump(body);
    return response;
}

ScriptedResponse ScriptedResponse::trickle(std::string body, std::size_t bytes, double pause)
{
    auto response = raw(200, std::move(body), "application/octet-stream");
    // At least 1, because answer() reads 0 as "do not trickle" and the body would go out in one
    // go.
    response.trickle_bytes = std::max<std::size_t>(1, bytes);
    response.trickle_pause = pause;
    return response;
}

// The body is a JSON object padded to exactly `bytes`: head and tail take 8 + 2, so 100 gets 90
// x's. Anything up to 10 gives the bare 10-byte object with an empty pad.
ScriptedResponse ScriptedResponse::of_size(std::size_t bytes)
{
    constexpr std::string_view head = "{\"pad\":\"", tail = "\"}";
    std::string body(head);
    body.append(bytes > head.size() + tail.size() ? bytes - head.size() - tail.size() : 0, 'x');
    body.append(tail);
    return raw(200, std::move(body), "application/octet-stream");
}

ScriptedResponse ScriptedResponse::error(int status, const std::string& name, const std::string& message)
{
    return json(Json{{"error", Json{{"name", name}, {"message", message}}}}, status);
}

ScriptedResponse ScriptedResponse::too_many(std::optional<std::string> retry_after)
{
    auto response = error(429, "OPENAPI00007", "Too Many Requests");
    if (retry_after)
        response.headers.emplace_back("Retry-After", *retry_after);
    return response;
}

// State shared by the test's thread and the workers. `mutex` guards the members declared after it;
// `dir` and `port` are set before the accept loop first runs and are then only read.
struct FakeOpenApiServer::Impl
{
    explicit Impl(std::size_t worker_threads) : server(worker_threads) {}

    std::filesystem::path dir;
    RecordingServer server;
    std::thread thread;
    std::atomic<bool> finished = false;
    int port = 0;

    // Runs the accept loop on its own thread and returns once it runs (false: it ended at once).
    // httplib tells only by polling; its stop() is a no-op until the loop runs, so a destructor
    // right after the start could otherwise hang.
    bool start_accepting()
    {
        finished = false;
        thread = std::thread([this] {
            server.listen_after_bind();
            // Without this flag a loop that ended at once would leave the caller spinning, since
            // is_running() would never turn true.
            finished = true;
        });
        while (!server.is_running() && !finished)
            std::this_thread::yield();
        return !finished;
    }

    mutable std::mutex mutex;
    std::condition_variable stopping_signal;
    bool stopping = false;
    std::string api_key;
    std::map<std::string, std::string> fixtures; // endpoint + '?' + canonical params -> body
    std::map<std::string, std::string> defaults;
    std::map<std::string, std::deque<ScriptedResponse>> scripts;
    std::function<std::optional<ScriptedResponse>(const RecordedRequest&)> handler;
    std::function<std::optional<ScriptedResponse>(const RecordedRequest&)> static_handler;
    std::map<std::string, std::pair<std::string, std::string>> statics; // path -> bytes, content type
    std::vector<RecordedRequest> log;
    bool keep_log = true;
    // Counts on when keep_log is off, unlike the log.
    std::size_t request_total = 0;
    double answer_delay = 0.0; // added to every API answer
    std::size_t handlers_running = 0;
    std::condition_variable handlers_idle;

    using Handler = std::function<std::optional<ScriptedResponse>(const RecordedRequest&)>;

    // A copy of a test's handler, counted as running from the moment it is taken, under the lock that
    // guards the handler, until it is let go: wait_for_handlers never misses one about to be called,
    // and once a test has cleared its handler and waited, none of its handlers runs again.
    class HandlerTurn
    {
    public:
        // The mutex is held by the caller.
        HandlerTurn(Impl& impl, const Handler& source) : impl_(impl), handler_(source) { ++impl_.handlers_running; }
        // Takes the mutex itself, so a turn must not end while its thread holds that mutex, or the
        // thread deadlocks.
        ~HandlerTurn()
        {
            std::lock_guard lock(impl_.mutex);
            if (--impl_.handlers_running == 0)
                impl_.handlers_idle.notify_all();
        }
        // A copy would lower the count a second time for a single increment.
        HandlerTurn(const HandlerTurn&) = delete;
        HandlerTurn& operator=(const HandlerTurn&) = delete;
        std::optional<ScriptedResponse> operator()(const RecordedRequest& request) const { return handler_(request); }

    private:
        Impl& impl_;
        // A copy of its own lets set_handler replace the shared one while this call is still
        // running.
        const Handler handler_;
    };

    // Must run on the worker serving the request, because raw_headers reads that thread's stream.
    // Parsing happens before the lock is taken, so parallel requests wait only for the count and
    // the log.
    RecordedRequest record(const httplib::Request& req, std::string endpoint)
    {
        RecordedRequest entry;
        entry.method = req.method;
        entry.path = req.path;
        entry.endpoint = std::move(endpoint);
        // The target is still encoded, whereas `path` is already decoded, so raw_query keeps the
        // client's own spelling. It stays empty without a '?'.
        auto mark = req.target.find('?');
        if (mark != std::string::npos)
            entry.raw_query = req.target.substr(mark + 1);
        entry.params = parse_query(entry.raw_query);
        entry.headers = raw_headers(req);
        std::lock_guard lock(mutex);
        ++request_total;
        if (keep_log)
            log.push_back(entry);
        return entry;
    }

    // The hold comes first, then the delays, then the way of replying, so a raw reply or a dropped
    // connection can be held and delayed as well. `extra_delay` adds up with the response's own:
    // 0.2 and 0.3 wait 0.5 seconds.
    void answer(const ScriptedResponse& response, httplib::Response& res, double extra_delay = 0.0)
    {
        if (response.hold) {
            // In slices, so that stopping the server never waits for a release that never comes.
            while (!response.hold->wait(0.01)) {
                std::lock_guard lock(mutex);
                if (stopping)
                    break;
            }
        }
        if (const double delay = response.delay_seconds + extra_delay; delay > 0) {
            std::unique_lock lock(mutex);
            // The mutex is free during the wait, so other requests go on, and a stop ends the
            // delay at once.
            stopping_signal.wait_for(lock, std::chrono::duration<double>(delay), [this] { return stopping; });
        }
        if (response.raw_reply && t_stream) {
            // Written straight to the socket, past httplib. The cut must come afterwards, since it
            // makes every later write fail, this one included.
            t_stream->write(response.raw_reply->data(), response.raw_reply->size());
            if (response.reset_connection)
                t_stream->reset();
            else
                t_stream->cut();
            return;
        }
        if (response.drop_connection) {
            // Headers promising a body that never comes: a client that got no bytes at all on a
            // kept-alive connection (libcurl) would silently resend the request instead of failing.
            res.status = response.status;
            res.set_content_provider(kDroppedBodyLength, response.content_type,
                                     [](std::size_t, std::size_t, httplib::DataSink&) { return false; });
            // The client still waits for the promised bytes, so the connection has to end for it
            // to see the failure.
            if (t_stream)
                t_stream->close_after();
            return;
        }
        res.status = response.status;
        if (response.trickle_bytes > 0)
            trickle(response, res);
        else
            res.set_content(response.body, response.content_type.c_str());
        for (const auto& [name, value] : response.headers)
            res.set_header(name.c_str(), value);
    }

    // httplib calls the provider only after the request handler has returned, when `response` may
    // be gone. The lambda therefore holds copies, with the body shared among them.
    void trickle(const ScriptedResponse& response, httplib::Response& res)
    {
        auto body = std::make_shared<const std::string>(response.body);
        // Writes the piece at `offset`, then pauses; false ends the answer and its connection.
        auto piece = [this, body, bytes = response.trickle_bytes, pause = response.trickle_pause,
                      sending = response.sending](std::size_t offset, httplib::DataSink& sink) {
            if (offset >= body->size())
                return false; // an announced length past the body
            // A body of 10 bytes with pieces of 4 goes out as 4, 4 and 2, at offsets 0, 4 and 8.
            if (!sink.write(body->data() + offset, std::min(bytes, body->size() - offset)))
                return false;
            // Signalled after the write and before the pause, so a waiting test knows that some of
            // the body has gone out while the rest is still to come.
            if (sending)
                sending->set();
            std::unique_lock lock(mutex);
            if (pause > 0)
                stopping_signal.wait_for(lock, std::chrono::duration<double>(pause), [this] { return stopping; });
            // Read under the lock taken above, which is needed even without a pause: a stop then
            // ends the answer after the current piece.
            return !stopping;
        };
        if (response.announced_length) {
            res.set_content_provider(
                *response.announced_length, response.content_type,
                [piece](std::size_t offset, std::size_t, httplib::DataSink& sink) { return piece(offset, sink); });
            return;
        }
        res.set_chunked_content_provider(response.content_type,
                                         [piece, size = body->size()](std::size_t offset, httplib::DataSink& sink) {
                                             // The full body ends in an orderly way with done().
                                             // An empty one gets there on the first call, without
                                             // passing through `piece`, which would report a
                                             // failure.
                                             if (offset < size)
                                                 return piece(offset, sink);
                                             sink.done();
                                             return true;
                                         });
    }

    // Takes each response out as it is used. An endpoint's own queue goes before the "*" queue,
    // and a used-up queue stays in the map, hence the check for empty.
    std::optional<ScriptedResponse> next_script(const std::string& endpoint)
    {
        std::lock_guard lock(mutex);
        for (const auto& key : {endpoint, std::string("*")}) {
            auto found = scripts.find(key);
            if (found != scripts.end() && !found->second.empty()) {
                auto response = std::move(found->second.front());
                found->second.pop_front();
                return response;
            }
        }
        return std::nullopt;
    }

    // Looks from exact to general: a body set for these parameters, a file named after them, the
    // endpoint's set default, then its default.json. With folder `dir`, x/y?b=2&a=1 reads
    // dir/x/y/a=1&b=2.json. The lock is not held while files are read.
    std::optional<std::string> fixture_body(const RecordedRequest& request)
    {
        auto canonical = canonical_params(request.params);
        {
            std::lock_guard lock(mutex);
            auto found = fixtures.find(request.endpoint + '?' + canonical);
            if (found != fixtures.end())
                return found->second;
        }
        auto folder = dir.empty() ? std::nullopt : safe_relative(request.endpoint);
        // Parameters are decoded text, so a value may contain a slash, which would point into
        // another folder. Such a request skips the exact file and goes on to the defaults.
        if (folder && canonical.find('/') == std::string::npos && canonical.find('\0') == std::string::npos) {
            if (auto body = read_file(dir / *folder / path_text::from_utf8(canonical + ".json")))
                return body;
        }
        {
            std::lock_guard lock(mutex);
            auto found = defaults.find(request.endpoint);
            if (found != defaults.end())
                return found->second;
        }
        if (folder)
            return read_file(dir / *folder / "default.json");
        return std::nullopt;
    }

    void serve_api(const httplib::Request& req, httplib::Response& res)
    {
        // Recorded before the key is checked, so refused requests show up in the log and the count
        // too.
        auto request = record(req, req.path.substr(kApiPrefix.size()));

        auto key = request.header(std::string(kKeyHeader));
        std::string expected;
        std::optional<HandlerTurn> dynamic;
        double delay = 0.0;
        {
            // Key, handler and delay are taken under one lock, so they belong to the same moment,
            // and the handler's turn is counted before a test can clear it.
            std::lock_guard lock(mutex);
            expected = api_key;
            if (handler)
                dynamic.emplace(*this, handler);
            delay = answer_delay;
        }
        // A missing or empty key is refused even when the test has set none; in that case any
        // other key will do.
        if (!key || key->empty() || (!expected.empty() && *key != expected))
            return answer(ScriptedResponse::error(400, "OPENAPI00005", "Please input valid api key"), res, delay);

        if (dynamic) {
            auto response = (*dynamic)(request);
            // The turn ends before the answer goes out, so wait_for_handlers waits for the call
            // itself and not for a long hold or delay after it. A handler that returned nothing
            // leaves the request to the scripts and fixtures.
            dynamic.reset();
            if (response)
                return answer(*response, res, delay);
        }
        if (auto response = next_script(request.endpoint))
            return answer(*response, res, delay);
        if (auto body = fixture_body(request)) {
            ScriptedResponse response;
            response.body = std::move(*body);
            return answer(response, res, delay);
        }
        answer(ScriptedResponse::error(400, "OPENAPI00004", "Please input valid parameter"), res, delay);
    }

    void serve_static(const httplib::Request& req, httplib::Response& res)
    {
        // The empty endpoint marks a static request, which is how hit_count("*") tells it from an
        // API call.
        auto request = record(req, "");
        std::optional<HandlerTurn> dynamic;
        {
            std::lock_guard lock(mutex);
            if (static_handler)
                dynamic.emplace(*this, static_handler);
        }
        if (dynamic) {
            auto response = (*dynamic)(request);
            dynamic.reset();
            if (response)
                return answer(*response, res);
        }
        {
            // Bytes set by the test are matched on the whole decoded path and come before the path
            // check and the files.
            std::lock_guard lock(mutex);
            auto found = statics.find(req.path);
            if (found != statics.end()) {
                res.status = 200;
                res.set_content(found->second.first, found->second.second.c_str());
                return;
            }
        }
        // Dropping the leading slash makes "/static/a.png" the file static/a.png below the fixture
        // folder.
        auto relative = safe_relative(std::string_view(req.path).substr(1));
        if (!relative) {
            res.status = 403;
            res.set_content("forbidden", "text/plain");
            return;
        }
        if (!dir.empty()) {
            if (auto bytes = read_file(dir / *relative)) {
                res.status = 200;
                res.set_content(*bytes, content_type_for(*relative).c_str());
                return;
            }
        }
        res.status = 404;
        res.set_content("not found", "text/plain");
    }
};

FakeOpenApiServer::FakeOpenApiServer(std::filesystem::path fixture_dir, int port)
    : FakeOpenApiServer(std::move(fixture_dir), port, kWorkerThreads)
{
}

FakeOpenApiServer::FakeOpenApiServer(std::filesystem::path fixture_dir, int port, std::size_t worker_threads)
    : impl_(std::make_unique<Impl>(std::max<std::size_t>(1, worker_threads)))
{
    impl_->dir = std::move(fixture_dir);
    auto& server = impl_->server;
    // The routes keep this plain pointer. It stays valid because the Impl lives on the heap and
    // owns the server that holds the routes.
    Impl* impl = impl_.get();
    server.Get(std::string(kApiPrefix) + ".+",
               [impl](const httplib::Request& req, httplib::Response& res) { impl->serve_api(req, res); });
    server.Get(std::string(kStaticPrefix) + ".*",
               [impl](const httplib::Request& req, httplib::Response& res) { impl->serve_static(req, res); });

    if (port == 0) {
        impl_->port = server.bind_to_any_port("127.0.0.1");
    } else if (server.bind_to_port("127.0.0.1", port)) {
        impl_->port = port;
    } else {
        impl_->port = -1;
    }
    // Also catches a failed search for a free port, which returns a negative number.
    if (impl_->port <= 0)
        throw std::runtime_error("fake Open API server: cannot listen on 127.0.0.1:" + std::to_string(port));
    server.widen_backlog();

    if (!impl_->start_accepting()) {
        // The thread has to be joined before the throw destroys the Impl, since destroying a
        // joinable std::thread ends the program.
        impl_->thread.join();
        throw std::runtime_error("fake Open API server: the accept loop did not start");
    }
}

FakeOpenApiServer::~FakeOpenApiServer()
{
    {
        // Set under the mutex so that a worker between checking `stopping` and falling asleep
        // cannot miss the signal that follows.
        std::lock_guard lock(impl_->mutex);
        impl_->stopping = true;
    }
    impl_->stopping_signal.notify_all();
    impl_->server.stop();
    if (impl_->thread.joinable())
        impl_->thread.join();
}

// Leaves `stopping` unset, so holds and delays in progress run to their end before the join
// returns. Fixtures, scripts and the log are kept for come_back, and a second call does nothing.
void FakeOpenApiServer::go_away()
{
    impl_->server.stop();
    if (impl_->thread.joinable())
        impl_->thread.join();
}

void FakeOpenApiServer::come_back()
{
    if (impl_->server.is_running())
        return;
    // The port was ours a moment ago; SO_REUSEADDR lets it be bound again beside its closing connections.
    if (!impl_->server.bind_to_port("127.0.0.1", impl_->port))
        throw std::runtime_error("fake Open API server: cannot listen again on 127.0.0.1:" +
                                 std::to_string(impl_->port));
    impl_->server.widen_backlog();
    // Puts a new thread into the same member, so go_away must have joined the old one: assigning
    // over a joinable thread ends the program.
    impl_->start_accepting();
}

int FakeOpenApiServer::port() const
{
    return impl_->port;
}

// Has no slash at the end, unlike static_base_url.
std::string FakeOpenApiServer::base_url() const
{
    return server_url() + "/maplestory/v1";
}

std::string FakeOpenApiServer::server_url() const
{
    return "http://127.0.0.1:" + std::to_string(impl_->port);
}

std::string FakeOpenApiServer::static_base_url() const
{
    return server_url() + std::string(kStaticRoot);
}

void FakeOpenApiServer::set_api_key(std::string key)
{
    std::lock_guard lock(impl_->mutex);
    impl_->api_key = std::move(key);
}

void FakeOpenApiServer::set_fixture(const std::string& endpoint, const Pairs& params, const Json& body)
{
    auto text = dump(body);
    std::lock_guard lock(impl_->mutex);
    // Uses the same canonical text as the lookup, so the order of the names does not matter.
    // Values are given decoded, and a repeated call replaces the body.
    impl_->fixtures[endpoint + '?' + canonical_params(params)] = std::move(text);
}

void FakeOpenApiServer::set_default(const std::string& endpoint, const Json& body)
{
    auto text = dump(body);
    std::lock_guard lock(impl_->mutex);
    impl_->defaults[endpoint] = std::move(text);
}

// Responses queue up and are used once each, in the order pushed. The endpoint "*" serves requests
// whose own queue is empty; static requests never look here.
void FakeOpenApiServer::push_response(const std::string& endpoint, ScriptedResponse response)
{
    std::lock_guard lock(impl_->mutex);
    impl_->scripts[endpoint].push_back(std::move(response));
}

// An empty function removes the handler. A call already under way finishes with its own copy.
void FakeOpenApiServer::set_handler(std::function<std::optional<ScriptedResponse>(const RecordedRequest&)> handler)
{
    std::lock_guard lock(impl_->mutex);
    impl_->handler = std::move(handler);
}

void FakeOpenApiServer::set_static_handler(
    std::function<std::optional<ScriptedResponse>(const RecordedRequest&)> handler)
{
    std::lock_guard lock(impl_->mutex);
    impl_->static_handler = std::move(handler);
}

// Covers API and static handlers alike. Calling it from inside a handler would wait forever, since
// that handler's own turn keeps the count above zero.
void FakeOpenApiServer::wait_for_handlers() const
{
    std::unique_lock lock(impl_->mutex);
    impl_->handlers_idle.wait(lock, [this] { return impl_->handlers_running == 0; });
}

void FakeOpenApiServer::retire_handler()
{
    // Clearing comes first: after a wait, a new request could still pick up a handler that was not
    // yet cleared.
    set_handler(nullptr);
    wait_for_handlers();
}

void FakeOpenApiServer::set_static(const std::string& path, std::string bytes, std::string content_type)
{
    // "a/b.png" is stored as "/static/maplestory/a/b.png", while a path with a leading slash is
    // taken as it stands.
    auto key = path.starts_with('/') ? path : std::string(kStaticRoot) + path;
    std::lock_guard lock(impl_->mutex);
    impl_->statics[key] = {std::move(bytes), std::move(content_type)};
}

void FakeOpenApiServer::set_answer_delay(double seconds)
{
    std::lock_guard lock(impl_->mutex);
    // The comparison also turns negative numbers and NaN into no delay.
    impl_->answer_delay = seconds > 0 ? seconds : 0.0;
}

// Switching it off keeps the entries already logged.
void FakeOpenApiServer::set_request_log(bool keep)
{
    std::lock_guard lock(impl_->mutex);
    impl_->keep_log = keep;
}

std::size_t FakeOpenApiServer::request_count() const
{
    std::lock_guard lock(impl_->mutex);
    return impl_->request_total;
}

std::vector<RecordedRequest> FakeOpenApiServer::requests() const
{
    std::lock_guard lock(impl_->mutex);
    return impl_->log;
}

// Counts log entries, so requests that arrived while the log was off are not included, though
// request_count has them.
std::size_t FakeOpenApiServer::hit_count(const std::string& endpoint) const
{
    std::lock_guard lock(impl_->mutex);
    return static_cast<std::size_t>(std::count_if(impl_->log.begin(), impl_->log.end(), [&](const RecordedRequest& r) {
        return endpoint == "*" ? !r.endpoint.empty() : r.endpoint == endpoint;
    }));
}

void FakeOpenApiServer::clear_requests()
{
    std::lock_guard lock(impl_->mutex);
    impl_->log.clear();
    impl_->request_total = 0;
}

} // namespace kelvarn::testing
