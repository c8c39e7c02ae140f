#pragma once
// Free space kept for the search records. On a nearly full disk the response cache would otherwise
// take the last bytes (its -wal file grows with every answer) and the record of a long search could
// not be written. The record writers note the size of each record they write; the cache writes
// nothing while its folder's disk has less free space than the reserve.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>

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
// The response cache asks before every answer it keeps, hundreds of times a second, and one look at
// the file system cost more than the rest of the question: a folder seen at least FAR_ABOVE beyond
// the reserve is looked at again only after RECHECK_SECONDS. Nearer the reserve it is looked at
// every time.
bool has_room(const std::filesystem::path& folder) noexcept;
inline constexpr std::uint64_t FAR_ABOVE = std::uint64_t(1) << 30; // 1 GiB: the cache writes tens of MB a second
inline constexpr double RECHECK_SECONDS = 1.0;

// Test seam: how the free bytes of a folder's disk are read (nullopt: unknown); nullptr restores the
// file system's. Also forgets every folder seen.
void _set_space_reader(std::function<std::optional<std::uint64_t>(const std::filesystem::path&)> reader);

// The reserve in whole MiB rounded up, for messages.
std::uint64_t reserve_mib() noexcept;

} // namespace kelvarn::core::disk_reserve
