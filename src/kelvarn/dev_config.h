#pragma once
// The per-user public settings (Open API key and search speed mode) and the speed profiles.
//
// The settings file is "public_settings.json" in "<base>/Kelvarn", where <base> is KELVARN_CONFIG_DIR
// when set and not empty, else LOCALAPPDATA when set and not empty, else "~/.config". Nothing is cached:
// every reader goes to the environment and the file afresh, and never fails on the file's content.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "kelvarn/base/json.h"

namespace kelvarn::dev_config {

// mode name -> {target_rps, rank_workers, scan_workers, timeline_workers, timeline_chunk_days},
// "normal" then "fast".
const Json& MODES();

// Fixed values of the normal profile; they do not follow the saved mode.
inline constexpr double SERVICE_TARGET_RPS = 5.0;
inline constexpr double SERVICE_REQUEST_INTERVAL = 1.0 / SERVICE_TARGET_RPS;
inline constexpr int SERVICE_RANK_WORKERS = 2;
inline constexpr int SERVICE_SCAN_WORKERS = 4;
inline constexpr int SERVICE_MAX_INFLIGHT = SERVICE_SCAN_WORKERS * 2;
inline constexpr int SERVICE_TIMELINE_WORKERS = 3;
inline constexpr int SERVICE_TIMELINE_CHUNK_DAYS = 16;

// The settings file's full path, worked out anew at each call.
std::filesystem::path _settings_path();
// The settings file's JSON object, or an empty object for a missing, unreadable or malformed file.
Json _read();

// The saved key (unprotected, trimmed); empty when none is saved or it cannot be recovered.
std::string get_saved_api_key();
// KELVARN_NEXON_API_KEY trimmed when not blank, else the saved key.
std::string get_nexon_api_key();
// The saved mode when it is exactly a key of MODES, else "normal".
std::string get_speed_mode();
// A new map: the row of `mode` (or of the saved mode when `mode` names no row) followed by
// "mode", "request_interval" (1.0 / target_rps) and "max_inflight" (scan_workers * 2).
Json get_speed_profile(std::optional<std::string_view> mode = std::nullopt);

// Validates, then replaces the settings file atomically with {"api_key": <protected key or "">,
// "speed_mode": <mode>} (file 0600 from creation, settings folder created 0700; on Linux an existing
// folder of the user's that is open to group or others is closed to 0700 first). Throws InputError
// "검색 속도 설정이 잘못되었습니다." for a mode that is not a key of MODES (checked first), InputError
// "API 키 형식을 확인해 주세요." for a trimmed key over 512 code points or holding "\n" or "\r", and
// FileError when the folder or file cannot be written or the folder belongs to another user (the
// earlier file then stays as it was). Once the folder is there and the user's, the save also removes
// the leftover temporary files as remove_stale_temp_files does, whether its own write succeeds or not.
void save_public_settings(std::string_view api_key, std::string_view speed_mode);

// Removes the temporary files of the settings file that saves killed before their rename left in the
// settings folder (each a protected copy of the key): the fixed "public_settings.json.tmp" of older
// versions, and the atomic writer's names once 30 seconds old (never one stamped ahead of now), so that
// a save another running instance is making keeps its file. Leaves every other file, and a folder of another user,
// alone. Called at start-up; never throws.
void remove_stale_temp_files() noexcept;

// Whether this build is a personal edition: never, this is the public build. Only the self-test asks.
inline constexpr bool is_personal_edition()
{
    return false;
}

// The wrappers the search code uses (the equipment engine's names).
// The user's own key (get_nexon_api_key); no key is built into the program.
std::string _bundled_service_api_key();
// The saved mode's speed profile.
Json runtime_profile();
// {base_interval, service_high_speed, rank_workers, scan_workers, max_inflight} of runtime_profile().
Json service_search_options();

} // namespace kelvarn::dev_config
