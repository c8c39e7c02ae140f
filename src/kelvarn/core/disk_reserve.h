#pragma once
// Free space kept for the search records. On a nearly full disk the response cache would otherwise
// take the last bytes (its -wal file grows with every answer) and the record of a long search could
// not be written. The record writers note the size of each record they write; the cache writes
// nothing while its folder's disk has less free space than the reserve.

#include <cstdint>
#include <filesystem>

namespace kelvarn::core::disk_reserve {

// The reserve never falls below this.
inline constexpr std::uint64_t MINIMUM_RESERVE = std::uint64_t(32) << 20; // 32 MiB
// Times the largest record noted: its next save writes a temporary copy beside the stored one, grown
// by up to half (record_writer's growth rule), and a finished equipment search also writes its results
// CSV of about the record's size.
inline constexpr std::uint64_t RECORD_FACTOR = 3;

// A record of this many bytes is about to be written (any thread).
void note_record(std::uint64_t bytes) noexcept;
// The largest record noted in this process, 0 before any.
std::uint64_t largest_record() noexcept;
// max(MINIMUM_RESERVE, RECORD_FACTOR × largest_record()).
std::uint64_t reserve() noexcept;

// Whether the disk holding `folder` has at least reserve() bytes free for this process. A folder
// whose free space cannot be read counts as having room: the cache's own errors then decide.
bool has_room(const std::filesystem::path& folder) noexcept;

// The reserve in whole MiB rounded up, for messages.
std::uint64_t reserve_mib() noexcept;

} // namespace kelvarn::core::disk_reserve
