#pragma once
// Service addresses and keys that are deployment choices, read from data/services.json of the
// install folder. An empty value disables the feature that needs it.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace kelvarn::service_settings {

inline constexpr const char* DEFAULT_OPENAPI_BASE_URL = "https://open.api.nexon.com/maplestory/v1";
inline constexpr const char* DEFAULT_IMAGE_ROOT_URL = "https://open.api.nexon.com/static/maplestory/";
// The publisher's developer site, which holds the key guide; another host than the API server.
inline constexpr const char* DEFAULT_OPENAPI_SITE_URL = "https://openapi.nexon.com";

struct ServiceSettings
{
    std::string openapi_base_url = DEFAULT_OPENAPI_BASE_URL; // without a trailing slash
    std::string image_root_url = DEFAULT_IMAGE_ROOT_URL;     // ends with a slash
    std::string openapi_site_url = DEFAULT_OPENAPI_SITE_URL; // only its scheme, host and port are used
    std::string avatar_effects_api_url;                      // ends with a slash when set
    std::string avatar_effects_image_url;                    // ends with a slash when set
    std::string stats_site_url;
    std::string stats_site_name;
    std::string lookcode_aes_key_hex; // 32 hex digits when set
    std::string lookcode_aes_iv_hex;  // 32 hex digits when set

    bool operator==(const ServiceSettings&) const = default;
};

// Reads a settings file. A missing file gives the defaults silently; a damaged file (unreadable, not
// JSON, not an object) gives the defaults and one problem; a refused value keeps its default and adds
// one Korean problem naming its key. Unknown keys are ignored. Never throws for bad content.
ServiceSettings load(const std::filesystem::path& file, std::vector<std::string>* problems = nullptr);

// The settings of this run, loaded once from <data dir>/services.json. The data dir is the one given
// to set_data_dir, else the folder of the running executable + "/data".
const ServiceSettings& current();
// The problems found when current() loaded its file.
std::vector<std::string> current_problems();
// Chooses the folder current() reads from; call it before the first current() (a later call makes
// the next current() read again).
void set_data_dir(const std::filesystem::path& dir);
// Replaces what current() returns, for tests.
void override_for_tests(ServiceSettings settings);

// An http(s) address whose host is in 127.0.0.0/8, "localhost" or "[::1]", with any port and path.
bool is_loopback_url(std::string_view url);
// https:// to any host, or http:// to a loopback host; never with user info ("user:pass@").
bool is_allowed_url(std::string_view url);

} // namespace kelvarn::service_settings
