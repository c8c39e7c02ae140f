#include "kelvarn/base/atomic_file.h"

#include <cerrno>
#include <map>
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
// What no user file carries: "<target>.kelvarn-<tag>.tmp".
constexpr std::string_view kTempMark = ".kelvarn-";
constexpr std::size_t kMaxTagLength = 64;
constexpr std::chrono::seconds kGrace(30);

bool made_of(std::string_view text, std::string_view alphabet)
{
    return !text.empty() && text.find_first_not_of(alphabet) == std::string_view::npos;
}

// 0-9 a-z in parts joined by single dots.
bool is_tag(std::string_view tag)
{
    if (tag.empty() || tag.size() > kMaxTagLength || tag.front() == '.' || tag.back() == '.' ||
        tag.find("..") != std::string_view::npos)
        return false;
    return tag.find_first_not_of("0123456789abcdefghijklmnopqrstuvwxyz.") == std::string_view::npos;
}

// The tail after "<target_name>" of a name that starts with it and ends in ".tmp", without the ".tmp".
std::optional<std::string_view> tail_after(std::string_view target_name, std::string_view name)
{
    if (target_name.empty() || name.size() <= target_name.size() + kTempSuffix.size() ||
        !name.starts_with(target_name) || !name.ends_with(kTempSuffix))
        return std::nullopt;
    return name.substr(target_name.size(), name.size() - target_name.size() - kTempSuffix.size());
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
    static fs::path key(const fs::path& file)
    {
        std::error_code ignored;
        fs::path absolute = fs::absolute(file, ignored);
        return (absolute.empty() ? file : absolute).lexically_normal();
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
    mutable std::mutex mutex_;
    std::set<fs::path> paths_;
};

// When each target's folder is next listed for leftovers: never again once a listing found none that
// may still become one.
class Listings
{
public:
    static Listings& instance()
    {
        static Listings listings;
        return listings;
    }
    // Whether the folder of `target` is to be listed at `now`; a listing answered yes is taken, so
    // that saves of one target at once list it once.
    bool take(const fs::path& target, clock::UtcTime now)
    {
        std::lock_guard lock(mutex_);
        const auto [at, fresh] = next_.try_emplace(target, std::nullopt);
        if (!fresh && (!at->second || now < *at->second))
            return false;
        at->second = std::nullopt;
        return true;
    }
    // After a listing of `target`'s folder: `again` when a young one may become a leftover, else never.
    void done(const fs::path& target, std::optional<clock::UtcTime> again)
    {
        std::lock_guard lock(mutex_);
        next_[target] = again;
    }

private:
    std::mutex mutex_;
    std::map<fs::path, std::optional<clock::UtcTime>> next_;
};

// Removes from `folder` the regular files `is_leftover` accepts that are at least `grace` old, and
// answers when the youngest of the others it accepted will be.
std::optional<clock::UtcTime>
sweep(const fs::path& folder, const std::function<bool(std::string_view name)>& is_leftover, std::chrono::seconds grace)
{
    const auto now = clock::now_utc();
    std::optional<clock::UtcTime> again;
    std::vector<fs::path> stale;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        if (!is_leftover(path_text::to_utf8(it->path().filename())))
            continue;
        std::error_code entry_ec;
        if (!fs::is_regular_file(it->symlink_status(entry_ec)))
            continue;
        const auto written = fs::last_write_time(it->path(), entry_ec);
        if (entry_ec)
            continue;
        // Only a file old enough: one stamped ahead of now may be another instance's save under a clock
        // that runs ahead of this one.
        const auto stamped =
            std::chrono::time_point_cast<clock::UtcTime::duration>(std::chrono::file_clock::to_sys(written));
        if (now - stamped >= grace)
            stale.push_back(it->path());
        else if (!again || stamped + grace < *again)
            again = stamped + grace;
    }
    for (const fs::path& file : stale) {
        std::error_code ignored;
        fs::remove(file, ignored);
    }
    return again;
}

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
        const fs::path key = HeldTemps::key(target);
        if (!Listings::instance().take(key, clock::now_utc()))
            return;
        const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
        std::optional<clock::UtcTime> again;
        try {
            again = sweep(
                folder,
                [&](std::string_view name) {
                    return is_own(name) && !HeldTemps::instance().holds(folder / path_text::from_utf8(name));
                },
                kGrace);
        } catch (...) {
            Listings::instance().done(key, clock::now_utc() + kGrace);
            throw;
        }
        Listings::instance().done(key, again);
    } catch (...) {
    }
}

void write_bytes(const fs::path& path, std::string_view bytes, std::optional<fs::perms> permissions, Namer namer)
{
    native_file::Writer file;
    fs::path temp;
    int error = 0;
    {
        HeldTempNames held;
        const fs::path target = path.has_parent_path() ? path : fs::path(".") / path;
        const auto next_name = [&] { return held.hold(temp_path_for(target, native_file::random_tag(kRandomDigits))); };
        if (const int made = native_file::create_new(next_name, file, temp, permissions))
            throw native_file::os_error(made, path);
        // Done while this write's own temporary is held, so that a full disk gets the leftovers' room too.
        const std::string target_name = path_text::to_utf8(path.filename());
        remove_leftovers_of(path, [&](std::string_view name) {
            return is_temp_name_for(target_name, name) ||
                   (namer == Namer::program && is_unmarked_temp_name_for(target_name, name));
        });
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

void save(std::string_view what, const fs::path& path, std::string_view bytes, Namer namer)
{
    try {
        if (path.has_parent_path()) {
            std::error_code error;
            fs::create_directories(path.parent_path(), error);
            if (error)
                throw native_file::os_error(error, path.parent_path());
        }
        write_bytes(path, bytes, std::nullopt, namer);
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

fs::path temp_path_for(const fs::path& target, std::string_view tag)
{
    return native_file::beside(target, std::string(kTempMark) + std::string(tag) + std::string(kTempSuffix));
}

fs::path write_temp_path_for(const fs::path& target)
{
    return temp_path_for(target, std::string(kRandomLength, '0'));
}

bool is_temp_name_for(std::string_view target_name, std::string_view name)
{
    const std::optional<std::string_view> tail = tail_after(target_name, name);
    return tail && tail->starts_with(kTempMark) && is_tag(tail->substr(kTempMark.size()));
}

bool is_temp_name(std::string_view name)
{
    if (!name.ends_with(kTempSuffix))
        return false;
    // A tag holds no "-", so the mark is the last one.
    const std::size_t mark = name.rfind(kTempMark);
    return mark != std::string_view::npos && mark > 0 && is_temp_name_for(name.substr(0, mark), name);
}

bool is_unmarked_temp_name_for(std::string_view target_name, std::string_view name)
{
    const std::optional<std::string_view> tail = tail_after(target_name, name);
    return tail && tail->size() == 1 + kRandomLength && tail->front() == '.' && made_of(tail->substr(1), kRandomDigits);
}

bool is_unmarked_writer_temp_name_for(std::string_view target_name, std::string_view name)
{
    const std::optional<std::string_view> tail = tail_after(target_name, name);
    if (!tail || !tail->starts_with('.'))
        return false;
    const std::string_view ids = tail->substr(1);
    const std::size_t dot = ids.find('.');
    return dot != std::string_view::npos && made_of(ids.substr(0, dot), "0123456789") &&
           made_of(ids.substr(dot + 1), "0123456789");
}

void remove_stale_temp_files(const fs::path& folder, const std::function<bool(std::string_view name)>& is_leftover,
                             std::chrono::seconds grace) noexcept
{
    try {
        sweep(folder, is_leftover, grace);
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
