#pragma once
// Test-only HTTP listeners on an address of this machine, answering with the test's own handler and
// counting every request they receive, plus the pieces the download-bound tests share: streamed bodies
// that are never held in memory whole, and the process's peak resident memory. Header-only.

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>

#include <httplib.h>

#ifdef _WIN32
#include <psapi.h> // after httplib.h, which brings the socket headers before windows.h
#else
#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#endif

namespace kelvarn::testing {

class TestListener
{
public:
    using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;

    // Listens on `bind_host` (any free port); url() names the listener by `url_host`, or by `bind_host`
    // when that is empty.
    TestListener(const std::string& bind_host, Handler handler, std::string url_host = {})
        : url_host_(url_host.empty() ? bind_host : std::move(url_host))
    {
        server_.set_pre_routing_handler([this](const httplib::Request&, httplib::Response&) {
            ++hits_;
            return httplib::Server::HandlerResponse::Unhandled;
        });
        server_.Get(".*",
                    [h = std::move(handler)](const httplib::Request& req, httplib::Response& res) { h(req, res); });
        port_ = server_.bind_to_any_port(bind_host);
        if (port_ <= 0)
            return;
        thread_ = std::thread([this] {
            server_.listen_after_bind();
            finished_ = true;
        });
        // stop() is a no-op until the accept loop runs, so the destructor could otherwise hang.
        while (!server_.is_running() && !finished_)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~TestListener()
    {
        server_.stop();
        if (thread_.joinable())
            thread_.join();
    }
    TestListener(const TestListener&) = delete;
    TestListener& operator=(const TestListener&) = delete;

    bool listening() const { return port_ > 0 && !finished_; }
    std::string url() const { return "http://" + url_host_ + ":" + std::to_string(port_); }
    std::size_t hits() const { return hits_; }

private:
    httplib::Server server_;
    std::string url_host_;
    int port_ = -1;
    std::thread thread_;
    std::atomic<bool> finished_{false};
    std::atomic<std::size_t> hits_{0};
};

// Where a listener that stands for another machine can listen without any traffic leaving this one:
// this machine's first IPv4 address outside 127.0.0.0/8, or else 127.0.0.1 named as "0.0.0.0", which
// Linux delivers to this machine while the address rules do not count it as loopback.
struct OffLoopback
{
    std::string bind_host;
    std::string url_host;
};

inline OffLoopback off_loopback()
{
    std::optional<std::string> found;
#ifdef _WIN32
    // The interface list of Winsock itself (no IP helper library needed).
    const SOCKET probe = ::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    if (probe != INVALID_SOCKET) {
        std::array<INTERFACE_INFO, 64> interfaces{};
        DWORD bytes = 0;
        if (::WSAIoctl(probe, SIO_GET_INTERFACE_LIST, nullptr, 0, interfaces.data(),
                       DWORD(sizeof(INTERFACE_INFO) * interfaces.size()), &bytes, nullptr, nullptr) == 0) {
            for (std::size_t i = 0; i < bytes / sizeof(INTERFACE_INFO) && !found; ++i) {
                const sockaddr_in& entry = interfaces[i].iiAddress.AddressIn;
                if (entry.sin_family != AF_INET || (interfaces[i].iiFlags & IFF_LOOPBACK))
                    continue;
                const in_addr address = entry.sin_addr;
                if ((ntohl(address.s_addr) >> 24) == 127 || address.s_addr == 0)
                    continue;
                std::array<char, INET_ADDRSTRLEN> text{};
                if (::inet_ntop(AF_INET, &address, text.data(), text.size()))
                    found = text.data();
            }
        }
        ::closesocket(probe);
    }
#else
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) == 0) {
        for (ifaddrs* entry = list; entry && !found; entry = entry->ifa_next) {
            if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_INET)
                continue;
            const in_addr address = reinterpret_cast<const sockaddr_in*>(entry->ifa_addr)->sin_addr;
            if ((ntohl(address.s_addr) >> 24) == 127 || address.s_addr == 0)
                continue;
            std::array<char, INET_ADDRSTRLEN> text{};
            if (::inet_ntop(AF_INET, &address, text.data(), text.size()))
                found = text.data();
        }
        ::freeifaddrs(list);
    }
#endif
    if (found)
        return {*found, *found};
    return {"127.0.0.1", "0.0.0.0"};
}

// Answers with `size` bytes: `head` followed by zero bytes, made chunk by chunk as they are sent, with
// a Content-Length when `declared`, else chunked without one.
inline void stream_body(httplib::Response& res, std::string head, std::size_t size, bool declared,
                        const std::string& content_type)
{
    auto shared_head = std::make_shared<const std::string>(std::move(head));
    auto piece = [shared_head, size](std::size_t offset, httplib::DataSink& sink) {
        std::string chunk(std::min<std::size_t>(65536, size - offset), '\0');
        if (offset < shared_head->size())
            shared_head->copy(chunk.data(), std::min(chunk.size(), shared_head->size() - offset), offset);
        return sink.write(chunk.data(), chunk.size());
    };
    if (declared) {
        res.set_content_provider(size, content_type, [piece](std::size_t offset, std::size_t, httplib::DataSink& sink) {
            return piece(offset, sink);
        });
        return;
    }
    res.set_chunked_content_provider(content_type, [piece, size](std::size_t offset, httplib::DataSink& sink) {
        if (offset >= size) {
            sink.done();
            return true;
        }
        return piece(offset, sink);
    });
}

#ifdef _WIN32
// Windows keeps the peak working set for the life of the process: nothing starts it again.
inline constexpr bool kCanResetPeakMemory = false;

// The process's resident memory in bytes, named as Linux names it: "VmRSS" (the working set) or
// "VmHWM" (its peak); -1 when unknown.
inline std::int64_t status_bytes(const std::string& field)
{
    PROCESS_MEMORY_COUNTERS counters{};
    if (!GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters))
        return -1;
    if (field == "VmRSS")
        return std::int64_t(counters.WorkingSetSize);
    if (field == "VmHWM")
        return std::int64_t(counters.PeakWorkingSetSize);
    return -1;
}

inline bool reset_peak_memory()
{
    return false;
}
#else
inline constexpr bool kCanResetPeakMemory = true;

// The process's resident memory in bytes from /proc/self/status ("VmRSS", "VmHWM"); -1 when unreadable.
inline std::int64_t status_bytes(const std::string& field)
{
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind(field + ":", 0) == 0)
            return std::stoll(line.substr(field.size() + 1)) * 1024;
    }
    return -1;
}

// Makes the peak resident memory (VmHWM) start again from the current resident memory; false when the
// kernel offers no way to.
inline bool reset_peak_memory()
{
    std::ofstream out("/proc/self/clear_refs");
    out << "5";
    out.flush();
    return bool(out);
}
#endif

} // namespace kelvarn::testing
