#include "kelvarn/core/disk_reserve.h"

#include <algorithm>
#include <atomic>
#include <system_error>

namespace kelvarn::core::disk_reserve {

namespace {

std::atomic<std::uint64_t> largest{0};

} // namespace

void note_record(std::uint64_t bytes) noexcept
{
    std::uint64_t seen = largest.load();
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
    const std::uint64_t scaled = record > UINT64_MAX / RECORD_FACTOR ? UINT64_MAX : record * RECORD_FACTOR;
    return std::max(MINIMUM_RESERVE, scaled);
}

bool has_room(const std::filesystem::path& folder) noexcept
{
    try {
        std::error_code ec;
        const std::filesystem::space_info space = std::filesystem::space(folder, ec);
        if (ec || space.available == static_cast<std::uintmax_t>(-1))
            return true;
        return std::uint64_t(space.available) >= reserve();
    } catch (...) {
        return true;
    }
}

std::uint64_t reserve_mib() noexcept
{
    constexpr std::uint64_t mib = std::uint64_t(1) << 20;
    return (reserve() + mib - 1) / mib;
}

} // namespace kelvarn::core::disk_reserve
