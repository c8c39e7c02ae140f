/*
 * Reads services.json into a ServiceSettings and decides which web addresses the program accepts.
 * load starts from the defaults and passes the value of each known key to accept, which refuses or
 * normalises it; addresses are checked there by is_allowed_url, which relies on parse. current
 * keeps one loaded result in a shared State, filled on first use under a mutex and reused until
 * set_data_dir marks it stale. A refused value leaves its default in place and adds a message,
 * which current_problems hands out.
 */
#include "kelvarn/service_settings.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <mutex>
#include <optional>
#include <system_error>
#include <utility>

#include "kelvarn/base/json.h"
#include "kelvarn/base/path_text.h"
#include "kelvarn/paths.h"

namespace kelvarn::service_settings {

namespace {

namespace fs = std::filesystem;

constexpr std::uintmax_t kMaxFileBytes = 1024 * 1024;

// The host is a view into the text given to parse, so an Authority must not outlive that text.
struct Authority
{
    bool https = false;
    std::string_view host; // as written, brackets kept for IPv6
};

bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}

bool is_hex(char c)
{
    return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

bool is_alnum(char c)
{
    return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// The limit of five digits is checked first, so value stays at 99999 or below and cannot overflow;
// 65535 passes, 65536 and 0 do not.
bool valid_port(std::string_view port)
{
    if (port.empty() || port.size() > 5)
        return false;
    int value = 0;
    for (char c : port) {
        if (!is_digit(c))
            return false;
        value = value * 10 + (c - '0');
    }
    return value >= 1 && value <= 65535;
}

// label counts the characters since the last dot. A dot that finds it at 0, or an end at 0, means
// an empty label, so "a..b", ".a" and "a." are all refused.
bool valid_reg_name(std::string_view host)
{
    if (host.empty())
        return false;
    std::size_t label = 0;
    for (char c : host) {
        if (c == '.') {
            if (label == 0)
                return false;
            label = 0;
        } else if (is_alnum(c) || c == '-' || c == '_') {
            ++label;
        } else {
            return false;
        }
    }
    return label > 0;
}

// Looks at the characters only, not at the grouping: hex digits, colons and the dots of an
// embedded IPv4 part, with at least one colon.
bool valid_ipv6_literal(std::string_view inner)
{
    if (inner.empty())
        return false;
    for (char c : inner) {
        if (!is_hex(c) && c != ':' && c != '.')
            return false;
    }
    return inner.find(':') != std::string_view::npos;
}

// Scheme and host of an http(s) address, or nothing when the text is not a well-formed one.
std::optional<Authority> parse(std::string_view url)
{
    // Spaces, control characters and non-ASCII bytes are refused anywhere in the address, not just
    // in the host.
    for (unsigned char c : url) {
        if (c <= 0x20 || c >= 0x7f)
            return std::nullopt;
    }
    Authority result;
    std::string_view rest;
    if (url.starts_with("https://")) {
        result.https = true;
        rest = url.substr(8);
    } else if (url.starts_with("http://")) {
        rest = url.substr(7);
    } else {
        return std::nullopt;
    }
    auto authority = rest.substr(0, rest.find_first_of("/?#"));
    // In "localhost@other" the real host is the part after the '@', so an address with user info
    // is refused rather than judged by its first part.
    if (authority.find('@') != std::string_view::npos)
        return std::nullopt;

    std::string_view port;
    // An IPv6 host contains colons itself, so the port is looked for only after the closing
    // bracket.
    if (authority.starts_with('[')) {
        auto close = authority.find(']');
        if (close == std::string_view::npos || !valid_ipv6_literal(authority.substr(1, close - 1)))
            return std::nullopt;
        result.host = authority.substr(0, close + 1);
        auto after = authority.substr(close + 1);
        if (!after.empty()) {
            if (after.front() != ':')
                return std::nullopt;
            port = after.substr(1);
            if (!valid_port(port))
                return std::nullopt;
        }
        return result;
    }
    // Without a colon, substr up to npos takes the whole authority as the host. A colon with
    // nothing after it is refused below, as an empty port.
    auto colon = authority.find(':');
    result.host = authority.substr(0, colon);
    if (!valid_reg_name(result.host))
        return std::nullopt;
    if (colon != std::string_view::npos && !valid_port(authority.substr(colon + 1)))
        return std::nullopt;
    return result;
}

bool is_loopback_ipv4(std::string_view host)
{
    int parts = 0;
    std::size_t start = 0;
    // The <= lets a trailing dot produce one more, empty part, so "127.0.0.1." is refused. After
    // the last part, start is size + 1 and the loop ends.
    while (start <= host.size()) {
        auto end = host.find('.', start);
        if (end == std::string_view::npos)
            end = host.size();
        auto part = host.substr(start, end - start);
        // Leading zeros could be read as octal by some resolvers.
        if (part.empty() || part.size() > 3 || (part.size() > 1 && part.front() == '0'))
            return false;
        int value = 0;
        for (char c : part) {
            if (!is_digit(c))
                return false;
            value = value * 10 + (c - '0');
        }
        if (value > 255 || (parts == 0 && value != 127))
            return false;
        ++parts;
        start = end + 1;
    }
    return parts == 4;
}

// IPv6 loopback is known only in its short spelling "[::1]"; "localhost" matches in any letter
// case.
bool is_loopback_host(std::string_view host)
{
    if (host == "[::1]")
        return true;
    if (host.size() == 9) {
        std::string lower(host);
        for (char& c : lower)
            c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        if (lower == "localhost")
            return true;
    }
    return is_loopback_ipv4(host);
}

std::string address_problem(const std::string& key)
{
    return "서비스 주소 설정이 잘못되었습니다: " + key;
}

// Decides which checks accept applies. Hex16 stands for 16 bytes written as 32 hex digits, and may
// also be empty.
enum class Kind
{
    Address,       // may be empty (feature off)
    NeededAddress, // must be set
    Text,
    Hex16,
};

struct Field
{
    const char* key;
    std::string ServiceSettings::*member;
    Kind kind;
};

// load walks this table, so a key in the file that has no row here is ignored without a message,
// and problems are listed in this order.
const Field kFields[] = {
    {"openapi_base_url", &ServiceSettings::openapi_base_url, Kind::NeededAddress},
    {"image_root_url", &ServiceSettings::image_root_url, Kind::NeededAddress},
    {"openapi_site_url", &ServiceSettings::openapi_site_url, Kind::NeededAddress},
    {"avatar_effects_api_url", &ServiceSettings::avatar_effects_api_url, Kind::Address},
    {"avatar_effects_image_url", &ServiceSettings::avatar_effects_image_url, Kind::Address},
    {"stats_site_url", &ServiceSettings::stats_site_url, Kind::Address},
    {"stats_site_name", &ServiceSettings::stats_site_name, Kind::Text},
    {"lookcode_aes_key_hex", &ServiceSettings::lookcode_aes_key_hex, Kind::Hex16},
    {"lookcode_aes_iv_hex", &ServiceSettings::lookcode_aes_iv_hex, Kind::Hex16},
};

// Relative paths are appended to these bases, so they must end with a slash.
bool wants_trailing_slash(const std::string ServiceSettings::*member)
{
    return member == &ServiceSettings::image_root_url || member == &ServiceSettings::avatar_effects_api_url ||
           member == &ServiceSettings::avatar_effects_image_url;
}

// The accepted form of one value, or the problem that refuses it.
std::optional<std::string> accept(const Field& field, const Json& value, std::string& problem)
{
    const std::string key = field.key;
    if (!value.is_string()) {
        problem = field.kind == Kind::Text || field.kind == Kind::Hex16
                      ? "서비스 설정 값의 형식이 잘못되었습니다(문자열이어야 합니다): " + key
                      : address_problem(key);
        return std::nullopt;
    }
    std::string text = value.get<std::string>();
    switch (field.kind) {
    case Kind::Text:
        return text;
    case Kind::Hex16:
        if (text.empty())
            return text;
        if (text.size() != 32 || !std::all_of(text.begin(), text.end(), is_hex)) {
            problem = "서비스 설정 값이 잘못되었습니다(16진수 32자리여야 합니다): " + key;
            return std::nullopt;
        }
        return text;
    case Kind::Address:
    case Kind::NeededAddress:
        // An empty NeededAddress falls through to the address check, which refuses it, so the
        // default stays.
        if (text.empty() && field.kind == Kind::Address)
            return text;
        // A base address carries no query or fragment of its own.
        if (!is_allowed_url(text) || text.find_first_of("?#") != std::string::npos) {
            problem = address_problem(key);
            return std::nullopt;
        }
        // The check above guarantees a host, so the loop stops at the latest there and never
        // empties the text: a base ending in "/v1//" becomes one ending in "/v1".
        if (field.member == &ServiceSettings::openapi_base_url) {
            while (text.back() == '/')
                text.pop_back();
        } else if (wants_trailing_slash(field.member) && text.back() != '/') {
            text += '/';
        }
        return text;
    }
    return std::nullopt;
}

std::optional<std::string> read_bytes(const fs::path& file)
{
    std::error_code error;
    // The size is checked before reading, so a file of more than 1 MiB is never loaded into memory
    // and counts as unreadable.
    auto size = fs::file_size(file, error);
    if (error || size > kMaxFileBytes)
        return std::nullopt;
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad())
        return std::nullopt;
    return bytes;
}

// Where the JSON reader stopped, from its "... line 3 column 5 (char 20)": "(3번째 줄, 5번째 글자)", or
// nothing when it names no place (a file that is not text).
std::string position_of(const std::string& error)
{
    // Searching from the end finds the position even if the message contains ": line " earlier.
    const std::size_t at = error.rfind(": line ");
    unsigned long line = 0;
    unsigned long column = 0;
    if (at == std::string::npos || std::sscanf(error.c_str() + at, ": line %lu column %lu", &line, &column) != 2)
        return {};
    return "(" + std::to_string(line) + "번째 줄, " + std::to_string(column) + "번째 글자)";
}

// The mutex guards the other members. loaded is atomic so that current can skip the lock once the
// settings are there.
struct State
{
    std::mutex mutex;
    std::atomic<bool> loaded = false;
    std::optional<fs::path> data_dir;
    ServiceSettings settings;
    std::vector<std::string> problems;
};

State& state()
{
    static State instance;
    return instance;
}

} // namespace

ServiceSettings load(const fs::path& file, std::vector<std::string>* problems)
{
    ServiceSettings settings;
    // A caller that passes null for problems gets the same settings without the messages.
    auto report = [&](std::string message) {
        if (problems)
            problems->push_back(std::move(message));
    };

    std::error_code error;
    // A missing file is normal and gives the defaults silently. If its existence cannot be
    // determined, the code goes on, so that a failed read is reported.
    if (!fs::exists(file, error) && !error)
        return settings;
    // UTF-8 on every system: the player reads it in a notice, which says once that defaults stand in.
    const std::string where = ": " + path_text::to_utf8(file);
    auto bytes = read_bytes(file);
    if (!bytes) {
        report("서비스 설정 파일을 읽을 수 없습니다" + where);
        return settings;
    }
    Json root;
    try {
        root = json::loads_lenient(*bytes);
    } catch (const std::exception& error) {
        report("서비스 설정 파일이 JSON 형식에 맞지 않습니다" + position_of(error.what()) + where);
        return settings;
    }
    if (!root.is_object()) {
        report("서비스 설정 파일의 내용이 { } 로 묶인 JSON 객체가 아닙니다" + where);
        return settings;
    }

    // Each key is judged alone: one that is absent or refused keeps its default, and the others
    // still take effect.
    for (const auto& field : kFields) {
        auto found = root.find(field.key);
        if (found == root.end())
            continue;
        std::string problem;
        if (auto value = accept(field, *found, problem))
            settings.*field.member = std::move(*value);
        else
            report(std::move(problem));
    }
    return settings;
}

// Loads at most once until marked stale. The release store comes after settings and problems are
// written, so a thread that sees loaded as true also sees them complete.
const ServiceSettings& current()
{
    auto& s = state();
    if (!s.loaded.load(std::memory_order_acquire)) {
        std::lock_guard lock(s.mutex);
        // Asked again under the lock, because another thread may have finished loading while this
        // one waited.
        if (!s.loaded.load(std::memory_order_relaxed)) {
            // DATA_DIR is looked up only during a load, so a later change of the root has no
            // effect on settings already loaded.
            auto dir = s.data_dir ? *s.data_dir : kelvarn::paths::DATA_DIR();
            std::vector<std::string> problems;
            s.settings = load(dir / "services.json", &problems);
            s.problems = std::move(problems);
            s.loaded.store(true, std::memory_order_release);
        }
    }
    return s.settings;
}

std::vector<std::string> current_problems()
{
    // Called before taking the lock: current locks the same mutex, which is not recursive.
    current();
    auto& s = state();
    std::lock_guard lock(s.mutex);
    return s.problems;
}

// Reads nothing itself; the next call of current loads services.json from the new folder.
void set_data_dir(const fs::path& dir)
{
    auto& s = state();
    std::lock_guard lock(s.mutex);
    s.data_dir = dir;
    s.loaded.store(false, std::memory_order_release);
}

void override_for_tests(ServiceSettings settings)
{
    auto& s = state();
    std::lock_guard lock(s.mutex);
    s.settings = std::move(settings);
    s.problems.clear();
    // Marked as loaded, so the file is not read over these values until set_data_dir clears the
    // flag.
    s.loaded.store(true, std::memory_order_release);
}

// A malformed address gives false, just like a remote one.
bool is_loopback_url(std::string_view url)
{
    auto parsed = parse(url);
    return parsed && is_loopback_host(parsed->host);
}

bool is_allowed_url(std::string_view url)
{
    auto parsed = parse(url);
    return parsed && (parsed->https || is_loopback_host(parsed->host));
}

} // namespace kelvarn::service_settings
