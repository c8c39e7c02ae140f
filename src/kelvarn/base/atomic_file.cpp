#include "kelvarn/base/atomic_file.h"

#include <cerrno>
#include <mutex>
#include <set>
#include <system_error>
#include <vector>

#include "kelvarn/base/clock.h"
#include "kelvarn/base/errors.h"
#include "kelvarn/base/file_cause.h"
#include "kelvarn/base/native_file.h"
#include "kelvarn/base/path_text.h"

namespace kelvarn::atomic_file {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kRandomDigits = "0123456789abcdefghijklmnopqrstuvwxyz";
constexpr std::size_t kRandomLength = 8;
constexpr std::string_view kTempSuffix = ".tmp";

fs::path temp_path_for(const fs::path& path)
{
    const fs::path target = path.has_parent_path() ? path : fs::path(".") / path;
    return native_file::beside(target, "." + native_file::random_tag(kRandomDigits) + std::string(kTempSuffix));
}

// The temporary files this process is writing: the cleanup of a target never takes one of them.
class HeldTemps
{
public:
    static HeldTemps& instance()
    {
        static HeldTemps held;
        return held;
    }
    void add(const fs::path& temp)
    {
        std::lock_guard lock(mutex_);
        paths_.insert(key(temp));
    }
    void remove(const fs::path& temp)
    {
        std::lock_guard lock(mutex_);
        paths_.erase(key(temp));
    }
    bool holds(const fs::path& file) const
    {
        const fs::path wanted = key(file);
        std::lock_guard lock(mutex_);
        return paths_.contains(wanted);
    }

private:
    static fs::path key(const fs::path& file)
    {
        std::error_code ignored;
        fs::path absolute = fs::absolute(file, ignored);
        return (absolute.empty() ? file : absolute).lexically_normal();
    }
    mutable std::mutex mutex_;
    std::set<fs::path> paths_;
};

} // namespace

HeldTempNames::~HeldTempNames()
{
    for (const fs::path& name : names_)
        HeldTemps::instance().remove(name);
}

fs::path HeldTempNames::hold(fs::path name)
{
    names_.reserve(names_.size() + 1); // the name is held only once it is kept for the release
    HeldTemps::instance().add(name);
    names_.push_back(name);
    return name;
}

void remove_leftovers_of(const fs::path& target, const std::function<bool(std::string_view name)>& is_own) noexcept
{
    try {
        const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
        remove_stale_temp_files(folder, [&](std::string_view name) {
            return is_own(name) && !HeldTemps::instance().holds(folder / path_text::from_utf8(name));
        });
    } catch (...) {
    }
}

void write_bytes(const fs::path& path, std::string_view bytes, std::optional<fs::perms> permissions)
{
    native_file::Writer file;
    fs::path temp;
    int error = 0;
    {
        HeldTempNames held;
        if (const int made =
                native_file::create_new([&] { return held.hold(temp_path_for(path)); }, file, temp, permissions))
            throw native_file::os_error(made, path);
        // Done while this write's own temporary is held, so that a full disk gets the leftovers' room too.
        const std::string target_name = path_text::to_utf8(path.filename());
        remove_leftovers_of(path, [&](std::string_view name) { return is_temp_name_for(target_name, name); });
        error = file.write_all(bytes);
        if (error == 0)
            error = native_file::replace_with(file, temp, path, native_file::Durability::Full);
        else
            native_file::discard(file, temp);
    }
    if (error != 0)
        throw native_file::os_error(error, path);
    native_file::sync_folder(temp.parent_path());
}

void save(std::string_view what, const fs::path& path, std::string_view bytes)
{
    try {
        if (path.has_parent_path()) {
            std::error_code error;
            fs::create_directories(path.parent_path(), error);
            if (error)
                throw native_file::os_error(error, path.parent_path());
        }
        write_bytes(path, bytes);
    } catch (const FileError& error) {
        throw FileError(failure_text(what, path, error.what()));
    }
}

std::string read_bytes(const fs::path& path)
{
    std::string bytes;
    if (const int error = native_file::read_all(path, bytes))
        throw native_file::os_error(error, path);
    return bytes;
}

bool is_temp_name_for(std::string_view target_name, std::string_view name)
{
    if (name.size() != target_name.size() + 1 + kRandomLength + kTempSuffix.size() || !name.starts_with(target_name) ||
        !name.ends_with(kTempSuffix) || name[target_name.size()] != '.')
        return false;
    const std::string_view random = name.substr(target_name.size() + 1, kRandomLength);
    return random.find_first_not_of(kRandomDigits) == std::string_view::npos;
}

bool is_temp_name(std::string_view name)
{
    constexpr std::size_t tail = 1 + kRandomLength + kTempSuffix.size();
    return name.size() > tail && is_temp_name_for(name.substr(0, name.size() - tail), name);
}

void remove_stale_temp_files(const fs::path& folder, const std::function<bool(std::string_view name)>& is_leftover,
                             std::chrono::seconds grace) noexcept
{
    try {
        const auto now = clock::now_utc();
        std::vector<fs::path> stale;
        std::error_code ec;
        for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
            if (!is_leftover(it->path().filename().string()))
                continue;
            std::error_code entry_ec;
            if (!fs::is_regular_file(it->symlink_status(entry_ec)))
                continue;
            const auto written = fs::last_write_time(it->path(), entry_ec);
            if (entry_ec)
                continue;
            // A time far ahead of now is a clock that was set back, not a save in progress.
            const auto age = now - std::chrono::file_clock::to_sys(written);
            if (age >= grace || age <= -grace)
                stale.push_back(it->path());
        }
        for (const fs::path& file : stale) {
            std::error_code ignored;
            fs::remove(file, ignored);
        }
    } catch (...) {
    }
}

std::string failure_text(std::string_view what, const fs::path& file, std::string_view system_text)
{
    return std::string(what) + ": '" + file.string() + "'\n" + file_cause::line_for(system_text);
}

std::string platform_text(std::string text)
{
    const std::string_view line_end = native_file::text_line_end();
    if (line_end == "\n")
        return text;
    std::string out;
    out.reserve(text.size() + text.size() / 8);
    for (char c : text) {
        if (c == '\n')
            out.append(line_end);
        else
            out.push_back(c);
    }
    return out;
}

} // namespace kelvarn::atomic_file
