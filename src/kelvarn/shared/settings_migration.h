#pragma once
// Carries the learned catalogs over from older personal development installations at start-up, and
// remembers the current install folder under "installation/last_directory" in the native settings
// (organisation "Kelvarn", application "Integrated"). Needs Qt Core only; runs before any Qt
// application object exists.

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "kelvarn/base/json.h"

namespace kelvarn::shared::settings_migration {

// The learned catalogs, in copy order.
inline constexpr std::array<std::string_view, 3> FILES = {"equipment_catalog_user.json", "soul_catalog_user.json",
                                                          "hexa_core_catalog.json"};
// Folder names of personal development builds.
inline constexpr std::string_view PATTERN = R"(^Kelvarn_Integrated_(\d+)\.(\d+)\.(\d+)_PERSONAL_DEV$)";
// The version source file of a development build's tree, relative to its folder.
inline constexpr std::string_view VERSION_FILE = "src/kelvarn/version.h";
inline constexpr std::string_view REPORT_FILE = "settings_migration.json";

// (major, minor, patch) of any size, compared element by element as numbers.
struct Version
{
    std::array<std::string, 3> parts; // ASCII digits without leading zeros ("0" for zero)

    static Version of(std::string_view major, std::string_view minor, std::string_view patch);
    std::strong_ordering operator<=>(const Version& other) const;
    bool operator==(const Version& other) const = default;
    std::string text() const; // "2.0.10"
};

// The folder's version: its version file's "APP_VERSION = '<x.y.z> PERSONAL DEV'" line, else its name
// matched against PATTERN, else no value. An unreadable version file counts as missing; one that is not
// valid UTF-8 throws InputError.
std::optional<Version> version(const std::filesystem::path& folder);

// Finds the sources (older siblings of `root`, and the remembered folder `previous`), newest first, and
// copies each catalog `destination` lacks from the first source holding a JSON object. Returns
// {"copied": [...], "skipped": [], "errors": [...]}. Writes neither the report nor the setting.
// A folder whose version file is not valid UTF-8 is not a source; it gets an "errors" entry instead.
Json migrate_settings(const std::filesystem::path& root, const std::filesystem::path& destination,
                      std::optional<std::string> previous = std::nullopt);

// migrate_settings with the remembered folder; writes "settings_migration.json" (indent 2) into
// `destination` when anything was copied or failed, then remembers the resolved `root`. Throws
// FileError (folders, the report) and InputError like migrate_settings.
Json migrate_installation(const std::filesystem::path& root, const std::filesystem::path& destination);

// Installs migrate_installation as the start-up migration of paths::ensure_runtime_dirs.
void install_migration_hook();

} // namespace kelvarn::shared::settings_migration
