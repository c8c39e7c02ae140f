/*
 * Tells whether a folder's disk has room to spare, measured against the largest record noted so
 * far. note_record raises that maximum, reserve scales it into the space to keep free, and
 * has_room compares it with the disk. Recent looks are remembered per folder, so a disk with
 * plenty of space is not asked each time.
 */
#include "kelvarn/core/disk_reserve.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <system_error>
#include <vector>

#include "kelvarn/base/clock.h"

namespace kelvarn::core::disk_reserve {

namespace {

std::atomic<std::uint64_t> largest{0};

} // namespace

void note_record(std::uint64_t bytes) noexcept
{
    std::uint64_t seen = largest.load();
    // A failed exchange reloads `seen`, so the loop ends once this size or a larger one is stored.
    // The maximum never falls.
    while (bytes > seen && !largest.compare_exchange_weak(seen, bytes)) {
    }
}

std::uint64_t largest_record() noexcept
{
    return largest.load();
}

std::uint64_t reserve() noexcept
{
    const std::uint64_t record = largest.load();
    // Stops at the largest value where the product would overflow.
    const std::uint64_t scaled = record > UINT64_MAX / RECORD_FACTOR ? UINT64_MAX : record * RECORD_FACTOR;
    return std::max(MINIMUM_RESERVE, scaled);
}

namespace {

using SpaceReader = std::function<std::optional<std::uint64_t>(const std::filesystem::path&)>;

std::optional<std::uint64_t> file_system_space(const std::filesystem::path& folder)
{
    std::error_code ec;
    const std::filesystem::space_info space = std::filesystem::space(folder, ec);
    // The standard library reports a figure it cannot determine as -1.
    if (ec || space.available == static_cast<std::uintmax_t>(-1))
        return std::nullopt;
    return std::uint64_t(space.available);
}

// The last look at each folder's disk; a search uses one or two folders.
struct Look
{
    std::filesystem::path::string_type folder;
    double at;
    std::uint64_t available;
};

struct Looks
{
    std::mutex lock;
    SpaceReader reader; // empty: the file system's
    std::vector<Look> seen;
};

Looks& looks()
{
    static auto* state = new Looks; // used by the cache's threads until the process ends
    return *state;
}

// Further folders are not remembered and are read from the disk each time.
constexpr std::size_t kFoldersKept = 8;

} // namespace

bool has_room(const std::filesystem::path& folder) noexcept
{
    try {
        Looks& state = looks();
        const double now = clock::monotonic();
        SpaceReader reader;
        {
            std::lock_guard guard(state.lock);
            // Only a clear yes comes from memory. The min keeps the unsigned subtraction from
            // wrapping: 10 available against a reserve of 30 gives 0, not a huge number.
            for (const Look& look : state.seen)
                if (look.folder == folder.native() && now >= look.at && now - look.at < RECHECK_SECONDS &&
                    look.available - std::min(look.available, reserve()) >= FAR_ABOVE)
                    return true;
            // Copied so that the disk is read without holding the lock.
            reader = state.reader;
        }
        const std::optional<std::uint64_t> available = reader ? reader(folder) : file_system_space(folder);
        // An unknown amount of space counts as room, as does any exception below.
        if (!available)
            return true;
        {
            std::lock_guard guard(state.lock);
            auto it = std::find_if(state.seen.begin(), state.seen.end(),
                                   [&](const Look& look) { return look.folder == folder.native(); });
            if (it != state.seen.end())
                *it = Look{folder.native(), now, *available};
            else if (state.seen.size() < kFoldersKept)
                state.seen.push_back(Look{folder.native(), now, *available});
        }
        return *available >= reserve();
    } catch (...) {
        return true;
    }
}

void _set_space_reader(SpaceReader reader)
{
    Looks& state = looks();
    std::lock_guard guard(state.lock);
    state.reader = std::move(reader);
    // The remembered figures came from the previous reader.
    state.seen.clear();
}

std::uint64_t reserve_mib() noexcept
{
    constexpr std::uint64_t mib = std::uint64_t(1) << 20;
    // Rounds up, so one byte over 1 MiB gives 2.
    return (reserve() + mib - 1) / mib;
}

} // namespace kelvarn::core::disk_reserve
