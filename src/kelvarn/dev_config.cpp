#include "kelvarn/dev_config.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <system_error>
#include <vector>

#include "kelvarn/base/atomic_file.h"
#include "kelvarn/base/clock.h"
#include "kelvarn/base/environment.h"
#include "kelvarn/base/errors.h"
#include "kelvarn/base/native_file.h"
#include "kelvarn/base/path_text.h"
#include "kelvarn/base/platform.h"
#include "kelvarn/base/py.h"
#include "kelvarn/core/equipment_engine/key_refusal.h"
#include "kelvarn/key_protection.h"

namespace kelvarn::dev_config {

namespace fs = std::filesystem;

namespace {

constexpr const char* kBadMode = "검색 속도 설정이 잘못되었습니다.";
constexpr const char* kBadKey = "API 키 형식을 확인해 주세요.";
constexpr std::size_t kMaxKeyLength = 512;
constexpr const char* kForeignFolder = "설정 폴더가 다른 사용자의 것이어서 설정을 저장하지 않았습니다";
// Longer than any save takes, so a temporary file this young may still be in another instance's hands.
constexpr std::chrono::seconds kTempGrace{30};

std::recursive_mutex& save_lock() // _LOCK
{
    static std::recursive_mutex lock;
    return lock;
}

// UTF-8 on every system: on Windows read from the wide environment, so a Korean user folder survives.
std::string env(const char* name)
{
    return environment::get(name).value_or(std::string());
}

FileError file_error(const std::error_code& ec, const fs::path& path)
{
    return native_file::os_error(ec, path);
}

// Whether `name` is "<key_name>.<1 to 20 digits>.tmp", the name older versions gave a new key file's
// temporary copy.
bool is_unmarked_key_temp_name(std::string_view key_name, std::string_view name)
{
    if (!name.starts_with(key_name) || !name.ends_with(".tmp") || name.size() < key_name.size() + 6 ||
        name[key_name.size()] != '.')
        return false;
    const std::string_view digits = name.substr(key_name.size() + 1, name.size() - key_name.size() - 5);
    return digits.size() <= 20 && digits.find_first_not_of("0123456789") == std::string_view::npos;
}

// Leftover temporary files of the settings file, each a protected copy of the key that a save killed
// before its rename left behind, and of the key file, each a copy of the key a killed creation left: the
// old fixed name always, the writers' names (marked, and the unmarked ones of older versions: both
// files' names are the program's) once they are older than kTempGrace (a younger one may be another
// running instance's save in progress). Nothing else in the folder is touched; failures are ignored.
void remove_leftover_temp_files(const fs::path& path) noexcept
{
    try {
        const fs::path folder = path.parent_path();
        const std::string name = path.filename().string();
        const std::string key_name = path_text::to_utf8(key_protection::key_file(folder).filename());
        std::error_code ignored;
        fs::remove(folder / (name + ".tmp"), ignored);

        atomic_file::remove_stale_temp_files(
            folder,
            [&](std::string_view file) {
                return atomic_file::is_temp_name_for(name, file) ||
                       atomic_file::is_unmarked_temp_name_for(name, file) ||
                       atomic_file::is_temp_name_for(key_name, file) || is_unmarked_key_temp_name(key_name, file);
            },
            kTempGrace);
    } catch (...) {
    }
}

// The settings folder and any missing parents; the settings folder itself is created owner-only.
void make_settings_folder(const fs::path& folder)
{
    std::error_code ec;
    if (folder.has_parent_path()) {
        fs::create_directories(folder.parent_path(), ec);
        if (ec)
            throw file_error(ec, folder.parent_path());
    }
    // Qt's own settings file of the program may have created the folder first, with the default mode:
    // it is closed before the key goes in, and someone else's folder is refused before anything is written.
    const platform::PrivateFolder made = platform::make_private_folder(folder);
    if (made.foreign)
        throw FileError(std::string(kForeignFolder) + ": '" + folder.string() + "'");
    if (made.error != 0)
        throw native_file::os_error(made.error, folder);
}

bool is_mode(std::string_view name)
{
    return MODES().contains(name);
}

} // namespace

const Json& MODES()
{
    static const Json modes = [] {
        Json table = Json::object();
        table["normal"] = Json{{"target_rps", 5.0},
                               {"rank_workers", 2},
                               {"scan_workers", 4},
                               {"timeline_workers", 3},
                               {"timeline_chunk_days", 16}};
        table["fast"] = Json{{"target_rps", 400.0},
                             {"rank_workers", 16},
                             {"scan_workers", 40},
                             {"timeline_workers", 32},
                             {"timeline_chunk_days", 60}};
        return table;
    }();
    return modes;
}

fs::path _settings_path()
{
    fs::path base;
    if (std::string dir = env("KELVARN_CONFIG_DIR"); !dir.empty())
        base = path_text::from_utf8(dir);
    else if (std::string local = env("LOCALAPPDATA"); !local.empty())
        base = path_text::from_utf8(local);
    else
        base = platform::home_folder() / ".config";
    return base / "Kelvarn" / "public_settings.json";
}

Json _read()
{
    try {
        Json value = json::loads_strict(atomic_file::read_bytes(_settings_path()));
        if (value.is_object())
            return value;
    } catch (const std::exception&) {
    }
    return Json::object();
}

std::string get_saved_api_key()
{
    const Json settings = _read();
    const auto found = settings.find("api_key");
    if (found == settings.end() || !py::truthy(*found))
        return {};
    std::string text;
    if (found->is_string()) {
        const std::string& stored = found->get_ref<const std::string&>();
        if (key_protection::is_protected(stored)) {
            std::optional<std::string> clear = key_protection::unprotect(stored, _settings_path().parent_path());
            if (!clear)
                return {};
            text = std::move(*clear);
        } else {
            text = stored; // a clear-text key of an older file
        }
    } else {
        text = py::str(*found);
    }
    return py::strip(text);
}

std::string get_nexon_api_key()
{
    std::string override_key = py::strip(env("KELVARN_NEXON_API_KEY"));
    if (!override_key.empty())
        return override_key;
    return get_saved_api_key();
}

std::string get_speed_mode()
{
    const Json settings = _read();
    const auto found = settings.find("speed_mode");
    if (found == settings.end())
        return "normal";
    if (found->is_string() && is_mode(found->get_ref<const std::string&>()))
        return found->get<std::string>();
    return "normal";
}

Json get_speed_profile(std::optional<std::string_view> mode)
{
    const std::string name = mode && is_mode(*mode) ? std::string(*mode) : get_speed_mode();
    Json profile = MODES().at(name);
    profile["mode"] = name;
    profile["request_interval"] = 1.0 / profile.at("target_rps").get<double>();
    profile["max_inflight"] = profile.at("scan_workers").get<std::int64_t>() * 2;
    return profile;
}

void save_public_settings(std::string_view api_key, std::string_view speed_mode)
{
    if (!is_mode(speed_mode))
        throw InputError(kBadMode);
    const std::string key = py::strip(api_key);
    if (py::cp_len(key) > kMaxKeyLength || key.find_first_of("\r\n") != std::string::npos)
        throw InputError(kBadKey);

    std::lock_guard lock(save_lock());
    const fs::path path = _settings_path();
    const fs::path folder = path.parent_path();
    make_settings_folder(folder);
    // Whether the write below succeeds or not, what earlier killed saves left goes with it.
    struct RemoveLeftovers
    {
        const fs::path& path;
        ~RemoveLeftovers() { remove_leftover_temp_files(path); }
    } remove_leftovers{path};

    Json record = Json::object();
    record["api_key"] = key.empty() ? std::string() : key_protection::protect(key, folder);
    record["speed_mode"] = std::string(speed_mode);
    // Created 0600 from the start, so the key never sits in a wider file.
    atomic_file::write_bytes(path, json::dumps(record), fs::perms::owner_read | fs::perms::owner_write,
                             atomic_file::Namer::program);
    // A key saved anew (or the same key, renewed on the publisher's site) is tried again.
    core::equipment_engine::clear_key_refusals();
}

void remove_stale_temp_files() noexcept
{
    try {
        const fs::path path = _settings_path();
        if (!platform::owned_by_user(path.parent_path()))
            return;
        remove_leftover_temp_files(path);
    } catch (...) {
    }
}

std::string _bundled_service_api_key()
{
    return get_nexon_api_key();
}

Json runtime_profile()
{
    return get_speed_profile();
}

Json service_search_options()
{
    const Json profile = runtime_profile();
    Json options = Json::object();
    options["base_interval"] = profile.at("request_interval");
    options["service_high_speed"] = profile.at("mode") == "fast";
    options["rank_workers"] = profile.at("rank_workers");
    options["scan_workers"] = profile.at("scan_workers");
    options["max_inflight"] = profile.at("max_inflight");
    return options;
}

} // namespace kelvarn::dev_config
